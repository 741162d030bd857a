/*
 * Sorts and checks a collection purely through its virtual Compare and Swap, addressing elements
 * by index. QuickSort partitions long ranges and leaves short ones to SelectionSort.
 */
#include "engine/network/build/steps/Sorting.h"

namespace netbuild {

void CSortAdapter::SelectionSort(int first, int last) {
    for (int a = first; a < last; ++a) {
        int smallest = a;
        for (int b = a + 1; b <= last; ++b)
            if (Compare(smallest, b) > 0) smallest = b;
        if (smallest != a) Swap(a, smallest);
    }
}

void CSortAdapter::QuickSort(int first, int last) {
    while (first < last) {
        if (last - first <= 8) {
            SelectionSort(first, last);
            return;
        }
        // The pivot waits at last during partitioning. Compare(last, last) must give 0, so that j
        // steps off the pivot before the first swap.
        Swap((first + last) / 2, last);
        OnPivot(last);
        int i = first, j = last;
        for (;;) {
            while (i < j && Compare(i, last) <= 0) ++i;
            if (i < j)
                while (j > i && Compare(j, last) >= 0) --j;
            if (i < j)
                Swap(i, j);
            else
                break;
        }
        // When no element is above the pivot, i equals last here, so Swap must accept equal
        // indices.
        Swap(i, last);
        // Looping over the larger side keeps the recursion depth logarithmic even for lopsided
        // splits.
        if (i - first < last - i) {
            QuickSort(first, i - 1);
            first = i + 1;
        } else {
            QuickSort(i + 1, last);
            last = i - 1;
        }
    }
}

bool CSortAdapter::IsSorted() const {
    const int n = GetCount();
    for (int i = 0; i + 1 < n; ++i)
        if (Compare(i, i + 1) > 0) return false;
    return true;
}

}  // namespace netbuild
