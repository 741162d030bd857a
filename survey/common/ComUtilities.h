// The add-on's COM utilities: classes of a component category, category
// registration, GUIDs in identifier objects, the persisted forms of
// strings, VARIANTs and objects, and event connections that do not keep
// the sink alive.
#pragma once

#include <string>

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/com/uid.h"
#include "platform/win32/bytes.h"
#include "platform/win32/crt.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_CategoryClassCache = {
    0x4A743542, 0x27D5, 0x4847, {0xA1, 0x77, 0xEA, 0x86, 0xBF, 0xF7, 0x96, 0xED}};
inline constexpr IID IID_ICategoryClassCache = {
    0x284AB7E9, 0x0707, 0x4B22, {0xA9, 0xAA, 0x8B, 0x97, 0x16, 0x8B, 0xD7, 0x66}};

// The enumerator of a category's classes that the cache hands out.
struct IClassIdEnumerator : IUnknown {
    virtual HRESULT Count(LONG* count) = 0;  // 3
    virtual HRESULT Item(LONG index, CLSID* clsid) = 0;  // 4
    virtual HRESULT Reset() = 0;  // 5
    // S_OK while a class is given, any other value at the end.
    virtual HRESULT Next(CLSID* clsid) = 0;  // 6
};

// The outside cache of component categories.
struct ICategoryClassCache : IUnknown {
    static constexpr const IID& iid = IID_ICategoryClassCache;
    virtual HRESULT Clear() = 0;  // 3
    virtual HRESULT Refresh() = 0;  // 4
    virtual HRESULT Select(CATID category) = 0;  // 5
    virtual HRESULT Reserved6() = 0;  // 6
    virtual HRESULT Classes(CATID category, IClassIdEnumerator** classes) = 0;  // 7
};

namespace survey {

// One pass over the classes of a category: Refresh, Reset, then CreateNext
// until it answers false. Without the cache every operation is false.
class CCategoryEnumerator {
public:
    explicit CCategoryEnumerator(const CATID& category);
    CCategoryEnumerator(const CCategoryEnumerator&) = delete;
    CCategoryEnumerator& operator=(const CCategoryEnumerator&) = delete;

    bool Refresh();
    bool Reset();
    // The next class: made and asked for iid when object is not null
    // (classes that cannot be made are skipped), its CLSID in clsid.
    bool CreateNext(REFIID iid, void** object, CLSID* clsid);

private:
    _com_ptr_t<ICategoryClassCache> cache_;
    _com_ptr_t<IClassIdEnumerator> classes_;
    CATID category_;
};

// Every class of the category that can be made and answers I, in the
// category's order: f(clsid, object). What f throws (an insertion that
// cannot grow its container) is caught, the floating-point state reset,
// and the pass goes on.
template <class I, class F>
void ForEachCategoryClass(const CATID& category, F&& f) {
    CCategoryEnumerator classes(category);
    (void)classes.Refresh();
    (void)classes.Reset();
    for (;;) {
        I* made = nullptr;
        CLSID clsid{};
        if (!classes.CreateNext(I::iid, reinterpret_cast<void**>(&made), &clsid)) break;
        _com_ptr_t<I> held;
        held.Attach(made);
        if (!held) continue;
        try {
            f(clsid, held.GetInterfacePtr());
        } catch (...) {
            _fpreset();
        }
    }
}

// Category registration in HKEY_CLASSES_ROOT: "Component Categories\{catid}"
// with the description (cut to 127 units) as value "409", and a class's
// "Implemented Categories\{catid}" key.
HRESULT CreateComponentCategory(const CATID& catid, const std::u16string& description);
HRESULT RemoveComponentCategory(const CATID& catid);
HRESULT RegisterClassInCategory(const CLSID& clsid, const CATID& catid);
HRESULT UnregisterClassInCategory(const CLSID& clsid, const CATID& catid);
// *description null when the category has none.
HRESULT GetCategoryDescription(const CATID& catid, BSTR* description);

// The GUID as its braced text, as a VT_BSTR value of the identifier.
HRESULT PutGuidIntoUID(IUID* uid, const GUID& guid);
// GUID_NULL for a null identifier, a value that is not a GUID text or
// programmatic identifier, or any failure.
GUID GetGuidFromUID(IUID* uid);

// The persisted forms (platform/com/stream.h), under their own names.
// Every count is bounded by the bytes the stream has left; a short read
// fails with STG_E_READFAULT and nothing beyond the stream is allocated.
HRESULT GetStringPersistSize(BSTR text, ULARGE_INTEGER* size);
HRESULT WriteStringToStream(IStream* stream, BSTR text);
HRESULT ReadStringFromStream(IStream* stream, BSTR* out);
HRESULT GetVariantPersistSize(const VARIANT* value, ULARGE_INTEGER* size);
HRESULT WriteVariantToStream(IStream* stream, const VARIANT* value);
HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out, const com::AllowedClasses& allowed,
                              const std::u16string& source);
HRESULT GetObjectPersistSize(IUnknown* object, ULARGE_INTEGER* size);
HRESULT WriteObjectToStream(IStream* stream, BOOL clearDirty, IUnknown* object);
// Only a class of `allowed` is made; any other is refused naming the class
// and `source` (the file or registry value the stream came from).
HRESULT ReadObjectFromStream(IStream* stream, REFIID iid, void** out, const com::AllowedClasses& allowed,
                             const std::u16string& source);
HRESULT CreateObjectFromStream(void** out, REFIID iid, IStream* stream, const com::AllowedClasses& allowed,
                               const std::u16string& source);
HRESULT LoadObjectFromStream(IUnknown* object, IStream* stream);

// The fields of a stream layout: written from a coder, read exactly (a
// stream that ends early is STG_E_READFAULT).
HRESULT WriteFields(IStream* stream, const win32::ByteWriter& fields);
HRESULT ReadFields(IStream* stream, void* bytes, ULONG size);
// A layout's u16 version; reading, one above `newest` (as signed) is E_FAIL.
HRESULT WriteVersion(IStream* stream, uint16_t version);
HRESULT ReadVersion(IStream* stream, int16_t newest);
// A text in the string form (empty reads and writes as the null string).
HRESULT WriteText(IStream* stream, std::u16string_view text);
HRESULT ReadText(IStream* stream, std::u16string& text);
// A little-endian IEEE double of the coders.
void PutDouble(win32::ByteWriter& w, double v);
double GetDouble(win32::ByteReader& r);

// Connects the sink to the source's connection point for iid; the sink's
// reference count is the same afterwards, whether or not the point kept a
// reference. Disconnect with UnadviseEvents only.
HRESULT AdviseEvents(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie);
// A cookie of 0: S_OK and nothing happens. The cookie is 0 afterwards.
HRESULT UnadviseEvents(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie);

}  // namespace survey
