// Attribute indexes of the build's output tables: one index file per
// integer field, built by the attribute-index builder beside the table, and
// the table's index descriptor (".idi") that lists them.
#pragma once

#include <string>
#include <vector>

namespace netbuild {

// Builds the index of integer field `field` of the table at `table` (a
// ".kvo"): "<name><field in lower case>.ixx" beside it, whose file name is
// appended to `names`. flag 1 asks for unique keys' form (flags 261, else
// 260); `cracker` is the key parameter text. Raises CIMExceptionEx -16 when
// the table cannot be reached under its ".kvo" name.
void BuildAttributeIndex(const std::u16string& table, const std::u16string& field, int flag,
                         const std::u16string& cracker, std::vector<std::u16string>& names);

// Writes "<table without extension>.idi" listing the index file names, in
// order; the class library's file exception when it cannot be written.
void WriteIndexDescriptor(const std::u16string& table, const std::vector<std::u16string>& names);

}  // namespace netbuild
