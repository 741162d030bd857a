// The resource compiler: a preprocessed script's statements as resources in
// their binary layouts (platform/win32/resource_layouts.h), in the order
// they stand, with the defaults and forms of the GNU resource compiler
// (windres) where a script leaves them open, so both give the same bytes.
//
// Statements: LANGUAGE, STRINGTABLE, DIALOGEX, MENU, MENUEX, ACCELERATORS,
// ICON, BITMAP, VERSIONINFO, RCDATA, DLGINIT and user types given by name or
// number ("REGISTRY", "TXT_DATA"), with data from a file or between BEGIN and
// END. Anything else is an error naming file, line and column.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/resfile.h"
#include "tools/rc/Script.h"

namespace rc {

struct Compiled {
    std::vector<win32::ResourceEntry> resources;
    std::vector<std::string> files;  // every file read: script, includes, data
};

// Compiles the script's tokens; files named by statements are found beside
// the script, then in the include folders. Throws rc::Error.
Compiled Compile(const Script& script, const std::string& scriptPath, const std::vector<std::string>& includeDirs);

// The compiled table as C++ source: a 4-byte aligned array `symbol` and its
// size `symbol`Size.
std::string TableSource(const std::vector<std::uint8_t>& table, const std::string& symbol, const std::string& from);

}  // namespace rc
