// The mobiletools command line: usage, listing and help, validation errors
// that stop before anything runs, existing outputs, cancellation by SIGINT,
// the whole Create Mobile Basemap run over the Ontario map document, and
// Generate Mobile Service Cache over a service folder and the loopback
// server (answer faults, SIGINT, a rerun into the cache it left).
#include <gtest/gtest.h>
#include <shapefil.h>
#include <pty.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/table/Formatters.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/mapservice/Http.h"
#include "platform/host/mapservice/MapService.h"
#include "platform/win32/paths.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/support/ProcessSignals.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"
#include "tools/mobiletools/MobileTools.h"

namespace {

namespace fs = std::filesystem;
using namespace mobiletools::testing;

const fs::path kData = QUILLON_TEST_DATA_DIR;
const std::string kDocument = (kData / "mapdocs" / "ontario.dyx").string();

class MobileToolsCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        root_ = scratch_.Path();
        fs::create_directories(out_ = root_ / "work" / "ontario");
    }

    Result Run(std::vector<std::string> extra) {
        std::vector<std::string> args{"run", "CreateMobileBasemap", "in_map_document=" + kDocument,
                                      "out_folder=" + out_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Program(args, root_);
    }
    testsupport::TempDir scratch_{"mobiletools"};
    fs::path root_, out_;
};

TEST_F(MobileToolsCli, UsageListingAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out;  // expected in stdout
        const char* err;  // expected in stderr
    } cases[] = {
        {{"--help"}, 0, "Usage: mobiletools list", ""},
        {{"--version"}, 0, "mobiletools 0.1.0", ""},
        {{"list"}, 0, "CreateMobileBasemap          Create Mobile Basemap", ""},
        {{"help", "CreateMobileBasemap"}, 0, "  in_map_document  \"Map document\"  Map Document, required", ""},
        {{"help", "CreateMobileBasemap"}, 0,
         "  extract_extent  \"Extract extent\"  Extent, optional; depends on in_map_document, in_data_frame", ""},
        {{"help", "GenerateMobileServiceCache"}, 0,
         "  in_erase_output  \"Clear output folder before processing\"  Boolean, optional; ERASE or NO_ERASE; "
         "default false",
         ""},
        {{"help", "GenerateMobileServiceCache"}, 0, "its layers (the choices of in_layer) are proposed", ""},
        {{}, 2, "", "a command is needed"},
        {{"frobnicate"}, 2, "", "unknown command frobnicate"},
        {{"help", "NoSuchTool"}, 2, "", "unknown tool \"NoSuchTool\""},
        {{"run", "CreateMobileBasemap", "--bogus"}, 2, "", "unknown option --bogus"},
        {{"run", "CreateMobileBasemap", "bogus=1"}, 2, "", "the tool has no parameter \"bogus\""},
        {{"run", "CreateMobileBasemap", kDocument, "out_folder=x", "In_Layer=Roads"}, 2, "",
         "the tool has no parameter \"In_Layer\""},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        Result r = Program(c.args, root_);
        EXPECT_EQ(r.exit, c.exit) << name << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << name << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << name << "\n" << r.err;
    }
}

TEST_F(MobileToolsCli, ValidationErrorsStopBeforeAnythingRuns) {
    const std::string missing = (root_ / "none.dyx").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"run", "CreateMobileBasemap", "in_map_document=" + missing, "out_folder=" + out_.string()},
         "none.dyx does not exist or is not supported."},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument,
          "out_folder=" + (root_ / "work" / "ontario" / "file.txt" / "sub").string()},
         "ERROR 110 Output folder: "},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + out_.string(),
          "extract_extent=1 2 x 4"},
         "ERROR 800 Extract extent: 1 2 x 4 is not a valid Extent value."},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + out_.string(),
          "in_data_frame=Nowhere"},
         "Data frame: "},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument}, "ERROR 530 Output folder: Value is required."},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + out_.string(), "in_layer=Roads;Nope"},
         "ERROR 0 Layers to extract: Nope is not a member of the list of choices."},
        {{"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + out_.string(),
          "extract_boundary=" + (kData / "ontario" / "roads.shp").string()},
         "roads.shp is not polygon feature data."},
        {{"run", "CreateMobileBasemap", kDocument, out_.string(), "Ontario", "1 2 3 4", "", "", "too many"},
         "too many values"},
    };
    std::ofstream(out_ / "file.txt") << "x";
    for (const Case& c : cases) {
        Result r = Program(c.args, root_);
        EXPECT_EQ(r.exit, 2) << c.err << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Executing"), std::string::npos) << "nothing ran:\n" << r.err;
        EXPECT_EQ(Files(root_ / "work"), (std::set<std::string>{"ontario", "ontario/file.txt"})) << c.err;
    }
}

TEST_F(MobileToolsCli, ValuesByPositionAndClearedValues) {
    // The document and the folder by position, and the proposed extent
    // cleared: the run goes as far as the extraction.
    Result r = Program({"run", "CreateMobileBasemap", kDocument, out_.string(), "extract_extent=", "--log=" +
                                                                                    (root_ / "run.log").string()},
                       root_);
    EXPECT_NE(r.err.find("INFO 0: Executing -> Extraction tasks..."), std::string::npos) << r.err;
    EXPECT_NE(Read(root_ / "run.log").find("INFO 0: Executing -> Extraction tasks..."), std::string::npos);
    Result quiet = Program({"run", "CreateMobileBasemap", kDocument, out_.string(), "--quiet", "--overwrite"}, root_);
    EXPECT_EQ(quiet.err.find("INFO"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("%]"), std::string::npos) << "no progress line:\n" << quiet.err;
}

// An argument of a dash and a letter is an option wherever it stands:
// "-q" is the short form of --quiet, another is refused, and a negative
// extent stays a value.
TEST_F(MobileToolsCli, DashedArgumentsAreOptionsWhereverTheyStand) {
    Result quiet = Program({"run", "CreateMobileBasemap", "-q", kDocument, out_.string(), "--overwrite"}, root_);
    EXPECT_EQ(quiet.exit, mobiletools::kExitOk) << quiet.err;
    EXPECT_EQ(quiet.err.find("INFO"), std::string::npos) << quiet.err;
    EXPECT_TRUE(fs::exists(out_ / "roads.kvo"));
    Result unknown = Program({"run", "CreateMobileBasemap", kDocument, "-x", out_.string()}, root_);
    EXPECT_EQ(unknown.exit, mobiletools::kExitUsage) << unknown.err;
    EXPECT_NE(unknown.err.find("unknown option -x"), std::string::npos) << unknown.err;
    Result negative = Program({"run", "CreateMobileBasemap", kDocument, out_.string(), "", "-1 -2 -0.5 -0.25", "-q"},
                              root_);
    EXPECT_EQ(negative.err.find("is given twice"), std::string::npos) << negative.err;
    EXPECT_EQ(negative.err.find("unknown option"), std::string::npos) << negative.err;
}

// The network of a routing service is rebuilt over a Kvo layer of the
// document: a service whose streets are no layer fails the run (exit 1)
// naming the table, before any table is written.
TEST_F(MobileToolsCli, ARoutingServiceWhoseStreetsAreNoLayerFailsTheRun) {
    const fs::path service = root_ / "berlin";
    fs::copy(kData / "routing" / "berlin_adlershof", service, fs::copy_options::recursive);
    Result r = Run({"--routing-service=" + (service / "streets.rs").string()});
    EXPECT_EQ(r.exit, mobiletools::kExitToolError) << r.err;
    EXPECT_NE(r.err.find("ERROR 0: The table " + (service / "streets.kvo").string() + " of the routing service " +
                         (service / "streets.rs").string() + " is not a layer of the map document"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Executing -> Extraction from"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_ / "roads.kvo"));
    EXPECT_FALSE(fs::exists(out_ / "streets.kvo"));
}

TEST_F(MobileToolsCli, InstallDirLastsForTheRunOnly) {
    // The setting is a volatile registry value: nothing is stored.
    const fs::path registry = root_ / "registry";
    fs::create_directories(registry);
    Result r = Program({"run", "CreateMobileBasemap", kDocument, out_.string(), "--install-dir=" + root_.string(),
                        "--log=" + (root_ / "run.log").string()},
                       root_, registry.c_str());
    EXPECT_NE(r.err.find("Executing"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(registry / "registry.dat"));
}

TEST_F(MobileToolsCli, ExistingOutputsNeedOverwrite) {
    std::ofstream(out_ / "roads.kvo") << "old";
    Result r = Run({});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("ERROR 70001: Output already exists"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((out_ / "roads.kvo").string()), std::string::npos) << "the message names the file:\n" << r.err;
    EXPECT_EQ(r.err.find("Executing"), std::string::npos) << "no task ran:\n" << r.err;
    EXPECT_EQ(Read(out_ / "roads.kvo"), "old");

    r = Run({"--overwrite"});
    EXPECT_EQ(r.err.find("70001"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Executing"), std::string::npos) << r.err;
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(Read(out_ / "roads.kvo"), "old");
}

TEST_F(MobileToolsCli, SigintCancelsAndLeavesNoHalfWrittenTable) {
    // In process: the first sign of activity raises SIGINT, then waits
    // past the cancel checker's one-second interval so that the run's next
    // question to the host is answered "stop".
    bool raised = false;
    mobiletools::Hooks hooks;
    hooks.onActivity = [&] {
        if (raised) return;
        raised = true;
        ::raise(SIGINT);
        ::usleep(1100 * 1000);
    };
    const int exit = mobiletools::Main(
        {"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + out_.string(), "--quiet",
         "--log=" + (root_ / "run.log").string()},
        hooks);
    EXPECT_TRUE(raised);
    EXPECT_EQ(exit, mobiletools::kExitCancelled);
    const std::string log = Read(root_ / "run.log");
    EXPECT_NE(log.find("CANCELLED 0: Cancelled function"), std::string::npos) << "the run itself stopped:\n" << log;
    // Every file left is a finished output: no temporary or backup file.
    for (const std::string& name : Files(root_ / "work")) {
        EXPECT_EQ(name.find(".old"), std::string::npos) << name;
        EXPECT_EQ(name.find(".mbpos"), std::string::npos) << name;
        EXPECT_EQ(std::count(name.begin(), name.end(), '-'), 0) << "a temporary file: " << name;
    }
    // The program's SIGINT handling is gone again.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A copy of the Ontario document and its data under root: mapdocs/ontario.dyx
// reads ontario/, without the datasets named in `without`.
fs::path CopyOntario(const fs::path& root, std::initializer_list<std::string> without = {}) {
    fs::create_directories(root / "mapdocs");
    fs::copy(kData / "ontario", root / "ontario", fs::copy_options::recursive);
    for (const std::string& title : without)
        for (const auto& e : fs::directory_iterator(root / "ontario"))
            if (e.path().stem() == title) fs::remove(e.path());
    fs::copy_file(kData / "mapdocs" / "ontario.dyx", root / "mapdocs" / "ontario.dyx");
    return root / "mapdocs" / "ontario.dyx";
}

// The contents of every file below a folder.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& name : Files(folder))
        if (fs::is_regular_file(folder / name)) out[name] = Read(folder / name);
    return out;
}

// No input of a run (the document, a layer's data, the boundary) is ever
// an output, overwriting or not: the run is refused before any task runs,
// naming the file, and every input keeps its bytes.
TEST_F(MobileToolsCli, NoInputIsEverAnOutput) {
    const fs::path doc = CopyOntario(root_);
    fs::create_directories(root_ / "edge");
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fs::copy_file(kData / "mobiletools" / (std::string("boundary") + ext),
                      root_ / "edge" / (std::string("roads") + ext));
    fs::create_directory_symlink(root_ / "mapdocs", root_ / "alias");
    // A boundary layer file over data of its own, which the run extracts too.
    fs::create_directories(root_ / "zone");
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fs::copy_file(kData / "mobiletools" / (std::string("boundary") + ext),
                      root_ / "zone" / (std::string("zone") + ext));
    std::ofstream(root_ / "mapdocs" / "zone.lyr") << R"(<?xml version="1.0" encoding="UTF-8"?>
<layerfile version="1">
  <featurelayer name="Zone" visible="true" minScale="0" maxScale="0" transparency="0">
    <source kind="shapefile" workspace="../zone" dataset="zone"/>
    <renderer kind="simple" label="Zone"><symbol kind="simplefill" color="0,0,0"/></renderer>
  </featurelayer>
</layerfile>
)";
    const auto before = Contents(root_);
    struct Case {
        const char* what;
        fs::path folder;
        std::vector<std::string> extra;
        std::string named;  // in the message
        int exit;
    } cases[] = {
        // The map document of the layers not converted is <folder>.dyx
        // beside the folder: here the input document itself.
        {"the document", root_ / "mapdocs" / "ontario", {"--overwrite"}, doc.string(), 1},
        {"the document, not overwriting", root_ / "mapdocs" / "ontario", {}, doc.string(), 1},
        // The same file reached through a link to its folder.
        {"the document through a link", root_ / "alias" / "ontario", {"--overwrite"},
         (root_ / "alias" / "ontario.dyx").string(), 1},
        {"a layer's data", root_ / "ontario", {"--overwrite"}, (root_ / "ontario").string() + "/", 1},
        {"the boundary", root_ / "edge", {"--overwrite", "extract_boundary=" + (root_ / "edge" / "roads.shp").string()},
         (root_ / "edge" / "roads.prj").string(), 1},
        {"the boundary layer's data", root_ / "zone",
         {"--overwrite", "extract_boundary=" + (root_ / "mapdocs" / "zone.lyr").string()},
         (root_ / "zone" / "zone.prj").string(), 1},
        {"the log", root_ / "out", {"--overwrite", "--log=" + doc.string()}, "--log=" + doc.string(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"run", "CreateMobileBasemap", "in_map_document=" + doc.string(),
                                      "out_folder=" + c.folder.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = Program(args, root_);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        if (c.exit == 1) {
            EXPECT_NE(r.err.find("is an input of the run"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("Executing"), std::string::npos) << "no task ran:\n" << r.err;
        auto after = Contents(root_);
        for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name << " changed";
        EXPECT_FALSE(fs::exists(root_ / "mapdocs" / "ontario")) << "the folder the run made is gone again";
    }
}

// A second run into a folder while the first holds it is refused and
// names the holder; a lock file left by a run that died stops nobody.
TEST_F(MobileToolsCli, OneRunAtATimeWritesIntoAFolder) {
    Result second;
    bool started = false;
    mobiletools::Hooks hooks;
    hooks.onActivity = [&] {
        if (started) return;
        started = true;
        second = Run({"--overwrite"});
    };
    const int exit = mobiletools::Main({"run", "CreateMobileBasemap", "in_map_document=" + kDocument,
                                        "out_folder=" + out_.string(), "--quiet",
                                        "--install-dir=" + (fs::path(QUILLON_SOURCE_DIR) / "data").string()},
                                       hooks);
    EXPECT_TRUE(started);
    EXPECT_EQ(exit, mobiletools::kExitOk);
    EXPECT_EQ(second.exit, mobiletools::kExitUsage) << second.err;
    EXPECT_NE(second.err.find(out_.string() + " is in use by another run (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("Executing"), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(out_ / ".mobiletools.lock"));

    std::ofstream(out_ / ".mobiletools.lock") << "999999\n";
    Result r = Run({"--overwrite"});
    EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    EXPECT_FALSE(fs::exists(out_ / ".mobiletools.lock"));
    EXPECT_EQ(r.out.find(".mobiletools.lock"), std::string::npos) << r.out;
}

// SIGINT, SIGTERM and SIGHUP each end a run as a cancel (exit 3) at any
// moment: sent before the program has started (it starts with the signal
// blocked, so the signal waits), at its start, and during the extraction.
// A cancelled run writes no table it did not finish.
TEST_F(MobileToolsCli, CancelSignalsEndTheRunAtAnyMoment) {
    enum Moment { kBeforeStart, kAtStart, kExtracting };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (Moment moment : {kBeforeStart, kAtStart, kExtracting}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " at moment " + std::to_string(moment));
            fs::remove_all(out_);
            fs::create_directories(out_);
            const pid_t pid = Spawn({"run", "CreateMobileBasemap", "in_map_document=" + kDocument,
                                     "out_folder=" + out_.string()},
                                    root_, nullptr, moment == kBeforeStart ? signal : 0);
            bool ready = false;
            // Up to 30 s for the moment to come: a loaded machine starts slowly.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ready && std::chrono::steady_clock::now() < deadline) {
                switch (moment) {
                case kBeforeStart: ready = true; break;  // sent by Spawn before the exec
                case kAtStart: ready = testsupport::HasSignal(pid, "SigCgt:", signal); break;
                case kExtracting:
                    ready = Read(root_ / "stderr.txt").find("Executing -> Extraction from") != std::string::npos;
                    break;
                }
                if (!ready) ::usleep(2 * 1000);
            }
            if (moment != kBeforeStart) ::kill(pid, signal);
            Result r = Wait(pid, root_);
            ASSERT_TRUE(ready) << r.err;
            EXPECT_EQ(r.exit, mobiletools::kExitCancelled) << r.err;
            EXPECT_NE(r.err.find("CANCELLED"), std::string::npos) << r.err;
            // A table under "Outputs written" is one its layer's line
            // reports written in full.
            std::istringstream lines(r.out);
            std::vector<std::string> layerLines;
            bool outputs = false;
            for (std::string line; std::getline(lines, line);) {
                outputs |= line == "Outputs written:";
                // "N written; <files>" or "N written, M skipped (...); <files>".
                if (!outputs && line.find(" written") != std::string::npos && line.find("cancelled") == std::string::npos)
                    layerLines.push_back(line);
                if (!outputs || line.size() < 6 || line.compare(line.size() - 4, 4, ".kvo") != 0) continue;
                const std::string table = line.substr(2);
                EXPECT_TRUE(std::any_of(layerLines.begin(), layerLines.end(),
                                        [&](const std::string& l) { return l.find(table) != std::string::npos; }))
                    << table << " is listed but its layer was not written:\n" << r.out;
            }
            if (moment != kExtracting) {
                EXPECT_NE(r.out.find("No outputs written."), std::string::npos) << r.out;
            }
        }
    }
}

// The README's command into a folder that does not exist yet: the run
// makes it, with its parents, and writes the base map there.
TEST_F(MobileToolsCli, AFreshOutputFolderIsMade) {
    const fs::path fresh = root_ / "fresh" / "out" / "ontario";
    Result r = Program({"run", "CreateMobileBasemap", "in_map_document=" + kDocument, "out_folder=" + fresh.string(),
                        "--overwrite"},
                       root_);
    ASSERT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    for (const char* file : {"roads.kvo", "roads.kvi", "roads.prj", "ontario.roamview"})
        EXPECT_TRUE(fs::exists(fresh / file)) << file;
    EXPECT_TRUE(fs::exists(root_ / "fresh" / "out" / "ontario.dyx"));
}

std::string Grouped(long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

int RecordCount(const fs::path& shp) {
    DBFHandle dbf = DBFOpen(fs::path(shp).replace_extension(".dbf").c_str(), "rb");
    const int n = dbf ? DBFGetRecordCount(dbf) : -1;
    if (dbf) DBFClose(dbf);
    return n;
}

// Layers that are not converted are named in a warning with why (a
// missing data file by its path), without --verbose; the summary gives
// every layer's features read, written and skipped, and its files.
TEST_F(MobileToolsCli, SkippedLayersAreNamedAndEveryLayerSummed) {
    const fs::path doc = CopyOntario(root_, {"popplaces"});
    Result r = Program({"run", "CreateMobileBasemap", "in_map_document=" + doc.string(), "out_folder=" + out_.string()},
                       root_);
    ASSERT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    const std::string missing = (root_ / "ontario" / "popplaces.shp").string();
    EXPECT_NE(r.err.find("WARNING 0: Layer \"Places\" is skipped: its data " + missing + " is missing."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("WARNING 0: Layer \"Boundary lines\" is skipped: it is outside its scale range"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("  Places: skipped (its data " + missing + " is missing)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Layers: 4 converted, 2 skipped"), std::string::npos) << r.out;
    const long records = RecordCount(root_ / "ontario" / "roads.shp");
    const long rows = shptable::ReadTable((out_ / "roads.kvo").string()).rows;
    std::string roads = "  Roads: " + Grouped(records) + " features read, " + Grouped(rows) + " written";
    if (records > rows) roads += ", " + Grouped(records - rows) + " skipped (outside the extract extent)";
    roads += "; " + (out_ / "roads.kvo").string() + ", " + (out_ / "roads.kvi").string() + ", " +
             (out_ / "roads.prj").string() + "\n";
    EXPECT_NE(r.out.find(roads), std::string::npos) << roads << "\n" << r.out;
}

// The progress lines of a run's standard error: their percentages, texts.
std::vector<std::pair<int, std::string>> ProgressLines(const std::string& err) {
    std::vector<std::pair<int, std::string>> out;
    std::string text = err;
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("\033[K", 0) == 0) line.erase(0, 3);
        if (line.size() > 7 && line[0] == '[' && line[4] == '%' && line[5] == ']')
            out.emplace_back(std::stoi(line.substr(1, 3)), line.substr(7));
    }
    return out;
}

// Progress is one share of the whole run that only grows, with the layer
// and the features of its data; without a terminal at most a line a
// second.
TEST_F(MobileToolsCli, ProgressIsOneGrowingShareOfTheRun) {
    const auto start = std::chrono::steady_clock::now();
    Result piped = Run({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(piped.exit, mobiletools::kExitOk) << piped.err;
    const auto lines = ProgressLines(piped.err);
    EXPECT_GE(lines.size(), 1u) << piped.err;
    EXPECT_LE(static_cast<double>(lines.size()), seconds + 1) << piped.err;

    // On a terminal every change is drawn.
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<std::string> args{MOBILETOOLS_PROGRAM, "run", "CreateMobileBasemap", "in_map_document=" + kDocument,
                                      "out_folder=" + out_.string(), "--overwrite"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(MOBILETOOLS_PROGRAM, argv.data());
        ::_exit(127);
    }
    std::string tty;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) tty.append(buffer, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tty;
    const auto drawn = ProgressLines(tty);
    ASSERT_GT(drawn.size(), 5u) << tty;
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GE(drawn[i].first, drawn[i - 1].first) << drawn[i - 1].second << " then " << drawn[i].second;
    const std::string total = " of " + Grouped(RecordCount(kData / "ontario" / "roads.shp")) + " features read";
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const auto& l) {
        return l.second.rfind("Roads: ", 0) == 0 && l.second.find(total) != std::string::npos;
    })) << tty;
}

// The numeric fields of a table that its source's .dbf has too.
std::vector<const shptable::ReadField*> CommonNumericFields(const shptable::ReadTableData& table, DBFHandle dbf) {
    std::vector<const shptable::ReadField*> out;
    for (const auto& f : table.fields) {
        const bool numeric = f.type == kvodb_utils::kFieldInt16 || f.type == kvodb_utils::kFieldInt32 ||
                             f.type == kvodb_utils::kFieldInt64 || f.type == kvodb_utils::kFieldDouble;
        if (numeric && DBFGetFieldIndex(dbf, f.name.c_str()) >= 0) out.push_back(&f);
    }
    return out;
}

std::string NumberText(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g|", v);
    return buffer;
}

// Every row of the table has the numeric attributes of some source row.
void ExpectRowsOfTheSource(const shptable::ReadTableData& table, const fs::path& shp) {
    DBFHandle dbf = DBFOpen(fs::path(shp).replace_extension(".dbf").c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    const auto fields = CommonNumericFields(table, dbf);
    EXPECT_FALSE(fields.empty());
    std::multiset<std::string> source;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::string row;
        for (const auto* f : fields)
            row += NumberText(DBFReadDoubleAttribute(dbf, r, DBFGetFieldIndex(dbf, f->name.c_str())));
        source.insert(row);
    }
    EXPECT_GT(table.rows, 0);
    EXPECT_LE(table.rows, DBFGetRecordCount(dbf));
    DBFClose(dbf);
    for (int row = 0; row < table.rows; ++row) {
        std::string text;
        const auto at = static_cast<size_t>(row);
        for (const auto* f : fields)
            text += NumberText(f->type == kvodb_utils::kFieldDouble ? f->doubles[at]
                                                                    : static_cast<double>(f->integers[at]));
        EXPECT_TRUE(source.count(text)) << "row " << row << ": " << text;
    }
}

TEST_F(MobileToolsCli, CreateMobileBasemapEndToEnd) {
    Result r = Run({});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The per-layer tables with their index and projection, the Roamview
    // document, and beside the folder the map document of what was left.
    const std::vector<std::string> tables = {"boundaries", "ontdrainage", "popplaces", "qcdrainage", "roads"};
    for (const auto& t : tables)
        for (const char* ext : {".kvo", ".kvi", ".prj"}) EXPECT_TRUE(fs::exists(out_ / (t + ext))) << t << ext;
    // The Roamview document equals its golden, element by element.
    auto canonical = [](const std::string& text) {
        std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
        std::string line, out;
        while (std::getline(in, line)) {
            const size_t a = line.find_first_not_of(" \t\r");
            if (a == std::string::npos) continue;
            std::string t = line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
            for (const char* close : {" />", " >"}) {
                const size_t at = t.rfind(close);
                if (at != std::string::npos && at + std::strlen(close) == t.size()) t.erase(at, 1);
            }
            out += t + "\n";
        }
        return out;
    };
    EXPECT_EQ(canonical(Read(out_ / "ontario.roamview")), canonical(Read(kData / "mobiletools" / "ontario.roamview")));
    // Each projection file holds the frame's spatial reference (all the
    // layers share it).
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    };
    for (const auto& t : tables)
        EXPECT_EQ(trimmed(Read(out_ / (t + ".prj"))), trimmed(Read(kData / "ontario" / "roads.prj"))) << t;
    EXPECT_NE(r.out.find("Outputs written:"), std::string::npos) << r.out;

    // The map document holds only the layer outside its scale range.
    auto document = hostcarto::NewMapDocument();
    ASSERT_EQ(document->Open(win32::FromHostPath((out_.parent_path() / "ontario.dyx").string())), S_OK)
        << hostgp::ToUtf8(document->LastError());
    std::vector<std::string> names;
    std::function<void(const hostgp::Ref<hostcarto::ILayer>&, const std::string&)> walk =
        [&](const hostgp::Ref<hostcarto::ILayer>& layer, const std::string& prefix) {
            names.push_back(prefix + hostgp::ToUtf8(layer->GetName()));
            if (auto g = layer.As<hostcarto::IGroupLayer>())
                for (const auto& c : g->GetChildren()) walk(c, prefix + hostgp::ToUtf8(layer->GetName()) + "/");
        };
    for (const auto& layer : document->FocusMap()->GetLayers()) walk(layer, "");
    EXPECT_EQ(names, (std::vector<std::string>{"Base", "Base/Boundary lines"}));

    // Each table, read through the table driver, holds rows of its source.
    for (const auto& t : tables) {
        SCOPED_TRACE(t);
        ExpectRowsOfTheSource(shptable::ReadTable((out_ / (t + ".kvo")).string()), kData / "ontario" / (t + ".shp"));
    }

    // A rerun finds the outputs.
    Result again = Run({});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("ERROR 70001"), std::string::npos) << again.err;
    EXPECT_EQ(Run({"--overwrite"}).exit, 0);
}

TEST_F(MobileToolsCli, ABoundaryOrAnExtentKeepsOnlyWhatItCovers) {
    // The boundary: the province polygons cut to a box around the Toronto
    // area (tests/data/mobiletools/boundary.shp).
    const fs::path boundary = kData / "mobiletools" / "boundary.shp";
    ASSERT_TRUE(fs::exists(boundary));
    auto roadsOf = [&](std::vector<std::string> args) {
        fs::remove_all(out_);
        fs::create_directories(out_);
        args.push_back("--overwrite");  // the map document beside the folder stays
        Result r = Run(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        return fs::exists(out_ / "roads.kvo") ? shptable::ReadTable((out_ / "roads.kvo").string()).rows : -1;
    };
    Result probe = Run({});
    const int all = roadsOf({});
    const int bounded = roadsOf({"extract_boundary=" + boundary.string()});
    const int boxed = roadsOf({"extract_extent=1500000 -200000 1560000 -150000"});
    EXPECT_GT(bounded, 0);
    EXPECT_LT(bounded, all);
    EXPECT_GT(boxed, 0);
    EXPECT_LT(boxed, all);
    ExpectRowsOfTheSource(shptable::ReadTable((out_ / "roads.kvo").string()), kData / "ontario" / "roads.shp");
}

// A map layer over a Kvo table with an attribute index: the run extracts it
// block by block and rebuilds the index on the output, where every road
// number looks up the rows a scan finds.
TEST_F(MobileToolsCli, AKvoLayerExtractsWithItsIndexRebuilt) {
    using namespace build_test;
    const fs::path data = root_ / "kvo";
    fs::create_directories(data / "roads.idx");
    WriteTable(Ontario::Get().roads, (data / "roads").string(), 100);
    ASSERT_TRUE(fs::exists(data / "roads.prj"));  // written beside the table
    Recorder status;
    BuildOne((data / "roads.kvo").string(), (data / "roads.idx" / "Road.ixx").string(),
             kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag, kvo2x0ixx::CharCodeEncoder::kClassId, FieldsText("ROAD_", "4"),
             &status);
    ASSERT_TRUE(status.Has(kvo2x0ixx::kInfo, "Attribute index created")) << status.Dump();
    auto* builder = static_cast<kvo2x0ixx::CIxxBuilder*>(kvo2x0ixx::CreateIxxBuilder());
    ASSERT_TRUE(builder->UpdateDescriptor(W((data / "roads.idi").string()), u".\\roads.idx\\Road.ixx", GUID{}, u""));
    builder->Release();
    std::ofstream(data / "kvo.dyx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<mapdocument version="1" activeFrame="Ontario">
  <dataframe name="Ontario" viewWidthPx="1000">
    <spatialreference prj="roads.prj"/>
    <extent xmin="1390000" ymin="-260000" xmax="1720000" ymax="-10000"/>
    <layers>
      <featurelayer name="Roads" visible="true" minScale="0" maxScale="0" transparency="0">
        <source kind="kvo" workspace="." dataset="roads"/>
        <renderer kind="simple" label="Road"><symbol kind="simpleline" color="110,110,110" width="0.4"/></renderer>
      </featurelayer>
    </layers>
  </dataframe>
</mapdocument>
)";
    Result r = Program({"run", "CreateMobileBasemap", "in_map_document=" + (data / "kvo.dyx").string(),
                        "out_folder=" + out_.string()},
                       root_);
    ASSERT_EQ(r.exit, 0) << r.err;
    for (const char* file : {"roads.kvo", "roads.kvi", "roads.prj", "roads.idi", "roads.idx/Road.ixx", "kvo.roamview"})
        EXPECT_TRUE(fs::exists(out_ / file)) << file;
    const shptable::ReadTableData t = shptable::ReadTable((out_ / "roads.kvo").string());
    ASSERT_GT(t.rows, 0);
    ExpectRowsOfTheSource(t, kData / "ontario" / "roads.shp");
    const shptable::ReadField* road = nullptr;
    for (const auto& f : t.fields)
        if (f.name == "ROAD_") road = &f;
    ASSERT_NE(road, nullptr);
    std::map<std::u16string, std::set<std::uint32_t>> scan;
    for (int i = 0; i < t.rows; ++i)
        if (!road->nulls[static_cast<std::size_t>(i)]) scan[road->texts[static_cast<std::size_t>(i)]].insert(static_cast<std::uint32_t>(i));
    ASSERT_GT(scan.size(), 10u);
    CIxxFileReader reader;
    ASSERT_TRUE(reader.Open(W((out_ / "roads.idx" / "Road.ixx").string()).c_str()));
    for (const auto& [value, rows] : scan)
        EXPECT_EQ(Lookup(reader, decore::gis_variant_t::FromString(decore::str_t(value.c_str()))), rows) << Narrow(value);
}

TEST(MobileToolsDemo, HelpPrintsUsageAndCreatesNothing) {
    const fs::path script = fs::path(QUILLON_SOURCE_DIR) / "scripts" / "demo";
    const testsupport::TempDir folder("mobiletools_demo");
    const fs::path scratch = folder.Path();
    const std::string command = "cd '" + scratch.string() + "' && '" + script.string() + "' --help > out.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = Read(scratch / "out.txt");
    EXPECT_NE(text.find("Usage: scripts/demo"), std::string::npos) << text;
    EXPECT_NE(text.find("mobiletools run CreateMobileBasemap"), std::string::npos) << text;
    EXPECT_EQ(Files(scratch), std::set<std::string>{"out.txt"});
}

}  // namespace

namespace {

// What a cache holds, read with SQLite itself: the rows of every feature
// table and of the tile table, and whether the file is sound.
struct CacheContent {
    std::map<std::string, long long> rows;
    std::string integrity;
};

CacheContent ReadCache(const fs::path& folder) {
    CacheContent c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder / "cache.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return c;
    }
    auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'features_%' OR name = 'tiles')",
         [&](sqlite3_stmt* s) { tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); });
    for (const auto& t : tables)
        each("SELECT count(*) FROM " + t, [&](sqlite3_stmt* s) { c.rows[t] = sqlite3_column_int64(s, 0); });
    each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { c.integrity += reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
    sqlite3_close(db);
    return c;
}

// The second tool through the command line, against the service folder
// and the same service over the loopback interface.
class MobileToolsCliServiceCache : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path();
        fs::create_directories(root_);
    }

    fs::path Folder(const std::string& name) {
        fs::create_directories(root_ / name);
        return root_ / name;
    }
    std::vector<std::string> Args(const std::string& service, const fs::path& folder,
                                  std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"run", "GenerateMobileServiceCache", "map_service=" + service,
                                      "out_folder=" + folder.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // A clean run over the server into a new folder: what it caches, and
    // how many requests it makes.
    std::pair<CacheContent, int> CleanRun(mapservice::LoopbackServer& server, const std::string& name) {
        server.SetFault(mapservice::LoopbackServer::Fault::kNone);
        const int before = server.RequestCount();
        Result r = Program(Args(server.Url(), Folder(name), {"--quiet"}), root_);
        EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
        return {ReadCache(root_ / name), server.RequestCount() - before};
    }

    const fs::path service_ = kData / "mapservice";
    testsupport::TempDir scratch_{"mobiletools_gmsc"};
    fs::path root_;
};

TEST_F(MobileToolsCliServiceCache, FillsACacheFromTheServiceFolder) {
    Result r = Program(Args(service_.string(), Folder("folder")), root_);
    EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    const CacheContent c = ReadCache(root_ / "folder");
    EXPECT_EQ(c.integrity, "ok");
    EXPECT_EQ(c.rows.at("features_0"), 192);
    EXPECT_GT(c.rows.at("tiles"), 0);
}

// Layers picked by name (a group beside a plain layer), the erase keyword
// and an extent: the erase names what it removes before the run goes on,
// keeps every other file, and only the picked layers are filled, only
// within the extent when one is given.
// A missing output folder below an existing one is made, as for the
// base map; one below a file is refused before anything runs.
TEST_F(MobileToolsCliServiceCache, AMissingOutputFolderIsMade) {
    const fs::path fresh = root_ / "fresh" / "cache";
    Result r = Program(Args(service_.string(), fresh, {"--quiet"}), root_);
    EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    EXPECT_EQ(ReadCache(fresh).integrity, "ok");
    std::ofstream(root_ / "file.txt") << "x";
    Result refused = Program(Args(service_.string(), root_ / "file.txt" / "cache"), root_);
    EXPECT_EQ(refused.exit, mobiletools::kExitUsage) << refused.err;
    EXPECT_NE(refused.err.find("ERROR 110 Output folder: "), std::string::npos) << refused.err;
}

TEST_F(MobileToolsCliServiceCache, PickedLayersAndTheEraseKeyword) {
    const fs::path folder = Folder("picked");
    ASSERT_EQ(Program(Args(service_.string(), folder), root_).exit, mobiletools::kExitOk);
    std::ofstream(folder / "notes.txt") << "mine";
    Result r = Program(Args(service_.string(), folder, {"in_layer=Base;Water", "in_erase_output=ERASE"}), root_);
    EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    const size_t removing = r.err.find("INFO 0: Removing "), extracting = r.err.find("Extracting layer \"Places\"");
    EXPECT_NE(removing, std::string::npos) << r.err;
    EXPECT_LT(removing, extracting) << r.err;
    EXPECT_EQ(r.err.find("Extracting layer \"Relief\""), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    const CacheContent c = ReadCache(folder);
    const std::map<std::string, long long> rows = {
        {"features_0", 192}, {"features_1", 17}, {"features_2", 814}, {"tiles", 0}};
    EXPECT_EQ(c.rows, rows);

    // A given extent outlives the extent proposed from the service while the
    // values are validated one after the other.
    const fs::path boxed = Folder("boxed");
    r = Program(Args(service_.string(), boxed,
                     {"override_extract_extent=1450000 -210000 1500000 -160000", "in_layer=Water", "--quiet"}),
                root_);
    EXPECT_EQ(r.exit, mobiletools::kExitOk) << r.err;
    const long long inBox = ReadCache(boxed).rows["features_2"];
    EXPECT_GT(inBox, 0);
    EXPECT_LT(inBox, 814);

    // A picked text that is no choice stops before anything runs and says
    // what the choices are.
    r = Program(Args(service_.string(), folder, {"in_layer=Water;water"}), root_);
    EXPECT_EQ(r.exit, mobiletools::kExitUsage);
    EXPECT_NE(r.err.find("Layers to extract: the value \"Water;water\" is refused; the choices are Base, Places, "
                         "Boundaries, Water, Relief"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Extracting"), std::string::npos) << r.err;
}

// Each fault meets the last request of a run into a new folder: the run
// ends with exit 1 and the cause, and everything but that last tile is in
// the cache, which stays sound.
TEST_F(MobileToolsCliServiceCache, AnswerFaultsEndWithTheirCauseAndKeepTheCache) {
    using Fault = mapservice::LoopbackServer::Fault;
    mapservice::LoopbackServer server(mapservice::OpenServiceFolder(service_.string()));
    const auto [full, requests] = CleanRun(server, "clean");
    ASSERT_EQ(full.integrity, "ok");
    ASSERT_GT(full.rows.at("tiles"), 1);
    struct Case {
        Fault fault;
        std::vector<std::string> options;
        const char* cause;
    } cases[] = {
        {Fault::kDelay, {"--answer-timeout=300"}, "no complete answer within 300 ms"},
        {Fault::kCutBody, {}, "the answer is truncated or malformed"},
        {Fault::kCutResult, {}, "the tile answer of raster layer 3 is not a whole PNG image"},
        {Fault::kError500, {}, "the service answered HTTP 500"},
        {Fault::kOversize, {"--answer-limit=1048576"}, "the answer exceeds 1048576 bytes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        const fs::path folder = Folder("fault" + std::to_string(n++));
        server.SetFault(c.fault, server.RequestCount() + requests - 1, 1500, 2u << 20);
        Result r = Program(Args(server.Url(), folder, c.options), root_);
        EXPECT_EQ(r.exit, mobiletools::kExitToolError) << r.out << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("ERROR 70007"), std::string::npos) << r.err;
        CacheContent left = ReadCache(folder);
        EXPECT_EQ(left.integrity, "ok");
        CacheContent expected = full;
        --expected.rows["tiles"];
        EXPECT_EQ(left.rows, expected.rows);
    }
}

TEST_F(MobileToolsCliServiceCache, OptionsOfTheAnswerLimitsAreChecked) {
    struct Case {
        const char* option;
        const char* err;
    } cases[] = {
        {"--answer-timeout=0", "--answer-timeout needs a whole number from 1 to 100000, not \"0\""},
        {"--answer-timeout=100001", "--answer-timeout needs a whole number from 1 to 100000"},
        {"--answer-timeout=1s", "--answer-timeout needs a whole number"},
        {"--answer-limit=", "--answer-limit needs a whole number"},
        {"--answer-limit=99999999999", "--answer-limit needs a whole number from 1 to 2147483648"},
    };
    for (const Case& c : cases) {
        Result r = Program(Args(service_.string(), Folder("out"), {c.option}), root_);
        EXPECT_EQ(r.exit, mobiletools::kExitUsage) << c.option;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(root_ / "out" / "cache.sqlite")) << c.option;
    }
}

// SIGINT while the raster layer is being filled from a slowed service:
// exit 3, the feature layers complete and the tiles fetched so far kept in
// a sound cache. A rerun into that cache asks for every feature again (they
// replace the cached ones by id) but only for the tiles still missing: a
// cached tile is never requested again.
TEST_F(MobileToolsCliServiceCache, SigintCancelsAndARerunCompletesTheCache) {
    mapservice::LoopbackServer server(mapservice::OpenServiceFolder(service_.string()));
    const auto [full, requests] = CleanRun(server, "clean");
    server.SetFault(mapservice::LoopbackServer::Fault::kDelay, 0, 100);
    const fs::path folder = Folder("cut");
    const int start = server.RequestCount();
    const pid_t pid = Spawn(Args(server.Url(), folder), root_);
    bool seen = false;
    for (int i = 0; i < 1200 && !seen; ++i) {
        ::usleep(50 * 1000);
        seen = Read(root_ / "stderr.txt").find("Extracting layer \"Relief\"") != std::string::npos;
    }
    // The run asks one request at a time, the feature layers' before the
    // tiles: once the second tile is asked for, the first is in hand,
    // however slow the machine.
    const int featureAsks = requests - full.rows.at("tiles");
    for (int i = 0; i < 6000 && server.RequestCount() - start < featureAsks + 2; ++i) ::usleep(10 * 1000);
    ::kill(pid, SIGINT);
    Result r = Wait(pid, root_);
    ASSERT_TRUE(seen) << r.err;
    EXPECT_EQ(r.exit, mobiletools::kExitCancelled) << r.err;
    EXPECT_NE(r.err.find("CANCELLED 0: Cancelled function"), std::string::npos) << r.err;
    CacheContent cut = ReadCache(folder);
    EXPECT_EQ(cut.integrity, "ok");
    for (const auto& [table, rows] : full.rows) {
        if (table == "tiles") {
            EXPECT_GT(cut.rows[table], 0);
            EXPECT_LT(cut.rows[table], rows) << "the run went on after SIGINT";
        } else {
            EXPECT_EQ(cut.rows[table], rows) << table;
        }
    }

    server.SetFault(mapservice::LoopbackServer::Fault::kNone);
    const int before = server.RequestCount();
    Result again = Program(Args(server.Url(), folder, {"--quiet"}), root_);
    EXPECT_EQ(again.exit, mobiletools::kExitOk) << again.err;
    EXPECT_EQ(ReadCache(folder).rows, full.rows);
    EXPECT_EQ(requests - (server.RequestCount() - before), cut.rows["tiles"])
        << "the rerun asks for every feature again and for the missing tiles only";
    // Into the complete cache: the feature requests again, and no tile.
    const int complete = server.RequestCount();
    EXPECT_EQ(Program(Args(server.Url(), folder, {"--quiet"}), root_).exit, mobiletools::kExitOk);
    EXPECT_EQ(server.RequestCount() - complete, requests - full.rows.at("tiles"));
    EXPECT_EQ(ReadCache(folder).rows, full.rows);
}

}  // namespace
