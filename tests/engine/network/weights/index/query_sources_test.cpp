// Object-id and attribute-index query sources: the id bounds of each
// operator, list and range queries against std::set, named values, the
// filter over a record set, and an index built on real roads answering its
// keys, ranges and formula values like a scan.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/network/weights/index/QuerySources.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace {

using namespace build_test;
using testsupport::TempDir;
using Ids = std::vector<std::uint32_t>;

// Rewinds before reading, so an iterator that was already read gives its full list again.
Ids Drain(IRecordIterator& it) {
    Ids out;
    std::uint32_t id = 0;
    for (it.Reset(); it.Next(&id);) out.push_back(id);
    return out;
}

// Kind and value member are set together. A default SOidValue{}, with neither set, serves in these
// tests as the missing value.
SOidValue Int(std::int64_t v) {
    SOidValue o;
    o.kind = SOidValue::Kind::Integer;
    o.integer = v;
    return o;
}
SOidValue Real(double d) {
    SOidValue o;
    o.kind = SOidValue::Kind::Double;
    o.real = d;
    return o;
}

// Bound turns an operator and a value into an inclusive limit on ids, and returns false when the
// operator and value give no usable limit.
TEST(OidQuerySource, StrictBoundsOfEachOperator) {
    struct Case {
        int op;
        SOidValue value;
        bool bounded;
        std::int64_t bound;
    };
    // Operators 1 to 4 are >, <, >= and <=. Strict ones move to the next whole id: > 5 starts at 6
    // and < 5 ends at 4. With fractions, > 2.5 starts at 3 and < 2.5 ends at 2, while < 2.0 ends
    // at 1. The inclusive operators drop the fraction, so 2.7 gives 2 for both. Nothing lies above
    // 0xFFFFFFFF or below 0 in 32-bit ids, so those cases have no bound.
    const Case cases[] = {
        {1, Int(5), true, 6},        {1, Int(0xFFFFFFFF), false, 0}, {2, Int(5), true, 4},
        {2, Int(0), false, 0},       {3, Int(7), true, 7},           {4, Int(7), true, 7},
        {1, Real(2.5), true, 3},     {1, Real(2.0), true, 3},        {2, Real(2.5), true, 2},
        {2, Real(2.0), true, 1},     {2, Real(0.5), true, 0},        {2, Real(0.0), false, 0},
        {3, Real(2.7), true, 2},     {4, Real(2.7), true, 2},        {1, SOidValue{}, false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a call that returned true without writing the bound would fail
        // the comparison.
        std::int64_t b = -99;
        ASSERT_EQ(COidQuerySource::Bound(c.op, c.value, &b), c.bounded) << c.op << " " << c.value.integer;
        if (!c.bounded) continue;
        EXPECT_EQ(b, c.bound) << c.op << " " << c.value.integer << " " << c.value.real;
    }
}

TEST(OidQuerySource, ListsAndRangesEqualSetOperations) {
    constexpr std::uint32_t n = 50;
    CMyUnkPtr<COidQuerySource> source;
    CreateCounted<COidQuerySource>(source);
    CMyUnkPtr<IRecordIterator> out;
    // Queries are refused until Attach has given the record count, and a second Attach is refused
    // as well.
    EXPECT_FALSE(source->QueryOperator(0, {Int(1)}, out));  // not attached
    ASSERT_TRUE(source->Attach(n));
    EXPECT_FALSE(source->Attach(n));
    EXPECT_EQ(source->GetRecordCount(), n);
    // Builds the expected ids by testing each id from 0 to 49, independently of the bound
    // arithmetic.
    auto all = [&](auto keep) {
        Ids ids;
        for (std::uint32_t r = 0; r < n; ++r)
            if (keep(static_cast<std::int64_t>(r))) ids.push_back(r);
        return ids;
    };
    struct Case {
        int op;
        std::vector<SOidValue> values;
        Ids want;
    };
    // Operator 0 is a list: it sorts, drops repeats, skips the missing value and leaves out 60,
    // which is beyond the 50 records. For the other operators an id passes if it meets any one of
    // the values, so > {10, 40} means > 10 and < {10, 40} means < 40.
    const std::vector<Case> cases = {
        {0, {Int(7), Int(3), Int(3), SOidValue{}, Int(60)}, {3, 7}},
        {0, {}, {}},
        {1, {Int(10), Int(40)}, all([](std::int64_t r) { return r > 10; })},
        {2, {Int(10), Int(40)}, all([](std::int64_t r) { return r < 40; })},
        {3, {Real(48.5)}, {48, 49}},
        {4, {Real(1.9)}, {0, 1}},
        {1, {Int(49)}, {}},
        {2, {Int(0)}, {}},
        {1, {SOidValue{}}, {}},
        {4, {Int(0xFFFFFFFF)}, all([](std::int64_t) { return true; })},
    };
    for (const Case& c : cases) {
        // A query that finds nothing still succeeds with an empty iterator, for instance > 49 in a
        // table whose last id is 49.
        ASSERT_TRUE(source->QueryOperator(c.op, c.values, out)) << c.op;
        EXPECT_EQ(Drain(*out), c.want) << c.op;
    }
    // Fractions are accepted by the range operators but not in a list, and 5 is no operator.
    EXPECT_FALSE(source->QueryOperator(0, {Real(2.0)}, out));
    EXPECT_FALSE(source->QueryOperator(5, {Int(1)}, out));

    // Only the low 32 bits of the key count here: 0x100000003 selects record 3.
    ASSERT_TRUE(source->QueryEqual(0x100000003ull, out, nullptr));
    EXPECT_EQ(Drain(*out), (Ids{3}));
    // An empty list is refused here, whereas operator 0 accepts one and answers with no records.
    EXPECT_FALSE(source->QueryList({}, out, nullptr));
    ASSERT_TRUE(source->QueryList({9, 2, 2, 70}, out, nullptr));
    EXPECT_EQ(Drain(*out), (Ids{2, 9}));
    CMyUnkPtr<IRecordIterator> base;
    CreateCounted<CIdRange>(base, 5u, 20u);
    // The list is cut down to the base range: 9 lies inside 5 to 20, while 2 and 21 fall outside.
    ASSERT_TRUE(source->QueryListWithin({9, 2, 21}, base, out, nullptr));
    EXPECT_EQ(Drain(*out), (Ids{9}));
    // A fraction is dropped, so 3.9 selects record 3; a missing value selects nothing and fails.
    ASSERT_TRUE(source->SelectOid(Real(3.9), out));
    EXPECT_EQ(Drain(*out), (Ids{3}));
    EXPECT_FALSE(source->SelectOid(SOidValue{}, out));
}

TEST(NamedHandleTable, NamesAreExactAndSetReplaces) {
    CNamedHandleTable t;
    CFieldValuePtr a, b, c;
    CreateCountedValue<CIntFieldValue>(a)->SetValue(1);
    CreateCountedValue<CIntFieldValue>(b)->SetValue(2);
    CreateCountedValue<CIntFieldValue>(c)->SetValue(3);
    t.Set(u"$Input", a);
    t.Set(u"$input", b);
    EXPECT_EQ(t.Size(), 2u);
    // Setting a name that exists replaces its value in place, so the size stays 2 and $input keeps
    // position 1.
    t.Set(u"$Input", c);
    EXPECT_EQ(t.Size(), 2u);
    CFieldValuePtr got;
    ASSERT_TRUE(t.Get(u"$Input", got));
    // Compares object addresses: the table hands back the very object that was set.
    EXPECT_EQ(got.Object(), c.Object());
    EXPECT_EQ(t.Find(u"$input"), 1);
    EXPECT_EQ(t.Find(u"$INPUT"), -1);
    EXPECT_FALSE(t.Get(u"other", got));
}

TEST(IdFilterIterator, KeepsTheSetsRecords) {
    CMyUnkPtr<CBitSetSelection> set;
    CreateCounted<CBitSetSelection>(set)->Bits().Reset(40);
    for (std::uint32_t r : {0u, 5u, 6u, 39u}) set->Set(r);
    CMyUnkPtr<IRecordIterator> input;
    // Id 45 lies beyond the 40 bits of the set and has to be treated as not contained.
    CreateCounted<CIdListIterator>(input, Ids{0, 1, 5, 6, 7, 39, 45});
    CMyUnkPtr<CIdFilterIterator> f;
    CreateCounted<CIdFilterIterator>(f, input, set);
    EXPECT_EQ(Drain(*f), (Ids{0, 5, 6, 39}));
    ASSERT_TRUE(f->Reset());
    // Seek stops on the first kept id that is not below its argument, and the next call to Next
    // returns it. Seek(40) fails because the one input id from there on, 45, is not in the set,
    // and the iterator is then at its end.
    ASSERT_TRUE(f->Seek(6));
    std::uint32_t id = 0;
    ASSERT_TRUE(f->Next(&id));
    EXPECT_EQ(id, 6u);
    EXPECT_FALSE(f->Seek(40));
    EXPECT_TRUE(f->IsEnd());
}

// The one field of the index: the formula's field 0.
class COneField final : public INetworkTableFields {
public:
    // Every GUID maps to field 0, so the formula's input resolves whatever field id is asked for.
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(u"id"); }
};

TEST(AttributeIndexSource, AnswersLikeAScanOfTheRoads) {
    TempDir dir("indexsource");
    WriteTable(shptable::Load(QUILLON_TEST_DATA_DIR "/streets/ontario_roads/roads", 0x900), dir.File("t"), 500);
    Recorder status;
    BuildOne(dir.File("t.kvo"), dir.File("t.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId, FieldsText("rclass"),
             &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    const shptable::ReadTableData rows = shptable::ReadTable(dir.File("t.kvo"));
    // Rows are visited in ascending order, so each class's list is already sorted and can be
    // compared directly with the index's answer.
    std::map<std::uint64_t, Ids> scan;
    for (const auto& f : rows.fields)
        if (f.name == "rclass")
            for (int r = 0; r < rows.rows; ++r) scan[static_cast<std::uint64_t>(f.integers[r])].push_back(r);
    ASSERT_GE(scan.size(), 4u);

    // Opened first just to learn which table the index belongs to. The source compares that GUID
    // with the identity it is given, as the refused open at the end shows.
    CIxxFileReader landed;
    landed.Open(W(dir.File("t.ixx")).c_str());
    CTableIdentity table;
    BYTE first[16];
    std::memcpy(first, &landed.TableGuid(), 16);
    table.SetFirst(first);
    COneField fields;
    CMyUnkPtr<CAttributeIndexSource> source;
    CreateCounted<CAttributeIndexSource>(source);
    CMyUnkPtr<IRecordIterator> out;
    // Before Open the source answers no query, and after it a second Open is refused even with the
    // same arguments.
    EXPECT_FALSE(source->QueryEqual(1, out, nullptr));
    ASSERT_TRUE(source->Open(W(dir.File("t.ixx")).c_str(), 0, 0, table, fields, 4, CMyUnkPtr<CBitSetSelection>()));
    EXPECT_FALSE(source->Open(W(dir.File("t.ixx")).c_str(), 0, 0, table, fields, 4, CMyUnkPtr<CBitSetSelection>()));
    EXPECT_EQ(source->GetFlag(), 1);
    for (const auto& [key, ids] : scan) {
        ASSERT_TRUE(source->QueryEqual(key, out, nullptr));
        EXPECT_EQ(Drain(*out), ids) << key;
    }
    // A key that no row has is a successful query with an empty answer, not a failure.
    ASSERT_TRUE(source->QueryEqual(9, out, nullptr));
    EXPECT_TRUE(Drain(*out).empty());
    // Both ends of the range are included. Rows of classes 2 and 3 are interleaved in the table,
    // so the joined list has to be sorted before it equals the answer, which is in id order.
    ASSERT_TRUE(source->QueryRange(2, 3, out, nullptr));
    Ids two = scan[2];
    two.insert(two.end(), scan[3].begin(), scan[3].end());
    std::sort(two.begin(), two.end());
    EXPECT_EQ(Drain(*out), two);

    // The key formula from values: the class number itself.
    EXPECT_EQ(source->GetInputCount(), 1);
    CFieldValuePtr v3, v1;
    CreateCountedValue<CIntFieldValue>(v3)->SetValue(3);
    CreateCountedValue<CIntFieldValue>(v1)->SetValue(1);
    std::vector<std::uint64_t> keys;
    ASSERT_TRUE(source->QueryFormula(v3, keys));
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{3}));
    // Starts at 0 so that the 1 checked below must have been written by the call.
    int exact = 0;
    ASSERT_TRUE(source->QueryFormulaList({v3, v1}, out, &exact));
    Ids both = scan[1];
    both.insert(both.end(), scan[3].begin(), scan[3].end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Drain(*out), both);
    EXPECT_EQ(exact, 1);
    CNamedHandleTable wrong;
    // The formula's input is called id, the name COneField gives; a table of values without that
    // name yields no keys.
    wrong.Set(u"other", v3);
    EXPECT_FALSE(source->ComputeKeys(wrong, keys));

    // A subset of the table filters every answer.
    CMyUnkPtr<CBitSetSelection> subset;
    // One bit for each row, with the even rows set. The set is sized before any bit is set.
    CreateCounted<CBitSetSelection>(subset)->Bits().Reset(static_cast<std::uint32_t>(rows.rows));
    for (int r = 0; r < rows.rows; r += 2) subset->Set(static_cast<std::uint32_t>(r));
    CMyUnkPtr<CAttributeIndexSource> even;
    CreateCounted<CAttributeIndexSource>(even);
    ASSERT_TRUE(even->Open(W(dir.File("t.ixx")).c_str(), 0, 0, table, fields, 4, subset));
    ASSERT_TRUE(even->QueryEqual(2, out, nullptr));
    Ids evenTwo;
    for (std::uint32_t r : scan[2])
        if (r % 2 == 0) evenTwo.push_back(r);
    EXPECT_EQ(Drain(*out), evenTwo);

    // An index of another table does not open.
    CTableIdentity other;
    const BYTE g[16] = {9};
    other.SetFirst(g);
    CMyUnkPtr<CAttributeIndexSource> refused;
    CreateCounted<CAttributeIndexSource>(refused);
    EXPECT_FALSE(refused->Open(W(dir.File("t.ixx")).c_str(), 0, 0, other, fields, 4, CMyUnkPtr<CBitSetSelection>()));
}

}  // namespace
