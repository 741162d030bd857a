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
