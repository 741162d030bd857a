// Time-dependent values of elements from the records of an element-id
// table (written as a compressed routing table), walked in order with
// exception records, in the element's local time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/attributes/DirectionEvaluators.h"
#include "engine/network/weights/timedomains/TimeDomainEvaluator.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/com/variant.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/support/TempDir.h"

namespace {

using weightstest::kNull;
using weightstest::ListProvider;

// Independent time-of-day words: 10:00-14:00 holds the test's noon, 20:00-21:00
// does not; the exception bit goes on the end word.
constexpr std::uint32_t kIndependent = 0x80000000u;
constexpr std::uint32_t kNoonS = kIndependent | 10u << 6, kNoonE = 14u << 6;
constexpr std::uint32_t kEveningS = kIndependent | 20u << 6, kEveningE = 21u << 6;
constexpr std::uint32_t kException = 0x80000000u;
constexpr std::uint32_t kBadMonth = 1u << 21 | 13u << 17 | 24u << 6;  // kind 1, month 13

struct Row {
    int eid, level;
    std::uint32_t start, stop;
    int value;
};

// The rows as an element-id table (".kvr") in blocks of two records.
CMyUnkPtr<CEidIndex> Table(testsupport::TempDir& dir, const std::vector<Row>& rows) {
    const std::string shapes = dir.File("eid_src");
    SHPHandle shp = SHPCreate(shapes.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(shapes.c_str());
    EXPECT_TRUE(shp && dbf);
    for (const char* f : {"EID", "Level", "Start", "Stop", "Value"}) DBFAddField(dbf, f, FTInteger, 11, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = 13.5 + 0.001 * static_cast<double>(r), y = 52.4;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        const int values[] = {rows[r].eid, rows[r].level, static_cast<int>(rows[r].start),
                              static_cast<int>(rows[r].stop), rows[r].value};
        for (int c = 0; c < 5; ++c) DBFWriteIntegerAttribute(dbf, static_cast<int>(r), c, values[c]);
    }
    SHPClose(shp);
    DBFClose(dbf);
    shptable::Write(shptable::Load(shapes, 0x200), dir.File("eids"), 0x200, 2);
    dir.Write("eids.kvr", dir.Read("eids.kvo"));
    CMyUnkPtr<CEidIndex> index;
    CreateCounted<CEidIndex>(index);
    index->Load(dir.Win("eids.kvr"), ValueSourceMaker());
    return index;
}

double Noon() {  // 15 June 2025, 12:00
    SYSTEMTIME st{};
    st.wYear = 2025;
    st.wMonth = 6;
    st.wDay = 15;
    st.wHour = 12;
    DATE d = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &d));
    return d;
}

struct Result {
    bool ok;
    int null;
    float value;
};

Result Evaluate(CTimeDomainEvaluator& e, std::uint32_t element, double time) {
    Result r{false, -1, -1};
    r.ok = e.Evaluate(element, &time, &r.value, &r.null);
    return r;
}

const std::vector<Row> kRows = {
    // 1: a matching exception group skips both normal records after it.
    {1, 1, kNoonS, kNoonE | kException, 0}, {1, 1, kNoonS, kNoonE, 1}, {1, 1, kNoonS, kNoonE, 2},
    // 2: an exception that does not match skips nothing.
    {2, 1, kEveningS, kEveningE | kException, 0}, {2, 1, kNoonS, kNoonE, 1},
    // 3: the first matching normal record; a row of another level is passed over.
    {3, 2, kNoonS, kNoonE, 9}, {3, 1, kEveningS, kEveningE, 5}, {3, 1, kNoonS, kNoonE, 7},
    // 4: a record whose words do not parse.
    {4, 1, kBadMonth, kBadMonth, 1},
    // 6: a second exception group, after a normal record, starts afresh.
    {6, 1, kNoonS, kNoonE | kException, 0}, {6, 1, kNoonS, kNoonE, 1},
    {6, 1, kEveningS, kEveningE | kException, 0}, {6, 1, kNoonS, kNoonE, 3},
    // 8: within one group a later exception that does not match keeps the skip.
    {8, 1, kNoonS, kNoonE | kException, 0}, {8, 1, kEveningS, kEveningE | kException, 0}, {8, 1, kNoonS, kNoonE, 4},
    // 9: matches at 08:30 local time only.
    {9, 1, kIndependent | 8u << 6, 9u << 6, 6},
    // 10, 11: the bad record that the flag attribute keeps from being read.
    {10, 1, kBadMonth, kBadMonth, 1}, {11, 1, kBadMonth, kBadMonth, 1},
};

}  // namespace

TEST(TimeDomainEvaluator, RecordWalk) {
    testsupport::TempDir dir("timedomains");
    CMyUnkPtr<CTimeDomainEvaluator> e;
    CreateCounted<CTimeDomainEvaluator>(e);
    const double noon = Noon();
    EXPECT_FALSE(Evaluate(*e.Object(), 1, noon).ok);  // not initialised
    CVirtualRef<ListProvider> set(new ListProvider);
    e->Init(Table(dir, kRows), 1, u"OneWay", set.Get(), {}, 1);
    const struct {
        std::uint32_t element;
        Result want;
    } cases[] = {
        {1, {true, 1, -1}}, {2, {true, 0, 1}},  {3, {true, 0, 7}}, {4, {false, -1, -1}},
        {5, {true, 1, -1}},  // no records
        {6, {true, 0, 3}},  {8, {true, 1, -1}}, {9, {true, 1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const Result r = Evaluate(*e.Object(), c.element, noon);
        EXPECT_EQ(r.ok, c.want.ok);
        EXPECT_EQ(r.null, c.want.null);
        EXPECT_EQ(r.value, c.want.value);
    }
    // Level 2 sees only its own row of element 3.
    CMyUnkPtr<CTimeDomainEvaluator> second;
    CreateCounted<CTimeDomainEvaluator>(second);
    second->Init(Table(dir, kRows), 2, u"OneWay", nullptr, {}, 1);
    EXPECT_EQ(Evaluate(*second.Object(), 3, noon).value, 9.0f);
    EXPECT_EQ(Evaluate(*second.Object(), 1, noon).null, 1);
}

// The element's flag attribute (name + "tdflag"): 0 or null gives null
// without reading the records; the records are read in local time.
TEST(TimeDomainEvaluator, FlagAttributeAndLocalTime) {
    testsupport::TempDir dir("tdflag");
    const CMyUnkPtr<CEidIndex> records = Table(dir, kRows);
    CVirtualRef<ListProvider> set(new ListProvider);
    std::vector<float> flags(12, 1.0f);
    flags[10] = 0.0f;
    flags[11] = kNull;
    set->Add(u"OneWayTDFlag", flags);
    CMyUnkPtr<CTimeDomainEvaluator> e;
    CreateCounted<CTimeDomainEvaluator>(e);
    e->Init(records, 1, u"OneWay", set.Get(), {}, 1);
    const double noon = Noon();
    EXPECT_EQ(Evaluate(*e.Object(), 10, noon).null, 1);
    EXPECT_EQ(Evaluate(*e.Object(), 11, noon).null, 1);
    EXPECT_TRUE(Evaluate(*e.Object(), 10, noon).ok);
    EXPECT_FALSE(Evaluate(*e.Object(), 4, noon).ok);  // flag 1: the bad record is read
    EXPECT_FALSE(Evaluate(*e.Object(), 12, noon).ok);  // the flag cannot be read
    EXPECT_EQ(Evaluate(*e.Object(), 3, noon).value, 7.0f);

    // 06:30 universal time is 08:30 at +2 hours: element 9's record holds
    // then. Edge 9 is directed edge 18 for the converter.
    CVirtualRef<ListProvider> zones(new ListProvider);
    std::vector<float> ids(10, 1.0f);
    ids[3] = 99;  // a zone the table lacks
    zones->Add(u"TimeZoneID", ids);
    testsupport::TempDir tz("tdzones");
    const CMyUnkPtr<CTimeZoneTable> shifts = weightstest::ZoneTable(tz, {{1, 2.0 / 24}});
    CMyUnkPtr<CTimeZoneConverter> converter;
    CreateCounted<CTimeZoneConverter>(converter);
    ASSERT_TRUE(converter->Init(shifts, zones.Get(), nullptr));
    const double early = noon - 5.5 / 24;  // 06:30
    CMyUnkPtr<CTimeDomainEvaluator> local;
    CreateCounted<CTimeDomainEvaluator>(local);
    local->Init(records, 1, u"OneWay", nullptr, converter, 1);
    EXPECT_EQ(Evaluate(*e.Object(), 9, early).null, 1);  // without the converter: 06:30
    const Result r = Evaluate(*local.Object(), 9, early);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.null, 0);
    EXPECT_EQ(r.value, 6.0f);
    EXPECT_FALSE(Evaluate(*local.Object(), 3, early).ok);  // zone 99 unknown (its records give null)
    EXPECT_EQ(Evaluate(*e.Object(), 3, early).null, 1);
    // The second kind converts the element itself, which this converter
    // cannot.
    CMyUnkPtr<CTimeDomainEvaluator> turns;
    CreateCounted<CTimeDomainEvaluator>(turns);
    turns->Init(records, 1, u"OneWay", nullptr, converter, 2);
    EXPECT_FALSE(Evaluate(*turns.Object(), 9, early).ok);
}

TEST(TimeDomainEvaluator, FlagAttributeWithoutAccessorIsRefused) {
    testsupport::TempDir dir("tdrefuse");
    CVirtualRef<ListProvider> set(new ListProvider);
    set->Add(u"onewaytdflag", {1.0f});
    set->refuseAccessors = true;
    CMyUnkPtr<CTimeDomainEvaluator> e;
    CreateCounted<CTimeDomainEvaluator>(e);
    LONG code = 0;
    try {
        e->Init(Table(dir, kRows), 1, u"OneWay", set.Get(), {}, 1);
    } catch (CIMExceptionEx* x) {
        code = x->Code();
        x->Delete();
    }
    EXPECT_EQ(code, -16);
    EXPECT_FALSE(Evaluate(*e.Object(), 2, Noon()).ok);
}

// A time-dependent one-way as the build encodes its validity text: street
// 20 closed both ways ("Direction" 4) from 07:00 for two hours, open along
// its digitised direction only (5) on Sundays from 20:00 for two hours. The
// "OneWay" evaluators read it at a time; outside both periods it is null
// (the static "OneWay" then holds).
TEST(TimeDomainEvaluator, TimedOneWayFromTheBuildsWords) {
    std::vector<netbuild::STimeRangeWords> closed, evening;
    ASSERT_TRUE(netbuild::ParseTimeDomain(u"[(h7){h2}]", closed));
    ASSERT_TRUE(netbuild::ParseTimeDomain(u"[(t1h20){h2}]", evening));
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(evening.size(), 1u);
    testsupport::TempDir dir("tdoneway");
    CMyUnkPtr<CTimedValueI> code;
    CTimeDomainEvaluator* e = CreateCounted<CTimeDomainEvaluator>(code);
    e->Init(Table(dir, {{20, 1, closed[0].start, closed[0].end, 4}, {20, 1, evening[0].start, evening[0].end, 5}}), 1,
            u"OneWay", nullptr, {}, 1);
    CMyUnkPtr<CTimedValueI> along, against;
    CreateCounted<CTimedDirectionEvaluator>(along, code, 0u);
    CreateCounted<CTimedDirectionEvaluator>(against, code, 1u);
    const double noon = Noon();  // a Sunday
    const struct {
        double hours;  // from noon
        int null;
        float along, against;
    } cases[] = {{-4.0, 0, 0, 0}, {-3.0, 0, 0, 0}, {-2.9, 1, -1, -1}, {-5.5, 1, -1, -1},
                 {9.0, 0, 1, 0},  {10.0, 0, 1, 0}, {10.5, 1, -1, -1}, {33.0, 1, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        const double t = noon + c.hours / 24;
        float a = -1, b = -1;
        int nullA = -1, nullB = -1;
        ASSERT_TRUE(along->Evaluate(20, &t, &a, &nullA));
        ASSERT_TRUE(against->Evaluate(20, &t, &b, &nullB));
        EXPECT_EQ(nullA, c.null);
        EXPECT_EQ(nullB, c.null);
        EXPECT_EQ(a, c.along);
        EXPECT_EQ(b, c.against);
    }
}
