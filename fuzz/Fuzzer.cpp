// The libFuzzer program of every target. It is run through its links
// fuzz_<target>, whose name selects the target:
//
//   fuzz_<target> [libFuzzer options] [corpus folder | input]...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"

namespace {

fuzz::Entry selected = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string program = *argc > 0 ? (*argv)[0] : "";
    const std::string name = program.substr(program.find_last_of('/') + 1);
    const std::string prefix = "fuzz_";
    const auto& targets = fuzz::Targets();
    const auto it = name.rfind(prefix, 0) == 0 ? targets.find(name.substr(prefix.size())) : targets.end();
    if (it == targets.end()) {
        std::fprintf(stderr, "%s: not a fuzz target's name; run it as fuzz_<target>, one of:\n", name.c_str());
        for (const auto& [target, entry] : targets) std::fprintf(stderr, "  fuzz_%s\n", target.c_str());
        std::exit(2);
    }
    selected = it->second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return selected(data, size);
}
