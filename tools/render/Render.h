// quillon-render: a dialog from a registered module's template, or a
// registered entry, pumped to idle under the test driver, then drawn to a
// PNG and described by a tree dump.
//
//   quillon-render dialog <module> <id> [options]
//   quillon-render form <input.xml> [options]   (its definitions beside it:
//                                              <name>.XADef, <name>.XFDef)
//   quillon-render <entry> [options]
//   options: --input <script.uis>  --png <file>  --tree <file|->
//            --font=test|system
//   quillon-render --help | --version
//
// Exit 0 on success, 2 for bad arguments (the option named), 1 when the
// module, the id, the window or an input step fails (the message on
// standard error).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/ui/messages.h"

namespace render {

// A named test window: make() creates it (and what it needs) and answers the
// window to draw; cleanup() undoes what make() registered once the window
// is gone.
struct Entry {
    std::function<HWND()> make;
    std::function<void()> cleanup;
    // Why make() made no window, when it can tell.
    std::function<std::string()> failure{};
};
void RegisterEntry(const std::string& name, Entry entry);

// What `form <file>` shows: make(file, why) builds the form dialog of the
// input file and answers its window, or null with the cause in `why`;
// cleanup() takes the dialog down. Without one, `form` is refused.
struct FormEntry {
    std::function<HWND(const std::string& file, std::string& why)> make;
    std::function<void()> cleanup;
};
void SetFormEntry(FormEntry entry);

// What a run drew.
struct Result {
    std::string tree;
    std::uint64_t hash = 0;
};

// Runs the program's arguments (argv[0] excluded); messages go to err,
// a tree written to "-" to out.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Result* result = nullptr);

}  // namespace render
