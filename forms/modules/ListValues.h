// List values: the stored value behind each shown item of a list or combo
// box, the jump-table test of a control's script, and the recently used
// spatial references offered in a combo box.
//
// An item's item data is 0 (the item stands for its text) or an id of the
// dialog's ItemValueTable, which holds the item's full stored value; the
// first comma-separated part of that value is the item's key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/model/Settings.h"

namespace forms {

class Control;

// The item values of one dialog, freed with it. Ids count from 1.
class ItemValueTable {
public:
    std::uint32_t Add(std::u16string_view value);
    // False, leaving `value`, for 0 or an id the table did not give.
    bool Find(std::uint32_t id, std::u16string& value) const;
    std::size_t Count() const { return values_.size(); }
    void Clear() { values_.clear(); }

private:
    std::vector<std::u16string> values_;
};

// The value id kept with item i of a list or combo box; 0 for none.
std::uint32_t GetItemValueId(const Control& control, std::int32_t index);
void SetItemValueId(Control& control, std::int32_t index, std::uint32_t id);

// Shown texts (";"-list) to stored values: each text's first exactly equal
// item gives its item value (or its text without one); a text no item
// shows stays as it is. Controls other than list and combo boxes give an
// empty text. True.
bool MapListValues(const Control& control, std::u16string_view texts, std::u16string& values,
                   const ItemValueTable& items);

// Stored values (";"-list) to shown texts, by the control's value type
// (tag field 1): INT and FLOAT items match by number (percent signs
// dropped; the last match wins), others by key without regard to case or,
// for a spatial-reference item, by the name of the entry. A last value
// that matched nothing but is a spatial-reference entry is selected in the
// combo box (SelectSpatialReference) and shown by its name.
bool MapValuesToListText(Control& control, std::u16string_view values, std::u16string& texts,
                         clssGlobals_& settings, ItemValueTable& items);

// True when the tag has a script id (field 7) with a non-empty jump-table
// entry.
bool HasJumpScript(std::u16string_view tag, std::u16string& id, const clssGlobals_& settings);

// A spatial-reference entry: the name between its first pair of double
// quotes (the first not first in the text), or without a closing quote the
// text before the first "["; rest = the entry from its first "[" (the whole
// entry without one). False when the entry has no such name.
bool ParseQuotedLabel(std::u16string_view entry, std::u16string& name, std::u16string& second, std::u16string& rest);

// Selects the entry's name in the combo box, adding it when missing: a new
// item carries the value "{SRS}" + name; an entry not cached yet goes to the
// top of the cache ("SRS") and under "{SRS}" + name.
bool SelectSpatialReference(Control& combo, std::u16string_view entry, clssGlobals_& settings, std::u16string& name,
                            ItemValueTable& items);

// Moves line n (from 0, n >= 1) of the cache's "SRS" lines to the top:
// text = the lines joined with CR LF. False, text empty, for n 0 or past
// the last line or no cache.
bool MoveCacheLineToTop(const clssGlobals_& settings, std::int16_t n, std::u16string& text);

}  // namespace forms
