// Kernfold's holders (BSTR, VARIANT, GUID), files, category enumeration,
// message boxes and error reports, the install folder and font checks.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/com/uid.h"
#include "platform/com/variant.h"
#include "platform/kernfold/kernfold.h"
#include "platform/gdi/gdi.h"

namespace kf {

// ---- Holders

// Owns one BSTR (null: none). Its address is an out parameter: taking it
// frees what the holder held.
class BString {
public:
    BString() = default;
    explicit BString(const String& text) : b_(text.MakeBSTR()) {}
    explicit BString(const char16_t* text);
    BString(const BString& o);
    BString(BString&& o) noexcept : b_(o.Detach()) {}
    BString& operator=(const BString& o);
    BString& operator=(BString&& o) noexcept;
    ~BString() { SysFreeString(b_); }

    BSTR* operator&();
    operator BSTR() const { return b_; }
    // Hands the BSTR to the caller, leaving the holder empty.
    BSTR Detach() noexcept;
    int Length() const { return static_cast<int>(SysStringLen(b_)); }
    String ToString() const { return b_ ? String(std::u16string(b_, SysStringLen(b_))) : String(); }

private:
    BSTR b_ = nullptr;
};

// Owns one VARIANT (VT_EMPTY at first); cleared when it goes or when its
// address is taken as an out parameter.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    explicit Variant(LONG value);
    explicit Variant(const String& text);
    explicit Variant(const VARIANT& v);  // a copy (VariantCopy)
    Variant(const Variant& o) : Variant(o.v_) {}
    Variant& operator=(const Variant& o);
    ~Variant() { VariantClear(&v_); }

    VARIANT* operator&();
    const VARIANT& Get() const { return v_; }
    VARTYPE Type() const { return v_.vt; }

private:
    VARIANT v_;
};

// A GUID value and the host's identifier object holding it.
class Guid {
public:
    Guid() = default;
    explicit Guid(const GUID& g) : g_(g) {}
    const GUID& Get() const { return g_; }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    String Text() const;
    // A new identifier object (IUID) with the text as its value.
    HRESULT GetUID(IUID** out) const;

private:
    GUID g_{};
};

// ---- Files

// One file written from the start. Paths are Windows texts.
class File {
public:
    explicit File(String path) : path_(std::move(path)) {}
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the file for writing: replace nonzero makes it anew (emptying
    // an existing one); zero refuses an existing file. append nonzero keeps
    // an existing file's bytes and writes after them. False when it can't
    // be opened.
    bool Create(BOOL replace, BOOL append);
    // All n bytes or false.
    bool Write(const void* data, DWORD n);
    void Close();
    // Closes and removes the file; false when it could not be removed.
    bool Delete();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    String path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// ---- Component categories

// The classes registered under one category ("CLSID\{...}\Implemented
// Categories\{cat}" under HKEY_CLASSES_ROOT), in registry order, read when
// the enumerator is made.
class CategoryMgr {
public:
    explicit CategoryMgr(const GUID& category);
    // Creates the next class (KfCreateInstance, contexts 23) as riid: nonzero
    // while there was a next class; *out null when that one failed.
    BOOL CreateNext(REFIID riid, void** out);
    // The next class's CLSID: nonzero while there was one.
    BOOL CreateNext(CLSID* clsid);
    int Count() const { return static_cast<int>(classes_.size()); }

private:
    std::vector<CLSID> classes_;
    std::size_t next_ = 0;
};

// ---- Message boxes and error reports

// The box over owner; the button pressed (IDOK, IDYES ...).
int KfMessageBox(HWND owner, const String& text, const String& caption, UINT style);
// A modal box with the module's string-table text `textId` (or `text`) and
// caption `captionId` (an empty caption when the module lacks it), an OK
// button and the error icon unless `style` gives others. The button pressed.
int ReportError(HINSTANCE module, UINT textId, UINT captionId, UINT style = 0, HWND owner = nullptr,
                UINT help = 0);
int ReportError(HINSTANCE module, const String& text, UINT captionId, UINT style = 0, HWND owner = nullptr,
                UINT help = 0);

// ---- Install folders and fonts

// voskInstallType: 1 the desktop family.
inline constexpr LONG kInstallDesktop = 1;
// Value "InstallDir" of HKEY_LOCAL_MACHINE "SOFTWARE\Vosk\Q4\CoreRuntime"
// for kind 1 (REG_SZ or REG_EXPAND_SZ, not empty), one trailing '\' or '/'
// removed. False (folder emptied) for another kind or without the value.
bool QueryInstallDirectory(LONG kind, String& folder);

// True for a font of a CJK character set (Shift-JIS, Hangul, Johab, GB 2312,
// Big5): its glyphs have vertical forms.
bool IsFontSupportCJKRotation(const LOGFONTW& font);

}  // namespace kf

#pragma GCC visibility pop
