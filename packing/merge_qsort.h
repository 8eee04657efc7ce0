/* qsort's interface with glibc's order on any C library: a merge sort that
 * halves and merges as glibc's qsort does (a merge sort for every array
 * that fits in memory), so that entries the comparison does not tell apart
 * come out where glibc puts them.
 *
 * The colour quantizer (libimagequant) sorts its palette by popularity with
 * qsort, and which of two equally popular colours comes first is up to the
 * C library's sort. On Debian it is glibc's; the builds that compile the
 * quantizer from its source (the page's, the Windows programs') compile it
 * with -DPILLARS_MERGE_QSORT_FOR_QSORT -include packing/merge_qsort.h and
 * link packing/merge_qsort.c, so that its every qsort is this one: the same
 * pictures give the same palette, byte for byte, on every system. */
#ifndef PILLARS_PACKING_MERGE_QSORT_H
#define PILLARS_PACKING_MERGE_QSORT_H

#include <stddef.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sorts count entries of size bytes at base as glibc's qsort does. It
 * needs count * size bytes of scratch memory; when none is to be had it
 * merges in place, more slowly, to the same order. */
void pillars_merge_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

/* The same order without scratch memory (what pillars_merge_qsort falls
 * back on), for the tests. */
void pillars_merge_qsort_in_place(void* base, size_t count, size_t size,
                                  int (*compare)(const void*, const void*));

#ifdef __cplusplus
}
#endif

#ifdef PILLARS_MERGE_QSORT_FOR_QSORT
#define qsort pillars_merge_qsort
#endif

#endif
