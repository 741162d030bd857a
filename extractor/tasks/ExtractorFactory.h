// Choice of the extractor for a task's properties: FORMAT (and for "KVO"
// KVOTYPE), compared without regard to case and as a whole.
#pragma once

#include <string>

#include "extractor/dda/DDAObject.h"

namespace dda {

using ExtractorCreator = IDDAExtractor* (*)();

struct ExtractorRow {
    const WCHAR* format;
    const WCHAR* kvoType;  // null: any (the row ignores KVOTYPE)
    const char* className;
    ExtractorCreator create;  // null while the extractor is not built
};

// Every extractor the factory knows, in the order it compares them.
const ExtractorRow* ExtractorTable(int* count);

// The row that the properties select, or null.
const ExtractorRow* FindExtractorRow(IDDAPropertySet* properties);

// A new extractor with one reference; null for unknown properties and for
// extractors that are not built.
IDDAExtractor* CreateExtractor(IDDAPropertySet* properties);

// Why the properties give no extractor: an extractor that is not built, or
// a FORMAT/KVOTYPE that names none.
std::u16string MissingExtractorText(IDDAPropertySet* properties);

// Installs the creator of a table row (by class name); false when no row
// has the name.
bool SetExtractorCreator(const char* className, ExtractorCreator create);

}  // namespace dda
