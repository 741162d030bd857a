// The training/test subset divider: exactly k of N features go to the
// training output, every such selection equally likely (selection sampling),
// the rest to the test output; both outputs are written into a Terrastore.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace layer_export {

// A seeded 64-bit generator (xoshiro256** seeded through splitmix64) giving
// doubles in [0, 1).
class SubsetRandom {
public:
    explicit SubsetRandom(std::uint64_t seed);
    std::uint64_t Next();
    double Uniform01();

private:
    std::uint64_t s_[4];
};

// True when the next feature goes to the training output: u × (remaining
// training + remaining test) < remaining training. With no training place
// left the answer is false for every u, with no test place left true.
bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, double u);
bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, SubsetRandom& generator);

// For each of training + test features in order, whether it goes to training.
std::vector<bool> SelectTraining(std::uint64_t training, std::uint64_t test, SubsetRandom& generator);

struct SubsetCounts {
    std::uint64_t training = 0;
    std::uint64_t test = 0;
};

// total × percent ÷ 100 (integer division) to training, the rest to test.
SubsetCounts CountsFor(std::uint64_t total, unsigned percent);

// "33% / 3" and "(67% / 7)".
std::string TrainingLabel(unsigned percent, std::uint64_t training);
std::string TestLabel(unsigned percent, std::uint64_t test);

// Trimmed; every ' ', '.', ':', ',', '!', '/' and '\\' becomes '_', so that a
// name never holds a path separator.
std::string CleanSubsetName(const std::string& name);

// Trimmed, trailing '\' and '/' cut off, ".trs" appended unless the path
// ends in ".mdb" or ".trs" (ignoring case).
std::string CleanTerrastorePath(const std::string& path);

// A ".trs" Terrastore is a folder holding data.gpkg, a ".mdb" one a
// GeoPackage file; the third character from the end chooses.
bool IsFolderTerrastore(const std::string& path);
std::string TerrastoreDataFile(const std::string& path);

struct DivideRequest {
    std::string input;         // a feature dataset OGR reads (a shapefile)
    std::string terrastore;    // cleaned path
    std::string trainingName;  // cleaned names
    std::string testName;
    std::uint64_t trainingCount = 0;
    std::uint64_t testCount = 0;
    std::uint64_t seed = 0;
};

enum class DivideStatus { Done, Declined, Cancelled, Failed };

struct DivideHooks {
    // Asked when an output exists: true overwrites it.
    std::function<bool(const std::string& question)> confirmOverwrite;
    // Called after each feature with its index and the last index; false
    // cancels.
    std::function<bool(std::uint64_t index, std::uint64_t last)> progress;
};

struct DivideOutcome {
    DivideStatus status = DivideStatus::Failed;
    std::string message;  // the failure message and its cause, or empty
};

// The number of features of the input's first layer, or -1 with `error` set.
std::int64_t CountFeatures(const std::string& input, std::string& error);

// Divides the first trainingCount + testCount features of the input. Both
// outputs are created (one may be empty, with the schema). The outputs are
// written in one transaction: a failure or a cancel leaves the Terrastore as
// it was.
DivideOutcome DivideIntoSubsets(const DivideRequest& request, const DivideHooks& hooks);

}  // namespace layer_export
