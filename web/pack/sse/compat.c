/* A stable merge sort with qsort's interface (see compat.h). */
#include <stdlib.h>
#include <string.h>

void pillars_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

/* Both halves can share scratch because each call copies its sorted run back into items before it
   returns. With 5 items, the left half gets 2 and the right 3. */
static void merge_sort(char* items, char* scratch, size_t count, size_t size,
                       int (*compare)(const void*, const void*)) {
    if (count < 2) return;
    size_t half = count / 2;
    merge_sort(items, scratch, half, size, compare);
    merge_sort(items + half * size, scratch, count - half, size, compare);
    char *left = items, *left_end = items + half * size, *right = left_end, *right_end = items + count * size;
    char* out = scratch;
    while (left < left_end && right < right_end) {
        /* On a tie the left item goes first, which keeps equal items in their original order. */
        if (compare(left, right) <= 0) {
            memcpy(out, left, size);
            left += size;
        } else {
            memcpy(out, right, size);
            right += size;
        }
        out += size;
    }
    /* One run is used up by now, so one of these two copies moves zero bytes. */
    memcpy(out, left, (size_t)(left_end - left));
    out += left_end - left;
    memcpy(out, right, (size_t)(right_end - right));
    memcpy(items, scratch, count * size);
}

void pillars_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    if (count < 2 || size == 0) return;
    char* scratch = malloc(count * size);
    /* The qsort interface cannot report failure, so running out of memory ends the program. */
    if (!scratch) abort();
    merge_sort(base, scratch, count, size, compare);
    free(scratch);
}
