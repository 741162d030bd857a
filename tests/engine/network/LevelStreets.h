// Files of the upper-level route tests: a level's geometry table as a
// shapefile of its edges, the subgraph of road classes the oracle routes
// on, pairs and route costs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extractor/kvowriter/TableReadBack.h"
#include "shapefil.h"

namespace leveltest {

using Point = std::array<double, 2>;

// The network's Length of an edge is its weight length (miles x 16093.3)
// in whole tens, rounded: every edge of either path may move a cost by half
// of that step, beside the 1e-6 relative of the comparison rule.
inline constexpr double kPerEdge = 0.5 * 10 / 16093.3 + 1e-9;

// id -> cost and number of edges of an "id,cost,edges..." file.
inline std::map<std::string, std::pair<double, int>> ReadCosts(const std::string& path) {
    std::map<std::string, std::pair<double, int>> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("id,cost,edges", 0), 0u) << path;
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string id, cost, edges;
        std::getline(s, id, ',');
        std::getline(s, cost, ',');
        std::getline(s, edges, ',');
        std::stringstream e(edges);
        int n = 0;
        for (std::string step; e >> step;) ++n;
        out[id] = {std::stod(cost), n};
    }
    return out;
}

// The records of the streets shapefile whose `field` has one of `values`,
// as a shapefile of their lines with the one-way code, the integer fields
// `copied` and the projection; the end points of those records into *ends.
inline void WriteSubgraph(const std::string& stem, const std::string& field, const std::set<std::string>& values,
                          const std::string& out, std::vector<Point>* ends, const std::vector<std::string>& copied = {}) {
    SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
    ASSERT_TRUE(shp && dbf) << stem;
    SHPHandle oshp = SHPCreate((out + ".shp").c_str(), SHPT_ARC);
    DBFHandle odbf = DBFCreate((out + ".dbf").c_str());
    ASSERT_TRUE(oshp && odbf) << out;
    DBFAddField(odbf, "oneway", FTInteger, 4, 0);
    const int f = DBFGetFieldIndex(dbf, field.c_str()), oneway = DBFGetFieldIndex(dbf, "oneway");
    ASSERT_GE(f, 0);
    ASSERT_GE(oneway, 0);
    std::vector<int> from;
    for (const std::string& c : copied) {
        from.push_back(DBFGetFieldIndex(dbf, c.c_str()));
        ASSERT_GE(from.back(), 0) << c;
        DBFAddField(odbf, c.c_str(), FTInteger, 11, 0);
    }
    int n = 0;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::string v = DBFReadStringAttribute(dbf, r, f);
        v.erase(v.find_last_not_of(' ') + 1);
        v.erase(0, v.find_first_not_of(' '));
        if (!values.count(v)) continue;
        SHPObject* o = SHPReadObject(shp, r);
        ends->push_back({o->padfX[0], o->padfY[0]});
        ends->push_back({o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]});
        SHPObject* c = SHPCreateSimpleObject(SHPT_ARC, o->nVertices, o->padfX, o->padfY, nullptr);
        SHPWriteObject(oshp, -1, c);
        SHPDestroyObject(c);
        SHPDestroyObject(o);
        for (std::size_t k = 0; k < from.size(); ++k)
            DBFWriteIntegerAttribute(odbf, n, static_cast<int>(k + 1), DBFReadIntegerAttribute(dbf, r, from[k]));
        DBFWriteIntegerAttribute(odbf, n++, 0, DBFReadIntegerAttribute(dbf, r, oneway));
    }
    SHPClose(shp);
    DBFClose(dbf);
    SHPClose(oshp);
    DBFClose(odbf);
    std::filesystem::copy_file(stem + ".prj", out + ".prj", std::filesystem::copy_options::overwrite_existing);
}

// The level's geometry table as a shapefile of its edges (record = edge);
// the end points of the rows.
inline std::vector<std::pair<Point, Point>> WriteLevelStreets(const std::string& table, const std::string& out) {
    const shptable::ReadTableData t = shptable::ReadTable(table);
    const shptable::ReadField* shapes = nullptr;
    for (const auto& f : t.fields)
        if (!shapes && static_cast<int>(f.shapes.size()) == t.rows && f.shapeType == 3) shapes = &f;
    if (!shapes)
        for (const auto& f : t.fields)
            if (!shapes && static_cast<int>(f.shapes.size()) == t.rows) shapes = &f;
    std::vector<std::pair<Point, Point>> ends;
    EXPECT_TRUE(shapes) << table;
    if (!shapes) return ends;
    SHPHandle oshp = SHPCreate((out + ".shp").c_str(), SHPT_ARC);
    DBFHandle odbf = DBFCreate((out + ".dbf").c_str());
    DBFAddField(odbf, "row", FTInteger, 9, 0);
    for (int r = 0; r < t.rows; ++r) {
        const decore::shp_t& s = shapes->shapes[static_cast<std::size_t>(r)];
        const int n = static_cast<int>(s.GetPointCount());
        std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            double p[2];
            std::memcpy(p, s.GetPoint(i), 16);
            x[static_cast<std::size_t>(i)] = p[0];
            y[static_cast<std::size_t>(i)] = p[1];
        }
        SHPObject* c = SHPCreateSimpleObject(SHPT_ARC, n, x.data(), y.data(), nullptr);
        SHPWriteObject(oshp, -1, c);
        SHPDestroyObject(c);
        DBFWriteIntegerAttribute(odbf, r, 0, r);
        if (n >= 2) ends.push_back({{x[0], y[0]}, {x.back(), y.back()}});
    }
    SHPClose(oshp);
    DBFClose(odbf);
    return ends;
}

inline void WritePairs(const std::string& path, const std::vector<std::pair<Point, Point>>& pairs) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "id,from_x,from_y,to_x,to_y\n");
    for (std::size_t i = 0; i < pairs.size(); ++i)
        std::fprintf(f, "%zu,%.17g,%.17g,%.17g,%.17g\n", i + 1, pairs[i].first[0], pairs[i].first[1],
                     pairs[i].second[0], pairs[i].second[1]);
    std::fclose(f);
}

}  // namespace leveltest
