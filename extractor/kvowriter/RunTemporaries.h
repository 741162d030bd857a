// Temporaries of one run of a front end, and those of runs that died.
//
// A run's temporaries are hidden entries of the output folder named
// ".<tag>-<pid>" or ".<tag>-<pid>-<rest>" (a folder or a file), so that a
// later run can tell whose they are. A process killed outright (SIGKILL, a
// power cut) leaves them behind; RemoveDeadTemporaries, called by the next
// run into the folder, removes those whose process no longer exists. An entry
// of a live process, of another user's process, or of a name not of this form
// is left alone.
#pragma once

#include <string>

namespace shptable {

// ".<tag>-<pid of this process>".
std::string RunTemporaryName(const std::string& tag);

// Removes the entries ".<tag>-<pid>[-...]" of folder whose process is gone;
// the number of entries removed. Failures to remove are not errors: the
// entry is tried again by the next run.
int RemoveDeadTemporaries(const std::string& folder, const std::string& tag);

}  // namespace shptable
