// Filling combo boxes from list definitions: FillComboList over a "_LIST_"
// text of 1,000 and 10,000 items (about one in ten repeating an earlier
// item in other letter case) against building the same list with a hash
// set of the folded texts in this process (at most 3 times as long at
// 10,000; from 1,000 to 10,000 items at most 12 times as long) and against
// "sort -u -f" over the same items (ratio reported). Both sides must keep
// the same items. Rounds in which both sizes and all three sides take
// turns (three fills of 1,000 items to one of 10,000; 15 rounds), the best
// of each; the peak memory of this process and of sort.
//
//   forms_lists_bench [--quick]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include "forms/engine/ComboLists.h"
#include "forms/model/Groups.h"
#include "platform/forms/form.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::u16string> Items(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::u16string> v;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 10 == 9) {
            std::u16string again = v[rng() % v.size()];
            for (char16_t& c : again)
                if (c >= u'a' && c <= u'z' && rng() % 2) c = static_cast<char16_t>(c - u'a' + u'A');
            v.push_back(again);
            continue;
        }
        std::u16string s;
        const int len = 6 + static_cast<int>(rng() % 14);
        for (int k = 0; k < len; ++k) s += letters[rng() % letters.size()];
        v.push_back(s);
    }
    return v;
}

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

long PeakKiB(const std::string& status) {
    std::ifstream f(status);
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs sort -u -f over the file into out; its wall time and status. With
// `peakKiB` the run is sampled for its peak instead (its rusage would count
// this process's pages, which the spawn shares until the exec).
int RunSort(const std::string& in, const std::string& out, double& ms, long* peakKiB) {
    std::vector<std::string> args = {"sort", "-u", "-f", in, "-o", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string locale = "LC_ALL=C";
    std::vector<char*> envp = {locale.data(), nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sort", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int code = 0;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    pid_t done = 0;
    while (peakKiB && (done = waitpid(pid, &code, WNOHANG)) == 0) {
        *peakKiB = std::max(*peakKiB, PeakKiB(status));
        ::usleep(200);
    }
    if (!peakKiB) done = waitpid(pid, &code, 0);
    ms = Ms(t0);
    if (done != pid) return -1;
    return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
}

std::size_t Lines(const std::string& path) {
    std::ifstream f(path);
    std::size_t n = 0;
    std::string line;
    while (std::getline(f, line)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace forms;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int baseRounds = quick ? 3 : 15;
    bool ok = true;
    char folder[] = "/tmp/forms-lists-bench-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    const std::string in = std::string(folder) + "/items", out = std::string(folder) + "/sorted";

    ui::test::Session session;
    Form form(u"frmBench", u"Lists", 9000, 6000);
    ControlDesc desc;
    desc.kind = ControlKind::ComboBox;
    desc.name = u"cmb";
    Control& combo = form.Add(desc);

    std::printf("%-7s %8s %11s %11s %7s %11s %7s\n", "items", "kept", "fill ms", "hashset ms", "ratio", "sort ms",
                "ratio");
    // Both sizes take turns in every round, so a change of the machine's
    // load falls on both; the small list is timed more often, its times
    // being short.
    struct Size {
        std::size_t n;
        std::u16string definition;
        std::string in, out;
        double fill = 1e300, hashed = 1e300, sorted = 1e300;
        std::vector<std::u16string> kept;
    };
    std::vector<Size> sizes;
    for (std::size_t n : {std::size_t{1000}, std::size_t{10000}}) {
        Size z;
        z.n = n;
        z.in = in + std::to_string(n);
        z.out = out + std::to_string(n);
        const std::vector<std::u16string> items = Items(n, static_cast<unsigned>(n));
        for (std::size_t i = 0; i < items.size(); ++i) z.definition += (i ? u";" : u"") + items[i];
        std::ofstream f(z.in);
        for (const auto& item : items) {
            std::string u;
            win32::Utf8FromUtf16(item, u);
            f << u << '\n';
        }
        sizes.push_back(std::move(z));
    }
    long sortPeak = 0;
    for (int r = 0; r < baseRounds; ++r)
        for (Size& z : sizes)
            for (int again = 0; again < (z.n == 1000 ? 3 : 1); ++again) {
                combo.Clear();
                clssGlobals_ settings;
                ItemValueTable values;
                ListFill lf{settings, values, u"bench"};
                const std::u16string& definition = z.definition;
                auto t0 = Clock::now();
                const bool whole = FillComboList(combo, definition, 0, lf);
                z.fill = std::min(z.fill, Ms(t0));
                if (!whole) ok = false;

                t0 = Clock::now();
                // The anchor: the same split, fold and first-of-each list.
                std::vector<std::u16string> list;
                std::unordered_set<std::u16string> seen;
                std::size_t start = 0;
                while (start <= definition.size()) {
                    std::size_t end = definition.find(u';', start);
                    if (end == std::u16string::npos) end = definition.size();
                    std::u16string item = definition.substr(start, end - start);
                    if (seen.insert(FoldedKey(item)).second) list.push_back(std::move(item));
                    start = end + 1;
                }
                z.hashed = std::min(z.hashed, Ms(t0));
                z.kept = std::move(list);

                double ms = 0;
                if (RunSort(z.in, z.out, ms, nullptr) != 0) ok = false;
                z.sorted = std::min(z.sorted, ms);
                // Both sides did the whole work: the same items, in the same
                // order; sort keeps as many.
                bool same = static_cast<std::size_t>(combo.ListCount()) == z.kept.size();
                for (std::size_t i = 0; same && i < z.kept.size(); ++i)
                    same = combo.List(static_cast<std::int32_t>(i)) == z.kept[i];
                if (!same || Lines(z.out) != z.kept.size()) {
                    std::fprintf(stderr, "%zu items: the fill kept %d, the hash set %zu, sort %zu\n", z.n,
                                 combo.ListCount(), z.kept.size(), Lines(z.out));
                    ok = false;
                }
            }
    double fill1k = 0, fill10k = 0;
    for (Size& z : sizes) {
        double untimed = 0;
        if (RunSort(z.in, z.out, untimed, &sortPeak) != 0) ok = false;
        std::printf("%-7zu %8zu %11.3f %11.3f %7.2f %11.3f %7.2f\n", z.n, z.kept.size(), z.fill, z.hashed,
                    z.fill / z.hashed, z.sorted, z.fill / z.sorted);
        (z.n == 1000 ? fill1k : fill10k) = z.fill;
        if (z.n == 10000 && z.fill / z.hashed > 3.0) {
            std::fprintf(stderr, "filling 10,000 items costs %.2f times the hash set (at most 3)\n", z.fill / z.hashed);
            ok = false;
        }
        std::remove(z.in.c_str());
        std::remove(z.out.c_str());
    }
    const double growth = fill10k / fill1k;
    std::printf("growth 1,000 -> 10,000 items: %.2f (at most 12)\n", growth);
    std::printf("peak memory: this process %.1f MiB, sort %.1f MiB\n", PeakKiB("/proc/self/status") / 1024.0, sortPeak / 1024.0);
    if (growth > 12.0) ok = false;
    rmdir(folder);
    return ok ? 0 : 1;
}
