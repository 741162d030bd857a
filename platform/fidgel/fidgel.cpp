/*
 * Answers the theme helper's calls by asking the window alone; no window is changed and nothing is
 * drawn.
 */
#include "platform/fidgel/fidgel.h"

#include <string>

#include "platform/ui/controls/button.h"

namespace fidgel {

BOOL IsAppThemed() { return FALSE; }

HRESULT EnableThemeDialogTexture(HWND window, DWORD /*flags*/) { return ::IsWindow(window) ? S_OK : E_INVALIDARG; }

BOOL SetGroupBoxClipRgn(HWND groupBox) {
    if (!::IsWindow(groupBox)) return FALSE;
    char16_t name[16] = {};
    ::GetClassNameW(groupBox, name, 16);
    std::u16string cls = name;
    for (char16_t& c : cls)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (cls != u"button") return FALSE;
    // The low four bits hold one button type as a number, so they are compared whole, not tested
    // as flags.
    return (::GetWindowLongW(groupBox, GWL_STYLE) & 0x0F) == BS_GROUPBOX ? TRUE : FALSE;
}

}  // namespace fidgel
