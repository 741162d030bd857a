/*
 * Fills the two settings objects of a routing build, creates them and classifies cost-unit names.
 * Single texts of the build settings live in one array indexed by EBuildText, and the grouped
 * setters are chains of SetText calls on it. The setters defined here turn a lack of memory into
 * false; a chain stops at its first failure, and the texts stored before that stay changed. The
 * unit table at the end is independent of both objects.
 */
#include "engine/network/config/settings/BuildSettings.h"

#include <new>

namespace netcfg {

// Gives each text its getter slot and a readable name. The rows stand in enum order, so a text's
// value is also its row index, and a new EBuildText entry needs its row at the same position. The
// array size catches a surplus row at compile time, but a forgotten one would leave an empty last
// row with a null name.
const std::array<SBuildTextSlot, kBuildTextCount> kBuildSettingsTextSlots = {{
    {kOutputPath, 5, "output path"},
    {kGeometryField, 5, "geometry field"},
    {kObjectIdField, 6, "object-id field"},
    {kMetaVendor, 7, "Vendor"},
    {kMetaProductName, 7, "ProductName"},
    {kMetaProductVersion, 7, "ProductVersion"},
    {kMetaGeography, 7, "Geography"},
    {kMetaDescription, 7, "Description"},
    {kMetaTime, 7, "Time"},
    {kDistanceUnit, 10, "distance unit"},
    {kSpeedField, 11, "speed field"},
    {kSpeedUnit, 11, "speed unit"},
    {kSpeedClassField, 11, "speed-class field"},
    {kSpeedClassUnit, 11, "speed-class unit"},
    {kElevationFrom, 12, "elevation from-field"},
    {kElevationTo, 12, "elevation to-field"},
    {kTurnsTable, 13, "turns table"},
    {kTurnsId, 13, "turns ID"},
    {kTurnsSeq, 13, "turns SEQN"},
    {kTurnsStreet, 13, "turns STREETID"},
    {kTurnsDir, 13, "turns DIR"},
    {kTurnTimeTable, 14, "turn time-domain table"},
    {kTurnTimeId, 14, "turn time-domain ID"},
    {kTurnTimeSeq, 14, "turn time-domain SEQN"},
    {kTurnTimeDomain, 14, "turn time-domain TDOMAIN"},
    {kTurnTimeValue, 14, "turn time-domain VALUE"},
    {kOneWayField, 15, "one-way field"},
    {kOneWayFromTo, 15, "one-way from-to value"},
    {kOneWayToFrom, 15, "one-way to-from value"},
    {kOneWayOpened, 15, "one-way opened value"},
    {kOneWayClosed, 15, "one-way closed value"},
    {kNotRoutable, 15, "junction-builder disabler"},
    {kOneWayTimeTable, 16, "one-way time-domain table"},
    {kOneWayTimeId, 16, "one-way time-domain ID"},
    {kOneWayTimeSeq, 16, "one-way time-domain SEQN"},
    {kOneWayTimeDomain, 16, "one-way time-domain TDOMAIN"},
    {kOneWayTimeValue, 16, "one-way time-domain VALUE"},
    {kLengthUnits, 17, "length-cost units"},
    {kLengthValue, 17, "length-cost value"},
    {kTimeUnits, 18, "time-cost units"},
    {kTimeValue, 18, "time-cost value"},
    {kNetworkFolder, 19, "network folder name"},
    {kDirFromToField, 4, "direction from-to field"},
    {kDirToFromField, 4, "direction to-from field"},
    {kZoneFile1, 2, "time-zone file 1"},
    {kZoneFile2, 2, "time-zone file 2"},
    {kZoneTable, 2, "time-zones table"},
}};

namespace {
// GetLevelFilter returns a reference, so its empty answer must be an object that outlives the
// call.
const std::u16string kEmpty;

// Runs f and reports false when memory runs out. Other exceptions pass through to the caller.
template <class F>
bool Guard(F&& f) {
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

bool CRoutingBuildSettings::SetText(EBuildText t, const std::u16string& value) {
    // SetMetaData and SetFive compute their slots by casting an int to the enum, so the range is
    // checked before the value becomes an array index. kBuildTextCount itself is no slot.
    if (t < 0 || t >= kBuildTextCount) return false;
    return Guard([&] { m_texts[static_cast<std::size_t>(t)] = value; });
}

bool CRoutingBuildSettings::SetStringTriple(const std::u16string& a, const std::u16string& b, const std::u16string& c) {
    return SetText(kZoneFile1, a) && SetText(kZoneFile2, b) && SetText(kZoneTable, c);
}

bool CRoutingBuildSettings::SetDirectionOnSign(const std::u16string& fromTo, const std::u16string& toFrom,
                                               const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    // The && order matters: the entries are replaced after both field names have been stored.
    return SetText(kDirFromToField, fromTo) && SetText(kDirToFromField, toFrom) && Guard([&] { m_dirEntries = entries; });
}

bool CRoutingBuildSettings::SetNameFields(const std::vector<std::pair<std::u16string, std::u16string>>& list) {
    return Guard([&] { m_nameFields = list; });
}

bool CRoutingBuildSettings::SetStringPair(const std::u16string& path, const std::u16string& geometry) {
    return SetText(kOutputPath, path) && SetText(kGeometryField, geometry);
}

bool CRoutingBuildSettings::SetMetaData(const std::array<std::u16string, 6>& texts) {
    // Relies on the six metadata texts standing together in the enum from kMetaVendor on. Index 3
    // lands on kMetaGeography, so the caller's array must use the enum's order.
    for (int i = 0; i < 6; ++i)
        if (!SetText(static_cast<EBuildText>(kMetaVendor + i), texts[static_cast<std::size_t>(i)])) return false;
    return true;
}

// An index below 0 or past the last filter gives the empty text. The reference to a real filter
// holds until the filter list changes.
const std::u16string& CRoutingBuildSettings::GetLevelFilter(int i) const {
    return i >= 0 && i < GetLevelFilterCount() ? m_levelFilters[static_cast<std::size_t>(i)] : kEmpty;
}

bool CRoutingBuildSettings::SetSpeeds(const std::u16string& speedField, const std::u16string& speedUnit,
                                      const std::u16string& classField, const std::u16string& classUnit,
                                      const std::vector<SSpeedClass>& classes, int extra) {
    m_speedExtra = extra;
    // An empty class list clears the flag again, so HasSpeedClasses tells whether the latest call
    // brought at least one class.
    m_speedClassesSet = !classes.empty();
    return SetText(kSpeedField, speedField) && SetText(kSpeedUnit, speedUnit) && SetText(kSpeedClassField, classField) &&
           SetText(kSpeedClassUnit, classUnit) && Guard([&] { m_speedClasses = classes; });
}

bool CRoutingBuildSettings::SetElevationFields(const std::u16string& from, const std::u16string& to) {
    return SetText(kElevationFrom, from) && SetText(kElevationTo, to);
}

namespace {
// Stores a table name in slot `first` and its four field names in the four slots after it. For
// kTurnsTable the fields go to kTurnsId, kTurnsSeq, kTurnsStreet and kTurnsDir. Each such group
// must therefore stay five consecutive enum entries; an entry inserted inside a group would send
// the later fields to the wrong slots.
bool SetFive(CRoutingBuildSettings& s, EBuildText first, const std::u16string& table,
             const std::array<std::u16string, 4>& fields) {
    if (!s.SetText(first, table)) return false;
    for (int i = 0; i < 4; ++i)
        if (!s.SetText(static_cast<EBuildText>(first + 1 + i), fields[static_cast<std::size_t>(i)])) return false;
    return true;
}
}  // namespace

bool CRoutingBuildSettings::SetTurnsTable(const std::u16string& table, const std::array<std::u16string, 4>& fields) {
    return SetFive(*this, kTurnsTable, table, fields);
}
// The fields are expected in the order ID, SEQN, TDOMAIN, VALUE. SetOneWayTimeDomain takes the
// same order but has its own five slots, so the two tables do not overwrite each other.
bool CRoutingBuildSettings::SetTurnTimeDomain(const std::u16string& table, const std::array<std::u16string, 4>& fields) {
    return SetFive(*this, kTurnTimeTable, table, fields);
}
bool CRoutingBuildSettings::SetOneWayTimeDomain(const std::u16string& table, const std::array<std::u16string, 4>& fields) {
    return SetFive(*this, kOneWayTimeTable, table, fields);
}

bool CRoutingBuildSettings::SetOneWays(const std::u16string& field, const std::u16string& fromTo,
                                       const std::u16string& toFrom, const std::u16string& opened,
                                       const std::u16string& closed, const std::u16string& notRoutable) {
    return SetText(kOneWayField, field) && SetText(kOneWayFromTo, fromTo) && SetText(kOneWayToFrom, toFrom) &&
           SetText(kOneWayOpened, opened) && SetText(kOneWayClosed, closed) && SetText(kNotRoutable, notRoutable);
}

// This is the length-cost pair and SetValueFieldPair2 the time-cost pair. Neither looks at the
// unit text, so swapped calls would go unnoticed here.
bool CRoutingBuildSettings::SetValueFieldPair(const std::u16string& units, const std::u16string& value) {
    return SetText(kLengthUnits, units) && SetText(kLengthValue, value);
}
bool CRoutingBuildSettings::SetValueFieldPair2(const std::u16string& units, const std::u16string& value) {
    return SetText(kTimeUnits, units) && SetText(kTimeValue, value);
}

bool CDrivingDirectionsSettings::SetShields(const std::u16string& typeField, const std::u16string& numberField,
                                            const std::vector<std::pair<std::u16string, std::u16string>>& rows,
                                            bool hasRows) {
    return Guard([&] {
        m_shieldType = typeField;
        m_shieldNumber = numberField;
        m_shieldRows = rows;
        // Stored as the caller gives it, not derived from the rows, so an empty list that was
        // supplied can be told from no list.
        m_hasShieldRows = hasRows;
    });
}

bool CDrivingDirectionsSettings::SetExits(const std::u16string& path, const std::u16string& format) {
    return Guard([&] {
        m_exitsPath = path;
        m_exitsFormat = format;
    });
}

bool CDrivingDirectionsSettings::SetSignposts(const SSignpostSettings& signposts) {
    return Guard([&] {
        m_signposts = signposts;
        // Set after the copy, so when the first copy fails GetSignposts still answers false.
        m_signpostsSet = true;
    });
}

// Leaves `out` untouched until signposts have been set. After that the caller gets its own copy,
// which later setter calls do not change.
bool CDrivingDirectionsSettings::GetSignposts(SSignpostSettings& out) const {
    if (!m_signpostsSet) return false;
    out = m_signposts;
    return true;
}

// Running out of memory gives false; any other exception from the construction reaches the caller.
bool CreateRoutingBuildSettings(CMyUnkPtr<CRoutingBuildSettings>& out) {
    try {
        CreateCounted<CRoutingBuildSettings>(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CreateDrivingDirectionsSettings(CMyUnkPtr<CDrivingDirectionsSettings>& out) {
    try {
        CreateCounted<CDrivingDirectionsSettings>(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {
// The position carries the meaning: ClassifyCostUnit takes entries 0 to 14 as speed units and 15
// to 17 as time units. The reserved names hold the time units at 15, so inserting, removing or
// reordering a name changes both the class and the reported index.
constexpr const char16_t* kCostUnits[18] = {
    u"undefined", u"miles_per_hour", u"kilometers_per_hour", u"meters_per_second", u"feet_per_second",
    u"nautical_miles_per_hour", u"Reserved1", u"Reserved2", u"Reserved3", u"Reserved4", u"Reserved5",
    u"Reserved6", u"Reserved7", u"Reserved8", u"Reserved9", u"seconds", u"minutes", u"hours"};

// Folds A to Z and nothing else, so the result does not depend on the locale. Neither pointer may
// be null.
bool AsciiEqualsNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
        // Both characters are equal here, so a zero means both texts ended together. "hour"
        // against "hours" has already failed, with 0 against 's'.
        if (x == 0) return true;
    }
}
}  // namespace

// "Minutes" matches entry 16, which is not below 15 but below 18, and gives 1; "miles_per_hour" is
// entry 1 and gives 2. "undefined" and the reserved names also give 2, so a caller that must tell
// them apart needs the index. A null name skips the loop and gives 0 with index 18, like an
// unknown one.
int ClassifyCostUnit(const char16_t* name, int* index) {
    int found = 18;
    for (int i = 0; name && i < 18; ++i)
        if (AsciiEqualsNoCase(name, kCostUnits[i])) {
            found = i;
            break;
        }
    if (index) *index = found;
    return found < 15 ? 2 : found < 18 ? 1 : 0;
}

}  // namespace netcfg
