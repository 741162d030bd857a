/*
 * Implements a small ordered list of keyed texts. Its operations locate entries through IndexOf,
 * which returns the item count for an absent key, so that result must be tested before it is used
 * as a position.
 */
#include "forms/model/Settings.h"

#include "platform/win32/codepage.h"

namespace forms {

bool SameKey(const std::u16string& a, const std::u16string& b) {
    // Lengths are passed explicitly, so no terminator is relied on; a failed comparison returns 0
    // and counts as different.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::size_t TextCollection::IndexOf(const std::u16string& key) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameKey(items_[i].first, key)) return i;
    return items_.size();
}

bool TextCollection::Add(const std::u16string& key, const std::u16string& value) {
    if (IndexOf(key) != items_.size()) return false;
    items_.emplace_back(key, value);
    return true;
}

void TextCollection::Set(const std::u16string& key, const std::u16string& value) {
    const std::size_t i = IndexOf(key);
    if (i == items_.size())
        items_.emplace_back(key, value);
    else
        items_[i].second = value;
}

// The pointer leads into the vector, so adding or removing entries can invalidate it.
const std::u16string* TextCollection::Find(const std::u16string& key) const {
    const std::size_t i = IndexOf(key);
    return i == items_.size() ? nullptr : &items_[i].second;
}

bool TextCollection::Remove(const std::u16string& key) {
    const std::size_t i = IndexOf(key);
    if (i == items_.size()) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

}  // namespace forms
