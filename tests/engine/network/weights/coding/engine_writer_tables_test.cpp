// Tables written by the engine's own table writer read through the routing
// table factory: texts, integers, doubles and nulls, block by block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

using kvcodec::CKviWriter;
using kvcodec::SKviFieldDesc;

// Writes a three-column table of three blocks to a temporary file, then reads it back and compares
// it cell by cell. Fields are registered first, then every record is opened, filled and ended
// before the file is written. The check goes from the factory's table through a cursor and a block
// to a record lookup. A second reader, ReadTable, confirms the NAME field and supplies the
// expected result for the null cell.
SKviFieldDesc Field(const char16_t* name, int type, std::uint32_t width = 0) {
    SKviFieldDesc d;
    d.name = name;
    d.type = type;
    d.width = width;
    return d;
}

TEST(EngineWriterTables, TextIntegerAndNumberFieldsReadThroughTheRoutingTable) {
    testsupport::TempDir dir("enginewriter");
    const std::vector<std::u16string> names = {u"Straße", u"", u"Am Müggelsee", u"B 96a", u"x"};
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(3));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"CODE", 4)));
    ASSERT_TRUE(w.RegisterItem(1, Field(u"NAME", 3, 16)));
    SKviFieldDesc len = Field(u"LEN", 5);
    len.parameter = 2;
    ASSERT_TRUE(w.RegisterItem(2, len));
    // The row number also indexes names, so rows must not exceed its five entries.
    const int blocks = 3, rows = 5;
    for (int b = 0; b < blocks; ++b) {
        ASSERT_TRUE(w.BeginRecord(rows));
        for (int r = 0; r < rows; ++r) {
            // Gives a different code in every cell: block 0 holds -3 to 1, block 1 holds 7 to 11,
            // block 2 holds 17 to 21. A mixed-up row or block therefore cannot pass.
            ASSERT_TRUE(w.AddToIndex(0, r, std::int32_t{b * 10 + r - 3}));
            // The single null replaces "B 96a" in block 1, while row 1 holds an empty text in
            // every block, so the column contains both.
            if (r == 3 && b == 1) ASSERT_TRUE(w.AddToIndex(1, r, std::monostate{}));
            else ASSERT_TRUE(w.AddToIndex(1, r, names[static_cast<std::size_t>(r)]));
            // Steps of 0.25 with both signs, for example -1.25 * 3 + 1 = -2.75.
            ASSERT_TRUE(w.AddToIndex(2, r, -1.25 * r + b));
        }
        ASSERT_TRUE(w.EndRecord());
    }
    const std::string path = dir.File("side") + ".kvo";
    ASSERT_TRUE(w.Write(path)) << w.Error();

    const shptable::ReadTableData landed = shptable::ReadTable(path);
    ASSERT_EQ(landed.fields.size(), 3u);
    ASSERT_EQ(landed.fields[1].name, "NAME");
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    const std::u16string wide = win32::FromHostPath(path);
    ASSERT_TRUE(factory.OpenAndRun(wide.c_str(), table, &error)) << error.Code();
    const CFieldDictionary& d = *table->GetDictionary();
    // Maps the test's own order CODE, NAME, LEN to dictionary positions found by name, so the
    // dictionary may list the fields in another order. Read(0) to Read(2) below follow this array.
    std::vector<int> fields(3, -1);
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        const std::u16string n = d.GetName(i).GetString();
        if (n == u"CODE") fields[0] = i;
        if (n == u"NAME") fields[1] = i;
        if (n == u"LEN") fields[2] = i;
    }
    ASSERT_EQ(d.LogicalAt(fields[1]).kind, kValueKindText);
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(table->CreateCursor(2, cursor));
    for (int b = 0; b < blocks; ++b) {
        CMyUnkPtr<CTableBlock> block;
        ASSERT_TRUE(cursor->GetBlock(static_cast<std::uint32_t>(b), block, &error));
        CMyUnkPtr<CRecordLookup> lookup;
        ASSERT_TRUE(block->CreateRecordLookup(fields.data(), 3, lookup, &error));
        for (int r = 0; r < rows; ++r) {
            const std::string where = "block " + std::to_string(b) + " row " + std::to_string(r);
            CRecordValues* values = nullptr;
            ASSERT_TRUE(lookup->Find(static_cast<std::uint32_t>(r), &values, &error));
            // The cast is unchecked, so the class must match the field placed at that slot.
            const auto& code = static_cast<const CIntFieldValue&>(values->Read(0));
            ASSERT_FALSE(code.IsNull()) << where;
            EXPECT_EQ(code.GetValue(), b * 10 + r - 3) << where;
            const auto& name = static_cast<const CStringFieldValue&>(values->Read(1));
            // The second reader keeps its cells in one flat array over all blocks: block 1, row 3
            // is element 1 * 5 + 3 = 8.
            if (r == 3 && b == 1) {
                // As the Kvo reader reads it.
                EXPECT_EQ(name.IsNull(), landed.fields[1].nulls[static_cast<std::size_t>(b * rows + r)] != 0) << where;
                LPCWSTR text = nullptr;
                if (!name.IsNull()) name.GetText(text);
                EXPECT_EQ(std::u16string(text ? text : u""), landed.fields[1].texts[static_cast<std::size_t>(b * rows + r)]);
            } else {
                LPCWSTR text = nullptr;
                ASSERT_FALSE(name.IsNull()) << where;
                ASSERT_TRUE(name.GetText(text));
                EXPECT_EQ(std::u16string(text ? text : u""), names[static_cast<std::size_t>(r)]) << where;
            }
            const auto& length = static_cast<const CDoubleFieldValue&>(values->Read(2));
            ASSERT_FALSE(length.IsNull()) << where;
            EXPECT_NEAR(length.GetValue(), -1.25 * r + b, 1e-9) << where;
        }
    }
}

}  // namespace
