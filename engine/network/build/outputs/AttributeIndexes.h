// Attribute indexes of the build's compressed output tables: one integer
// field of a table indexed through the attribute-index builder, and the
// index descriptor (<table>.idi) that lists the index files beside it.
//
// The builder reads the table under a ".kvo" name: the table is moved to a
// hidden name of that extension in its own folder for the build (never over
// an existing file) and moved back afterwards, also when the build fails.
// A build that reports an error or leaves no index raises CIMExceptionEx
// -16 naming the index file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace netbuild {

// Called with the percentage done.
using IndexProgress = std::function<void(int)>;

// Indexes field F of the table: the index is <folder><name><f>.ixx (name
// and field in lower case), built with the unsigned-integer encoder and the
// division cracker (parameter text K), flags 260 + flag; its file name is
// appended to `names`.
void BuildAttributeIndex(const std::u16string& tablePath, const std::u16string& field, int flag,
                         const std::u16string& crackerText, std::vector<std::u16string>& names);
// The index of "EID" at <folder><name>.ixx (name as it stands), cracker
// "256", flags 1797, and the descriptor listing it.
void BuildEidIndex(const std::u16string& tablePath);
// Writes <folder><name>.idi listing the index file names in order (an
// existing file is replaced). Raises the file exception when it cannot be
// written.
void WriteIndexDescriptor(const std::u16string& tablePath, const std::vector<std::u16string>& names,
                          const IndexProgress& progress = {});
// The descriptor text itself.
std::string IndexDescriptorText(const std::vector<std::u16string>& names);

}  // namespace netbuild
