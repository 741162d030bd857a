// Restriction attributes of every level's edge attribute file: a 0/1 flag
// for the edges a selection expression picks from the level table, or the
// value of a numeric field of the level table for a minimum or maximum
// allowed quantity. Build parameters, one section "Attribute%i" each
// (i = 1, 2, ...; the list ends at a section without "Name"):
//
//   "Name"      name of the field added to the edge attribute files
//   "Type"      "restriction" (2), "restriction_minallowed" (4) or
//               "restriction_maxallowed" (5), case ignored; another type
//               skips the section
//   "Value"     the selection expression (2) or the numeric field (4, 5)
//   "NullValue" numeric types: the number that stands for "no value"
//   "Default"   type 2: "Yes" (case ignored) sets the field's flag
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netbuild {

class CSourceTableReader;
class CPackedRecordSet;

enum : int { kRestrictionFlag = 2, kRestrictionMinAllowed = 4, kRestrictionMaxAllowed = 5 };

struct SRestrictionAttributeDef {
    std::u16string name;
    int type = 0;
    std::u16string value;
    std::u16string nullValue;
    bool defaultFlag = false;
};

// The type code of a type word (case ignored); 0 for any other word.
int RestrictionTypeOfName(const std::u16string& word);

// The accepted sections in order. A missing "Type", "Value" or (numeric
// types) "NullValue" raises CIMExceptionEx -16 naming the section.
void ReadRestrictionDefinitions(std::vector<SRestrictionAttributeDef>& out);

// One attribute's value of each record.
class CRestrictionEvaluator {
public:
    virtual ~CRestrictionEvaluator() = default;
    // False when the record's value cannot be had or does not fit 32 bits.
    // `null` set: the record keeps the field's default.
    virtual bool Evaluate(std::uint32_t record, std::int32_t* value, bool* null) = 0;
};

// The evaluator of the attribute over the open level table; null when it
// cannot be set up (an expression the table cannot evaluate, a missing
// field, a null number that is no number or does not fit 32 bits after
// scaling). `scale` receives the numeric field's decimal scale (0 for
// none or for the flag type) and `nullNumber` the scaled null number.
std::unique_ptr<CRestrictionEvaluator> CreateRestrictionEvaluator(const SRestrictionAttributeDef& def,
                                                                  CSourceTableReader& table, int* scale,
                                                                  std::int32_t* nullNumber);

// Adds the attribute's field to the record set; false when the set refuses.
bool AddRestrictionField(const SRestrictionAttributeDef& def, int scale, std::int32_t nullNumber,
                         CPackedRecordSet& set, int* field);

// Every definition on one level: the level table opened through the table
// opener, each attribute's field added to the edge attribute file and set
// for every record that has a value, then the file saved. Messages 246 (no
// evaluator) and 247 (a record without a value) name the attribute; every
// failure raises CIMExceptionEx -16 naming the file or attribute.
void ProcessRestrictionLevel(const std::vector<SRestrictionAttributeDef>& defs, const std::u16string& levelTable,
                             const std::u16string& edgeAttributes, const std::function<void(int)>& progress = {});

// The definitions on every level (level table i with edge attribute file
// i); progress 0-90 for the first level, the rest shared by the others.
// False after message 245 when a failure ends it; nothing is done without
// a definition.
bool BuildRestrictionAttributes(const std::vector<std::u16string>& levelTables,
                                const std::vector<std::u16string>& edgeAttributeFiles,
                                const std::function<void(int)>& progress = {});

}  // namespace netbuild
