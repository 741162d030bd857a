/*
 * Works out the text a control starts with from a compute keyword, and decides which controls are
 * locked. ApplyComputedDefault checks the element's source, lets ComputeDefaultText build the text
 * from the clock or an environment variable, and writes it to the control only on success. A
 * refused variable does not stop this: the text is empty and the status fields of the shared
 * settings say why. Locking runs separately, with ApplyLocks asking ShouldLock and passing the
 * outcome on to the side control.
 */
#include "forms/engine/ComputedDefaults.h"

#include <cstdio>
#include <vector>

#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Dom.h"
#include "forms/model/Groups.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "platform/forms/control.h"
#include "platform/win32/registry.h"
#include "platform/win32/time.h"

namespace forms {
namespace {

// The width is a minimum, filled with zeros on the left: 7 with width 2 gives "07", while a longer
// number keeps all its digits.
std::u16string Digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    std::u16string out;
    for (const char* c = buffer; *c; ++c) out += static_cast<char16_t>(*c);
    return out;
}

bool AllowedVariable(const clssGlobals_& settings, const std::u16string& name) {
    const std::u16string allowed = GetDefSetting(settings, u"ALLOWEDENVIRONMENT");
    const std::u16string wanted = FoldedKey(name);
    std::u16string current;
    // The loop runs one step past the end and reads a separator there, so the last name is tested
    // too: in "A;B" the B is compared at i = 3.
    for (std::size_t i = 0; i <= allowed.size(); ++i) {
        const char16_t c = i < allowed.size() ? allowed[i] : u';';
        if (c == u';' || c == u',' || c == u' ' || c == u'\t') {
            if (!current.empty() && FoldedKey(current) == wanted) return true;
            current.clear();
        } else {
            current += c;
        }
    }
    return false;
}

std::u16string Environment(const std::u16string& name) {
    std::vector<WCHAR> buffer(256);
    // On success the call returns the length without the terminating null, otherwise the size
    // needed with it, so n below the buffer size means a complete value. It loops because the
    // value can grow between two calls.
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name.c_str()), buffer.data(),
                                                static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
        buffer.resize(n + 1);
    }
}

}  // namespace

ClockReading LocalClock() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool ComputeDefaultText(const std::u16string& computeAs, const Clock& clock, clssGlobals_& settings,
                        const std::u16string& element, std::u16string& text) {
    const std::u16string upper = dom::UpperAscii(computeAs);
    if (upper == u"DATE_NOW" || upper == u"TIME_NOW" || upper == u"DATE_TIME_NOW") {
        // One reading serves both parts, so the date and time of DATE_TIME_NOW belong together
        // even around midnight.
        const ClockReading now = clock ? clock() : LocalClock();
        const std::u16string date = Digits(now.year, 4) + Digits(now.month, 2) + Digits(now.day, 2);
        const std::u16string time = Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2);
        text = upper == u"DATE_NOW" ? date : upper == u"TIME_NOW" ? time : date + u"T" + time;
        return true;
    }
    // On this exit `text` keeps what the caller passed in; past it the result is true even when
    // the text stays empty.
    if (computeAs.size() <= 4) return false;
    text.clear();
    if (computeAs.starts_with(u"%%") && computeAs.ends_with(u"%%")) {
        std::u16string name;
        // Inner percent signs are dropped as well: "%%A%B%%" asks for AB.
        for (char16_t c : computeAs)
            if (c != u'%') name += c;
        if (AllowedVariable(settings, name)) {
            text = Environment(name);
        } else {
            settings.gnStatusCode = kStatusEnvironmentRefused;
            settings.gszStatusString = u"The element \"" + element + u"\" asks for the environment variable \"" +
                                       name + u"\", which the setting ALLOWEDENVIRONMENT does not list; its value "
                                       u"is left empty.";
        }
    }
    return true;
}

bool IsConstantSource(const std::u16string& source) { return dom::UpperAscii(source) == u"CONSTANT"; }
bool IsComputedSource(const std::u16string& source) { return dom::UpperAscii(source) == u"COMPUTED"; }

bool ApplyComputedDefault(Control& control, std::int16_t kind, const std::u16string* source,
                          const std::u16string* computeAs, const Clock& clock, clssGlobals_& settings,
                          const std::u16string& element) {
    if (kind != 0 || !source || !computeAs || !IsComputedSource(*source)) return false;
    std::u16string text;
    if (!ComputeDefaultText(*computeAs, clock, settings, element, text)) return false;
    control.SetText(text);
    return true;
}

bool ShouldLock(const LockReasons& r) {
    return r.dialogReadOnly || r.groupSelectorLocked || (r.source && IsConstantSource(*r.source)) ||
           r.displayReadOnly;
}

bool ApplyLocks(Control& value, Control* side, const LockReasons& reasons) {
    const bool lock = ShouldLock(reasons);
    if (lock) SetLocked(value, true, true);
    if (side) {
        // The value control has to be locked before this, because the side control copies its
        // state. The second call covers a value control that is locked yet still enabled.
        SetLocked(*side, !value.Enabled(), true);
        if (IsControlLocked(value)) SetLocked(*side, true, true);
    }
    return lock;
}

}  // namespace forms
