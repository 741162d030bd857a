/*
 * Checks that CRecordFilter sorts records into numbered classes by condition texts, first over the
 * whole road data and then in small set-ups. Prepare takes a field list and pairs of class and
 * text; the filter then reports the fields it needs, a roads::Record built from it is loaded with
 * a road, and Classify gives the class. Prepare comes first because the record is built from the
 * prepared filter.
 */
#include <gtest/gtest.h>

#include "bench/engine/expr/RoadsTable.h"

using namespace expr;
using roads::Road;

namespace {

CMyUnkPtr<CConditionFieldListI> MakeTable() {
    CMyUnkPtr<CConditionFieldListI> table;
    CreateCounted<roads::Table>(table);
    return table;
}

std::vector<std::u16string> Names(const CRecordFilter& filter) {
    std::vector<std::u16string> out;
    for (LONG i = 0; i < filter.GetFieldCount(); ++i) out.emplace_back(filter.GetFieldName(i).GetString());
    return out;
}

bool StartsWith(const std::u16string& s, const std::u16string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(RecordFilter, ClassifiesTheRoadsAsAnIndependentEvaluation) {
    ASSERT_EQ(roads::Roads().size(), 3982u);
    roads::Conditions conditions;
    // The pairs come in the order 4, 0, 2, 1, while the filter is expected to list the lowest
    // class first and the highest last.
    conditions.texts = {
        {4, u"PROV_EN = \"quebec\" AND ROAD_ BEGIN \"1\" AND NOT CLASS BETWEEN \"2\" AND \"3\""},
        {0, u"CLASS = \"4\" AND TCH = \"0\" AND ROAD_ IN (\"1\", \"2*\", \"401\")"},
        {2, u"TCH = \"1\" OR CLASS IN (\"1\", \"2\") NOT_AND PROV_EN = \"Ontario\""},
        {1, u"ROAD_ ISEMPTY \"\" NOT_AND (PROV_EN = \"Ontario\" OR CLASS >= TCH)"},
    };
    CRecordFilter filter;
    filter.Prepare(MakeTable(), conditions);
    ASSERT_EQ(filter.GetClassCount(), 4);
    EXPECT_EQ(filter.GetClassAt(0), 0);
    EXPECT_EQ(filter.GetClassAt(3), 4);
    // This is the order of first use when the texts are read by ascending class: class 0 brings
    // CLASS, TCH and ROAD_, class 1 adds PROV_EN.
    EXPECT_EQ(Names(filter), (std::vector<std::u16string>{u"CLASS", u"TCH", u"ROAD_", u"PROV_EN"}));

    // Classes are tried from the lowest up and the first hit wins, with 3 for a road that meets no
    // condition. A Quebec road 1 of class 4 with tch 0 meets both 0 and 4 and gets 0.
    auto expected = [](const Road& r) -> LONG {
        const bool road2 = StartsWith(r.road, u"2");
        if (r.roadClass == 4 && r.tch == 0 && (r.road == u"1" || road2 || r.road == u"401")) return 0;
        if (r.road.empty() && !(r.province == u"Ontario" || r.roadClass >= r.tch)) return 1;
        if (r.tch == 1 || ((r.roadClass == 1 || r.roadClass == 2) && r.province != u"Ontario")) return 2;
        if (r.province == u"Quebec" && StartsWith(r.road, u"1") && !(r.roadClass >= 2 && r.roadClass <= 3)) return 4;
        return 3;
    };
    roads::Record record(filter);
    LONG counts[5] = {};
    size_t row = 0;
    for (const Road& r : roads::Roads()) {
        record.Load(r);
        LONG got = -1;
        // Both checks are fatal so that a wrong or unset result cannot reach counts[got]; past
        // them got lies in 0 to 4.
        ASSERT_TRUE(filter.Classify(record, got));
        ASSERT_EQ(got, expected(r)) << "row " << row;
        ++counts[got];
        ++row;
    }
    // Every class is reached by some real road.
    for (LONG c : {0, 2, 3, 4}) EXPECT_GT(counts[c], 0) << c;
}

TEST(RecordFilter, ClassesFieldsAndFailures) {
    {
        roads::Conditions none;
        CRecordFilter filter;
        filter.Prepare(MakeTable(), none);
        EXPECT_EQ(filter.GetFieldCount(), 0);
        roads::Record record(filter);
        record.Load(roads::Roads()[0]);
        LONG c = -1;
        ASSERT_TRUE(filter.Classify(record, c));
        EXPECT_EQ(c, 3);
    }
    {
        roads::Conditions two;
        two.texts = {{2, u"CLASS = \"3\""}, {0, u"CLASS <= \"3\" AND TCH = CLASS"}};
        CRecordFilter filter;
        filter.Prepare(MakeTable(), two);
        ASSERT_EQ(filter.GetClassCount(), 2);
        EXPECT_EQ(filter.GetClassAt(0), 0);
        EXPECT_EQ(filter.GetClassAt(1), 2);
        EXPECT_EQ(Names(filter), (std::vector<std::u16string>{u"CLASS", u"TCH"}));
    }
    {
        roads::Conditions bad;
        bad.texts = {{0, u"CLASS = \"3\""}, {1, u"CLASS = \"3"}};
        CRecordFilter filter;
        try {
            filter.Prepare(MakeTable(), bad);
            FAIL() << "no error";
        } catch (const CRecordFilterError& e) {
            EXPECT_EQ(e.filterClass, 1);
            // Counted from 0, the opening quote in CLASS = "3 stands at offset 8, so the error
            // points at the start of the open value.
            EXPECT_EQ(e.position, 8);
            EXPECT_TRUE(e.message == u"value without closing quote");
        }
        EXPECT_EQ(filter.GetClassCount(), 1);  // class 0 stays
    }
}
