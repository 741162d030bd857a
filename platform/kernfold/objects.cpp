#include "platform/kernfold/objects.h"

#include <memory>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/win32/dialog.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace kf {

BString::BString(const char16_t* text) : b_(text ? SysAllocString(text) : nullptr) {}

BString::BString(const BString& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {}

BString& BString::operator=(const BString& o) {
    if (this != std::addressof(o)) *this = BString(o);
    return *this;
}

BString& BString::operator=(BString&& o) noexcept {
    if (this != std::addressof(o)) {
        SysFreeString(b_);
        b_ = o.Detach();
    }
    return *this;
}

BSTR* BString::operator&() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
}

BSTR BString::Detach() noexcept {
    BSTR b = b_;
    b_ = nullptr;
    return b;
}

Variant::Variant(LONG value) : Variant() {
    v_.vt = VT_I4;
    v_.lVal = value;
}

Variant::Variant(const String& text) : Variant() {
    v_.vt = VT_BSTR;
    v_.bstrVal = text.MakeBSTR();
}

Variant::Variant(const VARIANT& v) : Variant() { VariantCopy(&v_, &v); }

Variant& Variant::operator=(const Variant& o) {
    if (this != std::addressof(o)) VariantCopy(&v_, &o.v_);
    return *this;
}

VARIANT* Variant::operator&() {
    VariantClear(&v_);
    return &v_;
}

String Guid::Text() const {
    WCHAR text[40] = {};
    StringFromGUID2(g_, text, 40);
    return String(text);
}

HRESULT Guid::GetUID(IUID** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<IUID> uid;
    HRESULT hr = uid.CreateInstance(CLSID_UID);
    if (FAILED(hr)) return hr;
    Variant value(Text());
    if (FAILED(hr = uid->put_Value(value.Get()))) return hr;
    *out = uid.Detach();
    return S_OK;
}

bool File::Create(BOOL replace, BOOL append) {
    Close();
    DWORD disposition = CREATE_NEW;
    if (append)
        disposition = OPEN_ALWAYS;
    else if (replace)
        disposition = CREATE_ALWAYS;
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    if (append && SetFilePointer(handle_, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
        Close();
        return false;
    }
    return true;
}

bool File::Write(const void* data, DWORD n) {
    if (!IsOpen() || (!data && n)) return false;
    const auto* p = static_cast<const BYTE*>(data);
    while (n > 0) {
        DWORD done = 0;
        if (!WriteFile(handle_, p, n, &done, nullptr) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}

void File::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool File::Delete() {
    Close();
    return DeleteFileW(path_.c_str()) != FALSE;
}

CategoryMgr::CategoryMgr(const GUID& category) {
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &root) != ERROR_SUCCESS) return;
    const std::u16string implemented = u"\\Implemented Categories\\" + Guid(category).Text().Text();
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD n = 64;
        const LSTATUS rc = RegEnumKeyExW(root, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // not a class identifier
        if (rc != ERROR_SUCCESS) break;
        CLSID clsid{};
        if (FAILED(CLSIDFromString(name, &clsid))) continue;
        HKEY k = nullptr;
        if (RegOpenKeyExW(root, (std::u16string(name) + implemented).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            continue;
        RegCloseKey(k);
        classes_.push_back(clsid);
    }
    RegCloseKey(root);
}

BOOL CategoryMgr::CreateNext(REFIID riid, void** out) {
    if (out) *out = nullptr;
    CLSID clsid{};
    if (!CreateNext(&clsid)) return FALSE;
    if (out) KfCreateInstance(clsid, nullptr, 23, riid, out);
    return TRUE;
}

BOOL CategoryMgr::CreateNext(CLSID* clsid) {
    if (next_ >= classes_.size()) return FALSE;
    if (clsid) *clsid = classes_[next_];
    ++next_;
    return TRUE;
}

int KfMessageBox(HWND owner, const String& text, const String& caption, UINT style) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

int ReportError(HINSTANCE module, UINT textId, UINT captionId, UINT style, HWND owner, UINT help) {
    String text;
    text.LoadStringW(module, textId);
    return ReportError(module, text, captionId, style, owner, help);
}

int ReportError(HINSTANCE module, const String& text, UINT captionId, UINT style, HWND owner, UINT /*help*/) {
    String caption;
    caption.LoadStringW(module, captionId);
    if (style == 0) style = MB_OK | MB_ICONERROR;
    return KfMessageBox(owner, text, caption, style);
}

bool QueryInstallDirectory(LONG kind, String& folder) {
    folder.Empty();
    if (kind != kInstallDesktop) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Q4\\CoreRuntime", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    LSTATUS rc = RegQueryValueExW(key, u"InstallDir", nullptr, &type, nullptr, &size);
    std::u16string text;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
        text.resize(size / sizeof(WCHAR));
        rc = RegQueryValueExW(key, u"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
        text.resize(rc == ERROR_SUCCESS ? size / sizeof(WCHAR) : 0);
    } else {
        rc = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(key);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    if (rc != ERROR_SUCCESS) return false;
    if (!text.empty() && (text.back() == u'\\' || text.back() == u'/')) text.pop_back();
    if (text.empty()) return false;
    folder = String(std::move(text));
    return true;
}

bool IsFontSupportCJKRotation(const LOGFONTW& font) {
    switch (font.lfCharSet) {
    case 128:  // Shift-JIS
    case 129:  // Hangul
    case 130:  // Johab
    case 134:  // GB 2312
    case 136:  // Big5
        return true;
    default:
        return false;
    }
}

}  // namespace kf
