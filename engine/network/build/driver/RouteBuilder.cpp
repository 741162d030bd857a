/*
 * Runs a whole network build as a numbered chain of steps, from the source street table to the
 * finished files of every level. RunRouteBuild installs the parameter source, log and table
 * resolver, calls RunBuildSteps and turns its result, a cancel or a class-library exception into a
 * message and a bool. RunBuildSteps makes level 1 in steps 1 to 6, each higher level in four more
 * steps from the files of the level below, and then runs two closing steps over the levels built.
 * Steps hand data to each other through files named by the build context, which is why a build can
 * begin at a later start step. The first step that fails ends the build.
 */
#include "engine/network/build/driver/RouteBuilder.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/compression/LevelCompression.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/junctions/JunctionFiles.h"
#include "engine/network/build/junctions/StreetReader.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/signposts/SignpostStep.h"
#include "engine/network/build/tables/RouteDirections.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnConversion.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netbuild {

namespace {

std::u16string Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string out;
    if (!FormatBuildText(out, format, args)) out.clear();
    va_end(args);
    return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// An empty folder stays empty: a separator added to it would turn a relative path into one from
// the drive's root.
std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && !IsSeparator(folder.back())) folder += u'\\';
    return folder;
}

}  // namespace

// Checks a parameter that is to be appended to a folder. Empty texts, a leading separator, a colon
// and any ".." component are refused: "a\..\b" fails, while "a..b" passes because whole components
// are compared.
bool StaysInside(const std::u16string& relative) {
    if (relative.empty() || IsSeparator(relative[0]) || relative.find(u':') != std::u16string::npos) return false;
    std::size_t start = 0;
    // The bound includes size() so that the last component is handled like the others; comparing
    // an empty rest at that position is still valid.
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        if (relative.compare(start, end - start, u"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

namespace {

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A negative parameter arrives here as a large unsigned number and so becomes 32, not 2.
std::uint32_t Clamped(std::uint32_t v) { return v < 2 ? 2 : v > 32 ? 32 : v; }

std::u16string TwoDigits(unsigned long v) { return Format(u"%02ld", static_cast<long>(v)); }

}  // namespace

void CRouteProgress::SetText(std::u16string text) {
    if (m_packet) m_packet->SetText(text);
}

void CRouteProgress::SetPosition(double percent) {
    // Rounds to the nearest multiple of 5, so the packet is told only of visible changes: 12 gives
    // 10 and 13 gives 15.
    const int q = 5 * static_cast<int>(std::trunc((percent + 2.5) * 0.2));
    if (q != m_last) {
        m_last = q;
        if (m_packet) m_packet->SetPosition(q);
    }
    // Checked on every call, also when the rounded position is unchanged, so long steps can be
    // cancelled between two multiples of 5. The throw unwinds through the running step up to
    // RunRouteBuild.
    if (m_packet && m_packet->CancelRequested()) throw kBuildCancelled;
}

SStepSettings ReadStepSettings() {
    SStepSettings s;
    s.xBlocks = Clamped(static_cast<std::uint32_t>(GetBuildParamInt(u"JunctionBuilder", u"XBlocks", 8)));
    s.yBlocks = Clamped(static_cast<std::uint32_t>(GetBuildParamInt(u"JunctionBuilder", u"YBlocks", 8)));
    s.levels = std::min(10, std::max(1, GetBuildParamInt(u"Main", u"NumLevels", 2)));
    s.startStep = GetBuildParamInt(u"Main", u"StartStep", 1);
    // Six steps for level 1, four for each higher level and two closing ones: 6 + 4 x (levels - 1)
    // + 2. Two levels make 12 steps.
    s.total = 4 * s.levels + 4;
    return s;
}

// The result ends in a separator and lies below the output folder: "C:\out" with a TempFolder of
// "tmp" gives "C:\out\tmp\$R_TEMP$\". An empty result means that TempFolder was refused, and
// callers must test for it.
std::u16string WorkFolderOf(const std::u16string& outputFolder) {
    WCHAR buffer[260];
    GetBuildParamString(u"Main", u"TempFolder", u"", buffer, 260);
    const std::u16string temp = buffer;
    std::u16string folder = WithSeparator(outputFolder);
    if (!temp.empty()) {
        if (!StaysInside(temp)) return {};
        folder = WithSeparator(folder + temp);
    }
    return folder + u"$R_TEMP$\\";
}

bool DeleteWorkFolder(const std::u16string& folder) {
    try {
        const std::u16string dir = WithSeparator(folder);
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((dir + u"*.*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            // The names are collected first, so that no file is deleted while the search is still
            // running over the folder.
            std::vector<std::u16string> names;
            do names.emplace_back(found.cFileName);
            while (FindNextFileW(h, &found));
            FindClose(h);
            // Failed deletions are not reported here. Whatever stays behind, such as a subfolder,
            // makes RemoveDirectoryW fail and the result false.
            for (const std::u16string& n : names) DeleteFileW((dir + n).c_str());
        }
        return RemoveDirectoryW(dir.substr(0, dir.size() - 1).c_str()) != FALSE;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool RunBuildSteps(const std::u16string& sourcePath, const std::u16string& outputFolder, CRouteProgress& progress,
                   std::int32_t* signpostsBuilt) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t cut = sourcePath.find_last_of(u"\\/");
    const std::u16string sourceFolder = cut == std::u16string::npos ? std::u16string() : sourcePath.substr(0, cut + 1);
    std::u16string name = sourcePath.substr(sourceFolder.size());
    if (const std::size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos) name.resize(dot);
    const std::u16string sourceBase = sourceFolder + name;

    const std::u16string work = WorkFolderOf(outputFolder);
    if (work.empty()) {
        CBuildLog::Message(u"%s", 200, u"The temporary folder must lie inside the output folder");
        return false;
    }
    const std::u16string temp = work.substr(0, work.size() - 9);  // without "$R_TEMP$\"
    // CreateDirectoryW makes just the last folder of a path, so the parent is created before the
    // work folder inside it. Both results are ignored, as the folders may exist from an earlier
    // build.
    if (!Exists(temp)) CreateDirectoryW(temp.substr(0, temp.size() - 1).c_str(), nullptr);
    CreateDirectoryW(work.substr(0, work.size() - 1).c_str(), nullptr);
    const std::u16string outputBase = WithSeparator(outputFolder) + name, workBase = work + name;

    const SStepSettings settings = ReadStepSettings();
    const std::uint32_t xBlocks = settings.xBlocks, yBlocks = settings.yBlocks;
    std::vector<std::u16string> junctionFiles;
    // One file per block of the grid: the default of 8 by 8 gives 64 names.
    for (std::uint32_t i = 0; i < xBlocks * yBlocks; ++i) junctionFiles.push_back(JunctionFileName(work, static_cast<int>(i)));
    const int levels = settings.levels, startStep = settings.startStep, total = settings.total;

    CRouteBuildContext context;
    context.BuildLevelOptions(levels);
    CProgressRange range(&progress);

    WCHAR include[255];
    GetBuildParamString(u"Files", u"IncludeFile", u"", include, 255);
    if (include[0]) {
        const std::u16string value = include;
        const std::u16string path = sourceFolder + value;
        // Checked before any step runs, so a wrong include file is reported before a build file is
        // touched.
        if (!StaysInside(value) || !Exists(path)) {
            CBuildLog::Message(BuildCodeText(202).c_str(), 202, value.c_str());
            return false;
        }
    }
    context.SetFileNames(sourceBase, workBase, outputBase, 1);
    if (!SetUpDistanceCalculator(sourcePath.c_str())) return false;
    // One of the two projection files is needed under these names, because it is copied beside the
    // table of every higher level later on.
    if (!Exists(sourceBase + u".kvo.prj") && !Exists(sourceBase + u".prj")) return false;
    progress.SetPosition(0);
    progress.SetText(BuildCodeText(1065));

    // A step below the start step is logged as skipped and counts as done, so the chain goes on
    // with the files an earlier build left. The texts for the log take the step number; those for
    // the progress take the number and the total.
    auto step = [&](int k, std::int32_t first, std::int32_t second, auto&& operation) {
        if (k < startStep) {
            CBuildLog::Status(BuildCodeText(1068).c_str(), k);
            return true;
        }
        CBuildLog::Status(BuildCodeText(first).c_str(), k);
        const std::u16string text = Format(BuildCodeText(second).c_str(), k, total);
        range.SetText(text);
        progress.SetText(text);
        return operation();
    };
    // A reference, not a copy: each later SetFileNames call changes what these names stand for.
    const SCurrentLevelFiles& files = context.current;
    if (1 >= startStep && !WriteRouteDirectionTable(OutputFolderTable(outputBase, u"routedirection.kvo"))) return false;
    if (!step(1, 1069, 1070, [&] {
            return BuildJunctionsFromTable(files.streets, files.weights, OutputFolderTable(outputBase, u"speedskvo.kvo"),
                                           work, static_cast<int>(xBlocks), static_cast<int>(yBlocks), &range,
                                           files.oneWayTimeDomains);
        }))
        return false;
    if (!step(2, 1071, 1072, [&] { return SortJunctionFiles(junctionFiles, &range); })) return false;
    if (!step(3, 1073, 1074, [&] {
            CSourceTableReader blocks;
            try {
                WCHAR shape[260];
                GetBuildParamString(u"FieldNames", u"Shape", u"", shape, 260);
                blocks.Open(files.streets, shape);
            } catch (CException* e) {
                e->Delete();
                ReportCode(214);
                return false;
            }
            const bool ok = BuildTopology(files.topology, junctionFiles[0], files.weights, &blocks, &range);
            DeleteFileW(files.adjacencyWork.c_str());
            // The junction files go whether or not the topology was built, so a later build cannot
            // start at step 3 without making them again in steps 1 and 2.
            for (const std::u16string& f : junctionFiles) DeleteFileW(f.c_str());
            return ok;
        }))
        return false;
    WCHAR turnsTable[255];
    // Read outside step 4, because the compression of every level needs to know whether there are
    // turns even when step 4 is skipped.
    GetBuildParamString(u"Files", u"TurnsFile", u"", turnsTable, 255);
    if (!step(4, 1075, 1076, [&] {
            if (!turnsTable[0]) {
                // Turn files of an earlier build would restrict this one.
                DeleteFileW(files.turnPairs.c_str());
                DeleteFileW(files.turns.c_str());
                return true;
            }
            if (ConvertTurns(files.streets, turnsTable, files.turnPairs, files.turns, files.topology, files.weights,
                             &range))
                return true;
            CBuildLog::Message(u"%s", 203, BuildCodeText(203).c_str());
            return false;
        }))
        return false;
    if (!step(5, 1077, 1078, [&] {
            return BuildExtendedTopology(files.topology, files.turnPairs, files.adjacency, files.topologyBlocks,
                                         files.weights, files.turns, files.turnParticipation, 2048, files.streets, &range);
        }))
        return false;
    const bool oneWays = GetBuildParamInt(u"Main", u"OneWays", 0) == 1;
    if (!step(6, 1079, 1080, [&] {
            SLevelCompression c;
            c.topologyBlocks = files.topologyBlocks;
            c.compressedTopology = files.compressedTopology;
            c.weights = files.weights;
            c.compressedWeights = files.compressedWeights;
            c.edgeAttributes = files.edgeAttributesLevel1;
            c.turnParticipation = files.turnParticipation;
            c.oneWays = oneWays;
            c.turns = turnsTable[0] != 0;
            return context.CompressLevel(c, &range);
        }))
        return false;

    // The upper levels: level L from level L - 1, until a level has no
    // features. Record numbers of every level's weights are source street
    // records, so each selection reads the source table.
    const std::u16string sourceStreets = files.streets;
    const std::u16string projection = Exists(sourceBase + u".kvo.prj") ? sourceBase + u".kvo.prj" : sourceBase + u".prj";
    int builtLevels = levels;
    for (int level = 2; level <= levels; ++level) {
        // The first step number of this level: level 2 takes steps 7 to 10, level 3 takes 11 to
        // 14.
        const int c = 4 * level - 1;
        // Naming starts from the level below, so context.current is the input of this round and
        // context.next its output. The reference up holds for this round only.
        context.SetFileNames(sourceBase, workBase, outputBase, level - 1);
        const SNextLevelFiles& up = context.next;
        const std::u16string section = Format(u"Level%d", level);
        std::u16string lists[2];
        for (int i = 0; i < 2; ++i) {
            WCHAR value[255];
            GetBuildParamString(section.c_str(), i == 0 ? u"IncludeFile" : u"ExcludeFile", u"", value, 255);
            // An unset parameter leaves its list name empty; the lists are optional.
            if (!value[0]) continue;
            if (!StaysInside(value)) {
                CBuildLog::Message(BuildCodeText(202).c_str(), 202, value);
                return false;
            }
            lists[i] = sourceFolder + value;
        }
        // Like step, but the texts also take the level. The order differs: step then level for the
        // log, level then step then total for the progress.
        auto levelStep = [&](int k, std::int32_t first, std::int32_t second, auto&& operation) {
            if (k < startStep) {
                CBuildLog::Status(BuildCodeText(1068).c_str(), k);
                return true;
            }
            CBuildLog::Status(BuildCodeText(first).c_str(), k, level);
            const std::u16string text = Format(BuildCodeText(second).c_str(), level, k, total);
            range.SetText(text);
            progress.SetText(text);
            return operation();
        };
        // Stays false when the step is skipped, so a build that starts later treats the level as
        // present and goes on.
        bool noFeatures = false;
        if (!levelStep(c, 1081, 1082, [&] {
                return context.BuildUpperLevel(level, sourceStreets, lists[0], lists[1], &range, &noFeatures);
            }))
            return false;
        if (noFeatures) {
            // The last two numbers are the range of steps left out. With 3 levels and an empty
            // level 2 they are 7 and 14.
            CBuildLog::Warning(BuildCodeText(2006).c_str(), 2006, level, level - 1, c, 4 * levels + 2);
            builtLevels = level - 1;
            break;
        }
        // Runs for every level whatever the start step, and overwrites a projection file that is
        // already there.
        if (!CopyFileW(projection.c_str(), up.projection.c_str(), FALSE)) {
            CBuildLog::Message(u"%s%s", 77, BuildCodeText(77).c_str(), projection.c_str());
            return false;
        }
        if (!levelStep(c + 1, 1083, 1084, [&] {
                return BuildExtendedTopology(up.topology, up.turnPairs, up.adjacency, up.topologyBlocks, up.weights,
                                             up.turns, up.turnParticipation, 1024, std::u16string(), &range);
            }))
            return false;
        if (!levelStep(c + 2, 1085, 1086, [&] {
                SLevelCompression l;
                l.topologyBlocks = up.topologyBlocks;
                l.compressedTopology = up.compressedTopology;
                l.weights = up.weights;
                l.compressedWeights = up.compressedWeights;
                l.edgeAttributes = up.edgeAttributes;
                l.turnParticipation = up.turnParticipation;
                // The map between the two levels belongs to the names of the level below, so it
                // comes from current, while everything else here comes from up.
                l.interLevelMap = context.current.interLevelMap;
                l.compressedInterLevelMap = context.current.compressedInterLevelMap;
                l.junctionList = up.junctions;
                l.levelJunctionMap = up.levelJunctionMap;
                l.oneWays = oneWays;
                l.turns = turnsTable[0] != 0;
                l.levelIndex = static_cast<std::uint32_t>(level - 1);
                return context.CompressLevel(l, &range);
            }))
            return false;
        // Also run when the build starts right after it: the next level reads it.
        if (c + 3 >= startStep || c + 4 >= startStep) {
            // For level 2 the geometry is step 10, yet it also runs when the start step is 11, the
            // first step of level 3. After the last level the step that follows is the signpost
            // step.
            CBuildLog::Status(BuildCodeText(1087).c_str(), c + 3, level);
            const std::u16string text = Format(BuildCodeText(1088).c_str(), level, c + 3, total);
            range.SetText(text);
            progress.SetText(text);
            if (!context.BuildLevelGeometry(level, context.current.streets, context.current.segmentMap, up.streets,
                                            &range))
                return false;
        } else {
            CBuildLog::Status(BuildCodeText(1068).c_str(), c + 3);
        }
    }

    // The closing steps over the levels built.
    const SLevelFileLists lists = LevelFileLists(sourceBase, workBase, outputBase, builtLevels);
    // Counted from the requested levels, not the built ones, so the closing steps keep their
    // numbers when the loop ends early: 15 and 16 of 16 for 3 levels.
    const int s = 4 * levels + 3;
    if (!step(s, 1199, 1200, [&] {
            SSignpostLevelFiles f;
            f.topology = lists.topology;
            f.weights = lists.weights;
            f.interLevelMaps = lists.interLevelMaps;
            f.tables = lists.tables;
            f.edgeAttributes = lists.edgeAttributes;
            int built = 0;
            const bool ok = BuildSignposts(f, &built, &range);
            // The count is handed out even when the step fails; when the step is skipped the
            // caller's value is left as it was.
            if (signpostsBuilt) *signpostsBuilt = built;
            return ok;
        }))
        return false;
    if (!step(s + 1, 1201, 1202, [&] { return context.BuildRestrictionAttributes(lists, &range); })) return false;

    progress.SetText(BuildCodeText(1091));
    const auto ms = static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // Each remainder drops the larger unit and the division cuts off the rest: 3,725,000 ms is
    // logged as 01:02:05.
    CBuildLog::Status(u"%s %s:%s:%s", BuildCodeText(1092).c_str(), TwoDigits(ms / 3600000).c_str(),
                      TwoDigits(ms % 3600000 / 60000).c_str(), TwoDigits(ms % 60000 / 1000).c_str());
    return true;
}

bool RunRouteBuild(const SRouteBuildTask& task, CIMErrorInfo* error) {
    if (error) {
        error->SetCode(-1);
        error->SetText1(u"");
        error->SetText2(u"");
    }
    // Set before anything else, since both the steps and the messages below go through these
    // process-wide pointers.
    SetBuildParameterSource(task.parameters);
    SetBuildLog(task.log);
    SetBuildTableResolver(task.tables);
    if (!task.packet) return false;
    CRouteProgress progress(task.packet);
    CBuildLog::Status(u"%s %s", BuildCodeText(1064).c_str(), task.sourcePath.c_str());
    bool ok = false, cancelled = false;
    try {
        // A cancel arrives as a thrown int and becomes code 199; an ordinary false or a
        // class-library exception becomes code 200.
        ok = RunBuildSteps(task.sourcePath, task.outputFolder, progress, task.signpostsBuilt);
    } catch (int signal) {
        cancelled = signal == kBuildCancelled;
    } catch (CException* e) {
        e->Delete();
    }
    if (!ok) {
        const std::int32_t code = cancelled ? 199 : 200;
        const std::u16string text = BuildCodeText(code);
        task.packet->SetText(text);
        if (error) {
            error->SetText1(text.c_str());
            error->SetCode(-1);
        }
        CBuildLog::Message(u"%s", code, text.c_str());
    }
    // Done after success, failure and cancel alike. Once the folder is gone, a later build has no
    // work files to resume from and has to start at step 1.
    if (GetBuildParamInt(u"Main", u"RemoveTempDir", 0) != 0) {
        const std::u16string work = WorkFolderOf(task.outputFolder);
        // An empty name must not be passed on: the search pattern would then match the files of
        // the current directory.
        if (!work.empty()) DeleteWorkFolder(work);
    }
    return ok;
}

}  // namespace netbuild
