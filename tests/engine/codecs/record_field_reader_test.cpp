/*
 * Checks reading record fields as text, as an integer and as a kind number, over an in-memory row
 * of typed values. The reader gets its values from the row by field position, and the row answers
 * false when the position is out of range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/codecs/RecordFieldReader.h"

using namespace expr;

namespace {

class Row : public CRecordSourceI {
public:
    std::vector<CFieldValuePtr> values;
    bool GetFieldValue(LONG field, CFieldValuePtr& out) override {
        if (field < 0 || static_cast<size_t>(field) >= values.size()) return false;
        out = values[static_cast<size_t>(field)];
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Row> m_member{this, FALSE};
};

}  // namespace

TEST(RecordFieldReader, TextIntegerAndKind) {
    CMyUnkPtr<CRecordSourceI> source;
    Row* row = CreateCounted<Row>(source);
    CFieldValuePtr v;
    // push_back stores a copy of the pointer, so v can be reused for the next value.
    CreateCountedValue<CIntFieldValue>(v)->SetValue(401);
    row->values.push_back(v);
    CreateCountedValue<CStringFieldValue>(v)->SetText(u"Ontario");
    row->values.push_back(v);
    CreateCountedValue<CDateFieldValue>(v)->SetDate(2003, 0, 0);
    row->values.push_back(v);
    // -12345 with 2 decimals is -123.45. Read as an integer it gives -123, cut toward zero;
    // rounding down would give -124.
    CreateCountedValue<CFixedFieldValue>(v)->Set(-12345, 2);
    row->values.push_back(v);
    CreateCountedValue<CObjectFieldValue>(v);
    row->values.push_back(v);

    CRecordFieldReader reader(source);
    CWideString text;
    ASSERT_TRUE(reader.GetFieldText(0, text));
    EXPECT_TRUE(text == u"401");
    ASSERT_TRUE(reader.GetFieldText(1, text));
    EXPECT_TRUE(text == u"Ontario");
    LONGLONG n = 0;
    ASSERT_TRUE(reader.GetFieldInteger(0, n));
    EXPECT_EQ(n, 401);
    ASSERT_TRUE(reader.GetFieldInteger(3, n));
    EXPECT_EQ(n, -123);
    // The preset shows that a failed read leaves the caller's variable as it was.
    n = 7;
    EXPECT_FALSE(reader.GetFieldInteger(1, n));
    EXPECT_EQ(n, 7);
    // Integer and fixed-point values share kind 0.
    const LONG kinds[] = {0, 1, 2, 0, 3};
    for (LONG f = 0; f < 5; ++f) {
        LONG kind = -1;
        ASSERT_TRUE(reader.GetFieldKind(f, kind));
        EXPECT_EQ(kind, kinds[f]) << f;
    }
    LONG kind = -1;
    EXPECT_FALSE(reader.GetFieldKind(9, kind));
    EXPECT_EQ(kind, -1);
}
