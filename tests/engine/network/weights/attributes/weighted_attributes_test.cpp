// The derived edge attributes of a real level whose source records are
// made up per position: end points, bearings, times and weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values/FieldValue.h"
#include "engine/network/weights/attributes/ExpressionAttributes.h"
#include "engine/network/weights/attributes/WeightedAttributes.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/engine/network/weights/RealLevel.h"

namespace {

// The shape of the record at position p of a block, by p % 6.
std::vector<std::int32_t> ShapeAt(std::uint32_t p) {
    switch (p % 6) {
        case 0: return {0, 0, 0, 10};                  // north: 0 and 180
        case 1: return {0, 0, 10, 0};                  // east: 90 and 270
        case 2: return {5, 5, 5, 5, 9, 9};             // first two points equal
        case 3: return {7, 8};                         // one point
        case 4: return {0, 0, 3, -3, 10, 20, 13, 17};  // south-east out of the start
        default: return {100, 200, 90, 190, -4, 6};
    }
}

// Fields "Length" (25 + p), "SHAPE", "RoadGroup" (p % 3: groups of speed
// 50, 0 and 100), "Speed2" (7.5) and the added ones (field i: 1000 + 10 i
// + p).
class Records final : public CRecordLookup, public CRecordValues {
public:
    std::uint32_t GetCount() override { return 1u << 20; }
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo*) override {
        m_record = record;
        *out = this;
        return true;
    }
    std::uint32_t Record() const override { return m_record; }
    const CFieldValue& Read(int i) override {
        m_value.SetValue(i == 0   ? 25.0 + m_record
                         : i == 2 ? static_cast<double>(m_record % 3)
                         : i == 3 ? 7.5
                                  : 1000.0 + 10 * i + m_record);
        return m_value;
    }
    bool GetShape(int i, CMyUnkPtr<CShapeCursor>& out) override {
        if (i != 1) return false;
        out = CMyUnkPtr<CShapeCursor>(new weightstest::PointShape(ShapeAt(m_record)));
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Records> m_member{this, FALSE};
    std::uint32_t m_record = 0;
    CDoubleFieldValue m_value;
};

class Source final : public CLevelSourceI, public CLevelValueAccessorI, public CRecordIdSourceI {
public:
    int GetFieldCount() override { return static_cast<int>(fields.size()); }
    bool LoadBlock(std::uint32_t, const int*, int, CMyUnkPtr<CRecordLookup>& out) override {
        ++loads;
        out = CMyUnkPtr<CRecordLookup>(new Records);
        return true;
    }
    std::uint32_t GetRecordCount() override { return 1u << 20; }
    bool GetFieldName(int index, std::u16string& out) override {
        if (index < 0 || index >= GetFieldCount()) return false;
        out = fields[static_cast<std::size_t>(index)];
        return true;
    }
    bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool AddField(const std::u16string& name, int, int) override {
        if (name == u"Refused") return false;
        fields.push_back(name);
        return true;
    }
    void ReleaseBuffers() override {}
    bool Read(std::int32_t, std::uint32_t, float*) override { return false; }
    std::uint32_t GetCount() override { return 1u << 20; }
    bool RecordToId(std::int32_t record, std::int32_t* id) override {
        *id = record;
        return true;
    }
    bool IdToRecord(std::int32_t id, std::int32_t* record) override {
        *record = id;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::vector<std::u16string> fields{u"Length", u"SHAPE", u"RoadGroup", u"Speed2"};
    int loads = 0;

private:
    CMyUnkMember<Source> m_member{this, FALSE};
};

struct Level {
    testsupport::TempDir dir{"weighted"};
    weightstest::SRealLevel real;
    CMyUnkPtr<Source> source{new Source};
    CVirtualRef<CLevelData> level{new CLevelData};
    CMyUnkPtr<CLevelBlockCache> cache{new CLevelBlockCache};
    CVirtualRef<CLevelBlockLoader> loader{new CLevelBlockLoader};
    explicit Level(bool groups = true) {
        weightstest::SRealLevelOptions o;
        o.blockSize = 64;
        real = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets", o);
        CMyUnkPtr<CGroupTable> table;
        if (groups) {
            table = CMyUnkPtr<CGroupTable>(new CGroupTable);
            table->SetSize(3);
            table->SetValue(0, 50.0f);
            table->SetValue(1, 0.0f);
            table->SetValue(2, 100.0f);
        }
        level->Open(real.tpc, u"", table, CMyUnkPtr<CLevelSourceI>(source.Object()), true);
        cache->Setup(100, 1);
        loader->Attach(level.Get(), cache, 0);
    }
};

struct Expect {
    bool ok;
    float value;
    int isNull;
};

}  // namespace

// Every derived attribute of every edge against the shape and fields of its
// position: the bearings of the worked examples, a null bearing between
// equal points, a one-point shape, and times at speeds 50, 0 and 100.
TEST(WeightedAttributes, DerivedValuesOfEveryEdge) {
    Level l;
    CMyUnkPtr<CWeightNameList> names(new CWeightNameList({u"length", u"RoadGroup", u"Speed2"}));
    CVirtualRef<CWeightedAttributeSet> set(new CWeightedAttributeSet);
    set->Init(l.level.Get(), names, l.loader.Get());
    ASSERT_EQ(set->GetAttributeCount(), 11u);
    std::uint32_t i = 0;
    ASSERT_TRUE(set->FindAttribute(u"fromazimuth", &i));
    EXPECT_EQ(i, 4u);
    ASSERT_TRUE(set->FindAttribute(u"SPEED2", &i));
    EXPECT_EQ(i, 10u);
    std::u16string name;
    ASSERT_TRUE(set->GetAttributeName(7, &name));
    EXPECT_EQ(name, u"Time2");
    EXPECT_FALSE(set->GetAttributeName(11, &name));
    std::vector<CMyUnkPtr<CValueAccessorI>> accessors(11);
    for (std::uint32_t a = 0; a < 11; ++a) ASSERT_TRUE(set->CreateAccessor(a, accessors[a]));
    CMyUnkPtr<CValueAccessorI> none;
    EXPECT_FALSE(set->CreateAccessor(11, none));

    const std::uint32_t edges = static_cast<std::uint32_t>(l.real.records.size());
    ASSERT_GT(edges, 500u);
    std::uint32_t blocks = 0;
    for (std::uint32_t e = 0; e < edges; ++e) {
        std::uint32_t b = 0, p = 0;
        ASSERT_TRUE(l.level->SplitRecordNumber(e, &b, &p));
        blocks = std::max(blocks, b + 1);
        const std::vector<std::int32_t> s = ShapeAt(p);
        const std::size_t n = s.size();
        const float length = 25.0f + static_cast<float>(p);
        const float time = p % 3 == 0 ? length / 50.0f * 60.0f : p % 3 == 1 ? 1.0e10f : length / 100.0f * 60.0f;
        std::vector<Expect> want = {{true, float(s[0]), 0},     {true, float(s[1]), 0}, {true, float(s[n - 2]), 0},
                                    {true, float(s[n - 1]), 0}, {false, 0, 0},          {false, 0, 0},
                                    {true, time, 0},            {p % 3 == 1, 1.0e10f, 0}, {true, length, 0},
                                    {true, float(p % 3), 0},    {true, 7.5f, 0}};
        // "Time2" has no "Length2"; only a closed group (speed 0) times it.
        switch (p % 6) {
            case 0: want[4] = {true, 0.0f, 0}, want[5] = {true, 180.0f, 0}; break;
            case 1: want[4] = {true, 90.0f, 0}, want[5] = {true, 270.0f, 0}; break;
            case 2: want[4] = {true, 0.0f, 1}, want[5] = {true, 225.0f, 0}; break;
            case 3: break;  // one point: no bearing
            case 4: want[4] = {true, 135.0f, 0}, want[5] = {true, 315.0f, 0}; break;
            default:
                want[4] = {true, 225.0f, 0};
                want[5] = {true, static_cast<float>(std::atan2(94.0, 184.0) * 180.0 / M_PI), 0};
        }
        ASSERT_TRUE(set->SelectElement(e));
        for (std::uint32_t a = 0; a < 11; ++a) {
            SCOPED_TRACE(testing::Message() << "edge " << e << " position " << p << " attribute " << a);
            float v = -1;
            int isNull = -1;
            ASSERT_EQ(accessors[a]->GetValueEx(e, &v, &isNull), want[a].ok);
            if (!want[a].ok) continue;
            EXPECT_NEAR(v, want[a].value, std::abs(want[a].value) * 1e-6f + 1e-4f);
            EXPECT_EQ(isNull, want[a].isNull);
            float plain = -1;
            EXPECT_EQ(accessors[a]->GetValue(e, &plain), want[a].isNull == 0);
        }
    }
    EXPECT_GT(blocks, 1u);
    // One split per edge: the accessors and SelectElement share the memo.
    EXPECT_EQ(set->GetSplitCount(), edges);
}

// Without weight names there are six attributes and no "Time"; a level
// without road groups cannot time an edge; a weight name the source lacks
// fails the block's load, and with it every read.
TEST(WeightedAttributes, NoNamesNoGroupsAndAnUnknownName) {
    Level l(false);
    CVirtualRef<CWeightedAttributeSet> plain(new CWeightedAttributeSet);
    plain->Init(l.level.Get(), {}, l.loader.Get());
    EXPECT_EQ(plain->GetAttributeCount(), 6u);
    std::uint32_t i = 0;
    EXPECT_FALSE(plain->FindAttribute(u"Time", &i));
    EXPECT_TRUE(plain->FindAttribute(u"ToAzimuth", &i));
    float v = 0;
    int isNull = 0;
    EXPECT_TRUE(plain->Read(0, 2, &v, &isNull));
    EXPECT_FALSE(plain->Read(0, 6, &v, &isNull));

    l.loader->DropLevelBlocks();
    CVirtualRef<CWeightedAttributeSet> timed(new CWeightedAttributeSet);
    timed->Init(l.level.Get(), CMyUnkPtr<CWeightNameList>(new CWeightNameList({u"Length", u"RoadGroup"})),
                l.loader.Get());
    EXPECT_TRUE(timed->Read(0, 0, &v, &isNull));
    EXPECT_FALSE(timed->Read(0, 6, &v, &isNull));  // no group table
    EXPECT_TRUE(timed->Read(0, 8, &v, &isNull));

    l.loader->DropLevelBlocks();
    CVirtualRef<CWeightedAttributeSet> unknown(new CWeightedAttributeSet);
    unknown->Init(l.level.Get(), CMyUnkPtr<CWeightNameList>(new CWeightNameList({u"Length", u"Width"})),
                  l.loader.Get());
    EXPECT_FALSE(unknown->SelectElement(0));
    EXPECT_FALSE(unknown->Read(0, 0, &v, &isNull));
    EXPECT_FALSE(unknown->Read(1u << 30, 0, &v, &isNull));  // past the records
}

// The source fields as stored attributes: those of the level at attach
// (kind 99) and a field added through Refresh with its kind, read per edge.
TEST(StoredAttributes, FieldsAndAddedFields) {
    Level l;
    CVirtualRef<CStoredAttributeSet> set(new CStoredAttributeSet);
    set->Attach(l.level.Get(), l.loader.Get());
    ASSERT_EQ(set->GetAttributeCount(), 3u);  // SHAPE is no attribute
    std::uint32_t i = 0, kind = 0;
    ASSERT_TRUE(set->FindAttribute(u"roadgroup", &i));
    EXPECT_EQ(i, 1u);
    ASSERT_TRUE(set->GetAttributeKind(i, &kind));
    EXPECT_EQ(kind, 99u);
    CMyUnkPtr<CValueAccessorI> length;
    ASSERT_TRUE(set->CreateAccessor(0, length));

    SAttributeRefresh r;
    CMyUnkPtr<CValueAccessorI> toll;
    r.name = u"Toll";
    r.kind = 1;
    r.first = 1;  // field kind
    r.second = 8;  // field size
    r.accessor = &toll;
    ASSERT_TRUE(set->Refresh(r));
    ASSERT_EQ(set->GetAttributeCount(), 4u);
    ASSERT_TRUE(set->GetAttributeKind(3, &kind));
    EXPECT_EQ(kind, 1u);
    ASSERT_TRUE(toll);
    for (std::uint32_t e = 0; e < l.real.records.size(); e += 7) {
        std::uint32_t b = 0, p = 0;
        ASSERT_TRUE(l.level->SplitRecordNumber(e, &b, &p));
        ASSERT_TRUE(set->SelectElement(e));
        float v = 0;
        int isNull = 1;
        ASSERT_TRUE(length->GetValueEx(e, &v, &isNull));
        EXPECT_EQ(isNull, 0);
        EXPECT_EQ(v, 25.0f + p);
        ASSERT_TRUE(toll->GetValue(e, &v));
        EXPECT_EQ(v, 1040.0f + p);  // source field 4
    }
    // A field the source refuses, or of a kind the level does not take.
    r.name = u"Refused";
    EXPECT_FALSE(set->Refresh(r));
    r.name = u"Odd";
    r.first = 7;
    EXPECT_FALSE(set->Refresh(r));
    EXPECT_EQ(set->GetAttributeCount(), 4u);
    EXPECT_FALSE(set->GetAttributeKind(4, &kind));
}

namespace {

// A provider's attributes as the catalogue of their formulas.
class ProviderCatalog final : public CAttributeCatalogI {
public:
    explicit ProviderCatalog(CAttributeProviderI& p) : m_p(p) {}
    std::uint32_t GetCount() override { return m_p.GetAttributeCount(); }
    bool GetName(std::uint32_t i, std::u16string* name) override { return m_p.GetAttributeName(i, name); }
    bool GetAccessors(const std::u16string& name, CMyUnkPtr<CValueAccessorI>& edge,
                      CMyUnkPtr<CTurnValueAccessorI>&) override {
        std::uint32_t i = 0;
        return m_p.FindAttribute(name.c_str(), &i) && m_p.CreateAccessor(i, edge);
    }

private:
    CAttributeProviderI& m_p;
};

}  // namespace

// The chain of a level's kind-2 attributes: a formula defined through the
// expression set takes a field in the stored set (which reports its kind)
// and is evaluated from the stored fields.
TEST(StoredAttributes, FormulaOverStoredFields) {
    Level l;
    CVirtualRef<CStoredAttributeSet> stored(new CStoredAttributeSet);
    stored->Attach(l.level.Get(), l.loader.Get());
    CVirtualRef<CExpressionAttributeSet> set(new CExpressionAttributeSet);
    set->Attach(stored.Get());
    ProviderCatalog catalog(*stored.Get());
    SAttributeRefresh r;
    r.definer = &catalog;
    r.name = u"Minutes";
    r.kind = 2;
    r.text = u"Length / Speed2 * 60";
    r.first = 1;
    r.second = 8;
    ASSERT_TRUE(set->Refresh(r));
    ASSERT_EQ(set->GetFormulaCount(), 1u);
    EXPECT_EQ(stored->GetAttributeCount(), 4u);
    std::uint32_t kind = 0;
    ASSERT_TRUE(set->GetAttributeKind(0, &kind));
    EXPECT_EQ(kind, 2u);  // the stored field's kind
    CMyUnkPtr<CValueAccessorI> minutes;
    ASSERT_TRUE(set->CreateAccessor(0, minutes));
    for (std::uint32_t e = 0; e < l.real.records.size(); e += 5) {
        std::uint32_t b = 0, p = 0;
        ASSERT_TRUE(l.level->SplitRecordNumber(e, &b, &p));
        float v = 0;
        int isNull = 1;
        ASSERT_TRUE(minutes->GetValueEx(e, &v, &isNull));
        EXPECT_EQ(isNull, 0);
        EXPECT_NEAR(v, (25.0 + p) / 7.5 * 60, 1e-3) << e;
    }
}
