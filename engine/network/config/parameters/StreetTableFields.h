// The fields of a streets table as the build describes them: a kind (1 a
// decimal with fixed places, 2 a signed and 3 an unsigned integer, 4 a text,
// 5 and 6 geometries, 9 a date, 10 a date and time; 0 a type with no kind)
// and a width (digits or characters).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/network/config/parameters/BuildParameterKeys.h"

namespace netcfg {

struct SStreetTableField {
    std::u16string name;
    int kind = 0;
    int width = 0;
};

class CStreetTableFields {
public:
    // Reads the field list of the table at path; false when it cannot be
    // opened (the list is then empty).
    bool Open(const std::u16string& path);
    const std::vector<SStreetTableField>& Fields() const { return m_fields; }

private:
    std::vector<SStreetTableField> m_fields;
};

// The field named `field` (canonical comparison ignoring case): 1 for a
// text with its width, 2 for an integer, 3 for a fixed decimal; 0 for any
// other kind or a field the table lacks.
int FindFieldTypeCode(const std::u16string& field, const CStreetTableFields& table, int* width);

// A field-kind source over the table at path, opened on first use; it
// answers false when the table cannot be opened or lacks the field.
StreetFieldInfo StreetTableFieldInfo(const std::u16string& path);

}  // namespace netcfg
