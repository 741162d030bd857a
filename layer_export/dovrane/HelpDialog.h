// The library's dialog base with context help, and its message box that
// lays out right to left for Hebrew and Arabic users.
#pragma once

#include <string>

#include "platform/mfcui/dialog.h"

namespace dovrane {

// The library's own resources for its dialogs.
AFX_MODULE_STATE* DovraneModuleState();

// The help file of every dialog of the library.
inline constexpr const char16_t* kDovraneHelpFile = u"vosk_csVarigramUI.hlp";

// The box's answer; 0 at once without a text. A missing owner becomes the
// focus window. For a user of Hebrew (13) or Arabic (1) primary language the
// box reads right to left unless "VOSK_RTL" or "VOSK_RTLUI" holds "false"
// (read at every call, ignoring case).
int RtlMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT flags);
// The same for a user of the given language.
int RtlMessageBoxFor(LANGID language, HWND owner, const char16_t* text, const char16_t* caption, UINT flags);

class HelpDialog : public CDialog {
public:
    // Help for the whole dialog (a pair per control) or for the control under
    // the pointer.
    enum HelpMode { kWholeDialog = 1, kControlUnderPointer = 2 };
    HelpDialog(UINT nIDTemplate, CWnd* parent, HINSTANCE resources, HelpMode mode);
    ~HelpDialog() override;

    // Run on the dialog's resource module, the former one restored after.
    INT_PTR DoModal() override;
    BOOL Create(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    void SetHelpFile(const std::u16string& file) { helpFile_ = file; }
    const std::u16string& HelpFile() const { return helpFile_; }
    // RtlMessageBox owned by this dialog.
    int MessageBox(const char16_t* text, const char16_t* caption, UINT flags);

protected:
    // The help identifier of a control's identifier: unchanged here.
    virtual DWORD MapHelpId(DWORD id) const { return id; }
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    HINSTANCE resources_;
    HelpMode mode_;
    std::u16string helpFile_ = kDovraneHelpFile;
};

}  // namespace dovrane
