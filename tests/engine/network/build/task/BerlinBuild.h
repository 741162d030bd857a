// berlin_adlershof's streets built by the network build task: the one-level
// settings over "streets.kvo" and the prohibited turns as a turns table.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/network/build/task/NetworkBuildTask.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/engine/network/build/task/BerlinSettings.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace tasktest {

using namespace netbuild;
using namespace netcfg;
using testsupport::TempDir;

inline const std::string kData = QUILLON_TEST_DATA_DIR "/streets/";

// berlin_adlershof's streets as "streets.kvo" in the folder, and the
// settings of a one-level build over it.
struct BerlinBuild {
    TempDir dir{"buildtask"};
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    buildtest::RecordingSink log;

    BerlinBuild() {
        auto table = shptable::Load(kData + "berlin_adlershof/streets", 0x200);
        shptable::Write(table, dir.File("streets"), 0x200, std::max(1, (table.rows + 7) / 8));
        CreateRoutingBuildSettings(s);
        CreateDrivingDirectionsSettings(dd);
        SetBerlinSettings(*s, dir.Win("streets.kvo"), u"ObjectID", u"kmh");
    }
    int Run(INetworkBuildPacket* packet = nullptr, const MessageTextLookup& messages = {}) {
        CMyUnkPtr<CNetworkBuildTask> task;
        EXPECT_TRUE(CreateNetworkBuildTask(task));
        return task->Run(*s, *dd, messages, &log, packet);
    }
    std::string Work(const std::string& name = {}) const { return dir.File("streets.rsx/" + name); }
    std::string Posts() const {
        std::string out;
        for (const auto& [level, code, text] : log.posts)
            out += std::to_string(level) + " " + std::to_string(code) + " " + testsupport::Narrow(text) + "\n";
        return out;
    }
};

// One turn of a turns table: its id, its streets' ids in travel order and
// whether the first street is travelled towards its end ("T") or start.
struct STurnRow {
    int id = 0;
    std::vector<std::string> streets;
    bool towardsEnd = true;
};

// The turns as a turns table (ID, SEQN, STREETID, DIR) at `path`: one
// record per street of a turn, the direction on its first.
inline void WriteTurnsTable(const std::string& path, const std::vector<STurnRow>& turns) {
    DBFHandle out = DBFCreate(path.c_str());
    ASSERT_TRUE(out) << path;
    DBFAddField(out, "ID", FTInteger, 9, 0);
    DBFAddField(out, "SEQN", FTInteger, 4, 0);
    DBFAddField(out, "STREETID", FTString, 12, 0);
    DBFAddField(out, "DIR", FTString, 1, 0);
    int row = 0;
    for (const STurnRow& t : turns)
        for (std::size_t k = 0; k < t.streets.size(); ++k, ++row) {
            DBFWriteIntegerAttribute(out, row, 0, t.id);
            DBFWriteIntegerAttribute(out, row, 1, static_cast<int>(k + 1));
            DBFWriteStringAttribute(out, row, 2, t.streets[k].c_str());
            DBFWriteStringAttribute(out, row, 3, k ? "" : (t.towardsEnd ? "T" : "F"));
        }
    DBFClose(out);
}

// Berlin's 23 prohibited turns as a turns table (ID, SEQN, STREETID, DIR):
// the first street travelled towards the turn's node. With `keep`, only the
// turns whose streets' records it keeps.
inline std::u16string WriteBerlinTurns(TempDir& dir, const std::function<bool(int record)>& keep = {}) {
    DBFHandle streets = DBFOpen((kData + "berlin_adlershof/streets.dbf").c_str(), "rb");
    DBFHandle turns = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
    EXPECT_TRUE(streets && turns);
    std::map<int, int> tnodeOf, recordOf;
    for (int r = 0; r < DBFGetRecordCount(streets); ++r) {
        const int id = DBFReadIntegerAttribute(streets, r, DBFGetFieldIndex(streets, "id"));
        tnodeOf[id] = DBFReadIntegerAttribute(streets, r, DBFGetFieldIndex(streets, "tnode"));
        recordOf[id] = r;
    }
    std::vector<STurnRow> rows;
    for (int r = 0; r < DBFGetRecordCount(turns); ++r) {
        const int from = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "from_seg"));
        const int to = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "to_seg"));
        const int node = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "node"));
        if (keep && (!keep(recordOf.at(from)) || !keep(recordOf.at(to)))) continue;
        rows.push_back({101 + r, {std::to_string(from), std::to_string(to)}, tnodeOf.at(from) == node});
    }
    DBFClose(streets);
    DBFClose(turns);
    WriteTurnsTable(dir.File("turns.dbf"), rows);
    return dir.Win("turns.dbf");
}

}  // namespace tasktest
