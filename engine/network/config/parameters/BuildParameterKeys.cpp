/*
 * Fills a build parameter set from the routing and driving-directions settings, as text values
 * under section and key. WriteBuildParameters does this in one run and gathers the street fields
 * to carry along the way; the list must be complete, unique and upper-cased before the level
 * generalizers and the field type list are built from it. The helpers read a control file beside
 * the output, look up a time zone style and describe field types through the caller's callback. An
 * unusable expression, unit or field ends the run with false, but keys already written stay in the
 * set.
 */
#include "engine/network/config/parameters/BuildParameterKeys.h"

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/text/WideString.h"
#include "engine/network/config/descriptor/DescriptorTree.h"
#include "engine/network/config/filters/RoadGroupFilters.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netcfg {

namespace {

std::u16string Decimal(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The match is exact and case-sensitive, and decides whether the speed field is treated as times
// or speeds.
bool IsTimeUnit(const std::u16string& u) { return u == u"seconds" || u == u"minutes" || u == u"hours"; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    return WideStrNormCompare(a.c_str(), b.c_str(), 0) == 0;
}

std::u16string TrimSpace(const std::u16string& t) {
    std::size_t a = 0, b = t.size();
    while (a < b && (t[a] == u' ' || t[a] == u'\t' || t[a] == u'\r' || t[a] == u'\n')) ++a;
    while (b > a && (t[b - 1] == u' ' || t[b - 1] == u'\t' || t[b - 1] == u'\r' || t[b - 1] == u'\n')) --b;
    return t.substr(a, b - a);
}

// Reads "%s%d" from text at *at.
bool WordAndNumber(const std::string& text, std::size_t* at, int* number) {
    // Skips a word of any content, then reads a signed number. *at moves only on success and stops
    // behind the digits, so a second call goes on from there: from "Step 3 Remove 0" the two calls
    // give 3 and 0.
    std::size_t i = *at;
    auto space = [&](std::size_t k) { return k < text.size() && std::isspace(static_cast<unsigned char>(text[k])); };
    while (space(i)) ++i;
    if (i >= text.size()) return false;
    while (i < text.size() && !space(i)) ++i;
    while (space(i)) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000000)
        value = value * 10 + (text[i++] - '0');
    *number = static_cast<int>(negative ? -value : value);
    *at = i;
    return true;
}

// A null pointer stands for a missing attribute and matches nothing, not even an empty name.
bool SameText(const std::u16string* a, const std::u16string& b) {
    return a && WideStrNormCompare(a->c_str(), b.c_str(), 0) == 0;
}

}  // namespace

// Searches the styles file for the template group and, among its children, the template name.
// False covers an incomplete record, an unreadable file and no match alike; the outputs are then
// untouched, and WriteBuildParameters turns to the direct tables.
bool FindTimeZoneStyle(const STimeZoneRecord& record, std::u16string& mappingPath, std::u16string& zonesPath) {
    if (!record.Complete()) return false;
    CDescriptorTree tree;
    if (!tree.LoadFile(record.stylesFile.c_str())) return false;
    std::u16string folder = record.stylesFile;
    folder.resize(static_cast<std::size_t>(PathFindFileNamePart(folder.c_str()) - folder.c_str()));
    auto joined = [&](const std::u16string& name) {
        CWideString out;
        PathCombineStr(out, folder.c_str(), name.c_str());
        return std::u16string(out.GetString() ? out.GetString() : u"");
    };
    std::u16string mapping, zones;
    for (int i = 1; i < tree.Count(); ++i) {
        if (!tree.HasName(i, u"TimeZoneStyles") || !SameText(tree.Attribute(i, u"name"), record.templateGroup)) continue;
        for (int c = tree.FirstChild(i); c >= 0; c = tree.Next(c)) {
            if (!SameText(tree.Attribute(c, u"name"), record.templateName)) continue;
            // The loops do not stop at a match, so with several matching templates the last path
            // found wins, for each of the two separately.
            if (const std::u16string* m = tree.Attribute(c, u"MappingPath")) mapping = joined(*m);
            if (const std::u16string* z = tree.Attribute(c, u"TimeZonesPath")) zones = joined(*z);
        }
    }
    if (mapping.empty() || zones.empty()) return false;
    mappingPath = std::move(mapping);
    zonesPath = std::move(zones);
    return true;
}

// Writes one quoted name, type word and width per field, in list order: NAME of kind 4 and width
// 30 with LEN of kind 2 and width 8 gives "NAME":STR:30;"LEN":NUM:8. A field that the callback
// rejects, or a kind outside 1 to 4, fails the list; an empty list succeeds with an empty text.
bool BuildFieldTypeList(const std::vector<std::u16string>& fields, const StreetFieldInfo& info, std::u16string& out) {
    std::u16string text;
    for (const std::u16string& f : fields) {
        int kind = 0, width = 0;
        if (!info || !info(f, &kind, &width)) return false;
        const char16_t* word = kind == 4 ? u"STR:" : (kind == 2 || kind == 3) ? u"NUM:" : kind == 1 ? u"FIXED:" : nullptr;
        if (!word) return false;
        text += u"\"" + f + u"\":" + word + Decimal(width) + u";";
    }
    if (!text.empty()) text.pop_back();
    out = std::move(text);
    return true;
}

bool ReadBuildControlFile(const std::u16string& outputPath, int* startStep, int* removeTempDir) {
    std::u16string path = outputPath;
    const WCHAR* ext = PathFindExtensionPart(path.c_str());
    // The control file shares the output's name: D:\net\city.abc leads to D:\net\city.rds.
    path.resize(static_cast<std::size_t>(ext - path.c_str()));
    path += u".rds";
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary, &error)) return false;
    std::string text;
    try {
        char buffer[4096];
        // Reading stops once 65536 bytes are held, which bounds the memory that a large file can
        // take.
        for (UINT n; (n = file.Read(buffer, sizeof buffer)) > 0 && text.size() < 65536;) text.append(buffer, n);
        file.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    std::size_t at = 0;
    int a = 0, b = 0;
    if (!WordAndNumber(text, &at, &a) || !WordAndNumber(text, &at, &b)) return false;
    *startStep = a;
    *removeTempDir = b;
    return true;
}

// Returns false instead of throwing for the MFC exceptions raised inside. info may be empty only
// if no field needs a type; messages may be empty, which just silences the notices.
bool WriteBuildParameters(const CRoutingBuildSettings& s, const CDrivingDirectionsSettings& dd,
                          const StreetFieldInfo& info, const std::u16string& workFolder, CBuildParameterSet& set,
                          const BuildMessageSink& messages) {
    try {
        auto put = [&](const char16_t* section, const std::u16string& key, const std::u16string& value) {
            set.SetParam(section, key.c_str(), value.c_str());
        };
        // Raises an exception that the handler at the end turns into false, so the steps below
        // need no error result of their own.
        auto fail = [] { ThrowNotSupportedIfZero(0); };
        // Collected in the order of the carry calls; UniqueUpperNames settles duplicates later,
        // and the resulting order is that of the generalizers and the field type list.
        std::vector<std::u16string> carried;
        auto carry = [&](const std::u16string& f) { CBuildParameterSet::AddFieldName(f.c_str(), carried); };
        auto carryExpression = [&](const std::u16string& e) {
            // The collector refuses an empty text, so an unset filter has to be passed over here;
            // any other refusal ends the whole run.
            if (e.empty()) return;
            if (!CollectExpressionFields(e, carried)) fail();
        };

        // Main and one-way format.
        put(u"Main", u"TempFolder", workFolder);
        const int filters = s.GetLevelFilterCount();
        // Level 1 is the unfiltered base, so two filters make three levels, with the filters
        // stored for levels 2 and 3.
        put(u"Main", u"NumLevels", Decimal(filters + 1));
        int start = 1, remove = 1;
        if (!ReadBuildControlFile(s.Text(kOutputPath), &start, &remove)) start = remove = 1;
        put(u"Main", u"StartStep", Decimal(start));
        put(u"Main", u"RemoveTempDir", Decimal(remove));
        const std::u16string& oneWay = s.Text(kOneWayField);
        // One-way handling needs the field and both direction values; the format keys below are
        // written in either case.
        const bool oneWays = !oneWay.empty() && !s.Text(kOneWayFromTo).empty() && !s.Text(kOneWayToFrom).empty();
        put(u"Main", u"OneWays", oneWays ? u"1" : u"0");
        put(u"OneWayFormat", u"FromTo", s.Text(kOneWayFromTo));
        put(u"OneWayFormat", u"ToFrom", s.Text(kOneWayToFrom));
        put(u"OneWayFormat", u"Opened", s.Text(kOneWayOpened));
        put(u"OneWayFormat", u"Closed", s.Text(kOneWayClosed));
        put(u"OneWayFormat", u"Disabled", u"N");
        put(u"JunctionBuilder", u"Disabler", s.Text(kNotRoutable));
        put(u"JunctionBuilder", u"XBlocks", u"16");
        put(u"JunctionBuilder", u"YBlocks", u"16");
        const bool elevations = !s.Text(kElevationFrom).empty() && !s.Text(kElevationTo).empty();
        put(u"Main", u"Elevations", elevations ? u"1" : u"0");
        put(u"FieldNames", u"ElevationFrom", s.Text(kElevationFrom));
        put(u"FieldNames", u"ElevationTo", s.Text(kElevationTo));
        put(u"FieldNames", u"Shape", s.Text(kGeometryField));
        put(u"FieldNames", u"OneWay", oneWay);
        put(u"FieldNames", u"TurnsID", s.Text(kObjectIdField));
        put(u"Files", u"TurnsFile", s.Text(kTurnsTable));
        put(u"FieldNames", u"TurnID", s.Text(kTurnsId));
        put(u"FieldNames", u"SequenceN", s.Text(kTurnsSeq));
        put(u"FieldNames", u"StreetID", s.Text(kTurnsStreet));
        put(u"FieldNames", u"ShapeDirection", s.Text(kTurnsDir));

        // Carried fields, first part: shields, speed class, state, extras.
        carry(dd.ShieldTypeField());
        carry(dd.ShieldNumberField());
        carry(s.Text(kSpeedClassField));
        carry(dd.StateField());
        for (const auto& p : s.GetFieldPairs()) carry(p.second);

        // Speed classes.
        const std::u16string& unit = s.Text(kSpeedUnit);
        const std::u16string& speedField = s.Text(kSpeedField);
        if (s.HasSpeedClasses()) {
            put(u"SpeedClasses", u"SpeedClassField", s.Text(kSpeedClassField));
            std::u16string radio;
            if (unit.empty()) {
                radio = u"3";
                put(u"SpeedClasses", u"SpeedField", u"");
                put(u"SpeedClasses", u"TimeField", u"");
            } else if (IsTimeUnit(unit)) {
                // With a time unit the speed field is taken to hold travel times, so its name is
                // written as the time field and the speed field stays empty.
                radio = u"1";
                put(u"SpeedClasses", u"SpeedField", u"");
                put(u"SpeedClasses", u"TimeField", speedField);
            } else {
                radio = u"2";
                put(u"SpeedClasses", u"SpeedField", speedField);
                put(u"SpeedClasses", u"TimeField", u"");
            }
            put(u"SpeedClasses", u"SelectRadio", radio);
            if (radio != u"3" && ClassifyCostUnit(unit.c_str()) == 0) fail();
            // Each factor divided by a speed in its unit gives seconds per mile: 60 miles per hour
            // gives 3600 / 60 = 60, and the same speed as 26.8224 metres per second gives 1609.344
            // / 26.8224 = 60.
            static const std::pair<const char16_t*, const char16_t*> kSpeedFactors[] = {
                {u"miles_per_hour", u"3600"}, {u"kilometers_per_hour", u"5793.6384"}, {u"meters_per_second", u"1609.344"},
                {u"feet_per_second", u"5280"}, {u"nautical_miles_per_hour", u"3128.3144712"}};
            // For a time unit the speed factor keeps its default, and for a speed unit the time
            // factor stays empty; both keys are written regardless.
            std::u16string speedFactor = u"3600", timeFactor;
            for (const auto& f : kSpeedFactors)
                if (unit == f.first) speedFactor = f.second;
            if (unit == u"hours") timeFactor = u"3600";
            if (unit == u"minutes") timeFactor = u"60";
            if (unit == u"seconds") timeFactor = u"1";
            put(u"SpeedClasses", u"SpeedFactor", speedFactor);
            put(u"SpeedClasses", u"TimeFactor", timeFactor);
            put(u"SpeedClasses", u"SpeedTableSpeedFactor", u"3600");
            int k = 0;
            for (const SSpeedClass& c : s.GetSpeedClasses()) {
                const std::u16string n = Decimal(++k);
                put(u"SpeedClass", n + u"Description", c.description);
                put(u"SpeedClass", n + u"From", c.from);
                put(u"SpeedClass", n + u"To", c.to);
                // A mile-per-hour speed stays as written; others convert.
                put(u"SpeedClass", n + u"Speed", CBuildParameterSet::ConvertSpeed(s.Text(kSpeedClassUnit), c.speed));
            }
        } else {
            put(u"SpeedClasses", u"SelectRadio", u"0");
        }

        // Road classes.
        static const char16_t* const kRoadClasses[4] = {u"Highway", u"Ramp", u"Ferry", u"Roundabout"};
        for (int k = 0; k < 4; ++k) {
            put(u"RoadClass", Decimal(k + 1) + u"Class", kRoadClasses[k]);
            // The values are matched by position, so the list needs at least four entries in the
            // order of kRoadClasses.
            put(u"RoadClass", Decimal(k + 1) + u"Value", dd.RoadClassValues()[static_cast<std::size_t>(k)]);
        }

        // Directions on signs.
        const std::u16string& fromTo = s.Text(kDirFromToField);
        const std::u16string& toFrom = s.Text(kDirToFromField);
        const bool directions = !fromTo.empty() && !toFrom.empty();
        put(u"DirOnSign", u"Enable", directions ? u"Yes" : u"No");
        put(u"DirOnSign", u"FromToField", fromTo);
        put(u"DirOnSign", u"ToFromField", toFrom);
        if (directions) {
            int k = 0;
            for (const auto& e : s.GetDirectionEntries()) {
                // Counted before the skip below, so numbers follow the settings list and may have
                // gaps: with a blank second entry of three, the keys are 1Code and 3Code.
                ++k;
                const std::u16string code = TrimSpace(e.first), text = TrimSpace(e.second);
                if (code.empty() || text.empty()) continue;
                put(u"RouteDir", Decimal(k) + u"Code", code);
                put(u"RouteDir", Decimal(k) + u"Text", text);
            }
        }

        // Level filters join the carried fields.
        for (int i = 0; i < filters; ++i) carryExpression(s.GetLevelFilter(i));

        // Time field, speed field.
        const bool timeUnit = IsTimeUnit(unit);
        // Only a speed field is carried here; a time field gets its own key now and its type and
        // width near the end.
        if (timeUnit) put(u"", u"TimeField", speedField);
        else carry(speedField);

        // Signposts.
        SSignpostSettings signposts;
        if (dd.GetSignposts(signposts)) {
            put(u"Signposts", u"Enable", u"Yes");
            put(u"Signposts", u"Table", signposts.signsTable);
            static const char16_t* const kSigns[7] = {u"ID", u"SEQ_NUM", u"TYPE", u"TEXT", u"LNG", u"DIR", u"TOWARD_TYP"};
            // Table fields are matched to the keys by position; a short list leaves the remaining
            // keys with an empty value.
            for (std::size_t k = 0; k < 7; ++k)
                put(u"Signposts", kSigns[k], k < signposts.signsFields.size() ? signposts.signsFields[k] : u"");
            put(u"Signposts", u"Index_Table", signposts.segmentsTable);
            static const char16_t* const kIndex[3] = {u"Index_ID", u"Index_SEQ_NUM", u"Index_SEG_ID"};
            for (std::size_t k = 0; k < 3; ++k)
                put(u"Signposts", kIndex[k], k < signposts.segmentsFields.size() ? signposts.segmentsFields[k] : u"");
            put(u"Signposts", u"Segment_ID", signposts.objectIdField);
            // The folder text is joined without a separator, so it has to end in a backslash
            // already.
            put(u"Signposts", u"Output", s.Text(kNetworkFolder) + u"signposts.kvr");
        } else {
            put(u"Signposts", u"Enable", u"No");
        }

        // Restriction attributes keep their list position as number.
        int k = 0;
        for (const SAttributeRow& r : s.GetAttributeRows()) {
            ++k;
            // The row is counted although it is skipped: with a descriptor row in second place of
            // three, the others are numbered 1 and 3.
            if (r.usageType == u"descriptor") continue;
            const std::u16string n = Decimal(k);
            put(u"Attribute", n + u"Name", r.name);
            put(u"Attribute", n + u"Type", r.usageType);
            put(u"Attribute", n + u"Value", r.value);
            put(u"Attribute", n + u"NullValue", r.nullValue);
            put(u"Attribute", n + u"Default", r.descriptor);
            // The value of a restriction is an expression, whose fields are collected one by one;
            // in other rows the value is taken as a single field name.
            if (r.usageType == u"restriction")
                carryExpression(r.value);
            else
                carry(r.value);
        }

        // Time domains.
        for (const STimeDomainDef& d : s.GetTimeDomains()) {
            if (d.attribute == u"TurnRestriction" && !d.path.empty() && !s.Text(kTurnTimeTable).empty()) {
                put(u"TurnsTimeDomain", u"Enable", u"Yes");
                put(u"TurnsTimeDomain", u"Table", s.Text(kTurnTimeTable));
                put(u"TurnsTimeDomain", u"FieldID", s.Text(kTurnTimeId));
                put(u"TurnsTimeDomain", u"FieldSeqN", s.Text(kTurnTimeSeq));
                put(u"TurnsTimeDomain", u"FieldFieldTimeDom", s.Text(kTurnTimeDomain));
                put(u"TurnsTimeDomain", u"FieldFieldValue", s.Text(kTurnTimeValue));
                put(u"TurnsTimeDomain", u"FieldOutput", d.path);
                break;
            }
        }
        for (const STimeDomainDef& d : s.GetTimeDomains()) {
            if (d.attribute == u"oneway" && !d.path.empty()) {
                put(u"OneWaysTimeDomain", u"Enable", u"Yes");
                put(u"OneWaysTimeDomain", u"Table", s.Text(kOneWayTimeTable));
                put(u"OneWaysTimeDomain", u"ID", s.Text(kOneWayTimeId));
                put(u"OneWaysTimeDomain", u"FieldID", s.Text(kOneWayTimeId));
                put(u"OneWaysTimeDomain", u"FieldSeqN", s.Text(kOneWayTimeSeq));
                put(u"OneWaysTimeDomain", u"FieldTimeDom", s.Text(kOneWayTimeDomain));
                put(u"OneWaysTimeDomain", u"FieldValue", s.Text(kOneWayTimeValue));
                put(u"OneWaysTimeDomain", u"Output", d.path);
                break;
            }
        }

        // Time zones: a template found in its styles file, else the
        // direct tables.
        const STimeZoneRecord& zoneRecord = s.GetTimeZoneRecord();
        std::u16string mappingPath, zonesPath;
        // A style that is found takes precedence even when the direct tables are set, and only the
        // direct form writes CalculatorType.
        if (FindTimeZoneStyle(zoneRecord, mappingPath, zonesPath)) {
            put(u"TimeZones", u"ZonesPath", zonesPath);
            put(u"TimeZones", u"MappingPath", mappingPath);
            put(u"TimeZones", u"Output", zoneRecord.outputName);
            int f = 0;
            for (const std::u16string& field : zoneRecord.fields) put(u"TimeZones", u"Field" + Decimal(++f), field);
        } else if (!s.Text(kZoneFile1).empty() && !s.Text(kZoneFile2).empty() && !s.Text(kZoneTable).empty()) {
            put(u"TimeZones", u"CalculatorType", u"DirectObjectID");
            // The numbering is crossed: the second file goes to ZonesPath, the first to
            // MappingPath.
            put(u"TimeZones", u"ZonesPath", s.Text(kZoneFile2));
            put(u"TimeZones", u"MappingPath", s.Text(kZoneFile1));
            put(u"TimeZones", u"Output", s.Text(kZoneTable));
        }

        // Extra network fields, then the direction fields, close the list.
        for (const SNetworkAttribute& a : s.GetNetworkAttributes()) carry(a.value);
        carry(fromTo);
        carry(toFrom);
        // Nothing may be added to the list after this: the generalizers and the field type list
        // have to name the same fields in the same order.
        UniqueUpperNames(carried);

        // Levels.
        put(u"Level", u"1Filter", u"");
        put(u"Level", u"1Generalizer", u"");
        const std::u16string generalizer = BuildGeneralizerCondition(carried);
        for (int i = 0; i < filters; ++i) {
            const std::u16string n = Decimal(i + 2);
            // The builder's record filter takes constants in double quotes only.
            std::u16string filter;
            // An empty filter stays empty, because the converter reports false for it and that
            // would end the run.
            if (!s.GetLevelFilter(i).empty() && !ConvertLevelFilter(s.GetLevelFilter(i), filter)) fail();
            put(u"Level", n + u"Filter", filter);
            put(u"Level", n + u"Generalizer", generalizer);
            // A pair of empty names would name no field of the streets.
            put(u"Level", n + u"PairFields",
                fromTo.empty() || toFrom.empty() ? u"" : u"\"" + fromTo + u"\":\"" + toFrom + u"\"");
        }

        // The time field: warnings, then its type and width.
        if (timeUnit && !speedField.empty()) {
            bool inCarried = false;
            for (const std::u16string& c : carried)
                if (SameName(c, speedField)) inCarried = true;
            const bool clash = SameName(speedField, oneWay) || SameName(speedField, s.Text(kTurnsId)) ||
                               SameName(speedField, s.Text(kElevationFrom)) || SameName(speedField, s.Text(kElevationTo));
            // A time field outside the carried list, or one that doubles as another key field,
            // draws a warning when there are levels above the first; the run goes on.
            if (filters > 0 && (!inCarried || clash) && messages) messages(236, speedField);
            int kind = 0, width = 0;
            if (!info || !info(speedField, &kind, &width) || kind < 1 || kind > 4) fail();
            put(u"FieldNames", u"TimeFieldType", Decimal(kind));
            put(u"FieldNames", u"TimeFieldLenght", Decimal(width));
        }

        std::u16string fieldList;
        // This fails when a carried field has no usable type; the message goes out before the
        // exception, since the handler below reports only false.
        if (!BuildFieldTypeList(carried, info, fieldList)) {
            if (messages) messages(1, s.Text(kOutputPath));
            fail();
        }
        put(u"Main", u"Fields", fieldList);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace netcfg
