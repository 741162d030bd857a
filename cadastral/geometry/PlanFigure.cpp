/*
 * Turns a parcel's line list into a local figure of point copies and measures it.
 * ComputePlanFigure first brings bearings and internal angles into agreement, then walks the lines
 * in list order, adding a point copy for a new end and a misclose record where a line meets a
 * known point; the first return to the start spreads its misclose back over the loop. ParcelArea
 * and FigureShapeErrors read the stored copies, so the figure must be computed before them,
 * whereas the centroid and LineComputedMinusObserved work on job coordinates. Line points are
 * passed over in the traverse and placed last.
 */
#include "cadastral/geometry/PlanFigure.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "cadastral/geometry/FigureFit.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Values.h"

namespace cadastral {

namespace {

// One second of arc in radians. BearingsFromAngles spreads no correction when the angle sum is
// within this of zero.
constexpr double kOneSecond = 4.848136811095368e-6;
constexpr double kEarthRadius = 6378160.0;

bool IsLinePoint(const LineRecord* l) { return (l->flags & lineflag::kLinePoint) != 0; }
// Bearings run clockwise from the y axis, so the sine gives x and the cosine y; a quarter turn
// points along +x. BearingOf passes x before y for the same reason.
Vec2 Unit(double bearing) { return {std::sin(bearing), std::cos(bearing)}; }
double BearingOf(Vec2 v) { return GuardedAtan2(v.x, v.y); }
PointRecord* InFigure(const ParcelRecord* p, int32_t number) { return FindPointCopy(p->pointCopies, number); }
Vec2 At(const PointRecord* p) { return {p->x, p->y}; }

const LineRecord* ClosingLine(const ParcelRecord* parcel) {
    const LineRecord* first = parcel->lines;
    for (const LineRecord* l = first; l != nullptr; l = l->next)
        if (l->to == first->from) return l;
    return nullptr;
}

PointRecord* AddFigurePoint(ParcelRecord* parcel, int32_t number, Vec2 at, bool fitPoint) {
    PointRecord r;
    r.number = number;
    r.x = at.x;
    r.y = at.y;
    if (fitPoint) r.flags |= figureflag::kFitPoint;
    return AppendPointCopy(parcel->pointCopies, r);
}

// Appends at the tail, so the list keeps the order in which the traverse met the closures. False
// means that no memory was left and the list is unchanged.
bool AppendClosure(ParcelRecord* parcel, int32_t from, int32_t to, int32_t index, double bearing, double distance,
                   double perimeter) {
    auto* r = new (std::nothrow) MiscloseRecord;
    if (r == nullptr) return false;
    r->from = from;
    r->to = to;
    r->lineIndex = index;
    r->bearing = bearing;
    r->distance = distance;
    r->perimeter = perimeter;
    MiscloseRecord** tail = &parcel->misclose;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = r;
    return true;
}

// The bearing and distance of a line on the grid, from a.
void ReduceLine(bool reduce, Vec2 a, double& bearing, double& distance) {
    if (!reduce) return;
    // The provisional end comes from the unreduced values. Both corrections are taken between a
    // and this end, so it must be fixed before distance is overwritten.
    Vec2 end = PointAlong(a, Unit(bearing), distance);
    distance = ReducedLineDistance(a, end, distance);
    bearing = AzimuthToGridBearing(a, end, bearing);
}

}  // namespace

// Takes the head by reference and leaves it null, so the parcel can start a new list at once and a
// second call does nothing.
void FreeMiscloseRecords(MiscloseRecord*& list) {
    while (list != nullptr) {
        MiscloseRecord* next = list->next;
        delete list;
        list = next;
    }
}

// Adds up the turn from each line to the next, right turns counting positive: bearings 0, 90, 180
// and 270 degrees give 360, hence clockwise. The walk ends at the first return to the start, or at
// a line that does not chain or lacks a value; the turns gathered so far then decide, and a sum of
// zero counts as clockwise.
int ParcelOrientation(const ParcelRecord* parcel) {
    const LineRecord* first = parcel != nullptr ? parcel->lines : nullptr;
    if (first == nullptr) return 1;
    double sum = 0.0;
    int32_t expected = first->from;
    Vec2 v{kUnset, kUnset};
    auto nextLine = [](const LineRecord* l) {
        for (l = l->next; l != nullptr && IsLinePoint(l);) l = l->next;
        return l;
    };
    for (const LineRecord* l = first; l != nullptr; l = nextLine(l)) {
        if (IsLinePoint(l)) continue;
        if (l->from == kNone || l->to == kNone || !IsSet(l->bearing) || !IsSet(l->distance) || l->from != expected)
            break;
        Vec2 u = Unit(l->bearing);
        // The closing line turns into the first one, which completes the circuit. On an open last
        // line v still holds that line's own direction from the step before, so no turn is added.
        if (l->to == first->from)
            v = Unit(first->bearing);
        else if (const LineRecord* n = nextLine(l))
            v = Unit(n->bearing);
        sum -= GuardedAtan2(CrossProduct(u, v), DotProduct(u, v));
        if (l->to == first->from) break;
        expected = l->to;
    }
    return sum < 0 ? 0 : 1;
}

// Looks only at lines ahead of the given one in the list; the first that shares its from point, at
// either end, wins.
const LineRecord* EarlierLineAtPoint(const ParcelRecord* parcel, const LineRecord* line) {
    for (const LineRecord* l = parcel->lines; l != nullptr && l != line; l = l->next)
        if (!IsLinePoint(l) && (l->from == line->from || l->to == line->from)) return l;
    return nullptr;
}

// Gives the direction from the line's from point towards its referenceObject, turning a line
// stored the other way round by half a circle. The walk stops at the line itself, because
// BearingsFromAngles works in list order and has not yet renewed the bearings behind it.
double ReferenceBearing(const ParcelRecord* parcel, const LineRecord* line) {
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (!IsLinePoint(l)) {
            if (l->from == line->from && l->to == line->referenceObject) return l->bearing;
            if (l->from == line->referenceObject && l->to == line->from) return NormalizeAngle(l->bearing + kPi);
        }
        if (l == line) break;
    }
    return kUnset;
}

// Angles are measured from the direction back along the previous line, and those after the first
// line are negative in a clockwise figure. With bearings 0 then 90 degrees the back direction is
// 180, so the second angle is -90. BearingsFromAngles relies on this sign. On result 1 the lines
// already passed keep their new angles.
int AnglesFromBearings(ParcelRecord* parcel) {
    LineRecord* first = parcel != nullptr ? parcel->lines : nullptr;
    if (first == nullptr) return 1;
    bool clockwise = ParcelOrientation(parcel) == 1;
    const LineRecord* closing = ClosingLine(parcel);
    // The closing line reversed points from the start to the last corner, which serves the first
    // line as its backsight. Without a closing line the backsight is zero and the first angle
    // equals the bearing.
    if (closing != nullptr) {
        parcel->backsightBearing = NormalizeAngle(closing->bearing + kPi);
        first->internalAngle = first->bearing - parcel->backsightBearing;
    } else {
        parcel->backsightBearing = 0.0;
        first->internalAngle = first->bearing;
    }
    // Line points carry no bearing: they are passed over.
    const LineRecord* previous = first;
    for (LineRecord* l = first->next; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        if (previous->to == l->from) {
            double back = NormalizeAngle(previous->bearing + kPi);
            l->internalAngle =
                clockwise ? -NormalizeAngle(back - l->bearing) : NormalizeAngle(l->bearing - back);
        } else {
            // A line that does not chain is a branch and is measured from an earlier line at its
            // from point. The far end of that line is kept in referenceObject, where
            // ReferenceBearing looks it up again.
            const LineRecord* e = EarlierLineAtPoint(parcel, l);
            if (e == nullptr) return 1;
            double angle;
            if (e->to == l->from) {
                angle = NormalizeAngle(l->bearing - NormalizeAngle(e->bearing + kPi));
                l->referenceObject = e->from;
            } else {
                angle = NormalizeAngle(l->bearing - e->bearing);
                l->referenceObject = e->to;
            }
            // Branch angles are brought to at most half a turn either way: an earlier line at 30
            // degrees and a branch at 300 give 270, stored as -90.
            if (angle > kPi) angle -= 2.0 * kPi;
            l->internalAngle = angle;
        }
        previous = l;
    }
    return 0;
}

// Works in two passes: the first sums the angles of the loop to find the correction, the second
// carries bearings forward from the backsight. An unset angle ends the second pass with result 0
// and leaves the later bearings as they were.
int BearingsFromAngles(ParcelRecord* parcel) {
    LineRecord* first = parcel != nullptr ? parcel->lines : nullptr;
    if (first == nullptr) return 0;
    double sum = 0.0;
    int n = 0;
    bool reached = false;
    for (const LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        if (!IsSet(l->internalAngle)) break;
        sum += l->internalAngle;
        ++n;
        if (l->to == first->from) {
            reached = true;
            break;
        }
    }
    double c = 0.0;
    // The sum should be (2n - 4) quarter turns with the sign of the angles. Four angles summing to
    // -359°59'40" miss -360° by 20 seconds, so c is -5 seconds for each. An open figure or one
    // with fewer than three lines gets no correction.
    if (reached && n > 2 && std::fabs(sum) > kOneSecond)
        c = ((sum < 0 ? -1.0 : 1.0) * (2.0 * n - 4.0) * kQuarterTurn - sum) / n;
    if (!IsSet(parcel->backsightBearing)) parcel->backsightBearing = kPi;
    bool closed = false;
    const LineRecord* previous = nullptr;
    for (LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        if (!IsSet(l->internalAngle)) return 0;
        if (previous == nullptr) {
            l->bearing = NormalizeAngle(parcel->backsightBearing + l->internalAngle + c);
        } else if (!closed) {
            if (previous->to != l->from) return 1;
            // Adding half a turn gives the back direction from which the angle is measured:
            // bearing 0 and angle -90 degrees lead to 90.
            l->bearing = NormalizeAngle(previous->bearing + l->internalAngle + c + kPi);
        } else if (previous->to == l->from) {
            // Lines after the closure did not enter the angle sum, so they take no share of the
            // correction.
            l->bearing = NormalizeAngle(previous->bearing + l->internalAngle + kPi);
        } else {
            double reference = ReferenceBearing(parcel, l);
            if (!IsSet(reference)) return 1;
            l->bearing = NormalizeAngle(reference + l->internalAngle);
        }
        // Set only after the closing line has its bearing, since that line still belongs to the
        // corrected loop.
        if (!closed && l->to == first->from) closed = true;
        previous = l;
    }
    return 0;
}

// Compares the size of the angle sum with (2n - 4) quarter turns, so the sense of turning does not
// matter. A positive value means the angles are too large. Without a line back to the start the
// result is 1 and value is untouched.
int AngularMisclosePerAngle(const ParcelRecord* parcel, double& value) {
    const LineRecord* first = parcel != nullptr ? parcel->lines : nullptr;
    double sum = 0.0;
    int n = 0;
    for (const LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        sum += l->internalAngle;
        ++n;
        if (l->to == first->from) {
            value = (std::fabs(sum) - (2.0 * n - 4.0) * kQuarterTurn) / n;
            return 0;
        }
    }
    return 1;
}

// Applies the line scale factor, then brings the distance down from the mean control height. That
// height is weighted by inverse squared distance from the line's middle: 100 m at a distance of
// 100 and 400 m at 200 give 160, which shortens 1000 m by about 0.025.
double ReducedLineDistance(Vec2 a, Vec2 b, double distance) {
    double d = JobHasProjection() ? distance * LineScaleFactor(a, b) : distance;
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return d;
    Vec2 mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    double sw = 0.0, swh = 0.0;
    for (const ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
        // Heights outside the open range 0 to 6000 are left out, and the negated comparisons also
        // reject a NaN.
        if (!IsSet(c->z) || !(c->z > 0.0) || !(c->z < 6000.0)) continue;
        // The floor of 1 keeps a control point at the line's middle from causing a division by
        // zero or taking over the mean.
        double s = std::max(PlaneDistance({c->x, c->y}, mid), 1.0);
        double w = 1.0 / (s * s);
        sw += w;
        swh += w * c->z;
    }
    if (sw == 0.0) return d;
    double h = swh / sw;
    return d * kEarthRadius / (kEarthRadius + h);
}

// Discards the old closures and point copies first, so a repeated call replaces the figure. A
// line's from point must already have been reached by an earlier line, which makes the list order
// matter.
int ComputePlanFigure(CadastralJob* job, ParcelRecord* parcel, Vec2 start) {
    SetMiscloseFreer(FreeMiscloseRecords);
    if (parcel == nullptr) return 1;
    FreeMiscloseRecords(parcel->misclose);
    FreePointCopies(parcel->pointCopies);
    LineRecord* first = parcel->lines;
    if (first == nullptr) return 1;
    if (AddFigurePoint(parcel, first->from, start, false) == nullptr) return 1;
    const PlanRecord* plan = parcel->plan;
    // Reduction needs a real grid position; a start with y exactly 0, such as the default origin
    // of ComputePlanFigureAtFirstCorner, switches it off.
    bool reduce = plan != nullptr && (plan->flags & planflag::kTrueMid) != 0 && JobHasProjection() && start.y != 0.0;
    bool angleMode = plan != nullptr && (plan->flags & planflag::kInternalAngles) != 0;
    // The plan flag decides which values lead: angles rewrite the bearings, or bearings rewrite
    // the angles. Either must happen before the traverse reads a bearing.
    if ((angleMode ? BearingsFromAngles(parcel) : AnglesFromBearings(parcel)) != 0) return 1;

    double perimeter = 0.0;
    bool closed = false;
    int32_t k = 0;
    // Line points rest on the lines; the text reader keeps them where they
    // stand, between the lines too.
    for (LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        // Counts from 0 and leaves out line points, so it is not the position in the parcel's full
        // list.
        const int32_t index = k++;
        PointRecord* a = InFigure(parcel, l->from);
        if (a == nullptr || !IsSet(l->bearing) || !IsSet(l->distance)) return 1;
        double b = l->bearing, d = l->distance;
        Vec2 from = At(a);
        ReduceLine(reduce, from, b, d);
        Vec2 end = PointAlong(from, Unit(b), d);
        if (l->to == first->from && !closed) {
            // Computed end less start. The closing line is added to the perimeter first, because
            // the correction is shared over the whole loop.
            Vec2 m{end.x - start.x, end.y - start.y};
            perimeter += d;
            if (!AppendClosure(parcel, l->to, l->to, index, NormalizeAngle(BearingOf(m)), std::hypot(m.x, m.y),
                               perimeter))
                return 1;
            // Compass rule; settled: with reduction the pass uses the reduced
            // distances, like the misclose.
            Vec2 c{m.x / perimeter, m.y / perimeter};
            // Runs the lines again from the corrected corners, so the shares accumulate. With a
            // misclose of 0.04 over 400, lines of 100 move successive corners by 0.01, 0.02 and
            // 0.03, and the closing line takes up the rest. The start is never moved here by a
            // chained loop.
            for (LineRecord* e = first; e != l; e = e->next) {
                if (IsLinePoint(e)) continue;
                PointRecord* ea = InFigure(parcel, e->from);
                PointRecord* eb = InFigure(parcel, e->to);
                if (ea == nullptr || eb == nullptr) return 1;
                double eb_ = e->bearing, ed = e->distance;
                ReduceLine(reduce, At(ea), eb_, ed);
                Vec2 to = PointAlong(At(ea), Unit(eb_), ed);
                eb->x = to.x - c.x * ed;
                eb->y = to.y - c.y * ed;
            }
            closed = true;
            // Skips the code below because the closing line is already in the perimeter and its
            // end already has a point copy.
            continue;
        }
        // A known point stays where it is and only the gap is recorded, here from the computed end
        // to the point, the reverse of the sense used for the loop closure.
        if (PointRecord* known = InFigure(parcel, l->to)) {
            Vec2 m{known->x - end.x, known->y - end.y};
            if (!AppendClosure(parcel, a->number, l->to, index, BearingOf(m), std::hypot(m.x, m.y), kUnset)) return 1;
        } else if (AddFigurePoint(parcel, l->to, end, true) == nullptr) {
            return 1;
        }
        perimeter += d;
    }

    // Line points wait until the corners have been adjusted, so that they fall on the final lines.
    for (LineRecord* l = first; l != nullptr; l = l->next) {
        if (!IsLinePoint(l)) continue;
        PointRecord* ja = GetPoint(job, l->from);
        PointRecord* jb = GetPoint(job, l->to);
        PointRecord* jc = GetPoint(job, l->linePoint);
        if (ja == nullptr || jb == nullptr || jc == nullptr) continue;
        double ab = PlaneDistance(At(ja), At(jb));
        // The position along the line is a ratio from job coordinates: 50 of 200 gives 0.25, which
        // is 49.9 on a figure line of 199.6. Ends that coincide in the job put the point at the to
        // end.
        double t = ab == 0.0 ? 1.0 : PlaneDistance(At(ja), At(jc)) / ab;
        PointRecord* fa = InFigure(parcel, l->from);
        PointRecord* fb = InFigure(parcel, l->to);
        Vec2 at{kUnset, kUnset};
        if (fa != nullptr && fb != nullptr) {
            Vec2 u;
            double len;
            BearingDistance(At(fa), At(fb), u, len);
            at = PointAlong(At(fa), u, t * len);
        } else if (fa != nullptr) {
            // With only the from end in the figure the point takes that position; without it the
            // copy is added with unset coordinates.
            at = At(fa);
        }
        if (AddFigurePoint(parcel, l->linePoint, at, true) == nullptr) return 1;
    }
    return 0;
}

// A joined parcel starts at the job coordinates of its first corner. One not joined starts at the
// job's first point, or at the origin when there is none.
int ComputePlanFigureAtFirstCorner(ParcelRecord* parcel) {
    CadastralJob* job = CurrentJob();
    if (parcel == nullptr) return 1;
    Vec2 start{0.0, 0.0};
    if ((parcel->flags & parcelflag::kJoined) != 0) {
        if (parcel->lines == nullptr) return 0;
        PointRecord* p = GetPoint(job, parcel->lines->from);
        if (p == nullptr) return 1;
        start = At(p);
    } else if (PointRecord* p = FirstPointOfJob(job)) {
        start = At(p);
    }
    ComputePlanFigure(job, parcel, start);
    return 0;
}

// Sums signed trapezoids under the chords and takes the absolute value, then adds or removes the
// circular segments. Corners come from the point copies, not from the job.
double ParcelArea(const ParcelRecord* parcel) {
    if (parcel == nullptr || parcel->pointCopies == nullptr) return 0.0;
    const LineRecord* first = parcel->lines;
    Vec2 origin = At(parcel->pointCopies);
    double sum1 = 0.0, sum2 = 0.0;
    for (const LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        const PointRecord* f = InFigure(parcel, l->from);
        const PointRecord* t = InFigure(parcel, l->to);
        if (f == nullptr || t == nullptr) return kUnset;
        sum1 += (f->x - t->x) * (t->y + f->y) * 0.5;
        if (IsSet(l->radius)) {
            double r = std::fabs(l->radius);
            double chord = PlaneDistance(At(f), At(t));
            // The radius must exceed half the chord for a centre off the chord to exist, and a
            // zero chord has no normal direction.
            if (!(2.0 * r > chord) || chord == 0.0) return kUnset;
            Vec2 mid{(f->x + t->x) * 0.5, (f->y + t->y) * 0.5};
            double h = std::sqrt(r * r - chord * chord * 0.25);
            Vec2 n{-(t->y - f->y) / chord, (t->x - f->x) / chord};
            Vec2 c1 = PointAlong(mid, n, h), c2 = PointAlong(mid, n, -h);
            Vec2 c = PlaneDistance(c1, origin) <= PlaneDistance(c2, origin) ? c1 : c2;
            Vec2 ut, uf;
            double dt, df;
            BearingDistance(c, At(t), ut, dt);
            BearingDistance(c, At(f), uf, df);
            double sinTheta = CrossProduct(ut, uf);
            double theta = std::fabs(GuardedAtan2(sinTheta, DotProduct(ut, uf)));
            // Sector less triangle: a radius of 10 on a chord of 10 gives a 60 degree angle and a
            // segment of about 9.06.
            double segment = (theta * r * r - std::fabs(sinTheta) * r * r) * 0.5;
            sum2 += l->radius >= 0 ? -segment : segment;
        }
        // A positive radius adds its segment in a clockwise figure and removes it in a
        // counter-clockwise one; a negative radius does the opposite.
        if (l->to == first->from)
            return ParcelOrientation(parcel) == 1 ? std::fabs(sum1) - sum2 : std::fabs(sum1) + sum2;
    }
    return 0.0;
}

// Weights the centroid of the trapezoid under each edge by twice its signed area, x against one
// axis and y against the other. The two area sums differ in sign, so each coordinate is divided by
// its own. After a missing corner, centroid holds only a partial sum.
int ComputeParcelCentroid(CadastralJob* job, const ParcelRecord* parcel, Vec2& centroid) {
    centroid = {0.0, 0.0};
    if (parcel == nullptr) return 1;
    const LineRecord* first = parcel->lines;
    double sa = 0.0, sb = 0.0;
    for (const LineRecord* l = first; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        const PointRecord* p1 = GetPoint(job, l->from);
        const PointRecord* p2 = GetPoint(job, l->to);
        if (p1 == nullptr || p2 == nullptr) return 1;
        double dx = p2->x - p1->x, dy = p2->y - p1->y, sx = p1->x + p2->x, sy = p1->y + p2->y;
        double a = sy * dx, b = sx * dy;
        // An edge whose y values cancel would divide by zero here, so its term is dropped.
        double cx = std::fabs(sy) > 0.001 ? p1->x + (sy + p2->y) * dx / (3.0 * sy) : 0.0;
        double cy = std::fabs(sx) > 0.001 ? p1->y + (sx + p2->x) * dy / (3.0 * sx) : 0.0;
        centroid.x += cx * a;
        centroid.y += cy * b;
        sa += a;
        sb += b;
        if (l->to == first->from) break;
    }
    if (std::fabs(sa) < 0.001) sa = 0.001;
    if (std::fabs(sb) < 0.001) sb = 0.001;
    centroid = {centroid.x / sa, centroid.y / sb};
    return 0;
}

// Fits the figure to the job and takes the spread of the remaining differences at the to ends of
// the lines. A parcel not joined has nothing to compare with and reports zero errors.
int FigureShapeErrors(ParcelRecord* parcel, double& east, double& north) {
    if (parcel == nullptr || parcel->pointCopies == nullptr) return 1;
    if ((parcel->flags & parcelflag::kJoined) == 0) {
        east = north = 0.0;
        return 0;
    }
    CadastralJob* job = CurrentJob();
    PlaneTransform m;
    double residual;
    if (FitFigureToJob(job, parcel->pointCopies, m, residual) != 0) return 1;
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePoint(l)) continue;
        const PointRecord* f = InFigure(parcel, l->to);
        const PointRecord* j = GetPoint(job, l->to);
        if (f == nullptr || j == nullptr) continue;
        Vec2 fitted = ApplyTransform(At(f), m);
        sx += (j->x - fitted.x) * (j->x - fitted.x);
        sy += (j->y - fitted.y) * (j->y - fitted.y);
        ++n;
    }
    // The divisor is one less than the number of ends compared: squares summing to 0.0012 over
    // four ends give 0.02.
    double f = 1.0 / (n - 1);
    east = std::sqrt(f * sx);
    north = std::sqrt(f * sy);
    // A fit on one point has no spread: not a finite value, so unset.
    if (!std::isfinite(east)) east = kUnset;
    if (!std::isfinite(north)) north = kUnset;
    return 0;
}

}  // namespace cadastral

namespace cadastral {

int LineComputedMinusObserved(const ParcelRecord* parcel, const LineRecord* line, double& value) {
    if (parcel == nullptr || !(parcel->flags & parcelflag::kJoined)) return 1;
    if (line == nullptr || (line->flags & lineflag::kLinePoint)) return 2;
    double fx, fy, fz, tx, ty, tz;
    if (GetPointXYZ(line->from, fx, fy, fz) != 0 || !IsSet(fx) || !IsSet(fy)) return 3;
    if (GetPointXYZ(line->to, tx, ty, tz) != 0 || !IsSet(tx) || !IsSet(ty)) return 4;
    const Vec2 a{fx, fy}, b{tx, ty};
    const double d = PlaneDistance(a, b);
    if (d < 0.001) return 5;
    // Positive when the coordinates lie further apart than the reduced plan distance; 100.02
    // against 100.00 gives 0.02. With a nonzero result value is not written.
    value = d - ReducedLineDistance(a, b, line->distance);
    return 0;
}

}  // namespace cadastral
