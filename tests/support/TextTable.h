// A Kvo table of text columns (F0, F1, ...) written by the container writer,
// for tests of the readers of small tables.
#pragma once

#include <string>
#include <vector>

#include "extractor/kvowriter/ShapefileLoader.h"

namespace testsupport {

// Writes <base>.kvo; every column holds the same number of texts.
inline void WriteTextTable(const std::string& base, const std::vector<std::vector<std::u16string>>& columns,
                           int blockRows = 2) {
    shptable::Source s;
    s.name = base;
    s.rows = static_cast<int>(columns.front().size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        shptable::Column col = shptable::MakeColumn(("F" + std::to_string(c)).c_str(), "STRING", "STRING",
                                                    kvodb_utils::CdfKind::Word, shptable::ValueForm::Text);
        col.texts = columns[c];
        col.nulls.assign(columns[c].size(), 0);
        s.columns.push_back(col);
    }
    s.shapes.resize(static_cast<std::size_t>(s.rows));  // no shapes: empty bounds
    shptable::Write(s, base, 0x900, blockRows);
}

}  // namespace testsupport
