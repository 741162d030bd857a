// Sorting texts caselessly: SortStringArray against std::stable_sort with
// the same comparison in this process (the routine may cost at most 1.2
// times as much), against "LC_ALL=C.UTF-8 sort -f -s" over the same texts
// (ratio reported), and the neighbour-exchange sort the routine replaced,
// once over 10,000 texts for the record.
//
//   forms_routines_bench [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "forms/modules/Registry.h"
#include "platform/win32/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::u16string> Texts(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::u16string> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 10 == 9) {
            v.push_back(v[rng() % v.size()]);
            continue;
        }
        std::u16string s;
        const int len = 4 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) s += letters[rng() % letters.size()];
        v.push_back(s);
    }
    return v;
}

template <class F>
double BestMs(int runs, F f) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// The replaced routine: neighbours exchanged while they compare out of order.
void NeighbourExchangeSort(std::vector<std::u16string>& v) {
    if (v.size() < 2) return;
    for (std::size_t i = v.size() - 1; i-- > 0;)
        for (std::size_t j = 0; j <= i; ++j)
            if (forms::CompareTextCaseless(v[j], v[j + 1]) == 1) std::swap(v[j], v[j + 1]);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 1 : 5;
    std::printf("%-8s %14s %14s %8s %14s %8s\n", "texts", "routine ms", "stable ms", "ratio", "sort -f ms", "ratio");
    bool ok = true;
    for (std::size_t n : {std::size_t{10000}, std::size_t{100000}}) {
        const std::vector<std::u16string> input = Texts(n, static_cast<unsigned>(n));
        std::vector<std::u16string> a, b;
        // Alternated runs, the best of each: the machine's load falls on both.
        double routine = 1e300, stable = 1e300;
        for (int r = 0; r < runs; ++r) {
            routine = std::min(routine, BestMs(1, [&] {
                a = input;
                forms::SortStringArray(a, 1);
            }));
            stable = std::min(stable, BestMs(1, [&] {
                b = input;
                std::stable_sort(b.begin(), b.end(), [](const std::u16string& x, const std::u16string& y) {
                    return forms::CompareTextCaseless(x, y) == -1;
                });
            }));
        }
        if (a != b) {
            std::fprintf(stderr, "the routine and std::stable_sort disagree over %zu texts\n", n);
            ok = false;
        }
        // The same texts through sort -f; its time includes starting it.
        char path[] = "/tmp/forms-bench-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return 2;
        close(fd);
        {
            std::ofstream f(path);
            for (const auto& s : input) {
                std::string u;
                win32::Utf8FromUtf16(s, u);
                f << u << '\n';
            }
        }
        const std::string command = std::string("LC_ALL=C.UTF-8 sort -f -s ") + path + " >/dev/null";
        const double tool = BestMs(runs, [&] {
            if (std::system(command.c_str()) != 0) ok = false;
        });
        std::remove(path);
        const double ratio = routine / stable;
        std::printf("%-8zu %14.2f %14.2f %8.2f %14.2f %8.2f\n", n, routine, stable, ratio, tool, routine / tool);
        if (ratio > 1.2) {
            std::fprintf(stderr, "the routine costs %.2f times std::stable_sort (at most 1.2)\n", ratio);
            ok = false;
        }
    }
    std::vector<std::u16string> q = Texts(10000, 10000);
    const double quadratic = BestMs(1, [&] { NeighbourExchangeSort(q); });
    std::vector<std::u16string> s = Texts(10000, 10000);
    forms::SortStringArray(s, 1);
    std::printf("neighbour-exchange sort, 10000 texts, once: %.1f ms (same order: %s)\n", quadratic,
                q == s ? "yes" : "NO");
    if (q != s) ok = false;
    return ok ? 0 : 1;
}
