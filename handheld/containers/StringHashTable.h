// StringHashTable: a table keyed by text (compared exactly, case included)
// with a fixed number of buckets; an entry's bucket is its key's hash
// (kf::HashProc) modulo the bucket count, and a bucket keeps its entries in
// ascending hash order, a new entry after those of equal hash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernfold/kernfold.h"

namespace handheld {

template <class V>
class StringHashTable {
public:
    explicit StringHashTable(std::uint32_t buckets = 17) : buckets_(buckets ? buckets : 1) {}

    // 1 when the key was there and its value replaced, 0 when added.
    int Set(std::u16string_view key, const V& value) {
        const std::uint32_t hash = kf::HashProc(key);
        std::unique_ptr<Entry>* slot = &buckets_[hash % buckets_.size()];
        while (*slot && (*slot)->hash <= hash) {
            if ((*slot)->hash == hash && (*slot)->key == key) {
                (*slot)->value = value;
                return 1;
            }
            slot = &(*slot)->next;
        }
        auto entry = std::make_unique<Entry>(Entry{std::u16string(key), value, hash, std::move(*slot)});
        *slot = std::move(entry);
        ++count_;
        return 0;
    }

    // 1 and the value when the key is there, else 0 (value untouched).
    int Lookup(std::u16string_view key, V* value = nullptr) const {
        const std::uint32_t hash = kf::HashProc(key);
        for (const Entry* e = buckets_[hash % buckets_.size()].get(); e && e->hash <= hash; e = e->next.get()) {
            if (e->hash == hash && e->key == key) {
                if (value) *value = e->value;
                return 1;
            }
        }
        return 0;
    }

    int Count() const { return count_; }
    void Clear() {
        for (auto& b : buckets_) Unlink(b);
        count_ = 0;
    }
    ~StringHashTable() { Clear(); }
    StringHashTable(const StringHashTable&) = delete;
    StringHashTable& operator=(const StringHashTable&) = delete;

private:
    struct Entry {
        std::u16string key;
        V value;
        std::uint32_t hash;
        std::unique_ptr<Entry> next;
    };
    // Frees a chain without recursion.
    static void Unlink(std::unique_ptr<Entry>& head) {
        while (head) head = std::move(head->next);
    }

    std::vector<std::unique_ptr<Entry>> buckets_;
    int count_ = 0;
};

}  // namespace handheld
