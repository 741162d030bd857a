/*
 * Finds, stores and deletes the user's unit formats. A format is looked up by category and format
 * GUID, first as a serialized object in the CustomFormats registry key, then as a row of kFormats
 * that is built into a new object, so a stored format overrides the built-in one with the same
 * identifiers. GetDefaultFormat asks the cache, then the DefaultFormats key, then the locale
 * table. Storing, deleting and setting a default all call Wrote, which empties that cache. Format
 * files carry the same object form behind a tag and a byte count.
 */
#include "survey/uom/Environment.h"

#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/Category.h"
#include "survey/uom/QuadBearingFormat.h"
#include "survey/uom/SimpleFormat.h"

namespace survey {

namespace {

struct CategoryRow {
    const char16_t* guid;
    unsigned nameId;
    // Joins the tables: kFormats and kLocaleDefaults name a category by this number.
    long type;
};

// Length, Angle, Direction, Temperature, Pressure, Geographic-Coord-Sys,
// Projected-Coord-Sys, Height.
constexpr CategoryRow kCategories[] = {
    {u"{95EC97C6-B588-4F54-BE84-259CBE434EE9}", 11060, 1}, {u"{E7E74855-9826-4830-ABE3-434FDB22ABA3}", 11065, 2},
    {u"{1DAD2395-284D-4C52-92D5-79ED02374545}", 11069, 3}, {u"{F5491894-A98F-43E4-ADAA-D20C972D1A57}", 11070, 4},
    {u"{CF093407-E332-4890-9D0E-1F9A0B182F6E}", 11073, 5}, {u"{C9A880E0-9402-4E31-A7AB-E81743980896}", 11077, 6},
    {u"{84114549-D597-46FF-A480-A22F8ADB91E2}", 11076, 7}, {u"{09DFDB07-5875-4DD0-B04D-ADF852CAE3A4}", 11078, 8},
};

// Decides how CreatePredefinedFormat builds the row: one field with the row's abbreviation, three
// fields for degrees, minutes and seconds, or the quadrant bearing class.
enum Kind { kOneField, kDms, kQuadrant };

struct FormatRow {
    long type;  // the category's UOM type
    unsigned nameId;
    const char16_t* guid;
    long unitCode;
    Kind kind;
    const char16_t* abbreviation;
    long precision;
    // false keeps the row out of table_: GetFormats doesn't offer it as a built-in and
    // IsPredefinedFormat answers no, yet GetFormat still builds it when asked by identifier. The
    // km row is the one such row.
    bool listed;
};

constexpr const char16_t* kDegreeSign = u"\u00B0";

// The same nameId may occur under several types with different GUIDs, as 11066 does under 2, 3 and
// 6, so a row is identified by its type and GUID together. The GUID text must be spelled as
// com::GuidText writes it, because table_ is searched with that text.
constexpr FormatRow kFormats[] = {
    {1, 11062, u"{7FFF8B34-01D6-4B5A-B921-87FCE26C9542}", 3, kOneField, u"m", 3, true},
    {1, 11063, u"{08845488-4190-4475-9EB1-5C2767D05435}", 4, kOneField, u"km", 6, false},
    {1, 11064, u"{D5882933-A89E-47BF-90F9-00014587125A}", 6, kOneField, u"ft", 3, true},
    {1, 11080, u"{BE72B3F4-03DD-4644-8DBB-C98C4F6A3FBA}", 23, kOneField, u"ft", 3, true},
    {1, 11102, u"{6A163438-2410-4E08-B4E6-CD0BAC00C3D0}", 8, kOneField, u"mi", 6, true},
    {1, 11104, u"{921E0A03-B416-4C28-A5C1-3FCBBBAA834F}", 10, kOneField, u"r", 4, true},
    {1, 11106, u"{5BC720E1-1885-4B63-BB67-1A01D3B16995}", 11, kOneField, u"ch", 4, true},
    {1, 11108, u"{5D202D11-4B5D-497D-A9BE-599C2225E553}", 12, kOneField, u"lk", 3, true},
    {2, 11066, u"{877EBBEF-8D0C-4A8B-8C08-72C0023E4BCF}", 14, kDms, nullptr, 4, true},
    {2, 11067, u"{5B6BE14D-CB13-48EC-BBA4-6B4BEE37B262}", 14, kOneField, kDegreeSign, 4, true},
    {2, 11068, u"{FFE99C14-C855-42D2-9550-3905A3CAFF10}", 15, kOneField, u"g", 4, true},
    {3, 11058, u"{EFBACF5B-8D24-4088-AABD-06C3933F9AC8}", 14, kQuadrant, nullptr, 0, true},
    {3, 11066, u"{6177E5BA-7C69-4D4B-850F-D6AE2C00E88A}", 14, kDms, nullptr, 4, true},
    {3, 11067, u"{7C595811-B772-4A68-A209-94FEC4952B3E}", 14, kOneField, kDegreeSign, 4, true},
    {3, 11068, u"{4701D5BE-1121-49BA-8C8C-BB669AEB861C}", 15, kOneField, u"g", 4, true},
    {4, 11071, u"{EA6AF470-A7F1-45C5-8C6A-CD29075D2599}", 16, kOneField, u"C", 1, true},
    {4, 11072, u"{FE77AB6C-F310-4AF5-94DD-4DB54477B015}", 17, kOneField, u"F", 1, true},
    {5, 11074, u"{B9218458-7CBC-43BF-B1FA-B23F39AF05B1}", 20, kOneField, u"mbar", 1, true},
    {5, 11075, u"{8665D943-51FC-47D6-8E66-EAA23B16D965}", 18, kOneField, u"hpa", 1, true},
    {6, 11066, u"{1F6D36E9-4E3A-498A-9B52-1C53D6E8E3F3}", 14, kDms, nullptr, 4, true},
    {7, 11062, u"{DE7F95D1-C680-422C-B655-3F955E631F19}", 3, kOneField, u"m", 3, true},
    {7, 11064, u"{A39278FB-90EE-43C7-B306-B3189B94888B}", 6, kOneField, u"ft", 4, true},
    {7, 11080, u"{9EC38F82-0C10-42ED-8462-676E122D1252}", 23, kOneField, u"ft", 4, true},
    {8, 11062, u"{99B30609-BD48-4E34-BBF0-F1DEF9E22B57}", 3, kOneField, u"m", 3, true},
    {8, 11064, u"{3AF86E44-EA7C-41CF-8463-7F04E9C5FAB9}", 6, kOneField, u"ft", 3, true},
    {8, 11080, u"{D4A35D67-1655-42E9-A40A-D63EAE906486}", 23, kOneField, u"ft", 3, true},
    {8, 11104, u"{AA23E23D-B6B4-47F0-88C6-C6F722E106BF}", 10, kOneField, u"r", 4, true},
    {8, 11106, u"{E55101CD-A615-44AB-891B-ABF3A9DC6987}", 11, kOneField, u"ch", 4, true},
    {8, 11108, u"{9FAA38B0-5572-4DD0-947C-EE885F29B068}", 12, kOneField, u"lk", 3, true},
};

// By UOM type: the metric and the U.S. default format.
struct LocaleDefaultRow {
    long type;
    const char16_t* metric;
    const char16_t* us;
};
// Each GUID must belong to a kFormats row of the same type, or the lookup finds no built-in format
// for it. Types 5 and 6 have the same default in both columns.
constexpr LocaleDefaultRow kLocaleDefaults[] = {
    {1, u"{7FFF8B34-01D6-4B5A-B921-87FCE26C9542}", u"{BE72B3F4-03DD-4644-8DBB-C98C4F6A3FBA}"},
    {2, u"{FFE99C14-C855-42D2-9550-3905A3CAFF10}", u"{877EBBEF-8D0C-4A8B-8C08-72C0023E4BCF}"},
    {3, u"{4701D5BE-1121-49BA-8C8C-BB669AEB861C}", u"{EFBACF5B-8D24-4088-AABD-06C3933F9AC8}"},
    {4, u"{EA6AF470-A7F1-45C5-8C6A-CD29075D2599}", u"{FE77AB6C-F310-4AF5-94DD-4DB54477B015}"},
    {5, u"{8665D943-51FC-47D6-8E66-EAA23B16D965}", u"{8665D943-51FC-47D6-8E66-EAA23B16D965}"},
    {6, u"{1F6D36E9-4E3A-498A-9B52-1C53D6E8E3F3}", u"{1F6D36E9-4E3A-498A-9B52-1C53D6E8E3F3}"},
    {7, u"{DE7F95D1-C680-422C-B655-3F955E631F19}", u"{9EC38F82-0C10-42ED-8462-676E122D1252}"},
    {8, u"{99B30609-BD48-4E34-BBF0-F1DEF9E22B57}", u"{D4A35D67-1655-42E9-A40A-D63EAE906486}"},
};

GUID GuidOf(const char16_t* text) {
    GUID g = GUID_NULL;
    com::ParseGuid(text, &g);
    return g;
}

const CategoryRow* CategoryOf(const GUID& g) {
    for (const CategoryRow& c : kCategories)
        if (GuidOf(c.guid) == g) return &c;
    return nullptr;
}

// Both identifiers must fit: a format's GUID under another category gives null. Rows that aren't
// listed are found too.
const FormatRow* FormatOf(const GUID& category, const GUID& format) {
    const CategoryRow* c = CategoryOf(category);
    if (!c) return nullptr;
    for (const FormatRow& f : kFormats)
        if (f.type == c->type && GuidOf(f.guid) == format) return &f;
    return nullptr;
}

// The classes a stored format may be: only the two unit formats.
const com::AllowedClasses& FormatClasses() {
    static const com::AllowedClasses classes = {CLSID_SimpleUOMFormat, CLSID_QuadBearingUOMFmt};
    return classes;
}

std::u16string TextOf(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Owns one open registry key under kUomRootKey and closes it at the end of the scope. Copying is
// off because two owners would close the handle twice. Open or Create once per object, since a
// second call would overwrite the handle without closing it.
class Key {
public:
    Key() = default;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool Open(const std::u16string& sub) {
        return RegOpenKeyExW(HKEY_CURRENT_USER, (kUomRootKey + sub).c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    bool Create(const std::u16string& sub) {
        return RegCreateKeyExW(HKEY_CURRENT_USER, (kUomRootKey + sub).c_str(), 0, nullptr, 0,
                               KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The format of a REG_BINARY value in the object form.
HRESULT ReadFormatFromValue(HKEY key, const std::u16string& name, const std::u16string& source, IUOMFormat** out) {
    *out = nullptr;
    if (!key || name.empty()) return E_INVALIDARG;
    DWORD type = 0, size = 0;
    // The first query gets type and size only. Anything that isn't binary, is empty or is above
    // 1,048,576 bytes is turned down before memory is taken for it.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size == 0 || size > (1u << 20))
        return E_FAIL;
    std::vector<BYTE> bytes(size);
    // If the value has grown since the first query, this one fails for lack of room. If it has
    // shrunk, size now holds the smaller count, and so the stream is made from size and not from
    // the vector's length.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return E_FAIL;
    _com_ptr_t<IStream> stream;
    HRESULT hr = com::CreateMemoryStream(bytes.data(), size, &stream);
    if (FAILED(hr)) return hr;
    hr = ReadObjectFromStream(stream, IID_IUOMFormat, reinterpret_cast<void**>(out), FormatClasses(), source);
    // The read can succeed without yielding an object; making that an error lets callers take *out
    // as set on success.
    if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
    return hr;
}

// table_ is filled by the constructor and only read afterwards, so it needs no lock. cacheLock_
// guards caching_ and cache_.
class Environment final : public com::Object<IUOMFmtEnvironment> {
public:
    Environment() {
        for (const CategoryRow& c : kCategories) {
            std::set<std::u16string>& set = table_[c.guid];
            for (const FormatRow& f : kFormats)
                if (f.type == c.type && f.listed) set.insert(f.guid);
        }
    }

    HRESULT GetCategories(IUOMFormatCategoryList** out) override;
    HRESULT GetFormats(IUID* category, VARIANT_BOOL excludeDefault, IUOMFormatList** out) override;
    HRESULT GetFormat(IUID* category, IUID* format, IUOMFormat** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!category || !format) return E_INVALIDARG;
        GUID c, f;
        HRESULT hr = GuidValue(category, &c);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = GuidValue(format, &f))) return hr;
        return GetFormatByGuids(c, f, out);
    }
    HRESULT GetDefaultFormat(IUID* category, IUOMFormat** out) override;
    HRESULT SetDefaultFormat(IUOMFormat* format) override;
    HRESULT StoreCustomFormat(IUOMFormat* format) override;
    HRESULT DeleteCustomFormat(IUOMFormat* format) override;
    HRESULT SaveFormatToFile(BSTR path, IUOMFormat* format) override;
    HRESULT LoadFormatFromFile(BSTR path, IUOMFormat** out) override;
    HRESULT IsPredefinedFormat(IUOMFormat* format, VARIANT_BOOL* predefined) override {
        if (!predefined) return E_POINTER;
        *predefined = VARIANT_FALSE;
        if (!format) return E_INVALIDARG;
        std::u16string c, f;
        if (IdStrings(format, c, f) != S_OK) return S_OK;
        GUID cg, fg;
        if (FAILED(CLSIDFromString(c.c_str(), &cg)) || FAILED(CLSIDFromString(f.c_str(), &fg))) return S_OK;
        // Only identifiers are compared, not contents, so a stored override of a built-in format
        // also counts as predefined. Parsing and rewriting the GUIDs brings other spellings, such
        // as lower case, to the form of the table's keys.
        const auto it = table_.find(com::GuidText(cg));
        if (it != table_.end() && it->second.count(com::GuidText(fg))) *predefined = VARIANT_TRUE;
        return S_OK;
    }

    void SetCaching(bool on) {
        const std::lock_guard<std::mutex> hold(cacheLock_);
        caching_ = on;
        // Emptied in both directions, so that switching caching back on can't bring up a format
        // read before it was off.
        cache_.clear();
    }

private:
    static HRESULT GuidValue(IUID* id, GUID* g) {
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = id->get_Value(&v);
        // The identifier is accepted as a string only. The variant is cleared on success and on
        // failure, as it owns the string.
        if (SUCCEEDED(hr)) hr = v.vt == VT_BSTR ? CLSIDFromString(v.bstrVal, g) : E_FAIL;
        VariantClear(&v);
        return hr;
    }
    static HRESULT IdStrings(IUOMFormat* format, std::u16string& category, std::u16string& id);
    HRESULT GetFormatByGuids(const GUID& category, const GUID& format, IUOMFormat** out) {
        // A stored format that is absent or unreadable falls through to the built-in row.
        if (LoadCustomFormat(category, format, out) == S_OK && *out) return S_OK;
        return CreatePredefinedFormat(category, format, out);
    }
    HRESULT LoadCustomFormat(const GUID& category, const GUID& format, IUOMFormat** out) {
        *out = nullptr;
        Key key;
        const std::u16string sub = u"CustomFormats\\" + com::GuidText(category);
        if (!key.Open(sub)) return E_FAIL;
        const std::u16string name = com::GuidText(format);
        const HRESULT hr = ReadFormatFromValue(key.get(), name, ValueSource(sub, name), out);
        return FAILED(hr) ? E_FAIL : S_OK;
    }
    static std::u16string ValueSource(const std::u16string& sub, const std::u16string& name) {
        return u"HKEY_CURRENT_USER\\" + std::u16string(kUomRootKey) + sub + u" value " + name;
    }
    HRESULT CreatePredefinedFormat(const GUID& category, const GUID& format, IUOMFormat** out);
    HRESULT StoredDefault(const GUID& category, IUOMFormat** out);
    HRESULT LocaleDefault(const GUID& category, IUOMFormat** out);
    void Wrote() {
        // The whole cache goes. A cached default can stem from DefaultFormats or from an override
        // in CustomFormats, so either kind of write can make it stale.
        const std::lock_guard<std::mutex> hold(cacheLock_);
        cache_.clear();
    }

    std::map<std::u16string, std::set<std::u16string>> table_;
    std::mutex cacheLock_;
    bool caching_ = true;
    std::map<std::u16string, _com_ptr_t<IUOMFormat>> cache_;  // by category text
};

// Gives the identifiers as the objects spell them, without bringing them to one form; these texts
// become key and value names in the registry. Both must be present for success.
HRESULT Environment::IdStrings(IUOMFormat* format, std::u16string& category, std::u16string& id) {
    category.clear();
    id.clear();
    if (!format) return E_INVALIDARG;
    _com_ptr_t<IUOMFormatCategory> c;
    if (FAILED(format->get_Category(&c)) || !c) return E_UNEXPECTED;
    _com_ptr_t<IUID> cid;
    if (FAILED(c->get_ID(&cid)) || !cid) return E_UNEXPECTED;
    _com_ptr_t<IUID> fid;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(cid->get_Value(&v)) || v.vt != VT_BSTR) {
        VariantClear(&v);
        return E_FAIL;
    }
    category = TextOf(v.bstrVal);
    // VariantClear also resets v to empty, so the same variable can take the second identifier.
    VariantClear(&v);
    if (FAILED(format->get_ID(&fid)) || !fid) return E_UNEXPECTED;
    if (FAILED(fid->get_Value(&v)) || v.vt != VT_BSTR) {
        VariantClear(&v);
        return E_FAIL;
    }
    id = TextOf(v.bstrVal);
    VariantClear(&v);
    return S_OK;
}

HRESULT Environment::GetCategories(IUOMFormatCategoryList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<IUOMFormatCategoryList> list;
    if (FAILED(CreateCategoryList(&list)) || !list) return E_UNEXPECTED;
    // table_ is ordered by GUID text, so the built-in categories come in that order and not in
    // that of kCategories. Its keys come from kCategories, so CategoryOf can't return null here.
    for (const auto& entry : table_) {
        const GUID g = GuidOf(entry.first.c_str());
        _com_ptr_t<IUOMFormatCategory> c;
        HRESULT hr = CreateCategory(g, ModuleText(CategoryOf(g)->nameId), &c);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = list->Add(c))) return hr;
    }
    Key custom;
    // Create instead of Open, so that a user without custom formats gets an empty key to walk and
    // not an error.
    if (!custom.Create(u"CustomFormats")) return E_FAIL;
    for (DWORD i = 0;; ++i) {
        char16_t name[260];
        DWORD n = 260;
        if (RegEnumKeyExW(custom.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        GUID g;
        // Skips names that aren't GUIDs in braces, and built-in categories, which have a key here
        // when one of their formats is overridden and are already in the list.
        if (!com::ParseGuid(std::u16string_view(name, n), &g) || name[0] != u'{' || CategoryOf(g)) continue;
        Key sub;
        if (!sub.Open(u"CustomFormats\\" + std::u16string(name, n))) continue;
        char16_t text[131] = {};
        // 260 bytes are 130 characters, one less than the buffer, so text ends in a zero even when
        // the value has none.
        DWORD type = 0, size = 260;
        if (RegQueryValueExW(sub.get(), u"FormatCategoryName", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        // size counts bytes and may or may not include a terminator: a four letter name stored
        // with one gives 10 bytes, 5 characters, and 4 after the zero is removed.
        std::u16string label(text, size / 2);
        while (!label.empty() && label.back() == 0) label.pop_back();
        _com_ptr_t<IUOMFormatCategory> c;
        if (SUCCEEDED(CreateCategory(g, label, &c))) list->Add(c);
    }
    *out = list.Detach();
    return S_OK;
}

// Lists the stored formats first and then the built-in ones they don't override. A category that
// isn't built in has stored formats only.
HRESULT Environment::GetFormats(IUID* category, VARIANT_BOOL excludeDefault, IUOMFormatList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<IUOMFormatList> list;
    if (FAILED(CreateFormatList(&list)) || !list) return E_UNEXPECTED;
    GUID excluded = GUID_NULL;
    bool excluding = false;
    // When no default can be found, nothing is excluded and the list is complete.
    if (excludeDefault) {
        _com_ptr_t<IUOMFormat> d;
        _com_ptr_t<IUID> id;
        if (SUCCEEDED(GetDefaultFormat(category, &d)) && d && SUCCEEDED(d->get_ID(&id)) && id) {
            excluded = GetGuidFromUID(id);
            excluding = true;
        }
    }
    const GUID cg = GetGuidFromUID(category);
    const std::u16string sub = u"CustomFormats\\" + com::GuidText(cg);
    std::set<std::u16string> stored;
    Key key;
    if (key.Open(sub)) {
        for (DWORD i = 0;; ++i) {
            char16_t name[260];
            DWORD n = 260, type = 0;
            const LSTATUS s = RegEnumValueW(key.get(), i, name, &n, nullptr, &type, nullptr, nullptr);
            if (s == ERROR_NO_MORE_ITEMS) break;
            // The type test also passes over FormatCategoryName, the text value StoreCustomFormat
            // keeps in the same key.
            if (s != ERROR_SUCCESS || type != REG_BINARY) continue;
            GUID g;
            const std::u16string value(name, n);
            if (!com::ParseGuid(value, &g) || (excluding && g == excluded)) continue;
            _com_ptr_t<IUOMFormat> f;
            if (SUCCEEDED(ReadFormatFromValue(key.get(), value, ValueSource(sub, value), &f)) && f) {
                list->Add(f);
                // Noted only after a successful read, so an unreadable override doesn't hide the
                // built-in format in the list.
                stored.insert(com::GuidText(g));
            }
        }
    }
    const auto it = table_.find(com::GuidText(cg));
    if (it != table_.end()) {
        for (const std::u16string& text : it->second) {
            const GUID g = GuidOf(text.c_str());
            if (stored.count(com::GuidText(g)) || (excluding && g == excluded)) continue;
            _com_ptr_t<IUOMFormat> f;
            if (SUCCEEDED(CreatePredefinedFormat(cg, g, &f)) && f) list->Add(f);
        }
    }
    *out = list.Detach();
    return S_OK;
}

HRESULT Environment::CreatePredefinedFormat(const GUID& category, const GUID& format, IUOMFormat** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const FormatRow* row = FormatOf(category, format);
    if (!row) return E_FAIL;
    HRESULT hr;
    // The quadrant format is given its precision here and nothing else from the row.
    if (row->kind == kQuadrant) {
        _com_ptr_t<IUOMFormatEdit> edit;
        if (FAILED(hr = edit.CreateInstance(CLSID_QuadBearingUOMFmt))) return hr;
        if (FAILED(hr = edit->put_Precision(0))) return hr;
        return edit->QueryInterface(IID_IUOMFormat, reinterpret_cast<void**>(out));
    }
    _com_ptr_t<IScalarReferenceEnvironment> units;
    if (FAILED(hr = units.CreateInstance(CLSID_ScalarReferenceEnvironment))) return hr;
    _com_ptr_t<IUOMFormatEdit> edit;
    if (FAILED(hr = edit.CreateInstance(CLSID_SimpleUOMFormat))) return hr;
    _com_ptr_t<IScalarReference> reference;
    units->ReferenceForUnit(row->unitCode, &reference);
    _com_ptr_t<IUOMFormatCategory> c;
    if (FAILED(hr = CreateCategory(category, ModuleText(CategoryOf(category)->nameId), &c))) return hr;
    _com_ptr_t<IUID> id;
    if (FAILED(hr = id.CreateInstance(CLSID_UID))) return hr;
    if (FAILED(hr = PutGuidIntoUID(id, format))) return hr;
    const std::u16string name = ModuleText(row->nameId);
    BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    hr = edit->put_Name(text);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = edit->put_UOMType(row->type))) return hr;
    if (FAILED(hr = edit->putref_ID(id))) return hr;
    if (FAILED(hr = edit->putref_Category(c))) return hr;
    if (FAILED(hr = edit->putref_ScalarReference(reference))) return hr;
    const bool dms = row->kind == kDms;
    if (FAILED(hr = edit->put_FieldCount(dms ? 3 : 1))) return hr;
    if (FAILED(hr = edit->put_Precision(row->precision))) return hr;
    const char16_t* marks[3] = {dms ? kDegreeSign : row->abbreviation, u"'", u"\""};
    // Each factor says how many of the field's units make one of the first field's: 12.5 degrees
    // are 750 minutes or 45000 seconds. A one-field format uses just the 1.0.
    const double factors[3] = {1.0, 60.0, 3600.0};
    for (LONG i = 0; i < (dms ? 3 : 1); ++i) {
        BSTR a = SysAllocString(marks[i]);
        hr = edit->put_Abbreviation(i, a);
        SysFreeString(a);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = edit->put_UnitsPerMasterUnit(i, factors[i]))) return hr;
    }
    return edit->QueryInterface(IID_IUOMFormat, reinterpret_cast<void**>(out));
}

HRESULT Environment::GetDefaultFormat(IUID* category, IUOMFormat** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const GUID g = GetGuidFromUID(category);
    const std::u16string text = com::GuidText(g);
    {
        // Held for the lookup and the copy only; the registry read below runs without the lock, so
        // other threads aren't kept waiting.
        const std::lock_guard<std::mutex> hold(cacheLock_);
        const auto it = cache_.find(text);
        if (caching_ && it != cache_.end()) return it->second->Clone(out);
    }
    _com_ptr_t<IUOMFormat> found;
    // A default that is missing, malformed or names a format that no longer exists falls back to
    // the locale's.
    if (StoredDefault(g, &found) != S_OK || !found) {
        found = nullptr;
        const HRESULT hr = LocaleDefault(g, &found);
        if (FAILED(hr)) return hr;
    }
    if (!found) return E_FAIL;
    const std::lock_guard<std::mutex> hold(cacheLock_);
    // Tested again because SetCaching may have run while no lock was held. Without caching the
    // caller gets the object itself, as the cache doesn't keep it.
    if (!caching_) {
        *out = found.Detach();
        return S_OK;
    }
    // The cache keeps the format read; every caller gets a copy of it.
    cache_[text] = found;
    return found->Clone(out);
}

HRESULT Environment::StoredDefault(const GUID& category, IUOMFormat** out) {
    *out = nullptr;
    Key key;
    if (!key.Open(u"DefaultFormats")) return E_FAIL;
    char16_t text[2024] = {};
    DWORD type = 0, size = sizeof(text) - sizeof(char16_t);
    if (RegQueryValueExW(key.get(), com::GuidText(category).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return E_FAIL;
    std::u16string s(text, size / 2);
    while (!s.empty() && s.back() == 0) s.pop_back();
    GUID f;
    if (FAILED(CLSIDFromString(s.c_str(), &f))) return E_FAIL;
    return GetFormatByGuids(category, f, out);
}

HRESULT Environment::LocaleDefault(const GUID& category, IUOMFormat** out) {
    *out = nullptr;
    char16_t measure[3] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 3);
    // LOCALE_IMEASURE reads 1 for U.S. units and 0 for metric; an empty buffer also counts as
    // metric. For type 1 that chooses between the ft row with code 23 and the m row.
    const bool us = measure[0] == u'1' && measure[1] == 0;
    const CategoryRow* c = CategoryOf(category);
    if (!c) return E_FAIL;
    // Goes through the usual lookup, so an override stored under the default's identifier is what
    // the user gets.
    for (const LocaleDefaultRow& d : kLocaleDefaults)
        if (d.type == c->type) return GetFormatByGuids(category, GuidOf(us ? d.us : d.metric), out);
    return E_FAIL;
}

// Stores the format's identifier under its category and nothing of the format itself. A custom
// format must also be put away with StoreCustomFormat, or GetDefaultFormat won't find it and takes
// the locale's default.
HRESULT Environment::SetDefaultFormat(IUOMFormat* format) {
    if (!format) return E_INVALIDARG;
    std::u16string c, f;
    HRESULT hr = IdStrings(format, c, f);
    if (FAILED(hr)) return hr;
    Key key;
    if (!key.Create(u"DefaultFormats")) return E_FAIL;
    Wrote();
    // REG_SZ data counts its terminator: a GUID text of 38 characters is written as (38 + 1) * 2 =
    // 78 bytes.
    if (RegSetValueExW(key.get(), c.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(f.c_str()),
                       static_cast<DWORD>((f.size() + 1) * 2)) != ERROR_SUCCESS)
        return E_FAIL;
    return S_OK;
}

HRESULT Environment::StoreCustomFormat(IUOMFormat* format) {
    _com_ptr_t<IPersistStream> persist(format);
    if (!format || !persist) return E_INVALIDARG;
    ULARGE_INTEGER size{};
    HRESULT hr = persist->GetSizeMax(&size);
    if (FAILED(hr)) return hr;
    // The largest size that passes is 4031, since 4032 + 16 is already 4048.
    if (size.QuadPart + 16 >= 4048) return E_FAIL;
    _com_ptr_t<IStream> stream;
    if (FAILED(hr = com::CreateMemoryStream(nullptr, 0, &stream))) return hr;
    // The object is serialized and its identifiers are read before any key is created, so a format
    // that fails at this leaves nothing in the registry.
    if (FAILED(hr = WriteObjectToStream(stream, TRUE, format))) return hr;
    std::string bytes;
    if (FAILED(hr = com::MemoryStreamBytes(stream, bytes))) return hr;
    std::u16string c, f;
    if (FAILED(hr = IdStrings(format, c, f))) return hr;
    Key key;
    if (!key.Create(u"CustomFormats\\" + c)) return E_FAIL;
    Wrote();
    // From here on an error is remembered and the remaining steps still run.
    HRESULT result = S_OK;
    DWORD type = 0;
    // The label is written only while the key has none, so later formats of the category don't
    // change it. GetCategories needs it to list a custom category.
    if (RegQueryValueExW(key.get(), u"FormatCategoryName", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        _com_ptr_t<IUOMFormatCategory> category;
        BSTR name = nullptr;
        format->get_Category(&category);
        if (category) category->get_Name(&name);
        const std::u16string label = TextOf(name);
        SysFreeString(name);
        if (RegSetValueExW(key.get(), u"FormatCategoryName", 0, REG_SZ, reinterpret_cast<const BYTE*>(label.c_str()),
                           static_cast<DWORD>((label.size() + 1) * 2)) != ERROR_SUCCESS)
            result = E_FAIL;
    }
    if (RegSetValueExW(key.get(), f.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
        result = E_FAIL;
    _com_ptr_t<IScalarReference> reference;
    _com_ptr_t<IScalarReferenceEnvironment> units;
    if (SUCCEEDED(format->get_ScalarReference(&reference)) && reference &&
        SUCCEEDED(units.CreateInstance(CLSID_ScalarReferenceEnvironment)) && units) {
        BSTR text = nullptr;
        if (SUCCEEDED(reference->get_Identifier(&text))) {
            _com_ptr_t<IScalarReference> known;
            // Makes the format's unit known to the reference environment unless its identifier is
            // already found there. The outcome doesn't change the result.
            units->FindByIdentifier(text, &known);
            if (!known) units->Register(0, reference);
        }
        SysFreeString(text);
    }
    return result;
}

// Removes the value but not the key or its FormatCategoryName, so a custom category stays in
// GetCategories after its last format is gone.
HRESULT Environment::DeleteCustomFormat(IUOMFormat* format) {
    if (!format) return E_INVALIDARG;
    std::u16string c, f;
    HRESULT hr = IdStrings(format, c, f);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL predefined = VARIANT_FALSE;
    IsPredefinedFormat(format, &predefined);
    HKEY key = nullptr;
    // Opened directly, since Key::Open asks for read access only and Key::Create would make a
    // missing key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (kUomRootKey + (u"CustomFormats\\" + c)).c_str(), 0, KEY_WRITE, &key) !=
        ERROR_SUCCESS)
        return predefined ? S_FALSE : E_FAIL;
    Wrote();
    const LSTATUS s = RegDeleteValueW(key, f.c_str());
    RegCloseKey(key);
    // Deleting the override of a built-in format brings the built-in back;
    // a built-in without an override has nothing to delete.
    if (predefined) return s == ERROR_SUCCESS ? S_OK : S_FALSE;
    return s == ERROR_SUCCESS ? S_OK : E_FAIL;
}

std::u16string AppendUomExtension(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t file = slash == std::u16string::npos ? 0 : slash + 1;
    // The dot is searched for in the file name alone: plans.v2/feet becomes plans.v2/feet.uom,
    // while feet.txt stays as it is.
    if (path.find(u'.', file) != std::u16string::npos) return path;
    return path + u".uom";
}

HRESULT Environment::SaveFormatToFile(BSTR path, IUOMFormat* format) {
    _com_ptr_t<IPersistStream> persist(format);
    const std::u16string p = TextOf(path);
    if (!format || !persist || p.empty()) return E_INVALIDARG;
    _com_ptr_t<IStream> stream;
    HRESULT hr = com::CreateMemoryStream(nullptr, 0, &stream);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = WriteObjectToStream(stream, TRUE, format))) return hr;
    std::string bytes;
    if (FAILED(hr = com::MemoryStreamBytes(stream, bytes))) return hr;
    win32::ByteWriter file;
    // The header is 8 bytes, tag and byte count, and LoadFormatFromFile checks both.
    file.U32(kUomFileTag);
    file.U32(static_cast<uint32_t>(bytes.size()));
    file.Bytes(bytes.data(), bytes.size());
    // Written beside the file and moved over it: a failed write leaves the
    // older file or none.
    const std::u16string target = AppendUomExtension(p);
    const std::u16string partial = target + u".partial";
    {
        // The inner block releases the stream, and with it the file, before the move.
        _com_ptr_t<IStream> out;
        if (FAILED(hr = com::CreateFileStream(partial, true, &out))) return hr;
        hr = WriteFields(out, file);
    }
    if (SUCCEEDED(hr) && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = HRESULT_FROM_WIN32(GetLastError());
    // Runs after a failed write or a failed move, to leave no partial file behind.
    if (FAILED(hr)) DeleteFileW(partial.c_str());
    return hr;
}

HRESULT Environment::LoadFormatFromFile(BSTR path, IUOMFormat** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const std::u16string p = TextOf(path);
    if (p.empty()) return E_INVALIDARG;
    _com_ptr_t<IStream> file;
    // The path is used as given; the extension SaveFormatToFile may add isn't added here.
    HRESULT hr = com::CreateFileStream(p, false, &file);
    if (FAILED(hr)) return hr;
    // A format is below 4048 bytes; a file far larger is not one.
    std::string bytes;
    if (FAILED(hr = com::ReadWholeStream(file, bytes, 1u << 20))) return hr;
    win32::ByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const uint32_t tag = r.U32();
    const uint32_t count = r.U32();
    // The count must match the rest exactly: a file of 108 bytes needs a count of 100.
    if (!r.Ok() || tag != kUomFileTag || count != r.Left()) {
        return com::ReportError(STG_E_READFAULT, IID_IUOMFmtEnvironment, p,
                                u"\"" + p + u"\" is not a unit format file: its tag or byte count is wrong");
    }
    _com_ptr_t<IStream> stream;
    if (FAILED(hr = com::CreateMemoryStream(bytes.data() + 8, count, &stream))) return hr;
    hr = ReadObjectFromStream(stream, IID_IUOMFormat, reinterpret_cast<void**>(out), FormatClasses(), p);
    if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
    return hr;
}

}  // namespace

HRESULT CreateFormatEnvironment(IUnknown** out) {
    *out = static_cast<IUOMFmtEnvironment*>(new (std::nothrow) Environment);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The cast isn't checked: environment must come from CreateFormatEnvironment.
void SetDefaultFormatCaching(IUOMFmtEnvironment* environment, bool on) {
    static_cast<Environment*>(environment)->SetCaching(on);
}

GUID BuiltInCategory(long uomType) {
    // Types outside 1 to 8 have no row and give GUID_NULL, which CategoryOf finds in no row
    // either.
    for (const CategoryRow& c : kCategories)
        if (c.type == uomType) return GuidOf(c.guid);
    return GUID_NULL;
}

}  // namespace survey
