// A new input poured into a shown dialog's controls, and definitions
// carried inside the input document.
#pragma once

#include <cstdint>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

class XFDef;

// Status of a value that no item of a drop-down list offers; the status
// text names the element.
inline constexpr std::int32_t kStatusNoListItem = 417;
// The setting that lets the Script elements of a definition carried in the
// input run; without it they are taken out.
inline constexpr char16_t kAllowEmbeddedScripts[] = u"ALLOWEMBEDDEDSCRIPTS";

// The values of the document (a file or the XML text) into the controls of
// the object's content window, each control through the node path of its
// tag: check boxes by a true text, combo boxes by the item whose value (the
// one the list filler kept, else its text) equals the value ignoring case, others by their text. A drop-down list
// that offers no such item shows no selection (status kStatusNoListItem
// naming the element) and the walk goes on. Always false.
bool LoadControlValues(XFDef& x, const std::u16string& source);
// The shown dialog's records moved onto the new input: each takes the
// value and text node of the element at its path there (none when the
// input has no such element), so that its later writes reach the new
// input and not the one it replaced.
void RebindRecords(clssGlobals_& settings);

// The attribute definition (kind 1) or form definition (kind 2) named by
// the settings' file and XPath fields, the input document itself when the
// file field is empty: the first child of the node at the XPath is
// assigned to XADef or XFDef. A definition out of the input loses its
// Script elements unless ALLOWEMBEDDEDSCRIPTS is set true. True when one
// was assigned.
bool LoadEmbeddedDefinition(XFDef& x, std::int16_t kind);

}  // namespace forms
