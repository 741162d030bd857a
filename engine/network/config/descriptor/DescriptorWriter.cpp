/*
 * Turns the routing build settings, the driving directions settings and the build result into an
 * XML descriptor and puts it on disk. One writer object first gathers every derived value, then
 * adds the network, directions, metadata and build sections under one root, and the tree is
 * serialized to bytes. The sections depend on each other by name: a field defined for a network
 * level is what the directions section maps to later, so both sides test the same conditions.
 * Links to companion files are relative to the descriptor's folder. The bytes go to a temporary
 * file that then replaces the target.
 */
#include "engine/network/config/descriptor/DescriptorWriter.h"

#include <cstdio>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/xml/XMLStorage.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "engine/network/config/filters/FilterQuoting.h"
#include "engine/network/config/filters/RoadGroupFilters.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netcfg {

namespace {

using Element = CMyUnkPtr<CXMLElement>;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Error code for input the descriptor cannot do without: the base level's .tpc file, a level's
// length expression, or a usable kind for a road group field.
constexpr LONG kMissing = -16;

// Widening one char at a time is enough because std::to_string yields only ASCII digits and a
// minus sign.
std::u16string Decimal(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Attributes keep the order of the list. A null parent leaves the element detached, which is how
// the root is made. The returned element can still take children and attributes after it was
// attached.
Element Add(const Element& parent, const char16_t* name, std::initializer_list<std::pair<const char16_t*, std::u16string>> attributes = {}) {
    Element e;
    CreateXMLElement(e, name);
    for (const auto& a : attributes) CXMLStorage::AddAttribute(e, a.first, a.second.c_str());
    if (parent) parent->AddChild(e);
    return e;
}

void Attr(const Element& e, const char16_t* name, const std::u16string& value) {
    CXMLStorage::AddAttribute(e, name, value.c_str());
}

// The result keeps its trailing separator, and a bare file name gives an empty folder. The pointer
// subtraction needs the name pointer to lie inside this path's own buffer.
std::u16string Folder(const std::u16string& path) {
    const WCHAR* name = PathFindFileNamePart(path.c_str());
    return path.substr(0, static_cast<std::size_t>(name - path.c_str()));
}

std::u16string FileName(const std::u16string& path) { return PathFindFileNamePart(path.c_str()); }

// Cuts at the last dot only: "roads.v2.kvo" gives "roads.v2", and a name without a dot comes back
// whole.
std::u16string Title(const std::u16string& path) {
    std::u16string name = FileName(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// P joined to a name by the engine's path function; the name alone for an
// empty P.
std::u16string Prefixed(const std::u16string& prefix, const std::u16string& name) {
    if (prefix.empty()) return name;
    CWideString out;
    PathCombineStr(out, prefix.c_str(), name.c_str());
    return out.GetString();
}

// A directory of that name does not count as the file.
bool FileExists(const std::u16string& folder, const std::u16string& relative) {
    CWideString path;
    PathCombineStr(path, folder.c_str(), relative.c_str());
    const DWORD a = GetFileAttributesW(path.GetString());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsTimeUnit(const std::u16string& unit) { return unit == u"seconds" || unit == u"minutes" || unit == u"hours"; }

// "undefined" and the reserved names count as speed units too, so with a speed field set they give
// time mode 2, while an empty or unknown unit gives 0. The comparison is exact, case included.
bool IsSpeedUnit(const std::u16string& unit) {
    for (const char16_t* u : {u"undefined", u"miles_per_hour", u"kilometers_per_hour", u"meters_per_second",
                              u"feet_per_second", u"nautical_miles_per_hour", u"Reserved1", u"Reserved2",
                              u"Reserved3", u"Reserved4", u"Reserved5", u"Reserved6", u"Reserved7", u"Reserved8",
                              u"Reserved9"})
        if (unit == u) return true;
    return false;
}

// Field ONEWAY gives "streets.ONEWAY" = followed by the quoted value. The table name stands inside
// the double quotes, the same form QualifyExpressionFields produces for a quoted name.
std::u16string Restriction(const std::u16string& field, const std::u16string& value) {
    return u"\"streets." + field + u"\" = " + QuoteConstant(value, u'\'');
}

// All values of one write.
struct SWriter {
    // Only the path is copied. The settings, the result and the kinds callback are held by
    // reference and must outlive the writer.
    SWriter(const CRoutingBuildSettings& settings, const CDrivingDirectionsSettings& directions,
            const SNetworkBuildResult& built, std::u16string file, const StreetFieldKind& fieldKinds)
        : s(settings), dd(directions), result(built), path(std::move(file)), kinds(fieldKinds) {}

    const CRoutingBuildSettings& s;
    const CDrivingDirectionsSettings& dd;
    const SNetworkBuildResult& result;
    std::u16string path;
    const StreetFieldKind& kinds;

    std::u16string folder;  // of the descriptor: hrefs are relative to it
    std::u16string streets, shapeField, prefix;
    // 0 means no time field is written. 3 stands for speed classes, 1 for a speed field in time
    // units, 2 for one in speed units; the sections only test for non-zero.
    int timeMode = 0;
    // Set when at least one speed class has an upper end; the lookup for every class then uses the
    // range form.
    bool range = false;
    std::u16string classField;
    // 0 is no shields, 1 a type field alone, 2 a type and a number field. A number field without a
    // type field counts as 0.
    int shieldMode = 0;
    bool shieldsTable = false;
    // The order must not change once Prepare has run: Fields numbers its rg_fld definitions by
    // position here, and the filters are converted against this same list.
    std::vector<std::u16string> roadGroupFields;
    std::array<std::u16string, 4> roadGroupConverted;
    // Attributes derived from the one-way, not-routable, length and time texts. They go to the
    // build section only; the settings' own GetNetworkAttributes go to the fields of each level.
    std::vector<SNetworkAttribute> networkAttributes;
    bool exitsPrepared = false;
    std::u16string exitsRef, signpostsHref;

    void Prepare() {
        folder = Folder(path);
        streets = s.Text(kOutputPath);
        shapeField = s.Text(kGeometryField);
        // Without an output path there is no streets table to link and no base name for the .tpc
        // files, so the write stops before any file is touched.
        ThrowNotSupportedIfZero(static_cast<LONG>(!streets.empty()));
        prefix = s.Text(kNetworkFolder);
        const std::u16string& speedField = s.Text(kSpeedField);
        const std::u16string& unit = s.Text(kSpeedUnit);
        classField = s.Text(kSpeedClassField);
        // Speed classes win over a speed field. The field's unit matters only when there are no
        // classes.
        if (s.HasSpeedClasses())
            timeMode = 3;
        else if (speedField.empty())
            timeMode = 0;
        else
            timeMode = IsTimeUnit(unit) ? 1 : IsSpeedUnit(unit) ? 2 : 0;
        for (const SSpeedClass& c : s.GetSpeedClasses())
            if (!c.to.empty()) range = true;

        const bool typeNamed = !dd.ShieldTypeField().empty(), numberNamed = !dd.ShieldNumberField().empty();
        shieldMode = !typeNamed ? 0 : numberNamed ? 2 : 1;
        shieldsTable = shieldMode == 2 && dd.HasShieldRows();

        // Road groups: fields of the four expressions, then each converted.
        const auto& expressions = dd.RoadClassValues();
        // Fields of all four expressions are collected before the first conversion, since each
        // conversion is given the complete list.
        for (const std::u16string& e : expressions) {
            if (e.empty()) continue;
            std::vector<std::u16string> probe;
            // An expression with a "$" variable fails the write.
            ThrowNotSupportedIfZero(static_cast<LONG>(CollectExpressionFields(e, probe)));
            roadGroupFields.insert(roadGroupFields.end(), probe.begin(), probe.end());
        }
        UniqueUpperNames(roadGroupFields);
        // Each filter is converted twice: the first form exists only to be checked, the second is
        // kept for the descriptor. An empty expression leaves its slot empty, and Directions then
        // writes no group for it.
        for (std::size_t g = 0; g < 4; ++g) {
            const std::u16string& e = expressions[g];
            if (e.empty()) continue;
            std::u16string checked;
            ThrowNotSupportedIfZero(static_cast<LONG>(ConvertRoadGroupFilter(e, checked, roadGroupFields, false)));
            ThrowNotSupportedIfZero(static_cast<LONG>(CheckRoadGroupFilter(checked, roadGroupFields)));
            ThrowNotSupportedIfZero(
                static_cast<LONG>(ConvertRoadGroupFilter(e, roadGroupConverted[g], roadGroupFields, true)));
        }

        if (!dd.ExitsPath().empty()) PrepareExits();
        SSignpostSettings signposts;
        if (result.signpostsBuilt && dd.GetSignposts(signposts)) signpostsHref = Prefixed(prefix, u"signposts.kvr");
        ReadNetworkAttributes();
    }

    // The exits table is copied into the network folder once, with its
    // projection and spatial index.
    void PrepareExits() {
        // Files already in the network folder are left as they are, so a changed source table is
        // not picked up until the old copy is removed. The table changes extension on the way,
        // from .kvo to .kvr.
        const std::u16string& exits = dd.ExitsPath();
        const std::u16string title = Title(exits), source = Folder(exits);
        CWideString targetFolder;
        PathCombineStr(targetFolder, folder.c_str(), prefix.c_str());
        const std::u16string target = prefix.empty() ? folder : std::u16string(targetFolder.GetString());
        auto file = [&](const std::u16string& f, const char16_t* ext) {
            CWideString p;
            PathCombineStr(p, f.c_str(), (title + ext).c_str());
            return std::u16string(p.GetString());
        };
        auto exists = [](const std::u16string& p) {
            const DWORD a = GetFileAttributesW(p.c_str());
            return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
        };
        if (!exists(file(target, u".kvr")) && exists(file(source, u".kvo")))
            CopyFileOver(file(target, u".kvr").c_str(), file(source, u".kvo").c_str());
        // Two namings of the projection are accepted: for exits.kvo, exits.prj is tried first and
        // exits.kvo.prj after it. If neither exists the table goes without one.
        std::u16string projection = file(source, u".prj");
        if (!exists(projection)) projection = file(source, u".kvo.prj");
        if (!exists(file(target, u".prj")) && exists(projection))
            CopyFileOver(file(target, u".prj").c_str(), projection.c_str());
        if (!exists(file(target, u".kvi")) && exists(file(source, u".kvi")))
            CopyFileOver(file(target, u".kvi").c_str(), file(source, u".kvi").c_str());
        exitsRef = Prefixed(prefix, title + u".kvr");
        // Decided by whether the table is in place now, not by whether it was copied now. With no
        // source table and no earlier copy this stays false, and both the exits table and its
        // landmark are left out.
        exitsPrepared = exists(file(target, u".kvr"));
    }

    void ReadNetworkAttributes() {
        // The order of the calls below is the order of the attributes in the build section. A
        // one-way restriction needs both the field and its value; if either is empty it is
        // skipped.
        const std::u16string& field = s.Text(kOneWayField);
        auto add = [&](const char16_t* name, const char16_t* usage, const char16_t* type, const std::u16string& units,
                       const std::u16string& value) {
            networkAttributes.push_back({name, usage, type, units, value, u""});
        };
        if (!field.empty() && !s.Text(kOneWayFromTo).empty())
            add(u"OneWayFT", u"restriction", u"boolean", u"", Restriction(field, s.Text(kOneWayFromTo)));
        if (!field.empty() && !s.Text(kOneWayToFrom).empty())
            add(u"OneWayTF", u"restriction", u"boolean", u"", Restriction(field, s.Text(kOneWayToFrom)));
        // An expression that cannot be tokenized fails the write. One that is valid but names no
        // field makes QualifyExpressionFields return false, and the attribute is just left out.
        if (!s.Text(kNotRoutable).empty()) {
            std::u16string qualified;
            expr::CExprTokenList tokens, parameters, fields;
            ThrowNotSupportedIfZero(static_cast<LONG>(
                expr::TokenizeExpression(s.Text(kNotRoutable).c_str(), tokens, parameters, fields, true)));
            if (QualifyExpressionFields(s.Text(kNotRoutable), u"streets.", qualified))
                add(u"NotRoutable", u"restriction", u"boolean", u"", qualified);
        }
        if (!field.empty() && !s.Text(kOneWayOpened).empty())
            add(u"OpenedInBothDirections", u"restriction", u"boolean", u"", Restriction(field, s.Text(kOneWayOpened)));
        if (!field.empty() && !s.Text(kOneWayClosed).empty())
            add(u"ClosedInBothDirections", u"restriction", u"boolean", u"", Restriction(field, s.Text(kOneWayClosed)));
        if (!s.Text(kLengthUnits).empty() && !s.Text(kLengthValue).empty())
            add(u"Length", u"cost", u"float", s.Text(kLengthUnits), s.Text(kLengthValue));
        if (!s.Text(kTimeUnits).empty() && !s.Text(kTimeValue).empty())
            add(u"StaticTime", u"cost", u"float", s.Text(kTimeUnits), s.Text(kTimeValue));
    }

    // ---- net:Network ----

    void Network(const Element& root) {
        Element network = Add(root, u"net:Network", {{u"version", u"1.0"}});
        Element sources = Add(network, u"net:Sources");
        // Only the file name is written, so the streets table has to lie in the descriptor's own
        // folder.
        Add(sources, u"kvo:TableDef", {{u"id", u"streets"}, {u"href", FileName(streets)}});
        // Built detached and attached only once it has a child, so that no empty element is
        // written. The other optional groups in this writer work the same way.
        Element tables;
        CreateXMLElement(tables, u"net:Tables");
        auto table = [&](const char16_t* id, const std::u16string& href) {
            Add(tables, u"kvo:TableDef", {{u"id", id}, {u"href", href}});
        };
        // A companion table is named only when its file is there, so the
        // reader finds every file it is given.
        const std::u16string speeds = Prefixed(prefix, u"speedskvo.kvo");
        if (FileExists(folder, speeds)) table(u"speedskvo", speeds);
        const std::u16string shields = Prefixed(prefix, u"shields.kvo");
        if (shieldsTable && FileExists(folder, shields)) table(u"shields", shields);
        const std::u16string& zones = s.GetTimeZoneRecord().outputName;
        if (!zones.empty() && FileExists(folder, zones)) table(u"timezones", zones);
        const std::u16string directions = Prefixed(prefix, u"routedirection.kvo");
        if (!s.GetDirectionEntries().empty() && FileExists(folder, directions)) table(u"routedirection", directions);
        if (tables->GetChildCount() > 0) network->AddChild(tables);

        Element hierarchy = Add(network, u"net:Hierarchy");
        // n filters give n + 1 levels, because level 0 is the unfiltered base network.
        const int n = s.GetLevelFilterCount();
        const std::u16string base = Title(streets);
        long areaMin = 0, areaMax = 0;
        bool frozen = false;
        static const long kAreas[][2] = {{500, 1000}, {1250, 5000}, {1500, 10000}, {-1, -1}};
        int written = 0;
        for (int i = 0; i <= n; ++i) {
            // For base "streets" the files are streets.tpc, streets2.tpc, streets3.tpc and so on;
            // there is no streets1.tpc.
            const std::u16string href = Prefixed(prefix, base + (i == 0 ? u"" : Decimal(i + 1)) + u".tpc");
            // Only the base level is required. A missing higher level is skipped.
            if (!FileExists(folder, href)) {
                if (i == 0) ThrowIMException(kMissing, href.c_str());
                continue;
            }
            if (!frozen) {
                // The first three levels have their own area limits. From i = 3 on the row is -1,
                // -1, which freezes the limits at the last pair set: normally 1500 and 10000, but
                // 1250 and 5000 if the file for i = 2 was missing.
                const long* row = kAreas[i < 3 ? i : 3];
                if (row[0] < 0 || row[1] < 0)
                    frozen = true;
                else
                    areaMin = row[0], areaMax = row[1];
            }
            // The order counts written levels, so it has no gaps: if streets2.tpc is missing,
            // streets3.tpc gets order 2. Its area limits, turn time and fields still follow i = 2.
            ++written;
            Element level = Add(hierarchy, u"net:Level", {{u"order", Decimal(written)}, {u"href", href}});
            Element params = Add(level, u"net:Params");
            Add(params, u"kvo:Param", {{u"name", u"AreaMin"}, {u"value", Decimal(areaMin)}});
            Add(params, u"kvo:Param", {{u"name", u"AreaMax"}, {u"value", Decimal(areaMax)}});
            Add(params, u"kvo:Param", {{u"name", u"UseTurnTime"}, {u"value", i < 2 ? u"yes" : u"no"}});
            Element attributes = Add(level, u"net:Attributes");
            Fields(Add(attributes, u"kvo:Fields"), i);
        }
        TimeDomains(network);
    }

    void Fields(const Element& fields, int i) {
        // The base level reads its values from the streets table, higher levels from the one
        // called net. The same prefix goes before nearly every field below.
        const std::u16string t = i == 0 ? u"streets" : u"net";
        auto def = [&](const std::u16string& name, const char16_t* type, const std::u16string& value) {
            return Add(fields, u"kvo:FieldDef", {{u"name", name}, {u"type", type}, {u"value", value}});
        };
        // The list needs one length expression per level, at the level's index. A shorter list
        // fails the write.
        TextList lengths;
        if (!s.GetTextList(lengths) || lengths.size() <= static_cast<std::size_t>(i))
            ThrowIMException(kMissing, nullptr, u"length field of a level");
        Add(fields, u"kvo:FieldDef",
            {{u"name", u"length"}, {u"type", u"float"}, {u"units", s.Text(kDistanceUnit)},
             {u"value", lengths[static_cast<std::size_t>(i)]}});
        // Time is length divided by speed, times 3600: a length of 2 at a speed of 40 gives 180.
        // The range form finds the row whose FCCFrom to FCCTo span holds the class value, both
        // ends included; the plain form needs FCCFrom to equal it.
        if (timeMode != 0) {
            const std::u16string value =
                range ? u"(length/speedskvo.SPEED WHERE speedskvo.FCCFrom <= " + t + u"." + classField +
                            u" AND speedskvo.FCCTo >= " + t + u"." + classField + u" ) * 3600"
                      : u"(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = " + t + u"." + classField + u" ) * 3600";
            def(u"time", u"float", value);
        }
        // The time domain record is reused here for end point expressions: attribute, elementType,
        // path and fourth hold from x, from y, to x and to y. A level beyond the end of the list
        // gets none of the four.
        const std::vector<STimeDomainDef> ends = s.GetNetworkParams();
        if (static_cast<std::size_t>(i) < ends.size()) {
            const STimeDomainDef& e = ends[static_cast<std::size_t>(i)];
            def(u"fromx", u"float", e.attribute);
            def(u"fromy", u"float", e.elementType);
            def(u"tox", u"float", e.path);
            def(u"toy", u"float", e.fourth);
        }
        def(u"shape", u"geometry", t + u"." + shapeField);
        const std::u16string& type = dd.ShieldTypeField();
        const std::u16string& number = dd.ShieldNumberField();
        if (shieldMode == 1) def(u"shield_num", u"string", t + u"." + type);
        if (shieldMode == 2 && shieldsTable) {
            def(u"shield_type", u"string", t + u"." + type);
            def(u"shield_num", u"string", t + u"." + number);
            // This lookup compares against shield_type, the definition added just above, so the
            // two must stay together. The directions section then maps its shield to shield_code
            // instead of the raw field.
            def(u"shield_code", u"string", u"shields.NAME WHERE shields.CODE = shield_type");
        } else if (shieldMode == 2) {
            def(u"shield", u"string", t + u"." + type);
            def(u"shield_num", u"string", t + u"." + number);
        }
        if (!dd.StateField().empty()) def(u"st_fips", u"string", t + u"." + dd.StateField());
        // Without a kinds callback no road group field is defined.
        if (kinds) {
            for (std::size_t k = 0; k < roadGroupFields.size(); ++k) {
                int kind = -1;
                // A field the callback does not know is skipped but keeps its number: if the
                // second of three is unknown, rg_fld1 and rg_fld3 are written. Closing the gap
                // would shift the names away from the positions in roadGroupFields.
                if (!kinds(roadGroupFields[k], &kind)) continue;
                // A field of a kind without a type word would give a definition
                // the reader refuses.
                if (kind < 0 || kind > 4) ThrowIMException(kMissing, roadGroupFields[k].c_str());
                def(u"rg_fld" + Decimal(static_cast<long long>(k + 1)), kind == 4 ? u"string" : u"float",
                    t + u"." + roadGroupFields[k]);
            }
        }
        for (const auto& p : s.GetFieldPairs())
            if (!p.second.empty()) def(p.first, u"string", t + u"." + p.second);
        // With direction entries the field holds a key that is looked up in the routedirection
        // table; without them the field's own value is the text.
        const bool directions = !s.GetDirectionEntries().empty();
        for (const auto& d : {std::pair<const char16_t*, EBuildText>{u"dir_ft_fld", kDirFromToField},
                              {u"dir_tf_fld", kDirToFromField}}) {
            const std::u16string& f = s.Text(d.second);
            if (f.empty()) continue;
            def(d.first, u"string",
                directions ? u"routedirection.TEXT where " + t + u"." + f + u" = routedirection.VALUE" : t + u"." + f);
        }
        for (const SNetworkAttribute& a : s.GetNetworkAttributes()) {
            Element e = Add(fields, u"kvo:FieldDef", {{u"name", a.name}, {u"type", a.dataType}, {u"value", t + u"." + a.value}});
            Attr(e, u"usagetype", a.usageType);
        }
    }

    void TimeDomains(const Element& network) {
        Element domains;
        CreateXMLElement(domains, u"net:TimeDomains");
        for (const STimeDomainDef& d : s.GetTimeDomains()) {
            // An entry is dropped without an error when its file is absent or its attribute is
            // neither of the two names below, which are matched with case.
            if (!FileExists(folder, d.path)) continue;
            if (d.attribute != u"TurnRestriction" && d.attribute != u"oneway") continue;
            Add(domains, u"net:TimeDomain", {{u"attribute", d.attribute}, {u"elementtype", d.elementType}, {u"href", d.path}});
        }
        if (domains->GetChildCount() > 0) network->AddChild(domains);
    }

    // ---- dd:DrivingDirections ----

    void Directions(const Element& root) {
        Element section = Add(root, u"dd:DrivingDirections", {{u"version", u"1.0"}});
        Element tables;
        CreateXMLElement(tables, u"dd:Tables");
        if (exitsPrepared) Add(tables, u"kvo:TableDef", {{u"id", u"exits"}, {u"href", exitsRef}});
        // The same test guards the signposts landmark further down, so the landmark does not name
        // a table that was left out here.
        if (!signpostsHref.empty() && FileExists(folder, signpostsHref))
            Add(tables, u"kvo:TableDef", {{u"id", u"signposts"}, {u"href", signpostsHref}});
        if (tables->GetChildCount() > 0) section->AddChild(tables);

        Element mapping = Add(section, u"dd:AttributesMapping");
        // The name is the term the directions use, the value is the name of a field definition.
        // Each optional mapping repeats the condition under which Fields wrote that definition;
        // change them together, or a mapping will point at nothing.
        auto map = [&](const std::u16string& name, const std::u16string& value) {
            Add(mapping, u"kvo:Param", {{u"name", name}, {u"value", value}});
        };
        for (const auto& p : s.GetFieldPairs())
            if (!p.second.empty()) map(p.first, p.first);
        map(u"shape", u"shape");
        map(u"length", u"length");
        if (timeMode != 0) map(u"time", u"time");
        if (shieldMode == 1) map(u"shield_num", u"shield_num");
        if (shieldMode == 2) {
            map(u"shield", shieldsTable ? u"shield_code" : u"shield");
            map(u"shield_num", u"shield_num");
        }
        if (!s.Text(kDirFromToField).empty()) map(u"dir_ft_fld", u"dir_ft_fld");
        if (!s.Text(kDirToFromField).empty()) map(u"dir_tf_fld", u"dir_tf_fld");
        if (!dd.StateField().empty()) map(u"st_fips", u"st_fips");

        Element landmarks;
        CreateXMLElement(landmarks, u"dd:Landmarks");
        if (exitsPrepared) {
            Element l = Add(landmarks, u"dd:Landmark", {{u"type", u"exits"}});
            Add(l, u"kvo:Param", {{u"name", u"table"}, {u"value", u"exits"}});
            Add(l, u"kvo:Param", {{u"name", u"format"}, {u"value", u"%a<'" + dd.ExitsFormat() + u"'>"}});
        }
        if (!dd.StateField().empty()) {
            Element l = Add(landmarks, u"dd:Landmark", {{u"type", u"crossadminborder"}});
            Add(l, u"kvo:Param", {{u"name", u"netattribute"}, {u"value", u"st_fips"}});
        }
        if (!signpostsHref.empty() && FileExists(folder, signpostsHref)) {
            Element l = Add(landmarks, u"dd:Landmark", {{u"type", u"signposts"}});
            Add(l, u"kvo:Param", {{u"name", u"table"}, {u"value", u"signposts"}});
        }
        if (landmarks->GetChildCount() > 0) section->AddChild(landmarks);

        Element groups;
        CreateXMLElement(groups, u"dd:RoadGroups");
        // Group names pair by index with the four road class expressions, so this order must match
        // the order of RoadClassValues.
        static const char16_t* const kGroups[4] = {u"Highway", u"Ramp", u"Ferry", u"Roundabout"};
        for (std::size_t g = 0; g < 4; ++g)
            if (!roadGroupConverted[g].empty())
                Add(groups, u"dd:RoadGroupDef", {{u"groupid", kGroups[g]}, {u"filter", roadGroupConverted[g]}});
        if (groups->GetChildCount() > 0) section->AddChild(groups);
    }

    void MetaData(const Element& root) {
        Element meta = Add(root, u"meta:MetaData", {{u"version", u"1.0"}});
        // The names pair with six consecutive EBuildText values starting at kMetaVendor, so
        // reordering either list puts values under the wrong tags. Empty values are written too.
        static const char16_t* const kNames[6] = {u"Vendor", u"ProductName", u"ProductVersion",
                                                  u"Geography", u"Description", u"Time"};
        for (int i = 0; i < 6; ++i)
            Add(meta, u"meta:MetaTag", {{u"name", kNames[i]}, {u"value", s.Text(static_cast<EBuildText>(kMetaVendor + i))}});
    }

    void BuildSection(const Element& root) {
        // The build prefix is declared on this element; the root declares only the other four
        // namespaces.
        Element build = Add(root, u"build:BuildParameters",
                            {{u"version", u"1.0"}, {u"xmlns:build", std::u16string(kDescriptorNamespaceHost) + u"/2003/KVO/network/build"}});
        if (s.GetLevelFilterCount() > 0) {
            Element hierarchy = Add(build, u"build:NetworkHierarchy");
            // Filter 0 belongs to the second level, hence j + 2: the number matches the one in
            // that level's file name, such as streets2.tpc.
            for (int j = 0; j < s.GetLevelFilterCount(); ++j)
                Add(hierarchy, u"build:Level", {{u"order", Decimal(j + 2)}, {u"filter", s.GetLevelFilter(j)}});
        }
        Element attributes;
        CreateXMLElement(attributes, u"build:NetworkAttributes");
        // Derived attributes come first, then the rows from the settings. Units are written only
        // when present, which for the derived ones means length and time.
        for (const SNetworkAttribute& a : networkAttributes) {
            Element e = Add(attributes, u"build:NetworkAttribute",
                            {{u"name", a.name}, {u"usagetype", a.usageType}, {u"datatype", a.dataType}});
            if (!a.units.empty()) Attr(e, u"units", a.units);
            Attr(e, u"value", a.value);
        }
        for (const SAttributeRow& r : s.GetAttributeRows())
            Add(attributes, u"build:NetworkAttribute",
                {{u"name", r.name}, {u"usagetype", r.usageType}, {u"datatype", r.dataType}, {u"value", r.value},
                 {u"nullvalue", r.nullValue}, {u"default", r.descriptor}});
        if (attributes->GetChildCount() > 0) build->AddChild(attributes);
        // Both elevation fields are needed; with just one set, no connectivity element is written.
        if (!s.Text(kElevationFrom).empty() && !s.Text(kElevationTo).empty()) {
            Element c = Add(build, u"build:NetworkConnectivity", {{u"policy", u"EndPoint"}});
            Add(c, u"build:Elevations",
                {{u"fromend", u"streets." + s.Text(kElevationFrom)}, {u"toend", u"streets." + s.Text(kElevationTo)}});
        }
        const STimeZoneRecord& zones = s.GetTimeZoneRecord();
        if (zones.Complete()) {
            Element z = Add(build, u"build:TimeZones", {{u"templategroup", zones.templateGroup}, {u"templatename", zones.templateName}});
            // The attributes are numbered from 1: field1, field2 and so on.
            for (std::size_t k = 0; k < zones.fields.size(); ++k)
                Attr(z, (u"field" + Decimal(static_cast<long long>(k + 1))).c_str(), zones.fields[k]);
        }
    }

    // Prepare has to run before the sections, since they read the folder, prefix, modes and
    // converted filters it sets. The calls after it fix the order of the sections in the document.
    Element Document() {
        Prepare();
        const std::u16string host = kDescriptorNamespaceHost;
        Element root = Add(Element(), u"net:Routing",
                           {{u"xmlns:net", host + u"/2003/KVO/network"},
                            {u"xmlns:dd", host + u"/2003/drivingdirections"},
                            {u"xmlns:kvo", host + u"/2003/KVO"},
                            {u"xmlns:meta", host + u"/2003/KVO/network/meta"}});
        Network(root);
        Directions(root);
        MetaData(root);
        BuildSection(root);
        return root;
    }
};

// Every code unit from 0x80 up counts as part of a name, surrogate halves included, so names in
// other scripts are not split. Digits count as well; the caller makes sure a name does not begin
// with one.
bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

}  // namespace

// The tokenizer only tells which names are fields; the rewriting runs over the original text, so
// spacing and letter case survive. With prefix "streets." the text ONEWAY = 'ONEWAY' becomes
// streets.ONEWAY = 'ONEWAY'. The prefix must bring its own dot. False for an empty expression, one
// that cannot be tokenized or one without fields.
bool QualifyExpressionFields(const std::u16string& expression, const std::u16string& prefix, std::u16string& out) {
    expr::CExprTokenList tokens, parameters, fields;
    if (expression.empty() || !expr::TokenizeExpression(expression.c_str(), tokens, parameters, fields, true))
        return false;
    if (fields.empty()) return false;
    auto isField = [&](const std::u16string& name) {
        for (const auto& f : fields)
            if (WideStrNormCompare(f->text.GetString(), name.c_str(), 0) == 0) return true;
        return false;
    };
    std::u16string text;
    const std::size_t n = expression.size();
    for (std::size_t i = 0; i < n;) {
        const char16_t c = expression[i];
        if (c == u'\'') {  // a text constant, copied whole
            // A backslash takes the next character with it, so an escaped quote does not end the
            // constant. A doubled quote reads as two constants side by side and is copied
            // unchanged. An unclosed constant runs to the end of the text.
            std::size_t j = i + 1;
            while (j < n && expression[j] != u'\'') j += expression[j] == u'\\' && j + 1 < n ? 2 : 1;
            j = j < n ? j + 1 : n;
            text.append(expression, i, j - i);
            i = j;
        } else if (c == u'"') {  // a quoted name
            // The prefix goes inside the quotes: "ONEWAY" becomes "streets.ONEWAY". A missing
            // closing quote is not added.
            const std::size_t close = expression.find(u'"', i + 1);
            const std::size_t j = close == std::u16string::npos ? n : close;
            const std::u16string name = expression.substr(i + 1, j - i - 1);
            text += u'"';
            if (isField(name)) text += prefix;
            text += name;
            if (j < n) text += u'"';
            i = j < n ? j + 1 : n;
        } else if (IsNameChar(c) && !(c >= u'0' && c <= u'9')) {
            std::size_t j = i;
            while (j < n && (IsNameChar(expression[j]) || expression[j] == u'$')) ++j;
            const std::u16string name = expression.substr(i, j - i);
            std::size_t k = j;
            while (k < n && expression[k] == u' ') ++k;
            // A name followed by an opening bracket, with or without spaces between, is a function
            // call and gets no prefix even if a field has the same name.
            const bool function = k < n && expression[k] == u'(';
            // A name right after a dot already has its table, so streets.ONEWAY does not get a
            // second prefix.
            const bool qualified = i > 0 && expression[i - 1] == u'.';
            if (!function && !qualified && isField(name)) text += prefix;
            text += name;
            i = j;
        } else if (c >= u'0' && c <= u'9') {
            // Letters and dots are taken along with the digits, so the e3 in 1.5e3 is not mistaken
            // for a field name.
            std::size_t j = i;
            while (j < n && (IsNameChar(expression[j]) || expression[j] == u'.')) ++j;
            text.append(expression, i, j - i);
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    // Assigned only here, so a false return leaves the caller's string as it was.
    out = std::move(text);
    return true;
}

// Returns the bytes without writing the descriptor, but it is not free of effects on disk:
// preparing the exits can copy files into the network folder.
std::string CNetworkDescriptorWriter::Build(const CRoutingBuildSettings& settings,
                                            const CDrivingDirectionsSettings& directions,
                                            const SNetworkBuildResult& result, LPCWSTR path,
                                            const StreetFieldKind& kinds) {
    // A null path is taken as an empty one.
    SWriter w{settings, directions, result, path ? path : u"", kinds};
    const Element root = w.Document();
    std::string bytes;
    ThrowNotSupportedIfZero(static_cast<LONG>(CXMLStorage::Serialize(root, &bytes)));
    return bytes;
}

// Failures come out as exceptions; the only return value is true. The path must not be null here,
// since the temporary name is made from it.
bool CNetworkDescriptorWriter::Write(const CRoutingBuildSettings& settings,
                                     const CDrivingDirectionsSettings& directions,
                                     const SNetworkBuildResult& result, LPCWSTR path, const StreetFieldKind& kinds) {
    // The whole document is built before any file is opened, so an error in the settings leaves an
    // existing descriptor as it was.
    const std::string bytes = Build(settings, directions, result, path, kinds);
    // The temporary file lies beside the target, which keeps the later move on the same volume.
    const std::u16string temporary = std::u16string(path) + u".tmp";
    CFile file;
    CFileException error;
    ThrowNotSupportedIfZero(static_cast<LONG>(
        file.Open(temporary.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)));
    // Close is inside the try because buffered data may be written only then, and that can fail
    // like any other write.
    try {
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
    } catch (CException*) {
        // Abort closes the handle without throwing, and it must come before the delete, as Windows
        // would refuse to delete the file while it is open here.
        file.Abort();
        DeleteFileW(temporary.c_str());
        throw;
    }
    // The old descriptor stays in place until this move, so a reader does not find a half-written
    // file under the final name.
    if (!MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        // Zero makes this call throw, so a failed move does not reach the return below.
        ThrowNotSupportedIfZero(0);
    }
    return true;
}

}  // namespace netcfg
