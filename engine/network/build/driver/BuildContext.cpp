/*
 * Derives the path of each file of a build from three base paths and a level number, and sets the
 * options of each level. SetFileNames fills `current` for level a and `next` for level a + 1; a
 * file named in both gets the same path when the build moves up a level, which is how one level
 * finds what the one below it made. LevelFileLists runs the same naming over all levels to collect
 * lists, so a changed name reaches both.
 */
#include "engine/network/build/driver/BuildContext.h"

#include "engine/network/build/driver/BuildParameters.h"

namespace netbuild {

namespace {

// The digits are ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// "%s.%s", "%s%d.%s" (level > 0) and "%s_%d.%s".
std::u16string Plain(const std::u16string& base, const char16_t* ext) { return base + u"." + ext; }
std::u16string Numbered(const std::u16string& base, int level, const char16_t* ext) {
    return base + Number(level) + u"." + ext;
}
// The underscore keeps candidates apart from final files: "net_2.wts" beside "net2.wts" for base
// "net" and level 2.
std::u16string Candidate(const std::u16string& base, int level, const char16_t* ext) {
    return base + u"_" + Number(level) + u"." + ext;
}

}  // namespace

// Levels count from 1 here, while levelOptions is indexed from 0.
void CRouteBuildContext::SetFileNames(const std::u16string& src, const std::u16string& work,
                                      const std::u16string& out, int a) {
    const bool first = a == 1;
    // Level 1's own files carry no number.
    auto name = [&](const std::u16string& base, const char16_t* ext) {
        return first ? Plain(base, ext) : Numbered(base, a, ext);
    };
    SCurrentLevelFiles& c = current;
    // These three carry no number on any level, so all levels share them.
    c.descriptor = Plain(src, u"rs");
    c.values = Plain(work, u"val");
    c.oneWayTimeDomains = Plain(work, u"owtd");
    // The first level reads its streets from the source; a higher level takes the numbered table
    // that `next.streets` named one level below.
    c.streets = first ? Plain(src, u"kvo") : Numbered(out, a, u"kvr");
    c.exc = first ? Plain(out, u"exc") : Numbered(work, a, u"exc");
    if (first)
        GetBuildParamText(u"Files", u"IncludeFile", c.inc);
    else
        c.inc = Numbered(work, a, u"inc");
    c.turnPairs = name(work, u"tns");
    c.turns = name(work, u"ftn");
    c.shapes = name(out, u"sh");
    c.weights = name(work, u"wts");
    c.compressedWeights = name(out, u"wtc");
    c.topology = name(work, u"tpl");
    c.adjacencyWork = name(work, u"adj");
    c.adjacency = name(work, u"tps");
    c.topologyBlocks = name(work, u"tpb");
    c.compressedTopology = name(out, u"tpc");
    c.levelMap = name(work, u"lm");
    c.exitMap = name(out, u"xts");
    c.interLevelMap = name(work, u"ilm");
    c.compressedInterLevelMap = name(out, u"imc");
    c.segmentMap = name(work, u"lsm");
    c.tpe = name(work, u"tpe");
    c.turnParticipation = name(work, u"tpt");
    // Set only on level 1 and left alone by later calls, so a context that started there still
    // knows these two names on higher levels.
    if (first) {
        c.turnParticipationLevel1 = Plain(work, u"tpt");
        c.edgeAttributesLevel1 = Plain(out, u"wt2");
    }

    // The numbers and folders below must match those `current` gets for a = b: `next.weights` of
    // level 1 and `current.weights` of level 2 are both the work base with "2.wts".
    const int b = a + 1;
    SNextLevelFiles& n = next;
    n.streets = Numbered(out, b, u"kvr");
    n.candidateTopology = Candidate(work, b, u"tpl");
    n.candidateWeights = Candidate(work, b, u"wts");
    n.candidateTurnPairs = Candidate(work, b, u"tns");
    n.candidateJunctions = Candidate(work, b, u"ulj");
    n.topology = Numbered(work, b, u"tpl");
    n.weights = Numbered(work, b, u"wts");
    n.compressedWeights = Numbered(out, b, u"wtc");
    n.turnPairs = Numbered(work, b, u"tns");
    n.adjacency = Numbered(work, b, u"tps");
    n.topologyBlocks = Numbered(work, b, u"tpb");
    n.compressedTopology = Numbered(out, b, u"tpc");
    n.shapes = Numbered(out, b, u"sh");
    n.levelMap = Numbered(work, b, u"lm");
    n.exitMap = Numbered(out, b, u"xts");
    n.interLevelMap = Numbered(work, b, u"ilm");
    n.compressedInterLevelMap = Numbered(out, b, u"imc");
    n.segmentMap = Numbered(work, b, u"lsm");
    n.exc = Numbered(work, b, u"exc");
    n.inc = Numbered(work, b, u"inc");
    n.ext = Numbered(work, b, u"ext");
    n.projection = Numbered(out, b, u"prj");
    n.edgeAttributes = Numbered(out, b, u"wt2");
    n.junctions = Numbered(work, b, u"ulj");
    n.levelJunctionMap = Numbered(out, b, u"ulc");
    n.turns = Numbered(work, b, u"ftn");
    n.turnParticipation = Numbered(work, b, u"tpt");
}

void CRouteBuildContext::BuildLevelOptions(int levels) {
    // Any value other than 0 switches static time on, -1 included.
    const bool staticTime = GetBuildParamInt(u"SpeedClasses", u"SelectRadio", -1) != 0;
    // A count of zero or less leaves the list empty, and CompressLevel then refuses every level
    // index.
    levelOptions.assign(static_cast<std::size_t>(levels > 0 ? levels : 0), SLevelOptions{});
    for (int l = 1; l <= levels; ++l) {
        SLevelOptions& o = levelOptions[static_cast<std::size_t>(l - 1)];
        o.sectors = 1;
        o.length = 1;
        o.staticTime = staticTime ? 1 : 0;
        // With three levels, levels 2 and 3 get end coordinates and only level 1 gets the 2048
        // block size.
        o.endCoordinates = l >= 2 ? 1 : 0;
        o.blockSize2048 = l == 1 ? 1 : 0;
    }
}

SLevelFileLists LevelFileLists(const std::u16string& source, const std::u16string& work,
                               const std::u16string& output, int levels) {
    SLevelFileLists l;
    l.sourceBase = source;
    // A single context is renamed for level after level, so its names have to be copied out before
    // the next turn.
    CRouteBuildContext names;
    for (int level = 1; level <= levels; ++level) {
        names.SetFileNames(source, work, output, level);
        if (level == 1) {
            l.topology = names.current.topology;
            l.oneWayTimeDomains = names.current.oneWayTimeDomains;
            l.edgeAttributes.push_back(names.current.edgeAttributesLevel1);
        } else {
            // `current` has no such field above level 1; this is the path `next.edgeAttributes`
            // had one level below.
            l.edgeAttributes.push_back(Numbered(output, level, u"wt2"));
        }
        l.tables.push_back(names.current.streets);
        l.weights.push_back(names.current.weights);
        // A map joins a level to the one above, so the top level adds none: three levels give
        // three tables but two maps.
        if (level < levels) l.interLevelMaps.push_back(names.current.interLevelMap);
    }
    return l;
}

std::u16string OutputFolderTable(const std::u16string& output, const char16_t* name) {
    // The separator stays with the folder: "out\net" and "x" give "out\x". A base without a folder
    // gives the bare name.
    const std::size_t cut = output.find_last_of(u"\\/");
    return (cut == std::u16string::npos ? std::u16string() : output.substr(0, cut + 1)) + name;
}

}  // namespace netbuild
