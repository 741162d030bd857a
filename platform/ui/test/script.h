// .uis scripts: one command a line, '#' starts a comment.
//
//   Click <target> [right] [at X Y] target: a control id, or #n for the
//                                 window of creation ordinal n; X Y a
//                                 client point (default: the middle)
//   Press <target> X Y            the left button down at a client point
//   Move <target> X Y             the mouse to a client point
//   Release <target> X Y          the left button up at a client point
//   Select <target> <index>       a user's choice of an item (list box,
//                                 combo box, list view, tab control)
//   Key <key> [Shift] [Ctrl] [Alt] key: a name (TAB, RETURN, F6, A, 7...)
//                                 or a number (decimal or 0x hex)
//   Type "<text>"
//   Advance <ms>
//   RunUntilIdle
//   Respond "<caption>" <action>  action: a button name, a number or "text"
//   Dump                          the tree dump into the session's output
//   Note "<text>"                 a line into the session's output
//
// Texts are UTF-8 in double quotes; \" and \\ escape.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/messages.h"

namespace ui::test {

class Session;

struct Command {
    enum class Op { Click, Key, Type, Advance, RunUntilIdle, Respond, Dump, Note, Press, Move, Release, Select };
    Op op = Op::RunUntilIdle;
    int line = 0;
    std::int64_t number = 0;  // Click: id or ordinal; Advance: ms
    bool byOrdinal = false;
    bool right = false;
    bool at = false;  // x, y given
    int x = 0, y = 0;
    std::int64_t index = 0;  // Select
    UINT vk = 0;
    unsigned modifiers = 0;
    std::u16string text;    // Type, Respond's caption, Note
    std::u16string action;  // Respond
};

// False with one error per bad line: "line L, column C: why".
bool ParseScript(std::string_view script, std::vector<Command>& out, std::vector<std::string>& errors);
// A virtual-key code by name; 0 when unknown.
UINT KeyByName(std::string_view name);
void RunCommand(Session& session, const Command& command);

}  // namespace ui::test

#pragma GCC visibility pop
