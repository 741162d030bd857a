// netbuild: builds a routing network from a routing service (".rs").
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/io/TempFiles.h"
#include "engine/extensions/routing/RebuildTempFolder.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorTree.h"
#include "engine/network/build/task/BuildInputCheck.h"
#include "engine/network/build/task/NetworkBuildTask.h"
#include "engine/network/build/task/OutputInstall.h"
#include "engine/network/config/parameters/StreetTableFields.h"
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

// cli::Error and cli::Warning show the message's paths in the user's form.
void Error(const std::string& text) { cli::Error(text); }
void Warn(const std::string& text) { cli::Warning(text); }
void ShowAs(const std::string& host, const std::string& typed) {
    win32::NoteTypedPath(Narrow(win32::FromHostPath(host)), typed);
    win32::NoteTypedPath(Narrow(win32::FromHostPath(fs::path(host).lexically_normal().string())), typed);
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
        Error(Narrow(text ? text : u""));
        return 1;
    }
    int MessageDefault(const WCHAR* text) override { return Message(text, 33); }
    int Status(const WCHAR* text) override {
        if (!m_quiet) std::printf("%s\n", win32::DisplayPaths(Narrow(text ? text : u"")).c_str());
        return 1;
    }
    int Warning(const WCHAR* text, int) override {
        Warn(Narrow(text ? text : u""));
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

// The tables the service reader reads from a service (speed classes,
// route directions, shields): a template carries them.
bool ReadTable(const std::u16string* id) {
    if (!id) return false;
    const std::string name = cli::Lower(Narrow(*id));
    return name == "speedskvo" || name == "routedirection" || name == "shields";
}

// A file the build writes: inside a network folder ("<name>.rsx/").
bool BuildOutput(const fs::path& relative) {
    const std::string first = cli::Lower(relative.begin()->string());
    return first.size() > 4 && first.compare(first.size() - 4, 4, ".rsx") == 0 && relative.begin() != --relative.end();
}

// The service as a template: a copy in a private folder where each file it
// names is a link to the file beside the service, and each file the build
// writes that does not exist yet an empty stand-in. The cause (and false)
// when a file the build needs is missing or the service does not parse.
bool StageTemplate(const fs::path& service, const std::string& folder, netcfg::CDescriptorTree& tree, fs::path& staged,
                   std::string& cause) {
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
        } else if (ReadTable(tree.Attribute(i, u"id"))) {
            cause = from.string() + ": No such file (a template carries the speed, direction and shield tables it names)";
            return false;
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

// Copies a file to a new file, which gets the mode the umask gives one.
bool CopyAsNew(const fs::path& from, const fs::path& to, std::string& cause) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        cause = from.string() + ": " + std::strerror(errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    struct stat st {};
    ok = ok && ::fstat(in, &st) == 0;
    for (off_t done = 0; ok && done < st.st_size;) {
        const ssize_t n = ::sendfile(out, in, nullptr, static_cast<std::size_t>(st.st_size - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (!ok) cause = to.string() + ": " + std::strerror(errno);
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok) {
        cause = to.string() + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

const char* const kTableExtensions[] = {".kvo", ".kvi", ".prj", ".idi"};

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
        Error(args.empty() ? "no routing service given" : "one routing service at a time");
        Usage(stderr, options);
        return cli::kUsage;
    }
    const fs::path service = fs::absolute(args[0]);
    const std::string serviceFolder = fs::path(args[0]).parent_path().empty() ? "." : fs::path(args[0]).parent_path().string();
    const fs::path out = fs::absolute(outDir).lexically_normal();
    ShowAs(service.parent_path().string(), serviceFolder);
    ShowAs(out.string(), outDir);
    std::error_code ec;
    if (!fs::is_regular_file(service, ec)) {
        Error(args[0] + ": No such file");
        return cli::kUsage;
    }
    routingext::CRebuildTempFolder stage;
    fs::path staged;
    std::string cause;
    if (!stage.Create()) {
        Error(args[0] + ": no temporary folder");
        return cli::kFailed;
    }
    ShowAs(win32::HostPath(stage.Folder()), serviceFolder);
    netcfg::CDescriptorTree tree;
    if (!StageTemplate(service, win32::HostPath(stage.Folder()), tree, staged, cause)) {
        Error(args[0] + ": " + cause);
        return cli::kUsage;
    }
    routingext::CRoutingServiceReader reader;
    if (!reader.Load(win32::FromHostPath(staged.string()).c_str())) {
        const auto& e = reader.Error();
        Error(args[0] + ": " + Narrow(e.text1) + (e.text2.empty() ? "" : ": " + Narrow(e.text2)));
        return cli::kUsage;
    }
    CMyUnkPtr<netcfg::CRoutingBuildSettings> settings;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> directions;
    if (!reader.GetSettings(settings, directions)) {
        Error(args[0] + ": the service has no build settings");
        return cli::kUsage;
    }
    const std::u16string source = settings->Text(netcfg::kOutputPath);
    const fs::path streets = fs::canonical(win32::HostPath(source), ec);
    if (source.empty() || !fs::is_regular_file(streets, ec)) {
        Error(args[0] + ": the streets table " + streets.string() + " does not exist");
        return cli::kUsage;
    }
    // Forms the build cannot use are refused before anything is written.
    // A table whose fields cannot be read is the build's to refuse, with
    // its own cause.
    const std::u16string streetsPath = win32::FromHostPath(streets.string());
    netcfg::CStreetTableFields probe;
    const netcfg::StreetFieldInfo fields = probe.Open(streetsPath) ? netcfg::StreetTableFieldInfo(streetsPath) : nullptr;
    netbuild::SInputRefusal refusal;
    if (!netbuild::CheckBuildDescriptor(tree, fields, refusal)) {
        Error(args[0] + ": " + Narrow(refusal.element) + ": " + Narrow(refusal.cause));
        return cli::kUsage;
    }
    const std::string stem = streets.stem().string();
    // Not of the form RemoveDeadTemporaries takes for a dead run's.
    const std::string tag = "netbuild." + stem;
    const fs::path table = out / (stem + ".kvo"), rs = out / (stem + ".rs"), rsx = out / (stem + ".rsx");
    const fs::path kept = out / ("." + tag + ".kept");
    const bool copyStreets = !fs::equivalent(streets.parent_path(), out, ec);
    // An install a killed run left is completed first, and the staging
    // folders of killed runs go.
    if (fs::is_directory(out, ec)) {
        if (!netbuild::RecoverOutputs(out.string(), tag, cause)) {
            Error(cause);
            return cli::kFailed;
        }
        decore::RemoveDeadTemporaries(out.string(), "netbuild");
    }
    if (restart && !fs::is_directory(rsx, ec) && !fs::is_directory(kept, ec)) {
        Error(rsx.string() + ": no work folder to restart in");
        return cli::kUsage;
    }
    if (!overwrite && !restart && (fs::exists(rs, ec) || fs::exists(rsx, ec) || (copyStreets && fs::exists(table, ec)))) {
        Error((fs::exists(rs, ec) || fs::exists(rsx, ec) ? rs : table).string() + ": exists (use --overwrite to replace it)");
        return cli::kUsage;
    }
    if (!overwrite && !restart && fs::equivalent(rs, service, ec)) {
        Error(rs.string() + ": the output would replace the input service");
        return cli::kUsage;
    }
    const bool madeOut = !fs::exists(out, ec);
    fs::create_directories(out, ec);
    // The whole output is built in a staging folder beside it and installed
    // as one set once complete: the older output stays until then.
    const fs::path staging = decore::RunTemporaryBeside((out / stem).string(), "netbuild");
    ShowAs(staging.string(), outDir);
    std::vector<std::string> names = {stem + ".rs", stem + ".rds", stem + ".rsx"};
    if (copyStreets)
        for (const char* ext : kTableExtensions) names.push_back(stem + ext);
    // Unless installed or kept, the staging folder goes, and the output
    // folder too when this run made it.
    struct SStaging {
        fs::path path, out;
        ~SStaging() {
            std::error_code ignored;
            if (path.empty()) return;
            fs::remove_all(path, ignored);
            if (!out.empty()) fs::remove(out, ignored);
        }
    } scope;
    if (madeOut) scope.out = out;
    if (restart && fs::is_directory(kept, ec)) {
        fs::rename(kept, staging, ec);
    } else {
        fs::create_directory(staging, ec);
        if (!ec && restart) fs::rename(rsx, staging / (stem + ".rsx"), ec);
    }
    if (ec) {
        Error(staging.string() + ": " + ec.message());
        return cli::kFailed;
    }
    scope.path = staging;
    for (const char* ext : kTableExtensions) {
        fs::path from = streets;
        from.replace_extension(ext);
        const fs::path to = staging / (stem + ext);
        fs::remove(to, ec);
        if (!fs::exists(from, ec)) continue;
        // The table is read where the output names it; a copy is installed
        // with the network, the table in the output folder is left alone.
        if (copyStreets ? !CopyAsNew(from, to, cause) : (fs::create_symlink(from, to, ec), static_cast<bool>(ec))) {
            Error(copyStreets ? cause : to.string() + ": " + ec.message());
            return cli::kFailed;
        }
    }
    const std::u16string shape = settings->Text(netcfg::kGeometryField);
    const std::u16string x = win32::FromHostPath((staging / (stem + ".kvo")).string());
    if (!settings->SetStringPair(x, shape) || !settings->SetNetworkFolderName(win32::FromHostPath(stem + ".rsx") + u"\\")) {
        Error(args[0] + ": the output could not be set");
        return cli::kFailed;
    }
    // The build task reads its start step and whether it empties and
    // removes its work files from the control file beside the output.
    if (control) {
        const fs::path rds = staging / (stem + ".rds");
        std::ofstream file(rds, std::ios::binary | std::ios::trunc);
        file << "StartStep " << startStep << "\nRemoveTempDir 0\n";
        if (!file.flush()) {
            Error(rds.string() + ": cannot be written");
            return cli::kFailed;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    CConsoleLog log(quiet);
    CConsolePacket packet(quiet);
    CMyUnkPtr<netbuild::CNetworkBuildTask> task;
    if (!netbuild::CreateNetworkBuildTask(task)) return cli::kFailed;
    const int built = task->Run(*settings, *directions, {}, &log, &packet);
    if (g_signal || built != 1) {
        // Kept work files go where a restart finds them: in place when no
        // older output is there, else beside it.
        if (control) {
            if (!fs::exists(rs, ec) && !fs::exists(rsx, ec)) {
                if (!netbuild::InstallOutputs(out.string(), staging.string(), names, tag, cause)) Error(cause);
            } else {
                fs::remove_all(kept, ec);
                fs::rename(staging, kept, ec);
                if (!ec) Warn("the work files are kept in " + kept.string());
            }
            scope.path.clear();
        }
        if (g_signal) return 128 + g_signal;
        Error(args[0] + ": the network could not be built");
        return cli::kFailed;
    }
    // The install runs to its end: a signal from here on is too late.
    scope.path.clear();
    if (!netbuild::InstallOutputs(out.string(), staging.string(), names, tag, cause)) {
        Error(cause);
        return cli::kFailed;
    }
    fs::remove_all(kept, ec);
    packet.SetPosition(100);
    return cli::kOk;
}
