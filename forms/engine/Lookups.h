// Lookups the dialog builders share: keyword values of the attribute
// definition's models, bracket keywords, folder-list values and small node
// and path utilities.
#pragma once

#include <cstdint>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

// The value of the keyword attribute `key` of the element at `parents`: in
// the first of `instances`, or for a group member in the entries of the
// attribute definition's group whose path + "/" is the parent path of
// `parents` (compared by `trueParent`). False, `value` unchanged, otherwise.
bool FindInstanceValue(const InstanceCollection& instances, const clsGrpNames* groups, const std::u16string& key,
                       std::u16string& value, const std::u16string& parents, const std::u16string& trueParent,
                       bool groupMember);

// "[FILE = *.txt]": true for the nine bracket keywords (any case); with
// `wantParts` the upper-cased name and the text after "=" as written.
bool ParseBracketKeyword(const std::u16string& text, bool wantParts, std::u16string& keyword, std::u16string& argument);

// The value of `key` in the section "loc" of the folder list; a list that
// cannot be read gives status 408 naming the file and line and its message.
bool ReadLocValue(clssGlobals_& settings, const std::u16string& file, std::u16string& value, const std::u16string& key);

// The path up to and including its last "\" without double quotes.
void GetFolderOfPath(const std::u16string& path, std::u16string& folder);

// The 0-based position of the first text child when the first child is no
// text; false otherwise.
bool FindTextChild(IXMLDOMNode* node, std::int16_t& index);

}  // namespace forms
