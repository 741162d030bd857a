/*
 * Keeps values in one vector and their keys in a second of the same order, with a map from key to
 * position for lookup. Both forms of Position turn what the caller gives into a checked index from
 * 0, which Item and Remove then use. Erase must keep the three in step, and g_entries follows the
 * number of values across live collections.
 */
#include "platform/forms/collection.h"

#include <atomic>

#include "platform/forms/errors.h"
#include "platform/ui/controls/common.h"

namespace forms {

namespace {
std::atomic<std::size_t> g_entries{0};
constexpr std::u16string_view kSource = u"Collection";
}  // namespace

std::size_t LiveCollectionEntries() { return g_entries.load(); }

bool Collection::NoCase::operator()(const std::u16string& a, const std::u16string& b) const {
    return ui::controls::CompareNoCase(a, b) < 0;
}

Collection::~Collection() { g_entries -= values_.size(); }

void Collection::Add(std::any value, std::u16string_view key) {
    if (!key.empty()) {
        std::u16string k(key);
        // Tested before anything is stored, so a refused key leaves the collection as it was.
        if (keys_.count(k)) Raise(ErrorCode::DuplicateKey, kSource);
        keys_.emplace(std::move(k), values_.size());
    }
    values_.push_back(std::move(value));
    items_.emplace_back(key);
    ++g_entries;
}

std::size_t Collection::Position(std::int32_t index) const {
    if (index < 1 || index > Count()) Raise(ErrorCode::SubscriptOutOfRange, kSource);
    return static_cast<std::size_t>(index - 1);
}

std::size_t Collection::Position(std::u16string_view key) const {
    auto it = key.empty() ? keys_.end() : keys_.find(std::u16string(key));
    if (it == keys_.end()) Raise(ErrorCode::InvalidCall, kSource);
    return it->second;
}

const std::any& Collection::Item(std::int32_t index) const { return values_[Position(index)]; }
const std::any& Collection::Item(std::u16string_view key) const { return values_[Position(key)]; }

bool Collection::Contains(std::u16string_view key) const {
    return !key.empty() && keys_.count(std::u16string(key)) != 0;
}

void Collection::Erase(std::size_t position) {
    // The key is read from items_, so its map entry must go before items_ loses it.
    if (!items_[position].empty()) keys_.erase(items_[position]);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(position));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    // Positions behind the gap move down by one: with a, b, c at 0, 1, 2, removing b leaves c at
    // 1.
    for (auto& [k, p] : keys_) {
        if (p > position) --p;
    }
    --g_entries;
}

void Collection::Remove(std::int32_t index) { Erase(Position(index)); }
void Collection::Remove(std::u16string_view key) { Erase(Position(key)); }

void Collection::Clear() {
    g_entries -= values_.size();
    values_.clear();
    items_.clear();
    keys_.clear();
}

}  // namespace forms
