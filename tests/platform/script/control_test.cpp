#include "platform/script/control.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptControl, Smoke) {
    script::Control c;
    ASSERT_EQ(c.SetLanguage(u"VBScript"), S_OK);
    ASSERT_EQ(c.AddCode(u"Function F(a, b)\n F = a + b\nEnd Function\n"), S_OK) << std::string(c.Error().description.begin(), c.Error().description.end());
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(c.Eval(u"F(2, 3)", &r), S_OK);
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.iVal, 5);
}

}  // namespace
