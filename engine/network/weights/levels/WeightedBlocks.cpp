/*
 * Computes a level's derived edge attributes from its source records. Loading matches each weight
 * name to a field of the block and notes which weights are the lengths and the road group. After
 * that GetValue takes coordinates and bearings from the record's shape, times from length and
 * group speed, and the remaining attributes straight from the matched fields. The field matches
 * are made anew at each load.
 */
#include "engine/network/weights/levels/WeightedBlocks.h"

#include <cmath>
#include <numbers>

#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

CWeightedAttributeBlock::CWeightedAttributeBlock(CMyUnkPtr<netweights::CAttributeBlockReader> reader,
                                                 CMyUnkPtr<CGroupTable> groups, CMyUnkPtr<CWeightNameList> names)
    : m_reader(std::move(reader)), m_groups(std::move(groups)), m_names(std::move(names)) {}

void CWeightedAttributeBlock::Load() {
    m_fields.clear();
    // These are indexes into the weight names, not reader fields; m_fields translates them. They
    // are reset because a block can be loaded again after an unload.
    m_length = m_length2 = m_roadGroup = -1;
    const std::uint32_t count = m_names ? m_names->GetCount() : 0;
    const std::uint32_t fields = m_reader->GetFieldCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::u16string& name = m_names->GetName(i);
        std::uint32_t j = 0;
        for (; j < fields; ++j) {
            char16_t buffer[64];
            if (!m_reader->GetFieldName(j, buffer, 64)) AfxThrowPlainException();
            if (WideStrCompareNoCase(name.c_str(), buffer) == 0) break;
        }
        if (j == fields) AfxThrowPlainException();
        m_fields.push_back(j);
        if (WideStrCompareNoCase(name.c_str(), u"Length") == 0) m_length = static_cast<int>(i);
        else if (WideStrCompareNoCase(name.c_str(), u"RoadGroup") == 0) m_roadGroup = static_cast<int>(i);
        else if (WideStrCompareNoCase(name.c_str(), u"Length2") == 0) m_length2 = static_cast<int>(i);
    }
    m_reader->Load();
}

void CWeightedAttributeBlock::Unload() { m_reader->Unload(); }

bool CWeightedAttributeBlock::Point(std::uint32_t p, bool last, std::int32_t point[2]) {
    CMyUnkPtr<CShapeCursor> shape;
    if (!m_reader->GetShape(p, shape)) return false;
    std::uint32_t index = 0;
    if (last) {
        std::uint32_t n = 0;
        // An empty part has no last point, and n - 1 would wrap to 4294967295.
        if (!shape->GetPartSize(0, &n) || n == 0) return false;
        index = n - 1;
    }
    return shape->GetPartPointsRange(0, index, 1, point);
}

float Bearing(const std::int32_t p[2], const std::int32_t q[2], int* isNull) {
    if (p[0] == q[0] && p[1] == q[1]) {
        *isNull = 1;
        return 0.0f;
    }
    // Passing x before y measures the angle clockwise from the y axis. From (0, 0) to (-1, 0) it
    // gives -90 degrees, which the next step turns into 270. The differences are taken as doubles
    // because two 32-bit coordinates can lie further apart than an int holds.
    double a = std::atan2(static_cast<double>(q[0]) - p[0], static_cast<double>(q[1]) - p[1]);
    if (a < 0) a += 2 * std::numbers::pi;
    return static_cast<float>(a * 360.0 / (2 * std::numbers::pi));
}

bool CWeightedAttributeBlock::TimeForLength(std::uint32_t p, bool second, float* value) {
    const int length = second ? m_length2 : m_length;
    if (m_roadGroup < 0 || !m_groups) return false;
    float g = 0;
    // A NaN would pass both range comparisons below and then be cast to an index, so values that
    // are not finite stop here.
    if (!m_reader->GetValue(p, m_fields[static_cast<std::uint32_t>(m_roadGroup)], &g) || !std::isfinite(g))
        return false;
    // The stored group is cut to a whole number: 3.7 means group 3.
    const double group = std::trunc(g);
    if (group < 0 || group >= m_groups->GetCount()) return false;
    float speed = 0;
    if (!m_groups->GetValue(static_cast<std::uint32_t>(group), &speed)) return false;
    // A group without a positive speed gets a huge time instead of a division by zero. This comes
    // before the length test, so it also answers when the level has no such length. Otherwise
    // length 500 at speed 50 gives 500 / 50 * 60 = 600.
    if (speed <= 0.0f) {
        *value = 1.0e10f;
        return true;
    }
    if (length < 0) return false;
    float l = 0;
    if (!m_reader->GetValue(p, m_fields[static_cast<std::uint32_t>(length)], &l)) return false;
    *value = static_cast<float>(static_cast<double>(l) / speed * 60.0);
    return true;
}

bool CWeightedAttributeBlock::GetValue(std::uint32_t p, std::uint32_t a, float* value, int* isNull) {
    *isNull = 0;
    const std::uint32_t derived = DerivedAttributeCount(m_names ? m_names->GetCount() : 0);
    std::int32_t pt[2];
    switch (a) {
        case 0:
        case 1:
        case 2:
        case 3:
            if (!Point(p, a >= 2, pt)) return false;
            *value = static_cast<float>(pt[a & 1]);
            return true;
        case 4:
        case 5: {
            CMyUnkPtr<CShapeCursor> shape;
            std::uint32_t n = 0;
            if (!m_reader->GetShape(p, shape) || !shape->GetPartSize(0, &n) || n < 2) return false;
            std::int32_t two[4];
            // Attribute 4 uses the first two points, looking from the first to the second.
            // Attribute 5 uses the last two, looking back from the last point, so both bearings
            // point from the end into the edge.
            if (!shape->GetPartPointsRange(0, a == 4 ? 0 : n - 2, 2, two)) return false;
            *value = a == 4 ? Bearing(two, two + 2, isNull) : Bearing(two + 2, two, isNull);
            return true;
        }
        default:
            break;
    }
    // With weight names, 6 and 7 are the times and 8 is the first weight. Without names derived is
    // 6, m_fields is empty and every number from 6 on is refused below.
    if (a < derived) return TimeForLength(p, a == 7, value);
    const std::uint32_t w = a - derived;
    if (w >= m_fields.size()) return false;
    return m_reader->GetValue(p, m_fields[w], value);
}
