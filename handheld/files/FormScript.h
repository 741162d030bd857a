// The form script of a handheld layer (".vbs" beside the layer file): it
// keeps the change-code field up to date when the crew adds, edits or
// moves a feature, checks range domains and drives the subtype controls.
#pragma once

#include <string>

#include "platform/com/unknown.h"

namespace handheld {

// The script text (8-bit, CR LF line ends) for the change-code field of
// the exported shapefile as the export named it (__ChgCode, or
// __ChgCode0 to 9 when that was taken).
std::string FormScriptText(const std::u16string& changeCodeField);

// Writes the script to path (native form) whole through a temporary file
// in its folder: a failure leaves an existing file as it was and is the
// answer, with error info naming the file.
HRESULT WriteFormScript(const std::u16string& path, const std::u16string& changeCodeField);

}  // namespace handheld
