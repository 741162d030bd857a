// Collection: values in insertion order, numbered from 1, optionally keyed.
// Keys compare without regard to case (simple case folding of UTF-16
// units); an empty key means none. Failures raise (errors.h): a second Add
// under a key (DuplicateKey), a missing key (InvalidCall), an index outside
// 1..Count (SubscriptOutOfRange).
#pragma once

#pragma GCC visibility push(default)

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

class Collection {
public:
    Collection() = default;
    ~Collection();
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    // Appends value, under key when key is not empty.
    void Add(std::any value, std::u16string_view key = {});
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Item(1) is the first added.
    const std::any& Item(std::int32_t index) const;
    const std::any& Item(std::u16string_view key) const;
    bool Contains(std::u16string_view key) const;
    void Remove(std::int32_t index);
    void Remove(std::u16string_view key);
    void Clear();

    // For Each: the values in insertion order.
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

private:
    struct NoCase {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    std::size_t Position(std::int32_t index) const;
    std::size_t Position(std::u16string_view key) const;
    void Erase(std::size_t position);

    std::vector<std::any> values_;
    std::vector<std::u16string> items_;  // each value's key ("" for none)
    std::map<std::u16string, std::size_t, NoCase> keys_;  // key -> position
};

// Entries held by every live Collection, for leftover checks.
std::size_t LiveCollectionEntries();

}  // namespace forms

#pragma GCC visibility pop
