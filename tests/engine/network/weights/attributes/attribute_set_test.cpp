// Attribute sets over several providers: one numbering, lookups by name,
// element selection, refresh through the principal provider, and the fixed
// attributes of a named list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/attributes/NamedAttributes.h"
#include "tests/engine/network/weights/ElementValues.h"

namespace {

CVirtualRef<CNamedAttributeList> List(const std::vector<std::u16string>& names, float base) {
    CVirtualRef<CNamedAttributeList> list(new CNamedAttributeList);
    for (std::size_t i = 0; i < names.size(); ++i)
        list->Add(names[i], static_cast<std::uint32_t>(10 + i), base + static_cast<float>(i), static_cast<std::uint32_t>(i));
    return list;
}

using Counting = weightstest::ListProvider;

// Answers for blocks of ten elements, a block at a time (the range of
// SelectRange), except the refused block; counts the blocks it was asked
// for.
class BlockProvider final : public CAttributeProviderI {
public:
    explicit BlockProvider(std::uint32_t refused, std::uint32_t width = 10) : m_refused(refused), m_width(width) {}
    std::uint32_t GetAttributeCount() override { return 0; }
    bool FindAttribute(const char16_t*, std::uint32_t*) override { return false; }
    bool GetAttributeKind(std::uint32_t, std::uint32_t*) override { return false; }
    bool GetAttributeName(std::uint32_t, std::u16string*) override { return false; }
    bool GetAttributeUsage(std::uint32_t, std::uint32_t*) override { return false; }
    bool GetAttributeScale(std::uint32_t, float*) override { return false; }
    bool CreateAccessor(std::uint32_t, CMyUnkPtr<CValueAccessorI>&) override { return false; }
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    bool SelectElement(std::uint32_t e) override {
        std::uint32_t first = 0, count = 0;
        return SelectRange(e, &first, &count);
    }
    bool SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) override {
        ++asked;
        if (e / m_width == m_refused) return false;
        *first = e / m_width * m_width;
        *count = m_width;
        return true;
    }
    void ReleaseElement() override {}
    int asked = 0;

private:
    std::uint32_t m_refused, m_width;
};

}  // namespace

// Providers of 3 and 2 attributes: number 4 is the second's number 1, 5 is
// beyond the last range; every attribute operation forwards with the local
// number.
TEST(AttributeSet, OneNumberingOverTheProviders) {
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    set->Add(List({u"A", u"B", u"C"}, 1.0f).Get());
    set->Add(List({u"D", u"E"}, -7.0f).Get());
    EXPECT_EQ(set->GetAttributeCount(), 5u);
    const struct {
        std::uint32_t n;
        const char16_t* name;
        std::uint32_t kind, usage;
        float value;
    } cases[] = {
        {0, u"A", 10, 0, 1.0f}, {2, u"C", 12, 2, 3.0f}, {3, u"D", 10, 0, -7.0f}, {4, u"E", 11, 1, -6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::u16string name;
        std::uint32_t kind = 0, usage = 99;
        float scale = 0, value = 0;
        int null = -1;
        ASSERT_TRUE(set->GetAttributeName(c.n, &name));
        EXPECT_EQ(name, c.name);
        ASSERT_TRUE(set->GetAttributeKind(c.n, &kind));
        EXPECT_EQ(kind, c.kind);
        ASSERT_TRUE(set->GetAttributeUsage(c.n, &usage));
        EXPECT_EQ(usage, c.usage);
        ASSERT_TRUE(set->GetAttributeScale(c.n, &scale));
        EXPECT_EQ(scale, c.value < 0 ? -c.value : c.value);  // the value made non-negative
        CMyUnkPtr<CValueAccessorI> accessor;
        ASSERT_TRUE(set->CreateAccessor(c.n, accessor));
        for (std::uint32_t e : {0u, 1u, 4000000000u}) {
            ASSERT_TRUE(accessor->GetValueEx(e, &value, &null));
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(null, 0);
        }
        CMyUnkPtr<CTurnValueAccessorI> turn;
        EXPECT_FALSE(set->CreateTurnAccessor(c.n, turn));
    }
    std::u16string name = u"untouched";
    std::uint32_t kind = 77;
    CMyUnkPtr<CValueAccessorI> accessor;
    EXPECT_FALSE(set->GetAttributeName(5, &name));
    EXPECT_FALSE(set->GetAttributeKind(5, &kind));
    EXPECT_FALSE(set->CreateAccessor(5, accessor));
    EXPECT_EQ(name, u"untouched");
    EXPECT_EQ(kind, 77u);
    EXPECT_TRUE(accessor.IsEmpty());
}

// A name known to two providers gives the first one's number; names
// compare ignoring case; an unknown name is not found.
TEST(AttributeSet, FindAttributeAsksTheProvidersInOrder) {
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    set->Add(List({u"Length", u"Time", u"Speed"}, 0).Get());
    set->Add(List({u"RoadClass", u"SPEED"}, 0).Get());
    const struct {
        const char16_t* name;
        bool found;
        std::uint32_t n;
    } cases[] = {{u"speed", true, 2}, {u"roadclass", true, 3}, {u"LENGTH", true, 0}, {u"Width", false, 99}};
    for (const auto& c : cases) {
        std::uint32_t n = 99;
        EXPECT_EQ(set->FindAttribute(c.name, &n), c.found);
        EXPECT_EQ(n, c.n);
    }
    CVirtualRef<CAttributeSet> empty(new CAttributeSet);
    std::uint32_t n = 99;
    EXPECT_EQ(empty->GetAttributeCount(), 0u);
    EXPECT_FALSE(empty->FindAttribute(u"Length", &n));
}

// SelectElement stops at the first provider that refuses; ReleaseElement
// reaches every provider.
TEST(AttributeSet, SelectStopsAtTheFirstRefusal) {
    CVirtualRef<Counting> a(new Counting), b(new Counting), c(new Counting);
    b->select = false;
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    for (Counting* p : {a.Get(), b.Get(), c.Get()}) set->Add(p);
    EXPECT_FALSE(set->SelectElement(7));
    EXPECT_EQ(a->selects, 1);
    EXPECT_EQ(b->selects, 1);
    EXPECT_EQ(c->selects, 0);
    set->ReleaseElement();
    EXPECT_EQ(a->releases + b->releases + c->releases, 3);

    CVirtualRef<CAttributeSet> willing(new CAttributeSet);
    willing->Add(a.Get());
    willing->Add(c.Get());
    EXPECT_TRUE(willing->SelectElement(7));
    EXPECT_EQ(c->selects, 1);
}

// A selection answered from the elements every provider answered for
// equals asking every provider: with a provider answering one element at
// a time (every other one), a provider answering a block at a time (one
// block refused) and one selecting every element, in any mix and order.
// Elements answered once are not asked for again, those refused are;
// ReleaseElement and Refresh make the set ask again.
TEST(AttributeSet, SelectionsAnsweredByRangeEqualAskingEveryProvider) {
    struct Case {
        bool picky, blocks, every;
    } const cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true},
                       {false, true, true},  {true, false, true},  {false, false, false}};
    std::vector<std::uint32_t> order;
    for (std::uint32_t e = 0; e < 60; ++e) order.push_back(e);
    for (std::uint32_t e = 0; e < 60; ++e) order.push_back((e * 37 + 11) % 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "picky " << c.picky << " blocks " << c.blocks << " every " << c.every);
        CVirtualRef<Counting> picky(new Counting);
        CVirtualRef<BlockProvider> blocks(new BlockProvider(3));
        CVirtualRef<CAttributeSet> set(new CAttributeSet);
        if (c.every) set->Add(List({u"W"}, 0).Get());
        if (c.blocks) set->Add(blocks.Get());
        if (c.picky) set->Add(picky.Get());
        int refusedAgain = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::uint32_t e = order[k];
            picky->select = e % 2 == 0;
            const bool expected = (!c.picky || e % 2 == 0) && (!c.blocks || e / 10 != 3);
            EXPECT_EQ(set->SelectElement(e), expected) << "element " << e;
            if (k >= 60 && !expected) ++refusedAgain;
            // In order, the blocks are asked once each, the refused one
            // for each of its elements.
            if (k == 59 && c.blocks) {
                EXPECT_EQ(blocks->asked, c.picky ? 60 : 5 + 10);
            }
        }
        // Out of order, only for the elements refused.
        if (c.blocks) {
            EXPECT_EQ(blocks->asked, (c.picky ? 60 : 5 + 10) + refusedAgain);
        }
        if (c.blocks && !c.picky) {
            EXPECT_TRUE(set->SelectElement(25));
            const int asked = blocks->asked;
            EXPECT_TRUE(set->SelectElement(21));
            EXPECT_EQ(blocks->asked, asked);
            set->ReleaseElement();
            EXPECT_TRUE(set->SelectElement(25));
            EXPECT_EQ(blocks->asked, asked + 1);
        }
    }
    // Ranges over several words of elements (blocks of 150 and of 40, the
    // fourth refused) are known to their ends and no further.
    {
        CVirtualRef<BlockProvider> wide(new BlockProvider(3, 150)), narrow(new BlockProvider(3, 40));
        for (BlockProvider* p : {wide.Get(), narrow.Get()}) {
            CVirtualRef<CAttributeSet> set(new CAttributeSet);
            set->Add(p);
            const std::uint32_t width = p == wide.Get() ? 150 : 40;
            for (std::uint32_t block = 0; block < 5; ++block)
                EXPECT_EQ(set->SelectElement(block * width + 1), block != 3) << block;
            const int asked = p->asked;
            for (std::uint32_t e = 0; e < 5 * width; ++e) {
                if (e / width == 3) continue;
                EXPECT_TRUE(set->SelectElement(e)) << e;
            }
            EXPECT_EQ(p->asked, asked) << width;
            EXPECT_FALSE(set->SelectElement(3 * width + 7));
            EXPECT_TRUE(set->SelectElement(5 * width));
            EXPECT_EQ(p->asked, asked + 2) << width;
        }
    }
    // An element of a word whose elements were all answered for answers
    // for the whole word; one of a word answered in part, for itself.
    {
        CVirtualRef<BlockProvider> narrow(new BlockProvider(3, 40));
        CVirtualRef<CAttributeSet> set(new CAttributeSet);
        set->Add(narrow.Get());
        for (std::uint32_t block = 0; block < 5; ++block) set->SelectElement(block * 40 + 1);
        const int asked = narrow->asked;
        std::uint32_t first = 0, count = 0;
        EXPECT_TRUE(set->SelectRange(5, &first, &count));
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, 64u);
        EXPECT_TRUE(set->SelectRange(70, &first, &count));
        EXPECT_EQ(first, 70u);
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(set->SelectElement(63));
        EXPECT_FALSE(set->SelectElement(127));
        EXPECT_EQ(narrow->asked, asked + 1);
    }
    // Elements far up are answered by their range alone.
    {
        CVirtualRef<BlockProvider> blocks(new BlockProvider(3));
        CVirtualRef<CAttributeSet> set(new CAttributeSet);
        set->Add(blocks.Get());
        for (const std::uint32_t e : {4000000005u, 4000000001u, 4000000012u, 4000000009u, 35u, 4294967295u})
            EXPECT_EQ(set->SelectElement(e), e / 10 != 3) << e;
        EXPECT_EQ(blocks->asked, 5);
    }
    // A provider added after a selection is asked.
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    set->Add(List({u"W"}, 0).Get());
    EXPECT_TRUE(set->SelectElement(4));
    CVirtualRef<Counting> late(new Counting);
    late->select = false;
    set->Add(late.Get());
    set->SetPrincipal(late.Get());
    EXPECT_FALSE(set->SelectElement(4));
    // Refresh drops the selection.
    late->select = true;
    EXPECT_TRUE(set->SelectElement(4));
    SAttributeRefresh request;
    request.name = u"X";
    ASSERT_TRUE(set->Refresh(request));
    late->select = false;
    EXPECT_FALSE(set->SelectElement(4));
}

// Refresh goes to the principal provider; the counts are read again, so
// the providers after it move up by what it added.
TEST(AttributeSet, RefreshGoesToThePrincipalAndRecounts) {
    CVirtualRef<Counting> principal(new Counting);
    principal->Add(u"X", {});
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    set->Add(List({u"W"}, 0).Get());
    set->Add(principal.Get());
    set->Add(List({u"Z"}, 0).Get());
    SAttributeRefresh request;
    request.name = u"Y";
    EXPECT_FALSE(set->Refresh(request));  // no principal provider yet
    set->SetPrincipal(principal.Get());
    EXPECT_TRUE(set->Refresh(request));
    EXPECT_EQ(set->GetAttributeCount(), 4u);
    std::uint32_t n = 0;
    ASSERT_TRUE(set->FindAttribute(u"Z", &n));
    EXPECT_EQ(n, 3u);
    std::u16string name;
    ASSERT_TRUE(set->GetAttributeName(2, &name));
    EXPECT_EQ(name, u"Y");
    request.name.clear();
    EXPECT_FALSE(set->Refresh(request));
    EXPECT_EQ(set->GetAttributeCount(), 4u);
}

// A named list: first match by name, values for every element, nothing
// beyond its items.
TEST(NamedAttributeList, FixedValuesForEveryElement) {
    CVirtualRef<CNamedAttributeList> list(new CNamedAttributeList);
    list->Add(u"TurnRestriction", 2, 1.0f, 1);
    list->Add(u"turnrestriction", 3, 5.0f, 0);
    std::uint32_t i = 9;
    ASSERT_TRUE(list->FindAttribute(u"TURNRESTRICTION", &i));
    EXPECT_EQ(i, 0u);
    CMyUnkPtr<CValueAccessorI> accessor;
    ASSERT_TRUE(list->CreateAccessor(1, accessor));
    float v = 0;
    EXPECT_TRUE(accessor->GetValue(123, &v));
    EXPECT_EQ(v, 5.0f);
    EXPECT_FALSE(list->CreateAccessor(2, accessor));
    CMyUnkPtr<CTurnValueAccessorI> turn;
    EXPECT_FALSE(list->CreateTurnAccessor(0, turn));
    EXPECT_TRUE(list->SelectElement(5));
    float scale = -1;
    EXPECT_FALSE(list->GetAttributeScale(2, &scale));
    EXPECT_EQ(scale, -1.0f);
}
