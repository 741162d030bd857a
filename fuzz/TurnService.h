// berlin_adlershof's streets built as a one-level network with its
// prohibited turns ("turns.dbf") compiled into the network's turn file, once
// per process in the scratch folder: the network the turn targets work on.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/build/turntable/TurnTableCompiler.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/RoutableNetwork.h"

namespace fuzz {

struct STurnService {
    std::string folder;
    std::u16string rs;  // empty when the network could not be built
    netbuild::STurnTableParams params;
    std::string turns, turnFile;  // the turns table and the compiled turn file
};

inline bool CompileTurns(const netbuild::STurnTableParams& params, const std::string& turnFile) {
    try {
        netbuild::CTurnTableCompiler compiler;
        return compiler.Compile(params, win32::FromHostPath(turnFile));
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

inline STurnService& TurnService() {
    static STurnService s = [] {
        STurnService n;
        n.folder = ScratchFolder() + "/turnservice";
        std::filesystem::create_directories(n.folder);
        routetest::SRoutableOptions o;
        o.prohibitedTurns = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/prohibited_turns.dbf";
        try {
            n.rs = routetest::BuildRoutableNetwork(n.folder, "berlin_adlershof/streets", "streets", o);
        } catch (CException* e) {
            e->Delete();
            n.rs.clear();
        }
        n.turns = n.folder + "/turns.dbf";
        n.turnFile = n.folder + "/streets.tur";
        n.params.turnsTable = win32::FromHostPath(n.turns);
        n.params.fields = {u"ID", u"SEQN", u"STREETID", u"DIR"};
        n.params.fields.forward = u"T";
        n.params.fields.backward = u"F";
        n.params.streetIdField = u"id";
        n.params.descriptorPath = n.rs;
        if (!n.rs.empty() && !CompileTurns(n.params, n.turnFile)) n.rs.clear();
        return n;
    }();
    return s;
}

inline void PutBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Files of the network an input replaces, picked by its first byte, with
// their bytes as built (the seeds, and what each run puts back).
struct SPickedFiles {
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> bytes;

    void Keep(std::vector<std::string> files) {
        paths = std::move(files);
        for (const std::string& p : paths) bytes.push_back(FileBytes(p));
    }
    void Seeds(SeedWriter& w, const std::string& target) const {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(i)};
            seed.insert(seed.end(), bytes[i].begin(), bytes[i].end());
            w.Put(target, seed);
        }
    }
    // The rest of the input over the picked file; the pick.
    std::size_t Replace(const std::uint8_t* data, std::size_t size) const {
        const std::size_t pick = data[0] % paths.size();
        PutBytes(paths[pick], data + 1, size - 1);
        return pick;
    }
    void Restore(std::size_t pick) const { PutBytes(paths[pick], bytes[pick].data(), bytes[pick].size()); }
};

}  // namespace fuzz
