// LoadStringW over a compiled string table of 3,000 texts against a plain
// array lookup of the same texts, 10^6 random ids each, in one process.
// Both sides copy the text into a caller's buffer and sum what they copied;
// the sums must agree before a ratio is printed.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

// Both lookups run one after the other inside each round, so a disturbance of the machine tends to
// touch both, and the medians over the rounds drop single outliers. The exit code is 1 when the
// table is refused or the sums differ, and no ratio is printed then.
int main() {
    constexpr int kStrings = 3000;
    constexpr int kLookups = 1000000;
    constexpr int kRounds = 7;
    std::vector<std::u16string> texts(kStrings);
    std::mt19937 rng(7);
    for (int i = 0; i < kStrings; ++i) {
        // Texts are 18 to 67 characters long (8 for the prefix plus 10 to 59), so nothing is cut
        // at the 128-character buffer. The fixed seed gives the same texts and ids on every run.
        texts[i] = u"Message " + std::u16string(10 + rng() % 50, static_cast<char16_t>(u'a' + i % 26));
    }
    // Ids from 992 (block 63) in blocks of 16, as a script numbers them.
    std::vector<win32::ResourceEntry> entries;
    // 3,000 texts fill 187 blocks and half of a last one, which carries 8 texts and leaves its
    // other slots empty.
    for (int b = 0; b * 16 < kStrings; ++b) {
        win32::StringBlock block;
        for (int k = 0; k < 16 && b * 16 + k < kStrings; ++k) block.texts[k] = texts[b * 16 + k];
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceString);
        // A string's block is its id / 16 + 1 and its slot is id % 16. Text 17 has id 1009: 1009 /
        // 16 + 1 = 64, slot 1, which is b = 1, k = 1 here. This holds because 992 is a multiple of
        // 16.
        e.name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(992 / 16 + b + 1));
        e.language = 0x409;
        e.data = win32::WriteStringBlock(block);
        entries.push_back(std::move(e));
    }
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    HMODULE m = win32::RegisterModule(u"ResourceBench");
    if (!win32::RegisterResources(m, table.data(), table.size())) {
        std::fprintf(stderr, "resource_bench: the table was refused\n");
        return 1;
    }
    // Drawn before any clock starts, so the generator's cost falls on neither side.
    std::vector<UINT> ids(kLookups);
    for (UINT& id : ids) id = 992 + static_cast<UINT>(rng() % kStrings);

    WCHAR buffer[128];
    std::vector<double> load, array;
    unsigned long long loadSum = 0, arraySum = 0;
    for (int round = 0; round < kRounds; ++round) {
        unsigned long long sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (UINT id : ids) sum += static_cast<unsigned>(LoadStringW(m, id, buffer, 128)) + buffer[0];
        auto t1 = std::chrono::steady_clock::now();
        load.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kLookups);
        loadSum = sum;
        sum = 0;
        t0 = std::chrono::steady_clock::now();
        for (UINT id : ids) {
            const std::u16string& t = texts[id - 992];
            // At most 127 characters leave room for the terminator, the same limit LoadStringW
            // keeps for a buffer of 128.
            const std::size_t n = std::min<std::size_t>(t.size(), 127);
            t.copy(buffer, n);
            buffer[n] = u'\0';
            sum += static_cast<unsigned>(n) + buffer[0];
        }
        t1 = std::chrono::steady_clock::now();
        array.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kLookups);
        arraySum = sum;
    }
    if (loadSum != arraySum || loadSum == 0) {
        std::fprintf(stderr, "resource_bench: the two sides copied different texts (%llu, %llu)\n", loadSum, arraySum);
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double l = quillon_bench::Median(load), a = quillon_bench::Median(array);
    std::printf("LoadStringW %.1f ns, array %.1f ns a lookup (medians of %d rounds of %d); ratio %.2f; peak %.1f MiB\n", l,
                a, kRounds, kLookups, l / a, usage.ru_maxrss / 1024.0);
    return 0;
}
