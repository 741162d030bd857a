#include "platform/mfcui/exchange.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mfc/exceptions.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"

namespace {

std::u16string& AppName() {
    static std::u16string name;
    return name;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The ASCII form of a control's text; false when it holds anything else.
bool Narrow(const std::u16string& s, std::string& out) {
    out.clear();
    for (char16_t c : s) {
        if (c == 0 || c > 0x7F) return false;
        out += static_cast<char>(c);
    }
    return true;
}

bool OnlySpaces(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == 0;
}

bool ParseLong(const std::u16string& text, long long& value) {
    std::string s;
    if (!Narrow(text, s)) return false;
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(p, &end, 10);
    return end != p && errno == 0 && OnlySpaces(end);
}

bool ParseDouble(const std::u16string& text, double& value) {
    std::string s;
    if (!Narrow(text, s)) return false;
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(p, &end);
    return end != p && errno != ERANGE && std::isfinite(value) && OnlySpaces(end);
}

std::u16string TextOf(HWND h) {
    const int n = ::GetWindowTextLengthW(h);
    if (n <= 0) return {};
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    const int got = ::GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return s;
}

template <typename T>
void Remember(CDataExchange* pDX, T& member) {
    pDX->SetUndo([&member, old = member] { member = old; });
}

template <typename T>
void ExchangeInteger(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi, const char16_t* message) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextW(h, Widen(std::to_string(value)).c_str());
        return;
    }
    long long v = 0;
    if (!ParseLong(TextOf(h), v) || v < lo || v > hi) pDX->Fail(message);
    Remember(pDX, value);
    value = static_cast<T>(v);
}

}  // namespace

void AfxSetAppName(std::u16string name) { AppName() = std::move(name); }
const std::u16string& AfxGetAppName() { return AppName(); }

namespace mfc {

std::u16string FormatMessage(const char16_t* text, const std::u16string& a1, const std::u16string& a2) {
    std::u16string out;
    for (const char16_t* p = text; *p; ++p) {
        if (p[0] == u'%' && (p[1] == u'1' || p[1] == u'2')) {
            out += p[1] == u'1' ? a1 : a2;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::u16string FormatDouble(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    if (std::strtod(buf, nullptr) != value) std::snprintf(buf, sizeof buf, "%.17g", value);
    return Widen(buf);
}

}  // namespace mfc

HWND CDataExchange::PrepareCtrl(int nIDC) {
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    m_undo = nullptr;
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!h) AfxThrowNotSupportedException();
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate) {
        if (m_undo) m_undo();
        HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl) : nullptr;
        if (h) {
            ::SetFocus(h);
            if (m_bEditLastControl) ::SendMessageW(h, EM_SETSEL, 0, -1);
        }
    }
    m_undo = nullptr;
    AfxThrowUserException();
}

void CDataExchange::Fail(const std::u16string& message) {
    ::MessageBoxW(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, message.c_str(), AppName().c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
    Fail();
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ExchangeInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, mfc::kParseInt);
}
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    ExchangeInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, mfc::kParseInt);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ExchangeInteger(pDX, nIDC, value, 0, UINT32_MAX, mfc::kParseUInt);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextW(h, mfc::FormatDouble(value).c_str());
        return;
    }
    double v = 0;
    if (!ParseDouble(TextOf(h), v)) pDX->Fail(mfc::kParseReal);
    Remember(pDX, value);
    value = v;
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::u16string& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextW(h, value.c_str());
        return;
    }
    Remember(pDX, value);
    value = TextOf(h);
}

void DDX_Text(CDataExchange* pDX, int nIDC, char16_t* value, int nMaxLen) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (nMaxLen <= 0) AfxThrowNotSupportedException();
    const std::size_t room = static_cast<std::size_t>(nMaxLen) - 1;  // units before the terminator
    if (!pDX->m_bSaveAndValidate) {
        std::u16string text;
        for (std::size_t i = 0; i < room && value[i]; ++i) text += value[i];
        ::SetWindowTextW(h, text.c_str());
        return;
    }
    const std::u16string text = TextOf(h);
    if (text.size() > room) pDX->Fail(mfc::FormatMessage(mfc::kParseStringSize, Widen(std::to_string(room))));
    text.copy(value, text.size());
    value[text.size()] = u'\0';
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        Remember(pDX, value);
        value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
        return;
    }
    const int state = value < 0 || value > 2 ? BST_UNCHECKED : value;
    ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        Remember(pDX, value);
        value = -1;
    }
    int index = 0;
    do {
        if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (value == -1 && ::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
            } else {
                ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++index;
        }
        h = ::GetWindow(h, GW_HWNDNEXT);
    } while (h && !(static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE)) & WS_GROUP));
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        Remember(pDX, index);
        index = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, std::u16string& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        Remember(pDX, value);
        value = TextOf(h);
        if (value.empty()) {
            const LRESULT sel = ::SendMessageW(h, CB_GETCURSEL, 0, 0);
            const LRESULT len = sel == CB_ERR ? CB_ERR : ::SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
            if (len > 0) {
                std::u16string s(static_cast<std::size_t>(len) + 1, u'\0');
                const LRESULT got =
                    ::SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(s.data()));
                s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
                value = s;
            }
        }
        return;
    }
    if (::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str())) ==
        CB_ERR)
        ::SetWindowTextW(h, value.c_str());
}

namespace {
template <typename T>
void CheckRange(CDataExchange* pDX, T value, T lo, T hi, const char16_t* message) {
    if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
    pDX->Fail(mfc::FormatMessage(message, Widen(std::to_string(lo)), Widen(std::to_string(hi))));
}
}  // namespace

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    CheckRange(pDX, value, minVal, maxVal, mfc::kParseIntRange);
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    CheckRange(pDX, value, minVal, maxVal, mfc::kParseIntRange);
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    CheckRange(pDX, value, minVal, maxVal, mfc::kParseIntRange);
}
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    pDX->Fail(mfc::FormatMessage(mfc::kParseRealRange, mfc::FormatDouble(minVal), mfc::FormatDouble(maxVal)));
}
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars) {
    if (!pDX->m_bSaveAndValidate || value.size() <= static_cast<std::size_t>(nChars < 0 ? 0 : nChars)) return;
    pDX->Fail(mfc::FormatMessage(mfc::kParseStringSize, Widen(std::to_string(nChars))));
}
