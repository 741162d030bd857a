// The turn bans a built network holds, read back for comparing two
// networks over one streets table (their edges are numbered alike): the
// street pairs of the base level's topology file and the base level's
// turns of the turn file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <shapefil.h>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/turns/TurnFile.h"

namespace turnbans {

// The street pairs banned at the base level's junctions, sorted.
inline std::vector<std::pair<int, int>> BannedPairs(const std::u16string& tpc) {
    CExtRouteFile file;
    file.Open(tpc.c_str());
    std::vector<std::pair<int, int>> out;
    for (std::uint32_t e = 0; e < file.GetBlockCount(); ++e) {
        CExtRouteBlockRef block = file.OpenBlock(e);
        std::vector<std::int32_t[2]> pairs(block->V5());
        block->ReadPairs(pairs.data());
        for (const auto& p : pairs) out.emplace_back(p[0], p[1]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each turn of the base level by its directed edges, in both of its forms
// (the reversed flag first), sorted.
inline std::vector<std::pair<bool, std::vector<std::int32_t>>> TurnFileItems(const std::u16string& tur) {
    netturns::CTurnFile file;
    file.Open(tur);
    std::vector<std::pair<bool, std::vector<std::int32_t>>> out;
    netturns::SSequence item;
    for (std::uint32_t b = 0; b < file.GetItemCount(0); ++b) {
        EXPECT_TRUE(file.GetSequence(0, b, item));
        out.emplace_back(item.flag, item.entries);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A street's record, end nodes and end points.
struct SStreet {
    int record = 0, fnode = 0, tnode = 0;
    std::array<double, 2> first{}, last{};
};

// Streets by their "id" (a shapefile with "id", "fnode" and "tnode").
inline std::map<int, SStreet> ReadStreets(const std::string& host) {
    std::map<int, SStreet> out;
    SHPHandle shp = SHPOpen((host + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((host + ".dbf").c_str(), "rb");
    EXPECT_TRUE(shp && dbf) << host;
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        return out;
    }
    const int id = DBFGetFieldIndex(dbf, "id"), fnode = DBFGetFieldIndex(dbf, "fnode"),
              tnode = DBFGetFieldIndex(dbf, "tnode");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        SHPObject* o = SHPReadObject(shp, r);
        SStreet s;
        s.record = r;
        s.fnode = DBFReadIntegerAttribute(dbf, r, fnode);
        s.tnode = DBFReadIntegerAttribute(dbf, r, tnode);
        s.first = {o->padfX[0], o->padfY[0]};
        s.last = {o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]};
        SHPDestroyObject(o);
        out[DBFReadIntegerAttribute(dbf, r, id)] = s;
    }
    SHPClose(shp);
    DBFClose(dbf);
    return out;
}

// For each prohibited turn between two streets of a turns table (from_seg,
// to_seg, node), the route from the first street's far end to the second's
// far end, written as a pairs file ("id,from_x,from_y,to_x,to_y"); gives
// the turns' two steps, "<record><+|-> <record><+|->", in that order.
inline std::vector<std::string> WriteBannedTurnPairs(const std::string& turnsDbf,
                                                     const std::map<int, SStreet>& streets,
                                                     const std::string& pairsCsv) {
    std::vector<std::string> steps;
    FILE* f = std::fopen(pairsCsv.c_str(), "w");
    DBFHandle dbf = DBFOpen(turnsDbf.c_str(), "rb");
    EXPECT_TRUE(f && dbf) << pairsCsv << " " << turnsDbf;
    if (!f || !dbf) {
        if (f) std::fclose(f);
        if (dbf) DBFClose(dbf);
        return steps;
    }
    std::fprintf(f, "id,from_x,from_y,to_x,to_y\n");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        const int from = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg"));
        const int to = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg"));
        const int node = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node"));
        if (from == to) continue;
        const SStreet& a = streets.at(from);
        const SStreet& c = streets.at(to);
        const auto& start = a.tnode == node ? a.first : a.last;
        const auto& end = c.fnode == node ? c.last : c.first;
        steps.push_back(std::to_string(a.record) + (a.tnode == node ? "+" : "-") + " " + std::to_string(c.record) +
                        (c.fnode == node ? "+" : "-"));
        std::fprintf(f, "%zu,%.17g,%.17g,%.17g,%.17g\n", steps.size(), start[0], start[1], end[0], end[1]);
    }
    DBFClose(dbf);
    std::fclose(f);
    return steps;
}

}  // namespace turnbans
