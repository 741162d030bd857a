// The script control: runs procedures of the Basic dialect ("VBScript")
// that form definitions carry, over the objects a host hands to it.
//
// The dialect is a chosen subset: Dim, ReDim (Preserve), Const, Set,
// If/ElseIf/Else, Select Case, For, For Each (over arrays), Do/Loop with
// While or Until, Exit, Call, Sub and Function with ByVal and ByRef,
// On Error Resume Next and On Error GoTo 0, Option Explicit; arithmetic,
// &, comparisons, And, Or, Not, Is Nothing, late-bound members of objects
// (property puts with arguments such as ptq.Disabled(k) = True, omitted
// optional arguments); the built-ins Len, Left, Right, Mid, InStr, InStrRev,
// UCase, Trim, Replace, Split, Join, StrComp, Val, CInt, CLng, CDbl, CStr,
// IsNumeric, TypeName, UBound, LBound and the Err object. Anything else is a
// compile error naming the construct, its line and column.
//
// Sandbox: a script reaches only the objects given to AddObject; there is no
// way to create objects, run text as code, or reach files, processes or the
// registry. Each call (AddCode, Eval, Run) may execute at most 10^6
// statements (loop rounds and the statements of called procedures count),
// nest procedure calls 256 deep and hold 16 MiB of strings and arrays; a
// breach ends the call with a script error naming the limit, and the
// control answers the next call normally. A host member's failure becomes
// the script's run-time error (Err.Number, Err.Description); no C++
// exception leaves the control.
//
// Texts become numbers with the decimal separator of the calling thread's
// locale. The control is used by one thread at a time; a host member that
// calls back into the control while a call runs gets E_UNEXPECTED.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/com/idispatch.h"
#include "platform/com/variant.h"

namespace script {

namespace detail {
class Interpreter;
}

// The last error of the control: compile or run time.
struct ScriptError {
    LONG number = 0;               // 0: none; a dialect error number or a host's HRESULT
    std::u16string description;    // names the construct or limit
    std::u16string source;         // "Compilation error", "Runtime error" or the host's source
    LONG line = 0;                 // 1-based, 0 when unknown
    LONG column = 0;
    std::u16string text;           // the line of code
};

struct ProcedureInfo {
    std::u16string name;
    LONG numArgs = 0;
    bool hasReturnValue = false;
};

// The limits of one call. Values above these defaults are lowered to them:
// a host can make calls stricter (quick test or fuzz runs), never looser.
struct Limits {
    long statements = 1000000;               // loop rounds and called procedures' statements count
    int depth = 256;                         // nested procedure calls
    std::size_t stringBytes = 16u << 20;     // strings and arrays held
    unsigned long long workBytes = 4ull << 30;  // strings and arrays copied or scanned
};

// The error numbers of the limits.
inline constexpr LONG kErrOutOfMemory = 7;    // strings and arrays over 16 MiB
inline constexpr LONG kErrOutOfStack = 28;    // calls deeper than 256
inline constexpr LONG kErrTooManyStatements = 1011;

// The failure code of an error number of the dialect.
constexpr HRESULT ScriptHresult(LONG number) {
    return number < 0 ? static_cast<HRESULT>(number)
                      : static_cast<HRESULT>(0x800A0000u | (static_cast<unsigned>(number) & 0xFFFFu));
}

class Control {
public:
    explicit Control(const Limits& limits = Limits{});
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // "VBScript" in any letter case; any other language fails with
    // E_INVALIDARG (Error names the language). Required before AddCode.
    HRESULT SetLanguage(const std::u16string& language);
    const std::u16string& Language() const { return language_; }

    // Adds object under name (an identifier, not yet used); with global,
    // its members are also names of their own. E_INVALIDARG for a bad or
    // taken name or a null object.
    HRESULT AddObject(const std::u16string& name, IDispatch* object, bool global);

    // Compiles code (nothing of it is kept on a compile error) and runs its
    // statements outside procedures.
    HRESULT AddCode(const std::u16string& code);

    // The procedures added, in order; index from 1 (DISP_E_BADINDEX
    // outside 1..count).
    LONG ProcedureCount() const;
    HRESULT Procedure(LONG index, ProcedureInfo* out) const;

    // The value of one expression (result may be null).
    HRESULT Eval(const std::u16string& expression, VARIANT* result);
    // Calls the procedure name (letter case ignored) with args, left to
    // right (result may be null).
    HRESULT Run(const std::u16string& name, std::span<const VARIANT> args, VARIANT* result);

    // The error of the last failed call; cleared when a call starts.
    const ScriptError& Error() const { return error_; }

private:
    HRESULT Report();
    HRESULT Busy();

    std::u16string language_;
    std::unique_ptr<detail::Interpreter> interp_;
    ScriptError error_;
};

}  // namespace script
