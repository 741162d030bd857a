// COM error information made with the platform's error object or the
// survey product's, set on the calling thread, chained in the product's
// error chain, and message boxes that can end with the thread's error.
#pragma once

#include "platform/com/error.h"
#include "platform/ui/messages.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_SurveyErrorObject = TessalyGuid(0x4831A5CA, 0xEA7D, 0x11D5, 0x925300508B48AE82ull);
inline constexpr CLSID CLSID_SurveyErrorChain = TessalyGuid(0x4831A5C8, 0xEA7D, 0x11D5, 0x925300508B48AE82ull);
inline constexpr IID IID_ISurveyErrorChain = TessalyGuid(0x4831A5C7, 0xEA7D, 0x11D5, 0x925300508B48AE82ull);

// The product's chain of errors; as IErrorInfo it answers for the whole chain.
struct ISurveyErrorChain : IUnknown {
    static constexpr const IID& iid = IID_ISurveyErrorChain;
    virtual HRESULT Reserved3() = 0;  // 3
    virtual HRESULT Reserved4() = 0;  // 4
    // Adds one error at the end.
    virtual HRESULT Add(IErrorInfo* error) = 0;  // 5
};

namespace survey {

BOOL SupportsErrorInfo(IUnknown* object, REFIID iid);
// The thread's error, taken only when the object supports error
// information for iid: S_OK with it, S_FALSE without.
HRESULT GetObjectErrorInfo(IUnknown* object, REFIID iid, IErrorInfo** out);
HRESULT CreateErrorObject(LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                          DWORD helpContext, LPCOLESTR helpFile, IErrorInfo** out);
// hr once the error is on the thread; else why it could not be made.
HRESULT ReportError(HRESULT hr, LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                    DWORD helpContext = 0, LPCOLESTR helpFile = nullptr);
// The class's programmatic identifier as the source; always hr.
HRESULT ReportErrorForClass(HRESULT hr, REFCLSID clsid, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                            DWORD helpContext = 0, LPCOLESTR helpFile = nullptr);
HRESULT ReportErrorForClass(HRESULT hr, REFCLSID clsid, REFIID iid, UINT descriptionId, BOOL useSurveyObject,
                            DWORD helpContext = 0, LPCOLESTR helpFile = nullptr);
// Adds a new error to the thread's error chain (made when the thread holds
// none, with the thread's plain error first); the chain stays on the thread.
HRESULT ChainError(LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject, DWORD helpContext = 0,
                   LPCOLESTR helpFile = nullptr);
HRESULT ChainErrorForClass(REFCLSID clsid, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                           DWORD helpContext = 0, LPCOLESTR helpFile = nullptr);
HRESULT ChainErrorForClass(REFCLSID clsid, REFIID iid, UINT descriptionId, BOOL useSurveyObject,
                           DWORD helpContext = 0, LPCOLESTR helpFile = nullptr);

// An OK box: caption string captionId (0: none), the text, and with append
// the thread's error description on a line of its own (taken off the
// thread). Nothing is shown for an empty message. Owner: the window given,
// else the active window, else none.
void ShowMessageBox(HINSTANCE instance, LPCOLESTR text, UINT captionId, BOOL append, HWND owner);
void ShowMessageBoxById(HINSTANCE instance, UINT textId, UINT captionId, BOOL append, HWND owner);

}  // namespace survey
