// Small attribute tables for the build's tests: a point shapefile with the
// columns' values, converted as shp2kvo does.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace buildtest {

struct SColumn {
    std::string name;
    bool text;
    std::vector<std::string> values;
    int decimals = 0;  // numbers with decimals: a floating-point dBASE field
};

// A small table of text and integer columns: a point shapefile converted
// as shp2kvo does, `perBlock` rows to a block.
inline void WriteTable(testsupport::TempDir& dir, const std::string& name, const std::vector<SColumn>& columns,
                       int perBlock = 100) {
    const std::string stem = dir.File(name + "_src");
    SHPHandle shp = SHPCreate(stem.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(stem.c_str());
    ASSERT_TRUE(shp && dbf);
    for (const SColumn& c : columns)
        DBFAddField(dbf, c.name.c_str(), c.text ? FTString : c.decimals ? FTDouble : FTInteger, c.text ? 40 : 10,
                    c.decimals);
    for (std::size_t r = 0; r < columns[0].values.size(); ++r) {
        double x = static_cast<double>(r), y = 0;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string& v = columns[c].values[r];
            if (v.empty())
                DBFWriteNULLAttribute(dbf, id, static_cast<int>(c));
            else if (columns[c].text)
                DBFWriteStringAttribute(dbf, id, static_cast<int>(c), v.c_str());
            else if (columns[c].decimals)
                DBFWriteDoubleAttribute(dbf, id, static_cast<int>(c), std::stod(v));
            else
                DBFWriteIntegerAttribute(dbf, id, static_cast<int>(c), std::stoi(v));
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    std::ofstream(stem + ".cpg") << "UTF-8";  // the values are UTF-8
    auto table = shptable::Load(stem, 0x200);
    shptable::Write(table, dir.File(name), 0x200, perBlock);
}

}  // namespace buildtest
