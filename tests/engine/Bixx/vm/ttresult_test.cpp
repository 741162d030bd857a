/*
 * Checks the TTResult cell on its own, without a compiler or table: who owns what after a copy,
 * how a value changes type in place, and how it is written to bytes and read back. Each conversion
 * overwrites the cell it is called on, so the cases set a new value before converting again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Bixx/vm/TTResult.h"

namespace {

TEST(ValueCell, ArraysCopyDeeplyAndReferencesDoNotOwn) {
    TTResult a;
    a.SetArray(3);
    a.Element(1)->SetString(u"x");
    TTResult b;
    ASSERT_EQ(b.Assign(a), 0);
    b.Element(1)->SetString(u"changed");
    b.Element(2)->SetArray(2);
    EXPECT_EQ(std::u16string(a.Element(1)->String()), u"x");
    // Still the type SetArray gave it, although b's element 2 became an array: nested cells are
    // not shared either.
    EXPECT_EQ(a.Element(2)->GetType(), TTResult::kInt);
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(a.Element(3), nullptr);
    TTResult target;
    target.SetString(u"kept");
    TTResult ref;
    ref.SetRef(&target);
    ref.Clear();
    EXPECT_EQ(std::u16string(target.String()), u"kept");
    TTResult none;
    none.SetNone();
    EXPECT_EQ(b.Assign(none), TTResult::kTypeMismatch);
    EXPECT_EQ(b.GetType(), TTResult::kArray);  // unchanged
    // Self-assignment must not release the array before copying from it.
    b.Assign(b);
    EXPECT_EQ(b.Count(), 3);
}

TEST(ValueCell, Conversions) {
    TTResult c;
    // A real beyond 32 bits keeps its low ones, so 2^32 + 5 becomes 5; the digit string further
    // down stops at the int maximum instead.
    c.SetReal(4294967296.0 + 5);
    ASSERT_EQ(c.ToInteger(), 0);
    EXPECT_EQ(c.Int(), 5);
    c.SetReal(-7.9);
    c.ToInteger();
    EXPECT_EQ(c.Int(), -7);
    c.SetReal(0.1);
    c.ToString();
    EXPECT_EQ(std::u16string(c.String()), u"0.1");
    c.SetReal(2.0);
    c.ToString();
    EXPECT_EQ(std::u16string(c.String()), u"2");
    c.SetString(u"12abc");
    c.ToReal();
    EXPECT_EQ(c.Real(), 12.0);
    c.SetString(u"abc");
    c.ToReal();
    EXPECT_EQ(c.Real(), 0.0);
    c.SetString(u"  -42x");
    c.ToInteger();
    EXPECT_EQ(c.Int(), -42);
    c.SetString(u"99999999999");
    c.ToInteger();
    EXPECT_EQ(c.Int(), 2147483647);
    c.SetBool(true);
    c.ToString();
    EXPECT_EQ(std::u16string(c.String()), u"TRUE");
    c.SetInt(-15);
    c.ToString();
    EXPECT_EQ(std::u16string(c.String()), u"-15");
    TTResult r;
    r.SetRef(&c);
    // A reference is refused and stays one; the conversion does not reach through to c.
    EXPECT_EQ(r.ToReal(), TTResult::kTypeMismatch);
    EXPECT_EQ(r.GetType(), TTResult::kRef);
    c.SetReal(NAN);
    // Only the status is checked for NaN, not the integer it leaves.
    EXPECT_EQ(c.ToInteger(), 0);
}

TEST(ValueCell, FileForm) {
    TTResult s;
    s.SetString(u"abc");
    std::vector<std::uint8_t> out;
    EXPECT_EQ(s.Write(&out), 14);
    // Type 4, then the length in bytes (6, not 3 characters), then UTF-16 units with the low byte
    // first: 4 + 4 + 6 = 14.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 0, 0, 0, 6, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    TTResult n;
    n.SetNull();
    EXPECT_EQ(n.Write(&out), -1);
    TTResult i;
    i.SetInt(-2);
    i.Write(&out);
    const std::uint8_t* p = out.data();
    std::size_t left = out.size();
    TTResult back;
    EXPECT_EQ(back.Read(&p, &left), 14);
    EXPECT_EQ(std::u16string(back.String()), u"abc");
    // The null returns -1 here as in Write, yet the integer after it still reads correctly, so -1
    // alone does not mean that the stream is broken.
    EXPECT_EQ(back.Read(&p, &left), -1);
    EXPECT_EQ(back.GetType(), TTResult::kNull);
    EXPECT_EQ(back.Read(&p, &left), 12);
    EXPECT_EQ(back.Int(), -2);
    EXPECT_EQ(left, 0u);
    // Every cut of a string form is refused, never read past its end.
    std::vector<std::uint8_t> form;
    s.Write(&form);
    for (std::size_t cut = 0; cut < form.size(); ++cut) {
        const std::uint8_t* q = form.data();
        std::size_t n2 = cut;
        TTResult t;
        EXPECT_EQ(t.Read(&q, &n2), -1) << cut;
    }
    // An owning type in a file is not taken as one.
    const std::vector<std::uint8_t> array = {6, 0, 0, 0};
    const std::uint8_t* q = array.data();
    std::size_t n3 = array.size();
    TTResult t;
    EXPECT_EQ(t.Read(&q, &n3), -1);
    EXPECT_EQ(t.GetType(), TTResult::kNull);
}

}  // namespace
