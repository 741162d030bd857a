// A hash table from 32-bit unsigned object ids to counted references (a
// reference may be empty). An id's bucket is the id modulo the bucket
// count; a bucket keeps its entries in ascending id order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace handheld {

template <class Ref>
class IdHashTable {
public:
    // buckets: at least 1.
    explicit IdHashTable(std::size_t buckets) : buckets_(std::max<std::size_t>(buckets, 1)) {}

    // The bucket count for n entries: one per entry (at least 17), so that
    // a lookup walks a bucket of about one entry.
    static std::size_t BucketsFor(std::size_t n) { return std::max<std::size_t>(n, 17); }

    std::size_t BucketCount() const { return buckets_.size(); }
    std::size_t Size() const { return size_; }

    // Inserts id, or replaces (and drops) the reference it had.
    void Insert(std::uint32_t id, Ref ref) {
        auto& b = Bucket(id);
        auto it = LowerBound(b, id);
        if (it != b.end() && it->first == id) {
            it->second = std::move(ref);
            return;
        }
        b.insert(it, {id, std::move(ref)});
        ++size_;
    }
    // The entry's reference, or null when id is not in the table.
    const Ref* Find(std::uint32_t id) const {
        const auto& b = buckets_[id % buckets_.size()];
        auto it = std::lower_bound(b.begin(), b.end(), id, [](const Entry& e, std::uint32_t k) { return e.first < k; });
        return it != b.end() && it->first == id ? &it->second : nullptr;
    }
    bool Remove(std::uint32_t id) {
        auto& b = Bucket(id);
        auto it = LowerBound(b, id);
        if (it == b.end() || it->first != id) return false;
        b.erase(it);
        --size_;
        return true;
    }
    // Every entry, bucket by bucket, in ascending id order within a bucket.
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& b : buckets_)
            for (const Entry& e : b) f(e.first, e.second);
    }
    void Clear() {
        for (auto& b : buckets_) b.clear();
        size_ = 0;
    }

private:
    using Entry = std::pair<std::uint32_t, Ref>;
    std::vector<Entry>& Bucket(std::uint32_t id) { return buckets_[id % buckets_.size()]; }
    static typename std::vector<Entry>::iterator LowerBound(std::vector<Entry>& b, std::uint32_t id) {
        return std::lower_bound(b.begin(), b.end(), id, [](const Entry& e, std::uint32_t k) { return e.first < k; });
    }

    std::vector<std::vector<Entry>> buckets_;
    std::size_t size_ = 0;
};

}  // namespace handheld
