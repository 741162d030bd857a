// A loaded layer with its rows repeated: every column's rows copies times
// over (the benchmarks' large tables built from a small layer).
#pragma once

#include "extractor/kvowriter/ShapefileLoader.h"

namespace quillon_bench {

inline shptable::Source RepeatedRows(const shptable::Source& s, int copies) {
    shptable::Source out = s;
    for (int k = 1; k < copies; ++k) {
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            const shptable::Column& from = s.columns[c];
            shptable::Column& to = out.columns[c];
            to.values.insert(to.values.end(), from.values.begin(), from.values.end());
            to.nulls.insert(to.nulls.end(), from.nulls.begin(), from.nulls.end());
            to.doubles.insert(to.doubles.end(), from.doubles.begin(), from.doubles.end());
            to.texts.insert(to.texts.end(), from.texts.begin(), from.texts.end());
            to.shapes.insert(to.shapes.end(), from.shapes.begin(), from.shapes.end());
        }
        out.shapes.insert(out.shapes.end(), s.shapes.begin(), s.shapes.end());
    }
    out.rows = s.rows * copies;
    return out;
}

}  // namespace quillon_bench
