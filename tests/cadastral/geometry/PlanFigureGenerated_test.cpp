// Plan figures of generated lot fabrics against the generator's truth and
// GEOS's polygon areas.
#include <geos_c.h>

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/TextJob.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

// Gives the area of a ring passed without its closing point, which WKT needs and which is added
// here; the ring must not be empty. Seventeen digits carry a double through text unchanged. A ring
// that GEOS cannot read gives -1, which no real area matches.
double GeosArea(const std::vector<Vec2>& ring) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::ostringstream wkt;
    wkt.precision(17);
    wkt << "POLYGON((";
    for (const Vec2& p : ring) wkt << p.x << ' ' << p.y << ',';
    wkt << ring[0].x << ' ' << ring[0].y << "))";
    GEOSGeometry* g = GEOSGeomFromWKT_r(h, wkt.str().c_str());
    double area = -1.0;
    if (g != nullptr) GEOSArea_r(h, g, &area);
    // The geometry was made in this context, so it has to go first.
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return area;
}

class GeneratedFigureTest : public JobTest {
protected:
    testsupport::TempDir dir{"cadastral-figure"};
};

TEST_F(GeneratedFigureTest, PropagationClosuresAndAreasMatchTheTruth) {
    // Line points after the lines, and between them as the text reader keeps
    // them from a file.
    for (unsigned seed : {3u, 8u, 21u, 4u, 9u}) {
        // One job serves all seeds, so the previous lots are dropped before the next file is read.
        ClearJob(&job);
        JobGeneratorOptions o;
        o.seed = seed;
        // Seeds 3, 8, 21, 4 and 9 give 4, 6, 4, 5 and 4 lots across. The odd seeds put line points
        // last, the even ones between the lines.
        o.lotsAcross = 4 + static_cast<int>(seed % 3);
        o.noise = 0.0;
        o.blunders = 0;
        o.exactDimensions = true;
        o.linePointsLast = seed % 2 == 1;
        JobGenerator g(o);
        dir.Write("lots.acs", g.Generate());
        ASSERT_EQ(OpenTextJob(&job, dir.Win("lots.acs"), 0, nullptr), 0);
        std::map<int32_t, Vec2> truth;
        for (const GeneratedPoint& p : g.Points()) truth[p.number] = {p.trueX, p.trueY};

        int parcels = 0, curved = 0;
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next, ++parcels) {
            // Starting at the true first corner puts the figure in the truth's coordinates, so its
            // points compare directly, without a fit.
            ASSERT_EQ(ComputePlanFigure(&job, p, truth[p->lines->from]), 0) << seed;
            ASSERT_NE(p->misclose, nullptr);
            EXPECT_LT(p->misclose->distance, 1e-9) << seed;
            for (PointRecord* f = p->pointCopies; f != nullptr; f = f->next) {
                EXPECT_NEAR(f->x, truth[f->number].x, 1e-6) << seed << " point " << f->number;
                EXPECT_NEAR(f->y, truth[f->number].y, 1e-6) << seed << " point " << f->number;
            }
            std::vector<Vec2> ring;
            const LineRecord* arc = nullptr;
            for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
                // A line point's from is an end of the line it rests on and would put a corner
                // into the ring twice.
                if ((l->flags & lineflag::kLinePoint) != 0) continue;
                ring.push_back(truth[l->from]);
                if (IsSet(l->radius)) {
                    arc = l;
                    // The arc densified about its centre, away from the lot.
                    Vec2 a = truth[l->from], b = truth[l->to];
                    double r = std::fabs(l->radius), chord = PlaneDistance(a, b);
                    // The centre lies h off the middle of the chord. These arcs turn 60 degrees,
                    // so the chord equals r and h is about 0.866 r.
                    double h = std::sqrt(r * r - chord * chord / 4);
                    Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
                    Vec2 n{-(b.y - a.y) / chord, (b.x - a.x) / chord};
                    Vec2 c1 = PointAlong(mid, n, h), c2 = PointAlong(mid, n, -h), first = truth[p->lines->from];
                    // Both centres fit the chord; the one on the lot's side makes the arc bulge
                    // outwards. The choice needs a first corner that is not an end of the arc,
                    // since both centres would then be r away from it.
                    Vec2 c = PlaneDistance(c1, first) < PlaneDistance(c2, first) ? c1 : c2;
                    double ta = std::atan2(a.y - c.y, a.x - c.x), tb = std::atan2(b.y - c.y, b.x - c.x);
                    // atan2 jumps at 180 degrees: an arc from 170 to -130 becomes 170 to 230, a
                    // sweep of 60.
                    if (tb < ta) tb += 2 * kPi;
                    // Neither end is added here: a is already in the ring, and b comes in as the
                    // start of the next line.
                    for (int k = 1; k < 4096; ++k) {
                        double t = ta + (tb - ta) * k / 4096;
                        ring.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
                    }
                }
            }
            double area = ParcelArea(p), expected = GeosArea(ring);
            if (arc == nullptr) {
                EXPECT_NEAR(area, expected, 1e-9 * expected) << seed;
            } else {
                ++curved;
                double r = std::fabs(arc->radius), theta = kPi / 3, step = theta / 4096;
                // Each of the 4096 chords cuts off a sliver of r * r * (step - sin step) / 2.
                // Together they come to about 5.7e-9 r * r, so the true area is just above the
                // polygon's.
                double densification = 4096 * r * r * (step - std::sin(step)) / 2;
                EXPECT_GT(area, expected) << seed;
                EXPECT_NEAR(area, expected + densification, 1e-6 * expected) << seed;
            }
        }
        // The counts catch lots lost in reading and a run that never reaches the arc branch.
        EXPECT_EQ(parcels, o.lotsAcross * o.lotsDeep);
        EXPECT_EQ(curved, o.lotsDeep);
    }
}

// With noisy coordinates and closing lines written too long by known
// amounts, every lot's misclose is the amount written.
TEST_F(GeneratedFigureTest, NoisyJobsCloseByTheKnownMisclose) {
    for (unsigned seed : {4u, 9u}) {
        ClearJob(&job);
        JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 5;
        o.noise = 0.003;
        o.exactDimensions = true;
        o.misclose = 0.0007;
        o.linePointsLast = true;
        JobGenerator g(o);
        dir.Write("noisy.acs", g.Generate());
        ASSERT_EQ(OpenTextJob(&job, dir.Win("noisy.acs"), 0, nullptr), 0);
        std::size_t k = 0;
        int nonZero = 0;
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next, ++k) {
            PointRecord* first = GetPoint(&job, p->lines->from);
            ASSERT_NE(first, nullptr);
            // The start is the noisy stored point, which just shifts the figure; the misclose
            // comes from the written lines.
            ASSERT_EQ(ComputePlanFigure(&job, p, Vec2{first->x, first->y}), 0) << seed << " lot " << k + 1;
            ASSERT_NE(p->misclose, nullptr);
            // The misclosures run parallel to the job's parcel list. This keeps k inside them, and
            // the count after the loop catches missing lots.
            ASSERT_LT(k, g.Misclosures().size());
            EXPECT_NEAR(p->misclose->distance, g.Misclosures()[k], 1e-9) << seed << " lot " << k + 1;
            nonZero += g.Misclosures()[k] > 0 ? 1 : 0;
        }
        EXPECT_EQ(k, g.Misclosures().size());
        // Without at least one real misclose the comparisons above would prove little.
        EXPECT_GT(nonZero, 0);
    }
}

}  // namespace
}  // namespace cadastral::test
