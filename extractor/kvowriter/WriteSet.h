// Temporary files of one write of a Kvo file set, and the leftovers of
// writes that died.
//
// The temporaries of a target "<folder>/<name>" are hidden files of its
// folder named ".<name>_<GUID text>" followed by a suffix that never ends in
// ".kvo" or ".kvi" (so no table glob picks them up):
//   .kvo-tmp, .kvi-tmp, .mbpos-tmp   the table, index and positions files
//   .kvo-tmp.old, .kvi-tmp.old       backups of the targets during a commit
//   .file-tmp                        a whole file replaced in one step
//   .lock                            held (flock) for as long as the write lives
//   .stage/, .install, .install-new  a whole output set on its way in
//                                    (engine/core/io/StagedOutput.h)
// The lock is taken on a file of another name and then moved into place, so a
// set is never seen with an unheld lock while its writer is alive. A set
// whose lock is missing or not held belongs to a process that died: its files
// are removed by the next write to the same target, once a commit it died in
// with the older table and index moved aside (".old") and the newer not all
// in has had the older ones put back. Temporaries of the older
// visible form "<name>_<GUID text>.kvo", ".kvi", ".mbpos" (and their ".old"
// backups) never had a lock and are removed the same way.
#pragma once

#include <cstddef>

#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// ".<name>_<GUID text>" beside the target path (Windows text).
decore::str_t WriteSetPrefix(const WCHAR* target, const char* guidText);

// Takes the set's lock: a descriptor to keep, or -1 when it cannot be made.
int LockWriteSet(const decore::str_t& prefix);
// Releases the lock and removes its file.
void UnlockWriteSet(int descriptor, const decore::str_t& prefix);

// Removes the files of dead writes to the target; the number of files removed.
int RemoveWriteLeftovers(const WCHAR* target);
// Removes the hidden temporaries of dead writes to any target of the folder;
// the number of files removed.
int RemoveFolderWriteLeftovers(const WCHAR* folder);

// Replaces the target's contents: the bytes go to a locked temporary of the
// target's set, which is moved over the target only when complete. False on
// failure, the older target then kept as it was.
bool ReplaceFileContents(const WCHAR* target, const void* data, std::size_t size);

}  // namespace kvodb_utils
