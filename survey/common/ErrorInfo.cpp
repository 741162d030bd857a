/*
 * Builds error objects, puts them on the calling thread and shows them in message boxes.
 * CreateErrorObject serves both ways of reporting: ReportError replaces the thread's error, while
 * ChainError adds to what is there. The class variants first look up a source name and the
 * identifier overloads a description, then call the plain forms. All of them share the thread's
 * single error slot, which GetErrorInfo empties on reading, so code that wants the error to
 * survive has to set it again.
 */
#include "survey/common/ErrorInfo.h"

#include <string>

#include "platform/atl/regkey.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"
#include "platform/win32/module.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

namespace {

constexpr std::size_t kCaptionMax = 511, kMessageMax = 1023;

std::u16string LoadText(HINSTANCE instance, UINT id, std::size_t max) {
    if (id == 0) return {};
    // One unit more than max, for the terminator: a limit of 511 gives a buffer of 512.
    // LoadStringW cuts longer strings and returns the length without the terminator.
    std::u16string text(max + 1, u'\0');
    const int n = LoadStringW(instance, id, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// HKCR "CLSID\{...}" ProgID; empty when there is none.
std::u16string ProgIdOf(REFCLSID clsid) {
    CRegKey key;
    const std::u16string path = u"CLSID\\" + com::GuidText(clsid) + u"\\ProgID";
    if (key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) != ERROR_SUCCESS) return {};
    char16_t value[256];
    ULONG chars = 256;
    // The null name reads the key's default value. One that does not fit the buffer fails the
    // query, and the class then counts as having no identifier.
    if (key.QueryStringValue(nullptr, value, &chars) != ERROR_SUCCESS) return {};
    return std::u16string(value);
}

// The result points into s, so s must outlive its use; the callers below hold it in a local. Null
// makes CreateErrorObject leave that field unset.
LPCOLESTR OrNull(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

BOOL SupportsErrorInfo(IUnknown* object, REFIID iid) {
    if (!object) return FALSE;
    _com_ptr_t<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) return FALSE;
    // Compared with S_OK because the answer for no is S_FALSE, which SUCCEEDED would take for yes.
    return support->InterfaceSupportsErrorInfo(iid) == S_OK;
}

HRESULT GetObjectErrorInfo(IUnknown* object, REFIID iid, IErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The slot is read only after the object vouches for iid; otherwise an unrelated earlier error
    // could be taken for this object's, and would be lost from the thread.
    if (SupportsErrorInfo(object, iid)) GetErrorInfo(0, out);
    return *out ? S_OK : S_FALSE;
}

HRESULT CreateErrorObject(LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                          DWORD helpContext, LPCOLESTR helpFile, IErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<ICreateErrorInfo> create;
    const HRESULT hr =
        useSurveyObject
            ? CoCreateInstance(CLSID_SurveyErrorObject, nullptr,
                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                               IID_ICreateErrorInfo, reinterpret_cast<void**>(&create))
            : CreateErrorInfo(&create);
    if (FAILED(hr)) return hr;
    if (source) create->SetSource(const_cast<LPOLESTR>(source));
    create->SetGUID(iid);
    // Context and file are set only as a pair: a context of 0 or a null file leaves both out.
    if (helpContext != 0 && helpFile) {
        create->SetHelpContext(helpContext);
        create->SetHelpFile(const_cast<LPOLESTR>(helpFile));
    }
    if (description) create->SetDescription(const_cast<LPOLESTR>(description));
    return create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(out));
}

HRESULT ReportError(HRESULT hr, LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                    DWORD helpContext, LPCOLESTR helpFile) {
    _com_ptr_t<IErrorInfo> info;
    const HRESULT made = CreateErrorObject(source, iid, description, useSurveyObject, helpContext, helpFile, &info);
    // The slot has not been touched yet, so the thread's earlier error stays in place.
    if (FAILED(made)) return made;
    SetErrorInfo(0, info);
    return hr;
}

HRESULT ReportErrorForClass(HRESULT hr, REFCLSID clsid, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                            DWORD helpContext, LPCOLESTR helpFile) {
    const std::u16string progId = ProgIdOf(clsid);
    // The result is ignored so that the caller's hr comes back even when no error object could be
    // made.
    ReportError(hr, OrNull(progId), iid, description, useSurveyObject, helpContext, helpFile);
    return hr;
}

HRESULT ReportErrorForClass(HRESULT hr, REFCLSID clsid, REFIID iid, UINT descriptionId, BOOL useSurveyObject,
                            DWORD helpContext, LPCOLESTR helpFile) {
    // A missing string gives an empty text, which OrNull turns into an error without a
    // description.
    const std::u16string text = ModuleText(descriptionId);
    return ReportErrorForClass(hr, clsid, iid, OrNull(text), useSurveyObject, helpContext, helpFile);
}

HRESULT ChainError(LPCOLESTR source, REFIID iid, LPCOLESTR description, BOOL useSurveyObject, DWORD helpContext,
                   LPCOLESTR helpFile) {
    _com_ptr_t<IErrorInfo> current;
    // This takes the error off the thread, which is why the paths below set current again when
    // making the new error or the chain fails.
    GetErrorInfo(0, &current);
    _com_ptr_t<ISurveyErrorChain> chain;
    // Stays null when the thread holds no error or a plain one; that decides between extending a
    // chain and starting one.
    if (current) current->QueryInterface(IID_ISurveyErrorChain, reinterpret_cast<void**>(&chain));

    _com_ptr_t<IErrorInfo> added;
    HRESULT hr = CreateErrorObject(source, iid, description, useSurveyObject, helpContext, helpFile, &added);
    if (FAILED(hr)) {
        // The error already on the thread stays readable.
        SetErrorInfo(0, current);
        return hr;
    }
    if (chain) {
        // The chain was taken off the thread above: it goes back with the
        // new error at its end.
        hr = chain->Add(added);
        // current and chain are the same object here, so this puts back the chain with its new
        // member, or as it was if Add failed.
        SetErrorInfo(0, current);
        return hr;
    }
    if (FAILED(CoCreateInstance(CLSID_SurveyErrorChain, nullptr, CLSCTX_ALL, IID_ISurveyErrorChain,
                                reinterpret_cast<void**>(&chain)))) {
        SetErrorInfo(0, current);
        return E_FAIL;
    }
    // Oldest first: with a plain error A on the thread, adding B gives the chain A, B, and a later
    // call for C extends that same chain to A, B, C.
    if (current) chain->Add(current);
    chain->Add(added);
    _com_ptr_t<IErrorInfo> whole;
    hr = chain->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&whole));
    if (FAILED(hr)) return hr;
    return SetErrorInfo(0, whole);
}

HRESULT ChainErrorForClass(REFCLSID clsid, REFIID iid, LPCOLESTR description, BOOL useSurveyObject,
                           DWORD helpContext, LPCOLESTR helpFile) {
    const std::u16string progId = ProgIdOf(clsid);
    return ChainError(OrNull(progId), iid, description, useSurveyObject, helpContext, helpFile);
}

HRESULT ChainErrorForClass(REFCLSID clsid, REFIID iid, UINT descriptionId, BOOL useSurveyObject,
                           DWORD helpContext, LPCOLESTR helpFile) {
    const std::u16string text = ModuleText(descriptionId);
    return ChainErrorForClass(clsid, iid, OrNull(text), useSurveyObject, helpContext, helpFile);
}

void ShowMessageBox(HINSTANCE instance, LPCOLESTR text, UINT captionId, BOOL append, HWND owner) {
    const std::u16string caption = LoadText(instance, captionId, kCaptionMax);
    std::u16string message = text ? std::u16string(text) : std::u16string();
    if (append) {
        _com_ptr_t<IErrorInfo> info;
        // Reading takes the error off the thread, so a second box would not show it again. Without
        // append the slot is left alone.
        if (GetErrorInfo(0, &info) == S_OK && info) {
            BSTR description = nullptr;
            info->GetDescription(&description);
            if (text) message += u"\n";
            message += BstrText(description);
            SysFreeString(description);
        }
    }
    // Cut after the description is added, so the end is lost first: a text of 1000 units and the
    // line break leave 22 units for the description.
    if (message.size() > kMessageMax) message.resize(kMessageMax);
    if (message.empty()) return;
    // A stale owner handle is not passed on: the active window, or none.
    HWND parent = IsWindow(owner) ? owner : GetActiveWindow();
    MessageBoxW(parent, message.c_str(), caption.c_str(), MB_OK);
}

void ShowMessageBoxById(HINSTANCE instance, UINT textId, UINT captionId, BOOL append, HWND owner) {
    // Limited to 511 units like a caption, which leaves 511 for the description after the line
    // break.
    const std::u16string text = LoadText(instance, textId, kCaptionMax);
    // An empty text is passed as null so that an appended description does not start with a line
    // break.
    ShowMessageBox(instance, text.empty() ? nullptr : text.c_str(), captionId, append, owner);
}

}  // namespace survey
