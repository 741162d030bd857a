// A Kvo table read back whole through the table driver, the decompressors
// and the formatters: the round-trip half of the loader (ShapefileLoader.h),
// shared by kvo2shp, kvoinfo, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/geometry/shp.h"
#include "extractor/kvowriter/ShapefileLoader.h"

namespace shptable {

// The value kind (geometry kind 50..53) the line decoder is given for a shape
// field of this type word.
std::uint32_t DecodedKindOf(std::uint32_t shapeType);

// What reading a whole table found.
struct ReadStats {
    std::int64_t values = 0;    // field values decoded (rows x fields)
    std::int64_t points = 0;    // shape points
    std::int64_t checksum = 0;  // sum of the first word of every fixed-size value and of the point counts
};

// Decodes and formats every block of every field of a table through the
// table driver, the decompressors and the formatters, handing each
// formatted block to visit with its field's number and type (a kField*
// value) and the block's row count. Faults of the table raise decore::Exception (or the reader's
// narrow text); a field without formatter or decoder std::runtime_error.
using FormattedBlockVisitor = std::function<void(int field, int fieldType, int rows, const kvodb_utils::CDecodedBlock& out)>;
void ForEachFormattedBlock(const std::string& path, const FormattedBlockVisitor& visit);

// Reads every field of every row of a table (ForEachFormattedBlock).
ReadStats ReadEveryField(const std::string& path);

// A whole table read back: every field's values, one per row.
struct ReadField {
    std::string name;  // UTF-8
    int type = 0;      // the formatter's field type (kField...)
    std::uint32_t shapeType = 0;  // shape fields: type word of the field
    // The declared length (characters or digits) and decimals of the field,
    // as the formatter's column information gives them; -1 when not stated.
    int maxLength = -1, decimals = -1;
    std::vector<std::uint8_t> nulls;
    std::vector<std::int64_t> integers;  // integer, date and time types
    std::vector<double> doubles;         // FIXED and FLOAT64
    std::vector<std::u16string> texts;   // texts, GUIDs
    std::vector<decore::shp_t> shapes;   // shapes (empty for null)
};
struct ReadTableData {
    int version = 0, rows = 0, blocks = 0;
    std::vector<ReadField> fields;
};
// Faults of the table raise Error naming the file.
ReadTableData ReadTable(const std::string& path);

// A table read one block at a time: the fields are described when it is
// opened (ReadTable's fields without values) and the rows of a block are
// decoded on demand, so memory holds one block beside the open driver.
// Faults of the table raise Error naming the file.
class TableBlocks {
public:
    explicit TableBlocks(const std::string& path);
    ~TableBlocks();
    TableBlocks(const TableBlocks&) = delete;
    TableBlocks& operator=(const TableBlocks&) = delete;

    // version, rows, blocks and the fields, their value lists empty.
    const ReadTableData& Header() const;
    int BlockRows(int block) const;
    // Appends the rows of one block of one field to `out`, which takes the
    // field's description (it may start as an empty ReadField).
    void AppendField(int block, int field, ReadField& out);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// UTF-8 of the first n UTF-16 units of t, up to a terminator; an unpaired
// surrogate is coded on its own.
std::string Utf8(const char16_t* t, std::size_t n);
inline std::string Utf8(const std::u16string& t) { return Utf8(t.data(), t.size()); }

// UTF-16 of UTF-8 text; a byte that starts no well-formed sequence becomes
// U+FFFD.
std::u16string Utf16(const std::string& s);

}  // namespace shptable
