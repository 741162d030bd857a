/*
 * Turns one routing service document into two settings objects, one for the network build and one
 * for driving directions. Load parses the tree, feeds it to the network and directions readers,
 * fixes the single source id with its dotted prefix, and then runs Translate, whose numbered steps
 * fill the settings. The lookup and expression helpers work on m_network and m_prefix, so they
 * depend on Load having set both. Problems travel as thrown exceptions up to Load, which stores
 * them as the error. GetSettings hands the objects out only after a translation that ran to its
 * end.
 */
#include "engine/extensions/routing/RoutingServiceReader.h"

#include <cmath>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "engine/network/config/filters/FilterQuoting.h"
#include "engine/network/config/settings/TableText.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

using namespace netcfg;

namespace {

// Code for failures that Fail reports against the service document. Exceptions that carry no code
// of their own are stored by Load as -16 instead.
constexpr LONG kServiceError = -19;

// Case-sensitive reserved names of step 13.
constexpr const char16_t* kReservedNames[] = {
    u"TurnParticipationType", u"Sector", u"FromSector", u"ToSector", u"Azimuth", u"FromAzimuth", u"ToAzimuth",
    u"Length", u"StaticTime", u"Time", u"RoadClass", u"From", u"FromX", u"FromY", u"To", u"ToX", u"ToY",
    u"OneWay", u"OneWayFT", u"OneWayTF", u"OpenedInBothDirections", u"ClosedInBothDirections", u"NotRoutable",
    u"TurnRestriction"};

// settled: C12, see design/routing.md: the build-attribute spelling of the
// usage words, one table of its own.
constexpr const char16_t* kBuildAttributeUsages[] = {u"restriction", u"descriptor", u"restriction_minallowed",
                                                     u"restriction_maxallowed"};

// Exact comparison, so "Length" is reserved while "length" is not. Step 6 consumes "Length" and
// "StaticTime" and step 11 the one-way names; skipping them in step 13 keeps them from being added
// a second time as plain attributes.
bool IsReserved(const std::u16string& name) {
    for (const char16_t* r : kReservedNames)
        if (name == r) return true;
    return false;
}

// Factors are comparable only within one kind: metres for a length row, seconds for a time row.
// The flag tells the kinds apart, and step 6 tests it before it divides two factors.
struct SUnitRow {
    const char16_t* name;
    double factor;  // metres or seconds per unit
    bool length;
};
constexpr SUnitRow kUnits[] = {
    {u"inches", 0.0254, true},       {u"feet", 0.3048, true},        {u"yards", 0.9144, true},
    {u"miles", 1609.344, true},      {u"nauticalmiles", 1852, true}, {u"millimeters", 0.001, true},
    {u"centimeters", 0.01, true},    {u"meters", 1, true},           {u"kilometers", 1000, true},
    {u"decimeters", 0.1, true},      {u"seconds", 1, false},         {u"minutes", 60, false},
    {u"hours", 3600, false},         {u"days", 86400, false}};

// Returns null for an unknown name, including an empty one; step 6 checks for that before it reads
// a factor.
const SUnitRow* FindUnit(const std::u16string& name) {
    for (const SUnitRow& u : kUnits)
        if (EqualsNoCase(name, u.name)) return &u;
    return nullptr;
}

// The names match the spelling in kUnits. Any code without a case gives miles, and that includes
// 0, the value step 7 starts with and keeps when level 0 has no "length" item.
std::u16string UnitName(LONG code) {
    switch (code) {
    case 1: return u"inches";
    case 3: return u"feet";
    case 4: return u"yards";
    case 5: return u"miles";
    case 6: return u"nauticalmiles";
    case 7: return u"millimeters";
    case 8: return u"centimeters";
    case 9: return u"meters";
    case 10: return u"kilometers";
    case 12: return u"decimeters";
    case 20: return u"seconds";
    case 21: return u"minutes";
    case 22: return u"hours";
    case 23: return u"days";
    default: return u"miles";
    }
}

// Strips spaces and tabs only, not line breaks. For blank text both ends meet and the result is
// empty.
std::u16string Trim(const std::u16string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == u' ' || text[a] == u'\t')) ++a;
    while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t')) --b;
    return text.substr(a, b - a);
}

// The dot counts as a name character, so "streets.SPEED" is scanned as one name and its qualifier
// can be seen. Code units from 0x80 up also count, which keeps names with non-ASCII letters in one
// piece.
bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.' || c == u'$' || c >= 0x80;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix.c_str());
}

}  // namespace

// Builds the first text from the path and the element, for example "C:\a.rs <net:Routing>"; a null
// element leaves just the path. It does not return, so callers may use the checked value directly
// after it.
void CRoutingServiceReader::Fail(const char16_t* element, const std::u16string& cause) const {
    std::u16string text = m_path;
    if (element) text = text + u" <" + element + u">";
    ThrowIMException(kServiceError, text.c_str(), cause.c_str());
}

// Takes the first match in level 0 and cuts out the first occurrence of the prefix, wherever it
// stands: "streets.SPEED" gives "SPEED". A match with an empty value still returns true, and value
// stays untouched when nothing matches.
bool CRoutingServiceReader::FindFieldValue(const char16_t* name, std::u16string& value) const {
    for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
        LPCWSTR n = nullptr, v = nullptr;
        m_network.GetLevelItem(0, j, &n, nullptr, &v);
        if (!EqualsNoCase(n, name)) continue;
        value = v;
        const std::size_t at = value.find(m_prefix);
        if (at != std::u16string::npos) value.erase(at, m_prefix.size());
        return true;
    }
    return false;
}

bool CRoutingServiceReader::ReadCompanionTable(const char16_t* id, TextPairs& rows, TextPairReader read) const {
    for (int i = 0; i < m_network.GetTableCount(); ++i) {
        LPCWSTR tid = nullptr, tpath = nullptr;
        m_network.GetTable(i, &tid, &tpath);
        if (!EqualsNoCase(tid, id)) continue;
        // Cleared only once the table is found, so a false result leaves the caller's rows as they
        // were.
        rows.clear();
        if (!read(tpath ? tpath : u"", rows))
            Fail(u"kvo:TableDef", u"the table \"" + std::u16string(id) + u"\" (" + (tpath ? tpath : u"") +
                                      u") cannot be read");
        return true;
    }
    return false;
}

// Differs from FindFieldValue in two ways: the last match wins, and the qualifier stays on, so
// callers cut it off themselves. An empty result means either no such item or an empty value.
std::u16string CRoutingServiceReader::GetFieldValue(const char16_t* name) const {
    std::u16string found;
    for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
        LPCWSTR n = nullptr, v = nullptr;
        m_network.GetLevelItem(0, j, &n, nullptr, &v);
        if (EqualsNoCase(n, name)) found = v;
    }
    return found;
}

namespace {

// Whether the expression tokenizes; the last texts that did are kept per
// thread, as a service is read more than once (checked, then built).
bool Tokenizes(const std::u16string& expression) {
    constexpr std::size_t kKept = 64;
    // Being per thread, the list needs no lock. Only texts that tokenized are kept, so a bad
    // expression is tokenized again, and fails again, on every call.
    thread_local std::vector<std::u16string> known;
    thread_local std::size_t next = 0;
    for (const std::u16string& k : known)
        if (k == expression) return true;
    expr::CExprTokenList tokens, parameters, fields;
    if (!expr::TokenizeExpression(expression.c_str(), tokens, parameters, fields, true)) return false;
    if (known.size() < kKept)
        known.push_back(expression);
    else
        known[next++ % kKept] = expression;
    return true;
}

}  // namespace

// Copies the text in one pass and changes only the names. With the source id "streets",
// "streets.SPEED" > 30 comes out as SPEED > 30: the double quotes are dropped and the number is
// copied as it stands. Empty input is returned without a check; other input must tokenize before
// any of it is rewritten.
std::u16string CRoutingServiceReader::TranslateExpression(const std::u16string& expression) const {
    if (expression.empty()) return expression;
    ThrowNotSupportedIfZero(static_cast<LONG>(Tokenizes(expression)));
    // Names outside text constants are translated one by one: a qualified
    // name loses its qualifier, a level field becomes its source field.
    auto name = [&](const std::u16string& n) -> std::u16string {
        // The qualifier is matched without regard to case. A qualified name is only shortened and
        // never looked up, so "streets.length" gives "length" even if level 0 has an item of that
        // name.
        if (StartsWithNoCase(n, m_prefix)) return n.substr(m_prefix.size());
        std::u16string value;
        // Only names without a dot are looked up, so a name with a different qualifier passes
        // unchanged. The value found is inserted as it is and not translated again, so a field
        // that refers to itself cannot cause a loop.
        if (n.find(u'.') == std::u16string::npos && FindFieldValue(n.c_str(), value)) return value;
        return n;
    };
    std::u16string out;
    const std::size_t size = expression.size();
    for (std::size_t i = 0; i < size;) {
        const char16_t c = expression[i];
        if (c == u'\'') {
            // A backslash takes the next character with it, so 'it\'s' is one constant. The bound
            // test keeps j from passing the end, and a constant that is not closed runs to the end
            // of the text.
            std::size_t j = i + 1;
            while (j < size && expression[j] != u'\'') j += expression[j] == u'\\' && j + 1 < size ? 2 : 1;
            j = j < size ? j + 1 : size;
            out.append(expression, i, j - i);
            i = j;
        } else if (c == u'"') {
            // An unclosed quote makes the whole rest of the text the name.
            const std::size_t close = expression.find(u'"', i + 1);
            const std::size_t j = close == std::u16string::npos ? size : close;
            out += name(expression.substr(i + 1, j - i - 1));
            i = j < size ? j + 1 : size;
        } else if (IsNameChar(c) && !(c >= u'0' && c <= u'9')) {
            std::size_t j = i;
            while (j < size && IsNameChar(expression[j])) ++j;
            // A name followed by "(", with or without spaces between, is a function call and is
            // kept unchanged, even if a level field has the same name. The scan goes on from j and
            // not k, so the spaces are still copied.
            std::size_t k = j;
            while (k < size && expression[k] == u' ') ++k;
            const std::u16string n = expression.substr(i, j - i);
            out += k < size && expression[k] == u'(' ? n : name(n);
            i = j;
        } else if (c >= u'0' && c <= u'9') {
            // Letters that follow digits belong to the number: 1e5 is copied whole. Taken one
            // character at a time, "e5" would be looked up as a field.
            std::size_t j = i;
            while (j < size && IsNameChar(expression[j])) ++j;
            out.append(expression, i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Resets the flag, the error and the output first, so a second call shows nothing of the first
// one's result. The loaded flag is raised last, after the final step of Translate.
bool CRoutingServiceReader::Load(LPCWSTR path, bool* hasBuildParameters) {
    m_loaded = false;
    m_error = {};
    if (hasBuildParameters) *hasBuildParameters = false;
    try {
        m_path = path ? path : u"";
        const CDescriptorTree& tree = ReadDescriptorTree(m_path.c_str());
        m_network.LoadTree(tree, m_path.c_str());
        m_directions.LoadTree(tree, m_path.c_str());
        // Must come before GetSource(0), and the rest relies on it: there is one prefix to strip,
        // so a second source would leave names that cannot be resolved.
        if (m_network.GetSourceCount() != 1) Fail(u"net:Sources", u"a service names exactly one source table");
        LPCWSTR id = nullptr;
        m_network.GetSource(0, &id, nullptr);
        m_sourceId = id;
        // The dot is part of the prefix, so "streets" does not match inside "streets2.X", and the
        // prefix is never empty. The erase loops in step 16 need that in order to end.
        m_prefix = m_sourceId + u".";
        int routing = tree.FirstChild(0);
        while (routing >= 0 && !tree.HasName(routing, u"net:Routing")) routing = tree.Next(routing);
        if (routing < 0) Fail(u"net:Routing", u"no routing element");
        bool build = false;
        for (int c = tree.FirstChild(routing); c >= 0; c = tree.Next(c))
            if (tree.HasName(c, u"build:BuildParameters")) build = true;
        // Reported before Translate runs, so the caller gets the answer even when the translation
        // then fails.
        if (hasBuildParameters) *hasBuildParameters = build;
        Translate(tree, routing);
        m_loaded = true;
    } catch (CIMExceptionEx* e) {
        // MFC exceptions are thrown as pointers and freed with Delete, so the code and texts are
        // copied into the error first.
        m_error = {e->Code(), e->Text1(), e->Text2()};
        e->Delete();
    } catch (CException* e) {
        WCHAR text[256] = {};
        e->GetErrorMessage(text, 256);
        m_error = {-16, m_path, text};
        e->Delete();
    }
    return m_loaded;
}

// Leaves both outputs untouched when nothing is loaded. After a failure the members can hold
// partly filled objects, and the flag keeps those from the caller.
bool CRoutingServiceReader::GetSettings(CMyUnkPtr<CRoutingBuildSettings>& settings,
                                        CMyUnkPtr<CDrivingDirectionsSettings>& directions) const {
    if (!m_loaded) return false;
    settings = m_settings;
    directions = m_dd;
    return true;
}

// Has no result of its own: a step that cannot finish throws and the later steps do not run.
// Optional elements are skipped with their settings left empty, while required ones go through
// Fail.
void CRoutingServiceReader::Translate(const CDescriptorTree& tree, int routing) {
    // Finds the first direct child of that name; the result is negative when there is none, which
    // callers test with >= 0.
    auto child = [&](int parent, const char16_t* name) {
        int c = tree.FirstChild(parent);
        while (c >= 0 && !tree.HasName(c, name)) c = tree.Next(c);
        return c;
    };
    auto required = [&](int element, const char16_t* name) -> const std::u16string& {
        const std::u16string* v = tree.Attribute(element, name);
        if (!v) Fail(tree.Node(element).name.c_str(), u"the attribute \"" + std::u16string(name) + u"\" is missing");
        return *v;
    };
    // Turns a false from a setter into the same exception that a bad expression raises. It carries
    // no element name; use Fail where the cause can be told.
    auto check = [&](bool ok) { ThrowNotSupportedIfZero(static_cast<LONG>(ok)); };

    // 1.
    check(CreateRoutingBuildSettings(m_settings) && CreateDrivingDirectionsSettings(m_dd));
    CRoutingBuildSettings& s = *m_settings;
    CDrivingDirectionsSettings& dd = *m_dd;
    const int network = child(routing, u"net:Network");
    const int build = child(routing, u"build:BuildParameters");
    // Negative when either element is absent. Steps 11 and 13 and the cost part of step 6 then do
    // nothing.
    const int buildAttributes = build >= 0 ? child(build, u"build:NetworkAttributes") : -1;

    // 2. The source and its shape field.
    std::u16string shape;
    if (!FindFieldValue(u"shape", shape)) Fail(u"kvo:FieldDef", u"no \"shape\" field is defined");
    LPCWSTR href = nullptr;
    m_network.GetSource(0, nullptr, &href);
    check(s.SetStringPair(href, shape));

    // 3. Level filters.
    s.ClearLevelFilters();
    if (const int h = build >= 0 ? child(build, u"build:NetworkHierarchy") : -1; h >= 0)
        for (int c = tree.FirstChild(h); c >= 0; c = tree.Next(c)) {
            if (!tree.HasName(c, u"build:Level")) continue;
            // A level of order "1" gets no filter, so its filter attribute may be missing. The
            // comparison is on text: "01" counts as another order and needs one.
            if (required(c, u"order") == u"1") continue;
            check(s.AddLevelFilter(required(c, u"filter")));
        }

    // 4. Time domains, as written.
    std::vector<STimeDomainDef> domains;
    if (const int t = child(network, u"net:TimeDomains"); t >= 0)
        for (int c = tree.FirstChild(t); c >= 0; c = tree.Next(c))
            domains.push_back({required(c, u"attribute"), required(c, u"elementtype"), required(c, u"href"), u""});
    check(s.SetTimeDomains(domains));

    // 5. Metadata.
    const int meta = child(routing, u"meta:MetaData");
    if (meta < 0) Fail(u"meta:MetaData", u"the element is missing");
    // The slot is fixed by the position in kMeta, not by the order in the document. A repeated tag
    // overwrites the earlier one, a missing tag leaves its text empty, and other names are
    // ignored.
    std::array<std::u16string, 6> texts;
    static const char16_t* const kMeta[6] = {u"Vendor", u"ProductName", u"ProductVersion",
                                             u"Geography", u"Description", u"Time"};
    for (int c = tree.FirstChild(meta); c >= 0; c = tree.Next(c)) {
        if (!tree.HasName(c, u"meta:MetaTag")) continue;
        const std::u16string& name = required(c, u"name");
        const std::u16string& value = required(c, u"value");
        for (int k = 0; k < 6; ++k)
            if (EqualsNoCase(name, kMeta[k])) texts[static_cast<std::size_t>(k)] = value;
    }
    check(s.SetMetaData(texts));

    // 6. Speed model.
    std::u16string timeField, defaultUnit;
    {
        const std::u16string time = GetFieldValue(u"time");
        std::u16string first;
        if (FindFieldValue(u"time", first)) {
            // The raw value is fetched again because FindFieldValue has already cut the qualifier,
            // and its position is needed here. The same test over the same items has just
            // succeeded, so this loop finds one.
            LPCWSTR raw = nullptr;
            for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
                LPCWSTR n = nullptr, v = nullptr;
                m_network.GetLevelItem(0, j, &n, nullptr, &v);
                if (EqualsNoCase(n, u"time")) {
                    raw = v;
                    break;
                }
            }
            const std::u16string value = raw;
            const std::size_t at = value.find(m_prefix);
            if (at == std::u16string::npos) Fail(u"kvo:FieldDef", u"the \"time\" field names no source field");
            // The field name runs from the qualifier to the first blank: "streets.FT_MIN * 2"
            // gives "FT_MIN".
            const std::u16string rest = value.substr(at + m_prefix.size());
            const std::size_t blank = rest.find(u' ');
            timeField = blank == std::u16string::npos ? rest : rest.substr(0, blank);
            defaultUnit = u"miles_per_hour";
        }
        (void)time;
    }
    std::u16string u1, u2, factorText, staticField;
    bool mentionsLength = false;
    if (buildAttributes >= 0)
        for (int c = tree.FirstChild(buildAttributes); c >= 0; c = tree.Next(c)) {
            const std::u16string* usage = tree.Attribute(c, u"usagetype");
            if (!usage || !EqualsNoCase(*usage, u"cost")) continue;
            const std::u16string& name = required(c, u"name");
            const std::u16string* units = tree.Attribute(c, u"units");
            const std::u16string& value = required(c, u"value");
            // Unlike the usage test above, these two names are compared with case.
            if (name == u"Length") {
                u1 = units ? *units : u"";
                check(s.SetValueFieldPair(u1, value));
            } else if (name == u"StaticTime") {
                u2 = units ? *units : u"";
                check(s.SetValueFieldPair2(u2, value));
                // Decides how the factor is read below: as a length and time conversion for a
                // speed field, or as a time conversion alone.
                mentionsLength = value.find(u"Length") != std::u16string::npos;
                // Splits the value at the first star after the qualifier.
                // "Length/streets.SPEED*60" leaves "SPEED*60", so the field is SPEED and the
                // factor text 60. Without a star the factor is 1.
                const std::size_t at = value.find(m_prefix);
                const std::u16string rest = at == std::u16string::npos ? value : value.substr(at + m_prefix.size());
                const std::size_t star = rest.find(u'*');
                staticField = Trim(star == std::u16string::npos ? rest : rest.substr(0, star));
                factorText = star == std::u16string::npos ? u"1" : Trim(rest.substr(star + 1));
            }
        }
    std::u16string speedUnit;
    // Without both units there is nothing to compare the factor with, and the speed unit is passed
    // on empty.
    if (!u1.empty() && !u2.empty()) {
        std::string narrow;
        for (char16_t ch : factorText) narrow += ch < 0x80 ? static_cast<char>(ch) : '?';
        // atof reads a leading number and gives 0 when there is none, so the next test also
        // catches text that is not a number.
        const double x = std::atof(narrow.c_str());
        if (x == 0) Fail(u"build:NetworkAttribute", u"the static-time factor is 0");
        const SUnitRow* a1 = FindUnit(u1);
        const SUnitRow* a2 = FindUnit(u2);
        if (!a1 || !a2 || a2->length || (mentionsLength && !a1->length))
            Fail(u"build:NetworkAttribute", u"the cost units are not a length and a time unit");
        // Looks for the unit pair that explains the factor. With costs in miles and minutes and a
        // factor of 60, miles give f1 = 1 and hours give f2 = 3600 / 60 = 60, so f2 / f1 is 60 and
        // the unit is miles_per_hour. If the value does not mention Length, f1 is 1 throughout: a
        // factor of 1 with minutes gives "minutes".
        for (const SUnitRow& a : kUnits) {
            if (!a.length) continue;
            const double f1 = mentionsLength ? a.factor / a1->factor : 1.0;
            for (const SUnitRow& t : kUnits) {
                if (t.length) continue;
                const double f2 = t.factor / a2->factor;
                // The tolerance is absolute, which allows for factors written with rounded
                // decimals.
                if (std::fabs(f2 / f1 - x) >= 0.00001) continue;
                if (mentionsLength) {
                    const std::u16string pair = std::u16string(a.name) + u"/" + t.name;
                    // Only these five pairs have a speed unit. A factor that fits any other pair,
                    // such as miles/seconds, fails the load.
                    if (pair == u"feet/seconds") speedUnit = u"feet_per_second";
                    else if (pair == u"miles/hours") speedUnit = u"miles_per_hour";
                    else if (pair == u"nauticalmiles/hours") speedUnit = u"nautical_miles_per_hour";
                    else if (pair == u"meters/seconds") speedUnit = u"meters_per_second";
                    else if (pair == u"kilometers/hours") speedUnit = u"kilometers_per_hour";
                    else Fail(u"build:NetworkAttribute", u"no speed unit for " + pair);
                } else {
                    if (std::u16string(t.name) == u"days") Fail(u"build:NetworkAttribute", u"a time unit of days");
                    speedUnit = t.name;
                }
                // Ends the time loop only. The remaining length units are still tried, and a later
                // match replaces this one.
                break;
            }
        }
        if (speedUnit.empty()) Fail(u"build:NetworkAttribute", u"the static-time factor matches no unit");
    }
    // The speed classes come from the service's speed table.
    std::vector<SSpeedClass> classes;
    // The table is read only when a "time" field was found; otherwise the class list stays empty.
    // The first table with this id is the one used.
    for (int t = 0; t < m_network.GetTableCount() && !timeField.empty(); ++t) {
        LPCWSTR tid = nullptr, tpath = nullptr;
        m_network.GetTable(t, &tid, &tpath);
        if (!EqualsNoCase(tid, u"speedskvo")) continue;
        if (!ReadRoadClasses(tpath, classes))
            Fail(u"kvo:TableDef", u"the speed table cannot be read: " + std::u16string(tpath));
        break;
    }
    check(s.SetSpeeds(staticField, speedUnit, timeField, defaultUnit, classes, 0));

    // 7, 8, 9. Length units, length fields, coordinate fields.
    LONG lengthUnits = 0;
    for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
        LPCWSTR n = nullptr;
        m_network.GetLevelItem(0, j, &n, nullptr, nullptr);
        if (EqualsNoCase(n, u"length")) {
            m_network.GetLevelItemUnits(0, j, &lengthUnits);
            break;
        }
    }
    check(s.SetDistanceUnit(UnitName(lengthUnits)));
    TextList lengths;
    // The time domain struct is reused here as a plain holder of four texts, in the order fromx,
    // fromy, tox, toy.
    std::vector<STimeDomainDef> ends;
    // Length fields are gathered from every level, while the length unit above comes from level 0
    // alone. The done flag limits a level to one set of end coordinates.
    for (int l = 0; l < m_network.GetLevelCount(); ++l) {
        std::u16string e[4];
        bool known[4] = {false, false, false, false};
        bool done = false;
        for (int j = 0; j < m_network.GetLevelItemCount(l); ++j) {
            LPCWSTR n = nullptr, v = nullptr;
            m_network.GetLevelItem(l, j, &n, nullptr, &v);
            const std::u16string name = n;
            if (EqualsNoCase(name, u"length")) lengths.emplace_back(v);
            int k = EqualsNoCase(name, u"fromx") ? 0 : EqualsNoCase(name, u"fromy") ? 1
                  : EqualsNoCase(name, u"tox")   ? 2 : EqualsNoCase(name, u"toy") ? 3 : -1;
            if (k >= 0) {
                e[k] = v;
                known[k] = true;
            } else if (!done && known[0] && known[1] && known[2] && known[3]) {
                ends.push_back({e[0], e[1], e[2], e[3]});
                done = true;
            }
        }
    }
    if (!s.SetTextList(lengths) || !s.SetNetworkParams(ends)) ThrowIMException(-16);

    // 10. Elevations.
    if (const int c = build >= 0 ? child(build, u"build:NetworkConnectivity") : -1; c >= 0)
        if (const int e = child(c, u"build:Elevations"); e >= 0)
            check(s.SetElevationFields(TranslateExpression(required(e, u"fromend")),
                                       TranslateExpression(required(e, u"toend"))));

    // 11. One-way restrictions, read by tokens: a quoted field, "=", a value.
    std::u16string slots[5];
    // Tells an attribute that is absent from one whose value is empty.
    bool set[5] = {false, false, false, false, false};
    static const char16_t* const kOneWays[5] = {u"OneWayFT", u"OneWayTF", u"NotRoutable", u"OpenedInBothDirections",
                                                u"ClosedInBothDirections"};
    if (buildAttributes >= 0)
        for (int c = tree.FirstChild(buildAttributes); c >= 0; c = tree.Next(c)) {
            const std::u16string* usage = tree.Attribute(c, u"usagetype");
            if (!usage || !EqualsNoCase(*usage, u"restriction")) continue;
            const std::u16string& name = required(c, u"name");
            for (int k = 0; k < 5; ++k)
                if (EqualsNoCase(name, kOneWays[k])) {
                    slots[k] = required(c, u"value");
                    set[k] = true;
                }
        }
    std::u16string field, values[5];
    // Index 2, NotRoutable, is left out because it may be any expression and is translated whole
    // below. The other four must be a field, an equals sign and a value, as in "streets.ONEWAY" =
    // 'F'.
    for (int k : {0, 1, 3, 4}) {
        if (!set[k]) continue;
        expr::CExprTokenList tokens, parameters, names;
        // The token count is tested before the tokens are indexed; keep that order, or a shorter
        // expression would be read past its end.
        if (!expr::TokenizeExpression(slots[k].c_str(), tokens, parameters, names, true) || tokens.size() != 3 ||
            tokens[1]->code != expr::kEqual || tokens[0]->code != expr::kName)
            Fail(u"build:NetworkAttribute", std::u16string(u"\"") + kOneWays[k] + u"\" is not a field = value test");
        // The field comes from OneWayFT alone. The double quotes make TranslateExpression treat
        // the token as one name, even with a blank in it.
        if (k == 0) field = TranslateExpression(u"\"" + std::u16string(tokens[0]->text.GetString()) + u"\"");
        values[k] = tokens[2]->text.GetString();
    }
    if (set[2]) values[2] = TranslateExpression(slots[2]);
    // With no field nothing is set, NotRoutable included. The arguments do not follow the slot
    // order: the NotRoutable expression goes last.
    if (!field.empty()) check(s.SetOneWays(field, values[0], values[1], values[3], values[4], values[2]));

    // 12. Name fields: the street name parts of six sets, the source
    // qualifier cut off.
    std::vector<std::pair<std::u16string, std::u16string>> nameFields;
    static const char16_t* const kNameSets[6] = {u"", u"1", u"2", u"3", u"4", u"5"};
    static const char16_t* const kNameKeys[5] = {u"prefix", u"pretype", u"name", u"type", u"suffix"};
    for (const char16_t* set : kNameSets)
        for (const char16_t* key : kNameKeys) {
            // The first set has no number, so the keys run "prefix" to "suffix", then "prefix1" to
            // "suffix1", up to 5.
            const std::u16string k = std::u16string(key) + set;
            const std::u16string v = GetFieldValue(k.c_str());
            // The length test drops absent fields and keeps substr in range. The qualifier is cut
            // by its length: "streets.ST_NAME" loses 8 characters and leaves "ST_NAME".
            if (v.size() > m_prefix.size()) nameFields.emplace_back(k, v.substr(m_prefix.size()));
        }
    check(s.SetNameFields(nameFields));

    // 13. Network attributes.
    if (buildAttributes >= 0)
        for (int c = tree.FirstChild(buildAttributes); c >= 0; c = tree.Next(c)) {
            // Both attributes are required before any filtering, so a reserved or unwanted entry
            // that lacks one still fails the load. The other three are required only for entries
            // that are added.
            const std::u16string& name = required(c, u"name");
            const std::u16string& usage = required(c, u"usagetype");
            if (IsReserved(name)) continue;
            bool wanted = false;
            for (const char16_t* u : kBuildAttributeUsages)
                if (EqualsNoCase(usage, u)) wanted = true;
            if (!wanted) continue;
            check(s.AddAttributeRow({name, required(c, u"datatype"), usage, required(c, u"value"),
                                     required(c, u"nullvalue"), u""}));
        }

    // 14. Time-zone table, relative to the service folder.
    for (int i = 0; i < m_network.GetTableCount(); ++i) {
        LPCWSTR tid = nullptr, tpath = nullptr;
        m_network.GetTable(i, &tid, &tpath);
        if (!EqualsNoCase(tid, u"timezones")) continue;
        std::u16string r = tpath;
        // With no backslash in the path, rfind gives npos, and adding 1 wraps to 0, so the folder
        // is empty.
        const std::u16string folder = m_path.substr(0, m_path.rfind(u'\\') + 1);
        // Turns "C:\data\tz.dbf" into "tz.dbf" for a service in "C:\data\". The test for an empty
        // folder is essential: an empty text is found every time and erasing it changes nothing,
        // so the loop would not end.
        for (std::size_t at; !folder.empty() && (at = r.find(folder)) != std::u16string::npos;) r.erase(at, folder.size());
        if (!r.empty()) {
            STimeZoneRecord zones;
            zones.outputName = r;
            if (!s.SetStringTriple(u"", u"", r) || !s.SetTimeZoneRecord(zones)) ThrowIMException(-16);
        }
        break;
    }

    // 15. Signposts table.
    LPCWSTR signposts = nullptr;
    if (m_directions.GetTablePath(u"signposts", &signposts)) dd.SetSignpostsHref(signposts);

    // 16. Descriptor attributes.
    std::vector<SNetworkAttribute> descriptors;
    for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
        LPCWSTR n = nullptr, v = nullptr;
        LONG usage = 0;
        m_network.GetLevelItem(0, j, &n, nullptr, &v);
        m_network.GetLevelItemFlags(0, j, &usage);
        if (usage != kUsageDescriptor) continue;
        std::u16string value = v;
        // Qualifiers must go before the dots. Removing dots first would turn "streets.A" into
        // "streetsA", where the prefix can no longer be found. In this order "streets.A.B" becomes
        // "AB".
        for (std::size_t at; (at = value.find(m_prefix)) != std::u16string::npos;) value.erase(at, m_prefix.size());
        for (std::size_t at; (at = value.find(u'.')) != std::u16string::npos;) value.erase(at, 1);
        descriptors.push_back({n, u"descriptor", u"float", u"", value, u""});
    }
    check(s.SetNetworkAttributes(descriptors));

    // 17. Route directions: the field after the qualifier, up to a blank
    // when there is one (the whole rest otherwise).
    std::u16string dirs[2];
    static const char16_t* const kDirs[2] = {u"dir_ft_fld", u"dir_tf_fld"};
    for (int k = 0; k < 2; ++k) {
        const std::u16string value = GetFieldValue(kDirs[k]);
        if (value.empty()) continue;
        const std::size_t at = value.find(m_prefix);
        if (at == std::u16string::npos) Fail(u"kvo:FieldDef", std::u16string(u"\"") + kDirs[k] + u"\" names no source field");
        const std::u16string rest = value.substr(at + m_prefix.size());
        dirs[k] = rest.substr(0, rest.find(u' '));
    }
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    // The result is not needed: with no such table the entries stay empty, and a table that cannot
    // be read has already thrown.
    ReadCompanionTable(u"routedirection", entries, ReadTextPairs);
    check(s.SetDirectionOnSign(dirs[0], dirs[1], entries));

    // 18. Shields.
    std::vector<std::pair<std::u16string, std::u16string>> shieldRows;
    // The flag is passed on so that an empty table can be told from an absent one.
    const bool shieldsTable = ReadCompanionTable(u"shields", shieldRows, ReadShieldRows);
    std::u16string type = GetFieldValue(u"shield_type");
    if (type.empty()) type = GetFieldValue(u"shield");
    std::u16string number = GetFieldValue(u"shield_num");
    type = TranslateExpression(type);
    number = TranslateExpression(number);
    // With only a number field, its expression moves into the type slot and the number becomes
    // empty. This works because empty text stays empty through the translation.
    if (type.empty()) std::swap(type, number);
    check(dd.SetShields(type, number, shieldRows, shieldsTable));

    // 19. Cross-border attribute.
    LPCWSTR attribute = nullptr;
    if (m_directions.GetLandmarkParamValue(u"crossadminborder", u"netattribute", &attribute)) {
        std::u16string value;
        bool found = false;
        for (int j = 0; j < m_network.GetLevelItemCount(0); ++j) {
            LPCWSTR n = nullptr, v = nullptr;
            m_network.GetLevelItem(0, j, &n, nullptr, &v);
            if (EqualsNoCase(n, attribute)) {
                value = v;
                found = true;
                break;
            }
        }
        // An attribute that level 0 does not define is skipped without an error.
        if (found) check(dd.SetCrossAdminBorder(TranslateExpression(value)));
    }

    // 20. Exits.
    LPCWSTR table = nullptr, format = nullptr, exitsPath = nullptr;
    // The order matters: the first call supplies the table id that the last one looks up. If any
    // of the three is missing, no exits are set.
    if (m_directions.GetLandmarkParamValue(u"exits", u"table", &table) &&
        m_directions.GetLandmarkParamValue(u"exits", u"format", &format) &&
        m_directions.GetTablePath(table, &exitsPath)) {
        std::u16string f = format;
        // Keeps the text between the first two apostrophes: "x 'A B' y" gives "A B". Without
        // apostrophes the format is used whole, and with just one it becomes empty.
        const std::size_t a = f.find(u'\'');
        if (a != std::u16string::npos) {
            const std::size_t b = f.find(u'\'', a + 1);
            f = b == std::u16string::npos ? u"" : f.substr(a + 1, b - a - 1);
        }
        dd.SetExits(exitsPath, f);
    }

    // 21. Road types: constants back in apostrophes, fields translated.
    std::array<std::u16string, 4> roads;
    // The position here is the position in the roads array, so the two must stay in step. A class
    // without a filter leaves its text empty.
    static const LONG kClasses[4] = {kRoadHighway, kRoadRamp, kRoadFerry, kRoadRoundabout};
    for (int k = 0; k < 4; ++k) {
        LPCWSTR filter = nullptr;
        if (!m_directions.GetRoadGroupFilter(kClasses[k], &filter)) continue;
        std::u16string requoted;
        // Must come before the translation, which reads double quotes as names: "Ramp" would lose
        // its quotes and be looked up as a field, while 'Ramp' is copied unchanged.
        if (!RequoteConstants(filter, u'"', u'\'', requoted)) Fail(u"dd:RoadGroupDef", u"a constant is not closed");
        roads[static_cast<std::size_t>(k)] = TranslateExpression(requoted);
    }
    check(dd.SetRoadClassValues(roads));
}

}  // namespace routingext
