// Attribute values and shapes of a block of source records through a
// level field map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/text/CaseCompare.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"
#include "platform/mfc/exceptions.h"

using namespace netweights;

namespace {

// Geometry queries fail here because the test compares only the cursor's address, never its
// points.
class Shape final : public CShapeCursor {
public:
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int GetShapeType() override { return 1; }
    bool GetBox(std::int32_t*) override { return false; }
    bool GetMiddle(std::int32_t*) override { return false; }
    int GetPartCount() override { return 1; }
    bool GetPartSize(int, std::uint32_t*) override { return false; }
    bool GetPoint(int, std::uint32_t, std::int32_t*) override { return false; }
    bool GetPartPoints(int, std::uint32_t, std::int32_t*) override { return false; }
    bool GetPartPointsRange(int, std::uint32_t, std::uint32_t, std::int32_t*) override { return false; }

private:
    CMyUnkMember<Shape> m_member{this, FALSE};
};

// Field 0 integer, 1 double, 2 text, 3 the shape (record 1 has none).
class Records final : public CRecordLookup, public CRecordValues {
public:
    std::uint32_t GetCount() override { return 2; }
    // Hands back this same object rather than one per record, so a later Find changes what Read
    // and GetShape answer through an earlier pointer. A refused record still counts in finds but
    // leaves m_record as it was.
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo*) override {
        ++finds;
        if (record >= 2) return false;
        m_record = record;
        *out = this;
        return true;
    }
    std::uint32_t Record() const override { return m_record; }
    // The returned reference is to a member that the next Read of the same field overwrites, so a
    // caller has to use the value before moving to another record.
    const CFieldValue& Read(int i) override {
        if (i == 0) {
            m_int.SetValue(m_record == 0 ? 7 : -3);
            return m_int;
        }
        if (i == 1) {
            if (m_record == 1) {
                m_double.SetNull();
            } else {
                m_double.SetValue(2.25);
            }
            return m_double;
        }
        m_text.SetFromText(m_record == 0 ? u"12.5" : u"abc", 0);
        return m_text;
    }
    bool GetShape(int i, CMyUnkPtr<CShapeCursor>& out) override {
        ++shapes;
        // The call is counted before this check, so failed requests raise shapes too.
        if (i != 3 || m_record != 0) return false;
        out = CMyUnkPtr<CShapeCursor>(new Shape);
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int finds = 0, shapes = 0;

private:
    CMyUnkMember<Records> m_member{this, FALSE};
    std::uint32_t m_record = 0;
    CIntFieldValue m_int;
    CDoubleFieldValue m_double;
    CStringFieldValue m_text;
};

class Source final : public CAttributeSourceI {
public:
    int GetFieldCount() override { return 4; }
    bool LoadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CRecordLookup>& out) override {
        if (refuse) return false;
        loaded = block;
        // The map lists source fields as 2, 1, 0, 3, yet the block must be asked for in source
        // order 0 to 3. The reader therefore has to translate an entry to its source field when it
        // reads a value.
        for (int i = 0; i < count; ++i) EXPECT_EQ(fields[i], i);
        // The raw pointer only gives the test access to the counters. The counted pointer handed
        // out keeps the object alive, so records must not be used once the block has been let go.
        records = new Records;
        out = CMyUnkPtr<CRecordLookup>(records);
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    bool refuse = false;
    // Starts at a number other than the requested block, so a load that never happened shows up.
    std::uint32_t loaded = 99;
    Records* records = nullptr;

private:
    CMyUnkMember<Source> m_member{this, FALSE};
};

class Map final : public CLevelFieldMapI {
public:
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_names.size()); }
    const std::u16string& GetName(std::uint32_t e) const override { return m_names[e]; }
    int GetSourceField(std::uint32_t e) const override { return m_fields[e]; }
    int Find(const char16_t* name) const override {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (WideStrCompareNoCase(m_names[i].c_str(), name) == 0) return static_cast<int>(i);
        return -1;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Map> m_member{this, FALSE};
    std::vector<std::u16string> m_names{u"Text", u"Speed", u"Count", u"Shape"};
    // Parallel to m_names and deliberately not the identity: entry 0 (Text) is field 2 and entry 2
    // (Count) is field 0, so mixing up entry and field gives wrong values.
    std::vector<int> m_fields{2, 1, 0, 3};
};

TEST(AttributeBlockReader, ValuesAsFloatsAndTheShapeMemo) {
    Source* source = new Source;
    CMyUnkPtr<CAttributeSourceI> s(source);
    CMyUnkPtr<CLevelFieldMapI> map(new Map);
    CAttributeBlockReader r;
    r.Setup(s, map, 5);
    r.Load();
    EXPECT_EQ(source->loaded, 5u);
    EXPECT_EQ(r.GetFieldCount(), 4u);
    struct Case {
        // Record 1, entry 2 goes through the map to field 0 and gives -3. Entry 4 and record 2 are
        // each one past the end and must fail.
        std::uint32_t record, entry;
        bool ok;
        float value;
    } const cases[] = {
        {0, 0, true, 12.5f}, {1, 0, true, 0.0f},  // a text that does not parse reads as 0
        {0, 1, true, 2.25f}, {1, 1, false, 0},    // null
        {0, 2, true, 7.0f},  {1, 2, true, -3.0f}, {0, 4, false, 0}, {2, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record * 10 + c.entry);
        float v = -1;
        EXPECT_EQ(r.GetValue(c.record, c.entry, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // Exactly five letters of "Speed" plus the terminator; with a size of 5 the terminator has no
    // room and the call fails.
    char16_t name[6];
    EXPECT_TRUE(r.GetFieldName(1, name, 6));
    EXPECT_EQ(std::u16string(name), u"Speed");
    EXPECT_FALSE(r.GetFieldName(1, name, 5));
    EXPECT_FALSE(r.GetFieldName(4, name, 6));

    CMyUnkPtr<CShapeCursor> first, second;
    ASSERT_TRUE(r.GetShape(0, first));
    // Taken after the first GetShape, because the value reads above have already raised finds.
    const int finds = source->records->finds, shapes = source->records->shapes;
    ASSERT_TRUE(r.GetShape(0, second));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(source->records->finds, finds);  // from the memo
    EXPECT_EQ(source->records->shapes, shapes);
    // Record 1 has no shape, so the shape remembered for record 0 must not be returned for it.
    EXPECT_FALSE(r.GetShape(1, second));

    r.Unload();
    float v = 0;
    EXPECT_FALSE(r.GetValue(0, 0, &v));
    // LoadBlock now returns false, which Load must turn into an exception.
    source->refuse = true;
    bool raised = false;
    try {
        r.Load();
    } catch (CException* e) {
        raised = true;
        // MFC exceptions are caught by pointer, and the handler that does not rethrow releases
        // them with Delete.
        e->Delete();
    }
    EXPECT_TRUE(raised);
}

}  // namespace
