/*
 * Keeps one error-info object per thread and turns failed HRESULTs into _com_error exceptions that
 * carry it. A failing operation calls com::ReportError, which fills a new ErrorInfoObject through
 * its ICreateErrorInfo side and stores the IErrorInfo side in threadError. Later, on the same
 * thread, com::Check or _com_issue_errorex takes the object out with GetErrorInfo and gives its
 * reference to the exception, so a stored report has one taker. The exception's field getters
 * query the object at each call, while ErrorMessage depends on the HRESULT alone.
 */
#include "platform/com/error.h"

#include <cstdio>
#include <string_view>

#include "platform/com/ptr.h"
#include "platform/win32/error.h"

namespace {

// The length comes from the BSTR's own count, so zero units inside the text survive; null reads as
// empty.
std::u16string Text(const OLECHAR* s) { return s ? std::u16string(s, SysStringLen(const_cast<BSTR>(s))) : u""; }

BSTR Copy(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Both sides share one record: setters arrive through ICreateErrorInfo, getters through
// IErrorInfo, and a caller changes sides with QueryInterface.
class ErrorInfoObject final : public com::Object<IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT GetGUID(GUID* g) override {
        if (!g) return E_INVALIDARG;
        *g = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return Out(source_, s); }
    HRESULT GetDescription(BSTR* s) override { return Out(description_, s); }
    HRESULT GetHelpFile(BSTR* s) override { return Out(helpFile_, s); }
    HRESULT GetHelpContext(DWORD* c) override {
        if (!c) return E_INVALIDARG;
        *c = helpContext_;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID g) override {
        guid_ = g;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return In(source_, s); }
    HRESULT SetDescription(LPOLESTR s) override { return In(description_, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return In(helpFile_, s); }
    HRESULT SetHelpContext(DWORD c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    // Each call allocates a fresh copy, so the caller's BSTR stays valid after the object is
    // changed or released.
    static HRESULT Out(const std::u16string& v, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = Copy(v);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Copies up to the first zero unit, so the caller's buffer need not outlive the call; null
    // clears the field.
    static HRESULT In(std::u16string& v, LPOLESTR s) {
        v = s ? std::u16string(s) : std::u16string();
        return S_OK;
    }

    GUID guid_{};
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The calling thread's error info (one reference held).
thread_local _com_ptr_t<IErrorInfo> threadError;

// System texts of the codes the layer and its callers produce.
struct CodeText {
    HRESULT hr;
    const char16_t* text;
};
// ErrorMessage searches these before it looks at numeric ranges, so a code listed here gets its
// text whatever range it falls in.
constexpr CodeText kTexts[] = {
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is invalid."},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_ARRAYISLOCKED, u"Memory is locked."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
    {HRESULT_FROM_WIN32(2), u"The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(3), u"The system cannot find the path specified."},
};

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    ErrorInfoObject* o = new ErrorInfoObject;
    *pperrinfo = o;
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    threadError = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = nullptr;
    // The out pointer is already null at this point, so a refused call leaves a defined result.
    // The stored error info is not touched by a refusal.
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = threadError.Detach();
    return *pperrinfo ? S_OK : S_FALSE;
}

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) : hr_(hr), info_(perrinfo) {
    if (info_ && fAddRef) info_->AddRef();
}

// Copies share the info object under a reference of their own. The cached message is left out,
// since ErrorMessage can rebuild it from hr_.
_com_error::_com_error(const _com_error& that) : hr_(that.hr_), info_(that.info_) {
    if (info_) info_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) {
    if (this != &that) {
        // The new reference is taken before the old one is dropped: both errors may hold the same
        // object, and releasing first could destroy it.
        if (that.info_) that.info_->AddRef();
        if (info_) info_->Release();
        hr_ = that.hr_;
        info_ = that.info_;
        // The cached text belongs to the old code; if it stayed, ErrorMessage would return it for
        // the new one.
        message_.clear();
    }
    return *this;
}

_com_error::~_com_error() {
    if (info_) info_->Release();
}

WORD _com_error::WCode() const {
    const auto u = static_cast<std::uint32_t>(hr_);
    // 0x80040205 gives 5, and the top code 0x8004FFFF gives 0xFDFF. A result of 0 is ambiguous: it
    // stands for 0x80040200 as well as for codes outside the range.
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
}

IErrorInfo* _com_error::ErrorInfo() const {
    if (info_) info_->AddRef();
    return info_;
}

// The text is built on first use and kept in message_, which is what keeps the returned pointer
// valid; assigning to this error invalidates it.
const WCHAR* _com_error::ErrorMessage() const {
    if (!message_.empty()) return message_.c_str();
    for (const CodeText& t : kTexts)
        if (t.hr == hr_) return (message_ = t.text).c_str();
    char buf[40];
    const auto u = static_cast<std::uint32_t>(hr_);
    // Starts one above WCode's range because 0x80040200 has code 0 and is reported as unknown. For
    // example, 0x80040205 gives "IDispatch error #5".
    if (u >= 0x80040201u && u <= 0x8004FFFFu)
        std::snprintf(buf, sizeof buf, "IDispatch error #%d", static_cast<int>(WCode()));
    else
        std::snprintf(buf, sizeof buf, "Unknown error 0x%0lX", static_cast<unsigned long>(u));
    for (const char* p = buf; *p; ++p) message_.push_back(static_cast<char16_t>(*p));
    return message_.c_str();
}

namespace {

// One text field of the error info; empty without error info.
std::u16string Field(IErrorInfo* info, HRESULT (IErrorInfo::*get)(BSTR*)) {
    BSTR s = nullptr;
    // A failed getter counts as an empty field, so reading the details of an error raises no
    // second one.
    if (!info || FAILED((info->*get)(&s))) return {};
    std::u16string r = Text(s);
    SysFreeString(s);
    return r;
}

}  // namespace

std::u16string _com_error::Description() const { return Field(info_, &IErrorInfo::GetDescription); }
std::u16string _com_error::Source() const { return Field(info_, &IErrorInfo::GetSource); }
std::u16string _com_error::HelpFile() const { return Field(info_, &IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const {
    DWORD c = 0;
    // The getter's result is ignored; the preset 0 stands if it fails without writing.
    if (info_) info_->GetHelpContext(&c);
    return c;
}

GUID _com_error::Guid() const {
    GUID g{};
    if (info_) info_->GetGUID(&g);
    return g;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid) {
    IErrorInfo* info = nullptr;
    if (punk) {
        ISupportErrorInfo* sei = nullptr;
        if (SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)))) {
            // Both calls can answer S_FALSE, which SUCCEEDED would accept, so they are compared
            // with S_OK. If the object does not vouch for riid, GetErrorInfo is not called and the
            // thread's error info stays where it is.
            if (sei->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK) info = nullptr;
            sei->Release();
        }
    }
    // The exception takes over the reference from GetErrorInfo, so nothing is released here.
    throw _com_error(hr, info);
}

namespace com {

HRESULT ReportError(HRESULT hr, REFGUID iid, const std::u16string& source, const std::u16string& description) {
    ICreateErrorInfo* create = nullptr;
    // Failing to build the details must not hide the real failure, so hr is returned on every
    // path.
    if (FAILED(CreateErrorInfo(&create))) return hr;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        // Drops only the reference from QueryInterface; threadError holds its own.
        info->Release();
    }
    create->Release();
    return hr;
}

}  // namespace com
