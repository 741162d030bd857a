/*
 * Walks component categories through an outside cache, edits their registry keys, converts GUIDs
 * and texts, and forwards stream work to the com namespace. The enumerator's constructor gets the
 * cache, Refresh fetches a class enumerator from it, and Reset and CreateNext use that one; each
 * answers false when the pointer it needs is null. Versions go through WriteFields and ReadFields,
 * texts through the com string form. AdviseEvents and UnadviseEvents are a pair: the first drops
 * the reference a connection point took on the sink, and the second makes up for the one the point
 * releases.
 */
#include "survey/common/ComUtilities.h"

#include <cstring>

#include "platform/com/connection.h"
#include "platform/win32/registry.h"

namespace survey {

CCategoryEnumerator::CCategoryEnumerator(const CATID& category) : category_(category) {
    // A failure is not reported here: cache_ stays null and Refresh then answers false.
    if (SUCCEEDED(cache_.CreateInstance(CLSID_CategoryClassCache, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
        cache_->Select(category_);
}

bool CCategoryEnumerator::Refresh() {
    if (!cache_) return false;
    // Returns before classes_ is touched, so after a failed cache refresh an enumerator from an
    // earlier Refresh is still in use.
    if (FAILED(cache_->Refresh())) return false;
    classes_ = nullptr;
    return SUCCEEDED(cache_->Classes(category_, &classes_)) && classes_;
}

bool CCategoryEnumerator::Reset() {
    if (!classes_) return false;
    classes_->Reset();
    return true;
}

bool CCategoryEnumerator::CreateNext(REFIID iid, void** object, CLSID* clsid) {
    // Both outputs are cleared first, so a caller that gets false never reads values from an
    // earlier call.
    if (clsid) *clsid = GUID_NULL;
    if (object) *object = nullptr;
    if (!classes_) return false;
    for (;;) {
        CLSID next = GUID_NULL;
        // Compared with S_OK because S_FALSE also counts as success; a null identifier ends the
        // pass as well.
        if (classes_->Next(&next) != S_OK || next == GUID_NULL) return false;
        // With a null object nothing is created and iid is not used, so classes that cannot be
        // made are yielded too. Otherwise a failure moves on within the same call: if the first
        // class fails and the second works, one call returns the second.
        if (object && FAILED(CoCreateInstance(next, nullptr,
                                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                              iid, object)))
            continue;
        if (clsid) *clsid = next;
        return true;
    }
}

namespace {

std::u16string CategoryKey(const CATID& catid) { return u"Component Categories\\" + com::GuidText(catid); }
std::u16string ImplementedKey(const CLSID& clsid, const CATID& catid) {
    return u"CLSID\\" + com::GuidText(clsid) + u"\\Implemented Categories\\" + com::GuidText(catid);
}

}  // namespace

HRESULT CreateComponentCategory(const CATID& catid, const std::u16string& description) {
    HKEY key = nullptr;
    // Opens the key when it already exists, so registering again just overwrites the description.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, CategoryKey(catid).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    const std::u16string text = description.substr(0, 127);
    // The size is in bytes and includes the terminator: a text of 5 units is written as (5 + 1) *
    // 2 = 12 bytes.
    const LSTATUS s = RegSetValueExW(key, u"409", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return s == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT RemoveComponentCategory(const CATID& catid) {
    // A key that is missing or cannot be deleted gives S_FALSE, which still passes SUCCEEDED,
    // unlike the E_FAIL of UnregisterClassInCategory.
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, CategoryKey(catid).c_str()) == ERROR_SUCCESS ? S_OK : S_FALSE;
}

HRESULT RegisterClassInCategory(const CLSID& clsid, const CATID& catid) {
    HKEY key = nullptr;
    // The existence of the key is the registration, so no value is written. Missing parent keys
    // are created along the way.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, ImplementedKey(clsid, catid).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    RegCloseKey(key);
    return S_OK;
}

HRESULT UnregisterClassInCategory(const CLSID& clsid, const CATID& catid) {
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, ImplementedKey(clsid, catid).c_str()) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT GetCategoryDescription(const CATID& catid, BSTR* description) {
    if (!description) return E_POINTER;
    *description = nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryKey(catid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
    char16_t text[128] = {};
    DWORD type = 0, size = sizeof(text) - sizeof(char16_t);
    if (RegQueryValueExW(key, u"409", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The size read is in bytes and may count the stored terminator: 12 bytes give 6 units,
        // and the loop drops the null to leave 5.
        std::u16string s(text, size / sizeof(char16_t));
        while (!s.empty() && s.back() == 0) s.pop_back();
        *description = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
    RegCloseKey(key);
    return S_OK;
}

HRESULT PutGuidIntoUID(IUID* uid, const GUID& guid) {
    if (!uid) return E_POINTER;
    VARIANT v;
    VariantInit(&v);
    const std::u16string text = com::GuidText(guid);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!v.bstrVal) return E_OUTOFMEMORY;
    const HRESULT hr = uid->put_Value(v);
    // The VARIANT owns the string, so this frees it whether or not put_Value succeeded.
    VariantClear(&v);
    return hr;
}

GUID GetGuidFromUID(IUID* uid) {
    if (!uid) return GUID_NULL;
    VARIANT v;
    VariantInit(&v);
    GUID g = GUID_NULL;
    if (SUCCEEDED(uid->get_Value(&v)) && v.vt == VT_BSTR && v.bstrVal) {
        // Reset on failure so that nothing CLSIDFromString may have left in g is returned.
        if (FAILED(CLSIDFromString(v.bstrVal, &g))) g = GUID_NULL;
    }
    VariantClear(&v);
    return g;
}

HRESULT GetStringPersistSize(BSTR text, ULARGE_INTEGER* size) { return com::StringPersistSize(text, size); }
HRESULT WriteStringToStream(IStream* stream, BSTR text) { return com::WriteStringToStream(stream, text); }
HRESULT ReadStringFromStream(IStream* stream, BSTR* out) { return com::ReadStringFromStream(stream, out); }
HRESULT GetVariantPersistSize(const VARIANT* value, ULARGE_INTEGER* size) {
    return com::VariantPersistSize(value, size);
}
HRESULT WriteVariantToStream(IStream* stream, const VARIANT* value) { return com::WriteVariantToStream(stream, value); }
HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out, const com::AllowedClasses& allowed,
                              const std::u16string& source) {
    return com::ReadVariantFromStream(stream, out, allowed, source);
}
HRESULT GetObjectPersistSize(IUnknown* object, ULARGE_INTEGER* size) { return com::ObjectPersistSize(object, size); }
HRESULT WriteObjectToStream(IStream* stream, BOOL clearDirty, IUnknown* object) {
    return com::WriteObjectToStream(stream, clearDirty, object);
}
HRESULT ReadObjectFromStream(IStream* stream, REFIID iid, void** out, const com::AllowedClasses& allowed,
                             const std::u16string& source) {
    return com::ReadObjectFromStream(stream, iid, out, allowed, source);
}
HRESULT CreateObjectFromStream(void** out, REFIID iid, IStream* stream, const com::AllowedClasses& allowed,
                               const std::u16string& source) {
    // The com function takes the stream first and the output third, so the arguments change places
    // here.
    return com::CreateObjectFromStream(stream, iid, out, allowed, source);
}
HRESULT LoadObjectFromStream(IUnknown* object, IStream* stream) { return com::LoadObjectFromStream(object, stream); }

HRESULT WriteFields(IStream* stream, const win32::ByteWriter& fields) {
    return com::WriteWholeStream(stream, fields.Data().data(), fields.Size());
}

HRESULT ReadFields(IStream* stream, void* bytes, ULONG size) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(bytes, size, &got);
    if (FAILED(hr)) return hr;
    // Read can succeed with fewer bytes than asked for, so the count decides: 1 byte of a 2-byte
    // version is a read fault.
    return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT WriteVersion(IStream* stream, uint16_t version) {
    win32::ByteWriter w;
    w.U16(version);
    return WriteFields(stream, w);
}

HRESULT ReadVersion(IStream* stream, int16_t newest) {
    uint8_t b[2];
    const HRESULT hr = ReadFields(stream, b, 2);
    if (FAILED(hr)) return hr;
    // The low byte comes first: bytes 02 00 make version 2, which is refused when newest is 1.
    return static_cast<int16_t>(b[0] | b[1] << 8) > newest ? E_FAIL : S_OK;
}

HRESULT WriteText(IStream* stream, std::u16string_view text) {
    BSTR b = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // A null string is an allocation failure only when there was text to copy; for empty text it
    // is the intended form.
    if (!text.empty() && !b) return E_OUTOFMEMORY;
    const HRESULT hr = com::WriteStringToStream(stream, b);
    SysFreeString(b);
    return hr;
}

HRESULT ReadText(IStream* stream, std::u16string& text) {
    BSTR b = nullptr;
    const HRESULT hr = com::ReadStringFromStream(stream, &b);
    // The stored length is used instead of a terminator, so embedded nulls survive. On failure the
    // caller's text is unchanged.
    if (SUCCEEDED(hr)) text.assign(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return hr;
}

void PutDouble(win32::ByteWriter& w, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // The low half goes first: 1.0 has the bits 0x3FF0000000000000, so 0 is written and then
    // 0x3FF00000. GetDouble reads in the same order.
    w.U32(static_cast<uint32_t>(bits));
    w.U32(static_cast<uint32_t>(bits >> 32));
}

double GetDouble(win32::ByteReader& r) {
    // Read in its own statement because the operands of | have no fixed evaluation order, and two
    // reads in one expression could swap the halves.
    const uint64_t lo = r.U32();
    const uint64_t bits = lo | uint64_t(r.U32()) << 32;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

namespace {

HRESULT PointOf(IUnknown* source, REFIID iid, _com_ptr_t<IConnectionPoint>& point) {
    if (!source) return E_POINTER;
    _com_ptr_t<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    return container->FindConnectionPoint(iid, &point);
}

}  // namespace

HRESULT AdviseEvents(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    // AddRef followed by Release leaves the count alone and returns its value. The comparison
    // below relies on nothing else changing the count in between.
    sink->AddRef();
    const ULONG before = sink->Release();
    _com_ptr_t<IConnectionPoint> point;
    HRESULT hr = PointOf(source, iid, point);
    if (SUCCEEDED(hr)) hr = point->Advise(sink, cookie);
    sink->AddRef();
    const ULONG after = sink->Release();
    // If the point kept a reference, it is given up here: a count of 2 becomes 3 in Advise and
    // goes back to 2. The sink must therefore disconnect before it is destroyed, since the point
    // no longer keeps it alive.
    if (after > before) sink->Release();
    return hr;
}

HRESULT UnadviseEvents(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    if (*cookie == 0) return S_OK;
    // Checked after the zero cookie, so a null sink is accepted when nothing is connected; with a
    // live cookie it is refused and the cookie is kept.
    if (!sink) return E_POINTER;
    // This reference keeps the sink alive while the point releases one that AdviseEvents had
    // already given up.
    const ULONG c1 = sink->AddRef();
    _com_ptr_t<IConnectionPoint> point;
    HRESULT hr = PointOf(source, iid, point);
    if (SUCCEEDED(hr)) hr = point->Unadvise(*cookie);
    sink->AddRef();
    const ULONG now = sink->Release();
    // A count one lower means the point released its reference, so one is added back. From 3, the
    // guard makes 4, Unadvise 3, this AddRef 4 and the last Release 3 again. If the point released
    // nothing, only the guard is dropped.
    if (now == c1 - 1) sink->AddRef();
    sink->Release();
    *cookie = 0;
    return hr;
}

}  // namespace survey
