// The shapefile extractor (FORMAT "SHP"): writes the features of an
// extraction task's cursor as a .shp/.shx pair with one or more dBASE
// tables through shapelib.
//
// Output of one call, for the task's output path P (given without an
// extension):
//
//   tables    P.dbf, P_1.dbf, P_2.dbf, ...  table t holds the columns of the
//             non-shape fields k = 1022·t' .. 1022·t' + 1021 of its part
//             (k counts the fields in order, the shape field left out; a
//             field without a column still takes its k)
//   shapes    P.shp/.shx beside the part's first table; every further table
//             of the part gets a copy of them under its own name
//   parts     a new set of tables and shapes (continuing the numbering)
//             begins once the shapefile or a table reaches 2,000,000,000
//             bytes; every part has the same column names
//   encoding  texts in UTF-8, announced by a .cpg file beside each table
//
// Columns by DDA field type:
//
//   1 object id, 3 integer   N, width 11 (every 32-bit value fits), 0 decimals
//   2 string                 C, the field's length
//   4 double                 N, the field's precision and scale (16 and 2
//                            when the precision is 0)
//   6 date                   D, 8 ("YYYYMMDD")
//   7 shape                  no column: the first one is the shapefile's shape
//
// Column names are cut to 10 characters and made unique within the call:
// a taken name gets the try number j appended to a prefix short enough that
// the result stays within 10 characters.
//
// A feature whose shape is null writes nothing (its attributes would have no
// shape record); a source without a shape field writes its tables only.
// Every object id written goes to the task's object-id map. A shapelib call
// that fails ends the call with a text exception naming the file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

class SHPExtractor : public IDDAExtractor {
public:
    int Extract(IDDATask* task, IDDATrackCancel* cancel) override;
    const WCHAR* GetFileExtension() override { return u".shp"; }

    // The column name for a field name: cut to 10 characters and made unique
    // against the names given out so far in this call, then recorded.
    std::u16string UniqueName(const std::u16string& name);

    // Tests: the file size at which a new part begins (2,000,000,000).
    void SetPartSizeLimit(std::int64_t bytes) { m_partLimit = bytes; }

private:
    std::set<std::u16string> m_names;
    std::int64_t m_partLimit = 2000000000;
};

// A new SHPExtractor with one reference (the factory's creator).
IDDAExtractor* CreateSHPExtractor();

// Installs the shapefile extractor in the extractor factory (done when the
// library is loaded whole, as in the deliverable; programs that link single
// objects call it).
void RegisterSHPExtractor();

}  // namespace dda
