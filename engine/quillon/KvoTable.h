// Reading a Kvo table (.kvo) through libQuillon: its fields, its rows and
// the shapes of its shape fields, as kvoinfo and kvo2shp read them.
//
//   std::string error;
//   std::unique_ptr<quillon::KvoTable> table = quillon::KvoTable::Open("roads.kvo", &error);
//   if (!table) { report error; }
//   std::vector<quillon::Value> row;
//   for (int r = 0; r < table->RowCount(); ++r)
//       if (!table->ReadRow(r, &row, &error)) { report error; }
//
// Texts are UTF-8. Rows and fields are numbered from 0. No function throws:
// a failure returns false (or null) and, when the error argument is not
// null, sets it to a text naming the file and the fault. A table object is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/Export.h"

namespace quillon {

// The type of a field, numbered as the table's field types.
enum class FieldType : int {
    Unknown = 0,
    Int16 = 1,
    Int32 = 2,
    Int64 = 3,
    Oid = 4,
    Fixed = 5,
    Double = 6,
    Text = 7,
    Shape = 8,
    DateTime = 9,
    Guid = 10,
    Blob = 11,
    Date = 15,
    Raster = 16,
    GlobalId = 17,
};

// One field of a table.
struct FieldInfo {
    std::string name;  // UTF-8
    FieldType type = FieldType::Unknown;
    int length = -1;    // declared characters or digits; -1 when not stated
    int decimals = -1;  // declared decimals; -1 when not stated
};

// One value of a row. Which member holds it follows from kind.
struct Value {
    enum class Kind : int {
        Null = 0,         // no value
        Integer = 1,      // integer: Int16, Int32, Int64, Oid; DateTime and Date as stored milliseconds
        Real = 2,         // real: Fixed, Double
        Text = 3,         // text: Text; Guid and GlobalId as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
        Shape = 4,        // shape: the record's bytes in shapefile layout
        Unsupported = 5,  // Blob, Raster and unknown types: not read
    };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<std::uint8_t> shape;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A shape's geometry: its shape type word (the shapefile type code, or a
// general type with flag bits), the first point of each part, and its
// points. A null shape has type 0 and no parts or points.
struct Shape {
    std::uint32_t type = 0;
    std::vector<int> partStarts;
    std::vector<Point> points;
};

// An open Kvo table. Values are decoded block by block when first read;
// reading rows in order decodes each block of each field once.
class QUILLON_EXPORT KvoTable {
public:
    // Opens the table file at path (a host path; its companion files are
    // found beside it) and reads its field list. Returns the table, owned by
    // the caller, or null when the file is missing or not a readable Kvo
    // table.
    static std::unique_ptr<KvoTable> Open(const std::string& path, std::string* error = nullptr);

    // Closes the file; values already read stay valid.
    ~KvoTable();
    KvoTable(const KvoTable&) = delete;
    KvoTable& operator=(const KvoTable&) = delete;

    // The path given to Open.
    const std::string& Path() const noexcept;
    // The format version word of the file (0x2xx V2, 0x9xx V9).
    std::uint32_t Version() const noexcept;
    int RowCount() const noexcept;
    int FieldCount() const noexcept;
    // The field at index, valid while the table lives; index must lie in
    // [0, FieldCount()).
    const FieldInfo& Field(int index) const;
    // The index of the first field named name (exact match), or -1.
    int FindField(const std::string& name) const noexcept;
    // The index of the first shape field, or -1 when the table has none.
    int ShapeField() const noexcept;

    // Replaces *values with the row's values, one per field. Returns false
    // (and leaves *values empty) for a row outside [0, RowCount()) or a block
    // that cannot be decoded.
    bool ReadRow(int row, std::vector<Value>* values, std::string* error = nullptr);
    // Reads one value of the row into *value; false as ReadRow, or for a
    // field outside [0, FieldCount()).
    bool ReadValue(int row, int field, Value* value, std::string* error = nullptr);
    // Reads the row's shape in the shape field field into *shape (a null
    // shape when the row has none). False as ReadValue, or when field is not
    // a shape field.
    bool ReadShape(int row, int field, Shape* shape, std::string* error = nullptr);

private:
    struct Impl;
    explicit KvoTable(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quillon
