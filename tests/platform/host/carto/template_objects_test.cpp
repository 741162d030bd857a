// The host's line template: its elements and interval, copies, comparisons
// and assignment.
#include <gtest/gtest.h>

#include "platform/host/carto/TemplateObjects.h"
#include "tests/platform/host/carto/CloneHelpers.h"

namespace {

using carto_test::As;

using carto_test::Equal;

}  // namespace

// Elements kept in order, an index out of range refused; a copy is equal
// and apart; a changed interval tells them apart; Assign takes the other's.
TEST(TemplateObjects, ElementsCopiesAndAssign) {
    _com_ptr_t<IHostTemplate> t = hostcarto::NewTemplate();
    ASSERT_TRUE(t);
    t->AddPatternElement(2, 1);
    t->AddPatternElement(0, 3);
    t->put_Interval(4);
    LONG n = 0;
    t->get_PatternElementCount(&n);
    EXPECT_EQ(n, 2);
    double mark = -1, gap = -1;
    ASSERT_EQ(t->QueryPatternElement(1, &mark, &gap), S_OK);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(gap, 3);
    EXPECT_EQ(t->QueryPatternElement(2, &mark, &gap), E_INVALIDARG);
    EXPECT_EQ(t->QueryPatternElement(-1, &mark, &gap), E_INVALIDARG);

    _com_ptr_t<IHostClone> copy;
    ASSERT_EQ(As<IHostClone>(t)->Clone(&copy), S_OK);
    EXPECT_TRUE(Equal(t, copy));
    As<IHostTemplate>(copy)->put_Interval(5);
    EXPECT_FALSE(Equal(t, copy));
    ASSERT_EQ(As<IHostClone>(t)->Assign(copy), S_OK);
    EXPECT_TRUE(Equal(t, copy));
    t->ClearPatternElements();
    t->get_PatternElementCount(&n);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(Equal(t, copy));
}
