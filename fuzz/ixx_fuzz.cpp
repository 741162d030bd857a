// An attribute index file opened, searched for a few keys (each search on
// its own, so that one after a failed one is tried too) and walked.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

using kvo2x0ixx::CIxxFileReader;
using decore::gis_variant_t;

// Runs through the ids of the search made just before it. The ids are dropped; only the reading
// matters.
void Walk(CIxxFileReader& r) {
    std::uint32_t id = 0;
    for (bool more = r.First(&id); more; more = r.Next(&id)) {
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(ixx) {
    const std::string path = fuzz::PutFile("i.ixx", data, size);
    CIxxFileReader r;
    try {
        // A file that does not open ends the run here, since the searches need an open reader.
        r.Open(win32::FromHostPath(path).c_str());
    } catch (const decore::Exception&) {
        r.Close();
        return 0;
    }
    GUID field{};
    r.GetFieldId(&field);
    // The repeated 1005 runs the same search twice in a row. The string, the double and the empty
    // variant are kinds other than the integers that the seeds are built from.
    const gis_variant_t values[] = {gis_variant_t::FromInt32(1005), gis_variant_t::FromInt32(1005),
                                    gis_variant_t::FromInt32(2001), gis_variant_t::FromInt32(1),
                                    gis_variant_t::FromInt32(3),    gis_variant_t::FromString("A"),
                                    gis_variant_t::FromDouble(7.5), gis_variant_t()};
    for (const gis_variant_t& v : values) {
        try {
            r.Search(&v, 1);
            Walk(r);
        } catch (const decore::Exception&) {
        }
    }
    // Searches by the two key halves directly, without a value to encode: (0, 0), (1, 5), (2, 10)
    // and (3, 15).
    for (std::uint64_t high = 0; high < 4; ++high) {
        try {
            r.SearchKey(high, high * 5);
            Walk(r);
        } catch (const decore::Exception&) {
        }
    }
    r.Close();
    return 0;
}

QUILLON_FUZZ_SEEDS(ixx) {
    using namespace kvo2x0ixx;
    // The road classes of the test data, under every list flag and width.
    std::vector<int> classes;
    std::ifstream roads(std::string(QUILLON_TEST_DATA_DIR) + "/index/roads_road_class.txt");
    // The class follows the first tab. In a line without one, find returns npos, adding 1 wraps to
    // 0, and the whole line is parsed.
    for (std::string line; std::getline(roads, line) && classes.size() < 400;)
        classes.push_back(std::atoi(line.substr(line.find('\t') + 1).c_str()));
    const std::string host = fuzz::ScratchFolder() + "/seed.ixx";
    for (std::uint32_t flags : {0x04u, 0x00u, 0x08u | 0x20, 0x04u | 0x100, 0x04u | 0x200, 0x04u | 0x400,
                                0x04u | 0x100 | 0x200 | 0x400}) {
        IEncoder* enc = CreateKeyEncoder(UintEncoder::kClassId, 0);
        ICracker* cr = CreateKeyCracker(DivCracker::kClassId);
        FieldDescription f;
        f.name = "CLASS";
        f.kind = 2;
        enc->Setup(flags, decore::str_t(), {f});
        cr->Setup(flags, "2");
        // The map sorts the keys by high half, then low half, which the grouping below depends on.
        // The set keeps the row ids of a key ascending and free of duplicates.
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::set<std::uint32_t>> keys;
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const gis_variant_t v = gis_variant_t::FromInt32(classes[i]);
            std::uint64_t key = 0, high = 0, low = 0;
            if (enc->Encode(&v, 1, &key, nullptr) != kKey) continue;
            cr->Crack(key, &high, &low);
            // Both halves are masked to what these flags store. Keys that become equal through
            // this share one entry and their ids are merged.
            keys[{high & StoredKeyMask(flags), low & StoredKeyMask(flags)}].insert(static_cast<std::uint32_t>(i));
        }
        std::vector<IxxEntry> entries;
        std::uint32_t block = 0;
        // Each run of keys with the same high half becomes one block, and each entry carries the
        // number of low halves in it. Keys (0, 1), (0, 4) and (2, 3) give block 0 with 2 lows and
        // block 1 with 1.
        for (auto it = keys.begin(); it != keys.end();) {
            auto end = it;
            std::uint32_t lows = 0;
            while (end != keys.end() && end->first.first == it->first.first) ++end, ++lows;
            for (auto k = it; k != end; ++k)
                for (std::uint32_t id : k->second) entries.push_back({block, lows, k->first.first, k->first.second, id});
            ++block;
            it = end;
        }
        try {
            CIxxFileWriter wr;
            wr.Open(win32::FromHostPath(host).c_str());
            wr.SetFlags(flags | enc->GetFlags(), 0);
            wr.SetBlockCount(block);
            wr.WritePrefix();
            wr.WriteHeader(enc, cr);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // The first entry opens the first block. Later, a refused entry is the sign to
                // begin a new block, and it has to be added again or it would be lost.
                if (i == 0) wr.BeginBlock(entries[i]);
                if (!wr.AddEntry(entries[i])) {
                    wr.BeginBlock(entries[i]);
                    wr.AddEntry(entries[i]);
                }
            }
            wr.EndBlock();
            wr.WritePointers();
            // The writer must be closed before the file is read back, so that the seed holds
            // everything written.
            wr.Close();
            std::ifstream in(host, std::ios::binary);
            w.Put("ixx", std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        } catch (const decore::Exception&) {
        }
        // Reached after a failed write too, as the handler above swallows the exception; that set
        // of flags then just yields no seed.
        enc->Release();
        cr->Release();
    }
}
