// Where the mobile-core library is loaded from. The library is only ever
// loaded from this explicit path; the command line sets it (by default the
// copy installed beside the program).
#pragma once

#include <string>

namespace gputils {

void SetMobileCoreLibraryPath(std::string path);
// The path set last, or "" when none was set.
const std::string& MobileCoreLibraryPath();

}  // namespace gputils
