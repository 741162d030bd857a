// Shape columns from the sample shapefiles (tests/data/shapefiles), read with
// shapelib: one decore::shp_t per record (the null shape for a null record).
#pragma once

#include <shapefil.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/geometry/shp.h"

namespace shapetest {

// M values below this are "no data" in shapefiles.
constexpr double kShapefileNoData = -1e38;

// Record i always lands at index i: one that is unreadable, null or without vertices keeps its
// default shape, so row numbers still match the file. Throws if the file cannot be opened.
inline std::vector<decore::shp_t> ReadShapefile(const std::string& path) {
    SHPHandle h = SHPOpen(path.c_str(), "rb");
    if (!h) throw std::runtime_error("cannot open " + path);
    int count = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(h, &count, &type, lo, hi);
    std::vector<decore::shp_t> shapes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        if (!o) continue;
        const int t = o->nSHPType;
        std::uint32_t kind = 0;
        // The last digit gives the geometry and the tens give the attributes: 3, 13 and 23 all
        // become kind 50.
        switch (t % 10) {
            case 1: kind = 52; break;
            case 3: kind = 50; break;
            case 5: kind = 51; break;
            case 8: kind = 53; break;
            default: break;
        }
        if (kind && o->nVertices > 0) {
            // Type 13 has Z and M, type 23 has M only, type 3 has neither.
            const bool z = t >= 10 && t < 20, m = t >= 10;
            const int parts = kind == 50 || kind == 51 ? o->nParts : 0;
            decore::shp_t& s = shapes[static_cast<std::size_t>(i)];
            s.Create(decore::shp_t::MakeGeneralType(kind, z, m, false, false), o->nVertices, parts, 0);
            s.GetWritableData();
            for (int p = 0; p < parts; ++p) decore::StoreInt32(s.GetPart(p), o->panPartStart[p]);
            for (int k = 0; k < o->nVertices; ++k) {
                decore::StoreDouble(s.GetPoint(k), o->padfX[k]);
                decore::StoreDouble(s.GetPoint(k) + 8, o->padfY[k]);
                if (z) decore::StoreDouble(s.GetZ(k), o->padfZ[k]);
                // An M of -1e39 becomes EmptyValue, while exactly -1e38 is kept. Z has no such
                // test and is copied as it is.
                if (m) decore::StoreDouble(s.GetM(k), o->padfM[k] < kShapefileNoData ? decore::EmptyValue : o->padfM[k]);
            }
            s.CommitWrite();
        }
        // Skipped records come through here too, so each object that was read is freed; the
        // coordinates have already been copied out.
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return shapes;
}

// The build must define QUILLON_TEST_DATA_DIR as a string, without a trailing slash since one is
// added here.
inline std::string ShapefilePath(const char* name) { return std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + name; }

}  // namespace shapetest
