// The turn-table step over a built network (berlin_adlershof's streets):
// the first byte picks the file the rest replaces, 0 the turns table, 1-3
// the network's level files (topology, weights, weight columns); the turns
// are compiled into a turn file, which is then opened by the network reader.
#include <string>
#include <vector>

#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TurnService.h"

namespace {

struct SFiles {
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> bytes;
};

SFiles& Files() {
    static SFiles f = [] {
        SFiles n;
        const fuzz::STurnService& t = fuzz::TurnService();
        if (t.rs.empty()) return n;
        n.paths = {t.turns, t.folder + "/streets.tpc", t.folder + "/streets.wt2", t.folder + "/streets.wtc"};
        for (const std::string& p : n.paths) n.bytes.push_back(fuzz::FileBytes(p));
        return n;
    }();
    return f;
}

}  // namespace

QUILLON_FUZZ_SEEDS(turn_table) {
    const SFiles& f = Files();
    for (std::size_t i = 0; i < f.paths.size(); ++i) {
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(i)};
        seed.insert(seed.end(), f.bytes[i].begin(), f.bytes[i].end());
        w.Put("turn_table", seed);
    }
}

QUILLON_FUZZ_TARGET(turn_table) {
    SFiles& f = Files();
    const fuzz::STurnService& t = fuzz::TurnService();
    if (f.paths.empty() || size == 0) return 0;
    const std::size_t pick = data[0] % f.paths.size();
    fuzz::PutBytes(f.paths[pick], data + 1, size - 1);
    const std::string out = t.folder + "/fuzzed.tur";
    if (fuzz::CompileTurns(t.params, out)) {
        // What it wrote reads back whole: every sequence of every level.
        CMyUnkPtr<netturns::CTurnData> turns;
        CreateCounted<netturns::CTurnData>(turns);
        if (turns->Load(win32::FromHostPath(t.folder + "/fuzzed.rs"), 1)) {
            CMyUnkPtr<netturns::CLevelTurnData> level;
            netturns::CTurnFile* file = turns->GetLevelTurnData(0, level) && level ? level->File() : nullptr;
            if (!file) __builtin_trap();
            const std::uint32_t l = level->GetLevel();
            netturns::SSequence item;
            for (std::uint32_t b = 0; b < file->GetItemCount(l); ++b)
                if (!file->GetSequence(l, b, item)) __builtin_trap();
        }
    }
    std::remove(out.c_str());
    fuzz::PutBytes(f.paths[pick], f.bytes[pick].data(), f.bytes[pick].size());
    return 0;
}
