/*
 * Traces the outline of the joined parcels into a string and builds offset lines, corridors and
 * offset points in a parcel. TraceJobBoundary starts from a line sure to lie on top of the fabric
 * and goes from point to point, taking the sharpest way round, with ConnectionEnd leading it along
 * connections. The offset functions share WalkOffsets, which intersects neighbouring offsets,
 * stores the corners as new job points and appends lines between them. Points and lines stored
 * before a failure are not taken back.
 */
#include "cadastral/geometry/JobBoundary.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Values.h"

namespace cadastral {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

Vec2 Unit(double bearing) { return Vec2{std::sin(bearing), std::cos(bearing)}; }
bool IsJoined(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }
bool IsConnection(int32_t category) { return category == 2 || category == 3; }
bool IsOrdinaryCategory(int32_t category) { return category < 1 || category > 4; }

// Unset coordinates count as a missing point.
bool Position(CadastralJob* job, int32_t number, Vec2& at) {
    PointRecord* p = GetPoint(job, number);
    if (p == nullptr || !IsSet(p->x) || !IsSet(p->y)) return false;
    at = Vec2{p->x, p->y};
    return true;
}

// The closing line of a parcel's figure, or the last line.
bool WithinFigure(const ParcelRecord* parcel, const LineRecord* line) {
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        // This test comes before the closing test so that the closing line itself belongs to the
        // figure; lines listed after it do not.
        if (l == line) return true;
        if (l->to == parcel->lines->from) return false;
    }
    return false;
}

bool IsSegmentEnd(const StringRecord* string, int32_t number) {
    // Only the to ends are looked at. On a string that began empty the walk's start is therefore
    // still open as a target, while points already reached are shut out, and so the walk must come
    // to an end.
    for (const StringSegment* g = string->segments; g != nullptr; g = g->next)
        if (g->to == number) return true;
    return false;
}

struct Offer {
    int32_t point;
    const ParcelRecord* parcel;
};
}  // namespace

int32_t ConnectionEnd(const LineRecord* line, const ParcelRecord* parcel, int mode) {
    if (line == nullptr || parcel == nullptr) return 0;
    if (mode == 0) {
        int32_t expected = line->from;
        // Follows the run forwards while each line starts where the one before ended, up to the
        // first point for which JoinedParcelsUsePoint gives 0. A break in the run means no end,
        // answered as 0.
        for (const LineRecord* l = line; l != nullptr && l->from == expected; l = l->next) {
            if (JoinedParcelsUsePoint(l->to) == 0) return l->to;
            expected = l->to;
        }
        return 0;
    }
    int32_t current = line->from;
    // The other modes search backwards from the line's start, for a point where the parcel has no
    // ordinary line; the start itself may already be one.
    if (ParcelHasOrdinaryLineAtPoint(current, parcel) == 0) return current;
    // Each pass steps back one line; a run cannot be longer than the list.
    for (int32_t steps = CountLines(parcel); steps > 0; --steps) {
        const LineRecord* back = nullptr;
        for (const LineRecord* l = parcel->lines; l != nullptr && back == nullptr; l = l->next)
            if (!IsLinePointLine(l) && l->category != 1 && l->to == current) back = l;
        if (back == nullptr) return 0;
        if (ParcelHasOrdinaryLineAtPoint(back->from, parcel) == 0) return back->from;
        current = back->from;
    }
    return 0;
}

int TraceJobBoundary(CadastralJob* job, StringRecord* string) {
    if (job == nullptr || string == nullptr) return 1;
    double xMin, yMin, xMax, yMax;
    {
        // PointsExtent takes no job, so the job has to be current while it runs.
        CurrentJobScope scope(job);
        PointsExtent(xMin, yMin, xMax, yMax);
    }
    if (!IsSet(xMin)) return 1;
    const Vec2 m{(xMin + xMax) / 2.0, (yMin + yMax) / 2.0};

    // The ordinary line over the middle that is highest.
    const LineRecord* best = nullptr;
    double bestY = -HUGE_VAL;
    for (const ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (const LineRecord* l = p->lines; l != nullptr && WithinFigure(p, l); l = l->next) {
            if (!IsOrdinaryCategory(l->category) || IsLinePointLine(l)) continue;
            Vec2 a, b;
            if (!Position(job, l->from, a) || !Position(job, l->to, b)) continue;
            if (m.x < std::min(a.x, b.x) || m.x > std::max(a.x, b.x)) continue;
            // Height of the line above the middle: from (0,10) to (10,20) with m.x 4 it is 14. An
            // upright line would divide by zero, so its higher end is used.
            double y = a.x == b.x ? std::max(a.y, b.y) : a.y + (b.y - a.y) * (m.x - a.x) / (b.x - a.x);
            if (y > bestY) bestY = y, best = l;
        }
    }
    if (best == nullptr) return 1;
    Vec2 a, b;
    Position(job, best->from, a);
    Position(job, best->to, b);
    // The first segment must run clockwise about the middle, which puts the fabric on its right.
    // Ends (-5,10) and (5,10) about (0,0) give -100, so the line is taken from west to east as it
    // stands.
    bool forward = CrossProduct(Vec2{a.x - m.x, a.y - m.y}, Vec2{b.x - m.x, b.y - m.y}) <= 0.0;
    int32_t first = forward ? best->from : best->to;
    int32_t second = forward ? best->to : best->from;
    if (AddStringSegment(job, string, first, second) == nullptr) return 1;
    int32_t previous = first, current = second;
    const int32_t start = first;

    // Each round adds one segment and succeeds on reaching the start again. A point without a
    // position or a way on answers 1.
    for (;;) {
        Vec2 pp, pc;
        if (!Position(job, previous, pp) || !Position(job, current, pc)) return 1;
        // Turns are measured from the way back, so the smallest is the one
        // that keeps the fabric on the walk's right.
        const Vec2 u{pp.x - pc.x, pp.y - pc.y};
        bool found = false;
        Offer chosen{0, nullptr};
        double chosenTurn = 0.0;
        for (const ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
            if (!IsJoined(p)) continue;
            const bool counterClockwise = ParcelOrientation(p) == 0;
            for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
                if (l->category == 1) continue;
                const bool connection = IsConnection(l->category);
                const bool atCurrent = IsLinePointLine(l) && l->linePoint == current;
                int32_t offer = 0;
                // Going clockwise round the fabric follows clockwise parcels forwards and
                // counterclockwise ones backwards; connections are read from their start in either
                // case. When current is a line point in mid-line, the end lying ahead is offered.
                if (counterClockwise && !connection) {
                    if (l->to == current || atCurrent) offer = l->from;
                } else if (l->from == current || atCurrent) {
                    offer = l->to;
                }
                if (offer == 0 || offer == kNone || offer == current) continue;
                // A connection is followed through its run, so the offer becomes the far end and
                // not the next point.
                if (connection) offer = ConnectionEnd(l, p, 0);
                if (offer == 0 || offer == previous || offer == current || IsSegmentEnd(string, offer)) continue;
                Vec2 po;
                if (!Position(job, offer, po)) return 1;
                const Vec2 v{po.x - pc.x, po.y - pc.y};
                // This is the clockwise angle from the way back to the offer. Walking east, u
                // points west: an offer to the north turns a quarter, straight on a half and south
                // three quarters, so north, the outermost, wins. On equal turns the first offer
                // stays.
                double turn = kTwoPi - NormalizeAngle(GuardedAtan2(CrossProduct(u, v), DotProduct(u, v)));
                if (!found || turn < chosenTurn) {
                    found = true;
                    chosen = Offer{offer, p};
                    chosenTurn = turn;
                }
            }
        }
        if (!found) return 1;
        int32_t next = chosen.point;
        // A line point on the chosen segment comes first.
        double nearest = HUGE_VAL;
        // The parcel kept with the offer is searched again, and the line point nearest to current
        // becomes the next stop, so the segment is not drawn past it.
        for (const LineRecord* l = chosen.parcel->lines; l != nullptr; l = l->next) {
            if (!IsLinePointLine(l)) continue;
            bool onSegment = (l->from == current && l->to == chosen.point) || (l->from == chosen.point && l->to == current);
            Vec2 q;
            if (!onSegment || l->linePoint == current || !Position(job, l->linePoint, q)) continue;
            if (IsSegmentEnd(string, l->linePoint)) continue;
            double d = PlaneDistance(pc, q);
            if (d < nearest) nearest = d, next = l->linePoint;
        }
        if (AddStringSegment(job, string, current, next) == nullptr) return 1;
        previous = current;
        current = next;
        if (current == start) return 0;
    }
}

LineRecord* AppendSimpleLine(ParcelRecord* parcel, int32_t from, double bearing, double distance, int32_t to,
                             int32_t type, int32_t category) {
    if (parcel == nullptr) return nullptr;
    LineRecord line;
    line.from = from;
    line.to = to;
    line.bearing = bearing;
    line.distance = distance;
    line.type = type;
    line.category = category;
    // The parcel's own copy is returned, so AppendOffsetLine can still set the radius and centre
    // on it.
    return AppendLineCopy(parcel, line);
}

namespace {
// The offset of one parcel line: a straight line through a point, or a
// circle about a centre.
struct OffsetPath {
    bool circle = false;
    Vec2 point, direction;  // straight
    Vec2 centre;            // circle
    double radius = 0.0;
    const LineRecord* line = nullptr;
};

bool OffsetOf(CadastralJob* job, const LineRecord* l, double d, OffsetPath& out) {
    Vec2 f;
    if (!Position(job, l->from, f)) return false;
    out = OffsetPath{};
    out.line = l;
    Vec2 c;
    // A curve whose centre has no position is treated as a straight line along its bearing.
    if (IsSet(l->radius) && l->centrePoint > 0 && Position(job, l->centrePoint, c)) {
        out.circle = true;
        out.centre = c;
        out.radius = std::fabs(l->radius) - d;
        // An offset that uses up the whole radius leaves no circle, which ends the walk.
        return out.radius > 0.0;
    }
    out.direction = Unit(l->bearing);
    // A positive d lies to the right of the bearing: bearing 0 and d 5 put the point 5 east of the
    // line's start.
    out.point = PointAlong(f, Unit(l->bearing + kHalfPi), d);
    return true;
}

// Where two offsets meet; a straight pair by their intersection, a circle
// by its crossing with the straight one nearer the reference.
bool Meet(const OffsetPath& a, const OffsetPath& b, Vec2 reference, Vec2& x) {
    // The two intersection functions code success the other way round, hence != 0 here and == 0
    // below. Two circles in a row have no meeting point here, so such a walk stops at that corner.
    if (!a.circle && !b.circle) return IntersectLines(a.point, a.direction, b.point, b.direction, x) != 0;
    if (a.circle && b.circle) return false;
    const OffsetPath& line = a.circle ? b : a;
    const OffsetPath& circle = a.circle ? a : b;
    return LineCircleIntersection(line.point, line.direction, circle.centre, circle.radius, reference, x) == 0;
}

struct OffsetWalk {
    CadastralJob* job;
    ParcelRecord* parcel;
    double d;
    int32_t type, category;
};

// Appends the line a->b, along the offset of a curve when along is one.
bool AppendOffsetLine(const OffsetWalk& w, int32_t a, int32_t b, const OffsetPath* along) {
    Vec2 pa, pb;
    if (!Position(w.job, a, pa) || !Position(w.job, b, pb)) return false;
    // Bearing and distance come from the stored positions, so both points must be in the job
    // beforehand. A set rotation brings the bearing into the parcel's frame.
    double bearing = NormalizeAngle(GuardedAtan2(pb.x - pa.x, pb.y - pa.y));
    if (IsSet(w.parcel->rotation)) bearing = NormalizeAngle(bearing - w.parcel->rotation);
    LineRecord* l = AppendSimpleLine(w.parcel, a, bearing, PlaneDistance(pa, pb), b, w.type, w.category);
    if (l == nullptr) return false;
    if (along != nullptr && along->circle) {
        l->radius = w.d - along->line->radius;
        l->centrePoint = along->line->centrePoint;
    }
    return true;
}

// One offset string over the lines in walk order, from open along the open
// bearing to close along the close bearing: 0, 1 when a point cannot be
// stored; a missing corner ends the walk with 0.
int WalkOffsets(const OffsetWalk& w, const std::vector<const LineRecord*>& lines, bool cornersAtTo, int32_t open,
                double openBearing, int32_t close, double closeBearing) {
    // The walk leaves open on a ray, turns onto the first offset, passes from offset to offset,
    // and returns to close on a second ray. Three lines give four new points and five appended
    // lines.
    Vec2 po, pc;
    if (!Position(w.job, open, po) || !Position(w.job, close, pc)) return 0;
    OffsetPath previous;
    previous.point = po;
    previous.direction = Unit(openBearing);
    bool previousIsRay = true;
    int32_t last = open;
    for (const LineRecord* l : lines) {
        OffsetPath current;
        if (!OffsetOf(w.job, l, w.d, current)) return 0;
        Vec2 junction;
        // The reference is the original corner where the walk enters the line: its to end when the
        // lines are taken backwards, its from end otherwise. It decides between the two crossings
        // of a circle.
        if (!Position(w.job, cornersAtTo ? l->to : l->from, junction)) return 0;
        Vec2 x;
        if (!Meet(previous, current, junction, x)) return 0;
        int32_t n = 1;
        if (FindFreePointNumber(w.job, n) != 0 || SetJobPoint(w.job, n, x) != 0) return 1;
        // The line ending at the new corner ran along the previous path, so that path and not the
        // current one supplies the curve. The opening ray has none.
        if (!AppendOffsetLine(w, last, n, previousIsRay ? nullptr : &previous)) return 1;
        previous = current;
        previousIsRay = false;
        last = n;
    }
    OffsetPath ray;
    ray.point = pc;
    ray.direction = Unit(closeBearing);
    Vec2 x;
    if (!Meet(previous, ray, pc, x)) return 0;
    int32_t n = 1;
    if (FindFreePointNumber(w.job, n) != 0 || SetJobPoint(w.job, n, x) != 0) return 1;
    if (!AppendOffsetLine(w, last, n, previousIsRay ? nullptr : &previous)) return 1;
    if (!AppendOffsetLine(w, n, close, nullptr)) return 1;
    return 0;
}

std::vector<const LineRecord*> PlainLines(const ParcelRecord* parcel) {
    std::vector<const LineRecord*> v;
    // The list is taken before the walk appends to the same parcel, so the walk does not run on
    // into its own new lines. The pointers must stay valid while lines are added.
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next)
        if (!IsLinePointLine(l)) v.push_back(l);
    return v;
}
}  // namespace

int AddOffsetLines(CadastralJob* job, ParcelRecord* parcel, double endBearing, double startBearing, double offset) {
    if (job == nullptr || parcel == nullptr) return 1;
    std::vector<const LineRecord*> lines = PlainLines(parcel);
    if (lines.empty()) return 1;
    const int32_t first = lines.front()->from, last = lines.back()->to;
    std::vector<const LineRecord*> backwards(lines.rbegin(), lines.rend());
    OffsetWalk w{job, parcel, offset, 21, 5};
    // The walk goes backwards, so startBearing belongs to the end of the last line and endBearing
    // to the start of the first. The offset's sign still refers to the lines' own direction,
    // positive to the right.
    return WalkOffsets(w, backwards, true, last, startBearing, first, endBearing);
}

int AddOffsetCorridor(CadastralJob* job, ParcelRecord* parcel, double endBearing, double startBearing, double width,
                      int32_t lineType) {
    if (job == nullptr || parcel == nullptr) return 1;
    std::vector<const LineRecord*> lines = PlainLines(parcel);
    if (lines.empty()) return 1;
    const int32_t first = lines.front()->from, last = lines.back()->to;
    std::vector<const LineRecord*> backwards(lines.rbegin(), lines.rend());
    OffsetWalk right{job, parcel, width / 2.0, lineType, 1};
    if (int answer = WalkOffsets(right, backwards, true, last, startBearing, first, endBearing); answer != 0)
        return answer;
    // The right side ran from last to first, and the left side returns from first to last, so the
    // two strings together enclose the corridor. Width 10 gives offsets 5 and -5. lines still
    // holds the original run, without the lines just added for the right side.
    OffsetWalk left{job, parcel, -width / 2.0, lineType, 1};
    return WalkOffsets(left, lines, false, first, endBearing, last, startBearing);
}

int AddOffsetPoint(CadastralJob* job, ParcelRecord* parcel, int32_t p, double bearing1, double offset1,
                   double offset2, double bearing2) {
    if (!IsSet(bearing1) || !IsSet(offset1) || !IsSet(offset2) || !IsSet(bearing2)) return 1;
    Vec2 at;
    if (!Position(job, p, at)) return 1;
    auto leftOf = [](double bearing) {
        double b = bearing - kHalfPi;
        return Unit(b < 0.0 ? b + kTwoPi : b);
    };
    // Two lines parallel to the bearings are shifted left of p by their offsets and crossed. With
    // p (0,0), bearing1 north, offset1 2, bearing2 east and offset2 3, they pass through (-2,0)
    // and (0,3) and meet at (-2,3).
    const Vec2 a = PointAlong(at, leftOf(bearing2), offset2);
    const Vec2 b = PointAlong(at, leftOf(bearing1), offset1);
    Vec2 x;
    if (IntersectLines(a, Unit(bearing2), b, Unit(bearing1), x) == 0) return 1;
    int32_t number = p;
    if (FindFreePointNumber(job, number) != 0) return 1;
    PointRecord record;
    record.number = number;
    record.x = x.x;
    record.y = x.y;
    record.flags |= pointflag::kInUse;
    if (InsertPointInJob(job, record) == nullptr) return 1;
    const double v[2] = {x.x - at.x, x.y - at.y};
    double bearing = NormalizeAngle(std::atan2(v[0], v[1]));
    // Category 3 makes this a connection, so the boundary walk follows it as one and it is not
    // picked as a starting line.
    return AppendSimpleLine(parcel, p, bearing, std::hypot(v[0], v[1]), number, 0, 3) != nullptr ? 0 : 1;
}

}  // namespace cadastral
