// The conversion loop that shp2kvo and kvo2shp share: each input into the
// output folder, an existing output refused unless overwriting, one
// failure reported and the rest still converted, a stop signal ending the
// run with the output being written left out.
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/io/TempFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tools/cli/Cli.h"

namespace cli {

struct Batch {
    std::string tag;                      // of the run's temporaries in the output folder
    std::vector<std::string> extensions;  // of one output; the first names it in messages
    const char* written;                  // "tables", "shapefiles": the summary's noun
    std::function<std::string(const std::filesystem::path&)> name;  // an input's output name
    bool quiet = false;
    bool overwrite = false;
};

// Makes the output folder, removes what dead runs left there, then calls
// convert(input, output path without extension) for each input; exit code.
inline int ConvertEach(const std::filesystem::path& outFolder, const std::vector<std::filesystem::path>& inputs,
                       const Batch& batch,
                       const std::function<void(const std::filesystem::path&, const std::string&)>& convert) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(outFolder, ec);
    if (ec || !fs::is_directory(outFolder)) {
        Error(outFolder.string() + ": " + (ec ? ec.message() : "not a folder"));
        return kUsage;
    }
    decore::RemoveDeadTemporaries(outFolder.string(), batch.tag);
    shptable::InstallStopSignals();
    const std::string& first = batch.extensions.front();
    int written = 0, failed = 0;
    for (const fs::path& input : inputs) {
        const std::string out = (outFolder / batch.name(input)).string();
        bool exists = false;
        for (const std::string& ext : batch.extensions) exists = exists || fs::exists(out + ext, ec);
        if (!batch.overwrite && exists) {
            Error(out + first + ": exists (use --overwrite to replace it)");
            ++failed;
            continue;
        }
        try {
            convert(input, out);
            ++written;
        } catch (const shptable::Interrupted&) {
            std::printf("\n");
            Error("interrupted; " + out + first + " not written");
            return 128 + (shptable::StopSignal() ? shptable::StopSignal() : 2);
        } catch (const std::exception& e) {
            Error(e.what());
            ++failed;
        }
    }
    if (!batch.quiet)
        std::printf("%d %s written to %s, %d failed\n", written, batch.written, outFolder.string().c_str(), failed);
    return failed ? kFailed : kOk;
}

}  // namespace cli
