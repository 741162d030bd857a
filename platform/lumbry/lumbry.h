// Stand-in of the outside formatted-edit library: the formatted edit
// control and its data exchange of a double.
//
// The text of a double: at most 6 decimals, trailing zeros and a trailing
// point dropped ("25", "0.5", "-12.125"); a text is read back as a number
// when it is an optional minus sign, digits and at most one point with
// digits on one side at least, blanks around it allowed.
#pragma once

#pragma GCC visibility push(default)

#include <optional>
#include <string>
#include <string_view>

#include "platform/mfcui/exchange.h"
#include "platform/mfcui/window.h"

namespace lumbry {

// The text of a value (as above).
std::u16string FormatValue(double value);
// The value of a text; none for a text that is no number. Without the
// minus switch a leading minus is refused, without the fraction switch a
// point is.
std::optional<double> ParseValue(std::u16string_view text, bool allowMinus = true, bool allowFraction = true);

}  // namespace lumbry

// An edit (attached by SubclassDlgItem) with two switches, both on when it
// is made: a minus sign admitted, a decimal fraction admitted. Typed
// characters other than digits, the admitted signs, control characters and
// blanks are refused (the WM_CHAR never reaches the edit).
class CFormatEdit : public CWnd {
public:
    enum Option : DWORD {
        kAllowMinus = 0x1,
        kAllowFraction = 0x2,
    };
    DWORD GetOptions() const { return options_; }
    void SetOption(DWORD option, bool on) { options_ = on ? (options_ | option) : (options_ & ~option); }

    // The edit's text as a value, none for a text that is no number under
    // the switches.
    std::optional<double> GetValue() const;
    void SetValue(double value);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD options_ = kAllowMinus | kAllowFraction;
};

// A double member and a formatted edit by id. Load: the edit shows the
// value's text. Save: the text read as a value (under the switches of a
// CFormatEdit attached to the edit, else both on); a text that is no number
// shows the framework's "Please enter a number." and fails the exchange,
// leaving the member as it was.
void DDX_VOSK_CustomText(CDataExchange* pDX, int nIDC, double& value);

#pragma GCC visibility pop
