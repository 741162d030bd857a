// The geometry table of an upper network level: one row per edge of the
// level with the polyline joined from the shapes of its pieces on the level
// below, its length, optionally the sum of a travel-time field, and the
// attribute columns the build parameters ask for. The table is written
// with the engine's table writer to <out>L.kvr; the next level reads it
// back as its source.
//
// Build parameters: "FieldNames" "Shape" (the shape field, in the source
// and in the table), "TimeField", "TimeFieldType" (1 fixed decimal, 2 or 3
// number, 4 text) and "TimeFieldLenght"; "Main" "Fields", a list of
// columns in the merge-condition tokenizer's tokens:
//
//   [NAME]:STR:40 ; 'SPEED':NUM:5 ; "TOLL":FIXED:10:[TOLL_BACK]
//
// a quoted name, a type word (STR, NUM, FIXED; case ignored), a width and
// optionally a second field name that is read for an edge whose last piece
// runs against it. Each definition may be preceded by ";".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netbuild {

class CBuildProgress;
class CSourceTableReader;

struct SLevelFieldDef {
    std::u16string name;
    std::int32_t kind = 0;  // 3 text, 4 integer, 5 fixed decimal
    std::uint32_t width = 0;
    std::u16string second;
    bool operator==(const SLevelFieldDef&) const = default;
};

// The "Fields" columns; any other token where one is expected, an unknown
// type word or a text ending in ";" raises the static exception. The empty
// text gives no columns.
std::vector<SLevelFieldDef> ParseLevelFields(const std::u16string& text);

// The decimal scale of a fixed-decimal field from the table's first
// record (0 for a table without records); the not-supported exception for
// a missing field or a first value of another kind.
std::int32_t ReadFixedScale(CSourceTableReader& table, const std::u16string& field);

class CLevelShapeWriter {
public:
    // Writes the table of level `level` (for its message) from the source
    // table and the segment map of the level below. Reports 93 (open), 91
    // (definition), 94 (gathering an edge) or the writer's refusal and
    // raises; pieces that cannot be read or joined are skipped with
    // warning 2003. The table is renamed into place only when whole.
    void Write(const std::u16string& source, const std::u16string& segmentMap, const std::u16string& output,
               int level, CBuildProgress* progress);
};

}  // namespace netbuild
