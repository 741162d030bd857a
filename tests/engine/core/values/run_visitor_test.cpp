// RunVisitor: a target visitor over one value, its result reset each run;
// the 64-bit integer visitor.
#include "engine/core/values/RunVisitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "engine/core/values/Int64Visitor.h"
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
    // The old content must be replaced, not extended, by the run.
    CWideString text(u"old");
    EXPECT_TRUE(RunVisitor(toText, i, text));
    EXPECT_EQ(Str(text), u"94607");
    CWideString other;
    // The same visitor runs a second time. Its result has to start empty, or "94607" would turn up
    // in front of this text. The blanks around Main are kept.
    EXPECT_TRUE(RunVisitor(toText, s, other));
    EXPECT_EQ(Str(other), u"  Main  ");
    EXPECT_EQ(Str(text), u"94607");  // the earlier target is left alone
}

}  // namespace

namespace {

TEST(Int64Visitor, ValuesOfEveryKind) {
    CInt64ValueVisitor toInt;
    auto run = [&](const CFieldValue& v, LONGLONG* out) { return RunVisitor(toInt, v, *out); };
    LONGLONG out = 0;
    CStringFieldValue text;
    // Text converts by its leading number: blanks in front are skipped and reading ends at the
    // first character that is no digit, so "12a45" gives 12. Text without a number gives 0 and
    // still counts as success.
    const struct {
        const char16_t* text;
        LONGLONG value;
    } texts[] = {{u"12", 12}, {u"  -12345678901", -12345678901LL}, {u"12a45", 12}, {u"abc", 0}, {u"+7", 7}};
    for (const auto& c : texts) {
        text.SetText(c.text);
        ASSERT_TRUE(run(text, &out));
        EXPECT_EQ(out, c.value);
    }
    CStringFieldValue nullText;
    // Starting from 5 proves that a null value writes 0 and does not just leave the target alone.
    out = 5;
    EXPECT_TRUE(run(nullText, &out));
    EXPECT_EQ(out, 0);

    CIntFieldValue i;
    i.SetValue(12);
    ASSERT_TRUE(run(i, &out));
    EXPECT_EQ(out, 12);
    i.SetValue(-3);
    ASSERT_TRUE(run(i, &out));
    EXPECT_EQ(out, -3);  // sign-extended
    CKind5FieldValue u;
    // An unsigned value must widen without a sign: all 32 bits set gives 4294967295, not -1.
    u.SetValue(0xFFFFFFFFu);
    ASSERT_TRUE(run(u, &out));
    EXPECT_EQ(out, 0xFFFFFFFFLL);
    CDoubleFieldValue d;
    // Fractions are cut toward zero, so -12.9 gives -12, and a value beyond the 64-bit range is
    // clamped to its limit.
    for (auto [v, r] : {std::pair{12.9, 12LL}, {-12.9, -12LL}, {1e30, INT64_MAX}}) {
        d.SetValue(v);
        ASSERT_TRUE(run(d, &out));
        EXPECT_EQ(out, r) << v;
    }
    d.SetNull();
    out = 5;
    ASSERT_TRUE(run(d, &out));
    EXPECT_EQ(out, 0);
    CFixedFieldValue f;
    // 12345 at scale 2 stands for 123.45, and the fraction is dropped.
    ASSERT_TRUE(f.Set(12345, 2));
    ASSERT_TRUE(run(f, &out));
    EXPECT_EQ(out, 123);
    ASSERT_TRUE(f.Set(-12345, 0));
    ASSERT_TRUE(run(f, &out));
    EXPECT_EQ(out, -12345);

    CDateFieldValue date;
    // Dates have no integer conversion here: the run reports false, and 77 shows that nothing was
    // stored.
    out = 77;
    EXPECT_FALSE(run(date, &out));
    EXPECT_EQ(out, 77);  // untouched
}

}  // namespace
