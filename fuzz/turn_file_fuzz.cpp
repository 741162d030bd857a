// Arbitrary bytes as a turn table file (".tur"): the header and indexes
// are read, then blocks of every table and turn sequences are decoded and
// edges looked up.
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnTableWriter.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

using netbuild::SLevelTurn;

std::vector<std::uint8_t> Built(std::vector<std::vector<SLevelTurn>> levels) {
    const std::string path = fuzz::ScratchFolder() + "/seed.tur";
    netbuild::CTurnTableWriter writer(std::move(levels), [](std::int32_t e) { return static_cast<std::uint32_t>(e) / 8; });
    writer.Write(win32::FromHostPath(path));
    return fuzz::FileBytes(path);
}

}  // namespace

QUILLON_FUZZ_SEEDS(turn_file) {
    try {
        w.Put("turn_file", Built(std::vector<std::vector<SLevelTurn>>(1)));
        w.Put("turn_file", Built({{{{{10}, {20}}, false, 0}, {{{20}, {10}}, true, 0}, {{{30}, {30}}, false, 1},
                                   {{{40}, {-1}}, false, 2}, {{{5}, {6}, {7}}, false, 3}, {{{7}, {6}, {5}}, true, 3}}}));
        w.Put("turn_file", Built({{{{{10}, {20}}, false, 0}, {{{20}, {10}}, true, 0}},
                                  {{{{110, 0, 100}, {120, 0, 40}}, false, 0, 0}, {{{120, 40, 0}, {110, 100, 0}}, true, 0, 1}},
                                  {{{{210, 0, 50}, {-1}}, false, 0, 0}},
                                  {{{{310, 10, 20}, {-1}}, false, 0, 0}}}));
    } catch (CException* e) {
        e->Delete();
    }
}

QUILLON_FUZZ_TARGET(turn_file) {
    const std::string path = fuzz::PutFile("fuzz.tur", data, size);
    try {
        netturns::CTurnFile file;
        file.Open(win32::FromHostPath(path));
        for (std::uint32_t l = 0; l < file.GetLevelCount() && l < 4; ++l) {
            for (std::uint32_t k = 0; k < file.Index(l, 0).size() && k < 4; ++k) file.ReadStartBlock(l, k);
            for (int t = 1; t <= 2; ++t)
                for (std::uint32_t k = 0; k < file.Index(l, t).size() && k < 4; ++k) file.ReadPositionBlock(l, t, k);
            std::vector<std::uint32_t> list;
            for (std::uint32_t k = 0; k < file.Index(l, 3).size() && k < 4; ++k) file.ReadListBlock(l, k, &list);
            for (std::uint32_t probe : {0u, 5u, 10u, 20u, 120u, 0xFFFFFFFFu}) {
                file.FindStarts(l, probe);
                file.FindPositions(l, 1, probe);
                file.FindList(l, probe);
            }
            netturns::SSequence s;
            const std::uint32_t items = file.GetItemCount(l);
            for (std::uint32_t b : {0u, 1u, items / 2, items - 1}) file.GetSequence(l, b, s);
        }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
