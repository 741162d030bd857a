/*
 * Follows turn restrictions from a dBASE table through CTurnRestrictionReader into a CTurnList,
 * and for two real street layers on through PlaceTurns and CTurnTableWriter to the finished turn
 * table and its queries. The small tests use six made-up streets and check record order,
 * directions, messages and failures. The real-data tests work out the expected records and
 * directed edges independently in SRealTurns, then compare them with what the reader, the turn
 * file and the turn queries return. StreetNetwork stands between them, mapping street records to
 * directed edges by a fixed rule. Tables must be written and closed before a reader runs over
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnPlacement.h"
#include "engine/network/build/turntable/TurnRestrictionReader.h"
#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "engine/network/weights/turns/TurnQueries.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// One table row is one segment of a turn. Rows with the same id belong together, and sequence,
// counted from 1, gives the segment's place.
struct SRow {
    long long id;
    int sequence;
    std::string street, direction;
};

// A turns table as a dBASE file: ID, SEQN, STREETID and, unless left out,
// DIR.
std::u16string WriteTurns(testsupport::TempDir& dir, const std::string& name, const std::vector<SRow>& rows,
                          bool withDirection = true) {
    DBFHandle dbf = DBFCreate(dir.File(name).c_str());
    EXPECT_TRUE(dbf);
    // The function returns a value, so a gtest ASSERT cannot be used here; the explicit return
    // keeps a null handle away from the calls below.
    if (!dbf) return {};
    // The ID is stored as a number of up to 15 digits and passes through a double, which is exact
    // up to 2^53. The largest ID used, 2^40, has 13 digits.
    DBFAddField(dbf, "ID", FTDouble, 15, 0);
    DBFAddField(dbf, "SEQN", FTInteger, 4, 0);
    DBFAddField(dbf, "STREETID", FTString, 12, 0);
    if (withDirection) DBFAddField(dbf, "DIR", FTString, 1, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        DBFWriteDoubleAttribute(dbf, row, 0, static_cast<double>(rows[r].id));
        DBFWriteIntegerAttribute(dbf, row, 1, rows[r].sequence);
        DBFWriteStringAttribute(dbf, row, 2, rows[r].street.c_str());
        if (withDirection) DBFWriteStringAttribute(dbf, row, 3, rows[r].direction.c_str());
    }
    // Closing writes out what the library still holds, so it has to happen before the path is
    // given to a reader.
    DBFClose(dbf);
    return dir.Win(name + ".dbf");
}

// Lower case on purpose: the table has these columns in upper case, and the reader finds them
// regardless. The forward and backward texts keep their defaults, which the tests meet as T and F.
STurnTableFields Fields() { return {u"id", u"seqn", u"streetid", u"dir"}; }

// A flat copy of one run's outcome, so that tests can compare whole results at once. A direction
// of -1 stands for a turn without one.
struct SRead {
    bool ok = false;
    std::map<std::uint64_t, std::pair<std::vector<std::int32_t>, int>> turns;  // records, direction
    std::vector<int> codes;
    std::vector<std::u16string> texts;
};

SRead Read(const std::u16string& streets, const std::u16string& turns, const std::u16string& streetId,
           buildtest::RecordingSink* sink, const STurnTableFields& fields = Fields(), StopSignal stop = {}) {
    CTurnRestrictionReader reader(streets, sink, std::move(stop));
    SRead out;
    out.ok = reader.Run(turns, streetId, fields);
    CMyUnkPtr<CTurnList> list;
    // GetResult must agree with Run: a failed run hands out no list, and the loop below then does
    // nothing.
    EXPECT_EQ(reader.GetResult(list), out.ok);
    for (std::uint32_t i = 0; list && i < list->GetCount(); ++i) {
        CMyUnkPtr<CTurnRecordList> t;
        EXPECT_TRUE(list->GetAt(i, t));
        std::int32_t d = -1;
        if (!t->GetDirection(&d)) d = -1;
        // The map would silently overwrite a repeated ID, so a turn that appears twice in the list
        // is caught here.
        EXPECT_EQ(out.turns.count(t->GetTurnId()), 0u);
        out.turns[t->GetTurnId()] = {t->Records(), d};
    }
    if (sink)
        for (const auto& [level, code, text] : sink->posts) {
            // The sink is not cleared, so posts from earlier runs with the same sink are copied
            // again. Tests that expect an exact list of codes need a sink without old posts.
            out.codes.push_back(code);
            out.texts.push_back(text);
        }
    return out;
}

using Turns = std::map<std::uint64_t, std::pair<std::vector<std::int32_t>, int>>;

// Six streets; "ab12" is street record 1.
struct Streets {
    testsupport::TempDir dir{"turnreader"};
    std::u16string path;
    Streets() {
        // Record numbers follow the order of the values: "10" is 0, "ab12" is 1, "12" is 2 and so
        // on to "15", which is 5.
        buildtest::WriteTable(dir, "streets", {{"sid", true, {"10", "ab12", "12", "13", "14", "15"}}}, 4);
        path = dir.Win("streets.kvo");
    }
};

}  // namespace

TEST(TurnRestrictionReader, TurnsInSequenceOrderWithTheirDirection) {
    Streets s;
    buildtest::RecordingSink sink;
    // Rows out of order; a 64-bit turn ID; "AB12" matches "ab12"; the
    // direction text compared without case, on the first segment only.
    const auto turns = WriteTurns(s.dir, "turns",
                                  {{7, 2, "AB12", "T"},
                                   {7, 1, "10", "t"},
                                   {1ll << 40, 3, "14", ""},
                                   {1ll << 40, 1, "12", "f"},
                                   {1ll << 40, 2, "13", "T"},
                                   {9, 1, "15", "x"},
                                   {9, 2, "15", ""}});
    const SRead r = Read(s.path, turns, u"SID", &sink);
    ASSERT_TRUE(r.ok);
    // Turn 7 has its segments put in order, 0 then 1, with direction 1 from "t". Turn 2^40 takes 0
    // from "f" on its first segment and ignores the "T" on its second. Turn 9 uses record 5 twice,
    // and its "x" matches neither text, which leaves it without a direction.
    EXPECT_EQ(r.turns, (Turns{{7, {{0, 1}, 1}}, {9, {{5, 5}, -1}}, {1ull << 40, {{2, 3, 4}, 0}}}));
    EXPECT_TRUE(r.codes.empty());

    // Without the direction field every turn has none; other direction
    // texts can be named.
    const SRead n = Read(s.path, WriteTurns(s.dir, "nodir", {{7, 1, "10", ""}, {7, 2, "12", ""}}, false), u"sid",
                         &sink);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.turns, (Turns{{7, {{0, 2}, -1}}}));
    STurnTableFields yes = Fields();
    yes.forward = u"Y";
    yes.backward = u"N";
    // Once the texts are replaced, "n" is matched against N without regard to case and gives
    // direction 0.
    const SRead y = Read(s.path, WriteTurns(s.dir, "yn", {{7, 1, "10", "n"}, {7, 2, "12", ""}}), u"sid", &sink, yes);
    EXPECT_EQ(y.turns, (Turns{{7, {{0, 2}, 0}}}));
}

TEST(TurnRestrictionReader, SequenceErrorsAreReportedAndTheTurnsBuilt) {
    Streets s;
    buildtest::RecordingSink sink;
    // Turn 1: 1, 2, 2 (the third key where 3 was expected). Turn 2: 2, 3.
    const auto turns = WriteTurns(
        s.dir, "turns",
        {{1, 1, "10", "T"}, {1, 2, "12", ""}, {1, 2, "13", ""}, {2, 2, "14", ""}, {2, 3, "15", ""}});
    const SRead r = Read(s.path, turns, u"sid", &sink);
    ASSERT_TRUE(r.ok);
    // Wrong numbers do not cost a turn any segment: turn 1 keeps all three records although two of
    // them carry sequence 2.
    EXPECT_EQ(r.turns, (Turns{{1, {{0, 2, 3}, 1}}, {2, {{4, 5}, -1}}}));
    // Turn 1 has one wrong row. Turn 2 starts at 2 where 1 was expected and goes on with 3 where 2
    // was expected, so both its rows count, giving three details and a total of 3 records.
    EXPECT_EQ(r.codes, (std::vector<int>{2007, 2007, 2007, 2010}));
    EXPECT_EQ(r.texts[0], u"Turns: Incorrect Sequence Number in turn ID=1 with segment ID=13");
    EXPECT_EQ(r.texts[1], u"Turns: Incorrect Sequence Number in turn ID=2 with segment ID=14");
    EXPECT_EQ(r.texts[2], u"Turns: Incorrect Sequence Number in turn ID=2 with segment ID=15");
    EXPECT_EQ(r.texts[3], u"Incorrect format of turns table: 3 records. Check that all turns have unique turn ID and "
                          u"correct sequence number.");

    // Twelve errors with a limit of 10: nine details, then the count.
    std::vector<SRow> rows;
    // Every turn has a single row numbered 2 instead of 1, which makes exactly one error per turn.
    for (int t = 0; t < 12; ++t) rows.push_back({100 + t, 2, "10", ""});
    // A new sink, because the first one already holds four posts that would use up part of the
    // limit and appear in the codes.
    buildtest::RecordingSink limited;
    const SRead l = Read(s.path, WriteTurns(s.dir, "twelve", rows), u"sid", &limited);
    ASSERT_TRUE(l.ok);
    std::vector<int> expected(9, 2007);
    expected.push_back(2010);
    EXPECT_EQ(l.codes, expected);
    // The total counts all 12 errors, including the three whose details were held back. The first
    // 44 characters end just after "records."
    EXPECT_EQ(l.texts.back().substr(0, 44), u"Incorrect format of turns table: 12 records.");
    EXPECT_EQ(l.turns.size(), 12u);
}

TEST(TurnRestrictionReader, TurnsWithAMissingStreetAreLeftOut) {
    Streets s;
    buildtest::RecordingSink sink;
    const auto turns =
        WriteTurns(s.dir, "turns", {{1, 1, "10", "T"}, {1, 2, "99", ""}, {2, 1, "12", "F"}, {2, 2, "13", ""}});
    const SRead r = Read(s.path, turns, u"sid", &sink);
    ASSERT_TRUE(r.ok);
    // One unknown street removes the whole turn, its valid first segment included. A shortened
    // turn would forbid a different movement.
    EXPECT_EQ(r.turns, (Turns{{2, {{2, 3}, 0}}}));
    EXPECT_EQ(r.codes, (std::vector<int>{2008, 2009}));
    EXPECT_EQ(r.texts[0], u"Turns: Segment ID=99 of turn ID=1 can not be found in streets table.");
    EXPECT_EQ(r.texts[1], u"Incorrect records were found in Turns table: 1 records");

    // No sink: the same turns, nothing said.
    EXPECT_EQ(Read(s.path, turns, u"sid", nullptr).turns, r.turns);
}

TEST(TurnRestrictionReader, MissingFieldsTablesAndStopsFail) {
    Streets s;
    buildtest::RecordingSink sink;
    const auto turns = WriteTurns(s.dir, "turns", {{1, 1, "10", "T"}, {1, 2, "12", ""}});
    STurnTableFields noSequence = Fields();
    // The start of a column name is not enough: SEQ does not find SEQN.
    noSequence.sequence = u"SEQ";
    EXPECT_FALSE(Read(s.path, turns, u"sid", &sink, noSequence).ok);
    EXPECT_FALSE(Read(s.path, turns, u"streetid", &sink).ok);                  // not a streets field
    EXPECT_FALSE(Read(s.path, s.dir.Win("none.dbf"), u"sid", &sink).ok);       // no turns table
    EXPECT_FALSE(Read(s.dir.Win("none.kvo"), turns, u"sid", &sink).ok);        // no streets table
    // The turns table does have a STREETID column, so the missing geometry is what makes this run
    // fail.
    EXPECT_FALSE(Read(turns, turns, u"streetid", &sink, Fields()).ok);         // streets without geometry
    // A stop signal that returns true ends the run as a failure, with no result list.
    EXPECT_FALSE(Read(s.path, turns, u"sid", &sink, Fields(), [] { return true; }).ok);
    // None of these failures posts a message; the return value is the sole sign. The last run
    // shows that the same input succeeds once the stop signal returns false.
    EXPECT_TRUE(sink.posts.empty());
    EXPECT_TRUE(Read(s.path, turns, u"sid", &sink, Fields(), [] { return false; }).ok);
}

namespace {

std::string Source(const char* layer) { return std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + layer; }

// One-level network over a streets layer: directed edge 2 r for record r
// travelled from its first end, 2 r + 1 backwards.
class StreetNetwork final : public CTurnPlacementNetworkI, public CTurnPlacementLevelI {
public:
    struct Street {
        std::uint32_t from, to;
        bool forward = true, backward = true;
    };
    std::vector<Street> streets;

    // The object serves as both the network and its one level, which is why GetLevel(0) returns
    // the object itself.
    std::uint32_t GetLevelCount() override { return 1; }
    CTurnPlacementLevelI* GetLevel(std::uint32_t l) override { return l == 0 ? this : nullptr; }
    // A closed street still maps and returns true; that it cannot be used is told through passable
    // alone. False is kept for records outside the street list.
    bool MapRecord(std::int32_t record, int direction, std::int32_t* edge, bool* passable) override {
        if (record < 0 || static_cast<std::size_t>(record) >= streets.size()) return false;
        const Street& s = streets[static_cast<std::size_t>(record)];
        *edge = 2 * record + (direction == 1 ? 0 : 1);
        *passable = direction == 1 ? s.forward : s.backward;
        return true;
    }
    bool GetJunctions(std::int32_t edge, std::uint32_t* start, std::uint32_t* end) override {
        // The test for negative values has to come first: -1 / 2 is 0 in C++, so edge -1 would
        // otherwise pass as street 0.
        if (edge < 0 || static_cast<std::size_t>(edge / 2) >= streets.size()) return false;
        // Edge 5 belongs to street 5 / 2 = 2. Being odd, it runs backwards, so it starts at the
        // street's to junction and ends at from.
        const Street& s = streets[static_cast<std::size_t>(edge / 2)];
        *start = edge % 2 ? s.to : s.from;
        *end = edge % 2 ? s.from : s.to;
        return true;
    }
    bool MapToNextLevel(std::int32_t, std::int32_t*, double*, double*) override { return false; }
};

// A real layer with its restrictions written as a turns table: the
// streets table, the turns table's rows, each turn's streets records with
// its direction, and its directed edges in travel order (worked out here
// from the shared junctions).
struct SRealTurns {
    // Declared first because the constructor and Read write their tables into this directory, and
    // it must outlive the readers that use those paths.
    testsupport::TempDir dir;
    std::u16string streets, table;
    Turns records;
    std::map<std::uint64_t, std::vector<std::int32_t>> edges;
    StreetNetwork network;

    SRealTurns(const char* name, const char* layer, const char* from, const char* to) : dir(name) {
        // This local table hides the member of the same name, which stays empty until Read writes
        // the turns table.
        auto table = shptable::Load(Source(layer), 0x200);
        // The last argument is the row count divided by 8 and rounded up, but at least 1: 17 rows
        // give 3, and an empty layer gives 1 instead of 0.
        shptable::Write(table, dir.File("streets"), 0x200, std::max(1, (table.rows + 7) / 8));
        streets = dir.Win("streets.kvo");
        DBFHandle dbf = DBFOpen((Source(layer) + ".dbf").c_str(), "rb");
        EXPECT_TRUE(dbf);
        if (!dbf) return;
        const int id = DBFGetFieldIndex(dbf, "id"), f = DBFGetFieldIndex(dbf, from), t = DBFGetFieldIndex(dbf, to);
        // A layer without one of these columns yields index -1, and the corresponding direction
        // then counts as open on every street. Where the column exists, a negative cost closes
        // that direction.
        const int cost = DBFGetFieldIndex(dbf, "cost"), reverse = DBFGetFieldIndex(dbf, "rev_cost");
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
            // The row number in the source file is used as the record number, so the copy written
            // above has to keep the rows in the same order.
            byId[DBFReadIntegerAttribute(dbf, r, id)] = r;
            network.streets.push_back({static_cast<std::uint32_t>(DBFReadIntegerAttribute(dbf, r, f)),
                                       static_cast<std::uint32_t>(DBFReadIntegerAttribute(dbf, r, t)),
                                       cost < 0 || DBFReadDoubleAttribute(dbf, r, cost) >= 0,
                                       reverse < 0 || DBFReadDoubleAttribute(dbf, r, reverse) >= 0});
        }
        DBFClose(dbf);
    }

    // A turn over streets (by id), the first travelled towards the
    // junction it shares with the second; with a direction text or none.
    void AddTurn(std::uint64_t turn, const std::vector<int>& ids, bool withDirection) {
        const auto& s = network.streets;
        auto record = [&](int k) { return byId.at(ids[static_cast<std::size_t>(k)]); };
        const auto& a = s[static_cast<std::size_t>(record(0))];
        const auto& b = s[static_cast<std::size_t>(record(1))];
        // The first street's to end wins if it touches the second street at either end; otherwise
        // its from end is taken without a check. For streets 1-2 and 3-2 the shared junction is 2,
        // so the first is travelled forward as edge 2 r; for 2-1 and 2-3 it is 2 again, but the
        // first runs backwards as 2 r + 1.
        const std::uint32_t shared = a.to == b.from || a.to == b.to ? a.to : a.from;
        const bool forward = a.to == shared;
        auto& [recs, direction] = records[turn];
        direction = withDirection ? (forward ? 1 : 0) : -1;
        auto& e = edges[turn];
        e.push_back(2 * record(0) + (forward ? 0 : 1));
        std::uint32_t at = shared;
        for (int k = 0; k < static_cast<int>(ids.size()); ++k) {
            recs.push_back(record(k));
            rows.push_back({static_cast<long long>(turn), k + 1, std::to_string(ids[static_cast<std::size_t>(k)]),
                            k == 0 && withDirection ? (forward ? "T" : "F") : ""});
            if (k == 0) continue;
            const auto& x = s[static_cast<std::size_t>(record(k))];
            // at is the junction reached so far. A street that begins there is travelled along its
            // own direction and leaves at its to end; otherwise it is taken as running backwards
            // and leaves at its from end.
            const bool along = x.from == at;
            e.push_back(2 * record(k) + (along ? 0 : 1));
            at = along ? x.to : x.from;
        }
    }

    // All readable turns; the table is written first.
    CMyUnkPtr<CTurnList> Read(buildtest::RecordingSink* sink) {
        table = WriteTurns(dir, "turns", rows);
        CTurnRestrictionReader reader(streets, sink, {});
        EXPECT_TRUE(reader.Run(table, u"ID", Fields()));
        CMyUnkPtr<CTurnList> all;
        EXPECT_TRUE(reader.GetResult(all));
        return all;
    }

    std::vector<SRow> rows;
    std::map<int, std::int32_t> byId;  // street id: record
};

// Berlin-Adlershof's 23 prohibited turns (from and to street at a node).
// A u-turn's two streets are one: the first goes towards the node.
void LoadBerlin(SRealTurns& b) {
    DBFHandle dbf = DBFOpen((Source("berlin_adlershof/prohibited_turns") + ".dbf").c_str(), "rb");
    // A failed ASSERT leaves just this function, so the test checks the number of loaded turns
    // afterwards.
    ASSERT_TRUE(dbf);
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        const int from = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg"));
        const int to = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg"));
        const auto node = static_cast<std::uint32_t>(DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node")));
        // The layer supplies no turn ID here, so one is made from the row: row 0 becomes turn 101.
        const auto id = static_cast<std::uint64_t>(r + 101);
        const auto rf = b.byId.at(from), rt = b.byId.at(to);
        const auto& sf = b.network.streets[static_cast<std::size_t>(rf)];
        const auto& st = b.network.streets[static_cast<std::size_t>(rt)];
        const bool forward = sf.to == node;
        b.records[id] = {{rf, rt}, forward ? 1 : 0};
        // A u-turn uses one street both ways. For a street from 3 to 8 turned at 8, the first edge
        // is 2 r and the second 2 r + 1; turned at 3, it is the other way round.
        b.edges[id] = {2 * rf + (forward ? 0 : 1), 2 * rt + (st.from == node ? 0 : 1)};
        // Second segments first: the reader orders a turn's records.
        b.rows.insert(b.rows.begin(), {static_cast<long long>(id), 2, std::to_string(to), ""});
        b.rows.push_back({static_cast<long long>(id), 1, std::to_string(from), forward ? "T" : "F"});
    }
    DBFClose(dbf);
}

// The pgRouting sample's 5 restrictions over edges e1-e3, without
// direction.
void LoadPgRouting(SRealTurns& p) {
    DBFHandle dbf = DBFOpen((Source("pgrouting_sample/restrictions") + ".dbf").c_str(), "rb");
    ASSERT_TRUE(dbf);
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::vector<int> ids;
        // The number of edges is read per row, so just the filled columns are used: a row with two
        // edges takes e1 and e2 and leaves e3 alone.
        for (int k = 0; k < DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "nedges")); ++k)
            ids.push_back(DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, ("e" + std::to_string(k + 1)).c_str())));
        p.AddTurn(static_cast<std::uint64_t>(DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "id"))), ids, false);
    }
    DBFClose(dbf);
}

// Brings a list into the same form as SRealTurns::records, so that one comparison covers IDs,
// records and directions.
Turns TurnsOf(const CTurnList& list) {
    Turns out;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        CMyUnkPtr<CTurnRecordList> t;
        EXPECT_TRUE(list.GetAt(i, t));
        std::int32_t d = -1;
        if (!t->GetDirection(&d)) d = -1;
        out[t->GetTurnId()] = {t->Records(), d};
    }
    return out;
}

// The turn queries over the written file: for every directed edge b, the
// turns starting with (a, b) are exactly the restrictions whose first two
// edges those are; walking a restriction's remaining edges completes it,
// and a different last edge does not.
void CheckTurnQueries(testsupport::TempDir& dir, const std::map<std::uint64_t, std::vector<std::int32_t>>& expected,
                      std::int32_t edges) {
    CMyUnkPtr<netturns::CTurnData> data;
    CreateCounted<netturns::CTurnData>(data);
    // Reads from the directory that CheckTurnTable had the writer fill, so the writer must have
    // run before this.
    ASSERT_TRUE(data->Load(dir.Win("net.tpc"), 1));
    CMyUnkPtr<netturns::CLevelTurnData> level;
    ASSERT_TRUE(data->GetLevelTurnData(0, level));
    netturns::CLevelTurnQueries queries(level);
    std::map<std::int32_t, std::set<std::int32_t>> startsAt;
    // Keyed by the second edge, with the first edges as a set, because several restrictions may
    // begin with the same pair.
    for (const auto& [id, e] : expected) startsAt[e[1]].insert(e[0]);
    for (std::int32_t b = 0; b < edges; ++b) {
        bool found = false;
        CMyUnkPtr<netturns::CTurnStartList> list;
        // Runs over every directed edge, also those with no turn. There startsAt[b] is an empty
        // set, so a start that should not exist fails the comparison too.
        ASSERT_TRUE(queries.FindTurnStarts(static_cast<std::uint32_t>(b), 0, &found, list));
        std::set<std::int32_t> seconds;
        if (found) {
            for (const auto& entry : list->Entries()) seconds.insert(static_cast<std::int32_t>(entry.second));
        }
        EXPECT_EQ(seconds, startsAt[b]) << "edge " << b;
    }
    for (const auto& [id, e] : expected) {
        SCOPED_TRACE(id);
        bool found = false;
        CMyUnkPtr<netturns::CTurnStartList> list;
        ASSERT_TRUE(queries.FindTurnStarts(static_cast<std::uint32_t>(e[1]), 0, &found, list));
        ASSERT_TRUE(found);
        // The first pass walks the true edges. The second, made just for turns over more than two
        // edges, changes the last one. Each pass looks up a new cursor, because Advance moves it
        // on.
        for (int wrong = 0; wrong < (e.size() > 2 ? 2 : 1); ++wrong) {
            int kind = 0;
            CMyUnkPtr<netturns::CTurnSequenceI> cursor;
            ASSERT_TRUE(list->Lookup(static_cast<std::uint32_t>(e[0]), &kind, cursor));
            ASSERT_NE(kind, 0);
            int state = -1;
            // The walk begins with the second edge, although it was already used to find the list;
            // the first edge is spent in Lookup. Edges {5, 8, 16} are thus fed as 8, then 16.
            for (std::size_t k = 1; k < e.size(); ++k) {
                // Adding the number of directed edges gives a value beyond the last valid edge, so
                // it cannot match another restriction by chance.
                const std::int32_t edge = wrong && k + 1 == e.size() ? e[k] + edges : e[k];
                ASSERT_TRUE(cursor->Advance(edge, &state));
                // The state in between is checked just where the next edge differs from this one;
                // a turn that repeats an edge at this point is judged by its final state alone.
                if (k + 1 < e.size() && e[k + 1] != e[k]) {
                    EXPECT_EQ(state, netturns::kTurnContinues) << k;
                }
            }
            EXPECT_EQ(state, wrong ? netturns::kTurnNoMatch : netturns::kTurnComplete);
        }
    }
}

// Places the turns, writes the turn table and checks, for every directed
// edge, that the turn file lists exactly the turns passing it, and for
// every turn its edges and the edge pair it starts with. `expected` holds
// each turn's directed edges in travel order.
void CheckTurnTable(const CTurnList& turns, StreetNetwork& network,
                    const std::map<std::uint64_t, std::vector<std::int32_t>>& expected) {
    buildtest::RecordingSink sink;
    // Any post would mean that a turn could not be placed, so the sink has to stay empty for the
    // checks below to make sense.
    auto levels = PlaceTurns(turns, network, &sink);
    EXPECT_TRUE(sink.posts.empty());
    ASSERT_EQ(levels.size(), 1u);
    // Every turn is expected to yield two placed entries on the level, and the index below has the
    // same number of rows.
    EXPECT_EQ(levels[0].size(), 2 * expected.size());
    testsupport::TempDir dir("turnplaced");
    // The levels are moved into the writer and must not be read after this. The function groups
    // edges by 64: edges 0 to 63 give 0 and edge 64 gives 1.
    CTurnTableWriter writer(std::move(levels), [](std::int32_t e) { return static_cast<std::uint32_t>(e) / 64; });
    writer.Write(dir.Win("net.tur"));
    CIdRecordTable index;
    BuildTurnIndex(writer.TurnIndex(), turns, index);
    ASSERT_EQ(index.GetCount(), static_cast<int>(2 * expected.size()));
    // The turn file knows turns by number, the expected data by ID. Both numbers of a turn lead
    // back to the same ID here.
    std::map<std::uint32_t, std::uint64_t> idOfNumber;
    for (int i = 0; i < index.GetCount(); ++i) {
        std::uint64_t id = 0;
        std::int32_t level = -1, number = -1;
        ASSERT_TRUE(index.GetAt(i, &id, &level, &number));
        EXPECT_EQ(level, 0);
        idOfNumber[static_cast<std::uint32_t>(number)] = id;
    }
    netturns::CTurnFile file;
    file.Open(dir.Win("net.tur"));
    // Sets, so a turn that passes an edge twice is still expected once for that edge.
    std::map<std::int32_t, std::set<std::uint64_t>> byEdge;
    for (const auto& [id, edges] : expected)
        for (std::int32_t e : edges) byEdge[e].insert(id);
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(2 * network.streets.size()); ++e) {
        std::set<std::uint64_t> listed;
        for (std::uint32_t number : file.FindList(0, static_cast<std::uint32_t>(e))) listed.insert(idOfNumber.at(number));
        // Both directions of the comparison matter: a missing turn would let a banned movement
        // through, and an extra one would ban a permitted one.
        EXPECT_EQ(listed, byEdge[e]) << "edge " << e;
    }
    for (const auto& [id, edges] : expected) {
        SCOPED_TRACE(id);
        bool found = false;
        for (const auto& r : file.FindStarts(0, static_cast<std::uint32_t>(edges[1]))) {
            // Turns that share a second edge are returned together, so entries with the flag set,
            // another first edge or another turn ID are passed over.
            if (r.flag || r.second != static_cast<std::uint32_t>(edges[0]) || idOfNumber.at(r.value) != id) continue;
            // The kind checked next is 2 for a turn such as {5, 8, 16} and 1 for a two-edge turn.
            // It is also 1 where the second and third edges are the same; the size test comes
            // first so that edges[2] is read only if it exists.
            found = true;
            // A turn over more than two edges is never a plain pair ban.
            EXPECT_EQ(r.kind, edges.size() > 2 && edges[1] != edges[2] ? 2 : 1);
            netturns::SSequence s;
            ASSERT_TRUE(file.GetSequence(0, r.value, s));
            EXPECT_EQ(s.entries, edges);
        }
        // Without this the loop above could skip every entry and the turn would pass unchecked.
        EXPECT_TRUE(found);
    }
    CheckTurnQueries(dir, expected, 2 * static_cast<std::int32_t>(network.streets.size()));
}

}  // namespace

// Berlin's turns read with their records and directions; the 8 turns
// between two streets go to the turn pair file, the 15 u-turns stay
// (street 510 twice, at either end); placed, every edge lists its turns.
TEST(TurnRestrictionReader, BerlinProhibitedTurns) {
    SRealTurns berlin("turnberlin", "berlin_adlershof/streets", "fnode", "tnode");
    // Fills both the expected data and the table rows, so it has to precede Read.
    LoadBerlin(berlin);
    ASSERT_EQ(berlin.records.size(), 23u);
    buildtest::RecordingSink sink;
    const auto all = berlin.Read(&sink);
    EXPECT_EQ(TurnsOf(*all), berlin.records);
    CTurnList usable(&sink);
    // With the flag set, the 8 two-street turns go and 15 remain. Without it all 23 stay, which
    // also shows that no turn here is dropped for ending with another.
    usable.Filter(*all, nullptr, {}, true);
    EXPECT_EQ(usable.GetCount(), 15u);
    usable.Filter(*all, nullptr, {}, false);
    EXPECT_EQ(usable.GetCount(), 23u);
    EXPECT_TRUE(sink.posts.empty());
    // The second Filter call replaced the first result, so the full set of 23 turns is placed,
    // matching berlin.edges.
    CheckTurnTable(usable, berlin.network, berlin.edges);
}

// The pgRouting sample's restrictions; one over edges 3, 5 and 9, which
// are open only towards 10 (edge 3) and towards 11 (edge 5).
TEST(TurnRestrictionReader, PgRoutingSampleRestrictions) {
    SRealTurns pgr("turnpgr", "pgrouting_sample/edges", "source", "target");
    LoadPgRouting(pgr);
    ASSERT_EQ(pgr.records.size(), 5u);
    EXPECT_EQ(pgr.records[4].first, (std::vector<std::int32_t>{2, 4, 8}));
    // Record 2 is travelled backwards and records 4 and 8 forwards, which gives edges 5, 8 and 16.
    EXPECT_EQ(pgr.edges[4], (std::vector<std::int32_t>{2 * 2 + 1, 2 * 4, 2 * 8}));
    buildtest::RecordingSink sink;
    const auto all = pgr.Read(&sink);
    EXPECT_EQ(TurnsOf(*all), pgr.records);
    EXPECT_TRUE(sink.posts.empty());
    CTurnList usable;
    usable.Filter(*all, nullptr, {}, false);
    ASSERT_EQ(usable.GetCount(), 5u);
    CheckTurnTable(usable, pgr.network, pgr.edges);

    // The 3-5-9 restriction alone is what the turn table needs.
    usable.Filter(*all, nullptr, {}, true);
    // The other four restrictions are plain pairs of two streets and drop out; the one over three
    // streets is left.
    ASSERT_EQ(usable.GetCount(), 1u);
    // The expected map is cut down to turn 4, because the check demands that the file list exactly
    // the turns it is given.
    CheckTurnTable(usable, pgr.network, {{4, pgr.edges[4]}});

    // With edge 5 closed towards 11 the restriction cannot be joined.
    pgr.network.streets[4].forward = false;
    const auto levels = PlaceTurns(usable, pgr.network, &sink);
    // The level itself is still returned, just without any placed turn.
    EXPECT_TRUE(levels[0].empty());
    std::vector<int> codes;
    for (const auto& [level, code, text] : sink.posts) codes.push_back(code);
    // One 2020 line is posted for each of the three segments, and the total with 2017 comes last.
    // The sink was empty before, so posts[2] is the first segment.
    EXPECT_EQ(codes, (std::vector<int>{2018, 2019, 2020, 2020, 2020, 2017}));
    // Direction=0 agrees with record 2 being travelled backwards, although the turn was read
    // without a direction.
    EXPECT_EQ(std::get<2>(sink.posts[2]), u" Sequence number=0 Streets object ID=2, Direction=0");
    EXPECT_EQ(std::get<2>(sink.posts.back()),
              u"Complex turns: 1 of 1 turns can not be used due to problems with connectivity.");
}
