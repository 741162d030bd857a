// COM errors: the error-info objects, the per-thread error info, and the
// `_com_error` exception that smart-pointer calls raise.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>

#include "platform/com/unknown.h"
#include "platform/win32/bstr.h"

inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// What went wrong, where. Getters hand out new BSTRs (caller frees).
struct IErrorInfo : IUnknown {
    static constexpr const IID& iid = IID_IErrorInfo;
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// The writable side of the object CreateErrorInfo makes.
struct ICreateErrorInfo : IUnknown {
    static constexpr const IID& iid = IID_ICreateErrorInfo;
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

// S_OK when the object sets error info for failures of the interface riid,
// else S_FALSE.
struct ISupportErrorInfo : IUnknown {
    static constexpr const IID& iid = IID_ISupportErrorInfo;
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// A new, empty error-info object (one reference); E_POINTER for null.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (may be null) the calling thread's error info, replacing
// the one held; dwReserved must be 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands over the calling thread's error info and clears it: S_OK with the
// object, or S_FALSE with *pperrinfo null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// A failed HRESULT with its error info (may be null).
class _com_error {
public:
    // Takes over one reference of perrinfo, or adds one when fAddRef.
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false);
    _com_error(const _com_error& that);
    _com_error& operator=(const _com_error& that);
    ~_com_error();

    HRESULT Error() const { return hr_; }
    // The 16-bit code of an error built from one (0x8004xxxx codes from
    // 0x80040200 on), else 0.
    WORD WCode() const;
    // The error info with one more reference, or null.
    IErrorInfo* ErrorInfo() const;

    // The system text of the code without a line break; for codes without
    // one, "IDispatch error #n" (n = WCode) for 0x80040201..0x8004FFFF, else
    // "Unknown error 0x%0lX". Valid while this object lives.
    const WCHAR* ErrorMessage() const;
    // Fields of the error info; empty (GUID zero) without one.
    std::u16string Description() const;
    std::u16string Source() const;
    std::u16string HelpFile() const;
    DWORD HelpContext() const;
    GUID Guid() const;

    static HRESULT WCodeToHRESULT(WORD wCode) {
        return static_cast<HRESULT>(wCode >= 0xFE00 ? 0x8004FFFFu : 0x80040200u + wCode);
    }

private:
    HRESULT hr_;
    IErrorInfo* info_;
    mutable std::u16string message_;
};

// Raises _com_error(hr) without error info.
[[noreturn]] void _com_issue_error(HRESULT hr);
// Raises _com_error(hr) with the thread's error info when punk says it sets
// error info for riid (ISupportErrorInfo).
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);

namespace com {

// Raises _com_error for a failed hr, with the thread's error info taken;
// answers hr otherwise.
inline HRESULT Check(HRESULT hr) {
    if (FAILED(hr)) {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
        throw _com_error(hr, info);
    }
    return hr;
}

// Sets the thread's error info (GUID of the interface, source, description)
// and answers hr: the form an object's failing operation returns.
HRESULT ReportError(HRESULT hr, REFGUID iid, const std::u16string& source, const std::u16string& description);

}  // namespace com

#pragma GCC visibility pop
