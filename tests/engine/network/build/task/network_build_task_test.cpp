// The network build task over real streets: the whole build from the two
// settings objects, the work folder beside the output, the shields table,
// the restart from a build control file and the emptying of the folder.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/network/build/task/NetworkBuildTask.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "engine/network/build/turntable/TurnNetwork.h"
#include "engine/network/build/turntable/TurnTableCompiler.h"
#include "engine/network/weights/turns/TurnQueries.h"
#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "shapefil.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/config/settings/TableText.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"
#include "tests/engine/network/build/task/BerlinBuild.h"

using namespace netbuild;
using namespace netcfg;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

using tasktest::BerlinBuild;
using tasktest::kData;
using tasktest::WriteBerlinTurns;


// The bytes of every regular file below a folder, by relative path.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), folder).string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

bool HasStatus(const buildtest::RecordingSink& log, const std::string& prefix) {
    for (const auto& [level, code, text] : log.posts)
        if (level == 0 && testsupport::Narrow(text).rfind(prefix, 0) == 0) return true;
    return false;
}

// Sets or clears the immutable flag (which even root cannot delete past);
// false where the file system refuses it.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(NetworkBuildTask, BuildsBerlinWithDescriptorBesideTheOutput) {
    BerlinBuild b;
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    // The descriptor beside the output, the network in the work folder
    // beside it, the builder's own temporary folder gone.
    EXPECT_TRUE(fs::exists(b.dir.File("streets.rs")));
    EXPECT_TRUE(fs::exists(b.Work("streets.tpc")));
    EXPECT_TRUE(fs::exists(b.Work("streets.wt2")));
    EXPECT_FALSE(fs::exists(b.Work("$R_TEMP$")));
    CNetworkDescriptor descriptor;
    descriptor.Load(b.dir.Win("streets.rs").c_str());
    ASSERT_EQ(descriptor.GetLevelCount(), 1);
    LPCWSTR id = nullptr, href = nullptr;
    ASSERT_TRUE(descriptor.GetSource(0, &id, &href));
    EXPECT_EQ(testsupport::Narrow(href), testsupport::Narrow(b.dir.Win("streets.kvo")));
    // Without a turns table the turn step writes nothing, and the two
    // descriptors are the same.
    EXPECT_FALSE(fs::exists(b.Work("streets.tur")));
    EXPECT_FALSE(fs::exists(b.Work("shields.kvo")));
}


TEST(NetworkBuildTask, BuildsTheTurnTableOfBerlinsProhibitedTurns) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    ASSERT_TRUE(fs::exists(b.Work("streets.tur"))) << b.Posts();
    netturns::CTurnFile file;
    file.Open(b.dir.Win("streets.rsx/streets.tur"));
    ASSERT_EQ(file.GetLevelCount(), 1u);
    // The 8 turns between two streets are simple pair bans that the
    // turn pair file holds; the 15 u-turns stay, each in two forms.
    EXPECT_EQ(file.GetItemCount(0), 30u);
    EXPECT_TRUE(fs::exists(b.dir.File("streets.rs")));

    // Each u-turn, on the built network's directed edges: arriving at the
    // node on the street and leaving on the same street is banned, and the
    // turn queries find exactly that.
    auto network = OpenTurnNetwork(b.dir.Win("streets.rs"));
    CTurnPlacementLevelI* level = network->GetLevel(0);
    DBFHandle streets = DBFOpen((kData + "berlin_adlershof/streets.dbf").c_str(), "rb");
    DBFHandle turns = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
    std::map<int, int> recordOf;
    for (int r = 0; r < DBFGetRecordCount(streets); ++r) recordOf[DBFReadIntegerAttribute(streets, r, 0)] = r;
    CMyUnkPtr<netturns::CTurnData> data;
    CreateCounted<netturns::CTurnData>(data);
    ASSERT_TRUE(data->Load(b.dir.Win("streets.rsx/streets.tpc"), 1));
    CMyUnkPtr<netturns::CLevelTurnData> turnLevel;
    ASSERT_TRUE(data->GetLevelTurnData(0, turnLevel));
    netturns::CLevelTurnQueries queries(turnLevel);
    int uturns = 0;
    for (int r = 0; r < DBFGetRecordCount(turns); ++r) {
        const int from = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "from_seg"));
        if (from != DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "to_seg"))) continue;
        ++uturns;
        const int node = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "node"));
        const int record = recordOf.at(from);
        const bool towards = DBFReadIntegerAttribute(streets, record, DBFGetFieldIndex(streets, "tnode")) == node;
        std::int32_t in = -1, out = -1;
        bool passable = false;
        ASSERT_TRUE(level->MapRecord(record, towards ? 1 : 0, &in, &passable));
        ASSERT_TRUE(level->MapRecord(record, towards ? 0 : 1, &out, &passable));
        bool found = false;
        CMyUnkPtr<netturns::CTurnStartList> list;
        ASSERT_TRUE(queries.FindTurnStarts(static_cast<std::uint32_t>(out), 0, &found, list));
        ASSERT_TRUE(found) << "street " << from;
        int kind = 0;
        CMyUnkPtr<netturns::CTurnSequenceI> cursor;
        ASSERT_TRUE(list->Lookup(static_cast<std::uint32_t>(in), &kind, cursor));
        ASSERT_EQ(kind, 1) << "street " << from;
        int state = -1;
        ASSERT_TRUE(cursor->Advance(out, &state));
        EXPECT_EQ(state, netturns::kTurnComplete) << "street " << from;
        // Arriving the other way round is no turn of the table.
        ASSERT_TRUE(list->Lookup(static_cast<std::uint32_t>(out), &kind, cursor));
        EXPECT_EQ(kind, 0);
    }
    EXPECT_EQ(uturns, 15);
    DBFClose(streets);
    DBFClose(turns);
}

// A turns table without an object-id field cannot be matched to the
// streets: the build fails in the builder's turn step with code 185 and
// writes neither a descriptor nor a turn table, rather than a network
// silently without the restrictions.
TEST(NetworkBuildTask, TurnsTableWithoutObjectIdFieldFailsTheBuild) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    EXPECT_EQ(b.Run(), 0);
    EXPECT_NE(b.Posts().find(" 185 "), std::string::npos) << b.Posts();
    EXPECT_FALSE(fs::exists(b.dir.File("streets.rs")));
    EXPECT_FALSE(fs::exists(b.Work("streets.tur")));
}

// Turn time domains: one u-turn restricted by an "R" record, one by a "T"
// record; the turn weight file of the level holds TurnRestriction 0 for
// the first one's two level turns and 1 for every other.
TEST(NetworkBuildTask, TurnTimeDomainsGiveTheLevelsTurnWeights) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    std::vector<int> uturns;
    DBFHandle turns = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
    for (int r = 0; r < DBFGetRecordCount(turns); ++r)
        if (DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "from_seg")) ==
            DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "to_seg")))
            uturns.push_back(101 + r);
    DBFClose(turns);
    ASSERT_GE(uturns.size(), 2u);
    DBFHandle td = DBFCreate(b.dir.File("turn_td.dbf").c_str());
    DBFAddField(td, "TURNID", FTInteger, 9, 0);
    DBFAddField(td, "SEQ", FTInteger, 4, 0);
    DBFAddField(td, "TD", FTString, 40, 0);
    DBFAddField(td, "TYPE", FTString, 4, 0);
    const std::pair<int, const char*> rows[] = {{uturns[0], "R"}, {uturns[1], "T"}};
    for (int r = 0; r < 2; ++r) {
        DBFWriteIntegerAttribute(td, r, 0, rows[r].first);
        DBFWriteIntegerAttribute(td, r, 1, 1);
        DBFWriteStringAttribute(td, r, 2, "[(h7){h2}]");
        DBFWriteStringAttribute(td, r, 3, rows[r].second);
    }
    DBFClose(td);
    b.s->SetTurnTimeDomain(b.dir.Win("turn_td.dbf"), {u"TURNID", u"SEQ", u"TD", u"TYPE"});
    ASSERT_TRUE(b.s->SetTimeDomains({{u"TurnRestriction", u"", u"streets_turntd.kvr", u""}}));
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    ASSERT_TRUE(fs::exists(b.Work("streetstn.wt2"))) << b.Posts();
    const buildtest::SFile weights(buildtest::FileBytes(b.Work("streetstn.wt2")));
    ASSERT_EQ(weights.n, 30u);
    ASSERT_EQ(weights.fields.size(), 1u);  // the level has no zones
    EXPECT_EQ(weights.fields[0].name, "TurnRestriction");
    const auto values = weights.Values(0);
    EXPECT_EQ(std::count(values.begin(), values.end(), 0), 2);
    EXPECT_EQ(std::count(values.begin(), values.end(), 1), 28);

    // The time-domain records of the level turns as the EID table beside
    // the descriptor: each of the two turns in its two level turns, by
    // level turn number, with the turn ID as the source.
    const shptable::ReadTableData eid = shptable::ReadTable(b.dir.File("streets_turntd.kvr"));
    ASSERT_EQ(eid.rows, 4);
    std::vector<std::string> names;
    for (const auto& f : eid.fields) names.push_back(f.name);
    ASSERT_EQ(names, (std::vector<std::string>{"EID", "Level", "Value", "Start", "Stop", "SourceID"}));
    std::vector<STimeRangeWords> range;
    ASSERT_TRUE(ParseTimeDomain(u"[(h7){h2}]", range));
    ASSERT_EQ(range.size(), 1u);
    std::map<std::string, std::vector<std::int64_t>> numbersOf;
    for (std::size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        if (r > 0) {
            EXPECT_LT(eid.fields[0].integers[r - 1], eid.fields[0].integers[r]);
        }
        EXPECT_EQ(eid.fields[1].integers[r], 0);
        EXPECT_EQ(eid.fields[3].integers[r], range[0].start);
        EXPECT_EQ(eid.fields[4].integers[r], range[0].end);
        const std::string source = shptable::Utf8(eid.fields[5].texts[r]);
        numbersOf[source].push_back(eid.fields[0].integers[r]);
        // "R" (restricted in the period) is type 1; its level turns have
        // "TurnRestriction" 0.
        EXPECT_EQ(eid.fields[2].integers[r] == 1, source == std::to_string(uturns[0])) << source;
        EXPECT_EQ(values.at(static_cast<std::size_t>(eid.fields[0].integers[r])), source == std::to_string(uturns[0]) ? 0 : 1);
    }
    EXPECT_EQ(numbersOf.size(), 2u);
    for (const auto& [source, numbers] : numbersOf) EXPECT_EQ(numbers.size(), 2u) << source;
    EXPECT_NE(b.dir.Read("streets_turntd.idi").find("path=\"streets_turntd.ixx\""), std::string::npos);
}

// The compiler over a built network: the same files with and without the
// message-text lookup (statuses only with it); an earlier turn table is
// deleted first, also when the run fails.
TEST(TurnTableCompiler, WritesTheSameTableWithOrWithoutMessagesAndDeletesAnEarlierOne) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    STurnTableParams params;
    params.turnsTable = WriteBerlinTurns(b.dir);
    params.fields = {u"ID", u"SEQN", u"STREETID", u"DIR"};
    params.streetIdField = u"id";
    params.descriptorPath = b.dir.Win("streets.rs");
    params.log = &b.log;
    std::string withMessages, without;
    for (bool messages : {true, false}) {
        b.log.posts.clear();
        params.messages = messages ? MessageTextLookup([](std::int32_t, std::u16string&) { return false; })
                                   : MessageTextLookup();
        b.dir.Write("streets.rsx/streets.tur", "an earlier table");
        CTurnTableCompiler compiler;
        ASSERT_TRUE(compiler.Compile(params, b.dir.Win("streets.rsx/streets.tur"))) << testsupport::Narrow(compiler.Error());
        EXPECT_EQ(compiler.LevelNames().size(), 1u);
        EXPECT_EQ(HasStatus(b.log, "Creating turns"), messages) << b.Posts();
        (messages ? withMessages : without) = b.dir.Read("streets.rsx/streets.tur");
    }
    EXPECT_EQ(withMessages, without);
    EXPECT_GT(without.size(), 40u);

    // A descriptor whose source cannot be opened: false and no turn table.
    b.dir.Write("streets.rsx/streets.tur", "an earlier table");
    fs::rename(b.dir.File("streets.kvo"), b.dir.File("moved.kvo"));
    CTurnTableCompiler compiler;
    EXPECT_FALSE(compiler.Compile(params, b.dir.Win("streets.rsx/streets.tur")));
    EXPECT_FALSE(fs::exists(b.Work("streets.tur")));
}

TEST(NetworkBuildTask, ShieldsTableNeedsBothFieldsAndRows) {
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {{u"A", u"Autobahn"}, {u"B", u"Bundesstrasse"}};
    {
        BerlinBuild b;
        b.dd->SetShields(u"type", u"name", rows, true);
        ASSERT_EQ(b.Run(), 1) << b.Posts();
        std::vector<std::vector<std::u16string>> all;
        ASSERT_TRUE(ReadTableText(b.dir.Win("streets.rsx/shields.kvo"), 2, true,
                                  [&](const std::vector<std::u16string>& r) { all.push_back(r); }));
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[2][0], u"*");
        EXPECT_EQ(all[2][1], u"");
        std::vector<std::pair<std::u16string, std::u16string>> back;
        ASSERT_TRUE(ReadShieldRows(b.dir.Win("streets.rsx/shields.kvo"), back));
        EXPECT_EQ(back, rows);
    }
    for (const auto& [type, number] : {std::pair<std::u16string, std::u16string>{u"type", u""}, {u"", u"name"}}) {
        BerlinBuild b;
        b.dd->SetShields(type, number, rows, true);
        ASSERT_EQ(b.Run(), 1) << b.Posts();
        EXPECT_FALSE(fs::exists(b.Work("shields.kvo")));
    }
}

// Cancels the build once the progress text names the topology step.
class CancelAtTopology final : public INetworkBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string& text) override {
        if (testsupport::Narrow(text).find("Topology") != std::string::npos) cancel = true;
    }
    bool CancelRequested() override { return cancel; }
    bool OpenRange(const std::u16string&, int, int, int) override { return true; }
    bool cancel = false;
};

// The network files of a build: the work folder without the builder's
// temporary folder.
std::map<std::string, std::string> NetworkFiles(const BerlinBuild& b) {
    auto files = FilesBelow(b.Work());
    std::erase_if(files, [](const auto& f) { return f.first.rfind("$R_TEMP$", 0) == 0; });
    return files;
}

TEST(NetworkBuildTask, ControlFileRestartsAtStepThreeOverTheKeptWorkFiles) {
    BerlinBuild full;
    ASSERT_EQ(full.Run(), 1) << full.Posts();
    const auto expected = NetworkFiles(full);
    ASSERT_TRUE(expected.count("streets.tpc"));

    // A build stopped in step 3 keeps its work files...
    BerlinBuild b;
    b.dir.Write("streets.rds", "StartStep 1\nRemoveTempDir 0\n");
    CancelAtTopology cancel;
    ASSERT_EQ(b.Run(&cancel), 0);
    ASSERT_TRUE(fs::exists(b.Work("$R_TEMP$")));
    EXPECT_FALSE(fs::exists(b.Work("streets.tpc")));
    // ...and the restart from step 3 skips steps 1 and 2 over them.
    b.dir.Write("streets.rds", "StartStep 3\nRemoveTempDir 0\n");
    b.log.posts.clear();
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    EXPECT_TRUE(HasStatus(b.log, "Step 1: skipped")) << b.Posts();
    EXPECT_TRUE(HasStatus(b.log, "Step 2: skipped")) << b.Posts();
    EXPECT_TRUE(HasStatus(b.log, "Step 3: Building Topology")) << b.Posts();
    // The level files equal byte for byte; the tables (which carry a fresh
    // identity each time they are written) are there.
    const auto restarted = NetworkFiles(b);
    ASSERT_EQ(restarted.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(restarted.count(name)) << name;
        if (fs::path(name).extension() != ".kvo") {
            EXPECT_TRUE(restarted.at(name) == bytes) << name;
        }
    }
}

TEST(NetworkBuildTask, DamagedControlFileFailsNamingItAndKeepsTheWorkFolder) {
    for (const char* text : {"StartStep 3\n", "StartStep\nRemoveTempDir 0\n", "", "StartStep x RemoveTempDir 1"}) {
        BerlinBuild b;
        fs::create_directory(b.Work());
        b.dir.Write("streets.rsx/kept.txt", "kept");
        b.dir.Write("streets.rds", text);
        EXPECT_EQ(b.Run(), 0) << text;
        EXPECT_NE(b.Posts().find("streets.rds"), std::string::npos) << b.Posts();
        EXPECT_TRUE(fs::exists(b.Work("kept.txt"))) << text;
        EXPECT_FALSE(fs::exists(b.dir.File("streets.rs"))) << text;
    }
}

TEST(NetworkBuildTask, ExistingWorkFolderIsEmptiedWithoutFollowingLinks) {
    BerlinBuild b;
    TempDir outside("outside");
    outside.Write("precious.txt", "keep me");
    fs::create_directories(b.Work("old/deeper"));
    b.dir.Write("streets.rsx/old/deeper/stale.tpc", "stale");
    b.dir.Write("streets.rsx/stale.tur", "stale");
    fs::create_directory_symlink(outside.File(""), b.Work("link"));
    fs::create_symlink(outside.File("precious.txt"), b.Work("filelink"));
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    EXPECT_FALSE(fs::exists(b.Work("old")));
    EXPECT_FALSE(fs::exists(b.Work("stale.tur")));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(b.Work("link"))));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(b.Work("filelink"))));
    EXPECT_EQ(outside.Read("precious.txt"), "keep me");
    EXPECT_TRUE(fs::exists(b.Work("streets.tpc")));
}

TEST(NetworkBuildTask, FileThatCannotBeDeletedWarnsWith237AndTheBuildGoesOn) {
    BerlinBuild b;
    fs::create_directory(b.Work());
    b.dir.Write("streets.rsx/locked.dat", "locked");
    if (!SetImmutable(b.Work("locked.dat"), true)) GTEST_SKIP() << "the file system has no immutable flag";
    const int result = b.Run();
    SetImmutable(b.Work("locked.dat"), false);
    ASSERT_EQ(result, 1) << b.Posts();
    int warnings = 0;
    for (const auto& [level, code, text] : b.log.posts) {
        if (code != 237) continue;
        ++warnings;
        EXPECT_EQ(level, 1);
        EXPECT_EQ(testsupport::Narrow(text), "The work folder " + testsupport::Narrow(b.dir.Win("streets.rsx\\")) +
                                                 " could not be emptied.");
    }
    EXPECT_EQ(warnings, 1) << b.Posts();
    EXPECT_TRUE(fs::exists(b.Work("streets.tpc")));

    // The message map's text, when it has one "%s", is used instead.
    BerlinBuild c;
    fs::create_directory(c.Work());
    c.dir.Write("streets.rsx/locked.dat", "locked");
    ASSERT_TRUE(SetImmutable(c.Work("locked.dat"), true));
    const int mapped = c.Run(nullptr, [](std::int32_t code, std::u16string& text) {
        if (code != 237) return false;
        text = u"cannot empty %s";
        return true;
    });
    SetImmutable(c.Work("locked.dat"), false);
    ASSERT_EQ(mapped, 1);
    EXPECT_NE(c.Posts().find("1 237 cannot empty " + testsupport::Narrow(c.dir.Win("streets.rsx\\"))), std::string::npos)
        << c.Posts();
}

TEST(NetworkBuildTask, FailedBuildEmptiesTheWorkFolderAndAnswersZero) {
    BerlinBuild b;
    b.s->SetStringPair(b.dir.Win("missing.kvo"), u"Shape");
    b.s->SetNetworkFolderName(u"missing.rsx\\");
    fs::create_directory(b.dir.File("missing.rsx"));
    b.dir.Write("missing.rsx/old.tpc", "old");
    EXPECT_EQ(b.Run(), 0);
    EXPECT_FALSE(fs::exists(b.dir.File("missing.rsx/old.tpc")));
    EXPECT_FALSE(fs::exists(b.dir.File("missing.rs")));
}

}  // namespace

// Three levels over berlin (primary, secondary and tertiary streets on
// level 2, primary and secondary on level 3) with the prohibited turns:
// each turn is placed on every level that holds all its streets, and the
// turn queries of that level find it on the level's own edges.
TEST(NetworkBuildTask, ThreeLevelsHoldTheTurnsOfTheirStreets) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    b.s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'");
    b.s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary'");
    b.s->SetTextList({u"streets.len_m", u"net.LENGTH", u"net.LENGTH"});  // the levels' geometry tables
    ASSERT_EQ(b.Run(), 1) << b.Posts();
    netturns::CTurnFile file;
    file.Open(b.dir.Win("streets.rsx/streets.tur"));
    ASSERT_EQ(file.GetLevelCount(), 3u);
    // The 15 u-turns, each in two forms, on the levels of their street's
    // class (10 on level 2, 5 on level 3); the 8 turns between two streets
    // are pair bans of the levels' own turn pairs.
    EXPECT_EQ(file.GetItemCount(0), 30u);
    EXPECT_EQ(file.GetItemCount(1), 20u);
    EXPECT_EQ(file.GetItemCount(2), 10u);

    auto network = OpenTurnNetwork(b.dir.Win("streets.rs"));
    ASSERT_EQ(network->GetLevelCount(), 3u);
    CMyUnkPtr<netturns::CTurnData> data;
    CreateCounted<netturns::CTurnData>(data);
    ASSERT_TRUE(data->Load(b.dir.Win("streets.rsx/streets.tpc"), 3));
    DBFHandle streets = DBFOpen((kData + "berlin_adlershof/streets.dbf").c_str(), "rb");
    DBFHandle turns = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
    std::map<int, int> recordOf;
    for (int r = 0; r < DBFGetRecordCount(streets); ++r) recordOf[DBFReadIntegerAttribute(streets, r, 0)] = r;
    std::map<std::uint32_t, int> placed, started;  // level -> u-turns held there, found by their start
    for (int r = 0; r < DBFGetRecordCount(turns); ++r) {
        const int from = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "from_seg"));
        if (from != DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "to_seg"))) continue;
        const int node = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "node"));
        const int record = recordOf.at(from);
        const std::string type = DBFReadStringAttribute(streets, record, DBFGetFieldIndex(streets, "type"));
        const std::uint32_t levels = type == "highway.primary" || type == "highway.secondary" ? 3
                                     : type == "highway.tertiary"                           ? 2
                                                                                            : 1;
        const bool towards = DBFReadIntegerAttribute(streets, record, DBFGetFieldIndex(streets, "tnode")) == node;
        std::int32_t in = -1, out = -1;
        bool passable = false;
        ASSERT_TRUE(network->GetLevel(0)->MapRecord(record, towards ? 1 : 0, &in, &passable));
        ASSERT_TRUE(network->GetLevel(0)->MapRecord(record, towards ? 0 : 1, &out, &passable));
        // Up the levels that hold the street: the u-turn at the end of the
        // upper edge the street's edge arrives on.
        for (std::uint32_t level = 0; level < 3; ++level) {
            SCOPED_TRACE("street " + std::to_string(from) + " level " + std::to_string(level + 1));
            if (level > 0) {
                double s = 0, e = 0;
                const bool upIn = network->GetLevel(level - 1)->MapToNextLevel(in, &in, &s, &e);
                const bool upOut = network->GetLevel(level - 1)->MapToNextLevel(out, &out, &s, &e);
                ASSERT_EQ(upIn, level < levels);
                ASSERT_EQ(upOut, level < levels);
                if (!upIn) break;
            }
            // The level's sequences hold the u-turn on its own edges.
            bool held = false;
            for (std::uint32_t i = 0; i < file.GetItemCount(level) && !held; ++i) {
                netturns::SSequence q;
                ASSERT_TRUE(file.GetSequence(level, i, q));
                held = q.entries == std::vector<std::int32_t>{in, out};
            }
            ASSERT_TRUE(held);
            // Where the turn starts the upper edge, the level's turn starts
            // find it; a u-turn inside an upper edge (at a position along
            // it) is not a start of that edge.
            CMyUnkPtr<netturns::CLevelTurnData> turnLevel;
            ASSERT_TRUE(data->GetLevelTurnData(level, turnLevel));
            netturns::CLevelTurnQueries queries(turnLevel);
            bool found = false;
            CMyUnkPtr<netturns::CTurnStartList> list;
            ASSERT_TRUE(queries.FindTurnStarts(static_cast<std::uint32_t>(out), 0, &found, list));
            if (found) {
                int kind = 0;
                CMyUnkPtr<netturns::CTurnSequenceI> cursor;
                ASSERT_TRUE(list->Lookup(static_cast<std::uint32_t>(in), &kind, cursor));
                ASSERT_EQ(kind, 1);
                int state = -1;
                ASSERT_TRUE(cursor->Advance(out, &state));
                EXPECT_TRUE(state == netturns::kTurnComplete || (level > 0 && state == netturns::kTurnAtPosition))
                    << state;
                ++started[level];
            }
            EXPECT_TRUE(found || level > 0);
            ++placed[level];
        }
    }
    DBFClose(streets);
    DBFClose(turns);
    EXPECT_EQ(placed, (std::map<std::uint32_t, int>{{0, 15}, {1, 10}, {2, 5}}));
    EXPECT_EQ(started[0], 15);  // every u-turn of the first level ends its street
}
