// Reading and translating a routing service: the berlin_adlershof service
// read by the routing service reader (network and driving-directions
// readers, translation into build settings) 1,000 times, beside libxml2's
// `xmllint --noout` given the same file 1,000 times in one process, both on
// one processor. An untimed round of each, then nine rounds side by side, the side that goes
// first alternating; medians of wall and processor time, their ratios and
// both peak memories.
#include <sched.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "platform/win32/paths.h"
#include "tests/support/TextTable.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace netcfg;

namespace {

constexpr int kReads = 1000;
constexpr int kRounds = 9;

void Touch(const fs::path& p) { std::ofstream(p).put('x'); }

// The service of the round-trip test, written into `folder`.
std::string WriteService(const fs::path& folder) {
    fs::create_directories(folder / "streets.rsx");
    Touch(folder / "streets.kvo");
    for (const char* f : {"streets.tpc", "streets2.tpc", "streets3.tpc", "oneway_td.kvo"})
        Touch(folder / "streets.rsx" / f);
    // The speed table the translation reads: the classes of the streets.
    testsupport::WriteTextTable((folder / "streets.rsx" / "speedskvo").string(),
                                {{u"highway.primary", u"highway.secondary", u"highway.tertiary", u"highway.residential",
                                  u"highway.living_street", u"OtherRoads"},
                                 {u"31.069", u"31.069", u"31.069", u"18.641", u"4.350", u"18.641"},
                                 {u"highway.primary", u"highway.secondary", u"highway.tertiary", u"highway.residential",
                                  u"highway.living_street", u"x"},
                                 {u"", u"", u"", u"", u"", u""}},
                                6);
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    CreateRoutingBuildSettings(s);
    CreateDrivingDirectionsSettings(dd);
    const std::u16string win = win32::FromHostPath(folder.string());
    s->SetStringPair(win + u"\\streets.kvo", u"Shape");
    s->SetNetworkFolderName(u"streets.rsx\\");
    s->SetMetaData({u"OpenStreetMap", u"Quillon bench", u"1", u"berlin_adlershof", u"Adlershof", u"2026"});
    s->SetDistanceUnit(u"meters");
    s->SetSpeeds(u"Length", u"kilometers_per_hour", u"type", u"miles_per_hour", {}, 0);
    s->SetValueFieldPair(u"meters", u"streets.len_m");
    s->SetValueFieldPair2(u"minutes", u"streets.Length * 0.06");
    s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"kmh = 0 OR oneway = 0");
    TextList lengths;
    std::vector<STimeDomainDef> ends;
    for (int i = 0; i < 3; ++i) {
        const std::u16string alias = i ? u"net" : u"streets";
        lengths.push_back(alias + u".len_m");
        ends.push_back({alias + u".fromx", alias + u".fromy", alias + u".tox", alias + u".toy"});
    }
    s->SetTextList(lengths);
    s->SetNetworkParams(ends);
    s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'");
    s->AddLevelFilter(u"type = 'highway.primary'");
    s->SetTimeDomains({{u"oneway", u"edge", u"streets.rsx\\oneway_td.kvo", u""}});
    s->AddAttributeRow({u"MaxSpeed", u"float", u"restriction_maxallowed", u"kmh", u"0", u""});
    s->SetNetworkAttributes({{u"lanes", u"descriptor", u"float", u"", u"lanes", u""}});
    dd->SetRoadClassValues({u"type = 'highway.primary'", u"type = 'highway.service' AND car = 1", u"",
                            u"name = 'O\\'Hare' OR name = 'Rudower Chaussee'"});
    const StreetFieldKind kinds = [](const std::u16string& f, int* kind) {
        *kind = f == u"CAR" ? 2 : 4;
        return true;
    };
    const std::u16string rs = win + u"\\streets.rs";
    CNetworkDescriptorWriter::Write(*s, *dd, SNetworkBuildResult{}, rs.c_str(), kinds);
    return (folder / "streets.rs").string();
}

// VmHWM of a process's status file, in KiB.
long PeakKiB(const std::string& status) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// This thread's processor time, user and system.
double SelfCpu() {
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("routing_descriptor_bench-" + std::to_string(::getpid()));
    const std::string rs = WriteService(folder);
    const std::u16string win = win32::FromHostPath(rs);
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "xmllint (libxml2-utils) is not installed\n");
        return 1;
    }
    // Spawned without a shell: the time is xmllint's own.
    std::vector<std::string> args = {"xmllint", "--noout"};
    for (int i = 0; i < kReads; ++i) args.push_back(rs);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    long xmllintPeakKiB = 0;
    double childCpu = 0;
    // sample: the peak is sampled while it runs (its rusage would count
    // this process's pages, which the spawn shares until the exec); timed
    // runs do not sample.
    auto runXmllint = [&](bool sample) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv.data(), environ) != 0) return -1;
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        int code = 0;
        pid_t done = 0;
        while (sample && (done = waitpid(pid, &code, WNOHANG)) == 0) {
            xmllintPeakKiB = std::max(xmllintPeakKiB, PeakKiB(status));
            ::usleep(500);
        }
        struct rusage usage {};
        if (!sample) done = wait4(pid, &code, 0, &usage);
        childCpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        if (done != pid) return -1;
        return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    };

    std::vector<double> ours, anchor, oursCpu, anchorCpu;
    // One side's round: the reads, timed; false when a read failed.
    auto runOurs = [&](bool keep) {
        int loaded = 0;
        const double c0 = SelfCpu();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i) {
            routingext::CRoutingServiceReader reader;
            CMyUnkPtr<CRoutingBuildSettings> s;
            CMyUnkPtr<CDrivingDirectionsSettings> dd;
            if (reader.Load(win.c_str()) && reader.GetSettings(s, dd) && s->GetLevelFilterCount() == 2 &&
                s->GetSpeedClasses().size() == 5)
                ++loaded;
        }
        if (keep) {
            ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            oursCpu.push_back(SelfCpu() - c0);
        }
        if (loaded != kReads) std::fprintf(stderr, "only %d of %d reads succeeded\n", loaded, kReads);
        return loaded == kReads;
    };
    auto runAnchor = [&](bool keep) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = runXmllint(false);
        if (keep) {
            anchor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            anchorCpu.push_back(childCpu);
        }
        if (rc != 0) std::fprintf(stderr, "xmllint failed (%d)\n", rc);
        return rc == 0;
    };
    // Both sides on one processor (xmllint inherits the mask), so that
    // neither gets a faster or quieter core than the other.
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    // An untimed round of each side first (caches, the processor's clock),
    // then the rounds, the side that goes first alternating.
    if (!runOurs(false) || !runAnchor(false)) return 1;
    for (int round = 0; round < kRounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        if (!(oursFirst ? runOurs(true) : runAnchor(true))) return 1;
        if (!(oursFirst ? runAnchor(true) : runOurs(true))) return 1;
    }
    if (runXmllint(true) != 0) return 1;
    const double a = Median(ours), b = Median(anchor);
    std::printf("service: %s (%ju bytes)\n", rs.c_str(), static_cast<std::uintmax_t>(fs::file_size(rs)));
    std::printf("read and translate x%d: median %.1f ms (%.1f us per service)\n", kReads, a * 1e3, a * 1e6 / kReads);
    std::printf("xmllint --noout x%d:    median %.1f ms (%.1f us per file)\n", kReads, b * 1e3, b * 1e6 / kReads);
    const double ac = Median(oursCpu), bc = Median(anchorCpu);
    std::printf("ratio: %.2fx (target <= 2.0x)\n", a / b);
    // Processor time (user + system) counts only the work itself: the ratio
    // to trust on a shared machine.
    std::printf("processor time: ours %.1f us, xmllint %.1f us per file; ratio %.2fx\n", ac * 1e6 / kReads,
                bc * 1e6 / kReads, ac / bc);
    std::printf("peak memory: ours %.1f MiB, xmllint %.1f MiB\n", PeakKiB("/proc/self/status") / 1024.0,
                xmllintPeakKiB / 1024.0);
    fs::remove_all(folder);
    return 0;
}
