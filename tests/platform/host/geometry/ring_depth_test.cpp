#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/host/geometry/geos_detail.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void AddRing(host::ShapeData& s, const std::vector<double>& xy) {
    s.parts.push_back(static_cast<std::int32_t>(s.PointCount()));
    s.xy.insert(s.xy.end(), xy.begin(), xy.end());
}

std::vector<double> Circle(double cx, double cy, double r, int n) {
    std::vector<double> xy;
    for (int i = 0; i <= n; ++i) {  // closed
        const double a = 2 * kPi * (i % n) / n;
        xy.push_back(cx + r * std::cos(a));
        xy.push_back(cy + r * std::sin(a));
    }
    return xy;
}

// Rings of many points are tested through horizontal bands of their edges:
// the depths of small squares scattered over three nested circles are those
// their distance from the centre gives, and so are the circles' own, a ring
// that shares vertices with its container, and a comb whose long edges cross
// most bands.
TEST(RingDepths, ManyPointRingsNestAsTheirGeometrySays) {
    struct Circ {
        double r;
        int n;
    };
    const Circ circles[] = {{10, 97}, {6, 150}, {3, 64}};
    host::ShapeData s;
    s.type = host::kPolygon;
    std::vector<int> want;
    for (int c = 0; c < 3; ++c) {
        AddRing(s, Circle(0, 0, circles[c].r, circles[c].n));
        want.push_back(c);
    }
    // Vertices 0..10 of the outer circle and a point inside at distance 9:
    // on the outer ring where it touches, strictly inside elsewhere.
    std::vector<double> touching;
    for (int i = 0; i <= 10; ++i)
        touching.insert(touching.end(), {10 * std::cos(2 * kPi * i / 97), 10 * std::sin(2 * kPi * i / 97)});
    touching.insert(touching.end(), {9 * std::cos(kPi * 10 / 97), 9 * std::sin(kPi * 10 / 97), touching[0], touching[1]});
    AddRing(s, touching);
    want.push_back(1);
    // A comb of 200 teeth left of the middle circle, inside the outer one
    // (its edges cross most bands: tested plainly).
    std::vector<double> comb;
    for (int k = 0; k < 200; ++k) comb.insert(comb.end(), {-9 + 2.5 * k / 200, k % 2 ? 3.0 : -3.0});
    comb.insert(comb.end(), {-6.5, -3.5, -9, -3.5, comb[0], comb[1]});
    AddRing(s, comb);
    want.push_back(1);
    AddRing(s, {-7.8, -3.3, -7.7, -3.3, -7.7, -3.2, -7.8, -3.2, -7.8, -3.3});  // in the comb's back
    want.push_back(2);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> at(-12, 12);
    int placed = 0;
    while (placed < 300) {
        const double x = at(rng), y = at(rng), h = 0.05;
        const double corners[4][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
        if (x > -9.6 && x < -6.1 && std::fabs(y) < 3.8) continue;  // the comb's box
        if (std::hypot(x, y) > 8.8 && std::hypot(x, y) < 10.3) continue;  // the touching ring's
        int depth = 0;
        bool clear = true;
        for (const Circ& c : circles) {
            int in = 0;
            for (const auto& p : corners) {
                const double d = std::hypot(p[0], p[1]);
                // Inside the inscribed polygon below r cos(pi / n), outside it above r.
                if (d < c.r * std::cos(kPi / c.n) - 1e-6)
                    ++in;
                else if (d <= c.r + 1e-6)
                    clear = false;
            }
            if (in == 4) ++depth;
            else if (in != 0) clear = false;
        }
        if (!clear) continue;
        AddRing(s, {corners[0][0], corners[0][1], corners[1][0], corners[1][1], corners[2][0], corners[2][1],
                    corners[3][0], corners[3][1], corners[0][0], corners[0][1]});
        want.push_back(depth);
        ++placed;
    }
    EXPECT_EQ(host::detail::RingDepths(s), want);
}

}  // namespace
