// netbuild as a user runs it: berlin_adlershof's template service built into
// a folder, the result loaded strictly and routed over; the refusals that
// leave an existing output or nothing at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <shapefil.h>

#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"
#include "tests/tools/cli/InterruptAt.h"

namespace {

namespace fs = std::filesystem;

const std::string kNetbuild = QUILLON_NETBUILD, kNetroute = QUILLON_NETROUTE;
const std::string kTemplate = QUILLON_TEST_DATA_DIR "/routing/berlin_adlershof/streets.rs";
const std::string kShapes = QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets.shp";

using testsupport::ToolRun;

ToolRun Exec(const std::string& command, const testsupport::TempDir& dir) { return testsupport::RunTool(command, dir); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The end points ("X,Y" each) of the first street open along its digitised
// direction only, and its record.
std::tuple<std::string, std::string, int> FirstOneWayEnds() {
    SHPHandle h = SHPOpen(kShapes.c_str(), "rb");
    DBFHandle d = DBFOpen(kShapes.substr(0, kShapes.size() - 4).append(".dbf").c_str(), "rb");
    EXPECT_TRUE(h && d);
    const int field = DBFGetFieldIndex(d, "oneway");
    int record = 0;
    while (record < DBFGetRecordCount(d) && DBFReadIntegerAttribute(d, record, field) != 1) ++record;
    DBFClose(d);
    SHPObject* o = SHPReadObject(h, record);
    char a[80], b[80];
    std::snprintf(a, sizeof a, "%.17g,%.17g", o->padfX[0], o->padfY[0]);
    std::snprintf(b, sizeof b, "%.17g,%.17g", o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]);
    SHPDestroyObject(o);
    SHPClose(h);
    return {a, b, record};
}

TEST(Netbuild, BuildsTheTemplateIntoAFullService) {
    testsupport::TempDir dir("netbuild");
    const std::string out = dir.File("out");
    const ToolRun r = Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* f : {"streets.kvo", "streets.kvi", "streets.prj", "streets.rs", "streets.rsx/streets.tpc"})
        EXPECT_TRUE(fs::exists(out + "/" + f)) << f;

    // The written service loads without the template allowance.
    netcfg::CNetworkDescriptor descriptor;
    try {
        descriptor.Load(dir.Win("out/streets.rs").c_str());
    } catch (CException* e) {
        e->Delete();
        FAIL() << "the built service does not load";
    }
    EXPECT_EQ(descriptor.GetLevelCount(), 1);

    // It opens and routes: a one-way street from its start to its end, and
    // not back along it.
    const auto [from, to, record] = FirstOneWayEnds();
    const ToolRun route = Exec(kNetroute + " " + Quote(out + "/streets.rs") + " --streets " + Quote(kShapes) +
                                   " --from " + from + " --to " + to,
                               dir);
    ASSERT_EQ(route.status, 0) << route.err;
    const std::string edges = "," + std::to_string(record) + "+\n";
    ASSERT_GT(route.out.size(), edges.size());
    EXPECT_EQ(route.out.substr(route.out.size() - edges.size()), edges) << route.out;
    const std::size_t cost = route.out.find("\n1,");
    ASSERT_NE(cost, std::string::npos);
    EXPECT_GT(std::stod(route.out.substr(cost + 3)), 0.0) << route.out;
}

TEST(Netbuild, AnExistingOutputIsReplacedOnlyWithOverwrite) {
    testsupport::TempDir dir("netbuild");
    const std::string out = dir.File("out");
    ASSERT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir).status, 0);
    dir.Write("out/streets.rs", "marker");
    const ToolRun again = Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir);
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("ERROR: netbuild: "), std::string::npos) << again.err;
    EXPECT_EQ(dir.Read("out/streets.rs"), "marker");
    EXPECT_EQ(Exec(kNetbuild + " -q --overwrite " + Quote(kTemplate) + " --out " + Quote(out), dir).status, 0);
    EXPECT_NE(dir.Read("out/streets.rs"), "marker");

    // Another streets table in the output folder is not replaced either.
    fs::create_directories(dir.File("other"));
    dir.Write("other/streets.kvo", "marker");
    EXPECT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(dir.File("other")), dir).status, 2);
    EXPECT_EQ(dir.Read("other/streets.kvo"), "marker");
    EXPECT_FALSE(fs::exists(dir.File("other/streets.rs")));
}

// The files below a network folder, by relative path, without the
// builder's temporary folder.
std::map<std::string, std::string> NetworkFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).generic_string();
        if (!e.is_regular_file() || name.rfind("$R_TEMP$", 0) == 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}


TEST(Netbuild, StartStepRestartsOverTheKeptWorkFolder) {
    testsupport::TempDir dir("netbuild");
    const std::string full = dir.File("full"), out = dir.File("out");
    ASSERT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(full), dir).status, 0);
    const auto expected = NetworkFiles(full + "/streets.rsx");
    ASSERT_TRUE(expected.count("streets.tpc"));

    // A build stopped in step 3 with --keep-temp keeps its work files...
    ASSERT_EQ(clitest::InterruptAt({kNetbuild, "--keep-temp", kTemplate, "--out", out}, "Step 3"), 128 + SIGINT);
    ASSERT_TRUE(fs::exists(out + "/streets.rsx/$R_TEMP$"));
    ASSERT_FALSE(fs::exists(out + "/streets.rsx/streets.tpc"));
    // ...and the restart skips the first two steps over them, giving the
    // whole build's level files; the tables carry a fresh identity each write.
    const ToolRun again = Exec(kNetbuild + " --start-step 3 " + Quote(kTemplate) + " --out " + Quote(out), dir);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Step 1: skipped"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("Step 3"), std::string::npos) << again.out;
    std::ifstream control(out + "/streets.rds");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(control), {}), "StartStep 3\nRemoveTempDir 0\n");
    const auto restarted = NetworkFiles(out + "/streets.rsx");
    ASSERT_EQ(restarted.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(restarted.count(name)) << name;
        if (fs::path(name).extension() != ".kvo") {
            EXPECT_TRUE(restarted.at(name) == bytes) << name;
        }
    }

    // A plain run afterwards removes the control file and builds from step 1.
    const ToolRun plain = Exec(kNetbuild + " -q --overwrite " + Quote(kTemplate) + " --out " + Quote(out), dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(fs::exists(out + "/streets.rds"));
    EXPECT_FALSE(fs::exists(out + "/streets.rsx/$R_TEMP$"));
}

TEST(Netbuild, UsageErrorsWriteNothing) {
    testsupport::TempDir dir("netbuild");
    fs::create_directories(dir.File("in"));
    dir.Write("in/broken.rs", "<net:Routing>");
    // A service whose streets table is missing.
    {
        std::ifstream in(kTemplate);
        dir.Write("in/nostreets.rs", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    const std::string cases[] = {
        "",
        Quote(kTemplate) + " --bogus",
        Quote(kTemplate) + " --start-step x",
        Quote(kTemplate) + " --start-step 3",
        Quote(kTemplate) + " --start-step 0",
        Quote(kTemplate) + " " + Quote(kTemplate),
        Quote(dir.File("in/missing.rs")),
        Quote(dir.File("in/broken.rs")),
        Quote(dir.File("in/nostreets.rs")),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        const ToolRun r = Exec(kNetbuild + " " + c + " --out " + Quote(dir.File("out")), dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("ERROR: netbuild: "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.File("out")));
    }
}

}  // namespace

namespace {

// Every entry below a folder with its bytes ("/" for a folder), hidden ones
// included.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).generic_string();
        if (e.is_directory()) {
            files[name] = "/";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        files[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the template service with `from` replaced by `to` in its text.
std::string EditedTemplate(const testsupport::TempDir& dir, const std::string& name, const std::string& from,
                           const std::string& to) {
    std::string text = Slurp(kTemplate);
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    fs::create_directories(dir.File("in"));
    const fs::path folder = fs::path(kTemplate).parent_path();
    for (const char* f : {"streets.kvo", "streets.kvi", "streets.prj"})
        if (!fs::exists(dir.File(std::string("in/") + f))) fs::copy_file(folder / f, dir.File(std::string("in/") + f));
    fs::create_directories(dir.File("in/streets.rsx"));
    if (!fs::exists(dir.File("in/streets.rsx/speedskvo.kvo")))
        fs::copy_file(folder / "streets.rsx/speedskvo.kvo", dir.File("in/streets.rsx/speedskvo.kvo"));
    dir.Write("in/" + name, text);
    return dir.File("in/" + name);
}

// A cancel in any step of a rebuild over an existing network, or a kill,
// leaves the older network whole and readable; the next run clears what a
// killed run left and installs its own.
TEST(Netbuild, ACancelAtAnyStepOrAKillLeavesTheOlderNetwork) {
    testsupport::TempDir dir("netbuild");
    const std::string out = dir.File("out");
    ASSERT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir).status, 0);
    const auto before = Tree(out);
    ASSERT_TRUE(before.count("streets.rsx/streets.tpc"));
    const std::string netinfo = QUILLON_NETINFO;
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        const std::string at = "Step " + std::to_string(step);
        ASSERT_EQ(clitest::InterruptAt({kNetbuild, "--overwrite", kTemplate, "--out", out}, at), 128 + SIGINT);
        EXPECT_TRUE(Tree(out) == before);
        const ToolRun info = Exec(netinfo + " " + Quote(out + "/streets.rs"), dir);
        EXPECT_EQ(info.status, 0) << info.err;
    }
    // Killed outright: its staging folder stays beside the older network.
    EXPECT_EQ(clitest::InterruptAt({kNetbuild, "--overwrite", kTemplate, "--out", out}, "Step 3", false, SIGKILL), -1);
    const auto killed = Tree(out);
    for (const auto& [name, bytes] : before) EXPECT_TRUE(killed.count(name) && killed.at(name) == bytes) << name;
    EXPECT_GT(killed.size(), before.size());
    EXPECT_EQ(Exec(netinfo + " " + Quote(out + "/streets.rs"), dir).status, 0);
    const ToolRun again = Exec(kNetbuild + " -q --overwrite " + Quote(kTemplate) + " --out " + Quote(out), dir);
    ASSERT_EQ(again.status, 0) << again.err;
    const auto after = Tree(out);
    for (const auto& entry : after) EXPECT_NE(entry.first[0], '.') << entry.first;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(after.at("streets.rsx/speedskvo.kvo") == before.at("streets.rsx/speedskvo.kvo"));  // a new table
}

// A stopped --keep-temp run over an older network keeps the older network
// and its own work beside it, where --start-step continues it.
TEST(Netbuild, KeptWorkBesideAnOlderNetworkIsWhereARestartContinues) {
    testsupport::TempDir dir("netbuild");
    const std::string out = dir.File("out");
    ASSERT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir).status, 0);
    const auto before = Tree(out);
    ASSERT_EQ(clitest::InterruptAt({kNetbuild, "--keep-temp", "--overwrite", kTemplate, "--out", out}, "Step 3"),
              128 + SIGINT);
    const std::string kept = out + "/.netbuild.streets.kept";
    EXPECT_TRUE(fs::exists(kept + "/streets.rsx/$R_TEMP$"));
    auto now = Tree(out);
    for (auto it = now.begin(); it != now.end();) it = it->first.rfind(".netbuild.streets.kept", 0) == 0 ? now.erase(it) : ++it;
    EXPECT_TRUE(now == before);
    const ToolRun again = Exec(kNetbuild + " --start-step 3 " + Quote(kTemplate) + " --out " + Quote(out), dir);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Step 1: skipped"), std::string::npos) << again.out;
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(out + "/streets.rsx/streets.tpc"));
    EXPECT_EQ(Exec(std::string(QUILLON_NETINFO) + " " + Quote(out + "/streets.rs"), dir).status, 0);
}

// Every installed output, the copied streets table included, has the mode
// the umask gives a new file; folders likewise.
TEST(Netbuild, OutputsHaveTheModeOfANewFileUnderTheUmask) {
    for (const unsigned mask : {022u, 077u}) {
        SCOPED_TRACE(mask);
        testsupport::TempDir dir("netbuild");
        const std::string out = dir.File("out");
        char command[64];
        std::snprintf(command, sizeof command, "umask %03o; ", mask);
        const ToolRun r = Exec(command + kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            struct stat st {};
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            const unsigned expected = (S_ISDIR(st.st_mode) ? 0777u : 0666u) & ~mask;
            EXPECT_EQ(st.st_mode & 0777u, expected) << e.path();
            files += S_ISREG(st.st_mode);
        }
        EXPECT_GE(files, 8);
    }
}

// Descriptor forms the build cannot use are refused before anything is
// written, naming the element and why; an existing network stays as it was.
TEST(Netbuild, UnusableDescriptorFormsAreRefusedBeforeAnythingIsWritten) {
    testsupport::TempDir dir("netbuild");
    const std::string time = "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.type ) * 3600";
    const std::string length = "<build:NetworkAttribute name = \"Length\"";
    const std::string cost = "<build:NetworkAttribute name = \"StaticTime\" usagetype = \"cost\" datatype = \"float\" "
                             "units = \"minutes\" value = \"";
    const struct {
        const char* name;
        std::string from, to, element, why;
    } cases[] = {
        {"time expression", time, "streets.len_m / streets.kmh * 3.6", "net:Level 1 kvo:FieldDef \"time\"",
         "not in the speed-table form"},
        {"time class field missing", time, "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.nothere ) * 3600",
         "net:Level 1 kvo:FieldDef \"time\"", "the streets table has no field \"nothere\""},
        {"static time expression", length, cost + "streets.len_m / streets.kmh * 60\"/>" + length,
         "build:NetworkAttribute \"StaticTime\"", "the time cost is an expression"},
        {"static time in brackets", length, cost + "(streets.kmh) * 60\"/>" + length,
         "build:NetworkAttribute \"StaticTime\"", "the time cost is an expression"},
        {"static time field missing", length, cost + "streets.minutes * 60\"/>" + length,
         "build:NetworkAttribute \"StaticTime\"", "the streets table has no field \"minutes\""},
    };
    const std::string out = dir.File("out");
    ASSERT_EQ(Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(out), dir).status, 0);
    const auto before = Tree(out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rs = EditedTemplate(dir, "case.rs", c.from, c.to);
        for (const std::string& target : {dir.File("fresh"), out}) {
            const ToolRun r = Exec(kNetbuild + " -q --overwrite " + Quote(rs) + " --out " + Quote(target), dir);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("ERROR: netbuild: " + rs + ": " + c.element + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir.File("fresh")));
        EXPECT_TRUE(Tree(out) == before);
    }
    // The forms the build takes still build.
    const std::string plain = EditedTemplate(dir, "plain.rs", length, cost + "streets.kmh * 60\"/>" + length);
    const ToolRun r = Exec(kNetbuild + " -q " + Quote(plain) + " --out " + Quote(dir.File("plain")), dir);
    EXPECT_EQ(r.status, 0) << r.err;
}

// A template carries the tables the service reader reads (the speed table
// here); a missing one is refused naming it where the user has it, before
// anything is written.
TEST(Netbuild, ATemplateWithoutItsSpeedTableIsRefusedNamingIt) {
    testsupport::TempDir dir("netbuild");
    const std::string rs = EditedTemplate(dir, "streets.rs", "<net:Sources>", "<net:Sources>");
    fs::remove(dir.File("in/streets.rsx/speedskvo.kvo"));
    const ToolRun r = Exec(kNetbuild + " -q " + Quote(rs) + " --out " + Quote(dir.File("out")), dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(dir.File("in") + "/streets.rsx/speedskvo.kvo: No such file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.File("out")));
}

// What failing runs print names files in the system's form, never in the
// engine's stored form.
TEST(Netbuild, FailingRunsShowNoBackslashPath) {
    testsupport::TempDir dir("netbuild");
    const std::string time = "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.type ) * 3600";
    const std::string bad = EditedTemplate(dir, "bad.rs", time, "streets.kmh");
    const std::string noSpeeds = EditedTemplate(dir, "nospeeds.rs", "speedskvo.kvo", "speeds2.kvo");
    // A streets table cut short fails inside the build.
    const std::string cut = EditedTemplate(dir, "cut.rs", "<net:Sources>", "<net:Sources>");
    fs::resize_file(dir.File("in/streets.kvo"), fs::file_size(dir.File("in/streets.kvo")) / 2);
    for (const std::string& rs : {bad, noSpeeds, cut}) {
        SCOPED_TRACE(rs);
        const ToolRun r = Exec(kNetbuild + " " + Quote(rs) + " --out " + Quote(dir.File("out")), dir);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ((r.out + r.err).find('\\'), std::string::npos) << r.out << r.err;
        // The output folder is left as it was found: here, not there.
        EXPECT_FALSE(fs::exists(dir.File("out")));
    }
}

}  // namespace
