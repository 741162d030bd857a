// Cadastral XML packets: the open through a byte stream, the append into a
// job with points from a file written through a file stream, the write of
// what was read, and the value converter.
#include <cstdint>
#include <string>
#include <vector>

#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "cadastral/xml/PacketXml.h"
#include "fuzz/FuzzTarget.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/sr/interfaces.h"
#include "platform/host/xmlvalue/interfaces.h"
#include "platform/win32/bstr.h"
#include "platform/win32/paths.h"
#include "tests/cadastral/support/JobGenerator.h"

namespace {

void Converter(const std::u16string& text) {
    // The classes must be registered before CoCreateInstance can find the converter.
    host::RegisterXmlValueClasses();
    IHostXMLValueConverter* c = nullptr;
    if (FAILED(CoCreateInstance(CLSID_HostXMLValueConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IHostXMLValueConverter,
                                reinterpret_cast<void**>(&c))))
        return;
    // The length is passed along, so zero characters inside the text do not cut it short.
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // The outputs start at zero, so DoubleToText below has a defined number even if TextToDouble
    // fails without setting one.
    LONG i = 0;
    double d = 0.0;
    float f = 0.0f;
    VARIANT_BOOL v = VARIANT_FALSE;
    c->TextToInteger(b, &i);
    c->TextToDouble(b, &d);
    c->TextToFloat(b, &f);
    c->TextToBoolean(b, &v);
    BSTR out = nullptr;
    // A returned string belongs to the caller and is freed here, after success only.
    if (c->DoubleToText(d, &out) == S_OK) SysFreeString(out);
    SysFreeString(b);
    c->Release();
}

}  // namespace

QUILLON_FUZZ_TARGET(cadastralpacket) {
    fuzz::Input in{data, size};
    const unsigned mode = in.U8();
    // Bit 3 sends the rest of the input to the converter alone; the other bits then have no effect
    // and no job is made.
    if (mode & 8) {
        Converter(in.Text());
        return 0;
    }
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 500, nullptr, nullptr) != 0) return 0;
    cadastral::ResetJobToDefaults(&job);
    std::u16string error;
    if (mode & 1) {
        // Into a job that holds points: construction points only.
        cadastral::PointRecord r;
        r.number = 1;
        r.x = 100.0;
        r.y = 100.0;
        r.flags |= cadastral::pointflag::kInUse;
        cadastral::InsertPointInJob(&job, r);
        // The append takes a path: the input goes there through a file stream.
        const std::u16string path = win32::FromHostPath(fuzz::ScratchFolder() + "/cadastralpacket-append.xml");
        IStream* raw = nullptr;
        if (com::CreateFileStream(path, true, &raw) == S_OK) {
            const HRESULT written = com::WriteWholeStream(raw, in.data, in.size);
            // The stream is released before the append opens the same path, and also when the
            // write failed.
            raw->Release();
            // Bit 1 matters only here: mode 1 passes false and mode 3 passes true.
            if (written == S_OK) cadastral::AppendPacketXml(&job, path, (mode & 2) != 0, error, false);
        }
    } else {
        IStream* raw = nullptr;
        if (com::CreateMemoryStream(in.data, in.size, &raw) == S_OK) {
            // With false the smart pointer takes over the reference without adding one, so raw
            // must not be released separately.
            _com_ptr_t<IStream> stream(raw, false);
            // This is a plain pointer that the reader may fill, so it is released by hand below,
            // after its last use and even if the read fails.
            IUnknown* reference = nullptr;
            if (cadastral::ReadPacketXml(&job, nullptr, stream, &reference, error) == S_OK) {
                // Stands in as the reference for the write when the packet brought none of its
                // own.
                _com_ptr_t<IHostSpatialReference> grid = host::ReferenceFromText("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]");
                std::string out;
                cadastral::PacketXmlBytes(&job, reference ? reference : grid.GetInterfacePtr(), out, &error);
                std::u16string text;
                cadastral::TextJobContent(&job, 0, text, nullptr);
            }
            if (reference) reference->Release();
        }
    }
    cadastral::FreeJob(&job);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastralpacket) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
        cadastral::test::JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 2;
        o.lotsDeep = 1;
        o.linePointsLast = true;
        const std::string text = cadastral::test::JobGenerator(o).Generate();
        const std::string path = fuzz::ScratchFolder() + "/cadastralpacket-seed.acs";
        // Binary mode keeps the line ends of the generated job as they are.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) continue;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        cadastral::CadastralJob job;
        if (cadastral::InitJob(&job, 500, nullptr, nullptr) != 0) continue;
        cadastral::ResetJobToDefaults(&job);
        const std::u16string win = win32::FromHostPath(path);
        std::u16string wkt;
        cadastral::ReadJobProjection(&job, win, wkt);
        std::string packet;
        // If the job does not open, packet stays empty and the seeds below hold just their mode
        // byte.
        if (cadastral::OpenTextJob(&job, win, 0, nullptr) == 0) {
            // A job without a projection leaves wkt empty and gets the plain metre grid instead.
            _com_ptr_t<IHostSpatialReference> reference =
                host::ReferenceFromText(wkt.empty() ? std::string("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]")
                                                    : std::string(wkt.begin(), wkt.end()));
            cadastral::PacketXmlBytes(&job, reference.GetInterfacePtr(), packet, nullptr);
        }
        cadastral::FreeJob(&job);
        // Mode 0 opens the packet from memory; 1 and 3 append it to a job that has a point, with
        // the flag from bit 1 off and on.
        for (std::uint8_t m : {0, 1, 3}) {
            std::vector<std::uint8_t> b{m};
            b.insert(b.end(), packet.begin(), packet.end());
            w.Put("cadastralpacket", b);
        }
    }
    // Mode 8 goes to the converter. The number is stored as UTF-16, low byte first, with a blank
    // on both sides to try the trimming.
    std::vector<std::uint8_t> number{8};
    for (char c : std::string(" -12.5e3 ")) number.insert(number.end(), {static_cast<std::uint8_t>(c), 0});
    w.Put("cadastralpacket", number);
}
