// The cadastral engine: open and save of a text job of 20,000 points whose
// records come shuffled against sorted by x (the x-ordered point list must
// not make the shuffled file slower), and the geodesic inverse beside
// PROJ's geod_inverse on the same lines. Each step runs in a child of its
// own for its peak memory.
#include <geodesic.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/QuietJobOwner.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/paths.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPoints = 20000;
constexpr int kLines = 2000000;

// The spheroid here has the same axis and flattening as the geod_init call in Proj. Change both
// together, or the two sides measure on different ellipsoids.
const char* kMga56 =
    "PROJCS[\"GDA_1994_MGA_Zone_56\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137,"
    "298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"False_Easting\",500000],PARAMETER[\"False_Northing\",10000000],PARAMETER[\"Central_"
    "Meridian\",153],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],UNIT[\"Meter\",1]]";

using Owner = quillon_bench::QuietJobOwner;

std::string Folder() {
    static std::string f = (std::filesystem::temp_directory_path() / "cadastral-bench").string();
    return f;
}

// The seed is fixed, so both files hold the same coordinates and differ only in their order. Point
// numbers are given after sorting: in the sorted file point 1 has the smallest x, in the other it
// is the first pair drawn.
void WriteJob(const std::string& path, bool sorted) {
    std::mt19937 rnd(53);
    std::vector<std::pair<double, double>> xy(kPoints);
    for (auto& p : xy) p = {std::uniform_real_distribution<double>(300000, 700000)(rnd),
                            std::uniform_real_distribution<double>(6200000, 6300000)(rnd)};
    if (sorted) std::sort(xy.begin(), xy.end());
    // Binary mode keeps each \r\n exactly as written on every platform.
    std::ofstream out(path, std::ios::binary);
    out << "[POINTS]\r\n";
    // The longest record, such as PT=20000 with six decimals on both coordinates, takes 43
    // characters, well within the buffer.
    char line[128];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(line, sizeof line, "PT=%d,X=%.6f,Y=%.6f\r\n", i + 1, xy[i].first, xy[i].second);
        out << line;
    }
    out << "\r\n";
}

struct JobResult {
    double openSeconds, saveSeconds;
    int points;
};

// Times one open and one save of the named file. A failing step returns at once with zero times
// and zero points, which main recognises by the point count.
JobResult OpenAndSave(const char* name) {
    JobResult r{0, 0, 0};
    Owner owner;
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, kPoints, &owner, nullptr) != 0) return r;
    cadastral::ResetJobToDefaults(&job);
    auto t0 = Clock::now();
    if (cadastral::OpenTextJob(&job, win32::FromHostPath(Folder() + "/" + name), 0, nullptr) != 0) return r;
    auto t1 = Clock::now();
    // The save goes to a name of its own, so the input stays unchanged for the later rounds.
    if (cadastral::SaveTextJob(&job, win32::FromHostPath(Folder() + "/out-" + name), 0, nullptr) != 0) return r;
    auto t2 = Clock::now();
    // The count runs after the last clock reading and is not timed. n carries the position from
    // one call to the next.
    int32_t n = 0;
    for (auto* p = cadastral::NextUsedPointAfter(&job, n); p; p = cadastral::NextUsedPointAfter(&job, n)) ++r.points;
    r.openSeconds = std::chrono::duration<double>(t1 - t0).count();
    r.saveSeconds = std::chrono::duration<double>(t2 - t1).count();
    cadastral::FreeJob(&job);
    return r;
}
// These two give InChild a function without arguments for each file.
JobResult Shuffled() { return OpenAndSave("shuffled.acs"); }
JobResult Sorted() { return OpenAndSave("sorted.acs"); }

struct Line {
    double lat1, lon1, lat2, lon2;
};
// The fixed seed gives Ours and Proj the same lines although each runs in its own process. Values
// are in degrees, and a step of 0.09 degrees of latitude is about 10 km, so the lines are short.
std::vector<Line> Lines() {
    std::mt19937 rnd(7);
    std::uniform_real_distribution<double> lat(-34.5, -27.0), lon(149.5, 156.5), step(-0.09, 0.09);
    std::vector<Line> lines(kLines);
    for (Line& l : lines) {
        l.lat1 = lat(rnd);
        l.lon1 = lon(rnd);
        l.lat2 = l.lat1 + step(rnd);
        l.lon2 = l.lon1 + step(rnd);
    }
    return lines;
}

struct InverseResult {
    double seconds, sum;
    int done;
};

InverseResult Ours() {
    InverseResult r{0, 0, 0};
    std::vector<Line> lines = Lines();
    Owner owner;
    owner.reference = host::ReferenceFromText(kMga56);
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 10, &owner, nullptr) != 0) return r;
    // GeodesicInverse takes no job argument, so the job whose owner carries the grid reference has
    // to be the current one during the loop.
    cadastral::CurrentJobScope scope(&job);
    // The engine takes radians where geod_inverse takes degrees: longitude 153 becomes about
    // 2.6704. The conversion is inside the timed loop.
    const double d2r = 0.017453292519943295;
    auto t0 = Clock::now();
    for (const Line& l : lines) {
        double s, a, b;
        // A line that fails adds to neither the sum nor the count, so done stays below kLines and
        // main reports the side as incomplete.
        if (cadastral::GeodesicInverse(l.lat1 * d2r, l.lon1 * d2r, l.lat2 * d2r, l.lon2 * d2r, s, a, b) == 0) {
            r.sum += s;
            ++r.done;
        }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    cadastral::FreeJob(&job);
    return r;
}

InverseResult Proj() {
    InverseResult r{0, 0, 0};
    std::vector<Line> lines = Lines();
    geod_geodesic g;
    geod_init(&g, 6378137, 1 / 298.257222101);
    auto t0 = Clock::now();
    for (const Line& l : lines) {
        double s, a, b;
        // geod_inverse returns no status, so every line counts as done.
        geod_inverse(&g, l.lat1, l.lon1, l.lat2, l.lon2, &s, &a, &b);
        r.sum += s;
        ++r.done;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

}  // namespace

int main() {
    std::filesystem::create_directories(Folder());
    WriteJob(Folder() + "/shuffled.acs", false);
    WriteJob(Folder() + "/sorted.acs", true);
    // The faster of three runs each, alternating, against the noise of a
    // shared machine.
    auto shuffled = quillon_bench::InChild(Shuffled);
    auto sorted = quillon_bench::InChild(Sorted);
    // With the pair above this makes three runs of each file.
    for (int i = 0; i < 2; ++i) {
        auto a = quillon_bench::InChild(Shuffled);
        auto b = quillon_bench::InChild(Sorted);
        // The open time alone decides, and the whole result is taken over, so the printed save
        // time and peak belong to the run with the fastest open. A run that failed inside reports
        // 0 s, wins here, and is then caught by its 0 points.
        if (a.ran && a.result.openSeconds < shuffled.result.openSeconds) shuffled = a;
        if (b.ran && b.result.openSeconds < sorted.result.openSeconds) sorted = b;
    }
    bool whole = shuffled.ran && sorted.ran && shuffled.result.points == kPoints && sorted.result.points == kPoints;
    std::printf("open of %d points: shuffled %.3f s, sorted %.3f s, ratio %.2f; save %.3f s / %.3f s; peaks %.1f / %.1f MiB%s\n",
                kPoints, shuffled.result.openSeconds, sorted.result.openSeconds,
                shuffled.result.openSeconds / sorted.result.openSeconds, shuffled.result.saveSeconds,
                sorted.result.saveSeconds, shuffled.peakMiB, sorted.peakMiB, whole ? "" : "  (INCOMPLETE)");
    auto ours = quillon_bench::InChild(Ours);
    auto proj = quillon_bench::InChild(Proj);
    bool both = ours.ran && proj.ran && ours.result.done == kLines && proj.result.done == kLines;
    // One second for all 2,000,000 lines would print as 500 ns/line. The two sums are subtracted
    // before dividing, so a total difference of 2 m prints as 1e-06 m.
    std::printf("geodesic inverse of %d lines: engine %.3f s (%.0f ns/line, %.1f MiB), PROJ geod_inverse %.3f s "
                "(%.0f ns/line, %.1f MiB); PROJ/engine %.2f; mean distance difference %.3g m%s\n",
                kLines, ours.result.seconds, ours.result.seconds / kLines * 1e9, ours.peakMiB, proj.result.seconds,
                proj.result.seconds / kLines * 1e9, proj.peakMiB, proj.result.seconds / ours.result.seconds,
                std::fabs(ours.result.sum - proj.result.sum) / kLines, both ? "" : "  (INCOMPLETE)");
    // The children have all finished by now, so the inputs and the saved copies can go together.
    std::filesystem::remove_all(Folder());
    // The exit code reflects completeness only; no time or ratio can fail the run.
    return whole && both ? 0 : 1;
}
