// The job's lists grow in constant time per entry: the message list that an
// adjustment at listing level 2 fills (one message per observation), and the
// parcel list that a text job's [PARCELS] section fills. Each is timed at
// 1x, 2x and 8x its size (best of three); the time per entry at 2x and 8x
// stays within 1.5 times that at 1x. Exit 1 when it does not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "cadastral/store/Job.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "tests/cadastral/support/LotGrid.h"

namespace {

namespace fs = std::filesystem;

double Best(const std::function<double()>& once) {
    double best = 1e300;
    for (int k = 0; k < 3; ++k) best = std::min(best, once());
    return best;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// n messages as a run adds them, then collected into the run's text.
double Messages(int n) {
    cadastral::CadastralJob job;
    cadastral::InitJob(&job, 10, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    char16_t text[] = u"Lot 12/DP7 Line: 1-2  Dirn(c-o)= 0.0012, Effect=0.003";
    for (int i = 0; i < n; ++i) cadastral::AddMessage(&job, text, 0, 2, i, i, i + 1);
    cadastral::Mstr collected;
    cadastral::CollectMessages(&job, 0, &collected);
    const double s = Seconds(start);
    delete[] collected.text;
    cadastral::FreeJob(&job);
    return s;
}

// Opening a text job of across x 30 lots (the points' reading included, a
// fifth of the time at most).
double Parcels(int across, const fs::path& file) {
    const int deep = 30;
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        const std::string text = cadastral::test::LotGrid(across, deep, 300000.0, 6200000.0, false);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return Best([&] {
        cadastral::CadastralJob job;
        cadastral::InitJob(&job, (across + 1) * (deep + 1) + 10, nullptr, nullptr);
        cadastral::ResetJobToDefaults(&job);
        cadastral::TextJobReport report;
        const auto start = std::chrono::steady_clock::now();
        const int rc = cadastral::OpenTextJob(&job, win32::FromHostPath(file.string()), 0, &report);
        const double s = Seconds(start);
        int count = 0;
        for (auto* p = job.parcels(); p != nullptr; p = p->next) ++count;
        if (rc != 0 || count != across * deep || !report.refusals.empty()) std::fprintf(stderr, "read failed\n");
        cadastral::FreeJob(&job);
        return s;
    });
}

// Prints one corner's figures; false when a size's time per entry exceeds
// 1.5 times that of the smallest.
bool Corner(const char* what, int base, const std::function<double(int)>& timed) {
    std::printf("%s\n%12s %12s %14s %8s\n", what, "entries", "seconds", "us per entry", "ratio");
    double first = 0;
    bool linear = true;
    for (int times : {1, 2, 8}) {
        const int n = base * times;
        const double s = timed(n);
        const double per = s / n * 1e6;
        if (times == 1) first = per;
        const double ratio = per / first;
        linear = linear && ratio <= 1.5;
        std::printf("%12d %12.4f %14.3f %8.2f\n", n, s, per, ratio);
    }
    return linear;
}

}  // namespace

int main() {
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDYES; });
    const fs::path file = fs::temp_directory_path() / ("cadastral_lists_bench_" + std::to_string(::getpid()) + ".acs");
    bool linear = Corner("Message list (listing level 2: one message per observation)", 50000,
                         [](int n) { return Best([n] { return Messages(n); }); });
    linear = Corner("Parcel list (reading [PARCELS] of a text job, 30 lots deep)", 18000,
                    [&](int n) { return Parcels(n / 30, file); }) &&
             linear;
    std::error_code ec;
    fs::remove(file, ec);
    std::printf("%s\n", linear ? "linear: every time per entry within 1.5x of the smallest size"
                               : "NOT linear: a time per entry beyond 1.5x of the smallest size");
    return linear ? 0 : 1;
}
