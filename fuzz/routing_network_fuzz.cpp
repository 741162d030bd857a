// A built routing network (kirchberg's streets, one level) with one of its
// level files replaced by the input: the first byte picks the file, the
// rest are its bytes. The network is opened through OpenRoutingNetwork and
// every junction is walked by the level's turn enumerator, plain and
// arriving on its first edge by "Length".
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/weights/reader/NetworkReader.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/RoutableNetwork.h"

namespace {

// The network is built once, on first use, and the original bytes of its level files are kept in
// memory in the order of this list. A run overwrites one file, opens the network, walks its levels
// and then writes the original bytes back, so the next run again starts with one changed file at
// most. The seeds are those original bytes with the file's index in front.
constexpr const char* kFiles[] = {"streets.tpc", "streets.wt2", "streets.wtc"};
// The counts can come from the replaced file, so these limits bound the work done for each level
// and each junction.
constexpr std::uint32_t kMaxJunctions = 4096, kMaxEdges = 64;

struct SNetwork {
    std::string folder;
    std::u16string rs;
    CMyUnkPtr<ISourceTable> first;
    std::vector<std::vector<std::uint8_t>> files;
};

SNetwork& Network() {
    static SNetwork n = [] {
        SNetwork s;
        s.folder = fuzz::ScratchFolder() + "/network";
        std::filesystem::create_directories(s.folder);
        try {
            s.rs = routetest::BuildRoutableNetwork(s.folder, "kirchberg/streets", "streets");
            if (!s.rs.empty()) s.first = routetest::OpenFirstSource(s.rs);
        } catch (CException* e) {
            e->Delete();
            // An empty rs marks the network as unusable and makes the target return at once. It is
            // cleared because opening the first source can throw after rs has been set.
            s.rs.clear();
        }
        // Runs even when the build failed, so files has an entry for each name and the modulo in
        // the target never divides by zero.
        for (const char* f : kFiles) s.files.push_back(fuzz::FileBytes(s.folder + "/" + f));
        return s;
    }();
    return n;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    // Opening for writing empties the file first, so a short input leaves no tail of the old
    // content. With size 0 the file stays empty.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void Walk(CRoutingLevelReader& level) {
    std::uint32_t length = 0;
    const bool hasLength = level.FindAttribute(u"Length", &length);
    const std::uint32_t junctions = std::min(level.GetCount(0), kMaxJunctions);
    for (std::uint32_t j = 0; j < junctions; ++j) {
        CMyUnkPtr<CTurnEnumerator> t;
        if (!level.EnumerateTurns({j, 1, 0}, t)) continue;
        bool end = false;
        std::uint32_t first = 0, n = 0;
        bool any = false;
        if (t->Start(&end)) {
            // Stops after 64 calls of Next, even if the file's data never lets the enumeration
            // end.
            while (n++ < kMaxEdges && t->Next(&end)) {
                std::uint32_t d = 0, other = 0;
                // Keeps the first edge that could be read; the second walk arrives by it.
                if (t->GetEdge(&d) && !any) {
                    first = d;
                    any = true;
                }
                t->GetOtherJunction(&other);
            }
        }
        // Releases the first enumerator before the variable takes the second one.
        t.Reset();
        if (!any || !hasLength || !level.EnumerateTurnsFrom({j, 1, 1}, first, length, t)) continue;
        n = 0;
        if (!t->Start(&end)) continue;
        while (n++ < kMaxEdges && t->Next(&end)) {
            float value = 0, cost = 0;
            t->GetEdgeValue(&value);
            t->GetCost(&cost);
        }
    }
}

}  // namespace

QUILLON_FUZZ_SEEDS(routing_network) {
    const SNetwork& n = Network();
    for (std::size_t i = 0; i < n.files.size(); ++i) {
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(i)};
        seed.insert(seed.end(), n.files[i].begin(), n.files[i].end());
        w.Put("routing_network", seed);
    }
}

QUILLON_FUZZ_TARGET(routing_network) {
    SNetwork& n = Network();
    if (n.rs.empty() || size == 0) return 0;
    // With three files, a first byte of 4 picks index 1, streets.wt2. An input of one byte gives
    // an empty file.
    const std::size_t pick = data[0] % n.files.size();
    const std::string path = n.folder + "/" + kFiles[pick];
    Put(path, data + 1, size - 1);
    try {
        CStringMap params;
        params.SetAt(kNetworkPathKey, n.rs);
        params.SetAt(kTurnSettingsKey, u"");
        // The reader and its levels live inside the try block, so their references are dropped
        // before the original file is written back.
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        if (OpenRoutingNetwork(params, n.first, net, &error)) {
            for (std::uint32_t i = 0; i < net->GetLevelCount(); ++i) {
                CMyUnkPtr<CRoutingLevelReader> level;
                if (net->GetLevel(i, level)) Walk(*level.Object());
            }
            net->ReleaseCaches();
        }
    } catch (CException* e) {
        e->Delete();
    }
    const std::vector<std::uint8_t>& original = n.files[pick];
    // Reached after a normal end, a refused network and a caught exception alike; without it the
    // changed file would stay for later runs.
    Put(path, original.data(), original.size());
    return 0;
}
