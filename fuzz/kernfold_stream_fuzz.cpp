// Kernfold's stored forms: the input read as an object record (only the
// data set name class allowed), strings and values, and what was read
// written back.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"
#include "tests/support/DatasetNameStandIn.h"

// Reads objects, strings and fixed-size values in turn from one memory stream, and writes the
// objects and strings it accepts to a second. The class is registered first so that a record
// naming it can be created.
QUILLON_FUZZ_TARGET(kernfold_stream) {
    testsupport::RegisterDatasetNameStandIn();
    _com_ptr_t<IStream> in, out;
    if (FAILED(com::CreateMemoryStream(data, size, &in)) || FAILED(kf::CreateMemoryStream(&out))) return 0;
    // A refused object or string does not end the loop; a failed fixed-size read does, as at the
    // end of the input. The limit of 64 bounds the rest.
    for (int i = 0; i < 64; ++i) {
        IUnknown* object = nullptr;
        const HRESULT hr = kf::LoadObject(reinterpret_cast<void**>(&object), IID_IUnknown, in, {CLSID_FeatureClassName},
                                          u"fuzz");
        if (SUCCEEDED(hr)) {
            kf::SaveObject(object, out, TRUE);
            // A stored null loads successfully and leaves no object to release.
            if (object) object->Release();
        }
        kf::String s;
        if (SUCCEEDED(s.Read(in))) s.Write(out);
        std::uint16_t a;
        double d;
        GUID g;
        if (FAILED(kf::KfStreamReadU16(in, a)) || FAILED(kf::KfStreamReadDouble(in, d)) ||
            FAILED(kf::KfStreamReadGuid(in, g)))
            break;
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(kernfold_stream) {
    _com_ptr_t<IStream> s;
    kf::CreateMemoryStream(&s);
    // Written in the order the target reads: object, string, 16-bit value, double, GUID. The null
    // object at the end starts a second round.
    kf::SaveObject(testsupport::DatasetName(u"roads", u"C:\\data"), s, TRUE);
    kf::String(u"abc").Write(s);
    kf::KfStreamWriteU16(s, 1);
    kf::KfStreamWriteDouble(s, 1.5);
    kf::KfStreamWriteGuid(s, CLSID_FeatureClassName);
    kf::SaveObject(nullptr, s, TRUE);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    w.Put("kernfold_stream", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
