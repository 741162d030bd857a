// startwell: the layer-file launcher.
//
//   startwell [--RegServer|--UnregServer] [--desktop] [--dde] [FILE.lyr | open("FILE.lyr") ...]
//
// The registration options run first, in the order given; --desktop adds
// the desktop entry and the MIME type, which --UnregServer removes too. Files go as open
// requests to the launcher that already runs for this user; when none runs
// this one becomes it: it serves its socket and its DDE server, shows the
// status window and hands each file to the map or the globe application,
// then ends once the queue has run empty. --dde serves without a file of
// its own. Exit codes: 0 done; 1 a registration or request failed (the
// cause on standard error); 2 usage.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/load/WindowPart.h"
#include "launcher/register/Desktop.h"
#include "launcher/register/LayerDocument.h"
#include "launcher/request/OpenCommand.h"
#include "launcher/server/Resources.h"
#include "launcher/socket/RequestSocket.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"
#include "tools/support/Options.h"

namespace {

constexpr int kUsage = 2;
constexpr auto kPostWait = std::chrono::seconds(30);

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: startwell [--RegServer|--UnregServer] [--desktop] [--dde] [FILE.lyr ...]\n"
                 "Opens layer files (\".lyr\") in the map or the globe application, and\n"
                 "registers or removes the layer document type.\n\n"
                 "Options:\n%s",
                 options.Help(16).c_str());
}

void Report(const std::string& what) { std::fprintf(stderr, "startwell: %s\n", what.c_str()); }

bool StartsWithOpen(const std::string& arg) {
    if (arg.size() < 5) return false;
    std::string head = arg.substr(0, 5);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head == "open(";
}

// An operand as an open command: an open command as it stands, a file path
// made absolute and wrapped. The launcher checks the command either way.
std::u16string CommandOf(const std::string& arg) {
    if (StartsWithOpen(arg)) return win32::Utf16FromUtf8(arg);
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(arg, ec);
    return u"Open(\"" + win32::Utf16FromUtf8(ec ? arg : full.string()) + u"\")";
}

// Hands the commands to the running launcher; those it did not take, with
// why (*whys, in the same order).
std::vector<std::u16string> PostAll(const std::string& socket, const std::vector<std::u16string>& commands,
                                    std::vector<std::string>& whys) {
    std::vector<std::u16string> left;
    whys.clear();
    for (const std::u16string& c : commands) {
        std::string why;
        if (launcher::PostRequest(socket, c, kPostWait, &why)) continue;
        left.push_back(c);
        whys.push_back(why);
    }
    return left;
}

// Writes or removes the desktop entry and the MIME type; false when that
// failed (the cause on standard error).
bool RegisterDesktop(bool doRegister) {
    std::string why;
    const std::optional<std::string> data = launcher::UserDataFolder(&why);
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const HINSTANCE own = launcher::ProgramModule();
    std::string description;
    win32::Utf8FromUtf16(launcher::StatusText(own, launcher::kDocumentNameString), description);
    if (data && n > 0 &&
        launcher::RegisterDesktop(*data, std::string(self, static_cast<std::size_t>(n)), description, doRegister, &why))
        return true;
    Report(std::string("cannot ") + (doRegister ? "register" : "remove") + " the desktop entry: " +
           (n > 0 ? why : "the program's path is not known"));
    return false;
}

// Writes (doRegister) or removes the layer document rows for the running
// program; false when that failed (the cause on standard error).
bool RegisterDocument(bool doRegister) {
    std::u16string error;
    const std::optional<launcher::LayerDocumentTexts> texts = launcher::ProgramLayerDocumentTexts(&error);
    if (texts && SUCCEEDED(launcher::TheWindowPart().writeLayerDocumentRows(*texts, doRegister, &error))) return true;
    std::string text;
    win32::Utf8FromUtf16(error, text);
    Report(std::string("cannot ") + (doRegister ? "register" : "unregister") + " the layer document type: " + text);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    enum class Step { Register, Unregister, Desktop };
    std::vector<Step> steps;
    bool dde = false;
    std::vector<std::u16string> commands;
    const auto step = [&](Step s) {
        return [&steps, s](const std::string&) -> cli::Outcome {
            steps.push_back(s);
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
        {{"--RegServer"}, cli::Takes::Nothing, "", "register the layer document type", step(Step::Register)},
        {{"--UnregServer"}, cli::Takes::Nothing, "", "remove the layer document registration (the desktop's too)",
         step(Step::Unregister)},
        {{"--desktop"}, cli::Takes::Nothing, "", "register the desktop entry and the MIME type of \".lyr\" files",
         step(Step::Desktop)},
        {{"--dde"}, cli::Takes::Nothing, "", "serve open requests until the queue has run empty", cli::Set(dde)},
    };
    options.operand = [&](const std::string& arg) -> cli::Outcome {
        if (arg == "/dde") {
            dde = true;
            return std::nullopt;
        }
        commands.push_back(CommandOf(arg));
        return std::nullopt;
    };
    options.unknown = [&](const std::string& arg) -> cli::Outcome {
        std::fprintf(stderr, "startwell: unknown option '%s'\n", arg.c_str());
        Usage(stderr, options);
        return kUsage;
    };
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (steps.empty() && !dde && commands.empty()) {
        Usage(stderr, options);
        return kUsage;
    }

    int code = 0;
    for (Step s : steps) {
        if (s != Step::Desktop && !RegisterDocument(s == Step::Register)) code = 1;
        if (s != Step::Register && !RegisterDesktop(s == Step::Desktop)) code = 1;
    }
    if (!dde && commands.empty()) return code;

    // A file that is not an existing layer file is reported here and not sent.
    std::string why;
    for (auto it = commands.begin(); it != commands.end();) {
        if (launcher::ParseOpenCommand(*it, &why)) {
            ++it;
            continue;
        }
        std::string text;
        win32::Utf8FromUtf16(*it, text);
        Report(text + ": " + why);
        code = 1;
        it = commands.erase(it);
    }
    if (!dde && commands.empty()) return code;

    const std::optional<std::string> socket = launcher::DefaultSocketPath(&why);
    if (!socket) {
        Report(why);
        return 1;
    }
    // A launcher that is just ending refuses what it is sent: the files
    // left then go to the next launcher, this one if none listens.
    std::vector<std::string> whys;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt) ::Sleep(300);
        if (!commands.empty() && launcher::ServiceListens(u"startwell")) {
            commands = PostAll(*socket, commands, whys);
            if (commands.empty()) return code;
            continue;
        }
        launcher::RequestServer server;
        if (server.Listen(*socket, &why))
            return launcher::TheWindowPart().serve(server, commands, dde, launcher::ProgramModule()) ? 1 : code;
        whys.assign(std::max<std::size_t>(1, commands.size()), why);
    }
    for (std::size_t i = 0; i < whys.size(); ++i) {
        std::string text;
        if (i < commands.size()) win32::Utf8FromUtf16(commands[i], text);
        Report(text.empty() ? whys[i] : text + ": " + whys[i]);
    }
    return 1;
}
