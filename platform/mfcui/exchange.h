// Dialog data exchange: CDataExchange and the DDX/DDV functions. Loading
// fills the controls from the members; saving reads and validates them.
// A failed save shows the standard message (a warning box through the
// window layer's responder), puts the focus back on the control (an edit's
// text selected), leaves the member as it was and throws CUserException,
// which UpdateData answers as FALSE.
#pragma once

#pragma GCC visibility push(default)

#include <functional>
#include <string>

#include "platform/mfcui/window.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control of the id, remembered as the one a failure focuses (null
    // when the dialog has none: the exchange fails).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Restores the last saved member, focuses the last control, throws.
    [[noreturn]] void Fail();
    // Shows the message, then fails.
    [[noreturn]] void Fail(const std::u16string& message);

    // What Fail undoes: set by a DDX save that changed its member.
    void SetUndo(std::function<void()> undo) { m_undo = std::move(undo); }

private:
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
    std::function<void()> m_undo;
};

// The caption of the exchange's message boxes (the application's title).
void AfxSetAppName(std::u16string name);
const std::u16string& AfxGetAppName();

// Edits: decimal integers (spaces around them allowed), doubles written so
// they read back equal, texts; a fixed buffer of nMaxLen units (with the
// terminator) refuses a longer text and is never written past.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, std::u16string& value);
void DDX_Text(CDataExchange* pDX, int nIDC, char16_t* value, int nMaxLen);
// Check boxes: 0, 1 or 2 (indeterminate).
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// A radio group from its first button (WS_GROUP): the checked button's
// index, -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Combo boxes: the selection's index (-1 none), the selection's text.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, std::u16string& value);

// Validation after the DDX of the same control; on save only.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars);

// The standard texts ("%1", "%2" filled).
namespace mfc {
inline constexpr const char16_t* kParseInt = u"Please enter an integer.";
inline constexpr const char16_t* kParseUInt = u"Please enter a positive integer.";
inline constexpr const char16_t* kParseReal = u"Please enter a number.";
inline constexpr const char16_t* kParseIntRange = u"Please enter an integer between %1 and %2.";
inline constexpr const char16_t* kParseRealRange = u"Please enter a number between %1 and %2.";
inline constexpr const char16_t* kParseStringSize = u"Please enter no more than %1 characters.";
// The text with %1 and %2 replaced.
std::u16string FormatMessage(const char16_t* text, const std::u16string& a1, const std::u16string& a2 = {});
// A double as the exchange writes it: the shortest of 15 and 17 digits that reads back equal.
std::u16string FormatDouble(double value);
}  // namespace mfc

#pragma GCC visibility pop
