// Lookups the dialog builders share: keyword values of the attribute
// definition's models, bracket keywords, folder-list values and small node
// and path utilities.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"
#include "platform/forms/form.h"

namespace forms {

// The value of the keyword attribute `key` of the element at `parents`: in
// the first of `instances`, or for a group member in the entries of the
// attribute definition's group whose path + "/" is the parent path of
// `parents` (compared by `trueParent`). False, `value` unchanged, otherwise.
bool FindInstanceValue(const InstanceCollection& instances, const clsGrpNames* groups, const std::u16string& key,
                       std::u16string& value, const std::u16string& parents, const std::u16string& trueParent,
                       bool groupMember);

// The display keywords of an element: which were given (flags) and their
// texts.
enum DisplayFlag : std::int32_t {
    kDisplayAlign = 1,
    kDisplayLeft = 2,
    kDisplayTop = 4,
    kDisplayWidth = 8,
    kDisplayHeight = 16,
    kDisplayBold = 32,
    kDisplayReadOnly = 64,
    kDisplayTabIndex = 128,
    kDisplayPassword = 256,
};
struct DisplayTexts {
    std::u16string align;  // upper case
    std::u16string left, top, width, height;
    std::u16string tabIndex;
};

// A position of the definition that is no 16-bit number: the kind (0 none,
// 1 relative to a control with `position` in pixels, 2 absolute) for the
// default edge (0 left, 1 top, 2 width, 3 bottom).
using PositionResolver = std::function<std::int32_t(const std::u16string& text, std::int16_t defaultEdge,
                                                    std::int32_t& position)>;

// One attribute record `element_KEYWORD_` of the element (its name upper
// case) into the flags and texts; LEFT, TOP, WIDTH and HEIGHT that are no
// 16-bit number count only when `resolve` places them at a control.
void ReadDisplayAttribute(const std::u16string& elementName, const AttribInfo& entry, std::int32_t& flags,
                          DisplayTexts& texts, const PositionResolver& resolve);
// Every display keyword of the element at `elementPath` in the instance,
// or for a group member in the first entry of the form definition's group
// whose path + "/" is the parent path of `elementPath` (groups as the
// attribute definition lists them).
void GetDisplayAttributes(const clssGlobals_& settings, const xmlInstance& instance, const std::u16string& elementName,
                          std::int32_t& flags, DisplayTexts& texts, const std::u16string& elementPath, bool groupMember,
                          const PositionResolver& resolve);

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

// One more label for the dialog: nCtrlLbl counts it; from the second on a
// new member of the window's "ctrl_lbl" array is loaded (member 0 is the
// design member). Gives the label at index nCtrlLbl - 1. Labels of this
// window layer carry the normal-weight font the window was created with.
Control& AddLabelControl(Form& window, clssGlobals_& settings);

}  // namespace forms
