// layerexport subsets: a layer's features divided at random into a training
// and a test subset written into a Terrastore.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "layer_export/SubsetDivider.h"
#include "tools/cli/Cli.h"

namespace {

constexpr int kCancelled = 3, kDeclined = 4;

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: layerexport subsets --input IN.shp [--percent P] --out PATH.trs\n"
                 "                           --training NAME --test NAME [--seed N] [--overwrite]\n"
                 "\n"
                 "Divides the input's features at random into a training subset of exactly\n"
                 "P percent of them (integer division, default 50) and a test subset of the\n"
                 "rest, written into a Terrastore: a \".trs\" folder holding data.gpkg or a\n"
                 "\".mdb\" GeoPackage file. Without --seed the clock seeds the generator and\n"
                 "the seed is logged. Existing outputs are replaced only with --overwrite.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 done, 1 failed, 2 bad usage, 3 cancelled (SIGINT),\n"
                 "4 an existing output not overwritten.\n",
                 options.Help(22).c_str());
}

bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "layerexport";
    std::string input, out, training, test;
    std::uint64_t percent = 50, seed = 0;
    bool seeded = false, overwrite = false;
    std::string command;

    cli::Options options;
    options.dashes = cli::Dashes::Double;
    auto usageOut = [&] { Usage(stdout, options); };
    auto usageErr = [&] { Usage(stderr, options); };
    auto text = [](std::string& to) { return [&to](const std::string& v) { to = v; return cli::Outcome(); }; };
    options.rows = {
        cli::HelpOption(usageOut),
        cli::VersionOption(),
        {{"--input"}, cli::Takes::Next, "IN.shp", "the features to divide", text(input)},
        {{"--percent"}, cli::Takes::Next, "P", "the training share, 0 to 100 (default 50)",
         [&](const std::string& v) {
             if (!ParseUnsigned(v, percent) || percent > 100) return cli::BadUsage("--percent " + v + ": not 0 to 100");
             return cli::Outcome();
         }},
        {{"--out"}, cli::Takes::Next, "PATH.trs", "the Terrastore (\".trs\" appended unless \".trs\" or \".mdb\")",
         text(out)},
        {{"--training"}, cli::Takes::Next, "NAME", "the training output's name", text(training)},
        {{"--test"}, cli::Takes::Next, "NAME", "the test output's name", text(test)},
        {{"--seed"}, cli::Takes::Next, "N", "the generator's seed (64-bit)",
         [&](const std::string& v) {
             if (!ParseUnsigned(v, seed)) return cli::BadUsage("--seed " + v + ": not a 64-bit number");
             seeded = true;
             return cli::Outcome();
         }},
        {{"--overwrite"}, cli::Takes::Nothing, "", "replace existing outputs", cli::Set(overwrite)},
    };
    options.operand = [&](const std::string& v) {
        if (!command.empty()) return cli::BadUsage("unexpected argument " + v);
        command = v;
        return cli::Outcome();
    };
    options.unknown = cli::Unknown(usageErr);
    if (const cli::Outcome o = options.Parse(cli::Arguments(argc, argv))) return *o;

    if (command != "subsets") {
        cli::Error(command.empty() ? "no command given" : "unknown command " + command);
        usageErr();
        return cli::kUsage;
    }
    if (input.empty() || out.empty() || training.empty() || test.empty()) {
        cli::Error("subsets needs --input, --out, --training and --test");
        usageErr();
        return cli::kUsage;
    }

    layer_export::DivideRequest request;
    request.input = input;
    request.terrastore = layer_export::CleanTerrastorePath(out);
    request.trainingName = layer_export::CleanSubsetName(training);
    request.testName = layer_export::CleanSubsetName(test);
    if (!seeded) seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ static_cast<std::uint64_t>(std::clock());
    request.seed = seed;

    std::string error;
    const std::int64_t count = layer_export::CountFeatures(input, error);
    if (count < 0) {
        cli::Error(error);
        return cli::kFailed;
    }
    if (count == 0) {
        cli::Error(input + ": holds no features");
        return cli::kFailed;
    }
    const auto counts = layer_export::CountsFor(static_cast<std::uint64_t>(count), static_cast<unsigned>(percent));
    request.trainingCount = counts.training;
    request.testCount = counts.test;
    std::fprintf(stderr, "seed %llu; training %s, test %s\n", static_cast<unsigned long long>(seed),
                 layer_export::TrainingLabel(static_cast<unsigned>(percent), counts.training).c_str(),
                 layer_export::TestLabel(static_cast<unsigned>(percent), counts.test).c_str());

    std::signal(SIGINT, OnInterrupt);
    int shown = -1;
    layer_export::DivideHooks hooks;
    hooks.confirmOverwrite = [&](const std::string& question) {
        if (!overwrite) cli::Error(question.substr(0, question.find('\n')) + " (use --overwrite)");
        return overwrite;
    };
    hooks.progress = [&](std::uint64_t index, std::uint64_t last) {
        const int done = last == 0 ? 100 : static_cast<int>(index * 100 / last);
        if (done / 10 > shown) {
            shown = done / 10;
            std::fprintf(stderr, shown < 10 ? "%d..." : "%d - done.\n", shown * 10);
        }
        return gInterrupted == 0;
    };
    const layer_export::DivideOutcome outcome = layer_export::DivideIntoSubsets(request, hooks);
    switch (outcome.status) {
    case layer_export::DivideStatus::Done:
        return cli::kOk;
    case layer_export::DivideStatus::Cancelled:
        std::fprintf(stderr, "\n");
        cli::Error("cancelled; " + request.terrastore + " left as it was");
        return kCancelled;
    case layer_export::DivideStatus::Declined:
        cli::Error(outcome.message);
        return kDeclined;
    case layer_export::DivideStatus::Failed:
        break;
    }
    cli::Error(outcome.message);
    return cli::kFailed;
}
