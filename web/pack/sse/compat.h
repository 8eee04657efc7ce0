/* Included ahead of every source of the colour quantizer in the page's
 * packing module: its sort is the stable one of pillars_qsort (the native
 * C library's qsort is a stable merge sort, and equal entries must come
 * out in the same order for the same palette). */
#ifndef PILLARS_PACK_COMPAT_H
#define PILLARS_PACK_COMPAT_H

#include <stddef.h>
#include <stdlib.h>

void pillars_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
#define qsort pillars_qsort

#endif
