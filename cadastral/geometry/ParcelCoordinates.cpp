/*
 * Turns bearings, distances and radii of parcel lines into point coordinates and back, and keeps
 * curve centres consistent with them. Bearings run clockwise from the y axis, and a positive
 * radius puts the centre to the right of from -> to; every construction here rests on these two
 * conventions. PropagateCoordinates rebuilds the job's points from the lines, CompleteParcel first
 * solves missing dimensions and then calls it, and the radial line functions work from
 * CurveCentre. The averaging functions merge points and then move the survivor. Points are shared
 * through the job by number, so a merge or move affects the lines of other parcels that name the
 * same number.
 */
#include "cadastral/geometry/ParcelCoordinates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Units.h"

namespace cadastral {

namespace {
constexpr int kMaxPasses = 500;
constexpr double kCentreSnap = 0.05;

// Sine comes first because bearing 0 points along +y: bearing pi/2 gives (1, 0). BearingOf is the
// inverse and passes x before y for the same reason.
Vec2 Unit(double bearing) { return Vec2{std::sin(bearing), std::cos(bearing)}; }
double BearingOf(Vec2 v) { return GuardedAtan2(v.x, v.y); }
bool IsJoined(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }
// A line-point line does not count as a curve even when its radius is set.
bool IsCurve(const LineRecord* l) { return !IsLinePointLine(l) && IsSet(l->radius); }

// On failure the output keeps its old value; SolveMissingDimensions relies on this to fall back on
// (0, 0).
bool Position(CadastralJob* job, int32_t number, Vec2& at) {
    PointRecord* p = GetPoint(job, number);
    if (p == nullptr || !IsSet(p->x) || !IsSet(p->y)) return false;
    at = Vec2{p->x, p->y};
    return true;
}

// The plan's flag decides which of the two is the source: with internal angles the bearings are
// overwritten, otherwise the angles are.
void ToAnglesOrBearings(ParcelRecord* p) {
    if (p->plan != nullptr && (p->plan->flags & planflag::kInternalAngles) != 0)
        BearingsFromAngles(p);
    else
        AnglesFromBearings(p);
}

// The vector must run from the line's start to the centre, as it alone supplies bearing and
// distance; no coordinates are looked up.
void AppendRadial(ParcelRecord* parcel, int32_t from, int32_t centre, Vec2 v) {
    LineRecord l;
    l.from = from;
    l.to = centre;
    l.bearing = NormalizeAngle(BearingOf(v));
    l.distance = std::hypot(v.x, v.y);
    // Category 4 is what MarkCentrePoints skips when it marks line ends. Without it a radial line
    // would make its own centre look like an ordinary corner.
    l.category = 4;
    AppendLineCopy(parcel, l);
}
}  // namespace

// Moves an existing point, keeping its z, or inserts a new one flagged as in use. Only a moved
// point receives kMark. The result is 1 only when the insertion fails.
int SetJobPoint(CadastralJob* job, int32_t number, Vec2 at) {
    if (PointRecord* p = GetPoint(job, number)) {
        SetPointCoordinates(job, number, at.x, at.y, p->z);
        p->flags |= pointflag::kMark;
        return 0;
    }
    PointRecord r;
    r.number = number;
    r.x = at.x;
    r.y = at.y;
    r.flags |= pointflag::kInUse;
    return InsertPointInJob(job, r) != nullptr ? 0 : 1;
}

// The centre lies on the perpendicular through the chord's middle, at height h = sqrt(r^2 -
// (chord/2)^2). For a = (0, 0), b = (0, 6) and radius 5, h is 4 and the centre (4, 3); radius -5
// gives (-4, 3). On a result of 1 the centre is left untouched.
int CurveCentre(Vec2 a, Vec2 b, double radius, Vec2& centre) {
    double chord = PlaneDistance(a, b);
    double r = std::fabs(radius);
    // A chord longer than the diameter has no circle. The negated comparison also turns away a NaN
    // radius or chord.
    if (chord == 0.0 || !(2.0 * r >= chord)) return 1;
    Vec2 mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    // When the chord equals the diameter, rounding can push the difference just below zero, and
    // the square root would then be NaN.
    double h = std::sqrt(std::fmax(r * r - chord * chord * 0.25, 0.0));
    // Right of the direction a->b is (dy, -dx).
    Vec2 right{(b.y - a.y) / chord, -(b.x - a.x) / chord};
    centre = PointAlong(mid, right, radius >= 0.0 ? h : -h);
    return 0;
}

// Discards the job's used points and rebuilds them by walking the lines from a single seed at (0,
// 0), so former positions and heights are lost. Returns 1 for a null job, no lines or a seed that
// cannot be stored, and 3 when a later point cannot be stored. A result of 0 does not promise that
// every point was placed: lines that do not connect to the seed, or lack dimensions, may leave
// points out.
int PropagateCoordinates(CadastralJob* job) {
    if (job == nullptr) return 1;
    // Centre points without a number are numbered from here up, above the highest number the
    // parcels use, so they do not take over a corner.
    int32_t next = HighestParcelPointNumber(job) + 1;
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) ToAnglesOrBearings(p);
    {
        // The numbers are gathered before anything is removed, so the walk over the used points is
        // finished when the first one goes.
        std::vector<int32_t> numbers;
        int32_t n = 0;
        for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) numbers.push_back(n);
        for (int32_t number : numbers) RemovePoint(job, number);
    }
    bool anyLines = false, placed = false;
    // A line can be placed only once one of its ends is known, and that end may come from a line
    // or parcel later in the list. Passes therefore repeat until none leaves a line open; the
    // limit ends the loop when some line can never be resolved.
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool unresolved = false;
        for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
            if (p->lines == nullptr) continue;
            anyLines = true;
            if (!placed) {
                if (SetJobPoint(job, p->lines->from, Vec2{0.0, 0.0}) != 0) return 1;
                placed = true;
            }
            for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
                Vec2 f, t;
                bool hasF = Position(job, l->from, f), hasT = Position(job, l->to, t);
                const bool dims = IsSet(l->bearing) && IsSet(l->distance);
                if (!hasF && hasT) {
                    if (!dims) {
                        // With one end known, the line carries the position to the other: forwards
                        // along its bearing, or from the to point along the bearing turned by pi.
                        // Both need bearing and distance.
                        unresolved = true;
                    } else if (SetJobPoint(job, l->from, PointAlong(t, Unit(NormalizeAngle(l->bearing + kPi)), l->distance)) != 0) {
                        return 3;
                    }
                } else if (hasF && !hasT) {
                    if (!dims) {
                        unresolved = true;
                    } else if (SetJobPoint(job, l->to, PointAlong(f, Unit(l->bearing), l->distance)) != 0) {
                        return 3;
                    }
                } else if (!hasF && !hasT) {
                    unresolved = true;
                }
                // The positions are read again because the step above may just have placed one of
                // the ends. A centre that already has a point is not computed again, so curves
                // sharing a centre number take it from the first one resolved.
                if (IsCurve(l) && Position(job, l->from, f) && Position(job, l->to, t) &&
                    (l->centrePoint < 1 || GetPoint(job, l->centrePoint) == nullptr)) {
                    Vec2 c;
                    if (CurveCentre(f, t, l->radius, c) == 0) {
                        if (l->centrePoint < 1) l->centrePoint = next++;
                        if (SetJobPoint(job, l->centrePoint, c) != 0) return 3;
                    }
                }
            }
            // The flag covers the whole pass, not just this parcel: after an open line, later
            // parcels also wait for their centroid until a pass in which nothing before them is
            // open.
            if (!unresolved) {
                Vec2 centroid;
                if (ComputeParcelCentroid(job, p, centroid) == 0) {
                    p->centroidX = centroid.x;
                    p->centroidY = centroid.y;
                }
            }
        }
        if (!unresolved) break;
    }
    return anyLines ? 0 : 1;
}

// Works without job points, for parcels that are not joined: each curve starts at a local (0, 0),
// which is enough because a radial line needs only the vector to the centre. Curves must already
// have a centre number. Joined or null parcels give 1.
int AddRadialLinesLocal(ParcelRecord* parcel) {
    if (parcel == nullptr || IsJoined(parcel)) return 1;
    RemoveRadialLines(parcel);
    // The curves are collected first because AppendRadial adds lines to the same parcel while they
    // are being handled.
    std::vector<LineRecord*> curves;
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next)
        if (IsCurve(l) && l->centrePoint > 0 && IsSet(l->bearing) && IsSet(l->distance)) curves.push_back(l);
    for (LineRecord* l : curves) {
        Vec2 s{0.0, 0.0}, e = PointAlong(s, Unit(l->bearing), l->distance), c;
        if (CurveCentre(s, e, l->radius, c) != 0) continue;
        AppendRadial(parcel, l->from, l->centrePoint, Vec2{c.x - s.x, c.y - s.y});
        AppendRadial(parcel, l->to, l->centrePoint, Vec2{c.x - e.x, c.y - e.y});
    }
    return 0;
}

// Joined parcels use job coordinates for the start of each curve and may gain new centre points;
// others are passed to AddRadialLinesLocal. The result is 0 in every case, even when a curve is
// skipped.
int AddRadialLines(CadastralJob* job, ParcelRecord* parcel) {
    if (parcel == nullptr) return 0;
    if (!IsJoined(parcel)) {
        AddRadialLinesLocal(parcel);
        return 0;
    }
    RemoveRadialLines(parcel);
    std::vector<LineRecord*> curves;
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next)
        if (IsCurve(l) && IsSet(l->bearing) && IsSet(l->distance)) curves.push_back(l);
    for (LineRecord* l : curves) {
        Vec2 s;
        if (!Position(job, l->from, s)) continue;
        Vec2 e = PointAlong(s, Unit(l->bearing), l->distance), c;
        if (CurveCentre(s, e, l->radius, c) != 0) continue;
        int32_t centre = kNone;
        // FindNearestPoint takes no job and searches the current one, so the job is switched for
        // the call and the caller's current job is put back at once.
        CadastralJob* previous = SetCurrentJob(job);
        PointRecord* near = FindNearestPoint(c.x, c.y, kCentreSnap);
        SetCurrentJob(previous);
        // A point within the snap distance of the computed centre is reused, so adjoining curves
        // with nearly the same centre share one point instead of each creating their own.
        if (near != nullptr) {
            centre = near->number;
        } else {
            centre = 1;
            // Without a number or room for a point the remaining curves get no radial lines; those
            // already added stay.
            if (FindFreePointNumber(job, centre) != 0 || SetJobPoint(job, centre, c) != 0) break;
        }
        l->centrePoint = centre;
        AppendRadial(parcel, l->from, centre, Vec2{c.x - s.x, c.y - s.y});
        AppendRadial(parcel, l->to, centre, Vec2{c.x - e.x, c.y - e.y});
    }
    return 0;
}

// A centre gets kCentrePoint only if no ordinary line ends on it. kMark serves as scratch for that
// test, so all marks are cleared before and after, including those set by SetJobPoint.
void MarkCentrePoints(CadastralJob* job) {
    if (job == nullptr) return;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n))
        p->flags &= ~(pointflag::kMark | pointflag::kCentrePoint);
    // Ends must be marked across all parcels before any centre is judged, since a centre in one
    // parcel may be a corner in another.
    for (ParcelRecord* q = job->parcels(); q != nullptr; q = q->next)
        for (const LineRecord* l = q->lines; l != nullptr; l = l->next)
            if (!IsLinePointLine(l) && l->category != 4) {
                if (PointRecord* p = GetPoint(job, l->from)) p->flags |= pointflag::kMark;
                if (PointRecord* p = GetPoint(job, l->to)) p->flags |= pointflag::kMark;
            }
    for (ParcelRecord* q = job->parcels(); q != nullptr; q = q->next)
        for (const LineRecord* l = q->lines; l != nullptr; l = l->next)
            if (!IsLinePointLine(l))
                if (PointRecord* c = l->centrePoint > 0 ? GetPoint(job, l->centrePoint) : nullptr) {
                    if ((c->flags & pointflag::kMark) != 0)
                        c->flags &= ~pointflag::kCentrePoint;
                    else
                        c->flags |= pointflag::kCentrePoint;
                }
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) p->flags &= ~pointflag::kMark;
}

// Finds up to two missing values in the loop that starts at the first line, using the condition
// that its sides add up to zero. Returns 1 when the loop does not close, a point number is below
// 1, more than two values are missing or the geometry has no solution.
int SolveMissingDimensions(CadastralJob* job, ParcelRecord* parcel) {
    if (parcel == nullptr || parcel->lines == nullptr) return 1;
    Vec2 start{0.0, 0.0};
    // Only differences from the start enter the equations, so (0, 0) serves when none of these
    // numbers has a position.
    for (int32_t n = 0; n <= 99; ++n)
        if (Position(job, n, start)) break;
    const Vec2 origin = start;
    std::vector<LineRecord*> lines;
    const int32_t first = parcel->lines->from;
    bool closed = false;
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (l->from < 1 || l->to < 1) return 1;
        lines.push_back(l);
        // The loop ends at the first line that returns to the starting point; lines after it are
        // neither counted nor solved.
        if (l->to == first) {
            closed = true;
            break;
        }
    }
    if (!closed) return 1;
    int mb = 0, md = 0;
    Vec2 p = start;
    for (LineRecord* l : lines) {
        mb += IsSet(l->bearing) ? 0 : 1;
        md += IsSet(l->distance) ? 0 : 1;
        // Sides with both values are summed regardless of their place in the loop, since the order
        // of vectors does not change their sum. What is left from p back to start must be covered
        // by the incomplete sides.
        if (IsSet(l->bearing) && IsSet(l->distance)) p = PointAlong(p, Unit(l->bearing), l->distance);
    }
    if (mb + md > 2) return 1;
    Vec2 m{start.x - p.x, start.y - p.y};
    double length = std::hypot(m.x, m.y), beta = BearingOf(m);
    if (mb < 2 && md < 2) {
        for (LineRecord* l : lines) {
            // A side missing both values takes the whole remaining vector.
            if (!IsSet(l->bearing) && !IsSet(l->distance)) {
                l->bearing = beta;
                l->distance = length;
            } else if (IsSet(l->bearing) && !IsSet(l->distance)) {
                Vec2 u = Unit(l->bearing);
                // A side with a known bearing takes the part of the remaining vector that lies
                // along it: for (0, 50) and bearing 0 the distance is 50. The sign is kept, so a
                // remainder pointing the other way gives a negative distance.
                double d = DotProduct(m, u);
                l->distance = d;
                m = Vec2{m.x - d * u.x, m.y - d * u.y};
                beta = BearingOf(m);
            }
        }
        for (LineRecord* l : lines)
            if (!IsSet(l->bearing)) l->bearing = beta;
        return 0;
    }
    std::vector<LineRecord*> open;
    if (mb == 2) {
        for (LineRecord* l : lines)
            if (!IsSet(l->bearing)) open.push_back(l);
        // Both distances are set here, because two missing bearings already use up the allowance
        // of two.
        double d1 = open[0]->distance, d2 = open[1]->distance;
        double d = PlaneDistance(p, start);
        // Circles of radius d1 about p and d2 about start must meet. They do not when the gap
        // exceeds the sum or falls short of the difference of the radii, and coinciding centres
        // leave the direction undefined.
        if (d == 0.0 || d > d1 + d2 || d < std::fabs(d1 - d2)) return 1;
        // The distance from p, towards start, to the foot of the corner. With d1 = 3, d2 = 4 and d
        // = 5, a is 1.8 and the height h is 2.4.
        double a = (d1 * d1 - d2 * d2 + d * d) / (2.0 * d);
        double h = std::sqrt(std::fmax(d1 * d1 - a * a, 0.0));
        Vec2 u{(start.x - p.x) / d, (start.y - p.y) / d};
        Vec2 base = PointAlong(p, u, a);
        Vec2 x1 = PointAlong(base, Vec2{-u.y, u.x}, h), x2 = PointAlong(base, Vec2{u.y, -u.x}, h);
        Vec2 x = PlaneDistance(x1, origin) <= PlaneDistance(x2, origin) ? x1 : x2;
        open[0]->bearing = BearingOf(Vec2{x.x - p.x, x.y - p.y});
        open[1]->bearing = BearingOf(Vec2{start.x - x.x, start.y - x.y});
        return 0;
    }
    if (md == 2) {
        for (LineRecord* l : lines)
            if (!IsSet(l->distance)) open.push_back(l);
        Vec2 x;
        // The first open side leaves p and the second runs into start, so their common corner is
        // where the two bearing lines cross. Lines that do not meet give 1.
        if (IntersectLines(p, Unit(open[0]->bearing), start, Unit(open[1]->bearing), x) == 0) return 1;
        open[0]->distance = PlaneDistance(x, p);
        open[1]->distance = PlaneDistance(start, x);
        return 0;
    }
    return 1;
}

int CompleteParcel(CadastralJob* job, ParcelRecord* parcel) {
    int r = SolveMissingDimensions(job, parcel);
    if (parcel == nullptr) return r;
    // The angles must be renewed before the coordinates: for a plan with internal angles
    // PropagateCoordinates derives bearings from angles, and stale angles would overwrite the
    // bearings just solved.
    AnglesFromBearings(parcel);
    if (r == 0) {
        PropagateCoordinates(job);
        // Lines outside the solved loop may still lack values; they are read off the coordinates
        // wherever both ends have been placed.
        for (LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
            Vec2 f, t;
            if (!Position(job, l->from, f) || !Position(job, l->to, t)) continue;
            if (!IsSet(l->bearing)) l->bearing = BearingOf(Vec2{t.x - f.x, t.y - f.y});
            if (!IsSet(l->distance)) l->distance = PlaneDistance(f, t);
        }
    }
    return r;
}

// Expects the arc length in distance and replaces it by the chord, with the chord's bearing, so it
// must run once per line. With tangent 0, radius 100 and arc 157.08 the half angle is 0.7854,
// giving bearing pi/4 and chord 141.42. A negative radius turns the bearing left while the chord
// stays positive.
int ArcToChord(double tangent, LineRecord* line, const LineRecord* previous) {
    if (line == nullptr || !IsSet(line->radius) || !IsSet(line->distance) || line->radius == 0.0) return 1;
    double t = tangent;
    // Without a given tangent, the previous curve's exit tangent is its chord bearing plus half
    // its central angle. The previous line must therefore already hold its chord. Clamping keeps
    // asin defined when rounding makes the chord slightly longer than the diameter.
    if (!IsSet(t) && previous != nullptr && IsSet(previous->radius) && IsSet(previous->bearing) &&
        IsSet(previous->distance) && previous->radius != 0.0)
        t = NormalizeAngle(previous->bearing + std::asin(std::fmax(-1.0, std::fmin(1.0, previous->distance / (2.0 * previous->radius)))));
    // A straight previous line passes on its own bearing as the tangent.
    if (!IsSet(t) && previous != nullptr && IsSet(previous->bearing)) t = previous->bearing;
    if (!IsSet(t)) return 1;
    double half = line->distance / line->radius * 0.5;
    line->bearing = NormalizeAngle(t + half);
    line->distance = 2.0 * std::sin(half) * line->radius;
    return 0;
}

// Going from a unit of 0.3048 m to one of 1 m turns 100 into 30.48. The plan's distanceUnit is
// read but not changed here, so a second call scales again unless it is updated in between.
void RescaleParcelDistances(ParcelRecord* parcel, char16_t letter) {
    if (parcel == nullptr) return;
    char16_t from = parcel->plan != nullptr ? parcel->plan->distanceUnit : u'M';
    double factor = MetresPerUnit(from) / MetresPerUnit(letter);
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePointLine(l)) continue;
        if (IsSet(l->distance)) l->distance *= factor;
        if (IsSet(l->radius)) l->radius *= factor;
    }
}

// Merges into the first used point strictly inside the box those others that lie closer to it than
// the tolerance. Closeness is measured to that point only, so two other points near each other are
// not merged with one another.
int MeanClosePoints(CadastralJob* job, Vec2 lowerLeft, Vec2 upperRight, double tolerance, char16_t* message,
                    std::size_t room) {
    if (job == nullptr) return 0;
    std::vector<int32_t> inside;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n))
        if (p->x > lowerLeft.x && p->x < upperRight.x && p->y > lowerLeft.y && p->y < upperRight.y) inside.push_back(n);
    if (inside.size() < 2) return 0;
    const int32_t kept = inside[0];
    PointRecord* k = GetPoint(job, kept);
    // The kept point moves to the mean of itself and the points merged into
    // it; points of the box that stay apart do not pull it.
    double sx = k->x, sy = k->y;
    int merged = 0;
    for (std::size_t i = 1; i < inside.size(); ++i) {
        PointRecord* q = GetPoint(job, inside[i]);
        // Both records are fetched afresh each round, because a merge in the round before may have
        // changed the point store.
        k = GetPoint(job, kept);
        if (q == nullptr || k == nullptr || !IsSet(q->x) || !IsSet(k->x)) continue;
        if (PlaneDistance(Vec2{k->x, k->y}, Vec2{q->x, q->y}) >= tolerance) continue;
        // The coordinates are saved before the merge, after which q may no longer be valid.
        double qx = q->x, qy = q->y;
        int answer = MergeTwoPoints(job, kept, inside[i], message, room);
        // A failed or refused merge ends the work at once: earlier merges stand, but the kept
        // point is not moved to the mean.
        if (answer != 0) return answer;
        sx += qx, sy += qy;
        ++merged;
    }
    if (merged > 0) SetJobPoint(job, kept, Vec2{sx / (merged + 1), sy / (merged + 1)});
    return 0;
}


// Least squares circle through three or more points. The equation is linear in D, E and F, so a 3
// by 3 system solved by Cholesky factors suffices. For (1, 0), (0, 1), (-1, 0) and (0, -1) the
// solution is D = E = 0 and F = -1, giving centre (0, 0) and radius 1. Centre and radius are
// written only on success.
int FitCircle(const Vec2* points, std::size_t count, Vec2& centre, double& radius) {
    if (points == nullptr || count < 3) return 1;
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < count; ++i) mx += points[i].x, my += points[i].y;
    // Subtracting the mean keeps the squares small; large plan coordinates would otherwise swamp
    // the differences that define the circle.
    mx /= static_cast<double>(count), my /= static_cast<double>(count);
    // Normal equations of x^2 + y^2 + D x + E y + F = 0 over the centred points.
    double a[3][3] = {}, b[3] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const double row[3] = {points[i].x - mx, points[i].y - my, 1.0};
        const double rhs = -(row[0] * row[0] + row[1] * row[1]);
        for (int r = 0; r < 3; ++r) {
            b[r] += row[r] * rhs;
            for (int c = 0; c < 3; ++c) a[r][c] += row[r] * row[c];
        }
    }
    const double scale = a[0][0] + a[1][1] + a[2][2];
    double l[3][3] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c <= r; ++c) {
            double s = a[r][c];
            for (int k = 0; k < c; ++k) s -= l[r][k] * l[c][k];
            if (r == c) {
                // A vanishing pivot means the points lie on one line or coincide, so no single
                // circle fits. The limit scales with the matrix, and the negated test also catches
                // NaN.
                if (!(s > 1e-12 * scale)) return 1;
                l[r][r] = std::sqrt(s);
            } else {
                l[r][c] = s / l[c][c];
            }
        }
    }
    double y[3], x[3];
    for (int r = 0; r < 3; ++r) {
        double s = b[r];
        for (int k = 0; k < r; ++k) s -= l[r][k] * y[k];
        y[r] = s / l[r][r];
    }
    for (int r = 2; r >= 0; --r) {
        double s = y[r];
        // The indices are swapped because this step solves with the transpose of the lower factor.
        for (int k = r + 1; k < 3; ++k) s -= l[k][r] * x[k];
        x[r] = s / l[r][r];
    }
    // Radius squared is (D^2 + E^2)/4 - F, and the centre is (-D/2, -E/2) shifted back by the
    // mean.
    const double squared = (x[0] * x[0] + x[1] * x[1]) * 0.25 - x[2];
    if (!(squared > 0.0) || !std::isfinite(squared)) return 1;
    centre = Vec2{mx - x[0] * 0.5, my - x[1] * 0.5};
    radius = std::sqrt(squared);
    return 0;
}

namespace {

struct CentredArc {
    ParcelRecord* parcel;
    LineRecord* line;
};

bool Holds(const std::vector<int32_t>& numbers, int32_t n) {
    for (int32_t m : numbers)
        if (m == n) return true;
    return false;
}

// Merges every other centre into the first and moves it to the location.
void GatherCentres(CadastralJob* job, const std::vector<int32_t>& centres, Vec2 at) {
    // The list must not be empty, as its first entry is the survivor; both callers check this.
    for (std::size_t i = 1; i < centres.size(); ++i) MergeTwoPoints(job, centres[0], centres[i], nullptr, 0);
    if (PointRecord* c = GetPoint(job, centres[0])) SetPointCoordinates(job, centres[0], at.x, at.y, c->z);
}

// Radial lines from the ends of every curve of the parcel to its centre, on
// the job's present coordinates.
void RenewRadialLines(CadastralJob* job, ParcelRecord* parcel) {
    RemoveRadialLines(parcel);
    std::vector<LineRecord*> curves;
    // Wider than IsCurve: a line with a centre number but no radius also gets radial lines, since
    // only positions are used.
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next)
        if (!IsLinePointLine(l) && (IsSet(l->radius) || l->centrePoint > 0)) curves.push_back(l);
    for (LineRecord* l : curves) {
        Vec2 f, t, c;
        if (!Position(job, l->from, f) || !Position(job, l->to, t) || !Position(job, l->centrePoint, c)) continue;
        AppendRadial(parcel, l->from, l->centrePoint, Vec2{c.x - f.x, c.y - f.y});
        AppendRadial(parcel, l->to, l->centrePoint, Vec2{c.x - t.x, c.y - t.y});
    }
}

}  // namespace

// Averages curve centres inside the box. Arcs are grouped into runs linked by shared ends; each
// run is fitted with one circle, its centres are merged at the fitted centre and its radii
// replaced. Once fewer than four arcs remain, their centres are simply averaged and the radii
// stay.
int MeanCurveCentres(CadastralJob* job, Vec2 lowerLeft, Vec2 upperRight) {
    if (job == nullptr) return 0;
    std::vector<int32_t> inside;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n))
        if (p->x > lowerLeft.x && p->x < upperRight.x && p->y > lowerLeft.y && p->y < upperRight.y) inside.push_back(n);
    // The binary search below needs the numbers in ascending order.
    std::sort(inside.begin(), inside.end());
    // Only joined parcels name job points; a centre that no line uses drops out.
    std::vector<CentredArc> remaining;
    std::vector<ParcelRecord*> parcels;
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (IsLinePointLine(l) || l->centrePoint < 1 ||
                !std::binary_search(inside.begin(), inside.end(), l->centrePoint))
                continue;
            // A flag left over from earlier work would make the grouping below take this arc for
            // part of the first run.
            l->flags &= ~lineflag::kChain;
            remaining.push_back({p, l});
            // A parcel's lines are visited together, so comparing with the last entry is enough to
            // list it once.
            if (parcels.empty() || parcels.back() != p) parcels.push_back(p);
        }
    }
    while (!remaining.empty()) {
        if (remaining.size() < 4) {
            std::vector<int32_t> centres;
            Vec2 sum{0.0, 0.0};
            for (const CentredArc& a : remaining) {
                Vec2 c;
                // Each centre counts once in the mean, however many arcs use it.
                if (Holds(centres, a.line->centrePoint) || !Position(job, a.line->centrePoint, c)) continue;
                centres.push_back(a.line->centrePoint);
                sum = Vec2{sum.x + c.x, sum.y + c.y};
            }
            if (!centres.empty()) {
                const double k = static_cast<double>(centres.size());
                GatherCentres(job, centres, Vec2{sum.x / k, sum.y / k});
            }
            break;
        }
        // The run of arcs that share ends with the first one.
        std::vector<int32_t> ends{remaining[0].line->from, remaining[0].line->to};
        remaining[0].line->flags |= lineflag::kChain;
        // Sweeps repeat until nothing is added, because an arc may be linked only through a later
        // one. From 1-2, the list 3-4, 2-3 gains 2-3 in the first sweep and 3-4 in the second.
        for (bool grew = true; grew;) {
            grew = false;
            for (CentredArc& a : remaining) {
                if ((a.line->flags & lineflag::kChain) != 0) continue;
                if (!Holds(ends, a.line->from) && !Holds(ends, a.line->to)) continue;
                a.line->flags |= lineflag::kChain;
                if (!Holds(ends, a.line->from)) ends.push_back(a.line->from);
                if (!Holds(ends, a.line->to)) ends.push_back(a.line->to);
                grew = true;
            }
        }
        std::vector<Vec2> taken;
        for (int32_t e : ends) {
            Vec2 at;
            if (!Position(job, e, at)) continue;
            bool apart = true;
            // Ends closer than the snap distance count as one, so the fit needs three distinct
            // positions rather than three point numbers.
            for (Vec2 t : taken) apart = apart && PlaneDistance(t, at) >= kCentreSnap;
            if (apart) taken.push_back(at);
        }
        Vec2 centre;
        double radius = 0.0;
        std::vector<CentredArc> chain, rest;
        for (const CentredArc& a : remaining) ((a.line->flags & lineflag::kChain) != 0 ? chain : rest).push_back(a);
        if (taken.size() > 2 && FitCircle(taken.data(), taken.size(), centre, radius) == 0) {
            std::vector<int32_t> centres;
            for (const CentredArc& a : chain) {
                // The sign keeps the centre on its side of from -> to (positive: right).
                Vec2 f, t;
                if (Position(job, a.line->from, f) && Position(job, a.line->to, t)) {
                    // The cross product is positive when the centre lies right of the chord: from
                    // (0, 0) to (0, 6) with centre (4, 3) it is 24.
                    const double side = (centre.x - f.x) * (t.y - f.y) - (centre.y - f.y) * (t.x - f.x);
                    a.line->radius = side >= 0.0 ? radius : -radius;
                } else {
                    a.line->radius = radius;
                }
                if (!Holds(centres, a.line->centrePoint) && GetPoint(job, a.line->centrePoint) != nullptr)
                    centres.push_back(a.line->centrePoint);
            }
            if (!centres.empty()) GatherCentres(job, centres, centre);
        }
        for (const CentredArc& a : chain) a.line->flags &= ~lineflag::kChain;
        // The first remaining arc is always in the run, so the list shrinks every round and the
        // loop ends. A run that could not be fitted is dropped unchanged.
        remaining.swap(rest);
    }
    // Radial lines are renewed only after every run is done, when the centres have reached their
    // final positions.
    for (ParcelRecord* p : parcels) RenewRadialLines(job, p);
    return 0;
}

}  // namespace cadastral
