// startwell: the layer-file launcher. Here: the layer document registration
// (--RegServer, --UnregServer; taken in the order given). Exit codes: 0
// done, 1 a registration failed (the cause on standard error), 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/register/LayerDocument.h"
#include "platform/win32/paths.h"
#include "tools/support/Options.h"

namespace {

constexpr int kUsage = 2;

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: startwell [--RegServer|--UnregServer]\n"
                 "Registers or removes the layer document type (\".lyr\" files).\n\n"
                 "Options:\n%s",
                 options.Help(16).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<bool> steps;  // true: register, false: unregister
    const auto step = [&](bool doRegister) {
        return [&steps, doRegister](const std::string&) -> cli::Outcome {
            steps.push_back(doRegister);
            return std::nullopt;
        };
    };
    cli::Options options;
    options.rows = {
        {{"-h", "--help"}, cli::Takes::Nothing, "", "show this help", [&](const std::string&) -> cli::Outcome {
             Usage(stdout, options);
             return 0;
         }},
        {{"--version"}, cli::Takes::Nothing, "", "show the version", [](const std::string&) -> cli::Outcome {
             cli::PrintVersion("startwell");
             return 0;
         }},
        {{"--RegServer"}, cli::Takes::Nothing, "", "register the layer document type", step(true)},
        {{"--UnregServer"}, cli::Takes::Nothing, "", "remove the layer document registration", step(false)},
    };
    const auto usage = [&](const std::string& arg) -> cli::Outcome {
        std::fprintf(stderr, "startwell: unexpected argument '%s'\n", arg.c_str());
        Usage(stderr, options);
        return kUsage;
    };
    options.operand = usage;
    options.unknown = usage;
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (steps.empty()) {
        Usage(stderr, options);
        return kUsage;
    }

    int code = 0;
    for (bool doRegister : steps) {
        std::u16string error;
        if (FAILED(launcher::RegisterLayerDocument(doRegister, &error))) {
            std::string text;
            win32::Utf8FromUtf16(error, text);
            std::fprintf(stderr, "startwell: cannot %s the layer document type: %s\n",
                         doRegister ? "register" : "unregister", text.c_str());
            code = 1;
        }
    }
    return code;
}
