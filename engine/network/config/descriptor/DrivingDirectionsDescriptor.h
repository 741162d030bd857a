// The driving-directions section ("dd:DrivingDirections") of a network
// descriptor file: tables, attribute mapping, landmarks, road-group filters
// and locales. Checks and href rules as for the network part.
#pragma once

#include <string>
#include <vector>

#include "engine/network/config/descriptor/NetworkDescriptor.h"

namespace netcfg {

struct SLandmark {
    std::u16string type;
    std::vector<SStringPair> params;
};

struct SLocale {
    std::u16string language;
    std::u16string country;
    bool hasMapping = false;
    std::vector<SStringPair> mapping;
    bool hasLandmarks = false;
    std::vector<SLandmark> landmarks;
};

// Road classes of GetRoadGroupFilter; 3 has no road group.
enum ERoadClass : LONG { kRoadRamp = 0, kRoadFerry = 1, kRoadHighway = 2, kRoadRoundabout = 4 };

class CDrivingDirectionsDescriptor {
public:
    CDrivingDirectionsDescriptor() = default;
    virtual ~CDrivingDirectionsDescriptor() = default;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }
    CDrivingDirectionsDescriptor(const CDrivingDirectionsDescriptor&) = delete;
    CDrivingDirectionsDescriptor& operator=(const CDrivingDirectionsDescriptor&) = delete;

    void Load(LPCWSTR path);
    void LoadTree(const CDescriptorTree& tree, LPCWSTR path);

    // Queries: false (outputs unchanged) when nothing matches; names are
    // compared without regard to case.
    bool GetTablePath(const char16_t* id, LPCWSTR* path) const;
    bool GetAttributeMapping(const char16_t* name, LPCWSTR* value) const;
    // The stored filter with its text constants in double quotes (the
    // condition parser's form, escapes rewritten).
    bool GetRoadGroupFilter(LONG roadClass, LPCWSTR* filter) const;
    bool FindLandmark(const char16_t* type, int* index) const;
    bool GetLandmarkParamCount(const char16_t* type, int* count) const;
    bool GetLandmarkParam(const char16_t* type, int j, LPCWSTR* name, LPCWSTR* value) const;
    bool GetLandmarkParamValue(const char16_t* type, const char16_t* name, LPCWSTR* value) const;

    const std::vector<SStringPair>& Tables() const { return m_tables; }
    const std::vector<SStringPair>& Mapping() const { return m_mapping; }
    const std::vector<SLandmark>& Landmarks() const { return m_landmarks; }
    const std::vector<SStringPair>& RoadGroups() const { return m_roadGroups; }
    const std::vector<SLocale>& Locales() const { return m_locales; }

private:
    void ReadLandmarks(const CDescriptorTree& tree, int element, std::vector<SLandmark>& out);

    CMyUnkMember<CDrivingDirectionsDescriptor> m_member{this, FALSE};
    std::u16string m_path;
    std::vector<SStringPair> m_tables;
    std::vector<SStringPair> m_mapping;
    std::vector<SLandmark> m_landmarks;
    std::vector<SStringPair> m_roadGroups;  // {group id, filter as stored}
    std::vector<SStringPair> m_conditions;  // {group id, filter with double quotes}
    std::vector<SLocale> m_locales;
};

}  // namespace netcfg
