// The launcher's libraries that are opened on first use rather than
// linked, so that a run that needs none maps neither them nor what they
// link.
#pragma once

namespace launcher {

// The entry `entry` of the library `fileName`: the copy the process already
// has, else the one beside the base platform library (the installed
// layout), else `buildPath` (the build tree's); never closed, so callers
// keep the entry. A library that cannot be opened, or lacks the entry,
// ends the run as the loader would: its message on standard error, exit
// code 127.
void* OwnLibraryEntry(const char* fileName, const char* buildPath, const char* entry);

// Ends the run as the loader would for a library it cannot use: `why` on
// standard error, exit code 127.
[[noreturn]] void LoaderFailure(const char* why);

}  // namespace launcher
