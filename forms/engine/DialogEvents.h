// What a form dialog tells its host: its end, each apply, and the script
// procedures it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace forms {

struct DialogHostEvents {
    std::function<void(std::int16_t result)> EndDialog;
    std::function<void()> Apply;
    // The one script entry ("Ptq_Initialize", "<command>_OnClick", ...);
    // unset: no script runs.
    std::function<void(const std::u16string& procedure)> doScript;
};

}  // namespace forms
