/*
 * Checks how an expression token converts its value by kind and how a loader moves typed field
 * values into a token. The second test drives one loader and one token through a series of field
 * types, so each successful Bind has to overwrite what the one before it left, the null flag
 * included.
 */
#include <gtest/gtest.h>

#include "engine/expr/expression/ExprToken.h"

using namespace expr;

TEST(ExprToken, Accessors) {
    CExprTokenPtr t = NewToken();
    EXPECT_EQ(t->code, kNoCode);
    EXPECT_EQ(t->kind, kNoValue);
    EXPECT_EQ(t->category, kEnd);
    t->kind = kDouble;
    t->doubleValue = -2.7;
    // Conversion cuts toward zero: -2.7 gives -2, where rounding or flooring would give -3.
    EXPECT_EQ(t->GetInt64(), -2);
    t->kind = kBoolean;
    t->intValue = 1;
    EXPECT_EQ(t->GetInt64(), 1);
    // A boolean converts to an integer but not to a double, so the result is 0.0 although intValue
    // is 1.
    EXPECT_EQ(t->GetDouble(), 0.0);
    t->kind = kText;
    EXPECT_EQ(t->GetInt64(), 0);
    LONGLONG time = 0;
    EXPECT_FALSE(t->GetKind7Int(time));
    LONG id = 0;
    EXPECT_FALSE(t->GetFieldId(id));
    t->SetFieldId(7);
    ASSERT_TRUE(t->GetFieldId(id));
    EXPECT_EQ(id, 7);
    const BYTE bytes[2] = {1, 2};
    ASSERT_TRUE(t->SetBytes(2, bytes));
    EXPECT_FALSE(t->SetBytes(0, bytes));
    // The refused zero-length call leaves the earlier two bytes in place.
    EXPECT_EQ(t->GetByteCount(), 2u);
    EXPECT_EQ(MakeTimeFromParts(2040, 1, 1, 0, 0, 0) - MakeTimeFromParts(2039, 12, 31, 0, 0, 0), 86400);
}

TEST(ExprCallback, LoadsFieldValues) {
    CExprCallback loader;
    CExprTokenPtr t = NewToken();

    CFixedFieldValue fixed;
    fixed.Set(12345, 2);
    ASSERT_TRUE(loader.Bind(fixed, *t));
    EXPECT_EQ(t->kind, kDouble);
    EXPECT_NEAR(t->doubleValue, 123.45, 1e-9);

    CStringFieldValue nullText;
    ASSERT_TRUE(loader.Bind(nullText, *t));
    EXPECT_EQ(t->kind, kText);
    EXPECT_TRUE(t->textValue.IsEmpty());
    EXPECT_TRUE(loader.IsNull());

    CDoubleFieldValue d;
    d.SetValue(2.5);
    ASSERT_TRUE(loader.Bind(d, *t));
    EXPECT_EQ(t->kind, kDouble);
    EXPECT_FALSE(loader.IsNull());

    CKind5FieldValue u;
    u.SetValue(0xFFFFFFFFu);
    ASSERT_TRUE(loader.Bind(u, *t));
    EXPECT_EQ(t->intValue, 0xFFFFFFFFLL);  // zero-extended
    CIntFieldValue i;
    i.SetValue(-5);
    ASSERT_TRUE(loader.Bind(i, *t));
    EXPECT_EQ(t->intValue, -5);

    CDateFieldValue date;
    // Month and day count from zero here but from one in MakeTimeFromParts, so (5, 9) and (6, 10)
    // mean the same day.
    ASSERT_TRUE(date.SetDate(2045, 5, 9));  // 10 June 2045
    ASSERT_TRUE(loader.Bind(date, *t));
    EXPECT_EQ(t->kind, kTime);
    EXPECT_EQ(t->timeValue, MakeTimeFromParts(2045, 6, 10, 0, 0, 0));

    // An object value is not handled: the token keeps its value.
    CObjectFieldValue object;
    t->kind = kInteger;
    t->intValue = 99;
    EXPECT_FALSE(loader.Bind(object, *t));
    EXPECT_EQ(t->intValue, 99);
}
