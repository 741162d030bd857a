// quillon-rc: compiles a resource script into the byte table that a module
// registers at load (win32::RegisterResources), as C++ source.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win32/resfile.h"
#include "tools/cli/Cli.h"
#include "tools/rc/Compiler.h"
#include "tools/rc/Constants.h"

namespace fs = std::filesystem;

namespace {

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: quillon-rc [options] -o TABLE.inc SCRIPT.rc\n"
                 "\n"
                 "Compiles a resource script (UTF-8) into its resources' byte table,\n"
                 "written as C++ source that a module registers at load.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 compiled, 1 the script has an error (file:line:column),\n"
                 "2 bad usage.\n",
                 options.Help(18).c_str());
}

// Writes beside the target and renames, so a failed run leaves the older
// output whole.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) std::remove(temporary.c_str());
    return !ec;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "quillon-rc";
    std::string output, resFile, depFile, symbol = "kResourceTable";
    std::vector<std::string> includeDirs, scripts, defineArgs;
    bool constants = false;
    cli::Options options;
    options.dashes = cli::Dashes::NotAlone;
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"-o"}, cli::Takes::Next, "FILE", "the table as C++ source", [&](const std::string& v) {
             output = v;
             return cli::Outcome();
         }},
        {{"--res"}, cli::Takes::Next, "FILE", "also the table as a resource file", [&](const std::string& v) {
             resFile = v;
             return cli::Outcome();
         }},
        {{"--symbol"}, cli::Takes::Next, "NAME", "the array's name (kResourceTable)", [&](const std::string& v) {
             symbol = v;
             return cli::Outcome();
         }},
        {{"--depfile"}, cli::Takes::Next, "FILE", "the files read, as make dependencies", [&](const std::string& v) {
             depFile = v;
             return cli::Outcome();
         }},
        {{"-I"}, cli::Takes::Next, "DIR", "a folder for includes and data files", cli::Collect(includeDirs)},
        {{"-D"}, cli::Takes::Next, "NAME[=V]", "defines NAME (as 1 without a value)", cli::Collect(defineArgs)},
        {{"--constants"}, cli::Takes::Nothing, "", "prints the built-in constants as #define lines", cli::Set(constants)},
    };
    options.operand = cli::Collect(scripts);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (constants) {
        for (const rc::Constant& c : rc::Constants())
            std::printf("#define %.*s 0x%X\n", static_cast<int>(c.name.size()), c.name.data(), c.value);
        return cli::kOk;
    }
    if (scripts.size() != 1 || (output.empty() && resFile.empty())) {
        cli::Error(scripts.size() != 1 ? "one script expected" : "no output given (-o or --res)");
        Usage(stderr, options);
        return cli::kUsage;
    }
    const std::string& script = scripts[0];
    for (const std::string& out : {output, resFile, depFile})
        if (!out.empty() && SameFile(out, script)) {
            cli::Error(out + ": is the script itself");
            return cli::kUsage;
        }
    std::map<std::string, std::string> defines;
    for (const std::string& d : defineArgs) {
        const std::size_t eq = d.find('=');
        defines[d.substr(0, eq)] = eq == std::string::npos ? "1" : d.substr(eq + 1);
    }
    try {
        rc::Script tokens(includeDirs, defines);
        tokens.Load(script);
        const rc::Compiled compiled = rc::Compile(tokens, script, includeDirs);
        const std::vector<std::uint8_t> table = win32::WriteResourceFile(compiled.resources);
        if (!output.empty() && !WriteWhole(output, rc::TableSource(table, symbol, fs::path(script).filename().string()))) {
            cli::Error(output + ": cannot be written");
            return cli::kFailed;
        }
        if (!resFile.empty() && !WriteWhole(resFile, std::string(table.begin(), table.end()))) {
            cli::Error(resFile + ": cannot be written");
            return cli::kFailed;
        }
        if (!depFile.empty()) {
            std::string deps = (output.empty() ? resFile : output) + ":";
            for (const std::string& f : compiled.files) {
                deps += " ";
                for (char c : f) {
                    if (c == ' ' || c == '#' || c == '$') deps += '\\';
                    deps += c;
                }
            }
            if (!WriteWhole(depFile, deps + "\n")) {
                cli::Error(depFile + ": cannot be written");
                return cli::kFailed;
            }
        }
    } catch (const rc::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return cli::kFailed;
    }
    return cli::kOk;
}
