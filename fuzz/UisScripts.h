// The .uis scripts the fuzz targets run: read, and run only when they
// advance the clock by ten minutes at most and hold 200 commands at most.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/test/script.h"

namespace fuzz {

inline bool RunnableScript(std::string_view text) {
    std::vector<ui::test::Command> commands;
    std::vector<std::string> errors;
    if (!ui::test::ParseScript(text, commands, errors)) return false;
    long long advance = 0;
    for (const auto& c : commands)
        if (c.op == ui::test::Command::Op::Advance) advance += c.number;
    return advance <= 600000 && commands.size() <= 200;
}

}  // namespace fuzz
