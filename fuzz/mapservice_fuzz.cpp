// The map service folder and its requests: u32 length of the descriptor,
// service.xml (its sources found beside it as in tests/data/mapservice),
// then requests, each u8 flags, u16 length and the request; flag 1 writes
// the service's checksum over bytes 1-4 so that a request gets past it. A
// service is kept while the descriptor stays the same.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "gptools/ServiceCache/MapServiceRequest.h"
#include "platform/host/mapservice/ServiceObjects.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kData = QUILLON_TEST_DATA_DIR;

// The service folder: <scratch>/service, beside links to the test data that
// the seed descriptor names (../ontario/..., relief.tif).
const fs::path& ServiceFolder() {
    static const fs::path folder = [] {
        const fs::path scratch = fuzz::ScratchFolder();
        fs::create_directories(scratch / "service");
        std::error_code ec;
        fs::create_directory_symlink(kData / "ontario", scratch / "ontario", ec);
        fs::create_symlink(kData / "mapservice" / "relief.tif", scratch / "service" / "relief.tif", ec);
        return scratch / "service";
    }();
    return folder;
}

// Sources outside the test data (devices, GDAL's virtual file systems) are
// not opened by the target.
bool SafeSources(const std::string& xml) {
    for (const char* word : {"dev", "proc", "sys", "vsi", "//"})
        if (xml.find(word) != std::string::npos) return false;
    return true;
}

std::shared_ptr<mapservice::MapService> Service(const std::string& xml) {
    static std::string last;
    static std::shared_ptr<mapservice::MapService> service;
    if (service && xml == last) return service;
    service.reset();
    last = xml;
    std::ofstream(ServiceFolder() / "service.xml", std::ios::binary | std::ios::trunc) << xml;
    try {
        service = std::make_shared<mapservice::MapService>(ServiceFolder().string());
    } catch (const mapservice::ServiceError&) {
    }
    return service;
}

void PutU16(Bytes& b, std::size_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

QUILLON_FUZZ_TARGET(mapservice) {
    fuzz::Input in{data, size};
    const std::uint32_t length = in.U32();
    const Bytes descriptor = in.Bytes(length);
    const std::string xml(descriptor.begin(), descriptor.end());
    if (!SafeSources(xml)) return 0;
    auto service = Service(xml);
    if (!service) return 0;
    service->ClearLog();

    mapservice::MapServiceObject object(service);
    hostgp::Text name;
    hostgp::Ref<mapservice::MapInfo> info;
    if (SUCCEEDED(object.GetDefaultMapName(name))) object.GetMapInfo(name, info);

    for (int n = 0; n < 16 && in.size; ++n) {
        const std::uint32_t flags = in.U8();
        Bytes request = in.Bytes(in.U16());
        if ((flags & 1) && request.size() >= 5) {
            const std::uint32_t sum = service->Checksum();
            for (int k = 0; k < 4; ++k) request[1 + k] = static_cast<std::uint8_t>(sum >> (8 * k));
        }
        // Tiles of more than 256 x 256 pixels take too long per input.
        if (request.size() == 49 && request[0] == 2) {
            std::uint32_t width, height;
            std::memcpy(&width, request.data() + 39, 4);
            std::memcpy(&height, request.data() + 43, 4);
            if (static_cast<std::uint64_t>(width) * height > 256u * 256u) continue;
        }
        service->Handle(request.data(), request.size());
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(mapservice) {
    std::ifstream f(kData / "mapservice" / "service.xml", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    mapservice::MapService service((kData / "mapservice").string());
    const std::uint32_t sum = service.Checksum();
    const auto e = service.FullExtent();
    CDoubleBox8 box;
    box.kind = CDoubleBox8::kBox;
    box.xmin = e.xmin, box.ymin = e.ymin, box.xmax = (e.xmin + e.xmax) / 2, box.ymax = (e.ymin + e.ymax) / 2;
    CDoubleBox8 all;
    all.kind = CDoubleBox8::kAll;

    std::vector<gmsc::RequestWriter> requests = {gmsc::DescriptionRequest()};
    for (int layer = 0; layer < 4; ++layer) {
        requests.push_back(gmsc::FeatureCountRequest(sum, "", layer, box));
        requests.push_back(gmsc::FeaturesRequest(sum, "", layer, layer ? box : all));
    }
    requests.push_back(gmsc::TileRequest(sum, 3, {e.xmin, e.ymin, e.xmax, e.ymax}, 64, 64));
    requests.push_back(gmsc::TileRequest(sum, 3, {e.xmin - 1000, e.ymin, e.xmin + 5000, e.ymin + 5000}, 16, 8));
    gmsc::EditsRequest edits(sum, 0, "", {"NAME", "POP"}, "Shape");
    edits.AddIdentifier("{00000000-0000-0000-0000-000000000001}");
    edits.EndIdentifiers();
    edits.BeginSection();
    edits.EndSection();
    requests.push_back(edits.Writer());

    // One seed per request, and one with them all.
    auto seed = [&](const std::string& descriptor, const std::vector<gmsc::RequestWriter>& list) {
        Bytes b;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(descriptor.size() >> (8 * k)));
        b.insert(b.end(), descriptor.begin(), descriptor.end());
        for (const auto& r : list) {
            b.push_back(1);
            PutU16(b, r.Size());
            b.insert(b.end(), r.Data(), r.Data() + r.Size());
        }
        w.Put("mapservice", b);
    };
    for (const auto& r : requests) seed(xml, {r});
    seed(xml, requests);
    seed("<mapservice name=\"x\" units=\"3\"><extent xmin=\"0\" ymin=\"0\" xmax=\"1\" ymax=\"1\"/>"
         "<layer id=\"0\" name=\"G\" type=\"group\"><sublayer id=\"1\"/></layer></mapservice>",
         {gmsc::DescriptionRequest()});
}
