// Attribute values of the level readers' tests typed per element: an
// accessor over a list (NaN a null value, an element past the list a
// failed read), also readable at a time, and a provider of named lists;
// and a network time-zone table read from a dBASE table of shifts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text/CaseCompare.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/model/tables/TimeZoneTable.h"
#include "engine/network/weights/attributes/AttributeSet.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace weightstest {

inline const float kNull = std::numeric_limits<float>::quiet_NaN();

class ValueList final : public CValueAccessorI, public CTimedValueI {
public:
    explicit ValueList(std::vector<float> v) : values(std::move(v)) {}
    bool GetValueEx(std::uint32_t e, float* value, int* isNull) override {
        ++reads;
        if (e >= values.size()) return false;
        *isNull = std::isnan(values[e]) ? 1 : 0;
        if (!*isNull) *value = values[e];
        return true;
    }
    bool GetValue(std::uint32_t e, float* value) override {
        int null = 0;
        return GetValueEx(e, value, &null) && !null;
    }
    // The value of the list, whatever the time; the time is kept.
    bool Evaluate(std::uint32_t e, const double* time, float* value, int* isNull) override {
        lastTime = *time;
        return GetValueEx(e, value, isNull);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::vector<float> values;
    double lastTime = 0;
    int reads = 0;

private:
    CMyUnkMember<ValueList> m_member{this, FALSE};
};

// Named attributes, each a ValueList. refuseAccessors makes every
// CreateAccessor fail; SelectElement answers `select` and counts its calls
// and ReleaseElement's; Refresh adds the request's name with no values
// (false for an empty name).
class ListProvider final : public CAttributeSetI {
public:
    void Add(const std::u16string& name, std::vector<float> values) {
        names.push_back(name);
        lists.emplace_back();
        CreateCounted<ValueList>(lists.back(), std::move(values));
    }
    std::uint32_t GetAttributeCount() override { return static_cast<std::uint32_t>(names.size()); }
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override {
        for (std::uint32_t k = 0; k < names.size(); ++k)
            if (WideStrCompareNoCase(names[k].c_str(), name) == 0) {
                *i = k;
                return true;
            }
        return false;
    }
    bool GetAttributeKind(std::uint32_t, std::uint32_t*) override { return false; }
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override {
        if (i >= names.size()) return false;
        *name = names[i];
        return true;
    }
    bool GetAttributeUsage(std::uint32_t, std::uint32_t*) override { return false; }
    bool GetAttributeScale(std::uint32_t, float*) override { return false; }
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override {
        if (refuseAccessors || i >= lists.size()) return false;
        out.AssignFrom(lists[i]);
        return true;
    }
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    bool SelectElement(std::uint32_t) override {
        ++selects;
        return select;
    }
    void ReleaseElement() override { ++releases; }
    bool Refresh(SAttributeRefresh& r) override {
        if (r.name.empty()) return false;
        Add(r.name, {});
        return true;
    }

    std::vector<std::u16string> names;
    std::vector<CMyUnkPtr<ValueList>> lists;
    bool refuseAccessors = false;
    bool select = true;
    int selects = 0, releases = 0;
};

// Zones with their shifts in days, through "timezones.dbf" in the folder.
inline CMyUnkPtr<CTimeZoneTable> ZoneTable(testsupport::TempDir& dir, const std::vector<std::pair<int, double>>& zones) {
    const std::string path = dir.File("timezones.dbf");
    DBFHandle dbf = DBFCreate(path.c_str());
    EXPECT_NE(dbf, nullptr);
    DBFAddField(dbf, "ZONE_ID", FTInteger, 9, 0);
    DBFAddField(dbf, "Shift", FTDouble, 19, 12);
    for (std::size_t r = 0; r < zones.size(); ++r) {
        DBFWriteIntegerAttribute(dbf, static_cast<int>(r), 0, zones[r].first);
        DBFWriteDoubleAttribute(dbf, static_cast<int>(r), 1, zones[r].second);
    }
    DBFClose(dbf);
    CMyUnkPtr<CDbfSourceTable> table;
    CreateCounted<CDbfSourceTable>(table);
    EXPECT_TRUE(table->Open(win32::FromHostPath(path).c_str(), 1000));
    CMyUnkPtr<CTimeZoneTable> out;
    CreateCounted<CTimeZoneTable>(out);
    out->ReadTable(*table.Object());
    EXPECT_EQ(out->GetCount(), zones.size());
    return out;
}

// A line of one part over its points (x, y pairs).
class PointShape final : public CShapeCursor {
public:
    explicit PointShape(std::vector<std::int32_t> p) : m_p(std::move(p)) {}
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int GetShapeType() override { return 1; }
    bool GetBox(std::int32_t[4]) override { return false; }
    bool GetMiddle(std::int32_t[2]) override { return false; }
    int GetPartCount() override { return 1; }
    bool GetPartSize(int part, std::uint32_t* count) override {
        *count = static_cast<std::uint32_t>(m_p.size() / 2);
        return part == 0;
    }
    bool GetPoint(int part, std::uint32_t i, std::int32_t point[2]) override {
        return GetPartPointsRange(part, i, 1, point);
    }
    bool GetPartPoints(int part, std::uint32_t count, std::int32_t* points) override {
        return GetPartPointsRange(part, 0, count, points);
    }
    bool GetPartPointsRange(int part, std::uint32_t first, std::uint32_t count, std::int32_t* points) override {
        if (part != 0 || 2 * (first + count) > m_p.size()) return false;
        std::copy_n(m_p.begin() + 2 * first, 2 * count, points);
        return true;
    }

private:
    CMyUnkMember<PointShape> m_member{this, FALSE};
    std::vector<std::int32_t> m_p;
};

}  // namespace weightstest
