// The signposts' output tables: the path table (which edge of which level a
// signpost's path uses, and between which positions along it) and the
// feature table (one row per signpost: exit name, branches, toward
// destinations and the joined lines of its street edges).
//
// Failures raise CIMExceptionEx -16; the writers put nothing at the target
// then (the table writer renames its file on success only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/signposts/SignpostPaths.h"

namespace netbuild {

class CSourceTableReader;

// The line tables of the levels (level 0: the streets), read for the
// shapes of their records.
class CSignpostGeometry {
public:
    // Not owned; one table per level, each opened with its shape field.
    explicit CSignpostGeometry(std::vector<CSourceTableReader*> levels) : m_levels(std::move(levels)) {}
    // The drawn-length fraction of the point at measured-length fraction f
    // of edge `edge` of `level` (f itself for a line of 2 points).
    double GetGeometryPosition(std::uint32_t level, std::uint32_t edge, float f);

private:
    // The real coordinates of a record's single-part line (-16 otherwise).
    void ReadLine(std::uint32_t level, std::uint32_t edge, std::vector<double>& x, std::vector<double>& y);

    std::vector<CSourceTableReader*> m_levels;
};

struct SSignpostAttributeFields {
    std::u16string text, language, direction, towardType;
};

// The path table: its rows sorted by sequence, level, edge, to position and
// id, in blocks of at most 250 rows of one (sequence, level); message 254
// for a position outside 0 .. 1.1 (the row is written all the same).
void WriteSignpostPathTable(const std::u16string& path, std::vector<SSignpostPathEdge>& edges,
                            const CSignpostAttributeTable& signposts, CSignpostGeometry& geometry);

// The feature table, one row per signpost in id order, blocks of at most
// 400 rows. The "Shape" item takes lines: each signpost's street edges as
// the parts of one line value, on the grid of the streets' shape field.
void WriteSignpostFeatureTable(const std::u16string& path, const CSignpostAttributeTable& signposts,
                               CSourceTableReader& attributes, const SSignpostAttributeFields& fields,
                               CSourceTableReader& streets);

}  // namespace netbuild
