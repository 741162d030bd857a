// RunVisitor: a target visitor over one value, its result reset each run.
#include "engine/core/values/RunVisitor.h"

#include <gtest/gtest.h>

#include "tests/engine/core/thread_locale.h"

namespace {

std::u16string Str(const CWideString& s) { return s.GetString(); }

TEST(RunVisitor, TextOfValuesAndResetResult) {
    ScopedThreadLocale locale("en", "US");
    CIntFieldValue i;
    i.SetValue(94607);
    CStringFieldValue s;
    s.SetText(u"  Main  ");
    CToTextVisitor toText;
    CWideString text(u"old");
    EXPECT_TRUE(RunVisitor(toText, i, text));
    EXPECT_EQ(Str(text), u"94607");
    CWideString other;
    EXPECT_TRUE(RunVisitor(toText, s, other));
    EXPECT_EQ(Str(other), u"  Main  ");
    EXPECT_EQ(Str(text), u"94607");  // the earlier target is left alone
}

}  // namespace
