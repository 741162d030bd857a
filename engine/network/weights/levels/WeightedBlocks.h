// The weight names a level's derived attributes read, and the attribute
// block that computes those attributes from the level's source records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/GroupTable.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"

// The names of the level's weights in their order.
class CWeightNameList {
public:
    CWeightNameList() = default;
    explicit CWeightNameList(std::vector<std::u16string> names) : m_names(std::move(names)) {}
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_names.size()); }
    const std::u16string& GetName(std::uint32_t i) const { return m_names.at(i); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CWeightNameList> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
};

// Number of derived attributes: 8 with at least one weight name, else 6
// (no "Time" and "Time2").
inline std::uint32_t DerivedAttributeCount(std::uint32_t weightNames) { return weightNames > 0 ? 8 : 6; }

// One block of source records read as the derived attributes: 0-3 the ends'
// coordinates, 4 and 5 the bearings at the two ends, 6 and 7 the times of
// "Length" and "Length2" at the road group's speed, then the weights.
class CWeightedAttributeBlock final : public CCachedBlock {
public:
    CWeightedAttributeBlock(CMyUnkPtr<netweights::CAttributeBlockReader> reader, CMyUnkPtr<CGroupTable> groups,
                            CMyUnkPtr<CWeightNameList> names);

    // Attribute a of the record at position p; false when it cannot be
    // read. *isNull is set for a bearing between equal points.
    bool GetValue(std::uint32_t p, std::uint32_t a, float* value, int* isNull);

protected:
    // Finds every weight name among the block's fields (the plain exception
    // for one it lacks), then loads the records.
    void Load() override;
    void Unload() override;

private:
    bool Point(std::uint32_t p, bool last, std::int32_t point[2]);
    bool TimeForLength(std::uint32_t p, bool second, float* value);

    CMyUnkPtr<netweights::CAttributeBlockReader> m_reader;
    CMyUnkPtr<CGroupTable> m_groups;
    CMyUnkPtr<CWeightNameList> m_names;
    std::vector<std::uint32_t> m_fields;  // the reader's field of each weight name
    int m_length = -1, m_length2 = -1, m_roadGroup = -1;  // weight indexes, -1 absent
};

// Bearing in degrees [0, 360) from p to q, clockwise from the y axis; 0
// with *isNull 1 for equal points.
float Bearing(const std::int32_t p[2], const std::int32_t q[2], int* isNull);
