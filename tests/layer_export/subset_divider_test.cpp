// The divider end to end on real shapefiles: outputs read back by ogrinfo and
// ogr2ogr, exact counts, every feature in exactly one output with its
// attributes, geometry and spatial reference; overwrite, cancel and failure;
// and the layerexport front end's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "layer_export/SubsetDivider.h"
#include "tests/support/Command.h"

namespace {

namespace fs = std::filesystem;
using layer_export::DivideStatus;

using testsupport::CommandOutput;

// Runs the command through the shell with both output streams discarded and unpacks the wait
// status. A command ended by a signal, or one that could not be started at all, gives -1, which no
// expected exit code equals.
int ExitCode(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and other shell characters in a path literal. The string itself must
// hold no single quote, since that would end the quoting early.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A layer's features as CSV rows (attributes and WKT geometry), sorted.
std::vector<std::string> Rows(const std::string& dataset, const std::string& layer = "") {
    // With no layer named, ogr2ogr exports what the dataset holds, which suits the one-layer
    // reference copy. Error text is dropped, so a missing dataset or layer shows up as an empty
    // result.
    std::istringstream in(CommandOutput("ogr2ogr -f CSV /vsistdout/ " + Q(dataset) + (layer.empty() ? "" : " " + Q(layer)) +
                                 " -lco GEOMETRY=AS_WKT 2>/dev/null"));
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) rows.push_back(line);
    // The divider's output order need not match the input's, so rows are compared as sorted lists.
    // Duplicates stay, which lets a comparison notice a feature written twice.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What ogrinfo -so says of a layer: geometry type, spatial reference and
// fields, without the feature count and extent.
std::string Schema(const std::string& dataset, const std::string& layer) {
    // A layer that cannot be opened gives an empty string, so callers must check that the
    // reference schema is not empty before comparing against it.
    std::istringstream in(CommandOutput("ogrinfo -ro -so " + Q(dataset) + " " + Q(layer) + " 2>/dev/null"));
    std::string s, line;
    // Stays false through the leading lines, which name the dataset and layer and so differ
    // between files, and turns true at the geometry or spatial reference line.
    bool on = false;
    while (std::getline(in, line)) {
        if (line.rfind("Geometry:", 0) == 0 || line.rfind("Layer SRS WKT:", 0) == 0) on = true;
        // These lines depend on the features present or on how the format stores them, so they
        // would differ between a subset and its source even when the schema is the same.
        if (line.rfind("Feature Count:", 0) == 0 || line.rfind("Extent:", 0) == 0 || line.rfind("FID Column", 0) == 0 ||
            line.rfind("Geometry Column", 0) == 0 || line.rfind("Data axis", 0) == 0)
            continue;
        if (on) s += line + "\n";
    }
    return s;
}

// Returns -1 when ogrinfo reports no count, which tells a layer that does not exist from one that
// exists with 0 features.
long FeatureCount(const std::string& dataset, const std::string& layer) {
    const std::string out = CommandOutput("ogrinfo -ro -so " + Q(dataset) + " " + Q(layer) + " 2>/dev/null");
    const std::size_t at = out.find("Feature Count: ");
    // 15 is the length of "Feature Count: ", and stol stops at the line break after the digits.
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 15));
}

// The path comes from the build as a macro. It must stay above kColumbus, which is built from it
// during the same static initialisation.
const std::string kData = QUILLON_TEST_DATA_DIR;
const std::string kColumbus = kData + "/shapefiles/columbus.shp";

// Gives each test a temporary folder of its own. The process id and test name in the path keep
// tests that run in parallel processes apart.
class SubsetDivider : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("subset_divider_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, so no test starts
        // with outputs already in place.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT too, so the folder goes in either case.
    void TearDown() override { fs::remove_all(dir_); }

    // Builds a request whose counts come from the input's real feature count. The extension of the
    // store name picks the kind of Terrastore, and the seed follows from the percentage, for
    // example 1274 at 40 %, so a run can be repeated.
    layer_export::DivideRequest Request(const std::string& input, unsigned percent, const std::string& store) {
        layer_export::DivideRequest r;
        r.input = input;
        r.terrastore = (dir_ / store).string();
        r.trainingName = "training";
        r.testName = "test";
        std::string error;
        const auto n = layer_export::CountFeatures(input, error);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_GT(n, 0) << error;
        const auto counts = layer_export::CountsFor(static_cast<std::uint64_t>(n), percent);
        r.trainingCount = counts.training;
        r.testCount = counts.test;
        r.seed = 1234 + percent;
        return r;
    }

    // Columbus divided at 40 % into sets.trs: its data file.
    std::string FirstDivision() {
        // Columbus has 49 features, so 40 % gives 19 for training (19.6 rounded down) and 30 for
        // test. Later tests rely on these numbers.
        const auto first = Request(kColumbus, 40, "sets.trs");
        EXPECT_EQ(layer_export::DivideIntoSubsets(first, {}).status, DivideStatus::Done);
        return layer_export::TerrastoreDataFile(first.terrastore);
    }

    fs::path dir_;
};

TEST_F(SubsetDivider, RealDataSplitsExactlyAndKeepsEveryFeature) {
    int run = 0;
    for (const std::string& input : std::vector<std::string>{kData + "/shapefiles/columbus.shp", kData + "/shapefiles/storms_xyz.shp",
                                    kData + "/ontario/popplaces.shp"}) {
        // The reference: the input copied once by ogr2ogr into a GeoPackage,
        // so that values print alike.
        const std::string copy = (dir_ / "reference.gpkg").string();
        // The inputs share one reference path, so the copy of the previous input has to go first.
        fs::remove(copy);
        ASSERT_EQ(ExitCode("ogr2ogr -f GPKG " + Q(copy) + " " + Q(input)), 0);
        const std::vector<std::string> source = Rows(copy);
        ASSERT_FALSE(source.empty()) << input;
        // ogr2ogr names the copied layer after the input file, for example "columbus" for
        // columbus.shp.
        const std::string sourceLayer = fs::path(input).stem().string();
        const std::string sourceSchema = Schema(copy, sourceLayer);
        // Guards the schema comparisons below: two failed reads would both be empty and compare
        // equal.
        ASSERT_NE(sourceSchema.find("Geometry:"), std::string::npos) << sourceSchema;
        for (unsigned percent : {40u, 33u, 0u, 100u}) {
            for (const char* kind : {".trs", ".mdb"}) {
                SCOPED_TRACE(input + " at " + std::to_string(percent) + " % into " + kind);
                // The running number gives each division a fresh Terrastore, so the overwrite
                // question does not come into play.
                auto request = Request(input, percent, "sets" + std::to_string(run++) + kind);
                const auto outcome = layer_export::DivideIntoSubsets(request, {});
                ASSERT_EQ(outcome.status, DivideStatus::Done) << outcome.message;
                const std::string file = layer_export::TerrastoreDataFile(request.terrastore);
                EXPECT_EQ(FeatureCount(file, "training"), static_cast<long>(request.trainingCount));
                EXPECT_EQ(FeatureCount(file, "test"), static_cast<long>(request.testCount));
                EXPECT_EQ(static_cast<std::size_t>(request.trainingCount + request.testCount), source.size());
                // Both outputs exist with the input's schema, one of them
                // empty at 0 % and 100 %.
                EXPECT_EQ(Schema(file, "training"), sourceSchema);
                EXPECT_EQ(Schema(file, "test"), sourceSchema);
                std::vector<std::string> both = Rows(file, "training");
                EXPECT_EQ(both.size(), request.trainingCount);
                const std::vector<std::string> test = Rows(file, "test");
                // Joining both outputs and sorting them again must give back the source rows
                // exactly. A lost, doubled or altered feature, or one placed in both outputs,
                // makes the lists differ.
                both.insert(both.end(), test.begin(), test.end());
                std::sort(both.begin(), both.end());
                EXPECT_EQ(both, source);
            }
        }
    }
}

TEST_F(SubsetDivider, ThirtyThreePercentOfTen) {
    // The first ten features of columbus: 3 to training, 7 to test.
    auto request = Request(kData + "/shapefiles/columbus.shp", 33, "ten.trs");
    // The counts in the request govern the division, not the number of features in the file, so a
    // sum below the input's total is accepted. The 33 passed above now only affects the seed.
    request.trainingCount = 3;
    request.testCount = 7;
    ASSERT_EQ(layer_export::DivideIntoSubsets(request, {}).status, DivideStatus::Done);
    const std::string file = layer_export::TerrastoreDataFile(request.terrastore);
    EXPECT_EQ(FeatureCount(file, "training"), 3);
    EXPECT_EQ(FeatureCount(file, "test"), 7);
}

TEST_F(SubsetDivider, DeclinedOverwriteKeepsTheOlderOutputs) {
    const std::string input = kColumbus;
    const std::string file = FirstDivision();
    const auto training = Rows(file, "training"), test = Rows(file, "test");

    // The same store name as the first division, so the output "training" already exists.
    auto second = Request(input, 80, "sets.trs");
    std::vector<std::string> asked;
    layer_export::DivideHooks hooks;
    hooks.confirmOverwrite = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    int copied = 0;
    // Counts the calls and returns true, which lets the copying go on.
    hooks.progress = [&](std::uint64_t, std::uint64_t) { return ++copied, true; };
    const auto outcome = layer_export::DivideIntoSubsets(second, hooks);
    EXPECT_EQ(outcome.status, DivideStatus::Declined);
    EXPECT_EQ(outcome.message, "Subset creation failure.");
    // Refusing the first output ends the division, so no second question follows for "test".
    ASSERT_EQ(asked.size(), 1u);
    // The wording is compared byte for byte, including the two spaces after "object" and the space
    // after the line break.
    EXPECT_EQ(asked[0], "The object  (training) already exists.\n Would you like to overwrite it?");
    // No progress call means the question came before the first feature was copied.
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(Rows(file, "training"), training);
    EXPECT_EQ(Rows(file, "test"), test);

    hooks.confirmOverwrite = [](const std::string&) { return true; };
    ASSERT_EQ(layer_export::DivideIntoSubsets(second, hooks).status, DivideStatus::Done);
    // 80 % of 49 is 39.2, rounded down to 39, which leaves 10 for test.
    EXPECT_EQ(FeatureCount(file, "training"), 39);
    EXPECT_EQ(FeatureCount(file, "test"), 10);
}

TEST_F(SubsetDivider, CancelLeavesTheTerrastoreAsItWas) {
    const std::string input = kColumbus;
    const std::string file = FirstDivision();
    const auto training = Rows(file, "training");

    layer_export::DivideHooks hooks;
    hooks.confirmOverwrite = [](const std::string&) { return true; };
    // Returning false asks the divider to stop. Here that happens at index 10, well into the 49
    // features, when some have already been copied.
    hooks.progress = [](std::uint64_t index, std::uint64_t) { return index < 10; };
    auto second = Request(input, 60, "sets.trs");
    const auto outcome = layer_export::DivideIntoSubsets(second, hooks);
    EXPECT_EQ(outcome.status, DivideStatus::Cancelled);
    // Cancelling is the user's own choice and carries no message, unlike a declined overwrite.
    EXPECT_TRUE(outcome.message.empty());
    // The overwrite was agreed to and copying had begun, yet the older rows must survive. New
    // outputs may therefore replace old ones only once the division is complete.
    EXPECT_EQ(Rows(file, "training"), training);
    // 30 is the test count of the first division; a finished one at 60 % would have left 20.
    EXPECT_EQ(FeatureCount(file, "test"), 30);

    // A cancelled first division leaves no outputs behind.
    auto fresh = Request(input, 60, "fresh.mdb");
    EXPECT_EQ(layer_export::DivideIntoSubsets(fresh, hooks).status, DivideStatus::Cancelled);
    // For ".mdb" the Terrastore path is itself the data file, so it is read directly. The -1 asks
    // for no layer at all, not an empty one.
    EXPECT_EQ(FeatureCount(fresh.terrastore, "training"), -1);
    EXPECT_EQ(FeatureCount(fresh.terrastore, "test"), -1);
}

TEST_F(SubsetDivider, FailuresAreReportedAndWriteNothing) {
    const std::string input = kData + "/shapefiles/columbus.shp";
    // A ".mdb" path naming a file that is no GeoPackage is never replaced.
    const fs::path notes = dir_ / "notes.mdb";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // divider looks at the file.
    std::ofstream(notes) << "not a GeoPackage\n";
    auto request = Request(input, 40, "notes.mdb");
    auto outcome = layer_export::DivideIntoSubsets(request, {});
    EXPECT_EQ(outcome.status, DivideStatus::Failed);
    EXPECT_NE(outcome.message.find("notes.mdb"), std::string::npos) << outcome.message;
    std::ifstream in(notes);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "not a GeoPackage\n");

    // More features asked for than the input holds.
    request = Request(input, 40, "short.trs");
    // 19 + 30 + 5 asks for 54 features where columbus has 49.
    request.testCount += 5;
    outcome = layer_export::DivideIntoSubsets(request, {});
    EXPECT_EQ(outcome.status, DivideStatus::Failed);
    // rfind with position 0 tests for a prefix; the details after the first line may vary.
    EXPECT_EQ(outcome.message.rfind("Subset creation failure.\n", 0), 0u) << outcome.message;
    EXPECT_EQ(FeatureCount(layer_export::TerrastoreDataFile(request.terrastore), "training"), -1);

    // The same name twice.
    request = Request(input, 40, "same.trs");
    // Differs from "training" in case only, and must still count as the same name.
    request.testName = "TRAINING";
    EXPECT_EQ(layer_export::DivideIntoSubsets(request, {}).status, DivideStatus::Failed);

    // An input that cannot be read.
    request.input = (dir_ / "missing.shp").string();
    // Restores a valid name, so that the missing input is the only reason left to fail.
    request.testName = "test";
    outcome = layer_export::DivideIntoSubsets(request, {});
    EXPECT_EQ(outcome.status, DivideStatus::Failed);
    EXPECT_NE(outcome.message.find("missing.shp"), std::string::npos) << outcome.message;
}

TEST_F(SubsetDivider, CommandLineExitCodes) {
    const std::string exe = QUILLON_LAYEREXPORT;
    const std::string input = kData + "/shapefiles/columbus.shp";
    const std::string out = (dir_ / "cli").string();
    // The names hold a space, a dot and a colon on purpose: the front end has to turn them into
    // "my_set_1" and "test_2".
    const std::string args = " subsets --input " + Q(input) + " --out " + Q(out) + " --training 'my set.1' --test test:2";
    // The cases run in order against one Terrastore. Code 2 is a usage error and 1 a failed
    // division. The first complete run gives 0, its repeat gives 4 because the outputs now exist,
    // and --overwrite gives 0 again.
    struct Case {
        std::string arguments;
        int code;
    } cases[] = {
        {"", 2},
        {" raster", 2},
        {" subsets --input " + Q(input), 2},
        {args + " --percent 101", 2},
        {args + " --seed x", 2},
        {" subsets --input " + Q((dir_ / "none.shp").string()) + " --out " + Q(out) + " --training a --test b", 1},
        {args + " --percent 33 --seed 5", 0},
        {args + " --percent 33 --seed 5", 4},
        {args + " --percent 40 --seed 5 --overwrite", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ExitCode(exe + c.arguments), c.code) << c.arguments;
    const std::string file = out + ".trs/data.gpkg";
    // 19 and 30 belong to the last case at 40 %. The 33 % run before it gave 16 and 33, so these
    // counts also show that the overwrite took effect.
    EXPECT_EQ(FeatureCount(file, "my_set_1"), 19);
    EXPECT_EQ(FeatureCount(file, "test_2"), 30);

    // The seed fixes the division: the same seed gives the same outputs.
    const auto first = Rows(file, "my_set_1");
    ASSERT_EQ(ExitCode(exe + args + " --percent 40 --seed 5 --overwrite"), 0);
    EXPECT_EQ(Rows(file, "my_set_1"), first);
    // No --seed is given here, so the log has to name the seed that was used. Both streams are
    // captured.
    const std::string log = CommandOutput(exe + args + " --percent 40 --overwrite 2>&1");
    EXPECT_NE(log.find("seed "), std::string::npos) << log;
    EXPECT_NE(log.find("training 40% / 19, test (60% / 30)"), std::string::npos) << log;
    EXPECT_NE(log.find("100 - done."), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(SubsetDivider, InterruptCancelsAndLeavesNoOutputs) {
    // 200,000 points: long enough to be interrupted after the first tenth.
    const std::string csv = (dir_ / "points.csv").string(), shp = (dir_ / "points.shp").string();
    {
        std::ofstream out(csv);
        out << "x,y,v\n";
        // Lays the points out on a grid 997 wide, using integer division for the row: i = 1000
        // gives x = 1.5 and y = 0.25.
        for (int i = 0; i < 200000; ++i) out << (i % 997) * 0.5 << "," << (i / 997) * 0.25 << "," << i << "\n";
    }
    // The open options tell the CSV driver which columns hold the coordinates, so the shapefile
    // gets point geometry.
    ASSERT_EQ(ExitCode("ogr2ogr -f 'ESRI Shapefile' " + Q(shp) + " " + Q(csv) +
                       " -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y"),
              0);
    const std::string store = (dir_ / "big.trs").string();
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child sends its error stream into the pipe and becomes the front end. If that fails,
    // _exit leaves at once without running the test framework's cleanup in a second process.
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        ::close(err[1]);
        ::execl(QUILLON_LAYEREXPORT, "layerexport", "subsets", "--input", shp.c_str(), "--out", store.c_str(),
                "--training", "a", "--test", "b", "--seed", "3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    // Collects everything read so far, because one read may end in the middle of the "10..." being
    // waited for.
    std::string seen;
    char buf[256];
    ssize_t n;
    while (seen.find("10...") == std::string::npos && (n = ::read(err[0], buf, sizeof buf)) > 0) seen.append(buf, n);
    ::kill(pid, SIGINT);
    // Reads until the child closes its end, so it cannot block on a full pipe while shutting down.
    // This ends only because the parent has closed its own write end.
    while (::read(err[0], buf, sizeof buf) > 0) {
    }
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Fails if the signal killed the process outright; the front end has to catch it and exit by
    // itself.
    ASSERT_TRUE(WIFEXITED(status)) << seen;
    // 3 is the exit code for a cancelled division.
    EXPECT_EQ(WEXITSTATUS(status), 3) << seen;
    const std::string file = store + "/data.gpkg";
    EXPECT_EQ(FeatureCount(file, "a"), -1);
    EXPECT_EQ(FeatureCount(file, "b"), -1);
}

}  // namespace
