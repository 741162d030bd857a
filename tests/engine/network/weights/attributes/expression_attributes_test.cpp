// Formula attributes in front of a level's attribute set: compiled over the
// catalogue's names, evaluated per edge and per turn.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/weights/attributes/ExpressionAttributes.h"
#include "engine/network/weights/attributes/LevelAttributeSets.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/engine/network/weights/RealLevel.h"

using weightstest::kNull;
using weightstest::ListProvider;
using weightstest::ValueList;

namespace {

// The attributes of a provider as a catalogue, with turn accessors by name.
class Catalog final : public CAttributeCatalogI {
public:
    explicit Catalog(CAttributeProviderI& p) : m_p(p) {}
    std::uint32_t GetCount() override { return m_p.GetAttributeCount(); }
    bool GetName(std::uint32_t i, std::u16string* name) override { return m_p.GetAttributeName(i, name); }
    bool GetAccessors(const std::u16string& name, CMyUnkPtr<CValueAccessorI>& edge,
                      CMyUnkPtr<CTurnValueAccessorI>& turn) override {
        std::uint32_t i = 0;
        if (!m_p.FindAttribute(name.c_str(), &i) || !m_p.CreateAccessor(i, edge)) return false;
        if (auto t = turns.find(name); t != turns.end()) turn = t->second;
        return true;
    }
    std::map<std::u16string, CMyUnkPtr<CTurnValueAccessorI>> turns;

private:
    CAttributeProviderI& m_p;
};

// a * 100 + b for every turn.
class TurnValues final : public CTurnValueAccessorI {
public:
    bool GetTurnValueEx(std::uint32_t a, std::uint32_t b, float* value, int* isNull) override {
        *value = static_cast<float>(a * 100 + b);
        *isNull = 0;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<TurnValues> m_member{this, FALSE};
};

bool Define(CExpressionAttributeSet& set, CAttributeCatalogI& catalog, const std::u16string& name, int kind,
            const std::u16string& text) {
    SAttributeRefresh r;
    r.definer = &catalog;
    r.name = name;
    r.kind = kind;
    r.text = text;
    return set.Refresh(r);
}

}  // namespace

// "Length / StaticTime * 60" over a real level's edge weights, every edge
// against the same formula computed from the weights read directly; the
// formula attribute comes first and hides the wrapped one of its name.
TEST(ExpressionAttributes, FormulaOverARealLevelsWeights) {
    testsupport::TempDir dir("exprattrs");
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets");
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(real.tpc, u"", true);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(100, 1);
    CVirtualRef<CLevelBlockLoader> loader(new CLevelBlockLoader);
    loader->Attach(level.Get(), cache, 0);
    CVirtualRef<ListProvider> source(new ListProvider);
    CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*level.Get(), source.Get(), {}, loader.Get());
    CVirtualRef<CExpressionAttributeSet> set(new CExpressionAttributeSet);
    set->Attach(edges.Get());
    Catalog catalog(*edges.Get());
    const std::uint32_t wrapped = edges->GetAttributeCount();

    ASSERT_TRUE(Define(*set.Get(), catalog, u"Speed", 2, u"Length / StaticTime * 60"));
    ASSERT_EQ(set->GetFormulaCount(), 1u);
    EXPECT_EQ(set->GetAttributeCount(), 1 + wrapped + 1);  // the formula, and its field in the weight source
    std::uint32_t n = 99, length = 0, time = 0;
    ASSERT_TRUE(set->FindAttribute(u"speed", &n));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(set->FindAttribute(u"Length", &length));
    ASSERT_TRUE(set->FindAttribute(u"StaticTime", &time));
    EXPECT_GE(length, 1u);
    std::u16string name;
    ASSERT_TRUE(set->GetAttributeName(0, &name));
    EXPECT_EQ(name, u"Speed");
    ASSERT_TRUE(set->GetAttributeName(length, &name));
    EXPECT_EQ(name, u"Length");

    CMyUnkPtr<CValueAccessorI> speed, l, t;
    ASSERT_TRUE(set->CreateAccessor(0, speed));
    ASSERT_TRUE(set->CreateAccessor(length, l));
    ASSERT_TRUE(set->CreateAccessor(time, t));
    CMyUnkPtr<CTurnValueAccessorI> turn;
    EXPECT_FALSE(set->CreateTurnAccessor(0, turn));  // no variable has a turn form
    std::uint32_t checked = 0;
    for (std::uint32_t e = 0; e < real.records.size(); ++e) {
        float lv = 0, tv = 0, v = 0;
        int isNull = 0;
        ASSERT_TRUE(l->GetValue(e, &lv));
        ASSERT_TRUE(t->GetValue(e, &tv));
        ASSERT_TRUE(speed->GetValueEx(e, &v, &isNull));
        ASSERT_EQ(isNull, 0);
        const double want = tv == 0 ? (lv == 0 ? 0.0 : 3.4028234663852886e38 * 60) : double(lv) / tv * 60;
        if (tv == 0) continue;
        EXPECT_NEAR(v, want, std::abs(want) * 1e-6) << e;
        ASSERT_TRUE(speed->GetValue(e, &v));
        EXPECT_NEAR(v, want, std::abs(want) * 1e-6) << e;
        ++checked;
    }
    EXPECT_GT(checked, 1000u);
}

// One variable for a name used twice; the memo reads the accessors once
// for two calls on one edge; a null variable gives null and leaves the
// memo; the turn form reads the turn accessor where there is one.
TEST(ExpressionAttributes, VariablesMemoNullsAndTurns) {
    CVirtualRef<ListProvider> list(new ListProvider);
    list->Add(u"A", {1, 2, kNull, 4});
    list->Add(u"B", {10, 20, 30, 40});
    CVirtualRef<CExpressionAttributeSet> set(new CExpressionAttributeSet);
    set->Attach(list.Get());
    Catalog catalog(*list.Get());
    catalog.turns[u"B"] = CMyUnkPtr<CTurnValueAccessorI>(new TurnValues);
    ASSERT_TRUE(Define(*set.Get(), catalog, u"Twice", 2, u"a + A * b"));
    ASSERT_TRUE(Define(*set.Get(), catalog, u"B", 2, u"A - 1"));  // hides the list's B
    ASSERT_EQ(set->GetFormulaCount(), 2u);
    std::uint32_t n = 0;
    ASSERT_TRUE(set->FindAttribute(u"b", &n));
    EXPECT_EQ(n, 1u);

    CMyUnkPtr<CValueAccessorI> twice;
    ASSERT_TRUE(set->CreateAccessor(0, twice));
    ValueList& a = *list->lists[0].Object();
    float v = 0;
    int isNull = 0;
    a.reads = 0;
    ASSERT_TRUE(twice->GetValueEx(1, &v, &isNull));
    EXPECT_EQ(v, 2 + 2 * 20);
    EXPECT_EQ(a.reads, 1);  // one variable for "a" and "A"
    ASSERT_TRUE(twice->GetValueEx(1, &v, &isNull));
    EXPECT_EQ(a.reads, 1);  // the memo
    ASSERT_TRUE(twice->GetValueEx(2, &v, &isNull));
    EXPECT_EQ(isNull, 1);
    ASSERT_TRUE(twice->GetValueEx(2, &v, &isNull));
    EXPECT_EQ(a.reads, 3);  // a null is read again
    EXPECT_FALSE(twice->GetValueEx(9, &v, &isNull));  // past the values

    CMyUnkPtr<CTurnValueAccessorI> turn;
    ASSERT_TRUE(set->CreateTurnAccessor(0, turn));
    ASSERT_TRUE(turn->GetTurnValueEx(3, 7, &v, &isNull));
    EXPECT_EQ(isNull, 0);
    EXPECT_EQ(v, 4 + 4 * 307.0f);  // A from the edge 3, B from the turn
    EXPECT_FALSE(set->CreateTurnAccessor(1, turn));
    // Kind, usage and scale of a formula come from the wrapped attribute of its name.
    float scale = 5;
    EXPECT_FALSE(set->GetAttributeScale(0, &scale));  // the list answers none
}

// Kinds outside 0-3 and a refusal of the wrapped set are false; a formula
// that does not compile or reads an unknown name is left out, still true;
// plain kinds add no formula; a program whose variables do not match its
// accessors is -16.
TEST(ExpressionAttributes, RefusalsAndFormulasLeftOut) {
    CVirtualRef<ListProvider> list(new ListProvider);
    list->Add(u"A", {1, 2});
    CVirtualRef<CExpressionAttributeSet> set(new CExpressionAttributeSet);
    set->Attach(list.Get());
    Catalog catalog(*list.Get());
    EXPECT_FALSE(Define(*set.Get(), catalog, u"X", 4, u"A"));
    EXPECT_FALSE(Define(*set.Get(), catalog, u"X", -1, u"A"));
    EXPECT_FALSE(Define(*set.Get(), catalog, u"", 2, u"A"));  // the wrapped set refuses
    EXPECT_TRUE(Define(*set.Get(), catalog, u"Bad", 2, u"A +"));
    EXPECT_TRUE(Define(*set.Get(), catalog, u"Unknown", 2, u"A + Nothing"));
    EXPECT_TRUE(Define(*set.Get(), catalog, u"Plain", 1, u"A * 2"));
    EXPECT_EQ(set->GetFormulaCount(), 0u);
    EXPECT_EQ(set->GetAttributeCount(), 4u);  // A and the three the wrapped set took
    list->refuseAccessors = true;
    EXPECT_TRUE(Define(*set.Get(), catalog, u"NoAccessor", 2, u"A"));
    EXPECT_EQ(set->GetFormulaCount(), 0u);

    CMyUnkPtr<netformula::CFormulaProgram> program;
    CVariableTable variables({u"A"});
    ASSERT_TRUE(netformula::CompileFormula(variables, u"A * 2", program));
    LONG code = 0;
    try {
        CFormulaEvaluator evaluator(program, {});
    } catch (CIMExceptionEx* e) {
        code = e->Code();
        e->Delete();
    }
    EXPECT_EQ(code, -16);
}
