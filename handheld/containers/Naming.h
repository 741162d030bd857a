// Formatting and the naming rules of the export: numbers as texts, the
// exportable field kinds, unique output field names, unique text lists and
// object identity.
#pragma once

#include <string>
#include <vector>

#include "handheld/containers/StringHashTable.h"
#include "platform/com/unknown.h"
#include "platform/kernfold/kernfold.h"

namespace handheld {

kf::String FormatLong(long value);    // "%ld"
kf::String FormatDouble(double value);  // "%lf"
// An OLE currency font size: the low 32 bits unsigned times 0.0001, "%lf".
kf::String FormatFontSize(long long currency);

// Kinds 0 to 6; kind 7 (geometry) only when allowed.
bool IsExportableFieldKind(long kind, bool geometryAllowed);

// Appends the text unless an equal one (exactly) is there.
void AddUniqueString(kf::StringArray& array, const kf::String& text);

// The same pointer, or both answer IUnknown with the same pointer.
bool SameObject(IUnknown* a, IUnknown* b);

// Output field names of an export, each at most 10 characters and unique
// ignoring case, as a shapefile needs.
class OutputFieldNames {
public:
    // The name a field gets: the last piece of `fieldName` split at ':' and
    // '.'; cut to 10; when taken, the base cut to 9 characters followed by
    // 1..9, to 8 followed by 10..99, one shorter at every further power of
    // ten; the first free candidate. The name is then taken.
    kf::String Add(const kf::String& fieldName);

private:
    bool Taken(const kf::String& name) const;
    StringHashTable<bool> names_{17};
};

}  // namespace handheld
