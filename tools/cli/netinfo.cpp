// netinfo: what a routing network (".rs") holds: its source and companion
// tables, its levels with their fields and counts, time domains, road
// groups and build parameters, read through the network readers.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/DescriptorTree.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

namespace fs = std::filesystem;

// Engine text is UTF-16 and is copied into UTF-8 strings here. The structs below therefore hold
// std::string only, and none of them points into memory of the readers.
std::string Narrow(std::u16string_view text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}
// A null pointer gives an empty string, so the out pointers of the descriptor getters can be
// passed on without a test at each call.
std::string Narrow(const char16_t* text) { return text ? Narrow(std::u16string_view(text)) : std::string(); }
// The same null rule for paths, which also change from the engine's form to the host's.
std::string Host(const char16_t* path) { return path ? win32::HostPath(path) : std::string(); }

// A general pair of texts: id and path for sources and tables, name and value for parameters and
// attributes, group id and filter for road groups.
struct SPair {
    std::string name, value;
};

// Units and usage are empty when the number has no known name. PrintText then leaves them out,
// while the JSON writes them as empty strings.
struct SField {
    std::string name, type, units, usage, value;
};

struct SGroup {
    std::string name;
    float value = 0;
};

// Filled in two passes: ReadDescriptor sets order, path, params and fields, then ReadNetwork finds
// the same entry by its index and adds the counts and groups.
struct SLevel {
    unsigned order = 0;
    std::string path;
    std::vector<SPair> params;
    std::vector<SField> fields;
    std::uint32_t records = 0, junctions = 0, directedEdges = 0, passableEdges = 0, turns = 0;
    std::vector<SGroup> groups;
};

struct STimeDomain {
    std::string attribute, elementType, path;
};

// An element of the build parameters with its attributes and children.
struct SElement {
    std::string name;
    std::vector<SPair> attributes;
    // A vector of the type being declared is allowed since C++17. Children are held by value, so
    // copying an element copies its whole subtree.
    std::vector<SElement> children;
};

// The whole result is gathered here before main prints a line of it, so a network that fails
// halfway leaves no partial report on standard output.
struct SNetworkInfo {
    std::string network;
    std::vector<SPair> sources, tables;  // {id, resolved path}
    std::vector<SLevel> levels;
    std::vector<STimeDomain> timeDomains;
    std::vector<SPair> roadGroups;  // {group id, filter}
    // Tells a missing element from one that is present but has no content: the missing one prints
    // as "none", or null in JSON.
    bool hasBuildParameters = false;
    SElement buildParameters;
    std::uint32_t blockCache = 0;  // entries, as the reader sized it
};

// A failure: the file and element (the reader's first text) and the cause.
struct SFailure {
    // The complete message without the program name; main hands it to cli::Error as it stands.
    std::string text;
};

// `file` is the descriptor or the level file concerned; the reader's first
// text names the file (and element) itself when it starts with a path.
std::string& NetworkPath() {
    // Empty until main stores the absolute network path, which it must do before a reader runs,
    // because Fail compares the engine's messages with it.
    static std::string path;
    return path;
}

// Joins who failed (first text) and why (second text) into one line. With file "a.rs", first text
// "net:Level 1" and second text "bad", no path is recognised, so the file goes in front and the
// result is "a.rs: net:Level 1: bad".
[[noreturn]] void Fail(const std::string& file, const CIMErrorInfo& error) {
    std::string text = Narrow(error.Text1());
    // The descriptor's messages name it in the engine's form.
    const std::string engine = Narrow(win32::FromHostPath(NetworkPath()));
    // rfind with position 0 is a prefix test. The character after the prefix must be the end or a
    // colon, otherwise a path ending in "a.rs" would also match a longer name such as "a.rs2".
    const bool descriptor = !engine.empty() && text.rfind(engine, 0) == 0 &&
                            (text.size() == engine.size() || text[engine.size()] == ':');
    // Only the path is exchanged; what follows it, such as a colon and an element name, is kept.
    if (descriptor) text = NetworkPath() + text.substr(engine.size());
    else if (!text.empty() && (text[0] == '/' || text[0] == '\\')) text = Host(error.Text1());  // a level file
    // The unconverted first text is needed for the comparison below: a cause that repeats it has
    // the engine's form, which text may no longer have.
    const std::string raw = Narrow(error.Text1()), cause = Narrow(error.Text2());
    // Without a first text the caller's file is named. A text that begins with a slash already
    // names its file and gets no second name in front.
    if (text.empty()) text = file;
    else if (text[0] != '/') text = file + ": " + text;
    // A record with one text has it in both places: it is said once.
    if (!cause.empty() && cause != raw) text += ": " + cause;
    else if (cause.empty()) text += ": cannot be read (engine error " + std::to_string(error.Code()) + ")";
    throw SFailure{text};
}

// A damaged file found while reading blocks names itself.
[[noreturn]] void FailWith(const std::string& file, CException* e) {
    CIMErrorInfo error;
    CIMExceptionEx::ReportTo(e, &error);
    std::string named = file;
    // The cast gives null for other exception types, and those keep the caller's file name and
    // their own cause. An archive exception names the file it was reading, which can be another
    // one than the caller knows of.
    if (const auto* a = dynamic_cast<const CArchiveException*>(e); a && !a->m_strFileName.empty()) {
        named = Host(a->m_strFileName.c_str());
        error.SetText2(u"damaged or cut short");
    }
    // An MFC exception caught by pointer is released by its catcher. This has to come after the
    // last use of e and before Fail, which never returns.
    e->Delete();
    Fail(named, error);
}

// Copies the subtree depth first, in document order, so the result stays usable without the tree.
// The recursion goes as deep as the elements are nested.
SElement ReadElement(const netcfg::CDescriptorTree& tree, int index) {
    SElement e;
    const netcfg::SDescriptorNode& node = tree.Node(index);
    e.name = Narrow(node.name);
    for (std::size_t a = 0; a < node.attributeCount; ++a) {
        const auto& [name, value] = node.attributes[a];
        // A prefix test, so that it drops both the plain "xmlns" and the forms with a prefix, such
        // as "xmlns:dd".
        if (name.rfind(u"xmlns", 0) == 0) continue;  // namespace declarations
        e.attributes.push_back({Narrow(name), Narrow(value)});
    }
    for (int c = tree.FirstChild(index); c >= 0; c = tree.Next(c)) e.children.push_back(ReadElement(tree, c));
    return e;
}

// The child of the root element named `name`; -1 when none.
int RootChild(const netcfg::CDescriptorTree& tree, const char16_t* name) {
    // The top-level nodes are walked until net:Routing turns up, since other nodes may stand
    // before it.
    int root = tree.FirstChild(0);
    while (root >= 0 && !tree.HasName(root, u"net:Routing")) root = tree.Next(root);
    for (int c = tree.FirstChild(root); c >= 0; c = tree.Next(c))
        if (tree.HasName(c, name)) return c;
    return -1;
}

// Lower-cases the engine's word for display. A null word becomes empty, which PrintText takes as
// "not given" for units and usage.
std::string Word(const char16_t* word) { return word ? cli::Lower(Narrow(word)) : std::string(); }

// Has to run before ReadNetwork, which loops over the levels collected here. The one parsed tree
// serves the network descriptor, the driving directions and the build parameters.
void ReadDescriptor(const netcfg::CDescriptorTree& tree, const std::u16string& path, const std::string& file,
                    SNetworkInfo& info) {
    netcfg::CNetworkDescriptor d;
    try {
        d.LoadTree(tree, path.c_str());
    } catch (CException* e) {
        FailWith(file, e);
    }
    LPCWSTR id = nullptr, href = nullptr;
    // The getters return false past the last entry, so these loops need no count.
    for (int i = 0; d.GetSource(i, &id, &href); ++i) info.sources.push_back({Narrow(id), Host(href)});
    for (int i = 0; d.GetTable(i, &id, &href); ++i) info.tables.push_back({Narrow(id), Host(href)});
    for (int l = 0; l < d.GetLevelCount(); ++l) {
        SLevel level;
        level.order = d.GetLevelOrder(l);
        // A level without a name keeps an empty path.
        if (d.GetLevelName(l, &href)) level.path = Host(href);
        LPCWSTR name = nullptr, value = nullptr;
        for (int j = 0; d.GetLevelParam(l, j, &name, &value); ++j) level.params.push_back({Narrow(name), Narrow(value)});
        for (int j = 0; j < d.GetLevelItemCount(l); ++j) {
            // The results of the units and usage calls below are not tested, so these starting
            // values are what counts when a call writes nothing.
            LONG type = 0, units = 0, usage = netcfg::kUsageNone;
            // An item that cannot be read is skipped, so a field's position in the list can be
            // lower than its item number j.
            if (!d.GetLevelItem(l, j, &name, &type, &value)) continue;
            d.GetLevelItemUnits(l, j, &units);
            d.GetLevelItemFlags(l, j, &usage);
            level.fields.push_back({Narrow(name), Word(netcfg::DescriptorFieldTypeName(type)),
                                    Word(netcfg::DescriptorUnitName(units)), Word(netcfg::DescriptorUsageName(usage)),
                                    Narrow(value)});
        }
        // Each level is added, even one without fields, so the index in info.levels equals the
        // descriptor's level number. ReadNetwork depends on that.
        info.levels.push_back(std::move(level));
    }
    // Indexed by the time domain's type number: 0 is edge, 1 junction, 2 turn. Other numbers give
    // an empty text.
    static const char* const kElementTypes[] = {"edge", "junction", "turn"};
    for (int i = 0; i < d.GetTimeDomainCount(); ++i) {
        LPCWSTR attribute = nullptr;
        LONG type = 0;
        if (!d.GetTimeDomain(i, &attribute, &type, &href)) continue;
        info.timeDomains.push_back({Narrow(attribute), type >= 0 && type < 3 ? kElementTypes[type] : "", Host(href)});
    }
    // The element is optional, so its descriptor is loaded only when it is there; otherwise the
    // list of road groups stays empty.
    if (RootChild(tree, u"dd:DrivingDirections") >= 0) {
        netcfg::CDrivingDirectionsDescriptor dd;
        try {
            dd.LoadTree(tree, path.c_str());
        } catch (CException* e) {
            FailWith(file, e);
        }
        for (const netcfg::SStringPair& g : dd.RoadGroups()) info.roadGroups.push_back({Narrow(g.first), Narrow(g.second)});
    }
    // Copied straight from the tree and not through a descriptor class, so children and attributes
    // appear under whatever names they have.
    if (const int build = RootChild(tree, u"build:BuildParameters"); build >= 0) {
        info.hasBuildParameters = true;
        info.buildParameters = ReadElement(tree, build);
    }
}

// The counts and road groups of every level, from the opened network.
void ReadNetwork(const std::u16string& path, const std::string& file, SNetworkInfo& info) {
    // Declared before the pointers that are opened with its help, so it is destroyed after them.
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    if (!OpenNetworkSource(path, factory, first, &error)) Fail(file, error);
    CStringMap params;
    params.SetAt(kNetworkPathKey, path);
    params.SetAt(kTurnSettingsKey, u"");
    CMyUnkPtr<CRoutingNetworkReader> net;
    if (!OpenRoutingNetwork(params, first, net, &error)) Fail(file, error);
    info.blockCache = net->GetCacheSize();
    // One index serves both the reader and info.levels, as the two follow the descriptor's order.
    for (std::uint32_t l = 0; l < info.levels.size(); ++l) {
        CMyUnkPtr<CRoutingLevelReader> level;
        if (!net->GetLevel(l, level)) throw SFailure{file + ": net:Level " + std::to_string(l + 1) + ": cannot be opened"};
        SLevel& out = info.levels[l];
        try {
            out.records = level->Level().GetEntryCount();
            // The numbers mean 0 junctions, 1 directed edges and 2 turns. This is not the order of
            // kElementTypes, where 0 is edge and 1 is junction.
            out.junctions = level->GetCount(0);
            out.directedEdges = level->GetCount(1);
            out.turns = level->GetCount(2);
            // Every block of the topology and the weights read once, so that
            // a damaged or truncated level file is found here.
            CLevelData& data = level->Level();
            for (std::uint32_t b = 0; b < data.Topology().GetBlockCount(); ++b) data.Topology().OpenBlock(b);
            // A level may lack either kind of weights; the pointer test in the inner loop's
            // condition then skips it.
            for (netweights::CWeightsFileI* weights : {data.EdgeWeights(), data.TurnWeights()}) {
                for (std::uint32_t b = 0; weights && b < weights->GetBlockCount(); ++b) {
                    // A new pointer for each pass, so that no block is held while the next one is
                    // opened.
                    CMyUnkPtr<netweights::CWeightsBlockI> block;
                    weights->OpenBlock(b, block);
                }
            }
            // Adds up the flags edge by edge: flags 1, 0 and 1 give two passable edges out of
            // three.
            for (std::uint32_t d = 0; d < out.directedEdges; ++d) {
                std::uint32_t passable = 0;
                // SFailure is not a CException pointer, so it passes the handler below and reaches
                // main unchanged.
                if (!level->IsEdgePassable(d, &passable))
                    throw SFailure{out.path + ": directed edge " + std::to_string(d) + " cannot be read"};
                out.passableEdges += passable;
            }
        } catch (CException* e) {
            FailWith(out.path, e);
        }
        CMyUnkPtr<CGroupTable> groups;
        // A level without a group table leaves the list empty, and PrintText then omits the
        // heading.
        if (level->GetRoadGroups(groups) && groups) {
            for (std::uint32_t g = 0; g < groups->GetCount(); ++g) {
                float value = 0;
                groups->GetValue(g, &value);
                out.groups.push_back({Narrow(groups->GetName(g)), value});
            }
        }
    }
}

// JSON has no notation for infinity or NaN, hence null. Nine significant digits are enough to tell
// any two floats apart: 0.1 stored as a float prints as 0.100000001.
std::string Number(double v) {
    if (!std::isfinite(v)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// JSON: a tiny writer of objects and arrays with two-space indentation.
class CJson {
public:
    // The bracket goes through Value, so it follows a pending key or gets its own comma. The new
    // level is pushed afterwards, because the bracket still belongs to the outer container.
    void Open(char bracket) {
        Value(std::string(1, bracket));
        m_first.push_back(true);
    }
    // The level is popped before the line break, so the closing bracket is indented like its
    // parent. An empty container closes on the same line, as "[]". The caller has to pass the
    // bracket that matches Open.
    void Close(char bracket) {
        const bool empty = m_first.back();
        m_first.pop_back();
        if (!empty) Newline();
        m_out += bracket;
    }
    // The comma and line break come before the key, and m_keyed keeps the value on the key's line.
    // A Value or Open must follow.
    void Key(const std::string& key) {
        Separate();
        m_out += cli::JsonString(key) + ": ";
        m_keyed = true;
    }
    // Takes finished JSON and quotes nothing; plain text belongs in String.
    void Value(const std::string& raw) {
        if (!m_keyed) Separate();
        m_keyed = false;
        m_out += raw;
    }
    void String(const std::string& key, const std::string& value) {
        Key(key);
        Value(cli::JsonString(value));
    }
    void Raw(const std::string& key, const std::string& value) {
        Key(key);
        Value(value);
    }
    const std::string& Text() const { return m_out; }

private:
    // Places commas before items, not after them. Two values in an array come out as "[", line
    // break and first value, comma, line break and second value. At the top level there is nothing
    // to separate.
    void Separate() {
        if (m_first.empty()) return;
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
        Newline();
    }
    void Newline() { m_out += "\n" + std::string(2 * m_first.size(), ' '); }

    std::string m_out;
    // One flag for each open container, true until its first item is written.
    std::vector<bool> m_first;
    bool m_keyed = false;
};

// Writes an array of small objects, not one object keyed by id, so order and repeated ids survive.
// The last two arguments are the key names.
void JsonPairs(CJson& j, const std::string& key, const std::vector<SPair>& pairs, const char* name, const char* value) {
    j.Key(key);
    j.Open('[');
    for (const SPair& p : pairs) {
        j.Open('{');
        j.String(name, p.name);
        j.String(value, p.value);
        j.Close('}');
    }
    j.Close(']');
}

void JsonElement(CJson& j, const SElement& e) {
    j.Open('{');
    j.String("element", e.name);
    j.Key("attributes");
    j.Open('{');
    for (const SPair& a : e.attributes) j.String(a.name, a.value);
    j.Close('}');
    j.Key("children");
    j.Open('[');
    for (const SElement& c : e.children) JsonElement(j, c);
    j.Close(']');
    j.Close('}');
}

// The order of these calls is the order of the keys in the output. Each Open needs its Close, as
// the writer does not check the balance.
std::string ToJson(const SNetworkInfo& info) {
    CJson j;
    j.Open('{');
    j.String("network", info.network);
    JsonPairs(j, "sources", info.sources, "id", "path");
    JsonPairs(j, "tables", info.tables, "id", "path");
    j.Key("levels");
    j.Open('[');
    for (const SLevel& l : info.levels) {
        j.Open('{');
        j.Raw("order", std::to_string(l.order));
        j.String("path", l.path);
        JsonPairs(j, "params", l.params, "name", "value");
        j.Key("fields");
        j.Open('[');
        for (const SField& f : l.fields) {
            j.Open('{');
            j.String("name", f.name);
            j.String("type", f.type);
            j.String("units", f.units);
            j.String("usage", f.usage);
            j.String("value", f.value);
            j.Close('}');
        }
        j.Close(']');
        j.Raw("records", std::to_string(l.records));
        j.Raw("junctions", std::to_string(l.junctions));
        j.Raw("directedEdges", std::to_string(l.directedEdges));
        j.Raw("passableEdges", std::to_string(l.passableEdges));
        j.Raw("turns", std::to_string(l.turns));
        j.Key("groups");
        j.Open('[');
        for (const SGroup& g : l.groups) {
            j.Open('{');
            j.String("name", g.name);
            j.Raw("value", Number(g.value));
            j.Close('}');
        }
        j.Close(']');
        j.Close('}');
    }
    j.Close(']');
    j.Key("timeDomains");
    j.Open('[');
    for (const STimeDomain& t : info.timeDomains) {
        j.Open('{');
        j.String("attribute", t.attribute);
        j.String("elementType", t.elementType);
        j.String("path", t.path);
        j.Close('}');
    }
    j.Close(']');
    JsonPairs(j, "roadGroups", info.roadGroups, "id", "filter");
    j.Raw("blockCache", std::to_string(info.blockCache));
    j.Key("buildParameters");
    if (info.hasBuildParameters)
        JsonElement(j, info.buildParameters);
    else
        j.Value("null");
    j.Close('}');
    return j.Text() + "\n";
}

// Attribute values are quoted as in JSON, so blanks and quotes inside them stay recognisable.
void PrintElement(const SElement& e, int depth) {
    std::string line(2 * static_cast<std::size_t>(depth), ' ');
    line += e.name;
    for (const SPair& a : e.attributes) line += " " + a.name + "=" + cli::JsonString(a.value);
    std::printf("%s\n", line.c_str());
    for (const SElement& c : e.children) PrintElement(c, depth + 1);
}

void PrintText(const SNetworkInfo& info) {
    std::printf("Network: %s\n", info.network.c_str());
    std::printf("Sources:\n");
    for (const SPair& s : info.sources) std::printf("  %s: %s\n", s.name.c_str(), s.value.c_str());
    std::printf("Tables:\n");
    for (const SPair& t : info.tables) std::printf("  %s: %s\n", t.name.c_str(), t.value.c_str());
    for (const SLevel& l : info.levels) {
        std::printf("Level %u: %s\n", l.order, l.path.c_str());
        std::printf("  Records: %u, junctions: %u, directed edges: %u (%u passable), turns: %u\n", l.records,
                    l.junctions, l.directedEdges, l.passableEdges, l.turns);
        std::printf("  Params:\n");
        for (const SPair& p : l.params) std::printf("    %s = %s\n", p.name.c_str(), p.value.c_str());
        std::printf("  Fields:\n");
        for (const SField& f : l.fields) {
            // The parenthesis opened here is closed by the printf below. Type "double" with units
            // "meters" and no usage gives "(double, meters)".
            std::string line = "    " + f.name + " (" + f.type;
            if (!f.units.empty()) line += ", " + f.units;
            if (!f.usage.empty()) line += ", " + f.usage;
            std::printf("%s) = %s\n", line.c_str(), f.value.c_str());
        }
        if (!l.groups.empty()) {
            std::printf("  Group values:\n");
            for (const SGroup& g : l.groups) std::printf("    %s = %s\n", g.name.c_str(), Number(g.value).c_str());
        }
    }
    std::printf("Time domains:\n");
    for (const STimeDomain& t : info.timeDomains)
        std::printf("  %s (%s): %s\n", t.attribute.c_str(), t.elementType.c_str(), t.path.c_str());
    std::printf("Road groups:\n");
    for (const SPair& g : info.roadGroups) std::printf("  %s: %s\n", g.name.c_str(), g.value.c_str());
    std::printf("Block cache: %u entries\n", info.blockCache);
    std::printf("Build parameters:%s\n", info.hasBuildParameters ? "" : " none");
    // Printing starts with the children at depth 1; the element's own attributes appear in the
    // JSON only.
    if (info.hasBuildParameters)
        for (const SElement& c : info.buildParameters.children) PrintElement(c, 1);
}

// Goes to standard output for --help and to standard error for bad usage. The option lines come
// from the table in main, so a new option needs no change to this text below "Options:".
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: netinfo [--help] [--version] [--json] NET.rs\n"
                 "\n"
                 "Prints what a routing network holds: its source and companion tables\n"
                 "with their paths, its levels with their parameters, fields and counts\n"
                 "(records, junctions, directed edges, turns), time domains, road groups,\n"
                 "the block cache the reader sizes from the level files and build\n"
                 "parameters.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 read, 1 the network cannot be read, 2 bad usage.\n",
                 options.Help(10).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "netinfo";
    cli::LineBuffered();
    bool json = false;
    std::vector<std::string> args;
    cli::Options options;
    options.dashes = cli::Dashes::NotAlone;
    // The help and unknown-option handlers hold this object by reference and run inside Parse,
    // when the table is complete.
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"--json"}, cli::Takes::Nothing, "", "print the same as one JSON object", cli::Set(json)},
    };
    options.operand = cli::Collect(args);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    // An outcome that holds a value ends the program with that exit status.
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (args.size() != 1) {
        cli::Error(args.empty() ? "no network given" : "one network at a time");
        Usage(stderr, options);
        return cli::kUsage;
    }
    const std::string& file = args[0];
    std::error_code ec;
    // With the error code the test does not throw. A directory is turned away here as well.
    if (!fs::is_regular_file(file, ec)) {
        cli::Error(file + ": No such file");
        return cli::kFailed;
    }
    SNetworkInfo info;
    // Absolute and normalised, so "/data/./a.rs" becomes "/data/a.rs". Fail relies on the leading
    // slash and on this being the text from which the engine's path is made.
    info.network = fs::absolute(file, ec).lexically_normal().string();
    const std::u16string path = win32::FromHostPath(info.network);
    NetworkPath() = info.network;
    try {
        netcfg::CDescriptorTree tree;
        std::u16string message;
        if (!netcfg::DescriptorXmlReady()) throw SFailure{file + ": the XML parser cannot be started"};
        if (!tree.LoadFile(path.c_str(), &message)) throw SFailure{file + ": net:Routing: " + Narrow(message)};
        ReadDescriptor(tree, path, file, info);
        ReadNetwork(path, file, info);
    } catch (const SFailure& f) {
        // Paths in the engine's form are shown in the system's.
        const std::string folder = fs::path(info.network).parent_path().string();
        // A bare file name has no folder part and counts as ".", while "nets/a.rs" gives "nets".
        const std::string typed = fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path().string();
        // Has to come before the error is printed, so that the folder's engine form is already
        // paired with the form the user typed.
        win32::NoteTypedPath(Narrow(win32::FromHostPath(folder)), typed);
        cli::Error(f.text);
        return cli::kFailed;
    }
    if (json)
        std::fputs(ToJson(info).c_str(), stdout);
    else
        PrintText(info);
    return cli::kOk;
}
