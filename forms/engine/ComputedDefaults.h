// Values an element gets when the dialog is built ("_SOURCE_" COMPUTED with
// "_COMPUTEAS_": DATE_NOW, TIME_NOW, DATE_TIME_NOW or %%NAME%%) and the
// read-only rules of its controls (a read-only dialog, a locked group
// selector, "_SOURCE_" CONSTANT, the display keyword READONLY).
//
// %%NAME%% reads the environment variable NAME only when NAME is listed in
// the definition setting "ALLOWEDENVIRONMENT" (names separated by ";", ","
// or blanks, letter case ignored; none by default): any other name gives an
// empty value and a status naming the element and the variable, so that no
// variable reaches the saved document unless the definition allows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

class Control;

// An environment variable the definition does not allow was asked for.
inline constexpr std::int32_t kStatusEnvironmentRefused = 418;

struct ClockReading {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
using Clock = std::function<ClockReading()>;
// The local time of the system.
ClockReading LocalClock();

// The text of a "_COMPUTEAS_" value: "YYYYMMDD", "HHMMSS", both joined by
// "T", an allowed variable's value; empty for other values longer than 4
// characters. False (no computed value) for a value of at most 4
// characters.
bool ComputeDefaultText(const std::u16string& computeAs, const Clock& clock, clssGlobals_& settings,
                        const std::u16string& element, std::u16string& text);

// "_SOURCE_" compared upper-cased.
bool IsConstantSource(const std::u16string& source);
bool IsComputedSource(const std::u16string& source);

// The computed default of a text element (kind 0): with "_SOURCE_"
// COMPUTED and a "_COMPUTEAS_" that gives a value, the control's text is
// set to it. True when it was set.
bool ApplyComputedDefault(Control& control, std::int16_t kind, const std::u16string* source,
                          const std::u16string* computeAs, const Clock& clock, clssGlobals_& settings,
                          const std::u16string& element);

// Why an element's value control is locked, in the order the rules apply.
struct LockReasons {
    bool dialogReadOnly = false;   // the settings' g_bisReadOnly
    bool groupSelectorLocked = false;  // member of a repeated group whose selector is read-only
    const std::u16string* source = nullptr;  // "_SOURCE_" when given
    bool displayReadOnly = false;  // display keyword READONLY
};
bool ShouldLock(const LockReasons& reasons);

// Locks the value control when a reason holds; the side control (when
// given) follows it: disabled when the value control is, locked when the
// value control is locked. True when the value control was locked.
bool ApplyLocks(Control& value, Control* side, const LockReasons& reasons);

}  // namespace forms
