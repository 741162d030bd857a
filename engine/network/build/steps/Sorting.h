// In-place sorting and bisection over index-addressed collections (records
// in paged buffers or files), with the build's own quicksort.
#pragma once

namespace netbuild {

class CSortAdapter {
public:
    virtual ~CSortAdapter() = default;
    virtual void OnPivot(int index) { (void)index; }
    virtual int GetCount() const = 0;
    virtual void Swap(int i, int j) = 0;
    virtual int Compare(int i, int j) const = 0;  // -1, 0 or 1

    // Quicksort of [first, last] (inclusive): runs of at most nine elements
    // by selection sort, the middle element as pivot, the smaller side
    // recursively.
    void QuickSort(int first, int last);
    void SortAll() { QuickSort(0, GetCount() - 1); }
    void SelectionSort(int first, int last);
    bool IsSorted() const;
};

template <class Key>
class CSortedKeyTable {
public:
    virtual ~CSortedKeyTable() = default;
    virtual int GetCount() const = 0;
    virtual int CompareKey(const Key& key, int i) const = 0;  // key below, equal to or above element i

    // Some element equal to the key, or -1.
    int Find(const Key& key) const {
        const int n = GetCount();
        if (n == 0) return -1;
        int lo = 0, hi = n - 1;
        while (lo != hi && hi - lo != 1) {
            const int mid = (lo + hi) / 2;
            const int c = CompareKey(key, mid);
            if (c < 0)
                hi = mid;
            else if (c == 0)
                return mid;
            else
                lo = mid;
        }
        if (CompareKey(key, lo) == 0) return lo;
        if (CompareKey(key, hi) == 0) return hi;
        return -1;
    }
    // The first element equal to the key, or -1.
    int FindFirst(const Key& key) const {
        int i = Find(key);
        while (i > 0 && CompareKey(key, i - 1) == 0) --i;
        return i;
    }
};

}  // namespace netbuild
