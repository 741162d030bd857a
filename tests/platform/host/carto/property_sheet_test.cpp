// The host's object set: objects once each, in the order added, handed out
// from the last reset; removal by identity.
#include <gtest/gtest.h>

#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/PropertySheet.h"

namespace {

TEST(HostSet, OrderIdentityAndRemoval) {
    _com_ptr_t<IHostSet> set = hostcarto::NewSet();
    _com_ptr_t<IUnknown> a(hostcarto::NewBarChartSymbol()), b(hostcarto::NewPieChartSymbol());
    ASSERT_EQ(set->Add(a), S_OK);
    ASSERT_EQ(set->Add(b), S_OK);
    _com_ptr_t<IHostChart3D> sameAsA(a);
    ASSERT_EQ(set->Add(sameAsA), S_OK);  // the same object through another interface
    EXPECT_EQ(set->Add(nullptr), E_POINTER);
    long count = 0;
    set->get_Count(&count);
    EXPECT_EQ(count, 2);

    _com_ptr_t<IUnknown> first, second, none;
    EXPECT_EQ(set->Next(&first), S_OK);
    EXPECT_EQ(set->Next(&second), S_OK);
    EXPECT_EQ(set->Next(&none), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);

    VARIANT_BOOL found = VARIANT_FALSE;
    set->Find(sameAsA, &found);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(set->Remove(sameAsA), S_OK);
    EXPECT_EQ(set->Remove(a), S_FALSE);
    set->Find(a, &found);
    EXPECT_EQ(found, VARIANT_FALSE);
    set->Reset();
    first = nullptr;
    EXPECT_EQ(set->Next(&first), S_OK);
    EXPECT_EQ(first, b);
    set->RemoveAll();
    set->get_Count(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
