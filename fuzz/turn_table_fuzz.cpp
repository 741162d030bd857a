// The turn-table step over a built network (berlin_adlershof's streets):
// the first byte picks the file the rest replaces, 0 the turns table, 1-3
// the network's level files (topology, weights, weight columns); the turns
// are compiled into a turn file, which must read back whole.
#include <string>
#include <vector>

#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TurnService.h"

namespace {

const fuzz::SPickedFiles& Files() {
    static const fuzz::SPickedFiles f = [] {
        fuzz::SPickedFiles n;
        const fuzz::STurnService& t = fuzz::TurnService();
        if (!t.rs.empty())
            n.Keep({t.turns, t.folder + "/streets.tpc", t.folder + "/streets.wt2", t.folder + "/streets.wtc"});
        return n;
    }();
    return f;
}

}  // namespace

QUILLON_FUZZ_SEEDS(turn_table) { Files().Seeds(w, "turn_table"); }

QUILLON_FUZZ_TARGET(turn_table) {
    const fuzz::SPickedFiles& f = Files();
    const fuzz::STurnService& t = fuzz::TurnService();
    if (f.paths.empty() || size == 0) return 0;
    const std::size_t pick = f.Replace(data, size);
    const std::string out = t.folder + "/fuzzed.tur";
    if (fuzz::CompileTurns(t.params, out)) {
        // Every sequence of the level it wrote reads back.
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
    f.Restore(pick);
    return 0;
}
