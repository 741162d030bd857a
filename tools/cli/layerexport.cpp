// layerexport subsets: a layer's features divided at random into a training
// and a test subset written into a Terrastore; layerexport raster|vector: a
// geostatistical layer exported to a GeoTIFF or a vector dataset.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <algorithm>
#include <string>

#include "layer_export/ExportRules.h"
#include "layer_export/GeostatLayer.h"
#include "layer_export/SubsetDivider.h"
#include "tools/cli/Cli.h"

namespace {

// Added to the exit codes of the shared cli helpers. The usage text below promises 3 and 4 to
// scripts, so the numbers and that text must change together.
constexpr int kCancelled = 3, kDeclined = 4;

// The one object the signal handler shares with the program. volatile std::sig_atomic_t is a type
// the language lets a handler write; the progress callback polls it.
volatile std::sig_atomic_t gInterrupted = 0;

// Sets the flag and nothing else, because little more is allowed inside a signal handler. The work
// stops when the progress callback is next called and returns false.
void OnInterrupt(int) { gInterrupted = 1; }

// The option list in the middle comes from the rows main puts in options, so a new option shows up
// there by itself, while the synopsis and the explanations are plain text to be edited by hand.
// Help goes to stdout and usage mistakes to stderr.
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: layerexport subsets --input IN.shp [--percent P] --out PATH.trs\n"
                 "                           --training NAME --test NAME [--seed N] [--overwrite]\n"
                 "       layerexport raster --layer L.xml --out PATH.tif\n"
                 "                          [--cell S | --rows R --columns C] [--block X Y] [--overwrite]\n"
                 "       layerexport vector --layer L.xml --out PATH [--item ITEM]\n"
                 "                          [--cell S | --rows R --columns C] [--overwrite]\n"
                 "\n"
                 "Divides the input's features at random into a training subset of exactly\n"
                 "P percent of them (integer division, default 50) and a test subset of the\n"
                 "rest, written into a Terrastore: a \".trs\" folder holding data.gpkg or a\n"
                 "\".mdb\" GeoPackage file. Without --seed the clock seeds the generator and\n"
                 "the seed is logged. Existing outputs are replaced only with --overwrite.\n"
                 "\n"
                 "raster writes the layer's inverse-distance surface as a GeoTIFF over its\n"
                 "extent: the stored size (300 x 300 cells) unless --cell, --rows or --columns\n"
                 "say otherwise\n"
                 "(a cell size sets both counts; rows alone or columns alone set the cell\n"
                 "size, the other count rounded up). vector writes ITEM, \"points with\n"
                 "prediction\" (default) or \"contours\" of that surface, to PATH.shp or to a\n"
                 "feature class PATH inside a \".trs\" or \".mdb\" Terrastore. The output is\n"
                 "written under a temporary name and replaces an older one only when whole.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 done, 1 failed, 2 bad usage, 3 cancelled (SIGINT),\n"
                 "4 an existing output not overwritten.\n",
                 options.Help(22).c_str());
}

// Accepts plain decimal digits only. The digit test comes first because strtoull would also take
// leading blanks and a sign, and would turn "-1" into a huge number. On overflow, as with
// 18446744073709551616, the result is false but value has already been overwritten.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull reports overflow through errno and does not clear it on success, so an older error
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Progress in tens of percent on stderr; false once SIGINT came.
std::function<bool(std::uint64_t, std::uint64_t)> Progress() {
    // The last step printed lives in the closure, so each call of Progress starts a new count. It
    // begins at -1 so that 0 percent is printed too. With 37 of 100 done, percent is 37 and the
    // step 3, which prints "30..." once; a jump from 0 to 55 prints "50..." and skips the tens
    // between. A total of 0 counts as finished.
    return [shown = -1](std::uint64_t done, std::uint64_t total) mutable {
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent / 10 > shown) {
            shown = percent / 10;
            // Steps below 100 are printed without a newline, which is why the cancelled cases
            // print one before their message.
            std::fprintf(stderr, shown < 10 ? "%d..." : "%d - done.\n", shown * 10);
        }
        return gInterrupted == 0;
    };
}

// The emptiness test is needed because strtod on an empty string stops at the terminator and looks
// successful. Trailing text such as "12x" and out-of-range values such as "1e999" are refused, but
// the sign is not looked at here.
bool ParseNumber(const std::string& text, double& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && errno == 0 && *end == '\0';
}

// A row or column count of 0 means that the option was not given, which works because the parser
// refuses a typed 0. The cell and block values are parsed without a range check, so a typed 0 is
// possible and they need their own flags.
struct ExportOptions {
    std::string command, layer, out, item = "points with prediction";
    double cell = 0;
    std::uint64_t rows = 0, columns = 0, blockX = 0, blockY = 0;
    bool hasCell = false, hasBlock = false, overwrite = false;
};

// raster|vector: the dialog's rules answered from the options, then the export.
int RunExport(const ExportOptions& o) {
    layer_export::GeostatLayer layer;
    std::string error;
    if (!layer_export::LoadGeostatLayer(o.layer, layer, error)) {
        cli::Error(error);
        return cli::kFailed;
    }
    const double width = layer.xmax - layer.xmin, height = layer.ymax - layer.ymin;
    const layer_export::StoredGridSizes stored = layer_export::ReadStoredGridSizes();
    layer_export::RasterGridRules rules(layer.xmin, layer.ymin, layer.xmax, layer.ymax, stored.rows, stored.columns);
    rules.SetOutput(o.out);
    // The stored size is applied first, so the rules hold a grid even when no size option was
    // given. A later branch replaces both the grid and the value of set.
    bool set = rules.SetCellSize(layer_export::InitialCellSize(width, height, stored.rows, stored.columns), error);
    if (o.hasCell) {
        set = rules.SetCellSize(o.cell, error);
    } else if (o.rows && o.columns) {
        // Both typed: the column rule follows the columns, so the rows are
        // honoured only when they fit; a count that does not is refused.
        set = rules.SetColumns(static_cast<long long>(o.columns), error);
        // For an extent 300 wide and 200 high, 30 columns give a cell of 10 and so 20 rows: --rows
        // 20 is accepted and --rows 25 is refused.
        if (set && static_cast<std::uint64_t>(rules.Rows()) != o.rows) {
            cli::Error("--rows " + std::to_string(o.rows) + " does not fit --columns " + std::to_string(o.columns) +
                       " over the layer's extent; the columns give " + std::to_string(rules.Rows()) + " rows");
            return cli::kUsage;
        }
    } else if (o.rows) {
        // The cap keeps the conversion to long long from turning negative whatever a caller
        // passes; main already limits the counts to 32767.
        set = rules.SetRows(static_cast<long long>(std::min<std::uint64_t>(o.rows, 1ull << 40)), error);
    } else if (o.columns) {
        set = rules.SetColumns(static_cast<long long>(std::min<std::uint64_t>(o.columns, 1ull << 40)), error);
    }
    // Either the last size was refused, with the reason in error, or the rules as a whole are not
    // satisfied, where error may be empty and the fallback text is used. Both are blamed on the
    // options, hence the usage status.
    if (!set || !rules.OkEnabled()) {
        cli::Error(error.empty() ? "no output given" : error);
        return cli::kUsage;
    }
    // The layer's own block counts hold unless --block replaces both of them.
    int blockX = layer.blockX, blockY = layer.blockY;
    if (o.hasBlock) {
        if (!layer.blockOffered || !layer.blockApplies) {
            cli::Error(o.layer + ": the layer offers no block interpolation (--block)");
            return cli::kUsage;
        }
        // The parser checked only that these are digits, so 0 and very large counts arrive here.
        // The range must be tested before the conversion to int below.
        if (o.blockX < 1 || o.blockX > 32767 || o.blockY < 1 || o.blockY > 32767) {
            cli::Error("--block counts must be from 1 to 32767");
            return cli::kUsage;
        }
        blockX = static_cast<int>(o.blockX);
        blockY = static_cast<int>(o.blockY);
    }
    const layer_export::GridForm grid = rules.Grid();
    // Seventeen significant digits are enough to read the same double back, so the printed cell
    // can be given to --cell without loss.
    std::fprintf(stderr, "%d rows x %d columns, cell %.17g\n", grid.rows, grid.columns, grid.cell);

    // Installed only once the options have been accepted; until then Ctrl-C ends the program in
    // the default way, and no output has been started.
    std::signal(SIGINT, OnInterrupt);
    layer_export::ExportHooks hooks;
    // Stands in for a question to the user: the answer is the --overwrite flag. Only the first
    // line of the question goes into the message; without a newline, find returns npos and substr
    // takes it all. The lambda refers to o, which outlives the export call.
    hooks.confirmOverwrite = [&](const std::string& question) {
        if (!o.overwrite) cli::Error(question.substr(0, question.find('\n')) + " exists (use --overwrite)");
        return o.overwrite;
    };
    hooks.progress = Progress();
    layer_export::ExportOutcome outcome;
    if (o.command == "raster") {
        layer_export::RasterExportRequest request;
        request.layer = layer;
        request.grid = grid;
        request.blockX = blockX;
        request.blockY = blockY;
        request.out = o.out;
        outcome = layer_export::ExportRasterOutput(request, hooks);
    } else {
        layer_export::VectorExportRequest request;
        // The item name is looked up only for vector, so raster does not look at --item.
        if (!layer_export::VectorItemByName(o.item, request.item)) {
            cli::Error("--item " + o.item + ": neither \"points with prediction\" nor \"contours\"");
            return cli::kUsage;
        }
        request.layer = layer;
        request.grid = grid;
        request.out = o.out;
        outcome = layer_export::ExportVectorOutput(request, hooks);
    }
    switch (outcome.status) {
    case layer_export::ExportStatus::Done:
        return cli::kOk;
    case layer_export::ExportStatus::Cancelled:
        // Ends the unfinished progress line so that the message starts on a line of its own.
        std::fprintf(stderr, "\n");
        cli::Error("cancelled; " + o.out + " left as it was");
        return kCancelled;
    case layer_export::ExportStatus::Declined:
        // No message here, because confirmOverwrite has already printed one when it refused.
        return kDeclined;
    case layer_export::ExportStatus::Failed:
        break;
    }
    cli::Error(outcome.message);
    return cli::kFailed;
}

}  // namespace

// The option handlers write into the locals below during Parse. Only afterwards are combinations
// checked, since options may come in any order; raster and vector then leave through RunExport,
// and the rest of the function is the subsets command.
int main(int argc, char** argv) {
    cli::Program() = "layerexport";
    std::string input, out, training, test;
    std::uint64_t percent = 50, seed = 0;
    bool seeded = false, overwrite = false;
    std::string command;
    ExportOptions ex;
    // An option row takes one following value, so --block receives X and sets this flag, and the
    // operand handler takes the next operand as Y. In "--block 4 3 raster", 4 becomes blockX, 3
    // becomes blockY and raster the command.
    bool awaitingBlockY = false;

    cli::Options options;
    options.dashes = cli::Dashes::Double;
    auto usageOut = [&] { Usage(stdout, options); };
    auto usageErr = [&] { Usage(stderr, options); };
    // Makes a handler that stores the value in the given string, which must live until Parse has
    // returned. An empty Outcome lets parsing go on; one that holds a value is an exit status,
    // which main returns at once.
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
             // A flag rather than a special seed value, because each 64-bit number, 0 included,
             // may be typed as a seed.
             seeded = true;
             return cli::Outcome();
         }},
        {{"--overwrite"}, cli::Takes::Nothing, "", "replace existing outputs", cli::Set(overwrite)},
        {{"--layer"}, cli::Takes::Next, "L.xml", "the layer document (raster, vector)", text(ex.layer)},
        {{"--cell"}, cli::Takes::Next, "S", "the cell size, above 0",
         [&](const std::string& v) {
             if (!ParseNumber(v, ex.cell)) return cli::BadUsage("--cell " + v + ": not a number");
             ex.hasCell = true;
             return cli::Outcome();
         }},
        {{"--rows"}, cli::Takes::Next, "R", "the row count, 1 to 32767",
         [&](const std::string& v) {
             // Refusing 0 also keeps it free to mean "not given" in ExportOptions.
             if (!ParseUnsigned(v, ex.rows) || ex.rows < 1 || ex.rows > 32767)
                 return cli::BadUsage("--rows " + v + ": not 1 to 32767");
             return cli::Outcome();
         }},
        {{"--columns"}, cli::Takes::Next, "C", "the column count, 1 to 32767",
         [&](const std::string& v) {
             if (!ParseUnsigned(v, ex.columns) || ex.columns < 1 || ex.columns > 32767)
                 return cli::BadUsage("--columns " + v + ": not 1 to 32767");
             return cli::Outcome();
         }},
        {{"--block"}, cli::Takes::Next, "X Y", "points per cell across and down (block interpolation)",
         [&](const std::string& v) {
             if (!ParseUnsigned(v, ex.blockX)) return cli::BadUsage("--block " + v + ": not a count");
             ex.hasBlock = awaitingBlockY = true;
             return cli::Outcome();
         }},
        {{"--item"}, cli::Takes::Next, "ITEM", "\"points with prediction\" or \"contours\" (vector)", text(ex.item)},
    };
    options.operand = [&](const std::string& v) {
        // Must be tested before the command, or the Y count would be taken for the command name.
        if (awaitingBlockY) {
            awaitingBlockY = false;
            if (!ParseUnsigned(v, ex.blockY)) return cli::BadUsage("--block Y " + v + ": not a count");
            return cli::Outcome();
        }
        if (!command.empty()) return cli::BadUsage("unexpected argument " + v);
        command = v;
        return cli::Outcome();
    };
    options.unknown = cli::Unknown(usageErr);
    if (const cli::Outcome o = options.Parse(cli::Arguments(argc, argv))) return *o;

    // Still set when the arguments ended before a second count came.
    if (awaitingBlockY) {
        cli::Error("--block needs two counts");
        return cli::kUsage;
    }
    if (command == "raster" || command == "vector") {
        if (ex.layer.empty() || out.empty()) {
            cli::Error(command + " needs --layer and --out");
            usageErr();
            return cli::kUsage;
        }
        // RunExport looks at the cell size first and would otherwise ignore the counts without a
        // word.
        if (ex.hasCell && (ex.rows || ex.columns)) {
            cli::Error("--cell and --rows/--columns exclude each other");
            return cli::kUsage;
        }
        ex.command = command;
        // The path is passed on as typed; only subsets runs it through CleanTerrastorePath.
        ex.out = out;
        ex.overwrite = overwrite;
        return RunExport(ex);
    }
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
    // The processor time is mixed in because the calendar time usually changes only once a second.
    // The seed is printed below, so a clock-seeded division can be asked for again with --seed.
    if (!seeded) seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ static_cast<std::uint64_t>(std::clock());
    request.seed = seed;

    std::string error;
    const std::int64_t count = layer_export::CountFeatures(input, error);
    // A negative count means the input could not be read and error says why. Zero is a readable
    // input with nothing to divide, so it gets its own message.
    if (count < 0) {
        cli::Error(error);
        return cli::kFailed;
    }
    if (count == 0) {
        cli::Error(input + ": holds no features");
        return cli::kFailed;
    }
    // Both conversions keep the value: count is above 0 here and percent at most 100. With 7
    // features and 50 percent, integer division gives 3 for training and leaves 4 for the test
    // subset.
    const auto counts = layer_export::CountsFor(static_cast<std::uint64_t>(count), static_cast<unsigned>(percent));
    request.trainingCount = counts.training;
    request.testCount = counts.test;
    std::fprintf(stderr, "seed %llu; training %s, test %s\n", static_cast<unsigned long long>(seed),
                 layer_export::TrainingLabel(static_cast<unsigned>(percent), counts.training).c_str(),
                 layer_export::TestLabel(static_cast<unsigned>(percent), counts.test).c_str());

    std::signal(SIGINT, OnInterrupt);
    layer_export::DivideHooks hooks;
    // Works as in RunExport, except that the question's first line is used without adding
    // "exists".
    hooks.confirmOverwrite = [&](const std::string& question) {
        if (!overwrite) cli::Error(question.substr(0, question.find('\n')) + " (use --overwrite)");
        return overwrite;
    };
    hooks.progress = Progress();
    const layer_export::DivideOutcome outcome = layer_export::DivideIntoSubsets(request, hooks);
    switch (outcome.status) {
    case layer_export::DivideStatus::Done:
        return cli::kOk;
    case layer_export::DivideStatus::Cancelled:
        std::fprintf(stderr, "\n");
        // Names the cleaned path, which may differ from the one typed after --out.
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
