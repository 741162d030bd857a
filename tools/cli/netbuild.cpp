// netbuild: builds a routing network from a routing service (".rs").
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/extensions/routing/RebuildTempFolder.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorTree.h"
#include "engine/network/build/task/NetworkBuildTask.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int> g_signal{0};
void OnSignal(int s) { g_signal = s; }

std::string Narrow(std::u16string_view text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: netbuild [--help] [--version] [-q] [--overwrite] [--out DIR]\n"
                 "                [--start-step N] [--keep-temp] SERVICE.rs\n"
                 "\n"
                 "Builds the network of a routing service over its streets table: writes\n"
                 "DIR/<streets>.rsx/ and DIR/<streets>.rs (DIR: the current folder). The\n"
                 "streets table is copied into DIR first when it lies elsewhere.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 built, 1 the build failed, 2 bad usage or a missing or\n"
                 "unreadable input (nothing written), 130/143 interrupted (SIGINT/SIGTERM).\n",
                 options.Help(16).c_str());
}

// The build's messages on stderr.
class CConsoleLog final : public netbuild::CLogFileI {
public:
    explicit CConsoleLog(bool quiet) : m_quiet(quiet) {}
    int Note(const WCHAR* text, int) override { return Status(text); }
    int Message(const WCHAR* text, int) override {
        cli::Error(Narrow(text ? text : u""));
        return 1;
    }
    int MessageDefault(const WCHAR* text) override { return Message(text, 33); }
    int Status(const WCHAR* text) override {
        if (!m_quiet) std::printf("%s\n", Narrow(text ? text : u"").c_str());
        return 1;
    }
    int Warning(const WCHAR* text, int) override {
        cli::Warning(Narrow(text ? text : u""));
        return 1;
    }
    int WarningDefault(const WCHAR* text) override { return Warning(text, 33); }
    int GetMessageLimit() override { return 20; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    bool m_quiet;
    CMyUnkMember<CConsoleLog> m_member{this, FALSE};
};

class CConsolePacket final : public netbuild::INetworkBuildPacket {
public:
    explicit CConsolePacket(bool quiet) : m_progress(quiet) {}
    void SetPosition(int percent) override { m_progress(percent / 100.0); }
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return g_signal != 0; }
    bool OpenRange(const std::u16string&, int, int, int) override { return true; }

private:
    cli::Progress m_progress;
};

// A file the build writes: inside a network folder ("<name>.rsx/") or one
// of the tables the build puts beside the levels.
bool BuildOutput(const fs::path& relative) {
    const std::string first = cli::Lower(relative.begin()->string());
    if (first.size() > 4 && first.compare(first.size() - 4, 4, ".rsx") == 0 && relative.begin() != --relative.end())
        return true;
    const std::string stem = cli::Lower(relative.stem().string());
    return stem == "speedskvo" || stem == "shields" || stem == "routedirection";
}

// The service as a template: a copy in a private folder where each file it
// names is a link to the file beside the service, and each file the build
// writes that does not exist yet an empty stand-in. The cause (and false)
// when a file the build needs is missing or the service does not parse.
bool StageTemplate(const fs::path& service, const std::string& folder, fs::path& staged, std::string& cause) {
    netcfg::CDescriptorTree tree;
    std::u16string message;
    if (!netcfg::DescriptorXmlReady() || !tree.LoadFile(win32::FromHostPath(service.string()).c_str(), &message)) {
        cause = Narrow(message);
        return false;
    }
    std::error_code ec;
    const fs::path base = folder;
    for (int i = 0; i < tree.Count(); ++i) {
        const std::u16string* href = tree.Attribute(i, u"href");
        std::u16string confined;
        if (!href || !netcfg::ToConfinedRelativePath(*href, confined)) continue;  // the reader names it
        std::string text = Narrow(confined);
        for (char& c : text)
            if (c == '\\') c = '/';
        const fs::path relative = text, from = service.parent_path() / relative, to = base / relative;
        fs::create_directories(to.parent_path(), ec);
        if (fs::exists(to, ec)) continue;
        if (fs::exists(from, ec)) {
            fs::create_symlink(fs::absolute(from), to, ec);
        } else if (BuildOutput(relative)) {
            std::FILE* f = std::fopen(to.c_str(), "wb");
            if (f) std::fclose(f);
        } else {
            cause = from.string() + ": No such file";
            return false;
        }
        if (!fs::exists(to, ec)) {
            cause = to.string() + ": could not be staged";
            return false;
        }
    }
    staged = base / service.filename();
    if (!fs::copy_file(service, staged, ec)) {
        cause = staged.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "netbuild";
    cli::LineBuffered();
    bool quiet = false, overwrite = false, keepTemp = false;
    int startStep = 1;
    std::string outDir = ".";
    std::vector<std::string> args;
    cli::Options options;
    options.dashes = cli::Dashes::NotAlone;
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"-q", "--quiet"}, cli::Takes::Nothing, "", "no progress", cli::Set(quiet)},
        {{"--overwrite"}, cli::Takes::Nothing, "", "replace an existing output", cli::Set(overwrite)},
        {{"--keep-temp"}, cli::Takes::Nothing, "", "keep the build's work folder", cli::Set(keepTemp)},
        {{"--out"}, cli::Takes::Next, "DIR", "output folder (default: the current folder)",
         [&](const std::string& text) {
             outDir = text;
             return text.empty() ? cli::BadUsage("--out takes a folder") : cli::Outcome();
         }},
        {{"--start-step"}, cli::Takes::Next, "N", "the build step to start at, over the kept work folder (default 1)",
         [&](const std::string& text) {
             char* end = nullptr;
             const long n = std::strtol(text.c_str(), &end, 10);
             if (text.empty() || *end || n < 1 || n > 100) return cli::BadUsage("--start-step takes a step number, not " + text);
             startStep = static_cast<int>(n);
             return cli::Outcome();
         }},
    };
    options.operand = cli::Collect(args);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    // A restart continues the earlier build in its own output, so it
    // replaces that output without --overwrite; its work folder must be kept.
    const bool restart = startStep > 1;
    const bool control = restart || keepTemp;
    if (args.size() != 1) {
        cli::Error(args.empty() ? "no routing service given" : "one routing service at a time");
        Usage(stderr, options);
        return cli::kUsage;
    }
    const fs::path service = fs::absolute(args[0]);
    std::error_code ec;
    if (!fs::is_regular_file(service, ec)) {
        cli::Error(args[0] + ": No such file");
        return cli::kUsage;
    }
    routingext::CRebuildTempFolder stage;
    fs::path staged;
    std::string cause;
    if (!stage.Create()) {
        cli::Error(args[0] + ": no temporary folder");
        return cli::kFailed;
    }
    if (!StageTemplate(service, win32::HostPath(stage.Folder()), staged, cause)) {
        cli::Error(args[0] + ": " + cause);
        return cli::kUsage;
    }
    routingext::CRoutingServiceReader reader;
    if (!reader.Load(win32::FromHostPath(staged.string()).c_str())) {
        const auto& e = reader.Error();
        cli::Error(args[0] + ": " + Narrow(e.text1) + (e.text2.empty() ? "" : ": " + Narrow(e.text2)));
        return cli::kUsage;
    }
    CMyUnkPtr<netcfg::CRoutingBuildSettings> settings;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> directions;
    if (!reader.GetSettings(settings, directions)) {
        cli::Error(args[0] + ": the service has no build settings");
        return cli::kUsage;
    }
    const std::u16string source = settings->Text(netcfg::kOutputPath);
    const fs::path streets = fs::canonical(win32::HostPath(source), ec);
    if (source.empty() || !fs::is_regular_file(streets, ec)) {
        cli::Error(args[0] + ": the streets table " + streets.string() + " does not exist");
        return cli::kUsage;
    }
    const fs::path out = fs::absolute(outDir);
    const std::string stem = streets.stem().string();
    const fs::path table = out / (stem + ".kvo"), rs = out / (stem + ".rs"), rsx = out / (stem + ".rsx");
    const bool copyStreets = !fs::equivalent(streets.parent_path(), out, ec);
    if (restart && !fs::is_directory(rsx, ec)) {
        cli::Error(rsx.string() + ": no work folder to restart in");
        return cli::kUsage;
    }
    if (!overwrite && !restart && (fs::exists(rs, ec) || fs::exists(rsx, ec) || (copyStreets && fs::exists(table, ec)))) {
        cli::Error((fs::exists(rs, ec) || fs::exists(rsx, ec) ? rs : table).string() + ": exists (use --overwrite to replace it)");
        return cli::kUsage;
    }
    if (!overwrite && !restart && fs::equivalent(rs, service, ec)) {
        cli::Error(rs.string() + ": the output would replace the input service");
        return cli::kUsage;
    }
    fs::create_directories(out, ec);
    if (copyStreets) {
        for (const char* ext : {".kvo", ".kvi", ".prj", ".idi"}) {
            fs::path from = streets;
            from.replace_extension(ext);
            if (!fs::exists(from, ec)) continue;
            fs::path to = out / (stem + ext);
            if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
                cli::Error(to.string() + ": " + ec.message());
                return cli::kFailed;
            }
        }
    }
    const std::u16string shape = settings->Text(netcfg::kGeometryField);
    const std::u16string x = win32::FromHostPath(table.string());
    if (!settings->SetStringPair(x, shape) || !settings->SetNetworkFolderName(win32::FromHostPath(rsx.filename().string()) + u"\\")) {
        cli::Error(args[0] + ": the output could not be set");
        return cli::kFailed;
    }
    // The build task reads its start step and whether it empties and
    // removes its work files from the control file beside the output.
    const fs::path rds = out / (stem + ".rds");
    if (control) {
        std::ofstream file(rds, std::ios::binary | std::ios::trunc);
        file << "StartStep " << startStep << "\nRemoveTempDir 0\n";
        if (!file.flush()) {
            cli::Error(rds.string() + ": cannot be written");
            return cli::kFailed;
        }
    } else if (fs::exists(rds, ec) && !fs::remove(rds, ec)) {
        // A control file left by an earlier run would restart this one.
        cli::Error(rds.string() + ": " + ec.message());
        return cli::kFailed;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    CConsoleLog log(quiet);
    CConsolePacket packet(quiet);
    CMyUnkPtr<netbuild::CNetworkBuildTask> task;
    if (!netbuild::CreateNetworkBuildTask(task)) return cli::kFailed;
    const int built = task->Run(*settings, *directions, {}, &log, &packet);
    if (g_signal) return 128 + g_signal;
    if (built != 1) {
        cli::Error(args[0] + ": the network could not be built");
        return cli::kFailed;
    }
    packet.SetPosition(100);
    return cli::kOk;
}
