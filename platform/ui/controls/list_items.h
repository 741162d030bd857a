// The insertion point of a sorted list: after the items that compare equal
// without case (a later equal item goes after the earlier ones).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/controls/detail.h"

namespace ui::controls {

template <class Item, class Key>
std::size_t SortedPosition(const std::vector<Item>& items, std::u16string_view text, Key key) {
    auto it = std::upper_bound(items.begin(), items.end(), text, [&](std::u16string_view t, const Item& x) {
        return CompareNoCase(t, key(x)) < 0;
    });
    return static_cast<std::size_t>(it - items.begin());
}

}  // namespace ui::controls
