// Field value utilities and the filter evaluation steps: the worked examples
// as tables.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/coordsys/fields/FieldValueUtils.h"
#include "engine/coordsys/fields/FilterSteps.h"
#include "platform/mfc/exceptions.h"

namespace coordsys {
namespace {

// Tells whether f threw CNotSupportedException, and releases the exception, which arrives by
// pointer. Other exceptions pass through and fail the test instead of counting as a refusal.
template <class F>
bool Refused(F&& f) {
    try {
        f();
    } catch (CNotSupportedException* e) {
        e->Delete();
        return true;
    }
    return false;
}

TEST(FieldValueUtils, DbfFieldsGiveTheirValueKindsAndColumnTypes) {
    struct Case {
        char16_t type;
        int width, decimals;
        LONG code;  // -1: refused
    };
    // A whole number of width 10 gets code 1, but width 12 or any decimals give 7. L is accepted
    // at width 1 and D at widths 8 and 14. A zero width, or as many decimals as the width, is
    // refused.
    const Case cases[] = {
        {u'N', 10, 0, 1}, {u'N', 12, 0, 7}, {u'N', 10, 1, 7}, {u'F', 5, 2, 7}, {u'C', 64, 0, 2},  {u'C', 200, 0, 2},
        {u'L', 1, 0, 2},  {u'L', 2, 0, -1}, {u'D', 8, 0, 8},  {u'D', 14, 0, 9}, {u'D', 10, 0, -1}, {u'X', 5, 0, -1},
        {u'N', 0, 0, -1}, {u'N', 3, 3, -1},
    };
    for (const Case& c : cases) {
        CFieldValuePtr v;
        const bool refused = Refused([&] { CreateDbfValue(c.type, c.width, c.decimals, v); });
        EXPECT_EQ(refused, c.code < 0) << char(c.type) << c.width;
        if (!refused) {
            EXPECT_EQ(v->GetTypeCode(), c.code) << char(c.type) << c.width;
            // A new value is null until a text is stored in it.
            EXPECT_TRUE(v->IsNull());
        }
    }
    CRefFieldValuePtr t;
    CreateDbfColumnType(u'N', 10, 2, t);
    LONG digits = 0;
    // Must hold before the static_cast below, which does not check the object's type.
    ASSERT_EQ(t->GetKind(), 1);
    EXPECT_TRUE(static_cast<CRefDecimalFieldValue*>(t.Object())->GetDigits(digits));
    // The decimal point takes one of the 10 characters, leaving 9 digits. Width 3 with 2 decimals
    // still gives 3, so the count is not simply the width less one.
    EXPECT_EQ(digits, 9);
    CreateDbfColumnType(u'N', 3, 2, t);
    static_cast<CRefDecimalFieldValue*>(t.Object())->GetDigits(digits);
    EXPECT_EQ(digits, 3);
    CreateDbfColumnType(u'N', 10, 0, t);
    EXPECT_EQ(t->GetKind(), 2);
}

TEST(FieldValueUtils, DbfTextsIntoValues) {
    CFieldValuePtr n;
    CreateDbfValue(u'N', 10, 0, n);
    EXPECT_TRUE(SetValueFromDbfText(*n, 10, 0, u"  42"));
    LONG i = 0;
    EXPECT_TRUE(GetIntValue(*n, i));
    EXPECT_EQ(i, 42);
    // A field filled with asterisks is stored as null and still counts as success; the return
    // value alone does not show that a number is present.
    EXPECT_TRUE(SetValueFromDbfText(*n, 10, 0, u"*****"));
    EXPECT_TRUE(n->IsNull());
    EXPECT_FALSE(SetValueFromDbfText(*n, 3, 0, u"12345"));  // longer than the field

    CFieldValuePtr f;
    CreateDbfValue(u'N', 8, 1, f);
    EXPECT_TRUE(SetValueFromDbfText(*f, 8, 1, u"12.5"));
    double x = 0;
    EXPECT_TRUE(GetValueAsDouble(*f, x));
    EXPECT_DOUBLE_EQ(x, 12.5);

    CFieldValuePtr d;
    CreateDbfValue(u'D', 8, 0, d);
    EXPECT_TRUE(SetValueFromDbfText(*d, 8, 0, u"20070228"));
    EXPECT_EQ(ClassifyFieldValue(*d), 2);
    // A date text that is too short becomes null and succeeds, whereas a full-length text with
    // month 13 fails.
    EXPECT_TRUE(SetValueFromDbfText(*d, 8, 0, u"19"));
    EXPECT_TRUE(d->IsNull());
    EXPECT_FALSE(SetValueFromDbfText(*d, 8, 0, u"20071301"));
    LONG y, m, day;
    // Month and day come back counted from zero, the year as written: "20070230" gives 2007, 1,
    // 29. February 30 passes, but month 13 does not.
    ASSERT_TRUE(ParseDbfDate(u"20070230", y, m, day));  // no calendar check
    EXPECT_EQ(y, 2007);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(day, 29);
    EXPECT_FALSE(ParseDbfDate(u"20071301", y, m, day));

    CFieldValuePtr stamp;
    CreateDbfValue(u'D', 14, 0, stamp);
    EXPECT_TRUE(SetValueFromDbfText(*stamp, 14, 0, u"20070228235959"));
    // Holds the seconds part in milliseconds, 59 * 1000, without the hours and minutes.
    EXPECT_EQ(static_cast<CDateTimeFieldValue&>(*stamp).GetMilliseconds(), 59000);

    CFieldValuePtr s;
    MakeStringValue(u"Toronto", s);
    LPCWSTR text = nullptr;
    ASSERT_TRUE(GetStringValueText(*s, text));
    EXPECT_EQ(std::u16string(text), u"Toronto");
    EXPECT_EQ(ClassifyFieldValue(*s), 1);
    CFieldValuePtr k;
    MakeIntegerValue(-3, k);
    // GetDoubleValue does not convert an integer value; GetValueAsDouble does, giving -3.
    EXPECT_FALSE(GetDoubleValue(*k, x));
    EXPECT_TRUE(GetValueAsDouble(*k, x));
    EXPECT_EQ(x, -3);

    CValueSlot slot;
    EXPECT_TRUE(slot.AddText(u"abc"));
    WCHAR buf[3];
    // The size includes the terminator, so 3 leaves room for "ab".
    slot.GetText(buf, 3);
    EXPECT_EQ(std::u16string(buf), u"ab");
    EXPECT_FALSE(slot.SetValue(k));  // no text

    std::vector<CWideString> tokens;
    // Each character of the separator string splits, and empty pieces are dropped: "a, b,,c" gives
    // a, b and c.
    SplitText(u"a, b,,c", u", ", tokens);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(std::u16string(tokens[2].GetString()), u"c");
}

// Operands are listed in push order, so the last one is the top of the stack.
FilterStack Stack(std::initializer_list<FilterOperand> items) { return FilterStack(items); }

// Works on its own copy of the stack; the step leaves its answer on top as an integer, zero for
// false.
bool Compared(int op, FilterStack s, bool caseSensitive = true) {
    ComparisonStep(s, op, caseSensitive);
    return s.back().i64 != 0;
}

TEST(FilterSteps, Comparisons) {
    using O = FilterOperand;
    // 0.1 + 0.2 is 0.30000000000000004 in doubles, so equality has to allow a small difference.
    EXPECT_TRUE(Compared(18, Stack({O::Double(0.1 + 0.2), O::Double(0.3)})));
    EXPECT_TRUE(Compared(20, Stack({O::Int(5), O::Double(4.9)})));
    EXPECT_FALSE(Compared(18, Stack({O::Null(O::kInt64), O::Int(0)})));
    // With a null operand both 18 and its opposite 19 are false, yet 31 below is true where 30 is
    // false. Rewriting one operator as the negation of another would change results.
    EXPECT_FALSE(Compared(19, Stack({O::Null(O::kInt64), O::Int(0)})));
    EXPECT_FALSE(Compared(30, Stack({O::Null(O::kInt64), O::Int(0), O::Int(9)})));
    EXPECT_TRUE(Compared(31, Stack({O::Null(O::kInt64), O::Int(0), O::Int(9)})));
    // The operands are value, low, high, and the upper bound itself is inside the range.
    EXPECT_TRUE(Compared(30, Stack({O::Int(3), O::Int(0), O::Int(3)})));
    EXPECT_TRUE(Compared(28, Stack({O::Text(u"400 Highway"), O::Text(u"4%")})));
    EXPECT_TRUE(Compared(29, Stack({O::Text(u"QEW"), O::Text(u"4_")})));
    EXPECT_TRUE(Compared(32, Stack({O::Null(O::kText), O::Null(O::kInt64)})));
    EXPECT_FALSE(Compared(18, Stack({O::Text(u"Main"), O::Text(u"MAIN")})));
    EXPECT_TRUE(Compared(18, Stack({O::Text(u"Main"), O::Text(u"MAIN")}), false));
    EXPECT_TRUE(Refused([] { Compared(18, Stack({O::Text(u"1"), O::Int(1)})); }));
}

TEST(FilterSteps, ArithmeticAndFunctions) {
    using O = FilterOperand;
    // Passes the whole stack as the arguments and returns the result left on top.
    auto fn = [](int code, FilterStack s) {
        FunctionStep(s, code, static_cast<int>(s.size()));
        return s.back();
    };
    FilterStack s = Stack({O::Int(7), O::Int(2)});
    ArithmeticStep(s, 17);
    EXPECT_EQ(s.back().i64, 3);
    // Integer division by zero yields 0 here, unlike function 42 below, which refuses a zero
    // divisor.
    s = Stack({O::Int(7), O::Int(0)});
    ArithmeticStep(s, 17);
    EXPECT_EQ(s.back().i64, 0);
    s = Stack({O::Int(LLONG_MIN), O::Int(-1)});
    ArithmeticStep(s, 17);  // wraps, never traps
    EXPECT_EQ(s.back().i64, LLONG_MIN);
    // One double operand is enough for real division: 1 / 4 is 0.25, where two integers would
    // truncate.
    s = Stack({O::Double(1), O::Int(4)});
    ArithmeticStep(s, 17);
    EXPECT_DOUBLE_EQ(s.back().f, 0.25);
    EXPECT_TRUE(Refused([] {
        FilterStack t{FilterOperand::Text(u"x"), FilterOperand::Int(1)};
        ArithmeticStep(t, 13);
    }));

    // The upper-case text can be longer than its source: "ß" becomes "SS", so 6 characters turn
    // into 7.
    EXPECT_EQ(fn(10, Stack({O::Text(u"straße")})).text, u"STRASSE");
    EXPECT_EQ(fn(30, Stack({O::Text(u"abc")})).i64, 3);
    EXPECT_EQ(fn(31, Stack({O::Text(u"ab"), O::Text(u"cd")})).text, u"abcd");
    EXPECT_EQ(fn(32, Stack({O::Text(u"Ontario"), O::Int(0), O::Int(3)})).text, u"Ont");
    // The start counts from 1, so 5 is the "r"; a start of 0 above also means the first character.
    // A length past the end is cut to what remains.
    EXPECT_EQ(fn(32, Stack({O::Text(u"Ontario"), O::Int(5), O::Int(99)})).text, u"rio");
    EXPECT_EQ(fn(37, Stack({O::Double(1.2)})).i64, 2);
    EXPECT_EQ(fn(39, Stack({O::Double(-1.2)})).i64, -2);
    // The remainder takes the sign of the dividend: -7 = -2 * 3 - 1.
    EXPECT_EQ(fn(42, Stack({O::Int(-7), O::Int(3)})).i64, -1);
    EXPECT_TRUE(Refused([&] { fn(42, Stack({O::Int(7), O::Int(0)})); }));
    // Refused because the matching quotient, 2^63, does not fit in 64 bits, which makes the C++
    // operation undefined.
    EXPECT_TRUE(Refused([&] { fn(42, Stack({O::Int(LLONG_MIN), O::Int(-1)})); }));
    EXPECT_DOUBLE_EQ(fn(43, Stack({O::Double(2), O::Int(10)})).f, 1024);
    EXPECT_DOUBLE_EQ(fn(44, Stack({O::Double(2.345), O::Int(2)})).f, 2.35);
    // Halves round away from zero, so -2.5 gives -3.
    EXPECT_DOUBLE_EQ(fn(44, Stack({O::Double(-2.5), O::Int(0)})).f, -3);
    EXPECT_DOUBLE_EQ(fn(48, Stack({O::Double(1234.5678), O::Int(-2)})).f, 1200);
    // Function 48 cuts digits off towards zero: rounding would give -2.0 here. A negative count
    // clears digits left of the point, as in 1200 above.
    EXPECT_DOUBLE_EQ(fn(48, Stack({O::Double(-1.999), O::Int(1)})).f, -1.9);
    EXPECT_EQ(fn(45, Stack({O::Double(-0.5)})).i64, -1);
    // The first operand is looked up among the rest, and integer 2 matches double 2.0.
    EXPECT_EQ(fn(28, Stack({O::Int(2), O::Int(1), O::Double(2.0)})).i64, 1);
    EXPECT_EQ(fn(29, Stack({O::Text(u"a"), O::Text(u"b")})).i64, 1);
    EXPECT_TRUE(Refused([&] { fn(12, Stack({O::Int(1)})); }));
    EXPECT_TRUE(Refused([&] { fn(33, Stack({O::Int(1), O::Int(2)})); }));
}

}  // namespace
}  // namespace coordsys
