// The shapefile loader: u32 length of the .shp, u32 length of the .shx, the
// .shp, the .shx, the .dbf (the rest); u8 first picks the version.
#include <exception>
#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "fuzz/FuzzTarget.h"

QUILLON_FUZZ_TARGET(shapefile) {
    fuzz::Input in{data, size};
    const int version = in.U8() & 1 ? 0x900 : 0x200;
    const std::string base = fuzz::PutShapefile(in, "s");
    try {
        shptable::Load(base, version);
    } catch (const shptable::Error&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
