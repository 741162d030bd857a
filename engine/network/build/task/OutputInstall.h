// Installing a build's outputs as one set: everything is written into a
// staging folder beside the outputs, then moved into place by renames.
//
// InstallOutputs first moves the staging folder to "<folder>/.<tag>.new"
// with a journal of the set's names, then moves the existing entries of the
// set to "<folder>/.<tag>.old" (the entry point, names[0], first) and the
// new ones in (the entry point last), then removes both folders. A run that
// dies on the way leaves the journal; RecoverOutputs, which the next run
// into the folder calls before it looks at the outputs, finishes the
// install. Until the new entry point is in place, the older set is whole
// beside the journal or its entry point is aside; never a mix under the
// entry point.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace netbuild {

// Moves the entries `names` (file or folder names, no separators) of the
// host folder `staged` into `folder`: each entry of `names` that exists in
// `folder` is replaced (or removed when `staged` has none of that name).
// `staged` lies in `folder` (renames never cross file systems) and is gone
// afterwards. False with the cause in `error` when a step fails; the
// journal then stays for RecoverOutputs.
bool InstallOutputs(const std::string& folder, const std::string& staged, const std::vector<std::string>& names,
                    const std::string& tag, std::string& error);

// Completes an install of `tag` that a killed run left in `folder` and
// removes what it set aside; true when there was none or it completed.
bool RecoverOutputs(const std::string& folder, const std::string& tag, std::string& error);

// Called before each rename of an install (tests stop a run there).
std::function<void()>& InstallStepHook();

}  // namespace netbuild
