/*
 * Works directly on a job's linked parcel, plan and line records: copies and removes them,
 * rewrites lot numbers, edits and finds uses of points, and answers where a location lies among
 * the parcels. Lines name points by number, and the geometry reads coordinates through GetPoint,
 * so a missing point ends such a test with a negative answer. The first line's from is a parcel's
 * start point, and the boundary tests follow the lines until one comes back to it. Int results do
 * not share one sense: several of the point queries answer 0 for yes. Removal also frees the
 * record, so pointers to it are dead afterwards.
 */
#include "cadastral/geometry/ParcelQueries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
// Scratch bit in a point's flags, used by DeleteUnusedPoints alone here. It is cleared on the
// walked points before marking and again on the survivors, so nothing stored in this bit outlives
// that call.
constexpr uint32_t kUseMark = 1u << 1;

bool IsJoined(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }
// Category 0 and anything above 4 count as ordinary, so a new category number falls in here unless
// this test is changed.
bool IsOrdinary(int32_t category) { return category < 1 || category > 4; }
// The centre reference alone decides; the radius is not looked at. A line-point record can pass
// too, which is why callers that care also test IsLinePointLine.
bool IsCurve(const LineRecord* l) { return l->centrePoint != kNone && l->centrePoint > 0; }

// The whole text as a decimal number.
bool ReadDecimal(const std::u16string& text, double& value) {
    if (text.empty()) return false;
    std::string narrow;
    for (char16_t c : text) {
        if (c > 127) return false;
        narrow.push_back(static_cast<char>(c));
    }
    // strtod stops at the first character it cannot use, so the end must be the end of the text:
    // "12x" is refused, and so are infinities and NaN. value may already be overwritten when the
    // result is false, so callers pass a local.
    char* end = nullptr;
    value = std::strtod(narrow.c_str(), &end);
    return end == narrow.c_str() + narrow.size() && std::isfinite(value);
}

std::u16string WithoutBlanks(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : s)
        if (c != u' ' && c != u'\t') out.push_back(c);
    return out;
}
}  // namespace

// ---- Records -----------------------------------------------------------------

ParcelRecord* CopyParcel(const ParcelRecord* parcel) {
    if (parcel == nullptr) return nullptr;
    ParcelRecord* copy = new (std::nothrow) ParcelRecord(*parcel);
    if (copy == nullptr) return nullptr;
    // The record was copied member by member, so these pointers still belong to the source. They
    // must all be null before the first step that can fail, or FreeParcelRecord below would free
    // the source's texts and lines.
    copy->name = copy->userId = copy->statedArea = copy->legalStartDate = copy->legalEndDate = nullptr;
    copy->extAttributes = nullptr;
    copy->misclose = nullptr;
    copy->pointCopies = nullptr;
    copy->next = nullptr;
    copy->plan = nullptr;
    copy->lines = nullptr;
    // A null from DupText is a failure only when the source had a text. Once ok is false the later
    // steps are skipped and the partial copy is freed as a whole.
    bool ok = (copy->name = DupText(parcel->name)) != nullptr || parcel->name == nullptr;
    ok = ok && ((copy->userId = DupText(parcel->userId)) != nullptr || parcel->userId == nullptr);
    ok = ok && ((copy->statedArea = DupText(parcel->statedArea)) != nullptr || parcel->statedArea == nullptr);
    ok = ok && ((copy->legalStartDate = DupText(parcel->legalStartDate)) != nullptr || !parcel->legalStartDate);
    ok = ok && ((copy->legalEndDate = DupText(parcel->legalEndDate)) != nullptr || !parcel->legalEndDate);
    ok = ok && CopyExtAttributes(parcel->extAttributes, copy->extAttributes);
    for (const LineRecord* l = parcel->lines; ok && l != nullptr; l = l->next) {
        LineRecord* line = AppendLineCopy(copy, *l);
        ok = line != nullptr && CopyExtAttributes(l->extAttributes, line->extAttributes);
    }
    if (!ok) {
        FreeParcelRecord(copy);
        return nullptr;
    }
    return copy;
}

PlanRecord* CopyPlan(const PlanRecord* plan) {
    if (plan == nullptr) return nullptr;
    PlanRecord* copy = new (std::nothrow) PlanRecord(*plan);
    if (copy == nullptr) return nullptr;
    // Cleared for the same reason as in CopyParcel: a failed copy is freed, and must not take the
    // source's texts with it.
    copy->name = copy->surveyDate = copy->lodgedDate = copy->approvedDate = nullptr;
    copy->surveyor = copy->company = copy->description = nullptr;
    // No parcel refers to the copy yet, whatever the source's count was.
    copy->parcelCount = 0;
    copy->extAttributes = nullptr;
    copy->next = nullptr;
    if (!CopyPlanFields(*copy, *plan) || !CopyExtAttributes(plan->extAttributes, copy->extAttributes)) {
        FreePlanRecord(copy);
        return nullptr;
    }
    return copy;
}

int RemoveParcel(CadastralJob* job, ParcelRecord* parcel) {
    if (job == nullptr || parcel == nullptr) return 1;
    // link points at the pointer that leads to the current record, first the list head and then
    // each next, so the first parcel is unlinked in the same way as a later one. The match is by
    // address, not by name.
    for (ParcelRecord** link = reinterpret_cast<ParcelRecord**>(&job->lists[listkind::kParcels]); *link != nullptr;
         link = &(*link)->next) {
        if (*link != parcel) continue;
        *link = parcel->next;
        // The walk entry would otherwise keep pointing at the freed parcel.
        if (job->lists[listkind::kParcelWalk] == parcel) job->lists[listkind::kParcelWalk] = nullptr;
        FreeParcelRecord(parcel);
        return 0;
    }
    return 1;
}

int RemovePlan(CadastralJob* job, PlanRecord* plan) {
    if (job == nullptr || plan == nullptr) return 1;
    // Parcels hold a bare pointer to their plan, so a plan that one still uses is refused rather
    // than left dangling. Remove or move its parcels first.
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next)
        if (p->plan == plan) return 1;
    for (PlanRecord** link = reinterpret_cast<PlanRecord**>(&job->lists[listkind::kPlans]); *link != nullptr;
         link = &(*link)->next) {
        if (*link != plan) continue;
        *link = plan->next;
        FreePlanRecord(plan);
        return 0;
    }
    return 1;
}

PlanRecord* FindOrCreatePlan(const char16_t* name) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    for (PlanRecord* p = job->plans(); p != nullptr; p = p->next)
        if (TextEqualsNoCase(p->name, name != nullptr ? name : u"")) return p;
    PlanRecord* plan = new (std::nothrow) PlanRecord;
    if (plan == nullptr) return nullptr;
    // A null name is treated as the empty name both in the search and here, so asking twice with
    // null finds the same plan.
    plan->name = DupText(name != nullptr ? name : u"");
    if (plan->name == nullptr) {
        FreePlanRecord(plan);
        return nullptr;
    }
    // The plan gets its id and enters the list only once its name exists, so a failed allocation
    // leaves the job's list as it was.
    plan->objectId = NextObjectId();
    AppendPlan(job, plan);
    return plan;
}

namespace {
// Unlinks and frees each line for which drop is true. After a removal link stays put, because it
// already leads to the following line; advancing it as well would skip that line untested.
template <class Pred>
void RemoveLinesWhere(ParcelRecord* parcel, Pred drop) {
    if (parcel == nullptr) return;
    for (LineRecord** link = &parcel->lines; *link != nullptr;) {
        LineRecord* l = *link;
        if (drop(l)) {
            *link = l->next;
            FreeLineRecord(l);
        } else {
            link = &l->next;
        }
    }
}
}  // namespace

void RemoveRadialLines(ParcelRecord* parcel) {
    if (parcel == nullptr || parcel->lines == nullptr) return;
    // The first line stays even when it is a radial, since its from is the start point that
    // PointInParcel and CheckParcelLines work from.
    const LineRecord* first = parcel->lines;
    RemoveLinesWhere(parcel, [&](LineRecord* l) { return l != first && l->category == 4; });
}

void RemoveLinePoints(ParcelRecord* parcel) { RemoveLinesWhere(parcel, IsLinePointLine); }

// ---- Lot names -----------------------------------------------------------------

int IncrementLotNumber(char16_t* lot, std::size_t room) {
    if (lot == nullptr) return 1;
    long long n = 0;
    std::size_t i = 0;
    while (lot[i] >= u'0' && lot[i] <= u'9' && n < 1000000000) n = n * 10 + (lot[i++] - u'0');
    // A lot must start with a number of at least 1; "A5" and "0" are refused and left unchanged.
    if (n < 1) return 1;
    // Only the part from the first slash on is kept, so letters after the number are dropped:
    // "12A/7" becomes "13/7".
    std::u16string rest;
    for (const char16_t* slash = lot; *slash != 0; ++slash)
        if (*slash == u'/') {
            rest = slash;
            break;
        }
    std::string digits = std::to_string(n + 1);
    std::u16string text(digits.begin(), digits.end());
    text += rest;
    // The number can gain a digit, as from "99" to "100", so the room including the terminator is
    // checked before lot is touched.
    if (text.size() + 1 > room) return 1;
    CopyTextBounded(lot, room, text.c_str());
    return 0;
}

int MakeUniqueLot(char16_t* lot, const char16_t* planName, std::size_t room) {
    // The lot is raised once before any test, so the result differs from the input even when the
    // input was free. A failure here is not final: a lot without a number is kept if no parcel has
    // it.
    IncrementLotNumber(lot, room);
    CadastralJob* job = CurrentJob();
    for (;;) {
        bool taken = false;
        // A lot is taken only when both the lot and the plan name match. With parcels 5 and 6 on
        // the plan, "4" is tried as 5, then 6, and comes back as 7.
        for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr && !taken; p = p->next)
            taken = p->plan != nullptr && TextEquals(p->name, lot) && TextEquals(p->plan->name, planName);
        if (!taken) return 0;
        // Without this exit a taken lot that cannot be raised would be tested forever.
        if (IncrementLotNumber(lot, room) != 0) return 1;
    }
}

// ---- Points and lines ------------------------------------------------------------

bool IsLinePointLine(const LineRecord* line) { return (line->flags & lineflag::kLinePoint) != 0; }

int ParcelUsesPoint(const ParcelRecord* parcel, int32_t number) {
    // Answers 1 for yes, unlike the next three queries, which answer 0. A line-point record is
    // checked for its line point and any other line for its centre, never both.
    for (const LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next) {
        if (l->from == number || l->to == number) return 1;
        if (IsLinePointLine(l) ? l->linePoint == number : l->centrePoint == number) return 1;
    }
    return 0;
}

int ParcelHasCurveAboutPoint(const ParcelRecord* parcel, int32_t number) {
    // 0 means such a line exists; a null parcel gives 1. Lines of category 1 are passed over.
    for (const LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next)
        if (l->category != 1 && l->centrePoint == number) return 0;
    return 1;
}

int ParcelHasOrdinaryLineAtPoint(int32_t number, const ParcelRecord* parcel) {
    // A use as a curve centre does not count here, only ends and line points.
    for (const LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next)
        if (IsOrdinary(l->category) &&
            (l->from == number || l->to == number || (IsLinePointLine(l) && l->linePoint == number)))
            return 0;
    return 1;
}

int JoinedParcelsUsePoint(int32_t number) {
    CadastralJob* job = CurrentJob();
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        if (IsJoined(p) && ParcelHasOrdinaryLineAtPoint(number, p) == 0) return 0;
    return 1;
}

int RemovePointFromParcel(ParcelRecord* parcel, int32_t number) {
    if (parcel == nullptr) return 1;
    for (LineRecord** link = &parcel->lines; *link != nullptr; link = &(*link)->next) {
        LineRecord* l = *link;
        // One call deals with one use only, the first in list order. A centre reference is just
        // cleared, so the line itself stays.
        if (l->centrePoint == number) {
            l->centrePoint = kNone;
            return 0;
        }
        if (l->from == number) {
            *link = l->next;
            FreeLineRecord(l);
            return 0;
        }
        // The following line is pulled back to close the gap: with 1-2 and 2-3, removing point 2
        // frees the first and turns the second into 1-3. Only the next line in the list is
        // considered, and only if it starts at the point.
        if (l->to == number) {
            LineRecord* after = l->next;
            if (after != nullptr && after->from == number) after->from = l->from;
            *link = after;
            FreeLineRecord(l);
            return 0;
        }
    }
    return 1;
}

int RemovePointFromParcelAll(CadastralJob* job, ParcelRecord* parcel, int32_t number) {
    if (parcel == nullptr) return 0;
    // Each successful call clears one centre or frees one line, so the loop runs until no such use
    // is left.
    while (RemovePointFromParcel(parcel, number) == 0) {
    }
    // A parcel left without lines is removed from the job and freed. The result 1 tells the caller
    // that its parcel pointer is no longer valid.
    if (parcel->lines == nullptr) {
        RemoveParcel(job, parcel);
        return 1;
    }
    return 0;
}

int RemovePointFromAllParcels(CadastralJob* job, int32_t number) {
    if (job == nullptr) return 0;
    bool removed = true;
    while (removed) {
        removed = false;
        for (ParcelRecord* p = job->parcels(); p != nullptr && !removed; p = p->next)
            removed = RemovePointFromParcelAll(job, p, number) == 1;
    }
    return 0;
}

void MarkParcelPoints(CadastralJob* job, const ParcelRecord* parcel, int mode) {
    for (const LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next) {
        MarkPoint(job, l->from);
        MarkPoint(job, l->to);
        // The line point is marked only in mode 1. In any other mode a line-point record is
        // treated like the rest, and its centre is marked if it has one.
        if (IsLinePointLine(l) && mode == 1)
            MarkPoint(job, l->linePoint);
        else if (l->centrePoint > 0)
            MarkPoint(job, l->centrePoint);
    }
}

int32_t HighestParcelPointNumber(CadastralJob* job) {
    // Unjoined parcels are counted too, and the result is 0 when no line holds a positive number.
    int32_t most = 0;
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next)
            for (int32_t n : {l->from, l->to, l->centrePoint, l->linePoint})
                if (n > most) most = n;
    return most;
}

void DeleteUnusedPoints(CadastralJob* job) {
    if (job == nullptr) return;
    // Mark and sweep: clear the mark on the points, set it on those still referred to, then remove
    // the points without it. Any new kind of record that refers to points must call use as well,
    // or its points will be deleted.
    auto use = [&](int32_t n) {
        if (PointRecord* p = n > 0 ? GetPoint(job, n) : nullptr) p->flags |= kUseMark;
    };
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) p->flags &= ~kUseMark;
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        // Unjoined parcels do not keep points alive, because their lines may carry local numbers
        // that mean nothing among the job's points.
        if (!IsJoined(p)) continue;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            use(l->from);
            use(l->to);
            use(l->centrePoint);
            if (IsLinePointLine(l)) use(l->linePoint);
        }
    }
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next)
        for (const StringSegment* g = s->segments; g != nullptr; g = g->next) {
            use(g->from);
            use(g->to);
            use(g->centre);
        }
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) use(c->number);
    // The numbers are collected first and removed after the walk, so the list of points does not
    // change while it is being stepped through.
    std::vector<int32_t> unused;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) {
        if ((p->flags & kUseMark) == 0)
            unused.push_back(n);
        else
            p->flags &= ~kUseMark;
    }
    for (int32_t number : unused) RemovePoint(job, number);
}

ParcelRecord* FindJoinedParcelWithLine(CadastralJob* job, int32_t a, int32_t b) {
    // Direction does not matter, and line-point records between a and b match as well. The first
    // parcel in list order wins.
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next)
            if ((l->from == a && l->to == b) || (l->from == b && l->to == a)) return p;
    }
    return nullptr;
}

int AddLinePoint(ParcelRecord* parcel, int32_t a, int32_t b, int32_t p) {
    if (parcel == nullptr || parcel->lines == nullptr) return 1;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        bool same = (l->from == a && l->to == b) || (l->from == b && l->to == a);
        if (!same) continue;
        // Refuses a second record of the same point on the same line, in either direction: with
        // 2-1 resting on 7, adding 7 to 1-2 gives 1. Also refused is a span that exists as a line
        // of category 1, 2 or 4; category 3 does not block it.
        if (IsLinePointLine(l) ? l->linePoint == p : (l->category == 1 || l->category == 2 || l->category == 4))
            return 1;
    }
    LineRecord line;
    line.from = a;
    line.to = b;
    line.linePoint = p;
    line.flags = lineflag::kLinePoint;
    return AppendLineCopy(parcel, line) != nullptr ? 0 : 1;
}

LineRecord* FindLinePointRecord(CadastralJob* job, int32_t p, ParcelRecord** parcel) {
    // Searches joined and unjoined parcels alike. The result is the job's own record, not a copy,
    // so changing it changes the parcel.
    for (ParcelRecord* q = job ? job->parcels() : nullptr; q != nullptr; q = q->next)
        for (LineRecord* l = q->lines; l != nullptr; l = l->next)
            if (IsLinePointLine(l) && l->linePoint == p) {
                if (parcel != nullptr) *parcel = q;
                return l;
            }
    if (parcel != nullptr) *parcel = nullptr;
    return nullptr;
}

int ParcelLineStatistics(CadastralJob* job, LineStatistics& out) {
    out = LineStatistics{};
    for (ParcelRecord* q = job ? job->parcels() : nullptr; q != nullptr; q = q->next)
        for (const LineRecord* l = q->lines; l != nullptr; l = l->next) {
            // The line-point flag is tested before the category, so such a record is counted once,
            // whatever its category.
            if (IsLinePointLine(l))
                ++out.linePoints;
            else if (l->category == 4)
                ++out.radials;
            else if (l->category == 2 || l->category == 3)
                ++out.connections;
            else
                ++out.other;
            // An unset distance (a line point's) is no length.
            if (!IsSet(l->distance)) continue;
            if (l->distance < out.shortest) {
                out.shortest = l->distance;
                out.shortestFrom = l->from;
                out.shortestTo = l->to;
            }
            if (l->distance > out.longest) {
                out.longest = l->distance;
                out.longestFrom = l->from;
                out.longestTo = l->to;
            }
        }
    // If no line has a set distance, shortest is still kUnset and longest 0, with point numbers of
    // 0.
    return 0;
}

// ---- Queries -----------------------------------------------------------------------

int PointInParcel(CadastralJob* job, const ParcelRecord* parcel, Vec2 location) {
    if (parcel == nullptr || parcel->lines == nullptr) return 0;
    const int32_t start = parcel->lines->from;
    // Counts how often a ray going straight up from the location meets the boundary; an odd count
    // means inside. In a square from 0,0 to 10,10 the location 5,5 meets only the top side, giving
    // 1, while 5,-1 meets bottom and top, giving 0.
    int crossings = 0;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        PointRecord* a = GetPoint(job, l->from);
        PointRecord* b = GetPoint(job, l->to);
        if (a == nullptr || b == nullptr) return 0;
        Vec2 pa{a->x, a->y}, pb{b->x, b->y};
        if (IsCurve(l) && !IsLinePointLine(l)) {
            PointRecord* c = GetPoint(job, l->centrePoint);
            if (c == nullptr) return 0;
            double top = std::max(pa.y, pb.y);
            if (location.y <= top + std::fabs(l->radius))
                crossings += ArcRayCrossings(pa, pb, Vec2{c->x, c->y}, location, Vec2{0.0, 1.0});
        } else if (std::min(pa.x, pb.x) < location.x && std::max(pa.x, pb.x) > location.x &&
                   std::max(pa.y, pb.y) >= location.y) {
            // The strict x comparisons above leave out vertical lines, so the divisor cannot be
            // zero.
            double y = pa.y + (pb.y - pa.y) * (location.x - pa.x) / (pb.x - pa.x);
            if (y > location.y) ++crossings;
        }
        // The outline ends at the first line that returns to the start; lines listed after it,
        // such as radials, do not count. If no line returns, the answer is 0.
        if (l->to == start) return crossings % 2;
    }
    return 0;
}

int32_t JobBoundingBox(double lower[3], double upper[3]) {
    // The limits start inverted so that the first point replaces them. With no job or no points
    // they stay that way, so check the count before using the box.
    for (int i = 0; i < 3; ++i) {
        lower[i] = kUnset;
        upper[i] = -kUnset;
    }
    int32_t count = 0;
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return 0;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) {
        ++count;
        lower[0] = std::min(lower[0], p->x);
        upper[0] = std::max(upper[0], p->x);
        lower[1] = std::min(lower[1], p->y);
        upper[1] = std::max(upper[1], p->y);
        // Heights are optional. If no point has one, the z limits keep their starting values even
        // though the count is above 0.
        if (IsSet(p->z)) {
            lower[2] = std::min(lower[2], p->z);
            upper[2] = std::max(upper[2], p->z);
        }
    }
    return count;
}

void DeleteUnjoinedDuplicates(CadastralJob* job) {
    if (job == nullptr) return;
    bool removed = true;
    while (removed) {
        removed = false;
        for (ParcelRecord* p = job->parcels(); p != nullptr && !removed; p = p->next) {
            if (IsJoined(p)) continue;
            for (ParcelRecord* q = job->parcels(); q != nullptr; q = q->next)
                if (IsJoined(q) && q->plan == p->plan && TextEquals(q->name, p->name)) {
                    RemoveParcel(job, p);
                    removed = true;
                    break;
                }
        }
    }
}

void DeleteUnjoinedParcels(CadastralJob* job) {
    if (job == nullptr) return;
    // The packet call takes only the parcel, so the job is made current for as long as this
    // function runs.
    CurrentJobScope scope(job);
    for (;;) {
        ParcelRecord* target = job->parcels();
        while (target != nullptr && IsJoined(target)) target = target->next;
        if (target == nullptr) break;
        // The packet removes the parcel itself; without one it goes here.
        bool gone = RemoveParcelThroughPacket(target) == 0;
        // The packet's result is checked against the list. Only addresses are compared, since
        // target may already be freed. If it is still listed, or the packet failed, RemoveParcel
        // takes it out, so the outer loop cannot meet the same parcel again.
        for (ParcelRecord* p = job->parcels(); gone && p != nullptr; p = p->next)
            if (p == target) gone = false;
        if (!gone) RemoveParcel(job, target);
    }
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr;) {
        // Read before the removal, after which c can no longer be followed.
        ControlPointRecord* next = c->next;
        if ((c->flags & controlflag::kMergeRemove) != 0 && c->lotPlan != nullptr) RemoveControlPoint(job, c);
        c = next;
    }
}

bool ParcelIntersectsRectangle(CadastralJob* job, const ParcelRecord* parcel, Vec2 ll, Vec2 ur) {
    if (parcel == nullptr || parcel->lines == nullptr) return false;
    // Three tests, cheapest first: a corner of the parcel strictly inside the rectangle, then a
    // line crossing one of its sides, and last the rectangle lying wholly within the parcel.
    const int32_t start = parcel->lines->from;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePointLine(l)) continue;
        PointRecord* p = GetPoint(job, l->from);
        if (p == nullptr) return false;
        if (p->x > ll.x && p->x < ur.x && p->y > ll.y && p->y < ur.y) return true;
        if (l->to == start) break;
    }
    // The corners run around the rectangle, so each one and its successor modulo 4 form a side.
    const Vec2 corners[4] = {ll, Vec2{ll.x, ur.y}, ur, Vec2{ur.x, ll.y}};
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePointLine(l)) continue;
        PointRecord* a = GetPoint(job, l->from);
        PointRecord* b = GetPoint(job, l->to);
        if (a == nullptr || b == nullptr) return false;
        PointRecord* c = nullptr;
        if (IsCurve(l) && (c = GetPoint(job, l->centrePoint)) == nullptr) return false;
        for (int k = 0; k < 4; ++k) {
            Vec2 p = corners[k], q = corners[(k + 1) % 4];
            if (c == nullptr ? SegmentsIntersect(Vec2{a->x, a->y}, Vec2{b->x, b->y}, p, q) != 0
                             : ArcSegmentCrossings(Vec2{a->x, a->y}, Vec2{b->x, b->y}, Vec2{c->x, c->y}, p, q) > 0)
                return true;
        }
    }
    // With no crossing and no parcel corner inside, either the whole rectangle is within the
    // parcel or none of it is, so one corner settles it.
    return PointInParcel(job, parcel, ll) == 1;
}

ParcelRecord* NearestParcelLine(CadastralJob* job, Vec2 location, double tolerance, LineRecord** line, bool all) {
    ParcelRecord* best = nullptr;
    // Starting at the tolerance makes one comparison serve both as limit and as search for the
    // nearest. A line exactly at the tolerance is not found, and of two equal distances the
    // earlier line stays.
    double bestD = tolerance;
    if (line != nullptr) *line = nullptr;
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        if (!all && !IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
            double d = DistanceToLine(job, l, location, tolerance);
            if (!IsSet(d) || !(d < bestD)) continue;
            bestD = d;
            best = p;
            if (line != nullptr) *line = l;
        }
    }
    return best;
}

ParcelRecord* ParcelAtLocation(CadastralJob* job, Vec2 location, double tolerance, bool all) {
    ParcelRecord* best = nullptr;
    double bestD = HUGE_VAL;
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        if (!all && !IsJoined(p)) continue;
        if (PointInParcel(job, p, location) != 1) continue;
        double d = std::hypot(p->centroidX - location.x, p->centroidY - location.y);
        // The first containing parcel is taken whatever its distance, so one without a set
        // centroid can still be the answer.
        if (best == nullptr || d < bestD) best = p, bestD = d;
    }
    if (best != nullptr) return best;
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        if (!all && !IsJoined(p)) continue;
        // The tolerance applies to x and y separately, so the area is a square about the location:
        // with tolerance 5, a centroid off by 4 in both directions matches.
        if (IsSet(p->centroidX) && std::fabs(p->centroidX - location.x) <= tolerance &&
            std::fabs(p->centroidY - location.y) <= tolerance)
            return p;
    }
    return nullptr;
}

int FeetInchesToFeet(double& value, const char16_t* text, std::size_t length) {
    if (text == nullptr) return -1;
    std::u16string s;
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) s.push_back(text[i]);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.erase(0, 1);
    double sign = 1.0;
    // A leading minus is taken off first, so that a later dash can only be the separator between
    // feet and inches: "-5-6" is minus 5.5 feet.
    if (!s.empty() && s.front() == u'-') {
        sign = -1.0;
        s.erase(0, 1);
    }
    double result = 0.0;
    std::u16string main = s;
    std::size_t slash = s.rfind(u'/');
    if (slash != std::u16string::npos) {
        // The numerator is one digit, or the whole number after a blank.
        std::size_t k = slash;
        while (k > 0 && s[k - 1] >= u'0' && s[k - 1] <= u'9') --k;
        std::u16string numerator;
        // A blank before the digits marks a whole numerator, so "6 11/16" is 6 and 11/16 inches.
        // Without one only the last digit belongs to the fraction, so "61/2" is 6 and 1/2.
        if (k > 0 && k < slash && (s[k - 1] == u' ' || s[k - 1] == u'\t')) {
            numerator = s.substr(k, slash - k);
            main = s.substr(0, k - 1);
        } else {
            if (slash == 0) return -1;
            numerator = s.substr(slash - 1, 1);
            main = s.substr(0, slash - 1);
        }
        double num = 0.0, den = 0.0;
        if (!ReadDecimal(numerator, num) || !ReadDecimal(WithoutBlanks(s.substr(slash + 1)), den) || den == 0.0)
            return -1;
        // The fraction is of an inch: 1/2 gives 0.5 / 12, about 0.0417 feet.
        result = num / den / 12.0;
    }
    main = WithoutBlanks(main);
    std::size_t dash = main.rfind(u'-');
    if (dash != std::u16string::npos) {
        double feet = 0.0, inches = 0.0;
        std::u16string inchText = main.substr(dash + 1);
        if (!ReadDecimal(main.substr(0, dash), feet)) return -1;
        // The inches may be left out only when a fraction follows: "5-1/2" is 5 feet and half an
        // inch, while "5-" is refused. "5-6 1/2" gives 5 + 0.5 + 0.0417, about 5.5417.
        if (!(inchText.empty() && slash != std::u16string::npos) && !ReadDecimal(inchText, inches)) return -1;
        result += feet + inches * 0.08333333333333333;
    } else if (slash != std::u16string::npos) {
        // With a fraction but no dash, the number in front is inches: "6 1/2" is about 0.5417
        // feet. A plain "6" takes the branch below and is 6 feet.
        double inches = 0.0;
        if (!main.empty() && !ReadDecimal(main, inches)) return -1;
        result += inches / 12.0;
    } else if (!ReadDecimal(main, result)) {
        return -1;
    }
    // The only write to value, reached after every part has been read, which keeps the caller's
    // number intact on failure.
    value = result * sign;
    return 1;
}

int CheckParcelLines(const ParcelRecord* parcel, int32_t& lineIndex) {
    // Stays -1 for the results 0 and 1; any other result sets it to the place, counted from 0,
    // where the check stopped.
    lineIndex = -1;
    if (parcel == nullptr || parcel->lines == nullptr) return 1;
    const bool unclosed = (parcel->flags & parcelflag::kUnclosed) != 0;
    const int32_t start = parcel->lines->from;
    // Points reached so far. Each line must start at one of them, so the list order matters: a
    // line placed before the one that leads to its start gives 3.
    std::vector<int32_t> reached{start};
    auto isReached = [&](int32_t n) { return std::find(reached.begin(), reached.end(), n) != reached.end(); };
    bool closed = false;
    int32_t index = 0;
    for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next, ++index) {
        bool known = isReached(l->from);
        if (!known || !IsSet(l->bearing) || !IsSet(l->distance)) {
            lineIndex = index;
            return 3;
        }
        // Until the outline is back at its start, lines of category 1 to 4 are refused with 3
        // unless the parcel is flagged unclosed. After that they may follow.
        if (!closed && l->to == start) {
            closed = true;
        } else if (!closed && !unclosed && l->category >= 1 && l->category <= 4) {
            lineIndex = index;
            return 3;
        }
        if (!isReached(l->to)) {
            reached.push_back(l->to);
            // The start point is counted as well, so a parcel may have at most 999 different
            // points.
            if (reached.size() >= 1000) {
                lineIndex = index;
                return 2;
            }
        }
        // A chord cannot be longer than the diameter, and a full half circle is refused too:
        // radius 10 with distance 20 gives 4, with distance 19.9 it passes. The radius may be
        // signed, hence the absolute value.
        if (IsCurve(l) && IsSet(l->radius) && 2.0 * std::fabs(l->radius) <= l->distance) {
            lineIndex = index;
            return 4;
        }
    }
    // No single line is at fault here, so the index given is the number of lines, one past the
    // last.
    if (!closed && !unclosed) {
        lineIndex = index;
        return 8;
    }
    return 0;
}

}  // namespace cadastral
