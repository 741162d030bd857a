// Shapefiles through the engine's own table writer (as shp2kvo
// --engine-writer): u8 rows a block (0: 256), u32 length of the .shp, u32
// length of the .shx, the .shp, the .shx, the .dbf (the rest). A layer the
// loader or the writer refuses ends the run; a table written must read back
// through the table driver, value by value as the source.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "fuzz/FuzzTarget.h"
#include "tests/tools/cli/TableDifferences.h"
#include "tools/cli/EngineTable.h"

QUILLON_FUZZ_TARGET(engine_table) {
    fuzz::Input in{data, size};
    const std::uint32_t rows = in.U8();
    const std::string base = fuzz::PutShapefile(in, "e");
    const std::string out = fuzz::ScratchFolder() + "/engine";
    shptable::Source s;
    enginetable::Result written;
    try {
        s = shptable::Load(base, 0x900);
        written = enginetable::Write(s, out, rows ? static_cast<int>(rows) : 256);
    } catch (const shptable::Error&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // What the writer wrote, its reader reads, and as the source.
    const std::string differs = tablecheck::Differences(s, shptable::ReadTable(out + ".kvo"), written.resolution);
    if (!differs.empty()) {
        std::fprintf(stderr, "engine_table: %s\n", differs.c_str());
        std::abort();
    }
    return 0;
}
