/*
 * Exercises two families of objects that are read through visitors: descriptions of field types
 * and field values. Shared constant descriptions, one per kind, are stored in kAll by kind number
 * and serve the dispatch and clone tests. Clones and DBF descriptions arrive in counted handles,
 * whose contents are then checked by dynamic_cast. Optional members are read through getters that
 * return whether the member is present.
 */
#include "engine/core/values/FieldType.h"

#include <gtest/gtest.h>

#include "platform/mfc/exceptions.h"

namespace {

// Records the slot a description was passed to (11 - kind).
struct CKindRecorder : CRefFieldValueVisitor {
    // Compared by Accept with the version of the description; the dispatch test sets it to 0 to be
    // refused.
    ULONG version = 1;
    // Stays 0 as long as no Visit method has run, which is how a refused visitor is recognized.
    int slot = 0;
    ULONG GetVersion() const override { return version; }
    void VisitDateTime(const CRefDateTimeFieldValue&) override { slot = 1; }
    void VisitDate(const CRefDateFieldValue&) override { slot = 2; }
    void VisitKind8(const CRefKind8FieldValue&) override { slot = 3; }
    void VisitPlainShape(const CRefPlainShapeFieldValue&) override { slot = 4; }
    void VisitKindShape(const CRefKindShapeFieldValue&) override { slot = 5; }
    void VisitShape(const CRefShapeFieldValue&) override { slot = 6; }
    void VisitText(const CRefTextFieldValue&) override { slot = 7; }
    void VisitUInt(const CRefUIntFieldValue&) override { slot = 8; }
    void VisitInt(const CRefIntFieldValue&) override { slot = 9; }
    void VisitDecimal(const CRefDecimalFieldValue&) override { slot = 10; }
    void VisitDouble(const CRefDoubleFieldValue&) override { slot = 11; }
};

const CRefDoubleFieldValue kDouble;
const CRefDecimalFieldValue kDecimal(12, 2);
const CRefIntFieldValue kInt(10);
// Built without a digit count, so the clone test can check that the absence is kept.
const CRefUIntFieldValue kUInt;
const CRefTextFieldValue kText(40);
const CRefShapeFieldValue kShape(0.5);
const CRefKindShapeFieldValue kKindShape(0.25, 2);
const CRefPlainShapeFieldValue kPlainShape;
const CRefKind8FieldValue kKind8(3);
const CRefDateFieldValue kDate;
const CRefDateTimeFieldValue kDateTime;
// The index is the kind number, and the dispatch test relies on that: an entry out of order fails
// its GetKind check.
const CRefFieldValue* const kAll[] = {&kDouble, &kDecimal, &kInt,    &kUInt, &kText,    &kShape,
                                      &kKindShape, &kPlainShape, &kKind8, &kDate, &kDateTime};

TEST(RefFieldValueTest, AcceptCallsTheSlotOfTheKind) {
    for (LONG kind = 0; kind <= 10; ++kind) {
        const CRefFieldValue& value = *kAll[kind];
        EXPECT_EQ(value.GetKind(), kind);
        EXPECT_EQ(value.GetVersion(), 1u);
        // A visitor of version 0 meets descriptions of version 1, so Accept must return false
        // before calling any Visit method.
        CKindRecorder old;
        old.version = 0;
        EXPECT_FALSE(value.Accept(old));
        EXPECT_EQ(old.slot, 0);
        CKindRecorder rec;
        EXPECT_TRUE(value.Accept(rec));
        // Slots run against the kinds: the double, kind 0, lands in slot 11 and the date-time,
        // kind 10, in slot 1.
        EXPECT_EQ(rec.slot, 11 - kind);
    }
}

TEST(RefFieldValueTest, ClonesKeepMembersAndAbsence) {
    // The leading 1 is the presence mask, with bit 1 for A and bit 2 for B. The 8 is therefore
    // stored in the settings but must never be reported.
    CShapeSettings5 packed{1, 7, 8, 0.5, 100, 200};  // B absent
    const CRefShapeFieldValue shape(packed);
    CRefFieldValuePtr h;
    shape.CloneToHandle(h);
    ASSERT_FALSE(h.IsEmpty());
    // A count of 1 means that the handle is the sole owner of the clone.
    EXPECT_EQ(h.Get()->GetCount(), 1);
    const auto* copy = dynamic_cast<const CRefShapeFieldValue*>(h.Object());
    ASSERT_NE(copy, nullptr);
    // The start value shows that a getter returning false leaves its argument as it was.
    LONG n = -1;
    EXPECT_FALSE(copy->GetSettingB(n));
    EXPECT_EQ(n, -1);
    ASSERT_TRUE(copy->GetSettingA(n));
    EXPECT_EQ(n, 7);
    double x = 0, y = 0;
    copy->GetOrigin(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(copy->GetGridSize(), 0.5);

    // The visitor's clone of each kind is a new counted description of it.
    for (const CRefFieldValue* value : kAll) {
        CRefFieldValuePtr out;
        CRefCloneVisitor clone(out);
        ASSERT_TRUE(value->Accept(clone));
        ASSERT_FALSE(out.IsEmpty());
        // The samples are static objects, so the handle must receive a new object and not the
        // address of the sample.
        EXPECT_NE(out.Object(), value);
        EXPECT_EQ(out->GetKind(), value->GetKind());
        EXPECT_EQ(out.Get()->GetCount(), 1);
    }
    CRefFieldValuePtr out;
    CRefCloneVisitor clone(out);
    // The same visitor fills the same handle twice. The decimal pointer does not own its object,
    // so it is used up before the next Accept replaces what the handle holds.
    kDecimal.Accept(clone);
    const auto* decimal = dynamic_cast<const CRefDecimalFieldValue*>(out.Object());
    ASSERT_NE(decimal, nullptr);
    ASSERT_TRUE(decimal->GetDigits(n));
    EXPECT_EQ(n, 12);
    EXPECT_EQ(decimal->GetDecimals(), 2);
    kUInt.Accept(clone);
    EXPECT_FALSE(dynamic_cast<const CRefUIntFieldValue*>(out.Object())->GetDigits(n));
}

TEST(RefFieldValueTest, OptionalMembers) {
    LONG n = -1;
    // A value of 0 counts as absent, just like the default constructor.
    EXPECT_FALSE(CRefKind8FieldValue(0).GetValue(n));
    EXPECT_FALSE(CRefKind8FieldValue().GetValue(n));
    ASSERT_TRUE(kKind8.GetValue(n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(CRefDecimalFieldValue(4).GetDigits(n));
    EXPECT_FALSE(CRefTextFieldValue().GetMaxLength(n));
    ASSERT_TRUE(kText.GetMaxLength(n));
    EXPECT_EQ(n, 40);

    // The mask 2 marks B alone, so the 5 given for A is not reported while the geometry kind 1 is.
    const CRefKindShapeFieldValue kind6(CShapeSettings6{2, 5, 6, 1, 0.1, 1, 2});
    EXPECT_EQ(kind6.GetGeometryKind(), 1);
    EXPECT_FALSE(kind6.GetSettingA(n));
    ASSERT_TRUE(kind6.GetSettingB(n));
    EXPECT_EQ(n, 6);

    // Each mask bit controls one member: 1 for A, 2 for B, 4 for the geometry kind and 8 for the
    // grid size. The rows try no bits, each bit alone and all four together.
    struct Case7 {
        DWORD flags;
        bool a, b, c, d;
    } cases[] = {{0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
                 {4, false, false, true, false},  {8, false, false, false, true},  {15, true, true, true, true}};
    for (const Case7& k : cases) {
        const CRefPlainShapeFieldValue v(CShapeSettings7{k.flags, 11, 12, 2, 0.75});
        LONG i = 0;
        double d = -1;
        EXPECT_EQ(v.GetSettingA(i), k.a) << k.flags;
        EXPECT_EQ(v.GetSettingB(i), k.b) << k.flags;
        EXPECT_EQ(v.GetGeometryKind(i), k.c) << k.flags;
        EXPECT_EQ(v.GetGridSize(d), k.d) << k.flags;
        // An absent grid size must leave the -1 in place, so the flag and the output are both
        // checked.
        EXPECT_EQ(d, k.d ? 0.75 : -1) << k.flags;
        CRefFieldValuePtr h;
        CRefCloneVisitor clone(h);
        v.Accept(clone);
        const auto* copy = dynamic_cast<const CRefPlainShapeFieldValue*>(h.Object());
        ASSERT_NE(copy, nullptr);
        // The clone has to carry the mask along, or absent members would appear in the copy.
        EXPECT_EQ(copy->GetGeometryKind(i), k.c) << k.flags;
        EXPECT_EQ(copy->GetGridSize(d), k.d) << k.flags;
    }
}

TEST(RefFieldValueTest, DbfFieldDescriptions) {
    // Without decimals, N is an integer up to width 11 and a decimal from 12 on. Width 8 with 2
    // decimals gives 7 digits, while F with width 3 and 2 decimals gives 3. C, M and L become text
    // with the width as maximum length. D depends on its width: 8 is a date and 14 a date-time.
    struct Case {
        char type;
        LONG width, decimals;
        LONG kind;
        LONG digits;  // -1: absent; for text the maximum length
        LONG places;
    } cases[] = {
        {'N', 10, 0, 2, 10, 0}, {'N', 11, 0, 2, 11, 0}, {'N', 12, 0, 1, 12, 0}, {'N', 8, 2, 1, 7, 2},
        {'F', 3, 2, 1, 3, 2},   {'C', 254, 0, 4, 254, 0}, {'M', 10, 0, 4, 10, 0}, {'L', 1, 0, 4, 1, 0},
        {'D', 8, 0, 9, -1, 0},  {'D', 14, 0, 10, -1, 0},
    };
    for (const Case& c : cases) {
        CRefFieldValuePtr h;
        DescribeDbfField(c.type, c.width, c.decimals, h);
        ASSERT_FALSE(h.IsEmpty()) << c.type << c.width;
        EXPECT_EQ(h->GetKind(), c.kind) << c.type << c.width;
        LONG n = -1;
        // A date matches none of these casts, so n keeps its -1, the value the table gives for an
        // absent number.
        if (const auto* i = dynamic_cast<const CRefIntFieldValue*>(h.Object())) {
            ASSERT_TRUE(i->GetDigits(n));
        } else if (const auto* d = dynamic_cast<const CRefDecimalFieldValue*>(h.Object())) {
            ASSERT_TRUE(d->GetDigits(n));
            EXPECT_EQ(d->GetDecimals(), c.places) << c.type << c.width;
        } else if (const auto* t = dynamic_cast<const CRefTextFieldValue*>(h.Object())) {
            ASSERT_TRUE(t->GetMaxLength(n));
        }
        EXPECT_EQ(n, c.digits) << c.type << c.width;
    }

    // Each row breaks one rule: a D width other than 8 or 14, zero width, decimals that fill the
    // whole width, an L wider than 1, an unknown type and negative decimals.
    struct Bad {
        char type;
        LONG width, decimals;
    } refused[] = {{'D', 10, 0}, {'N', 0, 0}, {'N', 2, 2}, {'L', 2, 0}, {'X', 5, 0}, {'C', 5, -1}};
    for (const Bad& b : refused) {
        CRefFieldValuePtr h;
        try {
            DescribeDbfField(b.type, b.width, b.decimals, h);
            ADD_FAILURE() << b.type << b.width << " accepted";
        } catch (CException* e) {
            // Compared by address, because the refusal is expected to be the very object that
            // AfxGetNotSupportedException returns.
            EXPECT_EQ(e, AfxGetNotSupportedException()) << b.type << b.width;
            e->Delete();
        }
        // A refused description must leave the handle empty, not partly filled.
        EXPECT_TRUE(h.IsEmpty());
    }
}

TEST(RefFieldValueTest, ToDoubleAndToDateVisitors) {
    CFixedFieldValue f;
    f.Set(12345, 2);
    CIntFieldValue nullInt;
    CKind5FieldValue u;
    u.SetValue(3000000000u);
    CStringFieldValue s;
    s.SetText(u"1");
    // The fixed value is 12345 with 2 decimals, so 123.45. A null integer still counts as
    // converted and gives 0. 3000000000 is above the signed 32-bit range, so a signed reading
    // would come out negative. Text is not converted even when it reads "1", and x keeps its -1.
    struct Case {
        const CFieldValue* value;
        bool done;
        double x;
    } cases[] = {{&f, true, 123.45}, {&nullInt, true, 0}, {&u, true, 3e9}, {&s, false, -1}};
    for (const Case& c : cases) {
        double x = -1;
        CToDoubleVisitor v(&x);
        c.value->Accept(v);
        EXPECT_EQ(v.GetResult(), c.done);
        EXPECT_DOUBLE_EQ(x, c.x);
        v.ClearResult();
        EXPECT_FALSE(v.GetResult());
    }

    CDateTimeFieldValue target;
    CToDateVisitor toDate(&target);
    CDateFieldValue date;
    date.SetDate(2004, 1, 28);
    date.Accept(toDate);
    EXPECT_TRUE(toDate.GetResult());
    EXPECT_EQ(target.GetYear(), 2004);
    EXPECT_EQ(target.GetDay(), 28);
    toDate.ClearResult();
    CDateFieldValue nullDate;
    nullDate.Accept(toDate);
    // A null date counts as handled: it writes year 0 to the target, which itself does not become
    // null.
    EXPECT_TRUE(toDate.GetResult());
    EXPECT_EQ(target.GetYear(), 0);
    EXPECT_FALSE(target.IsNull());
    // Clears the true left by the null date, so the false expected below comes from the next visit
    // alone.
    toDate.ClearResult();
    CDateTimeFieldValue dt;
    dt.SetDate(1999, 0, 0);
    dt.Accept(toDate);
    EXPECT_FALSE(toDate.GetResult());
    // The date-time source is not taken, so the target still holds year 0 from the visit before
    // and not 1999.
    EXPECT_EQ(target.GetYear(), 0);
}

}  // namespace
