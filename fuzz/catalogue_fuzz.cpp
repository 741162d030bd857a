// The table catalogue of the routing data sets: one table and its spatial
// index opened through the source-table factory, every field and bound view
// asked, and the index queried (u32 length of the table, the table, then
// the index).
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TableReading.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

// Writes the input out as g.kvo and g.kvi, opens the pair and calls the read functions of the
// table with numbers inside and just outside their ranges. Walk drives the table and hands an
// index to Query when a bound view yields one. Answers are mostly dropped, so a run shows crashes
// and unexpected exceptions, not wrong values. The caps of 256 bound the work that a huge count in
// the input can cause.
void Query(CSpatialFieldIndex& index, std::uint32_t blocks) {
    CGridBox boxes[2];
    // The limits are halved so that the width of the box still fits 64 bits: from -2^62 to 2^62 -
    // 1 is 2^63 - 1, exactly INT64_MAX.
    boxes[1].v[0] = boxes[1].v[1] = INT64_MIN / 2;
    boxes[1].v[2] = boxes[1].v[3] = INT64_MAX / 2;
    for (const CGridBox& box : boxes) {
        CMyUnkPtr<CBitSetSelection> hits;
        int flag = 0;
        index.Query(box, hits, &flag);
    }
    for (std::uint32_t b = 0; b < blocks && b < 256; ++b) {
        CGridBox box;
        int kind = 0;
        index.GetBlockBox(b, &box, &kind);
    }
}

void Walk(CRoutingTableBase& table) {
    const std::uint32_t records = table.GetRecordCount();
    CMyUnkPtr<CRecordNumberView> numbers;
    if (table.GetRecordNumbers(numbers)) {
        std::uint32_t block = 0, offset = 0, record = 0;
        // First, middle, last and one past the last: 10 records give 0, 5, 9 and 10. The test on
        // records keeps 0 - 1 from wrapping to 0xFFFFFFFF when the table is empty.
        for (std::uint32_t r : {0u, records / 2, records ? records - 1 : 0u, records})
            if (numbers->Locate(r, &block, &offset)) numbers->ToRecord(block, offset, &record);
        numbers->ToRecord(~0u, 0, &record);
    }
    CMyUnkPtr<CTableIdentity> identity;
    table.GetIdentity(identity);
    CMyUnkPtr<CBitSetSelection> all;
    table.CreateSelection(all);
    for (int i = 0; i < table.GetFieldCount() && i < 256; ++i) {
        CMyUnkPtr<CFieldEntry> field;
        table.GetField(i, field);
        CMyUnkPtr<CBoundFieldView> view;
        if (!table.GetBoundField(i, view)) continue;
        double factor = 0, origin[2] = {};
        std::int32_t range[4];
        view->GetFixedFactor(&factor);
        view->GetFixedScale(origin, &factor);
        view->GetFixedRange(range);
        CMyUnkPtr<CSpatialFieldIndex> index;
        if (view->GetFieldIndex(index)) Query(*index.Object(), records + 1);
    }
    // Starts one below the first number and ends one above the last: 3 fields give -1 to 3.
    for (int n = -1; n <= table.GetDictionaryFieldCount() && n < 256; ++n) {
        CMyUnkPtr<CFieldEntry> entry;
        table.GetFieldEntry(n, entry);
        int mapped = 0;
        table.MapFieldNumber(n, &mapped);
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(catalogue) {
    fuzz::Input in{data, size};
    const std::uint32_t n = in.U32();
    const auto table = in.Bytes(n);
    // By now the reader has moved past the length and the table, so what is left is the index. It
    // has to be on disk before the factory opens the table.
    fuzz::PutFile("g.kvi", in.data, in.size);
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("g.kvo", table.data(), table.size()));
    try {
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> opened;
        CIMErrorInfo error;
        if (factory.OpenAndRun(path.c_str(), opened, &error)) Walk(*opened.Object());
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(catalogue) {
    const std::string base = fuzz::ScratchFolder() + "/catalogue-seed";
    for (const char* name : {"shapefiles/nc", "ontario/popplaces"}) {
        for (int version : {0x200, 0x900}) {
            // Each round overwrites the same base, so the pair is packed into its seed before the
            // next Write.
            shptable::Write(shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + name, version), base, version, 20);
            w.Put("catalogue", fuzz::TableWithIndex(base));
        }
    }
}
