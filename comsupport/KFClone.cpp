/*
 * Copies, assigns and compares persistable COM objects by way of their saved records in memory
 * streams. Copying loads the record into a new object, assignment feeds it to an existing one, and
 * equality compares the bytes of two records. The identity test needs no stream and compares
 * IUnknown pointers.
 */
#include "comsupport/KFClone.h"

#include <string>

#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"

namespace comsupport {

namespace {

constexpr const char16_t* kSource = u"KFClone";

// The object's record in a new memory stream, positioned at its start.
HRESULT Saved(IUnknown* object, _com_ptr_t<IStream>& stream) {
    _com_ptr_t<IPersistStream> persist;
    if (!object || FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))))
        return E_FAIL;
    HRESULT hr = kf::CreateMemoryStream(&stream);
    if (SUCCEEDED(hr)) hr = kf::SaveObject(persist, stream, FALSE);
    LARGE_INTEGER zero{};
    // Saving leaves the position behind the record, where LoadObject and KfStreamReadGuid would
    // find nothing to read.
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return hr;
}

}  // namespace

HRESULT CloneCopy(IUnknown* self, const com::AllowedClasses& allowed, IHostClone** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    _com_ptr_t<IStream> stream;
    HRESULT hr = Saved(self, stream);
    if (FAILED(hr)) return hr;
    IHostClone* copy = nullptr;
    hr = kf::LoadObject(reinterpret_cast<void**>(&copy), IID_IHostClone, stream, allowed, kSource);
    // A load that succeeds without an object becomes a failure, so S_OK guarantees a non-null
    // *out.
    if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
    if (SUCCEEDED(hr)) *out = copy;
    return hr;
}

HRESULT CloneAssign(IUnknown* self, IUnknown* source, const com::AllowedClasses& allowed) {
    if (!source) return E_INVALIDARG;
    _com_ptr_t<IPersistStream> own;
    if (!self || FAILED(self->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&own)))) return E_FAIL;
    CLSID mine{}, theirs{};
    HRESULT hr = own->GetClassID(&mine);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IStream> stream;
    if (FAILED(hr = Saved(source, stream))) return hr;
    if (FAILED(hr = kf::KfStreamReadGuid(stream, theirs))) return hr;
    // Load would otherwise parse data laid out for a different class.
    if (theirs != mine) return E_FAIL;
    // A trial load into a new object: self changes only when it works.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    IUnknown* trial = nullptr;
    if (FAILED(hr = kf::LoadObject(reinterpret_cast<void**>(&trial), IID_IUnknown, stream, allowed, kSource)))
        return hr;
    if (trial) trial->Release();
    LARGE_INTEGER data{};
    // 16 bytes of GUID plus 4 of version; the object exists already, so its Load gets the data
    // alone.
    data.QuadPart = 20;  // past the class identifier and the record version
    if (FAILED(hr = stream->Seek(data, STREAM_SEEK_SET, nullptr))) return hr;
    return own->Load(stream);
}

HRESULT CloneIsEqual(IUnknown* self, IUnknown* other, VARIANT_BOOL* equal) {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    _com_ptr_t<IStream> a, b;
    if (!other || FAILED(Saved(self, a)) || FAILED(Saved(other, b))) return S_OK;
    std::string x, y;
    // The class identifier leads each record, so objects of different classes compare unequal even
    // when their data match.
    HRESULT hr = com::MemoryStreamBytes(a, x);
    if (SUCCEEDED(hr)) hr = com::MemoryStreamBytes(b, y);
    if (FAILED(hr)) return hr;
    *equal = x == y ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CloneIsIdentical(IUnknown* self, IUnknown* other, VARIANT_BOOL* identical) {
    if (!identical) return E_POINTER;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // COM promises one IUnknown pointer per object, while other interface pointers of the same
    // object may differ. Two null arguments do not count as identical.
    const bool same = self && other && SUCCEEDED(self->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
                      SUCCEEDED(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))) && a == b;
    if (a) a->Release();
    if (b) b->Release();
    *identical = same ? VARIANT_TRUE : VARIANT_FALSE;
    return same ? S_OK : S_FALSE;
}

}  // namespace comsupport
