/* A merge sort with glibc's order (see merge_qsort.h): the first half of
 * count / 2 entries and the rest are sorted, then merged, the first half's
 * entry taken while the comparison of it with the second's is <= 0. */
#include "packing/merge_qsort.h"

#include <string.h>

typedef int (*Compare)(const void*, const void*);

static void merge_with_scratch(char* items, char* scratch, size_t count, size_t size, Compare compare) {
    if (count < 2) return;
    size_t half = count / 2;
    merge_with_scratch(items, scratch, half, size, compare);
    merge_with_scratch(items + half * size, scratch, count - half, size, compare);
    char *left = items, *left_end = items + half * size, *right = left_end, *right_end = items + count * size;
    char* out = scratch;
    while (left < left_end && right < right_end) {
        if (compare(left, right) <= 0) {
            memcpy(out, left, size);
            left += size;
        } else {
            memcpy(out, right, size);
            right += size;
        }
        out += size;
    }
    /* What is left of the second half is in place already. */
    memcpy(out, left, (size_t)(left_end - left));
    out += left_end - left;
    memcpy(items, scratch, (size_t)(out - scratch));
}

static void swap_entries(char* a, char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

/* The same merge, each entry taken from the second half moved down in
 * front of what is left of the first by swaps. */
static void merge_in_place(char* items, size_t count, size_t size, Compare compare) {
    if (count < 2) return;
    size_t half = count / 2;
    merge_in_place(items, half, size, compare);
    merge_in_place(items + half * size, count - half, size, compare);
    char *left = items, *right = items + half * size, *right_end = items + count * size;
    while (left < right && right < right_end) {
        if (compare(left, right) > 0) {
            for (char* at = right; at > left; at -= size) swap_entries(at - size, at, size);
            right += size;
        }
        left += size;
    }
}

void pillars_merge_qsort_in_place(void* base, size_t count, size_t size, Compare compare) {
    if (size == 0) return;
    merge_in_place((char*)base, count, size, compare);
}

void pillars_merge_qsort(void* base, size_t count, size_t size, Compare compare) {
    if (count < 2 || size == 0) return;
    char* scratch = count <= (size_t)-1 / size ? malloc(count * size) : NULL;
    if (!scratch) {
        pillars_merge_qsort_in_place(base, count, size, compare);
        return;
    }
    merge_with_scratch((char*)base, scratch, count, size, compare);
    free(scratch);
}
