#include "platform/lumbry/lumbry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumbry {

std::u16string FormatValue(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return std::u16string(text.begin(), text.end());
}

std::optional<double> ParseValue(std::u16string_view text, bool allowMinus, bool allowFraction) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    std::string ascii;
    std::size_t i = b, digits = 0, points = 0;
    if (i < e && text[i] == u'-') {
        if (!allowMinus) return std::nullopt;
        ascii += '-';
        ++i;
    }
    for (; i < e; ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
        } else if (c == u'.') {
            if (!allowFraction || ++points > 1) return std::nullopt;
        } else {
            return std::nullopt;
        }
        ascii += static_cast<char>(c);
    }
    if (digits == 0) return std::nullopt;
    return std::strtod(ascii.c_str(), nullptr);
}

}  // namespace lumbry

std::optional<double> CFormatEdit::GetValue() const {
    return lumbry::ParseValue(GetWindowText(), options_ & kAllowMinus, options_ & kAllowFraction);
}

void CFormatEdit::SetValue(double value) { SetWindowText(lumbry::FormatValue(value).c_str()); }

LRESULT CFormatEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        const auto c = static_cast<char16_t>(wParam);
        const bool admitted = (c >= u'0' && c <= u'9') || c < 0x20 || c == u' ' ||
                              (c == u'-' && (options_ & kAllowMinus)) || (c == u'.' && (options_ & kAllowFraction));
        if (!admitted) return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void DDX_VOSK_CustomText(CDataExchange* pDX, int nIDC, double& value) {
    HWND edit = pDX->PrepareEditCtrl(nIDC);
    if (!edit) pDX->Fail();
    auto* formatted = dynamic_cast<CFormatEdit*>(CWnd::FromHandlePermanent(edit));
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextW(edit, lumbry::FormatValue(value).c_str());
        return;
    }
    const DWORD options = formatted ? formatted->GetOptions() : (CFormatEdit::kAllowMinus | CFormatEdit::kAllowFraction);
    const int length = ::GetWindowTextLengthW(edit);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), length + 1)));
    const std::optional<double> read =
        lumbry::ParseValue(text, options & CFormatEdit::kAllowMinus, options & CFormatEdit::kAllowFraction);
    if (!read) pDX->Fail(mfc::kParseReal);
    value = *read;
}
