// Temporary files and folders, made new for the calling process (never an
// entry that exists already).
//
// A front end's run marks its temporaries with its process id, so that a
// later run into the same folder can tell those of runs that died: they are
// hidden entries named ".<tag>-<pid>" or ".<tag>-<pid>-<rest>" (a folder or a
// file). A process killed outright (SIGKILL, a power cut) leaves them behind;
// RemoveDeadTemporaries, called by the next run into the folder, removes those
// whose process no longer exists. An entry of a live process, of another
// user's process, or of a name not of this form is left alone.
#pragma once

#include <string>

namespace decore {

struct TempFile {
    std::string path;
    int fd = -1;  // open for reading and writing; the caller closes it
};

// Makes the empty file "<folder>/<prefix>XXXXXX" (mode 0600; folder "" is
// "."), the X's chosen so that the name is new. Throws std::system_error
// "cannot create a temporary file in <folder>: <cause>".
TempFile CreateTempFile(const std::string& folder, const std::string& prefix);

// Makes the empty hidden file "<target's folder>/.<target's name>.XXXXXX"
// that is renamed over target once written. Unlike a scratch file it gets
// the mode a new file gets (0666 less the umask, or the folder's default
// ACL), so the installed output has the mode it would have had if written
// directly. Never opens an existing entry or follows a link. Throws
// std::system_error "cannot create a temporary file beside <target>: <cause>".
TempFile CreateTempBeside(const std::string& target);

// Makes the folder "<base>/<prefix>XXXXXX" (mode 0700; base "" is "."); its
// path. Throws std::system_error "cannot create a temporary folder in <base>:
// <cause>".
std::string CreateTempFolder(const std::string& base, const std::string& prefix);

// ".<tag>-<pid of this process>".
std::string RunTemporaryName(const std::string& tag);

// The run's name for a file written beside `target` and renamed over it once
// complete: "<target's folder>/.<tag>-<pid>-<target's name>".
std::string RunTemporaryBeside(const std::string& target, const std::string& tag);

// Removes the entries ".<tag>-<pid>[-...]" of folder whose process is gone;
// the number of entries removed. Failures to remove are not errors: the
// entry is tried again by the next run.
int RemoveDeadTemporaries(const std::string& folder, const std::string& tag);

}  // namespace decore
