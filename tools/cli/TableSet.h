// A table set (<base>.kvo, .kvi, .prj) written into a stage beside it and
// installed whole over the older set.
#pragma once

#include <functional>
#include <string>

namespace cli {

// Finishes or takes back the installs that dead writes left in outBase's
// folder, then calls write with the base to write the set under (in a stage
// beside outBase) and installs what it wrote whole: a kill at any step
// leaves the older set or the newer one. A failure of write (its exception
// passed on) or of the install leaves the older set; an entry of the set
// that is a folder is refused naming it. Errors are shptable::Error, naming
// the files of the set where they go.
void WriteTableSet(const std::string& outBase, const std::function<void(const std::string& stagedBase)>& write);

}  // namespace cli
