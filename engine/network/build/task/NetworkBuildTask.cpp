/*
 * Runs one routing network build from start to finish and turns its failures into a 0 result. Run
 * derives the file names from the output path, readies the work folder, writes the parameters and
 * the shields table, starts the route builder, then writes the descriptor, compiles the turns and
 * writes the descriptor a second time. Helpers report trouble by throwing through Fail, and the
 * handlers at the end of Run empty the work folder. The build log sink and the parameter source
 * live outside the task, so Run resets both before it returns.
 */
#include "engine/network/build/task/NetworkBuildTask.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/turntable/TurnTableCompiler.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "engine/network/config/parameters/BuildParameterKeys.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "engine/network/config/parameters/StreetTableFields.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace netbuild {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && !IsSeparator(folder.back())) folder += u'\\';
    return folder;
}

// Throws with the code -16 and never returns, so callers need no branch after it. An empty second
// text is passed as null, not as an empty string.
[[noreturn]] void Fail(const std::u16string& text1, const std::u16string& text2 = {}) {
    ThrowIMException(-16, text1.c_str(), text2.empty() ? nullptr : text2.c_str());
}

// The 237 text with the work folder, from the message map when it has one
// with exactly one "%s" and nothing else to format.
std::u16string WorkFolderMessage(const MessageTextLookup& messages, const std::u16string& folder) {
    std::u16string format;
    if (!messages || !messages(kWorkFolderNotEmptied, format)) format.clear();
    // The cut comes before the count below, so a "%s" split by it leaves a lone "%" and the
    // built-in text is used.
    if (format.size() > 255) format.resize(255);
    std::size_t percents = 0, strings = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        // A doubled percent sign is plain text and is stepped over as a pair: "100%% of %s" counts
        // one percent and one string and is accepted.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        ++percents;
        if (i + 1 < format.size() && format[i + 1] == u's') ++strings;
    }
    // An empty format from a failed lookup ends here too, as do "%d" and a format with two "%s".
    if (percents != 1 || strings != 1) format = kWorkFolderNotEmptiedText;
    std::u16string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            // After the check above a pair is either "%s" or "%%", and the latter gives a single
            // "%". The folder is appended without being scanned, so a "%" in its name stays as it
            // is.
            text += format[i + 1] == u's' ? folder : format.substr(i + 1, 1);
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// A packet that shows nothing and never cancels, for a run without one.
class CSilentPacket final : public INetworkBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return false; }
    bool OpenRange(const std::u16string&, int, int, int) override { return true; }
};

// Works depth first: a subfolder is emptied by the recursive call before fs::remove, which takes a
// folder only when it is empty. It stops at the first failure, and what was removed until then
// stays removed.
bool EmptyHostFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return ec == std::errc::no_such_file_or_directory;
    // The paths are collected before anything is deleted, because the standard leaves open whether
    // a running directory iteration notices entries that go away meanwhile.
    std::vector<fs::path> entries;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        entries.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
    // done. Only this check tells the two apart.
    if (ec) return false;
    for (const fs::path& p : entries) {
        const fs::file_status s = fs::symlink_status(p, ec);
        if (ec) return false;
        // A link is an entry of its own: removed, never followed.
        if (fs::is_directory(s) && !EmptyHostFolder(p)) return false;
        if (!fs::remove(p, ec) || ec) return false;
    }
    return true;
}

}  // namespace

// Cuts after the last separator or drive colon, so `folder` keeps that character and can be joined
// directly: "D:\maps\city.v2.kvo" gives "D:\maps\" and "city.v2", and "D:city.kvo" gives "D:" and
// "city". A path without either has an empty folder. Only the last extension goes, and a name such
// as ".kvo" leaves an empty base, which Run refuses.
SOutputPathParts SplitOutputPath(const std::u16string& outputPath) {
    SOutputPathParts parts;
    std::size_t cut = outputPath.size();
    while (cut > 0 && !IsSeparator(outputPath[cut - 1]) && outputPath[cut - 1] != u':') --cut;
    parts.folder = outputPath.substr(0, cut);
    parts.base = outputPath.substr(cut);
    if (const std::size_t dot = parts.base.find_last_of(u'.'); dot != std::u16string::npos) parts.base.resize(dot);
    return parts;
}

bool EmptyFolder(const std::u16string& folder) {
    const std::string host = win32::HostPath(folder);
    if (host.empty()) return false;
    std::error_code ec;
    const std::filesystem::file_status s = std::filesystem::symlink_status(host, ec);
    if (ec || !std::filesystem::exists(s)) return true;
    // The folder itself must be a folder, not a link to one elsewhere.
    if (!std::filesystem::is_directory(s)) return false;
    return EmptyHostFolder(host);
}

void WriteShieldsTable(const std::u16string& path, const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    // The widths start at 1, not 0, so the columns still have room for the closing "*" when there
    // are no rows or only empty texts.
    std::size_t codeWidth = 1, nameWidth = 1;
    for (const auto& [code, name] : rows) {
        if (code.size() > 255 || name.size() > 255) Fail(path, u"a shield text is longer than 255 characters");
        codeWidth = std::max(codeWidth, code.size());
        nameWidth = std::max(nameWidth, name.size());
    }
    kvcodec::CKviWriter writer;
    // The writer reports a failure by its return value and keeps the cause in Error(), so each
    // call goes through this lambda to become an exception that names the path.
    auto check = [&](bool ok) {
        if (!ok) Fail(path, win32::Utf16FromUtf8(writer.Error()));
    };
    check(writer.AddItem(2));
    kvcodec::SKviFieldDesc code, name;
    code.name = u"CODE";
    code.type = 3;
    code.width = static_cast<std::uint32_t>(codeWidth);
    name.name = u"NAME";
    name.type = 3;
    name.width = static_cast<std::uint32_t>(nameWidth);
    check(writer.RegisterItem(0, code));
    check(writer.RegisterItem(1, name));
    // One more than the rows given, for the closing "*" row: two rows give a count of 3, the loop
    // fills 0 and 1, and "*" lands at 2.
    const int count = static_cast<int>(rows.size()) + 1;
    check(writer.BeginRecord(count));
    for (int j = 0; j + 1 < count; ++j) {
        check(writer.AddToIndex(0, j, rows[static_cast<std::size_t>(j)].first));
        check(writer.AddToIndex(1, j, rows[static_cast<std::size_t>(j)].second));
    }
    check(writer.AddToIndex(0, count - 1, std::u16string(u"*")));
    check(writer.AddToIndex(1, count - 1, std::u16string()));
    check(writer.EndRecord());
    const std::string host = win32::HostPath(path);
    if (host.empty()) Fail(path, u"the path cannot be used");
    check(writer.Write(host));
}

void CNetworkBuildTask::BuildShields(const netcfg::CDrivingDirectionsSettings& directions,
                                     const std::u16string& workFolder) {
    // The test for rows matters, since WriteShieldsTable would turn an empty list into a table
    // that holds just the "*" row.
    if (directions.ShieldTypeField().empty() || directions.ShieldNumberField().empty() || !directions.HasShieldRows())
        return;
    WriteShieldsTable(WithSeparator(workFolder) + u"shields.kvo", directions.ShieldRows());
}

void CNetworkBuildTask::ConvertTurns(const netcfg::CRoutingBuildSettings& settings, const MessageTextLookup& messages,
                                     CLogFileI* log, INetworkBuildPacket* progress,
                                     const std::u16string& descriptorPath, const std::u16string& turnTablePath) {
    using namespace netcfg;
    STurnTableParams params;
    params.log = log;
    params.messages = messages;
    params.progress = progress;
    params.descriptorPath = descriptorPath;
    params.turnsTable = settings.Text(kTurnsTable);
    params.fields.turnId = settings.Text(kTurnsId);
    params.fields.sequence = settings.Text(kTurnsSeq);
    params.fields.streetId = settings.Text(kTurnsStreet);
    params.fields.direction = settings.Text(kTurnsDir);
    params.fields.forward = u"T";
    params.fields.backward = u"F";
    params.streetIdField = settings.Text(kObjectIdField);
    params.timeDomainTable = settings.Text(kTurnTimeTable);
    params.timeDomainFields = {settings.Text(kTurnTimeId), settings.Text(kTurnTimeSeq),
                               settings.Text(kTurnTimeDomain), settings.Text(kTurnTimeValue)};
    params.hasTimeDomains = !params.timeDomainTable.empty();
    // The first "TurnRestriction" entry wins. Its path is joined to the descriptor's folder, so it
    // is taken as relative to that folder. Without such an entry the restriction path stays unset.
    for (const STimeDomainDef& d : settings.GetTimeDomains()) {
        if (d.attribute != u"TurnRestriction") continue;
        params.restrictionDomainPath = SplitOutputPath(descriptorPath).folder + d.path;
        break;
    }
    // Having no turns to convert is not a failure: no turn table is written and Run goes on.
    if (params.streetIdField.empty() || params.turnsTable.empty()) return;
    CTurnTableCompiler compiler;
    if (!compiler.Compile(params, turnTablePath))
        Fail(turnTablePath, u"the turn table could not be compiled: " + compiler.Error());
}

int CNetworkBuildTask::Run(const netcfg::CRoutingBuildSettings& settings,
                           const netcfg::CDrivingDirectionsSettings& directions, const MessageTextLookup& messages,
                           CLogFileI* log, INetworkBuildPacket* progress) {
    using namespace netcfg;
    // The sink is the caller's for this run only: the one before it comes
    // back, so no pointer to it outlives the run.
    struct SLogScope {
        // Read before SetBuildLog below replaces the sink. As `scope` is declared outside the try
        // block, its destructor runs after the handlers, so their messages still reach this run's
        // log.
        CLogFileI* before = GetBuildLog();
        ~SLogScope() { SetBuildLog(before); }
    } scope;
    SetBuildLog(log);
    // These live outside the try block because the handlers need them. An empty workFolder there
    // means that the run failed before the path was known, and nothing is emptied.
    std::u16string workFolder, notEmptied;
    int removeTemp = 1;
    auto empty = [&] {
        if (!EmptyFolder(workFolder)) CBuildLog::Warning(u"%s", kWorkFolderNotEmptied, notEmptied.c_str());
    };
    // The route builder gets this packet when the caller gave none, so it has a packet in either
    // case.
    CSilentPacket silent;
    INetworkBuildPacket* packet = progress ? progress : &silent;
    try {
        const std::u16string& output = settings.Text(kOutputPath);
        const std::u16string& networkFolder = settings.Text(kNetworkFolder);
        if (output.empty()) Fail(u"the build settings", u"no output path");
        if (networkFolder.empty()) Fail(output, u"no network folder");
        const SOutputPathParts parts = SplitOutputPath(output);
        if (parts.base.empty()) Fail(output, u"the output path names no file");
        // For the output "D:\maps\city.kvo" and the network folder "net" this is "D:\maps\net\".
        // Later names are appended directly, which relies on the closing separator.
        workFolder = WithSeparator(parts.folder + networkFolder);
        std::error_code ec;
        notEmptied = WorkFolderMessage(messages, workFolder);

        // A build control file that exists must be whole: a damaged one
        // would silently restart the build from its first step.
        int startStep = 1;
        const std::u16string control = parts.folder + parts.base + u".rds";
        const bool hasControl = std::filesystem::exists(win32::HostPath(control), ec);
        if (hasControl && !ReadBuildControlFile(output, &startStep, &removeTemp)) {
            // Cleared before the throw, so that the handler leaves the work folder's contents
            // alone when the control file is damaged.
            removeTemp = 0;
            Fail(control, u"the build control file needs two items, each a word and a number");
        }
        if (!hasControl) {
            startStep = 1;
            removeTemp = 1;
        }

        CBuildParameterSet parameters;
        const StreetFieldInfo info = StreetTableFieldInfo(output);
        // The text goes in as an argument of "%s", not as the format, so percent signs in it are
        // not taken for format items.
        const BuildMessageSink sink = [](LONG code, const std::u16string& text) {
            CBuildLog::Warning(u"%s", static_cast<int>(code), text.c_str());
        };
        if (!WriteBuildParameters(settings, directions, info, workFolder, parameters, sink))
            Fail(output, u"the build parameters could not be written");
        // The route builder works in the folder it is given: no folder below it.
        parameters.SetParam(u"Main", u"TempFolder", u"");

        const std::string hostWork = win32::HostPath(workFolder);
        const std::filesystem::file_status status = std::filesystem::symlink_status(hostWork, ec);
        if (!std::filesystem::exists(status)) {
            // Creates one level only: the folder that holds the output must exist already. A false
            // result without an error code is refused as well.
            if (!std::filesystem::create_directory(hostWork, ec) || ec) Fail(workFolder, u"the work folder cannot be created");
        } else if (!std::filesystem::is_directory(status)) {
            Fail(workFolder, u"the work folder is not a folder");
        } else if (removeTemp != 0) {
            // A control file that sets removeTemp to 0 keeps what an earlier run left in the
            // folder.
            empty();
        }

        // Must follow the emptying above, which would delete the new table.
        BuildShields(directions, workFolder);

        CParameterSetSource source(parameters);
        SRouteBuildTask task;
        task.parameters = &source;
        task.packet = packet;
        task.log = log;
        task.outputFolder = workFolder;
        task.sourcePath = output;
        std::int32_t signpostsBuilt = 0;
        task.signpostsBuilt = &signpostsBuilt;
        const bool built = RunRouteBuild(task);
        // `source` is local to this block, so no pointer to it may stay registered once the block
        // ends. The handlers clear it too, for a throw that skips this line.
        SetBuildParameterSource(nullptr);
        // Set again so that the messages from here on reach this run's log, whatever sink is
        // current after the route build.
        SetBuildLog(log);
        // Tested only now, so that the two resets above happen on a failed build as well.
        if (!built) Fail(output, u"the route builder failed");

        const std::u16string descriptor = parts.folder + parts.base + u".rs";
        // The descriptor names the signposts the build wrote.
        SNetworkBuildResult result;
        result.signpostsBuilt = signpostsBuilt != 0;
        // Adapts the three-argument field lookup to the two-argument form the descriptor writer
        // takes, and drops the width. It holds `info` by reference and so must not outlive this
        // block.
        const StreetFieldKind kinds = [&info](const std::u16string& field, int* kind) {
            int width = 0;
            return info(field, kind, &width);
        };
        // Written before the turn step because ConvertTurns is given this path.
        if (!CNetworkDescriptorWriter::Write(settings, directions, result, descriptor.c_str(), kinds))
            Fail(descriptor, u"the network descriptor could not be written");

        const std::u16string turnTable = workFolder + parts.base + u".tur";
        if (progress) {
            if (!progress->OpenRange(u"Build KVO Network", 0, 100, 1)) Fail(output, u"no progress range");
            progress->SetText(u"Creating turns...");
        }
        ConvertTurns(settings, messages, log, progress, descriptor, turnTable);

        // The descriptor again: it now names what the turn step added.
        if (!CNetworkDescriptorWriter::Write(settings, directions, result, descriptor.c_str(), kinds))
            Fail(descriptor, u"the network descriptor could not be written");
        // On success the work folder is left as it is, since it holds the turn table and the
        // shields table.
        return 1;
    } catch (CException* e) {
        CIMErrorInfo info;
        // The exception arrives by pointer and is released with Delete, so its texts are first
        // copied into the record.
        CIMExceptionEx::ReportTo(e, &info);
        e->Delete();
        SetBuildParameterSource(nullptr);
        std::u16string text = info.Text1();
        // Both texts are joined for the log, as in "D:\maps\city.kvo: the route builder failed".
        if (info.Text2() && *info.Text2()) text += std::u16string(u": ") + info.Text2();
        CBuildLog::Message(u"%s", 200, text.c_str());
        if (removeTemp != 0 && !workFolder.empty()) empty();
        return 0;
    } catch (const std::exception&) {
        SetBuildParameterSource(nullptr);
        if (removeTemp != 0 && !workFolder.empty()) empty();
        return 0;
    }
}

bool CreateNetworkBuildTask(CMyUnkPtr<CNetworkBuildTask>& out, CIMErrorInfo* error) {
    try {
        CreateCounted<CNetworkBuildTask>(out);
        return true;
    } catch (const std::bad_alloc&) {
        // Only running out of memory is turned into a false result, recorded with the code -3.
        FillErrorRecord(error, -3, nullptr, nullptr);
        return false;
    }
}

}  // namespace netbuild
