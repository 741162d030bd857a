// shp2kvo: shapefiles to Kvo tables.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/io/TempFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tools/cli/Batch.h"
#include "tools/cli/Cli.h"
#include "tools/cli/EngineTable.h"
#include "tools/cli/TableSet.h"

namespace {

namespace fs = std::filesystem;

// The caller picks the stream: --help prints to stdout, while an unknown option or a wrong operand
// count prints the same text to stderr. The option list comes from the table in main through
// options.Help, so an option added there shows up here without an edit to this string.
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: shp2kvo [--help] [--version] [-q] [--overwrite] [-v V2|V9] [-rows N]\n"
                 "               <shapefile or folder> <output folder>\n"
                 "\n"
                 "Writes each shapefile as <output folder>/<name>.kvo with its spatial index\n"
                 "<name>.kvi (and <name>.prj when the shapefile has a projection), installed\n"
                 "together over an older table. The output folder is made when missing; what\n"
                 "a killed run left there goes with the next run.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 every table written, 1 some table failed, 2 bad usage or\n"
                 "missing input, 130/143 interrupted (SIGINT/SIGTERM; the table being\n"
                 "written is abandoned and nothing partial is left).\n",
                 options.Help(14).c_str());
}

}  // namespace

// Works in three stages: parse the options, turn the input operand into a sorted list of bases,
// then hand that list to cli::ConvertEach with a callback that writes one table. Its result
// becomes the exit status; usage and input errors return before any conversion starts.
int main(int argc, char** argv) {
    cli::Program() = "shp2kvo";
    cli::LineBuffered();
    bool quiet = false, overwrite = false, engine = false;
    int version = 0x900, rows = 256;
    std::vector<std::string> args;
    cli::Options options;
    options.dashes = cli::Dashes::NotAlone;
    // The handlers hold references to the locals above and run later, inside Parse, so those
    // locals must stay in scope until then. The help handler refers to options itself and
    // therefore sees the finished table, though it is created while that table is still being
    // filled.
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"-q", "--quiet"}, cli::Takes::Nothing, "", "no progress and no summary", cli::Set(quiet)},
        {{"--overwrite"}, cli::Takes::Nothing, "", "replace existing tables (else an existing table is an error)", cli::Set(overwrite)},
        {{"-v"}, cli::Takes::Next, "V2|V9", "table version (default V9)",
         [&](const std::string& text) {
             // Lower-casing first lets "V2" and "v2" both select 0x200; a bare "2" is refused.
             const std::string v = cli::Lower(text);
             if (v != "v2" && v != "v9") return cli::BadUsage("-v takes V2 or V9, not " + text);
             version = v == "v2" ? 0x200 : 0x900;
             return cli::Outcome();
         }},
        {{"--engine-writer"}, cli::Takes::Nothing, "",
         "write through the engine's own table writer (developer option; point and line layers)", cli::Set(engine)},
        {{"-rows"}, cli::Takes::Next, "N", "rows per block (default 256)",
         [&](const std::string& text) {
             // atoi gives 0 for text with no leading number, so "abc" fails the same test as "0"
             // and "-5".
             rows = std::atoi(text.c_str());
             return rows <= 0 ? cli::BadUsage("-rows takes a positive number") : cli::Outcome();
         }},
    };
    options.operand = cli::Collect(args);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    // A filled Outcome ends the run with the status it holds; an empty one, as the -v and -rows
    // handlers return on success, lets it go on.
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (args.size() != 2) {
        Usage(stderr, options);
        return cli::kUsage;
    }
    const fs::path in = args[0], outFolder = args[1];
    std::error_code ec;
    std::vector<fs::path> bases;
    // With an error_code a path that can't be examined yields false instead of throwing, so it
    // falls to the single-file branch and is reported there as not found.
    if (fs::is_directory(in, ec)) {
        // Subfolders are not searched. stem() drops only the last extension, so "a.b.SHP" gives
        // the base "a.b".
        for (const auto& e : fs::directory_iterator(in, ec))
            if (cli::Lower(e.path().extension().string()) == ".shp") bases.push_back(e.path().parent_path() / e.path().stem());
        // Directory iteration has no defined order; sorting makes the order of the list
        // repeatable.
        std::sort(bases.begin(), bases.end());
        if (bases.empty()) {
            cli::Error(in.string() + ": no shapefiles");
            return cli::kUsage;
        }
    } else {
        fs::path b = in;
        // The operand may be given with or without its extension. Any other ending is kept as part
        // of the name.
        if (cli::Lower(b.extension().string()) == ".shp") b.replace_extension();
        bool found = false;
        // The extension is appended to the string because replace_extension would turn "a.b" into
        // "a.shp".
        for (const char* ext : {".shp", ".SHP", ".Shp"}) found = found || fs::exists(b.string() + ext, ec);
        if (!found) {
            cli::Error(in.string() + ": No such file or directory");
            return cli::kUsage;
        }
        bases.push_back(b);
    }
    // A base is the shapefile's path without ".shp": its whole name names the table.
    const auto name = [](const fs::path& base) { return base.filename().string(); };
    const cli::Batch batch{"shptable", {".kvo", ".kvi"}, "tables", name, quiet, overwrite};
    return cli::ConvertEach(outFolder, bases, batch, [&](const fs::path& base, const std::string& out) {
        cli::Progress progress(quiet);
        // Shared by both writers below so that they report a loaded source alike. Quiet mode drops
        // only the row and field summary; warnings and left-out fields still appear.
        const auto loaded = [&](const shptable::Source& s) {
            for (const std::string& w : s.warnings) cli::Warning(w);
            for (const std::string& m : s.missing) cli::Warning(base.string() + ": field " + m + " left out (coding not in this build)");
            if (!quiet) std::printf("%s: %d rows, %zu fields\n", base.filename().string().c_str(), s.rows, s.columns.size());
        };
        // The set goes in whole: a kill or a failure at any step keeps the older table.
        cli::WriteTableSet(out, [&](const std::string& staged) {
            // Both branches must write to staged, never to out, or the older table would lose its
            // protection.
            if (engine) {
                const shptable::Source s = shptable::Load(base.string(), 0x900);
                loaded(s);
                const enginetable::Result r = enginetable::Write(s, staged, rows);
                for (const std::string& w : r.warnings) cli::Warning(w);
                // enginetable::Write is given no progress callback, so this route reports only its
                // completion.
                progress(1.0);
                return;
            }
            // Convert takes the base path rather than a loaded Source, so the load report goes in
            // as a callback.
            shptable::Convert(base.string(), staged, version, rows, loaded, [&](double done) { progress(done); });
        });
    });
}
