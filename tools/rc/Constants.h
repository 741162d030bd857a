// The named constants a script may use without defining them (window and
// control styles, menu flags, virtual keys, version flags, dialog ids), one
// sorted table. A #define of the same name takes precedence.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rc {

struct Constant {
    std::string_view name;
    std::uint32_t value;
};

// The constant of that name (exact case), or null.
const Constant* FindConstant(std::string_view name);

// Every row, sorted by name.
std::span<const Constant> Constants();

}  // namespace rc
