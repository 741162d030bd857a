/*
 * Finds a procedure in the definition's Script elements and runs it. Both entry points build a
 * Run, whose Go tries the elements in turn, each with a script control of its own, until one
 * declares the procedure; Finish then turns the outcome into the two result numbers and reports
 * errors. Because the controls are separate, elements do not see each other's code, but within one
 * run they share the "ptq" object.
 */
#include "forms/engine/ScriptHost.h"

#include <cmath>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/com/variant.h"
#include "platform/win32/dialog.h"

namespace forms {

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) { return SameKey(a, b); }

std::u16string Decimal(long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Procedures are numbered from 1, so the count itself is the last valid index; one whose
// description cannot be read is skipped.
bool Declares(const script::Control& control, const std::u16string& name) {
    for (LONG i = 1; i <= control.ProcedureCount(); ++i) {
        script::ProcedureInfo info;
        if (SUCCEEDED(control.Procedure(i, &info)) && SameName(info.name, name)) return true;
    }
    return false;
}

// How a search over the Script elements ended.
enum class Outcome { NoElements, NoLanguage, NotDeclared, Ran, Failed };

}  // namespace

// Each result passes through text and counts by its leading number, or as 0 without one. The fixed
// locale keeps the decimal sign independent of the user's regional settings, and VARIANT_ALPHABOOL
// turns a Boolean into a word instead of -1.
std::int32_t ResultNumber(const VARIANT& result) {
    VARIANT text;
    VariantInit(&text);
    std::u16string s;
    if (result.vt == VT_BSTR)
        s = result.bstrVal ? std::u16string(result.bstrVal, SysStringLen(result.bstrVal)) : u"";
    else if (SUCCEEDED(VariantChangeTypeEx(&text, &result, 0x0409, VARIANT_ALPHABOOL, VT_BSTR)) && text.bstrVal)
        s = std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    double number = 0;
    if (!LeadingNumber(s, number)) return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double v = std::nearbyint(number);
    // The range is checked before the cast, which is undefined for values that do not fit; the
    // negated comparison also catches NaN.
    if (!(v >= -2147483648.0)) return INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

namespace {

// The state of one search. It holds references to the caller's strings, so it must not outlive the
// call that made it.
struct Run {
    ScriptHost& host;
    const std::u16string* language;  // null: any element with a language
    const std::u16string& proc;
    const std::u16string& argv;
    std::u16string ranLanguage;
    std::u16string error;
    std::int32_t value = 0;

    Outcome Go() {
        std::vector<_com_ptr_t<IXMLDOMNode>> scripts;
        if (!host.definition || !dom::Select(host.definition, u"//Script", scripts) || scripts.empty())
            return Outcome::NoElements;
        bool ofLanguage = false;
        _com_ptr_t<IDispatch> ptq;
        for (const auto& element : scripts) {
            std::u16string lang;
            if (!dom::AttributeOf(element, u"language", lang)) continue;
            if (language && !SameName(lang, *language)) continue;
            script::Control control(host.limits);
            if (FAILED(control.SetLanguage(lang))) {
                // The event search passes over elements the control could
                // never run.
                if (!language) continue;
                return Fail(control, u"");
            }
            ofLanguage = true;
            // Made once, at the first element whose language is accepted. Passing false attaches
            // without AddRef, so the pointer takes over the reference the object was created with.
            if (!ptq) ptq = _com_ptr_t<IDispatch>(static_cast<IDispatch*>(new SharedClass(host.site)), false);
            BSTR code = nullptr;
            std::u16string text;
            if (SUCCEEDED(element->get_text(&code))) text = dom::Take(code);
            // An element whose code cannot be added ends the whole search, even if a later one
            // declares the procedure.
            if (FAILED(control.AddObject(u"ptq", ptq.GetInterfacePtr(), false)) || FAILED(control.AddCode(text)))
                return Fail(control, u"");
            if (!Declares(control, proc)) continue;
            VARIANT arg, result;
            VariantInit(&arg);
            VariantInit(&result);
            std::span<const VARIANT> args;
            // An empty argv means a call without arguments, not one with an empty string.
            if (!argv.empty()) {
                arg.vt = VT_BSTR;
                arg.bstrVal = SysAllocStringLen(argv.data(), static_cast<UINT>(argv.size()));
                // The span points at `arg`, which is therefore cleared only after Run has
                // returned.
                args = std::span<const VARIANT>(&arg, 1);
            }
            const HRESULT hr = control.Run(proc, args, &result);
            VariantClear(&arg);
            if (FAILED(hr)) {
                VariantClear(&result);
                return Fail(control, proc);
            }
            value = ResultNumber(result);
            VariantClear(&result);
            ranLanguage = lang;
            return Outcome::Ran;
        }
        // The distinction matters to doScript, which sets lReturn to 1 for NotDeclared but leaves
        // it alone for NoLanguage.
        return ofLanguage ? Outcome::NotDeclared : Outcome::NoLanguage;
    }

    Outcome Fail(const script::Control& control, const std::u16string& in) {
        const script::ScriptError& e = control.Error();
        error = e.description.empty() ? u"the script could not be run" : e.description;
        if (!in.empty()) error += u" in '" + in + u"'";
        if (e.line > 0) error += u", line " + Decimal(e.line);
        return Outcome::Failed;
    }
};

}  // namespace

namespace {

// The outcome of a run that reached the script control: the result or the
// error report.
void Finish(ScriptHost& host, Run& run, std::int32_t& lResult, std::int32_t& lReturn) {
    if (!run.error.empty()) {
        lResult = kScriptFailed;
        // Zero is also what a procedure returns to let an event pass, so a failed script does not
        // block it.
        lReturn = 0;
        clssGlobals_* settings = host.site.settings;
        if (!settings) return;
        settings->gnStatusCode = kStatusScriptError;
        settings->gszStatusString = u"Script error: " + run.error;
        std::u16string title = u"Script error: XFDef";
        ShowMessage(settings->gszStatusString, MB_ICONINFORMATION, *settings, title);
        return;
    }
    lReturn = run.value;
    lResult = kScriptRan;
}

}  // namespace

void ScriptHost::doScript(const std::u16string& head, const std::u16string& argv, std::int32_t& lResult,
                          std::int32_t& lReturn) {
    // A head of "VBScript:Calc:CMDBTN" gives the language "VBScript" and the procedure "Calc";
    // further fields are ignored. With fewer than two fields lReturn keeps the caller's value.
    const std::vector<std::u16string> fields = SplitAll(head, u":");
    lResult = 0;
    if (fields.size() < 2) return;
    Run run{*this, &fields[0], fields[1], argv, {}, {}, 0};
    switch (run.Go()) {
        case Outcome::NoElements:
        case Outcome::NotDeclared:
            lReturn = 1;
            return;
        case Outcome::NoLanguage:
            return;
        case Outcome::Ran:
        case Outcome::Failed:
            Finish(*this, run, lResult, lReturn);
            return;
    }
}

void ScriptHost::doScriptEvent(const std::u16string& proc, std::u16string& /*value*/, std::u16string& argv,
                               std::int32_t& lResult, std::int32_t& lReturn) {
    // The first element that declares the procedure is also the first of
    // its language that does: the run is the one doScript makes for the
    // call text language ":" proc ":CMDBTN".
    Run run{*this, nullptr, proc, argv, {}, {}, 0};
    const Outcome outcome = run.Go();
    // When nothing ran, lResult and lReturn are not written, so callers must initialise both, as
    // RaiseScriptEvent does.
    if (outcome == Outcome::Ran || outcome == Outcome::Failed) Finish(*this, run, lResult, lReturn);
}

}  // namespace forms
