// keysweep: deletes the stored online-map authentication value of the
// current user. Exit codes: 0 removed or absent, 1 a deletion failed (the
// cause on standard error), 2 usage.
#include <cstdio>
#include <string>

#include "regreset/sweep/Keysweep.h"
#include "tools/support/Options.h"

namespace {

constexpr int kUsage = 2;

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: keysweep\n"
                 "Deletes the stored online-map authentication value of the current user,\n"
                 "so that the applications ask for it again.\n\n"
                 "Options:\n%s",
                 options.Help(14).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    cli::Options options;
    options.rows = {
        {{"-h", "--help"}, cli::Takes::Nothing, "", "show this help", [&](const std::string&) -> cli::Outcome {
             Usage(stdout, options);
             return 0;
         }},
        {{"--version"}, cli::Takes::Nothing, "", "show the version", [](const std::string&) -> cli::Outcome {
             cli::PrintVersion("keysweep");
             return 0;
         }},
    };
    const auto usage = [&](const std::string& arg) -> cli::Outcome {
        std::fprintf(stderr, "keysweep: unexpected argument '%s'\n", arg.c_str());
        Usage(stderr, options);
        return kUsage;
    };
    options.operand = usage;
    options.unknown = usage;
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;

    std::string errors;
    const int code = regreset::SweepAuthentication(errors);
    if (!errors.empty()) {
        for (std::size_t at = 0, end; at < errors.size(); at = end + 1) {
            end = errors.find('\n', at);
            std::fprintf(stderr, "keysweep: %s\n", errors.substr(at, end - at).c_str());
        }
    }
    return code;
}
