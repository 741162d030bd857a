// Bytes as an element-id table (.kvr): opened, indexed and queried; the
// same table as a network level with a plain field and a formula, its
// first blocks read.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/model/tables/NetworkLevelTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "shapefil.h"

namespace {

// Drives two readers over one file. ReadLevel opens it as a source table beneath a level table and
// pulls values through block readers; the target then loads the file afresh into an index and
// walks cursors over it. The two passes have separate try blocks, so a table refused by the first
// still reaches the second. The seeds are real tables, made by writing a small point shapefile and
// passing it through the shapefile loader and table writer once for each format version.
void ReadLevel(const std::u16string& path) {
    CMyUnkPtr<ISourceTable> source;
    OpenKvoSourceTable(path, ValueSourceMaker(), source);
    CMyUnkPtr<netexpr::CAttributeExpressionRegistry> registry;
    CreateCounted<netexpr::CAttributeExpressionRegistry>(registry);
    registry->Init(1);
    CMyUnkPtr<CNetworkLevelTable> level;
    CreateCounted<CNetworkLevelTable>(level);
    const std::int32_t frame[4] = {0, 0, 1, 1};
    if (!level->Open(0, source, u"t", frame, 0, registry, netexpr::MakeMainChain({}, {}))) return;
    level->AddItem(u"start", 0, u"Start");
    // The prefix t in the formula is the name handed to Open above; the two must be changed
    // together.
    level->AddItem(u"span", 2, u"t.Stop - t.Start");
    // One entry for each item added above. Query gets this array along with the level's own count,
    // so another AddItem needs another entry here.
    const int items[] = {0, 1};
    const int count = level->GetItemCount();
    // The caps of 4 blocks and 64 records bound the run when the bytes claim huge counts.
    for (std::uint32_t block = 0; block < 4 && block < source->GetBlockCount(); ++block) {
        CMyUnkPtr<CLevelReader> reader;
        if (!level->Query(block, items, count, reader)) continue;
        for (std::uint32_t offset = 0; offset < reader->GetRecordCount() && offset < 64; ++offset)
            for (int slot = 0; slot < count; ++slot) {
                CFieldValuePtr value;
                reader->GetValue(offset, slot, value);
            }
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(eid_index) {
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("e.kvr", data, size));
    try {
        ReadLevel(path);
    } catch (CException* e) {
        e->Delete();
    }
    try {
        CMyUnkPtr<CEidIndex> index;
        CreateCounted<CEidIndex>(index);
        index->Load(path, ValueSourceMaker());
        // The range holds both hits and misses for the seeds, whose ids are 1 to 3 and levels 0 to
        // 2; -1 tries a negative id.
        for (std::int64_t eid = -1; eid < 8; ++eid)
            for (std::int64_t level = 0; level < 3; ++level) {
                CMyUnkPtr<CEidCursor> cursor;
                if (!index->Query(eid, level, cursor)) continue;
                SEidRecord record;
                // A failed Next has to leave the loop, since the cursor may then never report its
                // end.
                while (!cursor->IsAtEnd())
                    if (!cursor->Next(record)) break;
            }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(eid_index) {
    const std::string base = fuzz::ScratchFolder() + "/seed-eids";
    SHPHandle shp = SHPCreate((base + "_src").c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate((base + "_src").c_str());
    if (!shp || !dbf) return;
    const char* fields[] = {"EID", "Level", "Start", "Stop", "Value"};
    for (const char* f : fields) DBFAddField(dbf, f, FTInteger, 9, 0);
    // Columns follow the order of fields. Id 1 at level 1 occurs twice, as 0 to 5 and 9 to 12, so
    // one query has two rows to walk.
    const int rows[][5] = {{1, 1, 0, 5, 7}, {2, 1, 1, 2, 3}, {1, 2, 5, 9, 4}, {1, 1, 9, 12, 8}, {3, 0, 0, 1, 1}};
    for (int r = 0; r < 5; ++r) {
        double x = 13.5 + 0.001 * r, y = 52.4;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        // Index -1 appends, so shape r lines up with attribute row r.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (int c = 0; c < 5; ++c) DBFWriteIntegerAttribute(dbf, r, c, rows[r][c]);
    }
    // Both files are closed before Load reads them, because shapelib completes their headers and
    // buffered records on close.
    SHPClose(shp);
    DBFClose(dbf);
    for (int version : {0x200, 0x900}) {
        shptable::Write(shptable::Load(base + "_src", version), base, version, 2);
        std::FILE* f = std::fopen((base + ".kvo").c_str(), "rb");
        if (!f) continue;
        std::vector<std::uint8_t> bytes;
        // The int keeps EOF apart from a 0xFF byte.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
        w.Put("eid_index", bytes);
    }
}
