/*
 * Puts the script interpreter behind calls that return HRESULTs. Calls that run or add to the
 * script are refused through Busy while the interpreter is already running; otherwise they reset
 * error_ and hand it to the interpreter to fill. A failure is thus kept in error_ for the host and
 * also passed to com::ReportError. SetLanguage has to succeed before AddCode, Eval or Run gets as
 * far as the interpreter, while AddObject works without it.
 */
#include "platform/script/control.h"

#include "platform/com/error.h"
#include "platform/script/detail/interp.h"

namespace script {

namespace {

// {B54F3741-5B07-11CF-A4B0-00AA004A55E8}: the interface id the errors of
// the control carry.
constexpr GUID kScriptErrorGuid = {0xB54F3741, 0x5B07, 0x11CF, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};

// Accepts 1 to 255 code units, ASCII only, beginning with a letter: "a_1" passes, "_a" and "1a" do
// not.
bool ValidName(const std::u16string& s) {
    if (s.empty() || s.size() > 255) return false;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(s[0])) return false;
    for (char16_t c : s)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_') return false;
    return true;
}

}  // namespace

Control::Control(const Limits& limits) : interp_(std::make_unique<detail::Interpreter>(limits)) {}
Control::~Control() = default;

// Needs error_ already filled. A dialect number such as 5 goes out as 0x800A0005; a negative
// number is a host's HRESULT and keeps its value.
HRESULT Control::Report() {
    return com::ReportError(ScriptHresult(error_.number), kScriptErrorGuid, error_.source, error_.description);
}

HRESULT Control::SetLanguage(const std::u16string& language) {
    error_ = {};
    if (detail::Fold(language) != u"VBSCRIPT") {
        error_.number = 5;
        error_.description = u"Script language not available: '" + language + u"'";
        error_.source = u"Script control";
        com::ReportError(E_INVALIDARG, kScriptErrorGuid, error_.source, error_.description);
        return E_INVALIDARG;
    }
    language_ = u"VBScript";
    return S_OK;
}

HRESULT Control::AddObject(const std::u16string& name, IDispatch* object, bool global) {
    if (interp_->busy) return Busy();
    error_ = {};
    // The name is checked first, so the interpreter is not asked to register a malformed one.
    if (!ValidName(name) || !interp_->AddObject(name, object, global)) {
        error_.number = 5;
        error_.description = u"Invalid or duplicate object name: '" + name + u"'";
        error_.source = u"Script control";
        com::ReportError(E_INVALIDARG, kScriptErrorGuid, error_.source, error_.description);
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT Control::Busy() {
    error_ = {};
    error_.number = 5;
    error_.description = u"The script control is busy: a call is running";
    error_.source = u"Script control";
    return com::ReportError(E_UNEXPECTED, kScriptErrorGuid, error_.source, error_.description);
}

HRESULT Control::AddCode(const std::u16string& code) {
    if (interp_->busy) return Busy();
    error_ = {};
    if (language_.empty()) {
        error_.number = 5;
        error_.description = u"No script language set";
        error_.source = u"Script control";
        com::ReportError(E_UNEXPECTED, kScriptErrorGuid, error_.source, error_.description);
        return E_UNEXPECTED;
    }
    return interp_->AddCode(code, error_) ? S_OK : Report();
}

LONG Control::ProcedureCount() const { return static_cast<LONG>(interp_->Procedures().size()); }

HRESULT Control::Procedure(LONG index, ProcedureInfo* out) const {
    if (!out) return E_POINTER;
    // Index 1 is element 0 of the list. A bad index leaves out untouched.
    if (index < 1 || index > ProcedureCount()) return DISP_E_BADINDEX;
    const detail::Procedure& p = *interp_->Procedures()[static_cast<std::size_t>(index - 1)];
    out->name = p.name;
    out->numArgs = static_cast<LONG>(p.params.size());
    out->hasReturnValue = p.isFunction;
    return S_OK;
}

HRESULT Control::Eval(const std::u16string& expression, VARIANT* result) {
    if (interp_->busy) return Busy();
    error_ = {};
    if (language_.empty()) return E_UNEXPECTED;
    detail::Value v;
    if (!interp_->Eval(expression, v, error_)) return Report();
    if (result) {
        // The old content is released first, so the caller must pass an initialised VARIANT, not
        // raw memory.
        VariantClear(result);
        *result = v.v;
        // The plain copy above moved ownership to the caller; emptying v keeps the same string,
        // array or object from being released twice.
        VariantInit(&v.v);
    }
    return S_OK;
}

HRESULT Control::Run(const std::u16string& name, std::span<const VARIANT> args, VARIANT* result) {
    if (interp_->busy) return Busy();
    error_ = {};
    if (language_.empty()) return E_UNEXPECTED;
    detail::Value v;
    if (!interp_->Run(name, args, v, error_)) return Report();
    if (result) {
        VariantClear(result);
        *result = v.v;
        VariantInit(&v.v);
    }
    return S_OK;
}

}  // namespace script
