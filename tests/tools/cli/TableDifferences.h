// Comparison of a table read back through the table driver with the
// loaded shapefile it was written from (either writer).
#pragma once

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "extractor/kvowriter/TableReadBack.h"

namespace tablecheck {

// Where a table read back differs from its source, empty when it does not:
// doubles bit for bit (or their dBASE text where the table keeps that),
// texts, integers and nulls exactly, shapes' parts, and every point within
// its grid: half of engineCell (the engine writer's resolution) when that is
// positive, else the column's grid size.
inline std::string Differences(const shptable::Source& s, const shptable::ReadTableData& t, double engineCell) {
    if (t.rows != s.rows) return "rows " + std::to_string(t.rows) + " of " + std::to_string(s.rows);
    if (t.fields.size() != s.columns.size()) return "fields differ";
    for (std::size_t f = 0; f < s.columns.size(); ++f) {
        const shptable::Column& c = s.columns[f];
        const shptable::ReadField& g = t.fields[f];
        if (g.name != c.name) return "field " + std::to_string(f) + " is named " + g.name;
        for (std::size_t r = 0; r < static_cast<std::size_t>(s.rows); ++r) {
            const std::string where = c.name + " row " + std::to_string(r) + ": ";
            const bool wantNull = c.nulls[r] != 0;
            if (c.form == shptable::ValueForm::Shape) {
                const decore::shp_t& want = c.shapes[r];
                const decore::shp_t& got = g.shapes[r];
                if (got.IsEmpty() != wantNull) return where + "null shape differs";
                if (wantNull) continue;
                // A point may come back as one part of one point.
                const bool point = want.GetPartCount() == 0 && want.GetPointCount() == 1 && got.GetPartCount() <= 1;
                if (got.GetPointCount() != want.GetPointCount() || (!point && got.GetPartCount() != want.GetPartCount()))
                    return where + "point or part count differs";
                for (int k = 0; k < want.GetPartCount() && !point; ++k)
                    if (decore::LoadInt32(got.GetPart(k)) != decore::LoadInt32(want.GetPart(k))) return where + "part start differs";
                const double cell = engineCell > 0 ? engineCell / 2 : c.gridSize;
                for (int k = 0; k < want.GetPointCount(); ++k)
                    for (int axis = 0; axis < 2; ++axis) {
                        const double a = decore::LoadDouble(want.GetPoint(k) + 8 * axis);
                        const double b = decore::LoadDouble(got.GetPoint(k) + 8 * axis);
                        if (!(std::fabs(a - b) <= cell * (1 + 1e-9) + 1e-12 * std::fabs(a)))
                            return where + "point " + std::to_string(k) + " off its grid";
                    }
                continue;
            }
            if ((g.nulls[r] != 0) != wantNull) return where + (wantNull ? "null read as a value" : "value read as null");
            if (wantNull) continue;
            switch (c.form) {
            case shptable::ValueForm::Text:
                if (g.texts[r] != c.texts[r]) return where + "text differs";
                break;
            case shptable::ValueForm::Double:
                if (g.type == 7 || c.storedAsText) {  // kept as the dBASE text
                    if (g.texts[r] != c.texts[r]) return where + "text differs";
                } else if (std::bit_cast<std::uint64_t>(g.doubles[r]) != std::bit_cast<std::uint64_t>(c.doubles[r])) {
                    char b[96];
                    std::snprintf(b, sizeof b, "%.17g read as %.17g", c.doubles[r], g.doubles[r]);
                    return where + b;
                }
                break;
            default:
                if (c.storedAsText || (c.form == shptable::ValueForm::Integer && !c.texts.empty() && c.values.empty())) {
                    if (g.texts[r] != c.texts[r]) return where + "text differs";
                } else if (g.integers[r] != c.values[r]) {
                    return where + "value differs";
                }
                break;
            }
        }
    }
    return {};
}

}  // namespace tablecheck
