// The symbol catalogue: which Roamview symbol file, or which plain point
// shape, stands for a character of a marker font.
//
//   <ROAMVIEWSYMBOLS>
//     <SYMBOLS><SYMBOL file="hwy.bmp"><DYXCHAR font="Shields" char="65" size="10"/></SYMBOL></SYMBOLS>
//     <POINTS><POINT type="circle" filled="true"><DYXCHAR font="Symbols" char="72"/></POINT></POINTS>
//   </ROAMVIEWSYMBOLS>
//
// The tables are process-wide; each load empties them first (a missing
// file leaves them empty) and keeps what was read before a failure. One conversion runs at a time in a process.
#pragma once

#include <optional>
#include <string>

#include "platform/mfc/exceptions.h"
#include "platform/win32/types.h"

namespace roamview {

struct CataloguePoint {
    std::u16string type;  // "circle" or "square"
    bool filled = false;
};

// True when loaded. On failure false, and the exception (a CFileException
// for a missing file, a CArchiveException for a bad document) goes to
// *exception, or is deleted when that is null.
bool LoadSymbolCatalogue(const WCHAR* path, CException** exception);

// Among the records of that font and character whose size is not greater
// than size, the last one's file.
std::optional<std::u16string> FindSymbol(const std::u16string& font, int character, int size);
// The first record of that font and character.
std::optional<std::u16string> FindSymbolAnySize(const std::u16string& font, int character);
std::optional<CataloguePoint> FindPoint(const std::u16string& font, int character);

}  // namespace roamview
