// The two settings objects of a routing build: filled through plain
// setters by the routing extension, read by the build task, the parameter
// writer and the descriptor writer through their getters. Before its
// setter a getter answers the empty value (empty texts, empty lists, 0).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

namespace netcfg {

using TextList = std::vector<std::u16string>;

// {name, usage type, data type, units, value, default}.
struct SNetworkAttribute {
    std::u16string name, usageType, dataType, units, value, defaultValue;
    bool operator==(const SNetworkAttribute&) const = default;
};

// {attribute, element type, path, fourth text}; as coordinate fields
// {from x, from y, to x, to y}.
struct STimeDomainDef {
    std::u16string attribute, elementType, path, fourth;
    bool operator==(const STimeDomainDef&) const = default;
};

// Time-zone source: template group and name, fields, styles file, output.
struct STimeZoneRecord {
    std::u16string templateGroup, templateName;
    TextList fields;
    std::u16string stylesFile, outputName;
    bool operator==(const STimeZoneRecord&) const = default;
    bool Complete() const {
        return !templateGroup.empty() && !templateName.empty() && !fields.empty() && !stylesFile.empty() &&
               !outputName.empty();
    }
};

// A speed class: description, lower and upper class value, speed.
struct SSpeedClass {
    std::u16string description, from, to, speed;
    bool operator==(const SSpeedClass&) const = default;
};

// A restriction attribute row: name, data type, usage type, value, null
// value, descriptor text.
struct SAttributeRow {
    std::u16string name, dataType, usageType, value, nullValue, descriptor;
    bool operator==(const SAttributeRow&) const = default;
};

// The untyped text slots of the build settings, one row each in
// kBuildSettingsTextSlots.
enum EBuildText : int {
    kOutputPath,        // slot 5: output (or source) path
    kGeometryField,     // slot 5: shape field
    kObjectIdField,     // slot 6
    kMetaVendor,        // slot 7, six texts
    kMetaProductName,
    kMetaProductVersion,
    kMetaGeography,
    kMetaDescription,
    kMetaTime,
    kDistanceUnit,      // slot 10
    kSpeedField,        // slot 11: speed (or time) field
    kSpeedUnit,         //          its unit
    kSpeedClassField,   //          the speed-class field
    kSpeedClassUnit,    //          unit of the class speeds
    kElevationFrom,     // slot 12
    kElevationTo,
    kTurnsTable,        // slot 13
    kTurnsId, kTurnsSeq, kTurnsStreet, kTurnsDir,
    kTurnTimeTable,     // slot 14
    kTurnTimeId, kTurnTimeSeq, kTurnTimeDomain, kTurnTimeValue,
    kOneWayField,       // slot 15
    kOneWayFromTo, kOneWayToFrom, kOneWayOpened, kOneWayClosed, kNotRoutable,
    kOneWayTimeTable,   // slot 16
    kOneWayTimeId, kOneWayTimeSeq, kOneWayTimeDomain, kOneWayTimeValue,
    kLengthUnits,       // slot 17: the length-cost pair {units, value}
    kLengthValue,
    kTimeUnits,         // slot 18: the time-cost pair {units, value}
    kTimeValue,
    kNetworkFolder,     // slot 19
    kDirFromToField,    // slot 4
    kDirToFromField,
    kZoneFile1,         // slot 2
    kZoneFile2,
    kZoneTable,
    kBuildTextCount
};

struct SBuildTextSlot {
    EBuildText text;
    int slot;
    const char* name;
};
extern const std::array<SBuildTextSlot, kBuildTextCount> kBuildSettingsTextSlots;

class CRoutingBuildSettings {
public:
    CRoutingBuildSettings() = default;
    virtual ~CRoutingBuildSettings() = default;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }
    CRoutingBuildSettings(const CRoutingBuildSettings&) = delete;
    CRoutingBuildSettings& operator=(const CRoutingBuildSettings&) = delete;

    const std::u16string& Text(EBuildText t) const { return m_texts[static_cast<std::size_t>(t)]; }
    bool SetText(EBuildText t, const std::u16string& value);

    bool SetNetworkAttributes(const std::vector<SNetworkAttribute>& list) { m_networkAttributes = list; return true; }
    bool SetTimeZoneRecord(const STimeZoneRecord& record) { m_timeZone = record; return true; }
    bool SetStringTriple(const std::u16string& a, const std::u16string& b, const std::u16string& c);
    bool SetTimeDomains(const std::vector<STimeDomainDef>& list) { m_timeDomains = list; return true; }
    bool SetDirectionOnSign(const std::u16string& fromTo, const std::u16string& toFrom,
                            const std::vector<std::pair<std::u16string, std::u16string>>& entries);
    bool SetStringPair(const std::u16string& path, const std::u16string& geometry);
    bool SetObjectIdField(const std::u16string& field) { return SetText(kObjectIdField, field); }
    bool SetMetaData(const std::array<std::u16string, 6>& texts);
    bool AddLevelFilter(const std::u16string& filter) { m_levelFilters.push_back(filter); return true; }
    void ClearLevelFilters() { m_levelFilters.clear(); }
    bool SetDistanceUnit(const std::u16string& unit) { return SetText(kDistanceUnit, unit); }
    bool SetSpeeds(const std::u16string& speedField, const std::u16string& speedUnit, const std::u16string& classField,
                   const std::u16string& classUnit, const std::vector<SSpeedClass>& classes, int extra);
    bool SetElevationFields(const std::u16string& from, const std::u16string& to);
    bool SetTurnsTable(const std::u16string& table, const std::array<std::u16string, 4>& fields);
    bool SetTurnTimeDomain(const std::u16string& table, const std::array<std::u16string, 4>& fields);
    bool SetOneWays(const std::u16string& field, const std::u16string& fromTo, const std::u16string& toFrom,
                    const std::u16string& opened, const std::u16string& closed, const std::u16string& notRoutable);
    bool SetOneWayTimeDomain(const std::u16string& table, const std::array<std::u16string, 4>& fields);
    bool SetValueFieldPair(const std::u16string& units, const std::u16string& value);
    bool SetValueFieldPair2(const std::u16string& units, const std::u16string& value);
    bool SetNetworkFolderName(const std::u16string& name) { return SetText(kNetworkFolder, name); }
    bool SetFieldPairs(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) { m_fieldPairs = pairs; return true; }
    bool AddAttributeRow(const SAttributeRow& row) { m_attributeRows.push_back(row); return true; }
    bool SetTextList(const TextList& list) { m_lengthFields = list; m_lengthFieldsSet = true; return true; }
    bool SetNetworkParams(const std::vector<STimeDomainDef>& list) { m_networkParams = list; return true; }
    // {key, field} pairs of the street name parts ("prefix", "name1", ...);
    // replaces the list. No getter slot: the locator setup reads it.
    bool SetNameFields(const std::vector<std::pair<std::u16string, std::u16string>>& list);

    // Getters by slot (0 .. 25).
    std::vector<SNetworkAttribute> GetNetworkAttributes() const { return m_networkAttributes; }    // 0
    const STimeZoneRecord& GetTimeZoneRecord() const { return m_timeZone; }                        // 1
    std::vector<STimeDomainDef> GetTimeDomains() const { return m_timeDomains; }                   // 3
    const std::vector<std::pair<std::u16string, std::u16string>>& GetDirectionEntries() const { return m_dirEntries; }  // 4
    int GetLevelFilterCount() const { return static_cast<int>(m_levelFilters.size()); }           // 8
    const std::u16string& GetLevelFilter(int i) const;                                            // 9
    const std::vector<SSpeedClass>& GetSpeedClasses() const { return m_speedClasses; }             // 11
    bool HasSpeedClasses() const { return m_speedClassesSet; }
    int GetSpeedExtra() const { return m_speedExtra; }
    const std::vector<std::pair<std::u16string, std::u16string>>& GetFieldPairs() const { return m_fieldPairs; }  // 20
    int GetAttributeRowCount() const { return static_cast<int>(m_attributeRows.size()); }         // 21
    const std::vector<SAttributeRow>& GetAttributeRows() const { return m_attributeRows; }          // 22
    bool GetTextList(TextList& out) const { out = m_lengthFields; return m_lengthFieldsSet; }      // 24
    std::vector<STimeDomainDef> GetNetworkParams() const { return m_networkParams; }               // 25
    const std::vector<std::pair<std::u16string, std::u16string>>& GetNameFields() const { return m_nameFields; }

private:
    CMyUnkMember<CRoutingBuildSettings> m_member{this, FALSE};
    std::array<std::u16string, kBuildTextCount> m_texts;
    std::vector<SNetworkAttribute> m_networkAttributes;
    STimeZoneRecord m_timeZone;
    std::vector<STimeDomainDef> m_timeDomains;
    std::vector<std::pair<std::u16string, std::u16string>> m_dirEntries;
    TextList m_levelFilters;
    std::vector<SSpeedClass> m_speedClasses;
    bool m_speedClassesSet = false;
    int m_speedExtra = 0;
    std::vector<std::pair<std::u16string, std::u16string>> m_fieldPairs;
    std::vector<SAttributeRow> m_attributeRows;
    TextList m_lengthFields;
    bool m_lengthFieldsSet = false;
    std::vector<STimeDomainDef> m_networkParams;
    std::vector<std::pair<std::u16string, std::u16string>> m_nameFields;
};

// Signpost settings of the driving directions (slot 4).
struct SSignpostSettings {
    std::u16string signsTable;
    TextList signsFields;
    std::u16string segmentsTable;
    TextList segmentsFields;
    std::u16string objectIdField;
};

class CDrivingDirectionsSettings {
public:
    CDrivingDirectionsSettings() = default;
    virtual ~CDrivingDirectionsSettings() = default;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }
    CDrivingDirectionsSettings(const CDrivingDirectionsSettings&) = delete;
    CDrivingDirectionsSettings& operator=(const CDrivingDirectionsSettings&) = delete;

    bool SetShields(const std::u16string& typeField, const std::u16string& numberField,
                    const std::vector<std::pair<std::u16string, std::u16string>>& rows, bool hasRows);
    bool SetCrossAdminBorder(const std::u16string& field) { m_stateField = field; return true; }
    bool SetExits(const std::u16string& path, const std::u16string& format);
    bool SetRoadClassValues(const std::array<std::u16string, 4>& values) { m_roadClasses = values; return true; }
    bool SetSignposts(const SSignpostSettings& signposts);
    bool SetSignpostsHref(const std::u16string& href) { m_signpostsHref = href; return true; }

    const std::u16string& ShieldTypeField() const { return m_shieldType; }        // 0
    const std::u16string& ShieldNumberField() const { return m_shieldNumber; }
    bool HasShieldRows() const { return m_hasShieldRows; }
    const std::vector<std::pair<std::u16string, std::u16string>>& ShieldRows() const { return m_shieldRows; }
    const std::u16string& StateField() const { return m_stateField; }             // 1
    const std::u16string& ExitsPath() const { return m_exitsPath; }               // 2
    const std::u16string& ExitsFormat() const { return m_exitsFormat; }
    const std::array<std::u16string, 4>& RoadClassValues() const { return m_roadClasses; }  // 3
    bool GetSignposts(SSignpostSettings& out) const;                              // 4: false until set
    const std::u16string& SignpostsHref() const { return m_signpostsHref; }       // 5

private:
    CMyUnkMember<CDrivingDirectionsSettings> m_member{this, FALSE};
    std::u16string m_shieldType, m_shieldNumber;
    std::vector<std::pair<std::u16string, std::u16string>> m_shieldRows;
    bool m_hasShieldRows = false;
    std::u16string m_stateField, m_exitsPath, m_exitsFormat;
    std::array<std::u16string, 4> m_roadClasses;
    bool m_signpostsSet = false;
    SSignpostSettings m_signposts;
    std::u16string m_signpostsHref;
};

// Factories: a new object with one reference in `out`.
bool CreateRoutingBuildSettings(CMyUnkPtr<CRoutingBuildSettings>& out);
bool CreateDrivingDirectionsSettings(CMyUnkPtr<CDrivingDirectionsSettings>& out);

// 2 for a speed unit (the first 15 entries of the cost-unit table), 1 for
// a time unit ("seconds", "minutes", "hours"), 0 otherwise; the entry index
// (18 when none) in *index.
int ClassifyCostUnit(const char16_t* name, int* index = nullptr);

}  // namespace netcfg
