// A street layer tiled into a larger synthetic one (synthetic from real
// data): copies x copies translated copies laid side by side, 1 % of the
// layer's width and height apart, not joined to each other. Copy k stands
// in column k / copies and row k % copies; the records come copy by copy,
// each copy in the layer's order.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shapefil.h"

namespace quillon_bench {

struct STileShift {
    double dx = 0, dy = 0;
};

// The shift of every copy, in copy order, for a layer of the given extent.
inline std::vector<STileShift> TileShifts(double minX, double minY, double maxX, double maxY, int copies) {
    const double dx = (maxX - minX) * 1.01, dy = (maxY - minY) * 1.01;
    std::vector<STileShift> shifts;
    for (int a = 0; a < copies; ++a)
        for (int b = 0; b < copies; ++b) shifts.push_back({a * dx, b * dy});
    return shifts;
}

// The shapefile at `source` (base name) tiled into `target` (base name):
// shapes, attribute rows and the .prj and .cpg beside them. False when the
// source cannot be read or the target written.
inline bool TileShapefile(const std::string& source, const std::string& target, int copies) {
    SHPHandle in = SHPOpen(source.c_str(), "rb");
    DBFHandle din = DBFOpen(source.c_str(), "rb");
    SHPHandle out = nullptr;
    DBFHandle dout = nullptr;
    bool ok = in && din;
    int count = 0, type = 0;
    double lo[4] = {}, hi[4] = {};
    if (ok) {
        SHPGetInfo(in, &count, &type, lo, hi);
        ok = DBFGetRecordCount(din) == count;
    }
    if (ok) {
        out = SHPCreate(target.c_str(), type);
        dout = DBFCloneEmpty(din, target.c_str());
        ok = out && dout;
    }
    int row = 0;
    for (const STileShift& s : ok ? TileShifts(lo[0], lo[1], hi[0], hi[1], copies) : std::vector<STileShift>{})
        for (int i = 0; ok && i < count; ++i) {
            SHPObject* o = SHPReadObject(in, i);
            if (!o) {
                ok = false;
                break;
            }
            for (int k = 0; k < o->nVertices; ++k) {
                o->padfX[k] += s.dx;
                o->padfY[k] += s.dy;
            }
            SHPComputeExtents(o);
            ok = SHPWriteObject(out, -1, o) >= 0;
            SHPDestroyObject(o);
            const char* tuple = DBFReadTuple(din, i);
            ok = ok && tuple && DBFWriteTuple(dout, row++, const_cast<char*>(tuple));
        }
    if (out) SHPClose(out);
    if (dout) DBFClose(dout);
    if (in) SHPClose(in);
    if (din) DBFClose(din);
    for (const char* companion : {".prj", ".cpg"}) {
        std::error_code e;
        if (std::filesystem::exists(source + companion))
            ok = std::filesystem::copy_file(source + companion, target + companion,
                                            std::filesystem::copy_options::overwrite_existing, e) &&
                 ok;
    }
    return ok;
}

}  // namespace quillon_bench
