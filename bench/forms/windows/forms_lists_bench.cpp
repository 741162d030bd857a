// Filling combo boxes from list definitions: FillComboList over a "_LIST_"
// text of 1,000 and 10,000 items (about one in ten repeating an earlier
// item in other letter case) against building the same list with a hash
// set of the folded texts in this process (at most 3 times as long at
// 10,000; from 1,000 to 10,000 items at most 12 times as long) and against
// "sort -u -f" over the same items (ratio reported). Both sides must keep
// the same items. Alternated rounds (45 at 1,000 items, 15 at 10,000), the best of each; the peak memory of
// this process and of sort.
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
    double fill1k = 0, fill10k = 0;
    long sortPeak = 0;
    for (std::size_t n : {std::size_t{1000}, std::size_t{10000}}) {
        const std::vector<std::u16string> items = Items(n, static_cast<unsigned>(n));
        std::u16string definition;
        for (std::size_t i = 0; i < items.size(); ++i) definition += (i ? u";" : u"") + items[i];
        {
            std::ofstream f(in);
            for (const auto& s : items) {
                std::string u;
                win32::Utf8FromUtf16(s, u);
                f << u << '\n';
            }
        }
        // The small list is timed more often: its times are short.
        const int rounds = n == 1000 ? baseRounds * 3 : baseRounds;
        double fill = 1e300, hashed = 1e300, sorted = 1e300;
        std::vector<std::u16string> kept;
        for (int r = 0; r < rounds; ++r) {
            combo.Clear();
            clssGlobals_ settings;
            ItemValueTable values;
            ListFill lf{settings, values, u"bench"};
            auto t0 = Clock::now();
            const bool whole = FillComboList(combo, definition, 0, lf);
            fill = std::min(fill, Ms(t0));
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
            hashed = std::min(hashed, Ms(t0));
            kept = std::move(list);

            double ms = 0;
            if (RunSort(in, out, ms, nullptr) != 0) ok = false;
            sorted = std::min(sorted, ms);
        }
        double untimed = 0;
        if (RunSort(in, out, untimed, &sortPeak) != 0) ok = false;
        // Both sides did the whole work: the same items, in the same order;
        // sort keeps as many.
        bool same = static_cast<std::size_t>(combo.ListCount()) == kept.size();
        for (std::size_t i = 0; same && i < kept.size(); ++i) same = combo.List(static_cast<std::int32_t>(i)) == kept[i];
        if (!same || Lines(out) != kept.size()) {
            std::fprintf(stderr, "%zu items: the fill kept %d, the hash set %zu, sort %zu\n", n, combo.ListCount(),
                         kept.size(), Lines(out));
            ok = false;
        }
        std::printf("%-7zu %8zu %11.3f %11.3f %7.2f %11.3f %7.2f\n", n, kept.size(), fill, hashed, fill / hashed,
                    sorted, fill / sorted);
        (n == 1000 ? fill1k : fill10k) = fill;
        if (n == 10000 && fill / hashed > 3.0) {
            std::fprintf(stderr, "filling 10,000 items costs %.2f times the hash set (at most 3)\n", fill / hashed);
            ok = false;
        }
    }
    const double growth = fill10k / fill1k;
    std::printf("growth 1,000 -> 10,000 items: %.2f (at most 12)\n", growth);
    std::printf("peak memory: this process %.1f MiB, sort %.1f MiB\n", PeakKiB("/proc/self/status") / 1024.0, sortPeak / 1024.0);
    if (growth > 12.0) ok = false;
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    return ok ? 0 : 1;
}
