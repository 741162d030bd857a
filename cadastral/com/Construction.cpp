/*
 * Places parcels given by bearings and distances into the job: their corners are computed in a
 * construction frame, tied to job points or lines, fitted and then written as job points. The
 * shared state is the list of links, two pending picks and the run of parcels at the head of the
 * job's list that carries kPlacing. StartConstruction fills it, the pick, join and automatic calls
 * tie corners, FitConstruction turns and scales the frame, CommitConstruction renumbers the lines
 * to job points, and EndConstruction empties the state.
 */
#include "cadastral/com/Construction.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral::construction {

namespace {

constexpr uint32_t kDuplicate = 1u << 3;

// A std::list keeps an element at its address until that element is erased, so Link pointers
// survive later push_back calls. They do not survive the clear() in StartOnce and EndConstruction,
// nor the removal of their own link.
std::list<Link>& Links() {
    static std::list<Link> links;
    return links;
}
// A pick waits here for its counterpart: the first of two picks stores its number, the second
// makes the join and clears both. -1 means that nothing waits.
int32_t g_pickedPoint = -1;
int32_t g_pickedJobPoint = -1;

void ClearPicks() { g_pickedPoint = g_pickedJobPoint = -1; }

// The construction parcels: the run at the head of the parcel list that
// carries the placing bit.
template <class F>
void ForEachParcel(F f) {
    // The walk ends at the first parcel without the bit, so the placing parcels must stand
    // together at the head of the list. p->next is read after f(p), so f must not move p within
    // the list.
    CadastralJob* job = CurrentJob();
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr && (p->flags & kPlacing); p = p->next) f(p);
}

// Every construction parcel's label point at its centroid in the
// construction frame.
void StoreCentroids() {
    ForEachParcel([](ParcelRecord* p) {
        double size = 0.0;
        Vec2 c;
        if (ParcelCentroid(p, size, c) == 0) {
            p->centroidX = c.x;
            p->centroidY = c.y;
        }
    });
}

// Such an entry names a point lying on a line, in linePoint. The traverse, the centroid and the
// duplicate search step over it.
bool IsLinePointEntry(const LineRecord* l) { return (l->flags & lineflag::kLinePoint) != 0; }

Link* AddCorner(int32_t number) {
    if (number < 0) return nullptr;
    // Neighbouring lines share corners, so a known number gives its existing link. A second link
    // for it would stay without coordinates, since FindConstructionPoint stops at the first match.
    if (Link* l = FindConstructionPoint(number)) return l;
    Link link;
    link.point = number;
    Links().push_back(link);
    return &Links().back();
}

// The two numbers of a link tell its state. jobPoint is -1 for a free corner, 0 for a corner held
// on a job line (kind 3) and at least 1 for a named job point. point is 0 when a job point is held
// on a construction line (kind 2), otherwise the corner's number. Point-to-point joins have kind
// 1.
bool Joined(const Link& l) { return l.jobPoint >= 1 && l.point >= 1; }

// Source (construction frame) and destination (job) positions of a link.
bool Positions(const Link& l, Vec2& destination, Vec2& source) {
    if (l.jobPoint < 0) return false;
    // The target changes its frame with the kind of link: with point 0 it is the source, in the
    // construction frame; with jobPoint 0 it is the destination, in the job frame.
    source = l.point == 0 ? Vec2{l.targetX, l.targetY} : Vec2{l.x, l.y};
    if (l.jobPoint == 0) {
        destination = Vec2{l.targetX, l.targetY};
    } else {
        const PointRecord* p = GetPoint(CurrentJob(), l.jobPoint);
        if (p == nullptr) return false;
        destination = Vec2{p->x, p->y};
    }
    return IsSet(source.x) && IsSet(destination.x);
}

// Of several lines between the same two corners, in either direction and with the same linePoint,
// the first stays unmarked and the later ones get the bit. With 3-4 in the first parcel and 4-3 in
// its neighbour, the neighbour's line is marked. The bits are cleared beforehand, so the marking
// can be repeated.
void MarkDuplicateLines() {
    ForEachParcel([](ParcelRecord* p) {
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) l->flags &= ~kDuplicate;
    });
    ForEachParcel([](ParcelRecord* p) {
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if ((l->flags & kDuplicate) || IsLinePointEntry(l)) continue;
            for (ParcelRecord* q = p; q != nullptr && (q->flags & kPlacing); q = q->next)
                for (LineRecord* m = q->lines; m != nullptr; m = m->next) {
                    if (m == l) continue;
                    const bool same = (m->from == l->from && m->to == l->to) || (m->from == l->to && m->to == l->from);
                    if (same && m->linePoint == l->linePoint) m->flags |= kDuplicate;
                }
        }
    });
}

// The labels of the construction parcels, the empty ones left out.
std::vector<std::u16string> ConstructionLabels() {
    std::vector<std::u16string> labels;
    ForEachParcel([&](ParcelRecord* p) {
        char16_t label[kParcelLabelRoom];
        ParcelLabel(p, label, kParcelLabelRoom);
        if (label[0] != 0) labels.emplace_back(label);
    });
    return labels;
}

bool IsLabel(const std::vector<std::u16string>& labels, const char16_t* text) {
    if (text == nullptr) return false;
    for (const std::u16string& l : labels)
        if (TextEquals(l.c_str(), text)) return true;
    return false;
}

// The corner a text of the job points at, with coordinates; null for none.
Link* LabelledCorner(const TextRecord* t) {
    // Until the commit, the point field of such a text holds a construction corner number, not a
    // job point number.
    if (t->point < 1) return nullptr;
    Link* c = FindConstructionPoint(t->point);
    return c != nullptr && IsSet(c->x) && IsSet(c->y) ? c : nullptr;
}

}  // namespace

// Traverses the placing parcels from the first corner of the given one, set at start, and leaves
// the coordinates in the links. Returns 0 when done, 1 for missing input, an unknown corner or an
// unreached start parcel, 2 for a parcel already joined, 3 without links, 4 when a curve centre
// has no position, and 5 when unreached parcels were split off and the caller has to start again.
int ComputeConstructionCoordinates(ParcelRecord* parcel, Vec2 start, double extraRotation) {
    if (parcel == nullptr || CurrentJob() == nullptr) return 1;
    if (parcel->flags & parcelflag::kJoined) return 2;
    if (Links().empty()) return 3;
    // kUnset doubles as the mark "not reached yet" in the traverse, so old positions must go
    // first. The targets of held links are left alone.
    for (Link& l : Links()) l.x = l.y = kUnset;
    Link* first = parcel->lines ? FindConstructionPoint(parcel->lines->from) : nullptr;
    if (first == nullptr) return 1;
    first->x = start.x;
    first->y = start.y;
    ForEachParcel([](ParcelRecord* p) { p->flags &= ~kComputed; });
    // Bearings of a true-mid plan are turned onto the grid between the two
    // ends the plain traverse gives.
    const bool trueMid = parcel->plan != nullptr && (parcel->plan->flags & planflag::kTrueMid) != 0 &&
                         JobHasProjection() != 0;
    bool lacking = true, progress = true;
    while (lacking && progress) {
        lacking = progress = false;
        int failure = 0;
        ForEachParcel([&](ParcelRecord* p) {
            if (failure || (p->flags & kComputed)) return;
            const double r = IsSet(p->rotation) ? p->rotation : 0.0;
            const double k = IsSet(p->scale) ? p->scale : 1.0;
            for (;;) {
                bool made = false, open = false;
                for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
                    if (IsLinePointEntry(l)) continue;
                    Link* a = FindConstructionPoint(l->from);
                    Link* b = FindConstructionPoint(l->to);
                    if (a == nullptr || b == nullptr) {
                        failure = 1;
                        return;
                    }
                    // A line lacking bearing or distance cannot carry the traverse. It does not
                    // count as open either, so its far end has to come from another line.
                    if (!IsSet(l->bearing) || !IsSet(l->distance)) continue;
                    const double bearing = l->bearing + r + extraRotation, d = k * l->distance;
                    // The unknown end from the known one: forward from the
                    // line's start, backward from its end.
                    auto place = [&](const Link* known, Link* unknown, bool forward) {
                        // Bearings run clockwise from north, hence (sin, cos) for (east, north).
                        // From (0, 0) with bearing pi/2 and d = 10 the end is (10, 0); backward
                        // from (10, 0) the same line gives (0, 0).
                        const Vec2 at{known->x, known->y};
                        const double along = forward ? d : -d;
                        Vec2 end = PointAlong(at, Vec2{std::sin(bearing), std::cos(bearing)}, along);
                        // The grid bearing needs both ends, so the plain end serves as an estimate
                        // and is then replaced. A result that is not finite keeps the plain end.
                        if (trueMid) {
                            const double g = (forward ? AzimuthToGridBearing(at, end, l->bearing)
                                                      : AzimuthToGridBearing(end, at, l->bearing)) +
                                             extraRotation;
                            if (std::isfinite(g)) end = PointAlong(at, Vec2{std::sin(g), std::cos(g)}, along);
                        }
                        unknown->x = end.x;
                        unknown->y = end.y;
                    };
                    if (IsSet(a->x) && !IsSet(b->x)) {
                        place(a, b, true);
                        made = true;
                    } else if (!IsSet(a->x) && IsSet(b->x)) {
                        place(b, a, false);
                        made = true;
                    } else if (!IsSet(a->x)) {
                        // Both ends are unknown. A later line may reach one of them, so the parcel
                        // is passed through again as long as a pass places something.
                        open = true;
                    }
                }
                progress |= made;
                if (!open) {
                    p->flags |= kComputed;
                    break;
                }
                // Nothing more can be placed from within this parcel. It waits for the next outer
                // round, when a neighbour may have given one of the shared corners a position.
                if (!made) {
                    lacking = true;
                    break;
                }
            }
        });
        if (failure) return 1;
    }
    if (lacking) {
        // Parcels the traverse cannot reach form a group of their own.
        int32_t group = 0;
        for (ParcelRecord* p = CurrentJob()->parcels(); p != nullptr; p = p->next)
            if (p->groupId > group) group = p->groupId;
        // This is read before the bits are cleared below. It separates 5, where a new start can
        // succeed, from 1, where the start parcel itself was not completed.
        const bool startReached = (parcel->flags & kComputed) != 0;
        // The new group number is one above the highest in the whole job, not just in the
        // construction: with groups up to 4 in use, the unreached parcels become group 5. The next
        // StartOnce then no longer collects them.
        ForEachParcel([&](ParcelRecord* p) {
            if (!(p->flags & kComputed)) p->groupId = group + 1;
        });
        CadastralJob* job = CurrentJob();
        for (ParcelRecord* p = job->parcels(); p != nullptr && (p->flags & kPlacing); p = p->next)
            p->flags &= ~(kComputed | kPlacing);
        return startReached ? 5 : 1;
    }
    // A job point held on a construction line keeps its distance from the
    // joined end of that line.
    for (Link& l : Links()) {
        if (l.kind != 2) continue;
        const Link* a = FindConstructionPoint(l.end1);
        const Link* b = FindConstructionPoint(l.end2);
        if (a == nullptr || b == nullptr || !IsSet(a->x) || !IsSet(b->x)) continue;
        // If the held end is at (0, 0), the other at (100, 0) and the two job points lie 30 apart,
        // the target becomes (30, 0). When both ends are joined, end1 is the one that counts.
        const Link* held = Joined(*a) ? a : Joined(*b) ? b : nullptr;
        if (held == nullptr) continue;
        const Link* other = held == a ? b : a;
        const PointRecord* jp = GetPoint(CurrentJob(), l.jobPoint);
        const PointRecord* ep = GetPoint(CurrentJob(), held->jobPoint);
        Vec2 u;
        double length = 0.0;
        if (jp == nullptr || ep == nullptr ||
            BearingDistance(Vec2{held->x, held->y}, Vec2{other->x, other->y}, u, length) != 1)
            continue;
        const Vec2 t = PointAlong(Vec2{held->x, held->y}, u, PlaneDistance(Vec2{jp->x, jp->y}, Vec2{ep->x, ep->y}));
        l.targetX = t.x;
        l.targetY = t.y;
    }
    // The traverse places a centre only if some line with bearing and distance leads to it. One
    // centre without a position gives 4, and the fit to the annotation is then left out.
    bool centres = true;
    ForEachParcel([&](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (l->centrePoint == kNone) continue;
            const Link* c = FindConstructionPoint(l->centrePoint);
            if (c == nullptr || !IsSet(c->x)) centres = false;
        }
    });
    if (!centres) return 4;
    FitConstructionToAnnotation();
    return 0;
}

// Moves the construction to where the job's texts already show its parcel labels: corners named by
// such texts are paired with the text positions and a similarity is fitted. At most 50 pairs are
// used. Without two pairs, a fit or an extent of the job's points, the construction stays where it
// is.
void FitConstructionToAnnotation() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return;
    const std::vector<std::u16string> labels = ConstructionLabels();
    std::vector<Vec2> corners, places;
    for (const TextRecord* t = FirstText(job); t != nullptr && corners.size() < 50; t = t->next) {
        const Link* c = LabelledCorner(t);
        if (c == nullptr || !IsSet(t->x) || !IsSet(t->y) || !IsLabel(labels, t->text)) continue;
        corners.push_back(Vec2{c->x, c->y});
        places.push_back(Vec2{t->x, t->y});
    }
    // A single label leaves the placement open: nothing moves.
    PlaneTransform m;
    if (corners.size() < 2 ||
        FitSimilarityToPairs(corners.data(), places.data(), static_cast<int>(corners.size()), m) != 0)
        return;
    double xMin, yMin, xMax, yMax;
    PointsExtent(xMin, yMin, xMax, yMax);
    if (!IsSet(xMin)) return;
    Vec2 lower, upper;
    bool any = false;
    for (const Link& l : Links()) {
        if (!IsSet(l.x) || !IsSet(l.y)) continue;
        lower = any ? Vec2{std::fmin(lower.x, l.x), std::fmin(lower.y, l.y)} : Vec2{l.x, l.y};
        upper = any ? Vec2{std::fmax(upper.x, l.x), std::fmax(upper.y, l.y)} : Vec2{l.x, l.y};
        any = true;
    }
    // A placement far from the job is refused. With an extent of 300 by 400 the diagonal is 500,
    // so the moved centre may lie at most 1500 from the centre of the extent. The negated
    // comparison also refuses a NaN.
    const Vec2 centre = ApplyTransform(Vec2{(lower.x + upper.x) / 2, (lower.y + upper.y) / 2}, m);
    const double diagonal = std::hypot(xMax - xMin, yMax - yMin);
    if (!(PlaneDistance(centre, Vec2{(xMin + xMax) / 2, (yMin + yMax) / 2}) <= 3.0 * diagonal)) return;
    auto move = [&](double& x, double& y) {
        if (!IsSet(x) || !IsSet(y)) return;
        const Vec2 p = ApplyTransform(Vec2{x, y}, m);
        x = p.x;
        y = p.y;
    };
    for (Link& l : Links()) {
        move(l.x, l.y);
        // This target lies in the construction frame and must follow the corners; the target of a
        // corner held on a job line is in the job frame and stays.
        if (l.point == 0) move(l.targetX, l.targetY);
    }
}

namespace {

// Builds the run that ForEachParcel relies on: the other parcels of the group get the placing bit
// and go to the front, then the start parcel goes before them. Group 0 means no group, so such a
// parcel is placed alone. The links are made anew from the lines, which drops earlier joins.
int StartOnce(ParcelRecord* parcel, Vec2 start) {
    Links().clear();
    if (parcel->groupId != 0) {
        for (ParcelRecord* p = CurrentJob()->parcels(); p != nullptr;) {
            // MoveParcelToFront relinks p, so its successor is taken beforehand; otherwise the
            // walk would go on from the head of the list.
            ParcelRecord* next = p->next;
            if (p != parcel && p->groupId == parcel->groupId) {
                p->flags |= kPlacing;
                MoveParcelToFront(p);
            }
            p = next;
        }
    }
    MoveParcelToFront(parcel);
    if (parcel->lines == nullptr) return 1;
    parcel->flags |= kPlacing;
    MarkDuplicateLines();
    ClearPicks();
    ForEachParcel([](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            AddCorner(l->from);
            AddCorner(l->to);
            if (l->centrePoint != kNone) AddCorner(l->centrePoint);
        }
    });
    const int rc = ComputeConstructionCoordinates(parcel, start, 0.0);
    if (rc == 0) StoreCentroids();
    return rc;
}

}  // namespace

int StartConstruction(ParcelRecord* parcel, Vec2 start) {
    // Result 5 has taken the placing bits away and given the unreached parcels another group, so
    // the next round collects a smaller set. The bound of 16 rounds ends the loop in every case.
    if (parcel == nullptr || CurrentJob() == nullptr) return 1;
    // A regrouped construction starts again with the parcels reached.
    for (int round = 0; round < 16; ++round) {
        const int rc = StartOnce(parcel, start);
        if (rc != 5) return rc;
    }
    return 1;
}

void EndConstruction() {
    CadastralJob* job = CurrentJob();
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr && (p->flags & kPlacing); p = p->next)
        p->flags &= ~kPlacing;
    Links().clear();
    ClearPicks();
}

// Places count from 0 in list order, as JoinToJobPoint returns them. They shift when the link of a
// held job point before them is removed.
Link* LinkAt(int32_t place) {
    if (place < 0) return nullptr;
    for (Link& l : Links())
        if (place-- == 0) return &l;
    return nullptr;
}

int32_t LinkCount() { return static_cast<int32_t>(Links().size()); }

Link* FindConstructionPoint(int32_t number) {
    for (Link& l : Links())
        if (l.point == number) return &l;
    return nullptr;
}

Link* FindLinkByJobPoint(int32_t number) {
    for (Link& l : Links())
        if (l.jobPoint == number) return &l;
    return nullptr;
}

// total takes in the held links, joined just the point-to-point ones. Two joins and one corner
// held on a job line give total 3 and joined 2.
void CountConstructionLinks(int32_t& total, int32_t& joined) {
    total = joined = 0;
    for (const Link& l : Links()) {
        if (l.jobPoint >= 0 && l.point >= 0) ++total;
        if (Joined(l)) ++joined;
    }
}

int32_t NearestConstructionPoint(Vec2 at, double tolerance) {
    // This start value is also a limit: a corner 10000 or more away is not found, however large
    // the tolerance. A distance equal to the tolerance is refused too.
    double best = 10000.0;
    int32_t found = -1;
    for (const Link& l : Links()) {
        if (l.point < 1 || !IsSet(l.x)) continue;
        const double d = std::hypot(l.x - at.x, l.y - at.y);
        if (d < best) {
            best = d;
            found = l.point;
        }
    }
    return best < tolerance ? found : -1;
}

// Returns -1 when no corner is near, 1 when the pick waits for a job point, 2 when it completed a
// join and 3 when it dissolved one. The search radius is capped at 20 whatever tolerance is
// passed.
int PickConstructionPoint(Vec2 at, double tolerance, int32_t& number) {
    const int32_t n = NearestConstructionPoint(at, std::fmin(tolerance, 20.0));
    if (n < 0) return -1;
    number = n;
    // One corner can wait at a time, so a pick still pending is released before the new one is
    // taken.
    if (g_pickedPoint >= 0)
        if (Link* old = FindConstructionPoint(g_pickedPoint)) UnlinkConstructionPoint(old);
    Link* l = FindConstructionPoint(n);
    // picked stays set after a join, and a later pick of that corner therefore undoes the join.
    if (l->picked) {
        UnlinkConstructionPoint(l);
        ClearPicks();
        return 3;
    }
    l->picked = 1;
    g_pickedPoint = n;
    if (g_pickedJobPoint < 0) return 1;
    l->kind = 1;
    l->jobPoint = g_pickedJobPoint;
    ClearPicks();
    return 2;
}

// The counterpart of PickConstructionPoint, with the same results 1, 2 and 3, -1 when no job point
// is taken, and -2 when the waiting corner could not be joined. Picking a job point that already
// has a link removes that link, whether it is a join or a hold on a construction line.
int PickJobPoint(Vec2 at, double tolerance, int32_t& number) {
    CadastralJob* job = CurrentJob();
    const PointRecord* p = job ? FindNearestPoint(job->points, at.x, at.y, tolerance) : nullptr;
    if (p == nullptr) return -1;
    if (g_pickedJobPoint >= 0 && GetPoint(job, g_pickedJobPoint) == nullptr) return -1;
    g_pickedJobPoint = -1;
    number = p->number;
    if (Link* joined = FindLinkByJobPoint(p->number)) {
        UnlinkConstructionPoint(joined);
        ClearPicks();
        return 3;
    }
    g_pickedJobPoint = p->number;
    if (g_pickedPoint < 0) return 1;
    const int rc = JoinToJobPoint(p->number, g_pickedPoint);
    ClearPicks();
    return rc < 0 ? -2 : 2;
}

// Returns the link's place, or -1 when the job point has a link already, -2 when the corner is
// joined to another job point, -3 when there is no such corner. A corner merely held on a job line
// has jobPoint 0 and passes: the join replaces the hold.
int JoinToJobPoint(int32_t jobPoint, int32_t point) {
    if (FindLinkByJobPoint(jobPoint) != nullptr) return -1;
    int place = 0;
    for (Link& l : Links()) {
        if (l.point == point) {
            if (l.jobPoint >= 1) return -2;
            l.kind = 1;
            l.jobPoint = jobPoint;
            l.picked = 1;
            return place;
        }
        ++place;
    }
    return -3;
}

void UnlinkConstructionPoint(Link* link) {
    if (link == nullptr) return;
    // The link of a held job point exists for that hold alone and is erased, so the caller's
    // pointer is dead afterwards. A corner's link has to stay, because the parcel lines refer to
    // it; it is just set back to the free state.
    if (link->point <= 0) {
        Links().remove_if([&](const Link& l) { return &l == link; });
        return;
    }
    link->kind = 0;
    link->jobPoint = -1;
    link->targetX = link->targetY = kUnset;
    link->picked = 0;
    link->end1 = link->end2 = -1;
    link->parcel = nullptr;
}

namespace {

// A line a link may hold on: straight, and not a connection, radial or
// line-point line.
bool Holds(const LineRecord* l) {
    return !IsLinePointEntry(l) && !IsSet(l->radius) && l->category != 1 && l->category != 2 && l->category != 4;
}

struct HeldLine {
    ParcelRecord* parcel = nullptr;
    int32_t a = -1, b = -1;
    Vec2 at;
    int32_t type = 0;
};

// The first straight job line of a joined parcel outside the construction
// on which the location snaps.
bool FindJobLineNear(Vec2 at, double tolerance, HeldLine& found) {
    CadastralJob* job = CurrentJob();
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        if (!(p->flags & parcelflag::kJoined) || (p->flags & kPlacing)) continue;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (!Holds(l)) continue;
            const PointRecord* a = GetPoint(job, l->from);
            const PointRecord* b = GetPoint(job, l->to);
            // The snap overwrites its point, so each line is tried with a fresh copy. The first
            // line that fits is taken, even if a later one is nearer.
            Vec2 q = at;
            if (a && b && SnapPointToSegment(Vec2{a->x, a->y}, Vec2{b->x, b->y}, q, tolerance) == 0) {
                found = HeldLine{p, l->from, l->to, q, l->type};
                return true;
            }
        }
    }
    return false;
}

bool FindConstructionLineNear(Vec2 at, double tolerance, HeldLine& found) {
    bool hit = false;
    ForEachParcel([&](ParcelRecord* p) {
        // ForEachParcel cannot be left early; hit makes the remaining parcels pass without work
        // and keeps the first line found.
        for (const LineRecord* l = p->lines; l != nullptr && !hit; l = l->next) {
            if (!Holds(l)) continue;
            const Link* a = FindConstructionPoint(l->from);
            const Link* b = FindConstructionPoint(l->to);
            Vec2 q = at;
            if (a && b && IsSet(a->x) && IsSet(b->x) &&
                SnapPointToSegment(Vec2{a->x, a->y}, Vec2{b->x, b->y}, q, tolerance) == 0) {
                found = HeldLine{p, l->from, l->to, q, l->type};
                hit = true;
            }
        }
    });
    return hit;
}

bool InList(const Link* link) {
    for (const Link& l : Links())
        if (&l == link) return true;
    return false;
}

}  // namespace

// Mode 0 holds the corner number on a job line, with at in the job frame; the other mode holds job
// point number on a construction line, with at in the construction frame. Returns -1 when the job
// point is linked already, -2 when no line is near and -3 for an unknown corner. In mode 0 an
// earlier join of the corner is overwritten.
int AddLineLink(int mode, int32_t number, Vec2 at, double tolerance, Vec2& held) {
    HeldLine line;
    Link* link = nullptr;
    if (mode == 0) {
        if (!FindJobLineNear(at, tolerance, line)) return -2;
        link = FindConstructionPoint(number);
        if (link == nullptr) return -3;
        link->kind = 3;
        link->jobPoint = 0;
    } else {
        if (FindLinkByJobPoint(number) != nullptr) return -1;
        if (!FindConstructionLineNear(at, tolerance, line)) return -2;
        Link added;
        added.kind = 2;
        added.jobPoint = number;
        added.point = 0;
        Links().push_back(added);
        link = &Links().back();
    }
    link->end1 = line.a;
    link->end2 = line.b;
    link->targetX = line.at.x;
    link->targetY = line.at.y;
    link->parcel = line.parcel;
    double rotation = 0.0, scale = 1.0;
    PlaneTransform t;
    // The fit slides the target along its line and also moves the construction, so held is read
    // afterwards. If the fit fails for want of a point-to-point join, the target remains the
    // snapped position.
    FitConstruction(tolerance, rotation, scale, t);
    if (!InList(link)) return -1;
    held = Vec2{link->targetX, link->targetY};
    return 0;
}

// Ties what is still free in three passes: corners to job points, remaining corners to job lines,
// then job points to construction lines. The order matters, since a join to a point is preferred
// to a hold on a line and linked items are passed over later.
void AutoLinkConstruction() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return;
    PlaneTransform t;
    double tolerance = 0.15;
    int32_t total = 0, joined = 0;
    CountConstructionLinks(total, joined);
    if (joined > 2) {
        double rotation = 0.0, scale = 1.0;
        FitConstruction(tolerance, rotation, scale, t);
        double sum = 0.0;
        int n = 0;
        for (const Link& l : Links())
            if (IsSet(l.residualEast) && IsSet(l.residualNorth)) {
                sum += l.residualEast * l.residualEast + l.residualNorth * l.residualNorth;
                ++n;
            }
        // With more than two joins the tolerance follows their residuals. Three links with a sum
        // of squares of 0.12 give sqrt(0.04) = 0.2 and a tolerance of 0.6. A sum of 0.03 is used
        // as it is: three times that is 0.09, so 0.15 stands.
        const double m = n > 0 && sum > 0.06 ? std::sqrt(sum / n) : sum;
        if (3.0 * m > tolerance) tolerance = 3.0 * m;
    }
    // The fit moved the corners: the transformation is taken afresh.
    FitSimilarity(1, t);
    // Free corners onto job points near them.
    ForEachParcel([&](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (l->category == 1) continue;
            // In a closed ring every corner is the end of some line, so looking at l->to is
            // enough. Connection lines of category 1 are left out.
            Link* c = FindConstructionPoint(l->to);
            if (c == nullptr || c->jobPoint >= 0 || !IsSet(c->x)) continue;
            const Vec2 at = ApplyTransform(Vec2{c->x, c->y}, t);
            const PointRecord* q = FindNearestPoint(job->points, at.x, at.y, tolerance);
            // A job point takes one link at most; without this test two corners close together
            // could both be tied to it.
            if (q != nullptr && q->number > 0 && FindLinkByJobPoint(q->number) == nullptr) {
                c->kind = 1;
                c->jobPoint = q->number;
            }
        }
    });
    // Corners still free onto job lines near them.
    FitSimilarity(1, t);
    PlaneTransform back;
    // The first two passes look in the job frame through t, the third in the construction frame
    // through its inverse. Without an inverse the third pass is left out.
    const bool invertible = InvertTransform(t, back);
    ForEachParcel([&](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (IsLinePointEntry(l)) continue;
            if (l->category == 1 || l->category == 2 || l->category == 4) continue;
            Link* c = FindConstructionPoint(l->to);
            if (c == nullptr || c->jobPoint >= 0 || !IsSet(c->x)) continue;
            HeldLine line;
            if (!FindJobLineNear(ApplyTransform(Vec2{c->x, c->y}, t), tolerance, line) || line.type >= 900) continue;
            bool known = false;
            for (const Link& o : Links())
                known |= o.kind == 3 && o.point == c->point && o.end1 == line.a && o.end2 == line.b;
            if (known) continue;
            c->kind = 3;
            c->jobPoint = 0;
            c->end1 = line.a;
            c->end2 = line.b;
            c->targetX = line.at.x;
            c->targetY = line.at.y;
            c->parcel = line.parcel;
        }
    });
    if (!invertible) return;
    // Job points on construction lines.
    int32_t number = 0;
    for (PointRecord* q = NextUsedPointAfter(job, number); q != nullptr; q = NextUsedPointAfter(job, number)) {
        if (FindLinkByJobPoint(q->number) != nullptr || (q->flags & pointflag::kCentrePoint)) continue;
        // The pick variable serves as the argument here. The call below clears it again, so picks
        // that were waiting before the automatic linking are lost.
        g_pickedJobPoint = q->number;
        LinkPickedJobPointToConstructionLine(ApplyTransform(Vec2{q->x, q->y}, back), tolerance);
    }
}

// Returns 2 when no corner was picked, 1 when the hold could not be made and 0 on success. The
// picks are cleared after a failed attempt as well, so the corner has to be picked again.
int LinkPickedPointToJobLine(Vec2 at, double tolerance) {
    if (g_pickedPoint < 0) return 2;
    Vec2 held;
    const int rc = AddLineLink(0, g_pickedPoint, at, tolerance, held);
    ClearPicks();
    return rc == 0 ? 0 : 1;
}

int LinkPickedJobPointToConstructionLine(Vec2 at, double tolerance) {
    if (g_pickedJobPoint < 0) return 1;
    Vec2 held;
    const int rc = AddLineLink(1, g_pickedJobPoint, at, tolerance, held);
    ClearPicks();
    return rc == 0 ? 0 : 1;
}

// Least-squares similarity from the construction frame to the job frame. Mode 1 uses joins and
// held links, mode 2 the point-to-point joins alone. A single join in mode 1 gives a pure shift.
// On failure it returns 1 and t keeps its default.
int FitSimilarity(int mode, PlaneTransform& t) {
    t = PlaneTransform{};
    int32_t total = 0, joined = 0;
    CountConstructionLinks(total, joined);
    if (total == 1) {
        if (mode != 1 || joined != 1) return 1;
        for (const Link& l : Links()) {
            Vec2 d, s;
            if (Joined(l) && Positions(l, d, s)) {
                t.t[2] = d.x - s.x;
                t.t[5] = d.y - s.y;
                return 0;
            }
        }
        return 1;
    }
    if (total < 2 || (mode == 2 && joined < 2)) return 1;
    auto takes = [&](const Link& l) { return mode != 2 || (l.jobPoint != 0 && l.point != 0); };
    Vec2 ms{0.0, 0.0}, mt{0.0, 0.0};
    int n = 0;
    for (const Link& l : Links()) {
        Vec2 d, s;
        if (l.kind == 0 || !takes(l) || !Positions(l, d, s)) continue;
        ms.x += s.x;
        ms.y += s.y;
        mt.x += d.x;
        mt.y += d.y;
        ++n;
    }
    if (n == 0) return 1;
    // Both sets are reduced to their centres of gravity, so rotation and scale can be solved apart
    // from the shift.
    ms = {ms.x / n, ms.y / n};
    mt = {mt.x / n, mt.y / n};
    double S = 0.0, pxx = 0.0, pxy = 0.0, pyx = 0.0, pyy = 0.0;
    for (const Link& l : Links()) {
        Vec2 d, s;
        if (!takes(l) || l.jobPoint < 0 || l.point < 0 || !Positions(l, d, s)) continue;
        const double sx = s.x - ms.x, sy = s.y - ms.y, tx = d.x - mt.x, ty = d.y - mt.y;
        S += sx * sx + sy * sy;
        pxx += tx * sx;
        pxy += tx * sy;
        pyx += ty * sx;
        pyy += ty * sy;
    }
    // Coinciding corners leave the scale undetermined (settled: no fit).
    if (!(S > 0.0)) return 1;
    // p is scale times cosine, q scale times sine. For corners (0, 0) and (10, 0) on job points
    // (100, 100) and (100, 120), S is 50 and pyx 100, so p = 0, q = 2, and the shift is (100,
    // 100): (10, 0) goes to (100, 120), turned by a quarter and doubled.
    const double p = (pxx + pyy) / S, q = (pyx - pxy) / S;
    t.t[0] = p;
    t.t[1] = -q;
    t.t[2] = mt.x - p * ms.x + q * ms.y;
    t.t[3] = q;
    t.t[4] = p;
    t.t[5] = mt.y - q * ms.x - p * ms.y;
    return 0;
}

// The coefficients are copied first, so m and inverse may be the same object. When the determinant
// is not finite or nearly zero, inverse is left untouched.
bool InvertTransform(const PlaneTransform& m, PlaneTransform& inverse) {
    const double a = m.t[0], b = m.t[1], c = m.t[2], d = m.t[3], e = m.t[4], f = m.t[5];
    const double det = a * e - b * d;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
    inverse.t[0] = e / det;
    inverse.t[1] = -b / det;
    inverse.t[3] = -d / det;
    inverse.t[4] = a / det;
    // The shift is inverted with the new coefficients, so it has to follow them.
    inverse.t[2] = -(inverse.t[0] * c + inverse.t[1] * f);
    inverse.t[5] = -(inverse.t[3] * c + inverse.t[4] * f);
    return true;
}

// Fits the construction to its links, stores the residuals and turns and scales the corners within
// their own frame. At least one point-to-point join is needed, as held links alone fix no pivot.
// rotation is added to the caller's value, so it must be initialised, while scale is replaced.
int FitConstruction(double tolerance, double& rotation, double& scale, PlaneTransform& t) {
    t = PlaneTransform{};
    bool any = false;
    for (Link& l : Links()) {
        l.residualEast = l.residualNorth = kUnset;
        any |= l.jobPoint >= 0 && l.point >= 0;
    }
    if (!any) return 1;
    int32_t total = 0, joined = 0;
    CountConstructionLinks(total, joined);
    PlaneTransform joins, back;
    // Two joins settle shift, turn and scale. With one join the turn is still open, and held links
    // are then placed by their distance from the pivot.
    const bool fitted = joined >= 2 && FitSimilarity(2, joins) == 0 && InvertTransform(joins, back);
    const Link* pivot = nullptr;
    for (const Link& l : Links())
        if (pivot == nullptr && Joined(l)) pivot = &l;
    if (pivot == nullptr) return 1;
    const PointRecord* pivotPoint = GetPoint(CurrentJob(), pivot->jobPoint);
    if (pivotPoint == nullptr) return 1;
    const Vec2 pivotJob{pivotPoint->x, pivotPoint->y}, pivotCorner{pivot->x, pivot->y};
    // Held links: the target on its line, where the fit so far puts it.
    for (Link& l : Links()) {
        if (l.kind != 2 && l.kind != 3) continue;
        Vec2 a, b;
        if (l.kind == 3) {
            const PointRecord* pa = GetPoint(CurrentJob(), l.end1);
            const PointRecord* pb = GetPoint(CurrentJob(), l.end2);
            if (pa == nullptr || pb == nullptr) continue;
            a = {pa->x, pa->y};
            b = {pb->x, pb->y};
        } else {
            const Link* la = FindConstructionPoint(l.end1);
            const Link* lb = FindConstructionPoint(l.end2);
            if (la == nullptr || lb == nullptr || !IsSet(la->x) || !IsSet(lb->x)) continue;
            a = {la->x, la->y};
            b = {lb->x, lb->y};
        }
        // Kind 3 works in the job frame about the pivot's job point, kind 2
        // in the construction frame about the pivot corner.
        Vec2 position = Vec2{l.targetX, l.targetY};
        // With a fit from the joins, a held corner is carried into the job frame, or a held job
        // point back into the construction frame, and then put on its line.
        if (fitted) {
            if (l.kind == 3) {
                position = ApplyTransform(Vec2{l.x, l.y}, joins);
            } else if (const PointRecord* jp = GetPoint(CurrentJob(), l.jobPoint)) {
                position = ApplyTransform(Vec2{jp->x, jp->y}, back);
            }
            // Onto the line: snapped within the tolerance, else its foot.
            if (SnapPointToSegment(a, b, position, tolerance) != 0) {
                Vec2 u;
                double length = 0.0;
                if (BearingDistance(a, b, u, length) == 1) position = PointAlong(a, u, DotProduct(u, Vec2{position.x - a.x, position.y - a.y}));
            }
            l.targetX = position.x;
            l.targetY = position.y;
            continue;
        }
        // The held point keeps its distance from the pivot, so its target is where the line cuts
        // that circle. With the pivot's job point at (100, 100) and a radius of 50, the line x =
        // 130 is cut at (130, 140) and (130, 60). As two cuts are possible, the line's end farther
        // from the centre goes with the call.
        const Vec2 centre = l.kind == 3 ? pivotJob : pivotCorner;
        double radius = 0.0;
        if (l.kind == 3) {
            radius = PlaneDistance(pivotCorner, Vec2{l.x, l.y});
        } else if (const PointRecord* jp = GetPoint(CurrentJob(), l.jobPoint)) {
            radius = PlaneDistance(pivotJob, Vec2{jp->x, jp->y});
        }
        const Vec2 far = PlaneDistance(a, centre) > PlaneDistance(b, centre) ? a : b;
        Vec2 u;
        double length = 0.0;
        Vec2 x;
        if (BearingDistance(a, b, u, length) == 1 &&
            LineCircleIntersection(a, u, centre, radius, far, x) == 0) {
            l.targetX = x.x;
            l.targetY = x.y;
        }
    }
    // The held targets count as pairs in this fit, which is why they had to be settled first.
    const int rc = FitSimilarity(1, t);
    if (rc != 0) return rc;
    // The matrix turns counter-clockwise while bearings run clockwise, hence the sign of t[1]. A
    // quarter turn from east to north has t[1] negative and t[0] = 0, which gives -pi/2.
    rotation += GuardedAtan2(t.t[1], t.t[0]);
    scale = std::hypot(t.t[0], t.t[1]);
    const Link* first = nullptr;
    for (const Link& l : Links())
        if (l.kind == 1 && first == nullptr) first = &l;
    Vec2 d, s;
    if (first == nullptr || !Positions(*first, d, s)) return 1;
    // The shift takes the result back near its old place, so the construction stays in its own
    // frame. With the first join (0, 0) to (100, 100) it is (-100, -100), and a corner carried to
    // (100, 120) ends at (0, 20).
    const Vec2 shift{s.x - d.x, s.y - d.y};
    for (Link& l : Links()) {
        if (!Positions(l, d, s)) continue;
        // Residuals are the job position minus the fitted one. They must be taken before the
        // corners move below, because t belongs to the old positions.
        const Vec2 moved = ApplyTransform(s, t);
        l.residualEast = d.x - moved.x;
        l.residualNorth = d.y - moved.y;
    }
    auto place = [&](double& x, double& y) {
        if (!IsSet(x) || !IsSet(y)) return;
        const Vec2 p = ApplyTransform(Vec2{x, y}, t);
        x = p.x + shift.x;
        y = p.y + shift.y;
    };
    ForEachParcel([&](ParcelRecord* p) { place(p->centroidX, p->centroidY); });
    for (Link& l : Links()) {
        if (l.point == 0) place(l.targetX, l.targetY);
        else place(l.x, l.y);
    }
    return 0;
}

namespace {

// Every corner at the end of a construction line that lies on a boundary line
// of another construction parcel (straight, not a connection) becomes a line
// point of that parcel.
void FindConstructionLinePoints(double tolerance) {
    struct Found {
        ParcelRecord* parcel;
        int32_t a, b, point;
    };
    std::vector<Found> found;
    ForEachParcel([&](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (IsLinePointEntry(l)) continue;
            const Link* c = FindConstructionPoint(l->to);
            if (c == nullptr || !IsSet(c->x)) continue;
            ForEachParcel([&](ParcelRecord* q) {
                if (q == p) return;
                for (const LineRecord* m = q->lines; m != nullptr; m = m->next) {
                    if (!Holds(m) || m->category == 3 || m->category == 6 || m->from == l->to || m->to == l->to)
                        continue;
                    const Link* a = FindConstructionPoint(m->from);
                    const Link* b = FindConstructionPoint(m->to);
                    if (a == nullptr || b == nullptr || !IsSet(a->x) || !IsSet(b->x)) continue;
                    Vec2 at{c->x, c->y};
                    if (SnapPointToSegment(Vec2{a->x, a->y}, Vec2{b->x, b->y}, at, tolerance) == 0)
                        found.push_back(Found{q, m->from, m->to, l->to});
                }
            });
        }
    });
    // The finds are added after the walk, so the line lists do not change while they are being
    // read.
    for (const Found& f : found) AddLinePoint(f.parcel, f.a, f.b, f.point);
}

// committed holds the number of the point made for this corner and goes back to -1 at the end of
// CommitConstruction.
bool CreatedInThisCommit(const Link* l) { return l != nullptr && l->jobPoint < 1 && l->committed > 0; }

// A new point at the end of a connection line is a reference mark, named
// by the line's reference unless that reference is the line itself.
void MarkReferencePoint(CadastralJob* job, const LineRecord* line) {
    const ExtAttribute* reference = line->extAttributes;
    if (reference != nullptr && TextEquals(reference->name, u"ReferenceLine")) return;
    // line->to must already be the job number here, so the call has to follow the commit of that
    // end.
    PointRecord* p = GetPoint(job, line->to);
    if (p == nullptr) return;
    p->type = 4;
    if (reference != nullptr && TextLength(p->name) == 0) ReplaceText(p->name, reference->value);
}

// Whether every corner the commit makes a new point for has a position and
// the job has a free number for each of them.
bool NewPointsFit(CadastralJob* job) {
    std::vector<const Link*> made;
    bool placed = true;
    // Corners joined to a job point, or already given a new one, need no number. Held corners do:
    // jobPoint 0 means a line, not a point.
    auto need = [&](int32_t number) {
        const Link* l = number >= 0 ? FindConstructionPoint(number) : nullptr;
        if (l == nullptr || l->jobPoint >= 1 || l->committed > 0) return;
        placed &= IsSet(l->x);
        made.push_back(l);
    };
    ForEachParcel([&](const ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            need(l->from);
            need(l->to);
            if (l->centrePoint != kNone) need(l->centrePoint);
            if (IsLinePointEntry(l)) need(l->linePoint);
        }
    });
    if (!placed) return false;
    // A corner shared by several lines was noted several times; sorting brings equal pointers
    // together so that it counts once.
    std::sort(made.begin(), made.end());
    const std::size_t needed = static_cast<std::size_t>(std::unique(made.begin(), made.end()) - made.begin());
    std::size_t free = 0;
    // Counting stops as soon as enough free records are found. Point numbers start at 1, their
    // records at index 0.
    for (int32_t n = 1; n <= job->points.capacity && free < needed; ++n)
        free += job->points.records[n - 1].InUse() ? 0 : 1;
    return free >= needed;
}

}  // namespace

// Writes the construction into the job. Returns 1 without a job, without a needed fit or without
// room, and 2 when a corner would fall outside the job's domain; up to the NewPointsFit test
// nothing has been changed. The placing bits and the links remain until EndConstruction.
int CommitConstruction() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return 1;
    PlaneTransform t;
    bool jobHasJoined = false;
    for (const ParcelRecord* p = job->parcels(); p != nullptr; p = p->next)
        jobHasJoined |= (p->flags & parcelflag::kJoined) && !(p->flags & kPlacing);
    int32_t total = 0, joined = 0;
    CountConstructionLinks(total, joined);
    // Beside parcels already joined, the construction must be tied to the job by a fit. In a job
    // without them it may keep its own coordinates.
    if (jobHasJoined) {
        if (const int rc = FitSimilarity(1, t); rc != 0) return rc;
    } else if (joined > 0) {
        FitSimilarity(1, t);  // the identity when it cannot fit
    }
    // Every new corner must land in the job's domain before anything moves.
    for (const Link& l : Links()) {
        if (l.jobPoint >= 1 || l.committed > 0 || l.point < 1 || !IsSet(l.x)) continue;
        const Vec2 p = ApplyTransform(Vec2{l.x, l.y}, t);
        if (p.x < job->xMin || p.x > job->xMax || p.y < job->yMin || p.y > job->yMax) return 2;
    }
    // All or nothing: a corner that could not be made would leave a half-joined job.
    if (!NewPointsFit(job)) return 1;
    // Centroids, line points and labels are taken now, because ParcelCentroid and the line search
    // look corners up by construction number and the loop below replaces those numbers. The
    // centroids are still in the construction frame and are transformed further down.
    StoreCentroids();
    bool entries = false;
    ForEachParcel([&](ParcelRecord* p) {
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) entries |= IsLinePointEntry(l);
    });
    if (!entries) FindConstructionLinePoints(0.1);
    const std::vector<std::u16string> labels = ConstructionLabels();
    int failed = 0;
    // Replaces a corner number in place with its job point: the joined one, the one made earlier
    // in this commit, or a new one. Remembering it in committed lets neighbouring parcels share
    // the point. Each field may pass through once, since a job number could also be the number of
    // some corner.
    auto commit = [&](int32_t& number, bool centre) {
        Link* l = number >= 0 ? FindConstructionPoint(number) : nullptr;
        if (l == nullptr) return;
        if (l->jobPoint >= 1) {
            number = l->jobPoint;
        } else if (l->committed > 0) {
            number = l->committed;
        } else {
            int32_t free = PointNumberAfterLast(job);
            if (FindFreePointNumber(job, free) != 0 || !IsSet(l->x)) {
                failed = 1;
                return;
            }
            const Vec2 p = ApplyTransform(Vec2{l->x, l->y}, t);
            PointRecord record;
            InitPointRecord(record);
            record.number = free;
            record.x = p.x;
            record.y = p.y;
            record.z = kUnset;
            record.flags = (record.flags | pointflag::kInUse) & ~1u;
            if (InsertPointInJob(job, record) == nullptr) {
                failed = 1;
                return;
            }
            l->committed = free;
            number = free;
        }
        if (centre)
            if (PointRecord* p = GetPoint(job, number)) p->flags |= pointflag::kCentrePoint;
    };
    ForEachParcel([&](ParcelRecord* p) {
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
            commit(l->from, false);
            // The link is looked up before the commit overwrites l->to; afterwards the number
            // would no longer lead to this corner.
            const Link* end = l->to >= 0 ? FindConstructionPoint(l->to) : nullptr;
            commit(l->to, false);
            if (l->category == 3 && CreatedInThisCommit(end)) MarkReferencePoint(job, l);
            if (l->centrePoint != kNone) commit(l->centrePoint, true);
            if (IsLinePointEntry(l)) commit(l->linePoint, false);
        }
    });
    // Held links become line points of their parcels.
    auto committedOf = [](int32_t n) {
        const Link* c = FindConstructionPoint(n);
        return c == nullptr ? -1 : c->jobPoint >= 1 ? c->jobPoint : c->committed;
    };
    for (const Link& l : Links()) {
        if (l.kind == 3 && l.parcel == nullptr) {
            // Without a parcel the corner's point moves onto the job line.
            PointRecord* p = committedOf(l.point) >= 1 ? GetPoint(job, committedOf(l.point)) : nullptr;
            const PointRecord* a = GetPoint(job, l.end1);
            const PointRecord* b = GetPoint(job, l.end2);
            Vec2 u;
            double length = 0.0;
            if (p != nullptr && a != nullptr && b != nullptr &&
                BearingDistance(Vec2{a->x, a->y}, Vec2{b->x, b->y}, u, length) == 1) {
                const Vec2 foot = PointAlong(Vec2{a->x, a->y}, u, DotProduct(u, Vec2{p->x - a->x, p->y - a->y}));
                SetPointCoordinates(job, p->number, foot.x, foot.y, p->z);
            }
        }
        if (l.parcel == nullptr) continue;
        // The ends of a job line are job numbers and go in as they are; the ends of a construction
        // line have to be translated. The held point is the new corner point for kind 3 and the
        // job point itself for kind 2.
        if (l.kind == 3 && committedOf(l.point) >= 1) AddLinePoint(l.parcel, l.end1, l.end2, committedOf(l.point));
        if (l.kind == 2 && l.end1 >= 1 && l.end2 >= 1)
            AddLinePoint(l.parcel, committedOf(l.end1), committedOf(l.end2), l.jobPoint);
    }
    ForEachParcel([&](ParcelRecord* p) {
        // The stored centroid gets the same transformation as the corners, so the label point
        // keeps its place within the parcel.
        if (IsSet(p->centroidX) && IsSet(p->centroidY)) {
            const Vec2 c = ApplyTransform(Vec2{p->centroidX, p->centroidY}, t);
            p->centroidX = c.x;
            p->centroidY = c.y;
        }
        p->flags |= parcelflag::kJoined;
        p->groupId = 0;
        p->assocEntity = NextObjectId();
        // The figure is computed last, once the parcel's lines refer to job points.
        ComputePlanFigureAtFirstCorner(p);
    });
    // A text carrying a parcel's label at a corner names the corner's point,
    // which becomes a labelled point; the text stays where it stood.
    for (TextRecord* text = FirstText(job); text != nullptr; text = text->next) {
        // Texts also refer to corners by construction number, so the link gives the way to the job
        // point. Setting the field to kNone below ends that reference.
        const Link* c = text->point >= 1 ? FindConstructionPoint(text->point) : nullptr;
        if (c == nullptr || c->point < 1 || !IsLabel(labels, text->text)) continue;
        PointRecord* p = GetPoint(job, c->jobPoint >= 1 ? c->jobPoint : c->committed);
        if (p == nullptr) continue;
        p->type = 2;
        ReplaceText(p->name, text->text);
        if (!IsSet(text->x) || !IsSet(text->y)) {
            text->x = p->x;
            text->y = p->y;
        }
        text->point = kNone;
    }
    // A number kept here would make a later commit take the old point instead of making a new one.
    for (Link& l : Links()) l.committed = -1;
    return failed;
}

// Moves what lies in the construction frame: corners, centroids and the targets of held job
// points. Targets on job lines stay, since they are job positions.
void ShiftConstruction(double dx, double dy) {
    for (Link& l : Links()) {
        if (IsSet(l.x)) {
            l.x += dx;
            l.y += dy;
        }
        if (l.point == 0 && IsSet(l.targetX)) {
            l.targetX += dx;
            l.targetY += dy;
        }
    }
    ForEachParcel([&](ParcelRecord* p) {
        if (IsSet(p->centroidX)) p->centroidX += dx;
        if (IsSet(p->centroidY)) p->centroidY += dy;
    });
}

// Returns 0 for a known corner even if the traverse has not placed it, so the caller has to test
// the values with IsSet.
int GetConstructionPointCoords(int32_t number, double& x, double& y) {
    const Link* l = FindConstructionPoint(number);
    if (l == nullptr) return 1;
    x = l->x;
    y = l->y;
    return 0;
}

// Sums the trapezoids under each side, once over each axis, and needs every corner of the ring
// placed; otherwise it returns 1 and leaves the outputs alone. For the square (0, 0), (10, 0),
// (10, 10), (0, 10) the double areas are -200 and 200, the moments -1000 and 1000, so the centroid
// is (5, 5) and the size 100.
int ParcelCentroid(const ParcelRecord* parcel, double& size, Vec2& centroid) {
    if (parcel == nullptr || parcel->lines == nullptr) return 1;
    const int32_t start = parcel->lines->from;
    double sx = 0.0, sy = 0.0, a1 = 0.0, a2 = 0.0;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePointEntry(l)) continue;
        const Link* a = FindConstructionPoint(l->from);
        const Link* b = FindConstructionPoint(l->to);
        if (a == nullptr || b == nullptr || !IsSet(a->x) || !IsSet(b->x)) return 1;
        const double x1 = a->x, y1 = a->y, x2 = b->x, y2 = b->y;
        const double ax = (y1 + y2) * (x2 - x1), ay = (x1 + x2) * (y2 - y1);
        // When the two heights cancel out, the trapezoid has almost no area and the quotient would
        // blow up, so its moment is taken as 0.
        const double cx = std::fabs(y1 + y2) > 0.001 ? x1 + (y1 + 2 * y2) * (x2 - x1) / (3 * (y1 + y2)) : 0.0;
        const double cy = std::fabs(x1 + x2) > 0.001 ? y1 + (x1 + 2 * x2) * (y2 - y1) / (3 * (x1 + x2)) : 0.0;
        sx += cx * ax;
        sy += cy * ay;
        a1 += ax;
        a2 += ay;
        // The ring is closed here; lines listed after it do not bound the parcel and would spoil
        // the sums.
        if (l->to == start) break;
    }
    // Keeps the division below finite for a figure without area.
    if (std::fabs(a1) < 0.001) a1 = 0.001;
    if (std::fabs(a2) < 0.001) a2 = 0.001;
    centroid = {sx / a1, sy / a2};
    size = (std::fabs(a1) + std::fabs(a2)) / 4.0;
    return 0;
}

// Returns 0 and moves p to its foot on the segment, or returns 1 and leaves p as it was. From (0,
// 0) to (100, 0) with tolerance 0.15, (40, 0.1) becomes (40, 0), while (40, 0.2) is too far off
// the line. A segment of zero length is refused.
int SnapPointToSegment(Vec2 a, Vec2 b, Vec2& p, double tolerance) {
    const double length = PlaneDistance(a, b);
    if (!(length > 0.0)) return 1;
    const Vec2 u{(b.x - a.x) / length, (b.y - a.y) / length};
    const Vec2 w{p.x - a.x, p.y - a.y};
    const double along = DotProduct(u, w);
    if (std::fabs(CrossProduct(u, w)) > tolerance || along < 0.0) return 1;
    const double da = PlaneDistance(p, a), db = PlaneDistance(p, b);
    // A place nearer to an end than the tolerance belongs to that corner, not to the line: (0.1,
    // 0) is refused in the example above. The upper bounds refuse places beyond the ends.
    if (da < tolerance || da > length + tolerance || db < tolerance || db > length + tolerance) return 1;
    const Vec2 foot{a.x + along * u.x, a.y + along * u.y};
    if (!(PlaneDistance(p, foot) < tolerance)) return 1;
    p = foot;
    return 0;
}

}  // namespace cadastral::construction
