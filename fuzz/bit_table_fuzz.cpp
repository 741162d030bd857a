// Bytes as a bit-coded routing table and its spatial index (the last byte
// k: the 16 k bytes before it are the index, the rest the table): opened
// through the
// source-table factory, every field's value read for the first records
// through its value source, then walked by the cursors: source order with
// every value read, spatial boxes over the fixed-point fields and a filter.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitTable.h"
#include "engine/network/model/tables/NetworkCursors.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/index/QueryEvaluator.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/support/BitTableWriter.h"

namespace {

// Calls the dictionary's getters for each field, then reads raw values through their value
// sources. Results are dropped: running the code on arbitrary bytes is the point.
void ReadValues(CRoutingBitTable& table) {
    const CRoutingFieldDictionary& d = table.Dictionary();
    std::int32_t range[4];
    std::int64_t offset, factor;
    double scale;
    std::uint32_t code;
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        d.GetFixedRange(i, range);
        d.GetFixedScale(i, &offset, &factor);
        d.GetFixedFactor(i, &scale);
        d.GetRangeValue(i, &code);
        d.IsLinkedField(i);
    }
    // Bounds the work per input, since the record count comes from the table.
    const std::uint32_t records = table.GetRecordCount() < 64 ? table.GetRecordCount() : 64;
    std::vector<BYTE> raw;
    for (std::uint32_t r = 0; r < records; ++r)
        for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
            if (!table.ReadRaw(r, i, &raw)) continue;
            auto* source = static_cast<CValueSource*>(d.GetValueSource(i));
            const int size = static_cast<int>(raw.size());
            const BYTE* p = raw.data();
            CIntFieldValue n;
            CDoubleFieldValue x;
            CFixedFieldValue f;
            CStringFieldValue t;
            CStringBufferFieldValue b;
            // All five readings run whatever the field's type, so conversions that do not fit the
            // type are tried as well.
            source->GetInt(p, size, n);
            source->GetDouble(p, size, x);
            source->GetFixed(p, size, f);
            source->GetText(p, size, t);
            source->GetTextBuffer(p, size, b);
        }
}

// Walks the first records of the stream, reading every field of each when
// read is set.
void Walk(const CMyUnkPtr<ISelectionStream>& stream, const CMyUnkPtr<CRoutingTableBase>& table, bool read) {
    // Goes through at most 256 records of the stream. The cursor yields a block number b and a
    // record o within it, which the block cursor then looks up when values are wanted.
    CNetworkTableCursor cursor;
    if (!cursor.Init(stream, table)) return;
    CMyUnkPtr<CTableCursor> blocks;
    if (!table->CreateCursor(2, blocks)) return;
    std::vector<int> fields;
    for (int i = 0; i < table->GetFieldCount(); ++i) fields.push_back(i);
    cursor.First();
    std::uint32_t b = 0, o = 0;
    for (int n = 0; n < 256 && cursor.Next(&b, &o); ++n) {
        if (!read) continue;
        CMyUnkPtr<CTableBlock> block;
        CMyUnkPtr<CRecordLookup> lookup;
        CRecordValues* values = nullptr;
        // The order matters: the lookup comes from the block, and values is set by Find. A failure
        // at any step skips this record, so the null pointer is never used below.
        if (!blocks->GetBlock(b, block, nullptr) ||
            !block->CreateRecordLookup(fields.data(), static_cast<int>(fields.size()), lookup, nullptr) ||
            !lookup->Find(o, &values, nullptr))
            continue;
        for (std::size_t i = 0; i < fields.size(); ++i) values->Read(static_cast<int>(i)).IsNull();
    }
}

// Sends three kinds of stream through Walk: a selection of all records, spatial queries and a
// filter. Values are read for the first kind; the others test the walking alone.
void WalkCursors(const CMyUnkPtr<CRoutingTableBase>& table) {
    // Tables of 1,048,576 records or more are left out, which bounds the selections built below.
    if (table->GetRecordCount() >= (1u << 20)) return;
    CMyUnkPtr<CBitSetSelection> all;
    CMyUnkPtr<ISelectionStream> stream;
    if (table->CreateSelection(all)) {
        stream.AssignFrom(all);
        Walk(stream, table, true);
    }
    for (int f = 0; f < table->GetFieldCount(); ++f) {
        SBlockGrid grid;
        if (!GetFieldGrid(*table, f, grid)) continue;
        const SGridRect extent = GridExtent(grid);
        // The field's whole extent, that extent shrunk to a single corner, and a small box around
        // the origin.
        const SGridRect boxes[] = {extent, {extent.left, extent.top, extent.left, extent.top}, {-1, 1, 1, -1}};
        for (const SGridRect& box : boxes)
            if (SpatialQuery(*table, f, box, stream)) Walk(stream, table, false);
    }
    CMyUnkPtr<CQueryEvaluator> evaluator;
    CMyUnkPtr<CFieldEntry> first;
    if (!table->GetQueryEvaluator(evaluator) || !table->GetField(0, first)) return;
    // For the first seed table, whose first field is ID, this makes the filter ID > "1".
    const std::u16string filter = std::u16string(first->Name().GetString()) + u" > \"1\"";
    CMyUnkPtr<IRecordIterator> records;
    bool exact = false;
    CIMErrorInfo error;
    // The records are turned into a stream only once the evaluation has succeeded.
    if (evaluator->Evaluate(filter.c_str(), true, records, &exact, &error) &&
        RecordsToSelections(*table, *records, nullptr, stream))
        Walk(stream, table, false);
}

// The table's bytes, its boxes and their count.
std::vector<BYTE> Input(const bittable::Table& t) {
    // Lays the parts out as the target splits them: it takes the last byte times 16 as the length
    // of the index. That byte limits a table to 255 boxes.
    std::vector<BYTE> out = bittable::Encode(t);
    const std::vector<BYTE> boxes = bittable::EncodeBoxes(t);
    out.insert(out.end(), boxes.begin(), boxes.end());
    out.push_back(static_cast<BYTE>(t.boxes.size()));
    return out;
}

}  // namespace

// Writes two tables: one with five fields and three rows in two blocks, and one with a single text
// field and no rows.
QUILLON_FUZZ_SEEDS(bit_table) {
    using namespace netcoders;
    bittable::Table t;
    // The second number is the row width the loop below fills: 4 + 8 + 4 = 16 bytes in the first
    // segment and 8 in the second. The fields' offsets 0, 4 and 12 must match those parts.
    t.segments = {{0, 16, false}, {3, 8, true}};
    CPackedSourceParamsB id;
    id.HasValue1 = 1;
    id.Value1 = 0xFFFFFFFFu;
    id.Value2 = 10;
    CPackedSourceParamsC len;
    len.Value2 = 12;
    len.Value3 = 2;
    CPackedSourceParamsB cls;
    cls.Value2 = 4;
    CPackedSourceParamsD name;
    name.Value1 = 0x23;
    name.Value2 = 8;
    name.Byte1 = '0';
    CPackedSourceParamsA shape;
    shape.HasValue3 = 1;
    shape.Value3 = 50;
    const double cell = 2.0;
    // Copies the bits of the double; an assignment could convert the number instead.
    std::memcpy(&shape.Value4, &cell, 8);
    shape.Value7 = 100;
    shape.Value8 = 100;
    t.fields = {{"ID", 1, 0, 0, bittable::Params(id)},
                {"LEN", 2, 0, 4, bittable::Params(len)},
                {"CLASS", 3, 0, 12, bittable::Params(cls)},
                {"NAME", 0, 1, 0, bittable::Params(name)},
                {"SHAPE", 7, 2, 0, bittable::Params(shape)}};
    // Rows 0 and 1 go to the first block and row 2 to the second, which the test r < 2 in the loop
    // repeats. Change both together.
    t.rows = {2, 1};
    t.data.resize(2, std::vector<std::vector<BYTE>>(2));
    for (int r = 0; r < 3; ++r) {
        std::vector<BYTE>& s0 = t.data[r < 2 ? 0 : 1][0];
        std::vector<BYTE>& s1 = t.data[r < 2 ? 0 : 1][1];
        // Gives 0, -1 and 14. The bits of -1 are 0xFFFFFFFF, the number set as Value1 of ID above.
        const std::int32_t v = r == 1 ? -1 : 7 * r;
        const double d = 0.25 * r;
        BYTE b[8];
        std::memcpy(b, &v, 4);
        s0.insert(s0.end(), b, b + 4);
        std::memcpy(b, &d, 8);
        s0.insert(s0.end(), b, b + 8);
        // Four characters without a terminator: numbers padded with blanks, and in the last row a
        // text that is not a number.
        const char* c = r == 2 ? "x1  " : " 12 ";
        s0.insert(s0.end(), c, c + 4);
        const char n[8] = {'o', 'A', 'k', 0, 0, 0, 0, 0};
        s1.insert(s1.end(), n, n + 8);
    }
    // Two boxes of four numbers each, so Input ends with the byte 2 and the target cuts off 32
    // bytes as the index.
    t.boxes = {{{0, 0, 4, 4}}, {{3, 1, 90, 7}}};
    w.Put("bit_table", Input(t));
    // Integer-backed text, no blocks.
    bittable::Table e;
    e.segments = {{0, 4, false}};
    CPackedSourceParamsD backed;
    backed.Value1 = 1;
    backed.Value2 = 11;
    backed.HasValue3 = 1;
    backed.HasValue4 = 1;
    e.fields = {{"CODE", 0, 0, 0, bittable::Params(backed)}};
    w.Put("bit_table", Input(e));
}

// Splits the input into table and index files, opens the table in two ways, then reads its values
// and walks its cursors. The least size of 9 covers the version word in bytes 4 to 7 and the count
// byte at the end.
QUILLON_FUZZ_TARGET(bit_table) {
    // Only the bit-coded road (version word 0).
    if (size < 9 || data[4] || data[5] || data[6] || data[7]) return 0;
    std::size_t index = std::size_t{data[size - 1]} * 16;
    // An index that would not fit is dropped, and all but the last byte is table. With 100 bytes
    // and a last byte of 2, 32 bytes are index and 67 table; a last byte of 7 asks for 112, so the
    // table gets 99.
    if (index + 1 > size) index = 0;
    const std::size_t tableSize = size - 1 - index;
    // Written even when empty, because the file names are the same in each run and an index left
    // from the previous input would otherwise lie beside this table.
    fuzz::PutFile("t.kvi", data + tableSize, index);
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("t.rbt", data, tableSize));
    try {
        CSourceTableFactory factory(ValueSourceMaker());
        factory.SetScale(0.5);
        CMyUnkPtr<CTableSource> source;
        CIMErrorInfo error;
        if (factory.Open(path.c_str(), source, &error)) source->GetRecordCount();
        CMyUnkPtr<CRoutingTableBase> table;
        // The version test also guards the cast to CRoutingBitTable below.
        if (factory.OpenAndRun(path.c_str(), table, &error) && table->GetFormatVersion() == 0) {
            CMyUnkPtr<CBitSetSelection> all;
            if (table->GetRecordCount() < (1u << 20)) table->CreateSelection(all);
            ReadValues(*static_cast<CRoutingBitTable*>(table.Object()));
            WalkCursors(table);
        }
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that ends one has to delete it.
        // Exceptions of other types leave the target.
        e->Delete();
    }
    return 0;
}
