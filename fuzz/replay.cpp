// Runs every fuzz target over inputs kept on disk, and makes the targets'
// seeds from the test data.
//
//   fuzz_replay <folder>...            each target over <folder>/<target>/*
//   fuzz_replay --make-seeds <folder>  seeds of every target into <folder>/<target>/
//   fuzz_replay --check <regressions>  seeds (in a scratch folder) and the kept
//                                      regression inputs, both replayed
//
// Exit status 0 when every input ran to its end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/Seeds.h"

namespace {

namespace fs = std::filesystem;

int Replay(const fs::path& folder, int* inputs) {
    int targetsRun = 0;
    for (const auto& [name, entry] : fuzz::Targets()) {
        const fs::path dir = folder / name;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "%s: %s\n", name.c_str(), f.string().c_str());
            entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++*inputs;
        }
        ++targetsRun;
    }
    return targetsRun;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>... | --make-seeds <folder> | --check <regressions>\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--make-seeds") == 0 && argc == 3) {
        const int n = fuzz::MakeSeeds(argv[2]);
        std::printf("%d seeds written to %s\n", n, argv[2]);
        return n > 0 ? 0 : 1;
    }
    std::vector<fs::path> folders;
    if (std::strcmp(argv[1], "--check") == 0 && argc == 3) {
        const fs::path seeds = fs::path(fuzz::ScratchFolder()) / "seeds";
        if (fuzz::MakeSeeds(seeds.string()) <= 0) return 1;
        folders = {seeds, argv[2]};
    } else {
        folders.assign(argv + 1, argv + argc);
    }
    int inputs = 0, targets = 0;
    for (const fs::path& f : folders) targets = std::max(targets, Replay(f, &inputs));
    std::printf("%d inputs replayed over %zu targets\n", inputs, fuzz::Targets().size());
    return 0;
}
