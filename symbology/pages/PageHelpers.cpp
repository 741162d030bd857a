/*
 * Fills drop-down lists and sets radio groups by index, acting directly on the window handles and
 * keeping no state.
 */
#include "symbology/pages/PageHelpers.h"

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"

namespace symbology {

void FillList(HWND list, std::initializer_list<const char16_t*> names, LONG selected) {
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const char16_t* name : names) ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void CheckRadios(HWND dialog, std::initializer_list<int> radios, LONG value) {
    LONG i = 0;
    for (int id : radios) {
        // A skipped id still counts: with ids 7, -1, 9 the value 2 checks 9.
        if (id >= 0) CheckDlgButton(dialog, id, i == value ? BST_CHECKED : BST_UNCHECKED);
        ++i;
    }
}

}  // namespace symbology
