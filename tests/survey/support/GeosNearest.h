// The nearest point of a set of polylines to a query point as GEOS finds
// it, for comparing the snapping engine with an independent library: the
// vertices as one multipoint, or every part as a line string, searched
// through a GEOS STRtree for the parts near the query.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <vector>

#include "tests/survey/support/OntarioShapes.h"

namespace survey::fakes {

class GeosNearest {
public:
    GeosNearest(const std::vector<SnapShape>& shapes, bool segments) : ctx_(GEOS_init_r()) {
        GEOSContext_setErrorHandler_r(ctx_, &Ignore);
        tree_ = GEOSSTRtree_create_r(ctx_, 10);
        for (const SnapShape& s : shapes)
            for (const auto& part : s) {
                if (segments && part.size() >= 2) {
                    Add(Line(part));
                } else {
                    for (const SnapPoint& p : part) Add(Point(p));
                }
            }
    }
    ~GeosNearest() {
        GEOSSTRtree_destroy_r(ctx_, tree_);
        for (GEOSGeometry* g : geoms_) GEOSGeom_destroy_r(ctx_, g);
        GEOS_finish_r(ctx_);
    }
    GeosNearest(const GeosNearest&) = delete;
    GeosNearest& operator=(const GeosNearest&) = delete;

    // The nearest point strictly nearer than tol, false when there is none.
    bool Find(const SnapPoint& q, double tol, SnapPoint& out) {
        GEOSGeometry* box = Box(q, tol);
        Query query{this, Point(q), tol, false, {}};
        GEOSSTRtree_query_r(ctx_, tree_, box, &Visit, &query);
        GEOSGeom_destroy_r(ctx_, box);
        GEOSGeom_destroy_r(ctx_, query.at);
        out = query.best;
        return query.found;
    }

private:
    struct Query {
        GeosNearest* self;
        GEOSGeometry* at;
        double distance;  // of the best so far; starts at the tolerance
        bool found;
        SnapPoint best;
    };

    static void Ignore(const char*, ...) {}

    static void Visit(void* item, void* data) {
        auto* q = static_cast<Query*>(data);
        GEOSContextHandle_t ctx = q->self->ctx_;
        GEOSCoordSequence* pts = GEOSNearestPoints_r(ctx, q->at, static_cast<const GEOSGeometry*>(item));
        if (!pts) return;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        GEOSCoordSeq_getXY_r(ctx, pts, 0, &x0, &y0);
        GEOSCoordSeq_getXY_r(ctx, pts, 1, &x1, &y1);
        GEOSCoordSeq_destroy_r(ctx, pts);
        const double d = std::hypot(x1 - x0, y1 - y0);
        if (d < q->distance) {
            q->distance = d;
            q->best = {x1, y1};
            q->found = true;
        }
    }

    void Add(GEOSGeometry* g) {
        geoms_.push_back(g);
        GEOSSTRtree_insert_r(ctx_, tree_, g, g);
    }
    GEOSGeometry* Point(const SnapPoint& p) { return GEOSGeom_createPointFromXY_r(ctx_, p.x, p.y); }
    GEOSGeometry* Line(const std::vector<SnapPoint>& part) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(part.size()), 2);
        for (unsigned i = 0; i < part.size(); ++i) GEOSCoordSeq_setXY_r(ctx_, s, i, part[i].x, part[i].y);
        return GEOSGeom_createLineString_r(ctx_, s);
    }
    GEOSGeometry* Box(const SnapPoint& q, double tol) { return GEOSGeom_createRectangle_r(ctx_, q.x - tol, q.y - tol, q.x + tol, q.y + tol); }

    GEOSContextHandle_t ctx_;
    GEOSSTRtree* tree_ = nullptr;
    std::vector<GEOSGeometry*> geoms_;
};

}  // namespace survey::fakes
