/*
 * Reads the network part of a descriptor, checks its structure and offers the result through
 * index-based accessors, next to shared helpers that compare names, translate codes, confine paths
 * and report errors. Load gets a parsed tree and LoadTree walks it: sources, optional tables,
 * hierarchy levels, then time domains. Strings are copied into member lists, and hrefs become
 * resolved paths of existing files. A broken rule throws through CheckDescriptorElement, which
 * ends the load. LoadTree sets m_path first, because the readers use it in error texts and as the
 * base of hrefs. Lists are appended to, not cleared, so an object is loaded once.
 */
#include "engine/network/config/descriptor/NetworkDescriptor.h"

#include <cstdlib>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "platform/win32/files.h"

namespace netcfg {

namespace {

constexpr LONG kDescriptorError = -19;

// Leaves characters outside A to Z alone: 'M' (77) becomes 'm' (109), while digits and the
// terminator stay as they are.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Row of a table that is used both ways: FindCode goes from name to code, FindName from code to
// name. Names and codes must each be unique within a table, as the first matching row wins.
struct SNamedCode {
    const char16_t* name;
    LONG code;
};

constexpr SNamedCode kTypeNames[] = {{u"Geometry", kFieldGeometry}, {u"String", kFieldString},
                                     {u"Float", kFieldFloat}, {u"Boolean", kFieldBoolean}};
// settled: C12, see design/routing.md: the descriptor spells the min/max
// words as one word each.
constexpr SNamedCode kUsageNames[] = {{u"cost", kUsageCost},
                                      {u"hierarchy", kUsageHierarchy},
                                      {u"restriction", kUsageRestriction},
                                      {u"descriptor", kUsageDescriptor},
                                      {u"restrictionminallowed", kUsageRestrictionMinAllowed},
                                      {u"restrictionmaxallowed", kUsageRestrictionMaxAllowed}};
// The codes have gaps (2 and 11, for instance), so rows are searched and not indexed. None is 0,
// which lets LookupDescriptorUnit return 0 for an unknown name.
constexpr SNamedCode kUnitNames[] = {{u"inches", 1},        {u"feet", 3},         {u"yards", 4},
                                     {u"miles", 5},         {u"nauticalmiles", 6}, {u"millimeters", 7},
                                     {u"centimeters", 8},   {u"meters", 9},       {u"kilometers", 10},
                                     {u"decimeters", 12},   {u"seconds", 20},     {u"minutes", 21},
                                     {u"hours", 22},        {u"days", 23}};

// A miss leaves *code untouched, so the caller decides between an error and a default.
template <std::size_t N>
bool FindCode(const SNamedCode (&table)[N], const std::u16string& name, LONG* code) {
    for (const SNamedCode& row : table)
        if (EqualsNoCase(name, row.name)) {
            *code = row.code;
            return true;
        }
    return false;
}

// The attribute when present and not empty, else null.
const std::u16string* NonEmpty(const CDescriptorTree& tree, int element, const char16_t* name) {
    const std::u16string* value = tree.Attribute(element, name);
    return value && !value->empty() ? value : nullptr;
}

// Relies on CheckDescriptorElement not returning when value is null. The reference lives as long
// as the tree's content.
const std::u16string& Required(const CDescriptorTree& tree, int element, const char16_t* name, LPCWSTR file,
                               LPCWSTR check) {
    const std::u16string* value = NonEmpty(tree, element, name);
    CheckDescriptorElement(value != nullptr, file, check);
    return *value;
}

// Skips leading blanks and one sign, then takes digits up to the first other character, so " 12b"
// gives 12. Text without digits gives 0, which ReadHierarchy refuses as a level order.
ULONG LeadingDecimal(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    unsigned long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        // Clamping after each digit keeps the next step, at most 4294967295 * 10 + 9, well inside
        // 64 bits. 5000000000 thus ends as 4294967295.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    // A minus wraps modulo 2^32, so "-1" gives 4294967295, which does not fit the count from 1
    // that ReadHierarchy demands.
    return static_cast<ULONG>(negative ? 0u - value : value);
}

}  // namespace

// Null counts as empty text, so null equals both null and u"".
bool EqualsNoCase(const char16_t* a, const char16_t* b) {
    if (!a) a = u"";
    if (!b) b = u"";
    // An ASCII run compares by itself; the first other character hands the
    // whole texts to the full folding compare.
    for (std::size_t i = 0;; ++i) {
        const char16_t x = a[i], y = b[i];
        if (x >= 0x80 || y >= 0x80) return WideStrCompareNoCase(a, b) == 0;
        // Texts of different length end here at the latest: the terminator of the shorter one
        // differs from the other's character, so neither is read past its end.
        if (AsciiLower(x) != AsciiLower(y)) return false;
        if (x == 0) return true;
    }
}

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
    // The compare below stops at the first null character, so without this test a text "cost",
    // null, "x" would equal "cost".
    if (a.find(u'\0') != std::u16string::npos) return false;
    return EqualsNoCase(a.c_str(), b);
}

LONG LookupDescriptorUnit(const std::u16string& name) {
    LONG code = 0;
    return FindCode(kUnitNames, name, &code) ? code : 0;
}

namespace {

// A code without a row gives null, as 0 does for units, so callers have to test the result before
// using it as text.
template <std::size_t N>
const char16_t* FindName(const SNamedCode (&table)[N], LONG code) {
    for (const SNamedCode& row : table)
        if (row.code == code) return row.name;
    return nullptr;
}

}  // namespace

const char16_t* DescriptorUnitName(LONG code) { return FindName(kUnitNames, code); }
const char16_t* DescriptorFieldTypeName(LONG type) { return FindName(kTypeNames, type); }
const char16_t* DescriptorUsageName(LONG usage) { return FindName(kUsageNames, usage); }

// Throws error -19 when condition is false, and the readers count on it not returning then. The
// text is built from what is given: file "n.xml" and element "net:Level" make "n.xml <net:Level>";
// with neither, null is passed on.
void CheckDescriptorElement(bool condition, LPCWSTR file, LPCWSTR element, LPCWSTR detail) {
    if (condition) return;
    const bool hasFile = file && *file, hasElement = element && *element;
    std::u16string text;
    if (hasFile) text = file;
    if (hasFile && hasElement) text += u' ';
    if (hasElement) text = text + u"<" + element + u">";
    ThrowIMException(kDescriptorError, text.empty() ? nullptr : text.c_str(), detail);
}

// Slashes are turned first so that the path kind test and the split into segments see one
// separator. path is overwritten even when the result is false.
bool ToConfinedRelativePath(const std::u16string& href, std::u16string& path) {
    path = href;
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    int kind = -1;
    const bool known = GetPathKind(path.c_str(), &kind);
    bool confined = !path.empty() && known && kind == kPathKindRelative && path.find(u':') == std::u16string::npos;
    // Compares whole segments: "data\..\x" is refused at its second segment, while "data\..x"
    // passes this loop. After the last segment start is one past the size, which ends the loop.
    for (std::size_t start = 0; confined && start <= path.size();) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        if (path.compare(start, end - start, u"..") == 0) confined = false;
        start = end + 1;
    }
    return confined;
}

// Turns an href into the resolved path of an existing file, taken relative to the descriptor in
// file. An href that leaves the folder throws -19; a missing file or a directory throws -14.
std::u16string ResolveConfinedHref(const std::u16string& href, LPCWSTR file, LPCWSTR element) {
    std::u16string path;
    if (!ToConfinedRelativePath(href, path)) {
        const std::u16string cause = u"the path leaves the folder of the descriptor: " + href;
        CheckDescriptorElement(false, file, element, cause.c_str());
    }
    // The file must be there; asked of its attributes, not opened.
    CWideString resolved;
    ResolveRelativePath(path.c_str(), file, resolved);
    const DWORD attributes = GetFileAttributesW(resolved.GetString());
    // Any failure of GetFileAttributesW, denied access included, counts as a missing file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        ThrowIMException(-14, resolved.GetString());
    return resolved.GetString();
}

// Accepts kvo:Param children and nothing else; parent is the name reported for a wrong child. An
// element without children adds nothing, and repeated names are all kept in document order.
void ReadKeyValueList(const CDescriptorTree& tree, int element, LPCWSTR file, LPCWSTR parent,
                      std::vector<SStringPair>& out) {
    for (int c = tree.FirstChild(element); c >= 0; c = tree.Next(c)) {
        CheckDescriptorElement(tree.HasName(c, u"kvo:Param"), file, parent);
        const std::u16string& name = Required(tree, c, u"name", file, u"kvo:Param");
        const std::u16string& value = Required(tree, c, u"value", file, u"kvo:Param");
        out.push_back({name, value});
    }
}

const CDescriptorTree& ReadDescriptorTree(LPCWSTR path) {
    // One tree per thread is reused for each file, so the returned reference holds its content
    // until the next call on the same thread. Both Load methods copy what they need before that.
    thread_local CDescriptorTree tree;
    if (!DescriptorXmlReady()) ThrowIMException(kDescriptorError);
    std::u16string message;
    if (!tree.LoadFile(path, &message)) ThrowIMException(kDescriptorError, path, message.c_str());
    return tree;
}

// ---- CNetworkDescriptor ------------------------------------------------------------

void CNetworkDescriptor::Load(LPCWSTR path) { LoadTree(ReadDescriptorTree(path), path); }

// Shared by net:Sources and net:Tables, which may both be empty. A wrong child, an empty id or
// href, or a missing file throws.
void CNetworkDescriptor::ReadTableDefs(const CDescriptorTree& tree, int element, LPCWSTR parent,
                                       std::vector<SStringPair>& out) {
    const LPCWSTR file = m_path.c_str();
    for (int c = tree.FirstChild(element); c >= 0; c = tree.Next(c)) {
        CheckDescriptorElement(tree.HasName(c, u"kvo:TableDef"), file, parent);
        const std::u16string& id = Required(tree, c, u"id", file, u"kvo:TableDef");
        const std::u16string& href = Required(tree, c, u"href", file, u"kvo:TableDef");
        out.push_back({id, ResolveConfinedHref(href, file, u"kvo:TableDef")});
    }
}

void CNetworkDescriptor::LoadTree(const CDescriptorTree& tree, LPCWSTR path) {
    m_path = path ? path : u"";
    // Points into m_path, which therefore must not change while the readers run.
    const LPCWSTR file = m_path.c_str();
    CheckDescriptorElement(!tree.Empty(), file, u"net:Routing");
    // The root and net:Network must each be the first child; the driving-directions reader
    // searches the siblings by name instead.
    const int routing = tree.FirstChild(0);
    CheckDescriptorElement(routing >= 0, file, u"net:Routing");
    CheckDescriptorElement(tree.HasName(routing, u"net:Routing"), file, u"net:Routing");
    const int network = tree.FirstChild(routing);
    CheckDescriptorElement(network >= 0, file, u"net:Network");
    CheckDescriptorElement(tree.HasName(network, u"net:Network"), file, u"net:Network");
    const std::u16string& version = Required(tree, network, u"version", file, u"version");
    // Version "0.9" is refused, "1.0" and higher pass.
    CheckDescriptorElement(WideStrToDoubleDot(version.c_str()) >= 1.0, file, u"version");

    const int sources = tree.FirstChild(network);
    CheckDescriptorElement(sources >= 0, file, u"net:Sources");
    CheckDescriptorElement(tree.HasName(sources, u"net:Sources"), file, u"net:Sources");
    ReadTableDefs(tree, sources, u"net:Sources", m_sources);

    int next = tree.Next(sources);
    CheckDescriptorElement(next >= 0, file, u"net:Hierarchy");
    // net:Tables may be left out, and next then already stands on net:Hierarchy. Otherwise next
    // moves one sibling on, and both ways meet at the check after this block.
    if (tree.HasName(next, u"net:Tables")) {
        ReadTableDefs(tree, next, u"net:Tables", m_tables);
        next = tree.Next(next);
        CheckDescriptorElement(next >= 0, file, u"net:Hierarchy");
    }
    CheckDescriptorElement(tree.HasName(next, u"net:Hierarchy"), file, u"net:Hierarchy");
    ReadHierarchy(tree, next);
    // Starts again from network because the time domains are optional and need not follow the
    // hierarchy directly.
    ReadTimeDomains(tree, network);
}

// Levels may stand in the file in any order, but there must be at least one and their orders must
// run from 1 without gaps.
void CNetworkDescriptor::ReadHierarchy(const CDescriptorTree& tree, int element) {
    const LPCWSTR file = m_path.c_str();
    CheckDescriptorElement(tree.FirstChild(element) >= 0, file, u"net:Hierarchy");
    for (int c = tree.FirstChild(element); c >= 0; c = tree.Next(c)) {
        CheckDescriptorElement(tree.HasName(c, u"net:Level"), file, u"net:Level");
        const std::u16string& order = Required(tree, c, u"order", file, u"net:Level");
        const std::u16string& href = Required(tree, c, u"href", file, u"net:Level");
        SNetworkLevel level;
        level.order = LeadingDecimal(order);
        level.path = ResolveConfinedHref(href, file, u"net:Level");
        ReadLevel(tree, c, level);
        // Insertion keeps m_levels sorted while reading: orders 2, 1, 3 end as 1, 2, 3. An equal
        // order goes behind the one already there.
        auto at = m_levels.begin();
        while (at != m_levels.end() && at->order <= level.order) ++at;
        m_levels.insert(at, std::move(level));
    }
    // In the sorted list index i must hold order i + 1. Orders 1, 3 fail at index 1, where 2 is
    // expected; the duplicate 1, 1 fails there too, and an order of 0 fails at index 0.
    for (std::size_t i = 0; i < m_levels.size(); ++i)
        CheckDescriptorElement(m_levels[i].order == i + 1, file, u"net:Hierarchy");
}

// Expects net:Params, then net:Attributes with kvo:Fields as its first child; siblings after these
// are not looked at. The parameters may be empty, but at least one field definition is required.
void CNetworkDescriptor::ReadLevel(const CDescriptorTree& tree, int element, SNetworkLevel& level) {
    const LPCWSTR file = m_path.c_str();
    const int params = tree.FirstChild(element);
    CheckDescriptorElement(params >= 0, file, u"net:Params");
    CheckDescriptorElement(tree.HasName(params, u"net:Params"), file, u"net:Params");
    ReadKeyValueList(tree, params, file, u"net:Params", level.params);
    const int attributes = tree.Next(params);
    CheckDescriptorElement(attributes >= 0, file, u"net:Attributes");
    CheckDescriptorElement(tree.HasName(attributes, u"net:Attributes"), file, u"net:Attributes");
    const int fields = tree.FirstChild(attributes);
    CheckDescriptorElement(fields >= 0, file, u"kvo:Fields");
    CheckDescriptorElement(tree.HasName(fields, u"kvo:Fields"), file, u"kvo:Fields");
    CheckDescriptorElement(tree.FirstChild(fields) >= 0, file, u"kvo:Fields");
    for (int c = tree.FirstChild(fields); c >= 0; c = tree.Next(c)) {
        CheckDescriptorElement(tree.HasName(c, u"kvo:FieldDef"), file, u"kvo:Fields");
        SNetworkFieldDef def;
        def.name = Required(tree, c, u"name", file, u"kvo:FieldDef");
        const std::u16string& type = Required(tree, c, u"type", file, u"kvo:FieldDef");
        CheckDescriptorElement(FindCode(kTypeNames, type, &def.type), file, u"kvo:FieldDef");
        def.value = Required(tree, c, u"value", file, u"kvo:FieldDef");
        // Units are optional and keep the default of def when absent or empty, but a name outside
        // the table throws.
        if (const std::u16string* units = NonEmpty(tree, c, u"units"))
            CheckDescriptorElement(FindCode(kUnitNames, *units, &def.units), file, u"kvo:FieldDef");
        // An unknown usage word is tolerated, unlike an unknown type or unit, and stored as
        // kUsageNone.
        if (const std::u16string* usage = NonEmpty(tree, c, u"usagetype"))
            if (!FindCode(kUsageNames, *usage, &def.usage)) def.usage = kUsageNone;
        level.fields.push_back(std::move(def));
    }
}

void CNetworkDescriptor::ReadTimeDomains(const CDescriptorTree& tree, int network) {
    const LPCWSTR file = m_path.c_str();
    CheckDescriptorElement(tree.FirstChild(network) >= 0, file, nullptr);
    int domains = tree.FirstChild(network);
    while (domains >= 0 && !tree.HasName(domains, u"net:TimeDomains")) domains = tree.Next(domains);
    // A descriptor without time domains is valid and leaves the list empty. Once the element is
    // there, it must have a child.
    if (domains < 0) return;
    CheckDescriptorElement(tree.FirstChild(domains) >= 0, file, nullptr);
    for (int c = tree.FirstChild(domains); c >= 0; c = tree.Next(c)) {
        // Foreign children are passed over here, whereas the source, table and level lists throw
        // on them.
        if (!tree.HasName(c, u"net:TimeDomain")) continue;
        SDescriptorTimeDomain domain;
        domain.attribute = Required(tree, c, u"attribute", file, u"net:TimeDomain");
        const std::u16string& type = Required(tree, c, u"elementtype", file, u"net:TimeDomain");
        const std::u16string& href = Required(tree, c, u"href", file, u"net:TimeDomain");
        // Edge, junction and turn become 0, 1 and 2 in any letter case; another word throws and
        // names the parent element.
        if (EqualsNoCase(type, u"edge"))
            domain.elementType = 0;
        else if (EqualsNoCase(type, u"junction"))
            domain.elementType = 1;
        else if (EqualsNoCase(type, u"turn"))
            domain.elementType = 2;
        else
            CheckDescriptorElement(false, file, u"net:TimeDomains");
        domain.path = ResolveConfinedHref(href, file, u"net:TimeDomain");
        m_timeDomains.push_back(std::move(domain));
    }
}

// ---- Accessors -----------------------------------------------------------------------

namespace {
// Common range check of the pair accessors: in a list of 3, i may be 0 to 2. The pointers belong
// to the strings in the list, and either output may be null.
bool Pair(const std::vector<SStringPair>& list, int i, LPCWSTR* first, LPCWSTR* second) {
    if (i < 0 || i >= static_cast<int>(list.size())) return false;
    if (first) *first = list[static_cast<std::size_t>(i)].first.c_str();
    if (second) *second = list[static_cast<std::size_t>(i)].second.c_str();
    return true;
}
}  // namespace

bool CNetworkDescriptor::GetSource(int i, LPCWSTR* id, LPCWSTR* path) const { return Pair(m_sources, i, id, path); }
bool CNetworkDescriptor::GetTable(int i, LPCWSTR* id, LPCWSTR* path) const { return Pair(m_tables, i, id, path); }

// An unknown level, for which Level gives null, becomes false and leaves path untouched.
bool CNetworkDescriptor::GetLevelName(int level, LPCWSTR* path) const {
    const SNetworkLevel* l = Level(level);
    if (!l) return false;
    if (path) *path = l->path.c_str();
    return true;
}

// Gives 0 both for an unknown level and for one without parameters; GetLevelName tells the two
// apart.
int CNetworkDescriptor::GetLevelParamCount(int level) const {
    const SNetworkLevel* l = Level(level);
    return l ? static_cast<int>(l->params.size()) : 0;
}

bool CNetworkDescriptor::GetLevelParam(int level, int j, LPCWSTR* name, LPCWSTR* value) const {
    const SNetworkLevel* l = Level(level);
    return l && Pair(l->params, j, name, value);
}

int CNetworkDescriptor::GetLevelItemCount(int level) const {
    const SNetworkLevel* l = Level(level);
    return l ? static_cast<int>(l->fields.size()) : 0;
}

bool CNetworkDescriptor::GetLevelItem(int level, int j, LPCWSTR* name, LONG* type, LPCWSTR* value) const {
    // The count is 0 for an unknown level, so no j passes this test and Level(level) can be
    // dereferenced below without a check of its own. The two accessors that follow depend on the
    // same rule.
    if (j < 0 || j >= GetLevelItemCount(level)) return false;
    const SNetworkFieldDef& f = Level(level)->fields[static_cast<std::size_t>(j)];
    if (name) *name = f.name.c_str();
    if (type) *type = f.type;
    if (value) *value = f.value.c_str();
    return true;
}

bool CNetworkDescriptor::GetLevelItemUnits(int level, int j, LONG* units) const {
    if (j < 0 || j >= GetLevelItemCount(level)) return false;
    if (units) *units = Level(level)->fields[static_cast<std::size_t>(j)].units;
    return true;
}

// A usage word the loader did not recognise comes back as kUsageNone, with a result of true.
bool CNetworkDescriptor::GetLevelItemFlags(int level, int j, LONG* usage) const {
    if (j < 0 || j >= GetLevelItemCount(level)) return false;
    if (usage) *usage = Level(level)->fields[static_cast<std::size_t>(j)].usage;
    return true;
}

// Domains keep the order of the file. The range test comes before the cast to an unsigned index,
// and outputs passed as null are skipped.
bool CNetworkDescriptor::GetTimeDomain(int i, LPCWSTR* attribute, LONG* elementType, LPCWSTR* path) const {
    if (i < 0 || i >= GetTimeDomainCount()) return false;
    const SDescriptorTimeDomain& d = m_timeDomains[static_cast<std::size_t>(i)];
    if (attribute) *attribute = d.attribute.c_str();
    if (elementType) *elementType = d.elementType;
    if (path) *path = d.path.c_str();
    return true;
}

}  // namespace netcfg
