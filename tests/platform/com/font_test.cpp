// The font object's currency sizes, drawing font, ratio and dispatch side.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/classes.h"
#include "platform/com/font.h"
#include "platform/com/ptr.h"
#include "platform/gdi/gdi.h"

namespace {

// Builds the fixed test font at the given size. The checks are EXPECT because the fatal ASSERT
// forms need a function returning void.
_com_ptr_t<IFont> NewFont(double points) {
    FONTDESC d{};
    d.cbSizeofstruct = sizeof d;
    d.lpstrName = const_cast<LPOLESTR>(u"Fixed");
    EXPECT_TRUE(com::PointsToCurrency(points, d.cySize));
    d.sWeight = 400;
    _com_ptr_t<IFont> f;
    EXPECT_EQ(OleCreateFontIndirect(&d, IID_IFont, reinterpret_cast<void**>(&f)), S_OK);
    return f;
}

// Points × 10000, rounded half away from zero (never truncated).
TEST(Font, PointsToCurrencyRounds) {
    // The float nearest 0.01 is slightly below it, about 0.0099999998, so truncation would give 99
    // where rounding gives 100. The ±0.00005 cases land on exactly half a unit and go away from
    // zero, to 1 and -1.
    const struct {
        double points;
        LONGLONG currency;
    } cases[] = {{8.25, 82500},   {0.01, 100},          {static_cast<float>(0.01), 100},
                 {8, 80000},      {0.00005, 1},         {-0.00005, -1},
                 {0.000049, 0},   {static_cast<float>(8.1), 81000}, {123456.78914, 1234567891}};
    for (const auto& c : cases) {
        CY cy{};
        ASSERT_TRUE(com::PointsToCurrency(c.points, cy)) << c.points;
        EXPECT_EQ(cy.int64, c.currency) << c.points;
    }
    CY cy{};
    // Neither value fits the 64-bit count, so the conversion reports failure through its result.
    EXPECT_FALSE(com::PointsToCurrency(std::numeric_limits<double>::quiet_NaN(), cy));
    EXPECT_FALSE(com::PointsToCurrency(1e300, cy));
}

// LOGFONT heights at the screen's 96 DPI and at other ratios.
TEST(Font, HeightsAtTheRatio) {
    // The height is points × logical × 2540 / (72 × himetric), rounded and negated. 8 points at 96
    // and 2540 give 8 × 96 / 72 = 10.67, hence -11; at 1 and 1 they give 8 × 2540 / 72 = 282.2,
    // hence -282. A negative height asks for character height rather than cell height.
    const struct {
        double points;
        LONG logical, himetric, height;
    } cases[] = {{8, 96, 2540, -11},  {8.25, 96, 2540, -11}, {9, 96, 2540, -12},  {10, 96, 2540, -13},
                 {12, 96, 2540, -16}, {72, 96, 2540, -96},   {8, 1, 1, -282},     {8, 192, 2540, -21},
                 {0.01, 96, 2540, 0}, {24, 2540, 2540, -847}};
    for (const auto& c : cases) {
        CY cy{};
        ASSERT_TRUE(com::PointsToCurrency(c.points, cy));
        EXPECT_EQ(com::FontHeight(cy, c.logical, c.himetric), c.height) << c.points << " at " << c.logical;
        // The same height must come out of a real font object, so SetRatio has to take effect
        // before get_hFont makes the handle.
        _com_ptr_t<IFont> f = NewFont(c.points);
        ASSERT_EQ(f->SetRatio(c.logical, c.himetric), S_OK);
        HFONT h = nullptr;
        ASSERT_EQ(f->get_hFont(&h), S_OK);
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(h, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(lf.lfHeight, c.height) << c.points;
    }
    EXPECT_EQ(NewFont(8)->SetRatio(0, 2540), E_FAIL);
}

// The drawing font is the object's: the same handle until a property
// changes, deleted with the object.
TEST(Font, DrawingFontBelongsToTheObject) {
    const std::size_t objects = gdi::LiveObjects();
    {
        _com_ptr_t<IFont> f = NewFont(8);
        HFONT a = nullptr, b = nullptr;
        ASSERT_EQ(f->get_hFont(&a), S_OK);
        ASSERT_EQ(f->get_hFont(&b), S_OK);
        EXPECT_EQ(a, b);
        EXPECT_EQ(gdi::LiveObjects(), objects + 1);
        // The weight of 700 proves that a new font was made, and the unchanged count below that
        // the earlier one was deleted.
        f->put_Bold(TRUE);
        ASSERT_EQ(f->get_hFont(&b), S_OK);
        LOGFONTW lf{};
        GetObjectW(b, sizeof lf, &lf);
        EXPECT_EQ(lf.lfWeight, 700);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"Fixed");
        EXPECT_EQ(gdi::LiveObjects(), objects + 1);
    }
    EXPECT_EQ(gdi::LiveObjects(), objects);
}

TEST(Font, CloneIsEqualUntilChanged) {
    _com_ptr_t<IFont> f = NewFont(10);
    f->SetRatio(192, 2540);
    _com_ptr_t<IFont> c;
    ASSERT_EQ(f->Clone(&c), S_OK);
    EXPECT_EQ(f->IsEqual(c), S_OK);
    // The ratio takes part in equality, not just the visible properties.
    c->SetRatio(96, 2540);
    EXPECT_EQ(f->IsEqual(c), S_FALSE);
    // Puts the ratio back so that italic is the one remaining difference.
    c->SetRatio(192, 2540);
    c->put_Italic(TRUE);
    EXPECT_EQ(f->IsEqual(c), S_FALSE);
}

// IFontDisp: a size put as a number is rounded to the currency unit.
TEST(Font, DispatchSizeRounds) {
    _com_ptr_t<IFont> f = NewFont(8);
    // Both pointers reach the same object, so a size put through disp can be read back through f.
    _com_ptr_t<IFontDisp> disp(f);
    ASSERT_TRUE(disp);
    const struct {
        float points;
        LONGLONG currency;
    } cases[] = {{0.01f, 100}, {8.25f, 82500}, {10.1f, 101000}};
    for (const auto& c : cases) {
        VARIANT arg;
        arg.vt = VT_R4;
        arg.fltVal = c.points;
        // A property put passes its new value as a named argument with this id, which is why the
        // counts below are one argument and one name.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS dp{&arg, &named, 1, 1};
        ASSERT_EQ(disp->Invoke(2, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), S_OK);
        CY cy{};
        f->get_Size(&cy);
        // 10.1f is about 10.1000004, or 101000.004 units, so 101000 is stored.
        EXPECT_EQ(cy.int64, c.currency) << c.points;
        VARIANT out;
        VariantInit(&out);
        DISPPARAMS none{};
        ASSERT_EQ(disp->Invoke(2, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr), S_OK);
        EXPECT_EQ(out.vt, VT_CY);
        EXPECT_EQ(out.cyVal.int64, c.currency);
    }
    LPOLESTR name = const_cast<LPOLESTR>(u"strikethrough");
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0x409, &id), S_OK);
    EXPECT_EQ(id, 6);
}

}  // namespace
