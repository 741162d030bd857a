// Snapping of 10^5 points to polylines of 10^4 vertices each: the nearest
// vertex or segment choice over the candidates whose boxes are within the
// tolerance, beside GEOS's nearest points over candidates from an STRtree.
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "survey/editor/SnapAgentManager.h"

namespace {

using survey::SnapPoint;
using survey::SnapShape;

// Twenty lines of 10^4 vertices give each side 200,000 vertices to search, and both loops take the
// same queries in the same order.
constexpr int kLines = 20;
constexpr int kVertices = 10000;
constexpr int kQueries = 100000;
// Used for four things that have to agree: the scatter of the queries, the margin added to the
// boxes, the search rectangle and the distance below which a GEOS hit counts.
constexpr double kTolerance = 25;

struct Box {
    double xmin, ymin, xmax, ymax;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    // Wandering lines across a 100 km square, each in its own band.
    std::vector<SnapShape> lines;
    std::vector<Box> boxes;
    for (int l = 0; l < kLines; ++l) {
        std::vector<SnapPoint> path;
        double x = 0, y = l * 5000.0;
        Box b{1e300, 1e300, -1e300, -1e300};
        for (int i = 0; i < kVertices; ++i) {
            path.push_back({x, y});
            b = {std::min(b.xmin, x), std::min(b.ymin, y), std::max(b.xmax, x), std::max(b.ymax, y)};
            // x never steps back and gains 5 on average, while y moves by up to 10 either way. The
            // drift of y over 10^4 steps is typically near 577, well inside the 5000 between two
            // lines.
            x += 10 * unit(random);
            y += 20 * (unit(random) - 0.5);
        }
        lines.push_back({path});
        boxes.push_back(b);
    }
    std::vector<SnapPoint> queries;
    for (int n = 0; n < kQueries; ++n) {
        const SnapShape& line = lines[random() % lines.size()];
        const SnapPoint v = line[0][random() % kVertices];
        // Each axis moves by up to 25, so a query in a corner lies up to 35.4 from its vertex and
        // may find nothing to snap to.
        queries.push_back({v.x + (unit(random) - 0.5) * 2 * kTolerance, v.y + (unit(random) - 0.5) * 2 * kTolerance});
    }

    // Ours: candidates by box, then the choice.
    auto start = std::chrono::steady_clock::now();
    double checksum = 0;
    int snapped = 0;
    std::vector<SnapShape> candidates;
    for (const SnapPoint& q : queries) {
        candidates.clear();
        for (int l = 0; l < kLines; ++l) {
            const Box& b = boxes[l];
            // Widening the box by the tolerance keeps every line that could be within reach: with
            // xmin 0, a query at x = -20 stays a candidate and one at -30 is skipped.
            if (q.x < b.xmin - kTolerance || q.x > b.xmax + kTolerance || q.y < b.ymin - kTolerance ||
                q.y > b.ymax + kTolerance)
                continue;
            candidates.push_back(lines[l]);
        }
        const auto r = survey::SnapToFeatures(q, candidates, survey::kHitVertex | survey::kHitSegment, kTolerance);
        if (r.snapped) {
            ++snapped;
            checksum += r.point.x + r.point.y;
        }
    }
    const double ours = Seconds(start);

    // GEOS: an STRtree of the lines, nearest points to each candidate.
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> geoms;
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
    for (const SnapShape& line : lines) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, kVertices, 2);
        for (int i = 0; i < kVertices; ++i) GEOSCoordSeq_setXY_r(h, seq, i, line[0][i].x, line[0][i].y);
        // The line string takes ownership of the sequence, so only the geometry is destroyed
        // later. The tree holds the bare pointer as its item, so geoms has to outlive the queries.
        geoms.push_back(GEOSGeom_createLineString_r(h, seq));
        GEOSSTRtree_insert_r(h, tree, geoms.back(), geoms.back());
    }
    struct Hits {
        std::vector<GEOSGeometry*> found;
    } hits;
    start = std::chrono::steady_clock::now();
    double geosChecksum = 0;
    int geosSnapped = 0;
    for (const SnapPoint& q : queries) {
        hits.found.clear();
        GEOSGeometry* area = GEOSGeom_createRectangle_r(h, q.x - kTolerance, q.y - kTolerance, q.x + kTolerance,
                                                        q.y + kTolerance);
        // The lambda captures nothing, so it converts to the C callback, and hits travels through
        // the user data. GEOS packs the tree on its first query, which puts that cost inside the
        // timed loop.
        GEOSSTRtree_query_r(
            h, tree, area, [](void* item, void* data) { static_cast<Hits*>(data)->found.push_back(static_cast<GEOSGeometry*>(item)); },
            &hits);
        GEOSGeom_destroy_r(h, area);
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h, q.x, q.y);
        // Starting at the tolerance lets the strict comparison below reject anything at 25 or more
        // without a separate test; at equal distances the first candidate stays.
        double best = kTolerance, bx = 0, by = 0;
        bool found = false;
        for (GEOSGeometry* g : hits.found) {
            // Index 0 is the point on g because g is the first argument. The returned sequence
            // belongs to the caller.
            GEOSCoordSequence* pair = GEOSNearestPoints_r(h, g, point);
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(h, pair, 0, &x, &y);
            GEOSCoordSeq_destroy_r(h, pair);
            const double d = std::hypot(x - q.x, y - q.y);
            if (d < best) {
                best = d;
                bx = x;
                by = y;
                found = true;
            }
        }
        GEOSGeom_destroy_r(h, point);
        if (found) {
            ++geosSnapped;
            geosChecksum += bx + by;
        }
    }
    const double theirs = Seconds(start);
    GEOSSTRtree_destroy_r(h, tree);
    for (GEOSGeometry* g : geoms) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);

    std::printf("snap %d queries, %d lines of %d vertices: %.3f s (%d snapped), GEOS %.3f s (%d snapped), "
                "ratio %.2f, checksums differ by %.3g\n",
                kQueries, kLines, kVertices, ours, snapped, theirs, geosSnapped, ours / theirs,
                checksum - geosChecksum);
    // Only the counts decide the exit code; equal counts with different chosen points show in the
    // printed checksum difference.
    return snapped == geosSnapped ? 0 : 1;
}
