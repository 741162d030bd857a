// The script host: runs a procedure of the form definition's Script
// elements with the object "ptq" (a new one per call) in a new script
// control per call, within the control's sandbox limits.
//
// The Script elements ("//Script", document order) are searched for the
// first element with a "language" attribute (of the call's language, when
// one is given) whose code declares the procedure (names compare ignoring
// case); an element without "language" is skipped. The procedure is
// called with the argument text as its one text argument, or with none
// when the text is empty: no text is ever evaluated as code.
//
// A failure from the compile on (a compile or run-time error, a breached
// limit) sets status 413 and "Script error: " + the control's description
// (with procedure and line), lResult -255 and lReturn 0, and shows the
// text only when message boxes are allowed.
#pragma once

#include <cstdint>
#include <string>

#include "forms/scripting/SharedClass.h"
#include "platform/script/control.h"

namespace forms {

inline constexpr std::int32_t kStatusScriptError = 413;
inline constexpr std::int32_t kScriptRan = 100;
inline constexpr std::int32_t kScriptFailed = -255;

struct ScriptHost {
    ScriptSite site;
    _com_ptr_t<IXMLDOMDocument> definition;  // the form definition
    script::Limits limits{};

    // head: language ":" procedure, further ":" fields unused. lResult: 0
    // not run, 100 ran; lReturn: the number the result's text starts with
    // (0 for none), 1 when no Script element (of the language) declares
    // the procedure or there is none at all; unchanged when fewer than two
    // fields or no element of the language.
    void doScript(const std::u16string& head, const std::u16string& argv, std::int32_t& lResult,
                  std::int32_t& lReturn);
    // A control event's procedure (id "_" event, or a command's): run when
    // a Script element declares it, through doScript with that element's
    // language; nothing changes when none does.
    void doScriptEvent(const std::u16string& proc, std::u16string& value, std::u16string& argv,
                       std::int32_t& lResult, std::int32_t& lReturn);
};

// The number at the start of a result's text form ("12ab" 12, "True" 0),
// rounded to 32 bits.
std::int32_t ResultNumber(const VARIANT& result);

}  // namespace forms
