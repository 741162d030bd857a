// The adjustment against independent tools: SciPy's banded solver in double
// on the engine's own observation records (python3-scipy), and the network
// solved again by cavern as a survey of tape and compass legs (survex).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cadastral/adjust/Adjustment.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/Units.h"
#include "tests/cadastral/adjust/Fabric.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::adjust {
namespace {

namespace fs = std::filesystem;

// Reads records.csv (c0..c4, a0..a4, l, w per observation, columns 1-based,
// 0 none) and n; forms the normal equations in double, solves them with
// solveh_banded and writes the redundancy, the residuals' weighted square
// sum and the condition number, then per column the correction and its
// standard deviation from the weights, to solution.txt.
constexpr const char* kSolver = R"(
import sys
import numpy as np
from scipy.linalg import solveh_banded
rows = np.loadtxt(sys.argv[1], delimiter=',', ndmin=2)
n = int(sys.argv[2])
cols = rows[:, 0:5].astype(int)
coef = rows[:, 5:10]
l = rows[:, 10]
w = rows[:, 11]
A = np.zeros((len(rows), n))
for i in range(len(rows)):
    for k in range(5):
        if cols[i, k] > 0:
            A[i, cols[i, k] - 1] += coef[i, k]
N = A.T @ (w[:, None] * A)
b = A.T @ (w * l)
bw = 0
for i in range(len(rows)):
    c = cols[i][cols[i] > 0]
    if len(c):
        bw = max(bw, c.max() - c.min())
ab = np.zeros((bw + 1, n))
for j in range(n):
    for i in range(max(0, j - bw), j + 1):
        ab[bw + i - j, j] = N[i, j]
x = solveh_banded(ab, b)
v = A @ x - l
with open(sys.argv[3], 'w') as out:
    out.write('%d %.17g %.17g\n' % (len(rows) - n, float(np.sum(w * v * v)), float(np.linalg.cond(N))))
    sd = np.sqrt(np.diag(np.linalg.inv(N)))
    for value, s in zip(x, sd):
        out.write('%.17g %.17g\n' % (value, s))
)";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class IndependentReference : public test::JobTest {
protected:
    void SetUp() override {
        test::JobTest::SetUp();
        ResetJobToDefaults(&job);
        dir = fs::temp_directory_path() / ("independent_reference_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        job.adjustmentOptions()->ListingLevel = -1;
    }
    void TearDown() override {
        fs::remove_all(dir);
        test::JobTest::TearDown();
    }
    int Shell(const std::string& command) {
        const int st = std::system((command + " >" + (dir / "tool.out").string() + " 2>&1").c_str());
        return st == -1 ? -1 : WEXITSTATUS(st);
    }
    fs::path dir;
    PointSnapshot before, after;
};

TEST_F(IndependentReference, FloatCorrectionsAgreeWithADoubleSolveInScipy) {
    ASSERT_EQ(Shell("/usr/bin/python3 -c 'import scipy.linalg'"), 0) << "python3-scipy is needed (scripts/install-deps)";
    double largest = 0;
    for (unsigned seed : {3u, 4u, 5u}) {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        job.adjustmentOptions()->ListingLevel = -1;
        test::FabricOptions o;
        o.seed = seed;
        o.across = 8 + static_cast<int>(seed);
        o.deep = 5;
        o.rotation = 0.003 * seed;
        test::Fabric fabric(o);
        fabric.Build(&job);
        AdjustmentFigures figures;
        figures.keepEquations = true;
        std::u16string out;
        ASSERT_EQ(RunAdjustment(&job, out, before, after, &figures), 0);
        {
            std::ofstream csv(dir / "records.csv");
            char line[512];
            for (const ObservationEquation& eq : figures.observations) {
                std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n", eq.column[0],
                              eq.column[1], eq.column[2], eq.column[3], eq.column[4], eq.coefficient[0],
                              eq.coefficient[1], eq.coefficient[2], eq.coefficient[3], eq.coefficient[4], eq.l, eq.w);
                csv << line;
            }
            std::ofstream(dir / "solve.py") << kSolver;
        }
        ASSERT_EQ(Shell("/usr/bin/python3 " + (dir / "solve.py").string() + " " + (dir / "records.csv").string() +
                        " " + std::to_string(figures.unknowns) + " " + (dir / "solution.txt").string()),
                  0)
            << ReadAll(dir / "tool.out");
        std::ifstream in(dir / "solution.txt");
        int redundancy = 0;
        double vtpv = 0, condition = 0;
        in >> redundancy >> vtpv >> condition;
        EXPECT_EQ(redundancy, figures.redundancy) << seed;
        std::vector<double> x(figures.unknowns), sd(figures.unknowns);
        double size = 0;
        for (int c = 0; c < figures.unknowns; ++c) in >> x[c] >> sd[c], size = std::max(size, std::fabs(x[c]));
        ASSERT_TRUE(in) << seed;
        // Forming and factorising in single precision: a relative error of a
        // few float epsilons times the condition number.
        const double bound = 8.0 * condition * 1.1920929e-7 * size;
        double difference = 0;
        for (int c = 0; c < figures.unknowns; ++c)
            difference = std::max(difference, std::fabs(x[c] - figures.solution[c]));
        EXPECT_LT(difference, bound) << "seed " << seed << " condition " << condition;
        largest = std::max(largest, difference);
        // Every adjusted corner within three standard deviations (tenths of
        // a metre in the solve) of the truth on each axis.
        for (const auto& [point, column] : figures.columns) {
            const auto& e = after.entries[point - 1];
            const auto& truth = fabric.Points()[point - 1];
            EXPECT_LT(std::fabs(e.x - truth.trueX), 3 * sd[column - 1] / 10) << "point " << point;
            EXPECT_LT(std::fabs(e.y - truth.trueY), 3 * sd[column] / 10) << "point " << point;
        }
        // A posteriori variance factor of the double solve near 1 would need
        // the fabric's true weights; the redundancy and a finite sum suffice.
        EXPECT_TRUE(std::isfinite(vtpv));
    }
    std::printf("largest correction difference against solveh_banded: %.3g (tenths of a metre)\n", largest);
}

TEST_F(IndependentReference, CoordinatesAgreeWithCavernWithinFiveMillimetres) {
    ASSERT_EQ(Shell("command -v cavern && command -v dump3d"), 0) << "survex is needed (scripts/install-deps)";
    test::FabricOptions o;
    o.seed = 11;
    o.across = 10;
    o.deep = 6;
    // Without bearing noise each parcel's orientation unknown, which the
    // legs of a survey lack, stays near zero and both models coincide.
    o.bearingNoise = false;
    test::Fabric fabric(o);
    fabric.Build(&job);
    std::u16string out;
    ASSERT_EQ(RunAdjustment(&job, out, before, after), 0);

    // Every parcel line a leg: tape = the reduced distance, compass = the
    // plan bearing (unrotated plans), clino 0, with the standard deviations
    // of the line's accuracy class; the control points fixed. The 3d file
    // keeps centimetres, so lengths go in a hundred times larger, from a
    // local origin.
    constexpr double kScale = 100.0, kE0 = 300000.0, kN0 = 6000000.0;
    std::ostringstream svx;
    svx << "*begin fabric\n*data normal from to tape compass clino\n*sd clino 0.0001 degrees\n";
    for (const ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next) {
        char line[128];
        std::snprintf(line, sizeof line, "*fix p%d %.4f %.4f 0\n", c->number, (c->x - kE0) * kScale,
                      (c->y - kN0) * kScale);
        svx << line;
    }
    for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) {
        const int32_t cls = ParcelAccuracyClass(&job, p, p->plan->surveyDate);
        const AccuracyClass* a = FindAccuracyClass(&job, cls);
        ASSERT_NE(a, nullptr);
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            char line[256];
            std::snprintf(line, sizeof line, "*sd tape %.6f metres\n*sd compass %.8f degrees\np%d p%d %.5f %.7f 0\n",
                          kScale * (a->distanceSD + l->distance * a->ppm * 1e-6), a->bearingSD / 3600.0, l->from,
                          l->to, kScale * l->distance, l->bearing * 180.0 / M_PI);
            svx << line;
        }
    }
    svx << "*end fabric\n";
    std::ofstream(dir / "fabric.svx") << svx.str();
    ASSERT_EQ(Shell("(cd " + dir.string() + " && cavern -q fabric.svx && dump3d fabric.3d > stations.txt)"), 0)
        << ReadAll(dir / "tool.out");
    std::map<int32_t, std::pair<double, double>> station;
    std::istringstream lines(ReadAll(dir / "stations.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string kind, name;
        double x, y, z;
        if (!(f >> kind) || kind != "NODE" || !(f >> x >> y >> z >> name)) continue;
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
        const std::size_t at = name.rfind(".p");
        const std::string number = at == std::string::npos ? (name[0] == 'p' ? name.substr(1) : "") : name.substr(at + 2);
        if (number.empty()) continue;
        station[std::stoi(number)] = {kE0 + x / kScale, kN0 + y / kScale};
    }
    ASSERT_EQ(station.size(), fabric.Points().size()) << ReadAll(dir / "stations.txt").substr(0, 2000);
    double largest = 0;
    for (const auto& [n, xy] : station) {
        const auto& e = after.entries[n - 1];
        largest = std::max(largest, std::hypot(e.x - xy.first, e.y - xy.second));
    }
    EXPECT_LT(largest, 0.005);
    std::printf("largest station difference against cavern: %.4f m\n", largest);
}

}  // namespace
}  // namespace cadastral::adjust
