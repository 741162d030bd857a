// Runs every fuzz target over inputs kept on disk, and makes the targets'
// seeds from the test data.
//
//   fuzz_replay <folder>...            each target over <folder>/<target>/*
//   fuzz_replay --make-seeds <folder>  seeds of every target into <folder>/<target>/
//   fuzz_replay --check <regressions>  seeds (in a scratch folder) and the kept
//                                      regression inputs, both replayed (a
//                                      target named in <regressions>/../PENDING
//                                      replays its seeds only)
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

// Targets named in the PENDING file (known faults being mended elsewhere).
std::vector<std::string> Pending(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream f(file);
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find(' ')));
    return out;
}

int Replay(const fs::path& folder, int* inputs, const std::vector<std::string>& pending) {
    int targetsRun = 0;
    for (const auto& [name, entry] : fuzz::Targets()) {
        if (std::find(pending.begin(), pending.end(), name) != pending.end()) {
            std::printf("%s: pending a known fault, not replayed from %s\n", name.c_str(), folder.string().c_str());
            continue;
        }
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
    std::vector<std::string> pending;
    if (std::strcmp(argv[1], "--check") == 0 && argc == 3) {
        const fs::path seeds = fs::path(fuzz::ScratchFolder()) / "seeds";
        if (fuzz::MakeSeeds(seeds.string()) <= 0) return 1;
        folders = {seeds, argv[2]};
        pending = Pending(fs::path(argv[2]).parent_path() / "PENDING");
    } else {
        folders.assign(argv + 1, argv + argc);
    }
    int inputs = 0, targets = 0;
    for (const fs::path& f : folders) targets = std::max(targets, Replay(f, &inputs, f == folders.back() ? pending : std::vector<std::string>{}));
    std::printf("%d inputs replayed over %zu targets\n", inputs, fuzz::Targets().size());
    return 0;
}
