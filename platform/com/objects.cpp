// The identifier and font classes of the object runtime, and their
// registration.
#include <mutex>
#include <string>

#include <algorithm>

#include "platform/com/classes.h"
#include "platform/com/detail/drawing.h"
#include "platform/com/dispatch.h"
#include "platform/com/font.h"
#include "platform/gdi/gdi.h"
#include "platform/com/stream.h"
#include "platform/com/uid.h"
#include "platform/win32/bytes.h"
#include "platform/win32/guid.h"

namespace {

// Exactly n bytes of the stream: STG_E_READFAULT when it ends early.
HRESULT ReadExactly(IStream* stream, std::size_t n, std::string& out) {
    // The buffer gets its full size first because Read writes straight into it. After a short read
    // it still holds n bytes, the tail zero, so callers use it only on S_OK.
    out.assign(n, '\0');
    ULONG got = 0;
    const HRESULT read = stream->Read(out.data(), static_cast<ULONG>(n), &got);
    if (FAILED(read)) return read;
    return got == n ? S_OK : STG_E_READFAULT;
}

// Accepts "Font.1" but not "1Font" or an empty text. Hyphens, braces and spaces are refused too.
bool ProgIdSyntax(std::u16string_view s) {
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (s.empty() || !letter(s[0])) return false;
    for (char16_t c : s)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_') return false;
    return true;
}

// The identifier persists as: u16 version 1, its text in the string form
// (0 units when unset), i32 subtype.
class UidObject final : public com::Object<IUID, IPersistStream> {
public:
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_UID;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // Everything is read into locals and checked before a field changes, so a failed load keeps
    // the old identifier and subtype. The stream position may have moved by then.
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_INVALIDARG;
        std::string head;
        HRESULT hr = ReadExactly(stream, 2, head);
        if (FAILED(hr)) return hr;
        // The explicit length 2 is needed: built from the literal alone, the string would end at
        // the zero byte and never match a two-byte head.
        if (head != std::string("\x01\x00", 2)) return E_FAIL;
        BSTR text = nullptr;
        if (FAILED(hr = com::ReadStringFromStream(stream, &text))) return hr;
        const std::u16string read(text ? text : u"", text ? SysStringLen(text) : 0);
        // Freed as soon as it is copied, so the returns below have nothing to clean up.
        SysFreeString(text);
        std::string sub;
        if (FAILED(hr = ReadExactly(stream, 4, sub))) return hr;
        GUID g;
        // An empty text is valid and means unset. Any other text must pass the same test as in
        // put_Value, so a stream cannot bring in a value the setter would refuse.
        if (!read.empty() && !com::ParseGuid(read, &g) && !ProgIdSyntax(read)) return E_FAIL;
        text_ = read;
        set_ = !read.empty();
        win32::ByteReader r(reinterpret_cast<const uint8_t*>(sub.data()), 4);
        // The subtype travels as unsigned bits and regains its sign here: -1 is saved as
        // 0xFFFFFFFF and loads as -1.
        subType_ = static_cast<LONG>(r.U32());
        return S_OK;
    }
    // Writes the parts in the order Load reads them; the two must change together, along with
    // GetSizeMax. A failure midway leaves the earlier parts in the stream.
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_INVALIDARG;
        win32::ByteWriter head;
        head.U16(1);
        HRESULT hr = com::WriteWholeStream(stream, head.Data().data(), head.Size());
        if (FAILED(hr)) return hr;
        BSTR text = set_ ? SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size())) : nullptr;
        // A null text is normal for an unset identifier, so only a null while set_ is true means
        // the allocation failed.
        if (set_ && !text) return E_OUTOFMEMORY;
        hr = com::WriteStringToStream(stream, text);
        SysFreeString(text);
        if (FAILED(hr)) return hr;
        win32::ByteWriter sub;
        sub.U32(static_cast<uint32_t>(subType_));
        return com::WriteWholeStream(stream, sub.Data().data(), sub.Size());
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Version, string and subtype in bytes. A set text of 7 units needs 2 + (14 + 6) + 4 = 26;
        // an unset identifier needs 2 + 6 + 4 = 12.
        size->QuadPart = 2 + (set_ ? 2 * text_.size() + 6 : 6) + 4;
        return S_OK;
    }
    // An unset identifier is a success with VT_EMPTY, which Compare relies on to recognise it.
    HRESULT get_Value(VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!set_) return S_OK;
        value->bstrVal = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
        if (!value->bstrVal) return E_OUTOFMEMORY;
        // The type is set only once the string exists, so after a failed allocation the caller
        // holds an empty VARIANT.
        value->vt = VT_BSTR;
        return S_OK;
    }
    // Takes a BSTR only and converts no other type. The text is stored as given, not normalised,
    // so one GUID may be kept in different spellings; Compare allows for that.
    HRESULT put_Value(VARIANT value) override {
        if (value.vt != VT_BSTR || !value.bstrVal) return E_INVALIDARG;
        const std::u16string text(value.bstrVal, SysStringLen(value.bstrVal));
        GUID g;
        if (!com::ParseGuid(text, &g) && !ProgIdSyntax(text)) return E_INVALIDARG;
        text_ = text;
        set_ = true;
        return S_OK;
    }
    HRESULT get_SubType(LONG* subType) override {
        if (!subType) return E_POINTER;
        *subType = subType_;
        return S_OK;
    }
    HRESULT put_SubType(LONG subType) override {
        subType_ = subType;
        return S_OK;
    }
    // Replaces the text only; the subtype keeps its value.
    HRESULT Generate() override {
        const GUID g = win32::NewGuid();
        text_ = com::GuidText(g);
        set_ = true;
        return S_OK;
    }
    // Reads the other identifier through IUID, so it need not be a UidObject. Two unset
    // identifiers are equal if their subtypes match.
    HRESULT Compare(IUID* other, VARIANT_BOOL* equal) override {
        if (!other || !equal) return E_POINTER;
        VARIANT v;
        HRESULT hr = other->get_Value(&v);
        if (FAILED(hr)) return hr;
        LONG sub = 0;
        other->get_SubType(&sub);
        bool same = false;
        if (v.vt == VT_EMPTY) {
            same = !set_;
        } else if (v.vt == VT_BSTR && set_) {
            const std::u16string t(v.bstrVal, SysStringLen(v.bstrVal));
            GUID a, b;
            // If both texts parse as GUIDs, their values are compared, so spelling does not
            // matter. Otherwise the texts must match exactly, including case: "Font.A" differs
            // from "font.a".
            same = (com::ParseGuid(t, &a) && com::ParseGuid(text_, &b)) ? a == b : t == text_;
        }
        // Frees the BSTR that get_Value allocated; t is a copy.
        VariantClear(&v);
        *equal = same && sub == subType_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    std::u16string text_;
    // Kept in step with text_: while it is false, text_ is empty.
    bool set_ = false;
    LONG subType_ = 0;
};

// Each setter drops the drawing font made for the old properties.
class FontObject final : public com::Dispatch<FontObject, IFontDisp, IFont> {
public:
    // The handle belongs to this object, so it goes with it.
    ~FontObject() override { DropFont(); }

    static const com::DispatchTable& Table();

    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) override {
        if (!name || !SysStringLen(name)) return E_INVALIDARG;
        name_.assign(name, SysStringLen(name));
        DropFont();
        return S_OK;
    }
    HRESULT get_Size(CY* size) override { return Get(size, size_); }
    HRESULT put_Size(CY size) override {
        // Refusing sizes of 0 or less keeps size_ positive, so the height from FontHeight is never
        // positive.
        if (size.int64 <= 0) return E_INVALIDARG;
        size_ = size;
        DropFont();
        return S_OK;
    }
    HRESULT get_Bold(BOOL* bold) override {
        // There is no separate bold flag; it follows from the weight, so put_Weight(700) also
        // makes the font bold.
        if (!bold) return E_POINTER;
        *bold = weight_ >= 700;
        return S_OK;
    }
    // Overwrites the exact weight: turning bold off at weight 300 leaves 400, not 300.
    HRESULT put_Bold(BOOL bold) override { return Put(weight_, static_cast<SHORT>(bold ? 700 : 400)); }
    HRESULT get_Italic(BOOL* v) override { return Get(v, italic_); }
    // Any nonzero value is stored as TRUE, so IsEqual does not tell 1 from 5. The underline and
    // strikethrough setters do the same.
    HRESULT put_Italic(BOOL v) override { return Put(italic_, v ? TRUE : FALSE); }
    HRESULT get_Underline(BOOL* v) override { return Get(v, underline_); }
    HRESULT put_Underline(BOOL v) override { return Put(underline_, v ? TRUE : FALSE); }
    HRESULT get_Strikethrough(BOOL* v) override { return Get(v, strike_); }
    HRESULT put_Strikethrough(BOOL v) override { return Put(strike_, v ? TRUE : FALSE); }
    HRESULT get_Weight(SHORT* v) override { return Get(v, weight_); }
    HRESULT put_Weight(SHORT v) override { return Put(weight_, v); }
    HRESULT get_Charset(SHORT* v) override { return Get(v, charset_); }
    HRESULT put_Charset(SHORT v) override { return Put(charset_, v); }
    // The font is built on the first request and kept until a property or the ratio changes. A
    // handle fetched before such a change is no longer valid, so callers ask again instead of
    // storing it.
    HRESULT get_hFont(HFONT* font) override {
        if (!font) return E_POINTER;
        if (!hfont_) {
            LOGFONTW lf{};
            lf.lfHeight = com::FontHeight(size_, logical_, himetric_);
            lf.lfWeight = weight_;
            lf.lfItalic = static_cast<BYTE>(italic_ ? 1 : 0);
            lf.lfUnderline = static_cast<BYTE>(underline_ ? 1 : 0);
            lf.lfStrikeOut = static_cast<BYTE>(strike_ ? 1 : 0);
            lf.lfCharSet = static_cast<BYTE>(charset_);
            // At most LF_FACESIZE - 1 units are copied. The structure starts zeroed, so the last
            // unit stays as the terminator for a long name.
            const std::size_t n = std::min<std::size_t>(name_.size(), LF_FACESIZE - 1);
            std::copy_n(name_.data(), n, lf.lfFaceName);
            // On failure hfont_ stays null, and the next call tries again.
            hfont_ = com::detail::Drawing().CreateFontIndirectW(&lf);
        }
        *font = hfont_;
        return hfont_ ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Clone(IFont** font) override {
        if (!font) return E_POINTER;
        // The drawing font is not copied: each object deletes its own handle, and a shared one
        // would be deleted twice. The clone builds its own when asked.
        auto* f = new FontObject;
        f->name_ = name_;
        f->size_ = size_;
        f->weight_ = weight_;
        f->italic_ = italic_;
        f->underline_ = underline_;
        f->strike_ = strike_;
        f->charset_ = charset_;
        f->logical_ = logical_;
        f->himetric_ = himetric_;
        *font = f;
        return S_OK;
    }
    HRESULT IsEqual(IFont* other) override {
        if (!other) return E_POINTER;
        auto* o = dynamic_cast<FontObject*>(other);
        // Only another FontObject can be equal; a different IFont implementation gets S_FALSE even
        // if its properties match.
        if (!o) return S_FALSE;
        // hfont_ is left out because it is only a cache. The ratio parts are compared one by one,
        // so 96/2540 and 192/5080 differ although they give the same heights.
        const bool same = o->name_ == name_ && o->size_.int64 == size_.int64 && o->weight_ == weight_ &&
                          o->italic_ == italic_ && o->underline_ == underline_ && o->strike_ == strike_ &&
                          o->charset_ == charset_ && o->logical_ == logical_ && o->himetric_ == himetric_;
        return same ? S_OK : S_FALSE;
    }
    HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) override {
        // Keeps both parts above 0, since FontHeight divides by himetric_ and gives 0 for a ratio
        // without a positive one.
        if (cyLogical <= 0 || cyHimetric <= 0) return E_FAIL;
        logical_ = cyLogical;
        himetric_ = cyHimetric;
        DropFont();
        return S_OK;
    }

private:
    template <class T>
    static HRESULT Get(T* out, const T& v) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    // For properties that need no check. The drawing font is dropped even if the value is
    // unchanged.
    template <class T>
    HRESULT Put(T& field, T v) {
        field = v;
        DropFont();
        return S_OK;
    }
    void DropFont() {
        if (hfont_) DeleteObject(hfont_);
        // Cleared so that get_hFont builds a new font and a second call, such as the destructor's,
        // deletes nothing.
        hfont_ = nullptr;
    }

    std::u16string name_ = u"Sans";
    // 8 points × 10000.
    CY size_{.int64 = 80000};
    SHORT weight_ = 400;
    BOOL italic_ = FALSE, underline_ = FALSE, strike_ = FALSE;
    SHORT charset_ = 0;
    LONG logical_ = 96, himetric_ = 2540;
    HFONT hfont_ = nullptr;
};

// Maps any nonzero BOOL to VARIANT_TRUE, which is -1 and not the 1 of TRUE.
HRESULT BoolOut(VARIANT* r, BOOL v) {
    r->vt = VT_BOOL;
    r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// One row for each readable or writable side of a property, sharing the member id. The handlers
// receive the object as void* and read the argument field of the declared type without looking at
// vt, so a row's type and the field its handler reads must change together.
const com::DispatchTable& FontObject::Table() {
    using F = FontObject;
    // Static, so the rows live as long as the table made from them, and they are initialised
    // first.
    static const com::Member members[] = {
        {u"Name", 0, com::MemberKind::Get, {}, VT_BSTR,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_BSTR;
             return static_cast<F*>(s)->get_Name(&r->bstrVal);
         }},
        {u"Name", 0, com::MemberKind::Put, {{u"value", VT_BSTR}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) { return static_cast<F*>(s)->put_Name(a[0].bstrVal); }},
        {u"Size", 2, com::MemberKind::Get, {}, VT_CY,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_CY;
             return static_cast<F*>(s)->get_Size(&r->cyVal);
         }},
        // Points as a number, rounded to the currency unit.
        {u"Size", 2, com::MemberKind::Put, {{u"value", VT_R8}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) {
             CY cy{};
             // Catches NaN and sizes beyond the currency range; zero and negative sizes pass on to
             // put_Size, which refuses them.
             if (!com::PointsToCurrency(a[0].dblVal, cy)) return DISP_E_OVERFLOW;
             return static_cast<F*>(s)->put_Size(cy);
         }},
        {u"Bold", 3, com::MemberKind::Get, {}, VT_BOOL,
         [](void* s, VARIANT*, VARIANT* r) {
             BOOL v = FALSE;
             // Goes through the getter because bold is worked out from the weight; the flags below
             // are read from their fields.
             static_cast<F*>(s)->get_Bold(&v);
             return BoolOut(r, v);
         }},
        {u"Bold", 3, com::MemberKind::Put, {{u"value", VT_BOOL}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) { return static_cast<F*>(s)->put_Bold(a[0].boolVal != VARIANT_FALSE); }},
        {u"Italic", 4, com::MemberKind::Get, {}, VT_BOOL,
         [](void* s, VARIANT*, VARIANT* r) { return BoolOut(r, static_cast<F*>(s)->italic_); }},
        {u"Italic", 4, com::MemberKind::Put, {{u"value", VT_BOOL}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) { return static_cast<F*>(s)->put_Italic(a[0].boolVal != VARIANT_FALSE); }},
        {u"Underline", 5, com::MemberKind::Get, {}, VT_BOOL,
         [](void* s, VARIANT*, VARIANT* r) { return BoolOut(r, static_cast<F*>(s)->underline_); }},
        {u"Underline", 5, com::MemberKind::Put, {{u"value", VT_BOOL}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) {
             // A VARIANT_BOOL is tested against VARIANT_FALSE, so any nonzero value counts as
             // true.
             return static_cast<F*>(s)->put_Underline(a[0].boolVal != VARIANT_FALSE);
         }},
        {u"Strikethrough", 6, com::MemberKind::Get, {}, VT_BOOL,
         [](void* s, VARIANT*, VARIANT* r) { return BoolOut(r, static_cast<F*>(s)->strike_); }},
        {u"Strikethrough", 6, com::MemberKind::Put, {{u"value", VT_BOOL}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) {
             return static_cast<F*>(s)->put_Strikethrough(a[0].boolVal != VARIANT_FALSE);
         }},
        {u"Weight", 7, com::MemberKind::Get, {}, VT_I2,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I2;
             r->iVal = static_cast<F*>(s)->weight_;
             return S_OK;
         }},
        {u"Weight", 7, com::MemberKind::Put, {{u"value", VT_I2}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) { return static_cast<F*>(s)->put_Weight(a[0].iVal); }},
        {u"Charset", 8, com::MemberKind::Get, {}, VT_I2,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I2;
             r->iVal = static_cast<F*>(s)->charset_;
             return S_OK;
         }},
        {u"Charset", 8, com::MemberKind::Put, {{u"value", VT_I2}}, VT_EMPTY,
         [](void* s, VARIANT* a, VARIANT*) { return static_cast<F*>(s)->put_Charset(a[0].iVal); }},
    };
    static const com::DispatchTable table(members, u"Font", IID_IFontDisp);
    return table;
}

// Gives each class a plain function that RegisterClass can store. Identity supplies the IUnknown
// pointer, as converting an object with several interfaces directly would be ambiguous.
template <class T>
HRESULT Make(IUnknown** out) {
    *out = static_cast<T*>(new T)->Identity();
    return S_OK;
}

}  // namespace

namespace com {

// May be called before every use, as OleCreateFontIndirect does: the registration runs once, and
// threads that arrive meanwhile wait until it is done.
void RegisterComClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterClass(CLSID_UID, u"", &Make<UidObject>);
        RegisterClass(CLSID_StdFont, u"StdFont", &Make<FontObject>);
    });
}

}  // namespace com
