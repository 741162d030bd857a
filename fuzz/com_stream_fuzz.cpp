// The input as a persisted stream: u8 selects the reader (string, VARIANT,
// object, object record), the rest is the stream. Objects may be of two allowed classes
// (one persisting a counted string, one a VARIANT); a third class is in
// the class table but not allowed. Every reader runs until the stream is
// used up or refuses it; what was read is written back and read again.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/stream.h"

namespace {

constexpr CLSID kText = {0xF0220001, 0x5555, 0x4666, {0x87, 0x77, 0x88, 0x88, 0x99, 0x99, 0xAA, 0x01}};
constexpr CLSID kValue = {0xF0220002, 0x5555, 0x4666, {0x87, 0x77, 0x88, 0x88, 0x99, 0x99, 0xAA, 0x02}};
constexpr CLSID kRefused = {0xF0220003, 0x5555, 0x4666, {0x87, 0x77, 0x88, 0x88, 0x99, 0x99, 0xAA, 0x03}};

const com::AllowedClasses& Allowed() {
    static const com::AllowedClasses allowed = {kText, kValue};
    return allowed;
}

// A persisted object whose data is a string, or a VARIANT (which may hold
// further objects: nesting is bounded by the stream's bytes).
class Persisted final : public com::Object<IPersistStream> {
public:
    explicit Persisted(const CLSID& clsid) : clsid_(clsid) { VariantInit(&value_); }
    ~Persisted() override {
        SysFreeString(text_);
        VariantClear(&value_);
    }
    HRESULT GetClassID(CLSID* c) override {
        *c = clsid_;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* s) override {
        if (clsid_ == kText) return com::ReadStringFromStream(s, &text_);
        return com::ReadVariantFromStream(s, &value_, Allowed(), u"fuzz input");
    }
    HRESULT Save(IStream* s, BOOL) override {
        if (clsid_ == kText) return com::WriteStringToStream(s, text_);
        return com::WriteVariantToStream(s, &value_);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* n) override {
        return clsid_ == kText ? com::StringPersistSize(text_, n) : com::VariantPersistSize(&value_, n);
    }

private:
    CLSID clsid_;
    BSTR text_ = nullptr;
    VARIANT value_;
};

void RegisterClasses() {
    static const bool once = [] {
        for (const CLSID& c : {kText, kValue, kRefused})
            com::RegisterClass(c, u"", [c](IUnknown** out) {
                *out = static_cast<IPersistStream*>(new Persisted(c));
                return S_OK;
            });
        return true;
    }();
    (void)once;
}

void ClearError() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) info->Release();
}

// Writes the value back; reads that form again.
void WriteBack(const VARIANT& v) {
    IStream* s = nullptr;
    if (FAILED(com::CreateMemoryStream(nullptr, 0, &s))) return;
    if (SUCCEEDED(com::WriteVariantToStream(s, &v))) {
        s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        VARIANT again;
        VariantInit(&again);
        com::ReadVariantFromStream(s, &again, Allowed(), u"fuzz copy");
        if (again.vt == 9 && again.punkVal) again.punkVal->Release(), again.punkVal = nullptr, again.vt = VT_EMPTY;
        VariantClear(&again);
    }
    s->Release();
}

}  // namespace

QUILLON_FUZZ_TARGET(com_stream) {
    RegisterClasses();
    fuzz::Input in{data, size};
    const std::uint32_t reader = in.U8() % 4;
    IStream* s = nullptr;
    if (FAILED(com::CreateMemoryStream(in.data, in.size, &s))) return 0;
    for (int round = 0; round < 64; ++round) {
        HRESULT hr = S_OK;
        if (reader == 0) {
            BSTR text = nullptr;
            hr = com::ReadStringFromStream(s, &text);
            SysFreeString(text);
        } else if (reader == 1) {
            VARIANT v;
            VariantInit(&v);
            hr = com::ReadVariantFromStream(s, &v, Allowed(), u"fuzz input");
            WriteBack(v);
            if (v.vt == 9 && v.punkVal) v.punkVal->Release(), v.punkVal = nullptr, v.vt = VT_EMPTY;
            VariantClear(&v);
        } else {
            IUnknown* object = nullptr;
            hr = reader == 2 ? com::ReadObjectFromStream(s, IID_IUnknown, reinterpret_cast<void**>(&object), Allowed(),
                                                         u"fuzz input")
                             : com::LoadObject(s, IID_IUnknown, reinterpret_cast<void**>(&object), Allowed(), u"fuzz input");
            if (object) {
                ULARGE_INTEGER n{};
                com::ObjectPersistSize(object, &n);
                IStream* out = nullptr;
                if (SUCCEEDED(com::CreateMemoryStream(nullptr, 0, &out))) {
                    com::WriteObjectToStream(out, FALSE, object);
                    com::SaveObject(out, object, FALSE);
                    out->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
                    // Both forms read back.
                    IUnknown* again = nullptr;
                    com::ReadObjectFromStream(out, IID_IUnknown, reinterpret_cast<void**>(&again), Allowed(),
                                              u"fuzz copy");
                    if (again) again->Release();
                    again = nullptr;
                    com::LoadObject(out, IID_IUnknown, reinterpret_cast<void**>(&again), Allowed(), u"fuzz copy");
                    if (again) again->Release();
                    out->Release();
                }
                object->Release();
            }
        }
        ClearError();
        if (FAILED(hr)) break;
        ULARGE_INTEGER at{};
        STATSTG stat{};
        s->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
        s->Stat(&stat, STATFLAG_NONAME);
        if (at.QuadPart >= stat.cbSize.QuadPart) break;
    }
    s->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(com_stream) {
    auto guid = [](std::vector<std::uint8_t>& b, const GUID& g) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(g.Data1 >> (8 * i)));
        b.insert(b.end(), {static_cast<std::uint8_t>(g.Data2), static_cast<std::uint8_t>(g.Data2 >> 8),
                           static_cast<std::uint8_t>(g.Data3), static_cast<std::uint8_t>(g.Data3 >> 8)});
        b.insert(b.end(), g.Data4, g.Data4 + 8);
    };
    const std::vector<std::uint8_t> abc = {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0};
    std::vector<std::uint8_t> b = {0};
    b.insert(b.end(), abc.begin(), abc.end());
    w.Put("com_stream", b);
    w.Put("com_stream", {1, 2, 0, 5, 0, 8, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 6, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    // A VARIANT holding an object that holds a VARIANT holding a text object.
    b = {1, 13, 0};
    guid(b, kValue);
    b.insert(b.end(), {13, 0});
    guid(b, kText);
    b.insert(b.end(), abc.begin(), abc.end());
    w.Put("com_stream", b);
    // Objects: allowed, null, refused.
    b = {2};
    guid(b, kText);
    b.insert(b.end(), abc.begin(), abc.end());
    b.insert(b.end(), 16, 0);
    guid(b, kRefused);
    w.Put("com_stream", b);
    // Object records: a text object, then a null one.
    b = {3};
    guid(b, kText);
    b.insert(b.end(), {12, 0, 0, 0});
    b.insert(b.end(), abc.begin(), abc.end());
    b.insert(b.end(), 20, 0);
    w.Put("com_stream", b);
}
