/*
 * Gives dialogs their resource module, WinHelp context help and message boxes laid out for the
 * user's language. DoModal and Create switch to the dialog's resource module for the length of the
 * call, so the template is looked up there. OnInitDialog, OnHelp and OnContextMenu all depend on
 * the help file name: while it is empty, no help style is set and no help window opens. Control
 * identifiers pass through MapHelpId, which a derived dialog can override.
 */
#include "layer_export/dovrane/HelpDialog.h"

#include <string>
#include <vector>

#include "comsupport/ComModule.h"
#include "layer_export/ExportRules.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/ui/responder.h"
#include "layer_export/dovrane/DovraneApp.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace dovrane {

// One state serves every call, but its resource handle is set again each time, so a language
// library loaded after the first call is still picked up.
AFX_MODULE_STATE* DovraneModuleState() {
    static AFX_MODULE_STATE state(DovraneOwnModule());
    state.m_hCurrentResourceHandle = DovraneResources();  // the language library once the application started
    return &state;
}

int RtlMessageBoxFor(LANGID language, HWND owner, const char16_t* text, const char16_t* caption, UINT flags) {
    if (!text) return 0;
    if (!owner) owner = ::GetFocus();
    const unsigned primary = comsupport::PrimaryLanguage(language);
    // The lambda reports a variable as unset when it is missing, empty or too long: for a value
    // that does not fit, the API returns the needed size, which is 256 or more here.
    const UINT laid = layer_export::RtlMessageBoxFlags(primary, flags, [](const char* name, std::string& value) {
        char16_t buffer[256] = {};
        const std::u16string wide = win32::Utf16FromUtf8(name);
        const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), buffer, 256);
        if (n == 0 || n >= 256) return false;
        return win32::Utf8FromUtf16(std::u16string(buffer, n), value);
    });
    return ::MessageBoxExW(owner, text, caption, laid, MAKELANGID(primary, 0));
}

int RtlMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT flags) {
    return RtlMessageBoxFor(::GetUserDefaultLangID(), owner, text, caption, flags);
}

BEGIN_MESSAGE_MAP(HelpDialog, CDialog)
ON_MESSAGE(WM_HELP, &HelpDialog::OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, &HelpDialog::OnContextMenu)
END_MESSAGE_MAP()

HelpDialog::HelpDialog(UINT nIDTemplate, CWnd* parent, HINSTANCE resources, HelpMode mode)
    : CDialog(nIDTemplate, parent), resources_(resources), mode_(mode) {}

HelpDialog::~HelpDialog() = default;

INT_PTR HelpDialog::DoModal() {
    // The state must be declared before the macro and outlive the modal loop, because the macro
    // holds its address until the function returns.
    AFX_MODULE_STATE state(resources_);
    AFX_MANAGE_STATE(&state);
    return CDialog::DoModal();
}

BOOL HelpDialog::Create(CWnd* parent) {
    AFX_MODULE_STATE state(resources_);
    AFX_MANAGE_STATE(&state);
    return CDialog::Create(m_nIDTemplate, parent);
}

BOOL HelpDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    if (!helpFile_.empty())
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    return result;
}

int HelpDialog::MessageBox(const char16_t* text, const char16_t* caption, UINT flags) {
    return RtlMessageBox(m_hWnd, text, caption, flags);
}

LRESULT HelpDialog::OnHelp(WPARAM, LPARAM lParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (helpFile_.empty() || !info || info->iCtrlId == -1) return TRUE;
    const DWORD id = MapHelpId(static_cast<DWORD>(info->iCtrlId));
    HWND item = reinterpret_cast<HWND>(info->hItemHandle);
    ::WinHelpW(item ? item : m_hWnd, helpFile_.c_str(), HELP_CONTEXTPOPUP, id);
    return TRUE;
}

LRESULT HelpDialog::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    if (helpFile_.empty()) return Default();
    std::vector<DWORD> pairs;
    auto add = [&](HWND child) {
        const int id = ::GetDlgCtrlID(child);
        if (id == 0) return;
        pairs.push_back(MapHelpId(static_cast<DWORD>(id)));
        pairs.push_back(MapHelpId(static_cast<DWORD>(id)));
    };
    if (mode_ == kWholeDialog) {
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) add(child);
    } else {
        // Screen coordinates can be negative on a monitor left of or above the primary one, so
        // each word is sign-extended through short.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(m_hWnd, &at);
        HWND child = ::ChildWindowFromPoint(m_hWnd, at);
        if (child && child != m_hWnd) add(child);
    }
    // WinHelp reads the array up to a pair of zeros; without them it would run past the vector's
    // end.
    pairs.push_back(0);
    pairs.push_back(0);
    ::WinHelpW(reinterpret_cast<HWND>(wParam), helpFile_.c_str(), HELP_CONTEXTMENU,
               reinterpret_cast<ULONG_PTR>(pairs.data()));
    return TRUE;
}

}  // namespace dovrane
