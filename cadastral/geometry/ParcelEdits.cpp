/*
 * Builds a parcel's label from lot and plan, separates a joined parcel from the points it shares
 * with the job, and merges two points into one. Both of these changes find the users of a point by
 * walking the lines of the joined parcels, and then follow it into strings and control points.
 * Strings and texts are reached through one replaceable set of hooks. The merge makes all its
 * refusals before its first change.
 */
#include "cadastral/geometry/ParcelEdits.h"

#include <unordered_map>
#include <vector>

#include "cadastral/store/Drawing.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
// Callers test each hook for null before using it, so a hook set to null simply leaves that step
// out.
PointLinkHooks g_hooks = DefaultPointLinkHooks();

constexpr std::size_t kUnjoinPointLimit = 1000;
constexpr uint32_t kControlTiedToParcel = 1u << 2;
constexpr int32_t kControlPointType = 2;

bool IsJoined(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }
bool IsLinePoint(const LineRecord* l) { return (l->flags & lineflag::kLinePoint) != 0; }
// The length limits apply to each part alone: an empty part or one above 48 characters is left out
// of a combined label.
bool LabelPartFits(const char16_t* text) {
    std::size_t n = TextLength(text);
    return n >= 1 && n <= 48;
}
void Substitute(int32_t& field, int32_t from, int32_t to) {
    if (field == from) field = to;
}
}  // namespace

PointLinkHooks DefaultPointLinkHooks() {
    PointLinkHooks hooks;
    hooks.removeStringsNamed = RemoveStringsNamed;
    hooks.stringUsesPoint = StringUsesPoint;
    hooks.renumberStringPoint = RenumberStringPoint;
    hooks.renumberTextPoint = RenumberTextPoint;
    return hooks;
}

void SetPointLinkHooks(const PointLinkHooks& hooks) { g_hooks = hooks; }
const PointLinkHooks& GetPointLinkHooks() { return g_hooks; }

void ParcelLabel(const ParcelRecord* parcel, char16_t* out, std::size_t room) {
    if (out == nullptr || room == 0) return;
    out[0] = 0;
    if (parcel == nullptr) return;
    const char16_t* lot = parcel->name;
    // Without a plan, or without a lot, the other name is copied as it is and only the room limits
    // it. The 48-character test applies when both are present.
    if (parcel->plan == nullptr) {
        CopyTextBounded(out, room, lot);
        return;
    }
    const char16_t* plan = parcel->plan->name;
    if (TextLength(lot) == 0) {
        CopyTextBounded(out, room, plan);
        return;
    }
    // Lot 12 on plan 345 gives 12/345. With a lot of 60 characters only 345 remains, and when
    // neither part fits the label is empty.
    std::u16string label;
    if (LabelPartFits(lot) && LabelPartFits(plan))
        label = std::u16string(lot) + u"/" + plan;
    else if (LabelPartFits(lot))
        label = lot;
    else if (LabelPartFits(plan))
        label = plan;
    CopyTextBounded(out, room, label.c_str());
}

int UnjoinParcel(ParcelRecord* parcel, int32_t groupId) {
    CadastralJob* job = CurrentJob();
    if (parcel == nullptr || job == nullptr) return 1;
    char16_t label[kParcelLabelRoom];
    // Built once at the start, because it serves twice: to remove the strings of that name and to
    // tie control points to the parcel.
    ParcelLabel(parcel, label, kParcelLabelRoom);

    parcel->assocEntity = 0;
    parcel->groupId = groupId;
    if (groupId == 0) parcel->rotation = kUnset;
    parcel->scale = kUnset;
    parcel->centroidX = kUnset;
    parcel->centroidY = kUnset;
    if (g_hooks.removeStringsNamed != nullptr) g_hooks.removeStringsNamed(job, label);

    // Drops the parcel's line points, but the first line stays whatever its flag, since a line
    // point belongs to a line ahead of it.
    for (LineRecord *l = parcel->lines, *previous = nullptr; l != nullptr;) {
        if (previous != nullptr && IsLinePoint(l)) {
            l = RemoveLine(parcel, l);
            continue;
        }
        previous = l;
        l = l->next;
    }

    // The parcel's points in first-use order; entries set to 0 stay in the job.
    std::vector<int32_t> numbers;
    std::unordered_map<int32_t, int32_t> place;
    auto add = [&](int32_t n) {
        if (place.count(n) != 0) return true;
        place.emplace(n, static_cast<int32_t>(numbers.size()) + 1);
        numbers.push_back(n);
        // Answers false as soon as the thousandth distinct number is added, so at most 999 pass.
        return numbers.size() < kUnjoinPointLimit;
    };
    for (LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (!add(l->from) || !add(l->to) || (l->centrePoint != kNone && !add(l->centrePoint))) return 1;
    }
    // Without a group the lines take the places as their point numbers, so 41 to 52 becomes 2 to
    // 3. With a group id they keep the job's numbers.
    if (groupId == 0) {
        for (LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
            l->from = place[l->from];
            l->to = place[l->to];
            if (l->centrePoint != kNone) l->centrePoint = place[l->centrePoint];
        }
    }
    std::vector<int32_t> leaving = numbers;
    // If another joined parcel uses 41, its slot becomes 0 and the point stays, while 40 and 52
    // still leave. The lookup goes by job numbers, which the map still holds after the lines were
    // renumbered.
    auto keep = [&](int32_t n) {
        auto it = place.find(n);
        if (it != place.end()) leaving[it->second - 1] = 0;
    };
    for (ParcelRecord* other = job->parcels(); other != nullptr; other = other->next) {
        if (other == parcel || !IsJoined(other)) continue;
        for (LineRecord* l = other->lines; l != nullptr; l = l->next) {
            keep(l->from);
            keep(l->to);
            if (l->centrePoint != kNone) keep(l->centrePoint);
        }
    }
    auto isLeaving = [&](int32_t n) {
        auto it = place.find(n);
        return it != place.end() && leaving[it->second - 1] > 0;
    };
    // Use as a line point does not hold a point in the job, so line points that lie on a leaving
    // point have to go before the point does.
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr;) {
            if (IsLinePoint(l) && isLeaving(l->linePoint))
                l = RemoveLine(p, l);
            else
                l = l->next;
        }
    }
    if (g_hooks.stringUsesPoint != nullptr) {
        for (int32_t& n : leaving)
            if (n > 0 && g_hooks.stringUsesPoint(job, n)) n = 0;
    }
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
        // A control point that already carries a lot and plan is passed over, and so is one whose
        // point stays in the job.
        if (TextLength(c->lotPlan) != 0 || !isLeaving(c->number)) continue;
        if (!ReplaceText(c->lotPlan, label)) continue;
        c->flags |= kControlTiedToParcel;
        // Follows the renumbering of the lines, so that the control point still names the same
        // corner.
        if (groupId == 0) c->number = place[c->number];
    }
    for (int32_t n : leaving)
        if (n > 0) RemovePointFromJob(n);
    parcel->flags &= ~parcelflag::kJoined;
    return 0;
}

int MergeTwoPoints(CadastralJob* job, int32_t kept, int32_t merged, char16_t* message, std::size_t room) {
    // Emptied first, so that an answer of 1 without a text, as for two equal numbers, does not
    // leave an old message behind.
    if (message != nullptr && room != 0) message[0] = 0;
    auto refuse = [&](unsigned number, MessageInserts inserts) {
        if (message != nullptr && room != 0) FormatMessageText(number, message, room, inserts);
        return 1;
    };
    PointRecord* k = GetPoint(job, kept);
    if (k == nullptr) return refuse(96, {static_cast<int>(kept)});
    PointRecord* m = GetPoint(job, merged);
    if (m == nullptr) return refuse(96, {static_cast<int>(merged)});
    // Settled: merging a point with itself answers 1 and changes nothing.
    if (kept == merged) return 1;

    auto planName = [](const ParcelRecord* p) -> const char16_t* {
        return p->plan != nullptr && p->plan->name != nullptr ? p->plan->name : u"";
    };
    auto lotName = [](const ParcelRecord* p) -> const char16_t* { return p->name != nullptr ? p->name : u""; };
    // Only a line between the two refuses: a line point on the merged point
    // of a line from the kept one is dropped below.
    auto both = [&](int32_t a, int32_t b) { return (a == kept && b == merged) || (a == merged && b == kept); };
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (both(l->from, l->to)) return refuse(10, {lotName(p), planName(p)});
    }
    // Two control points are not merged, as each has a position of its own that would have to give
    // way.
    if (k->type == kControlPointType && m->type == kControlPointType) return refuse(97, {});
    // A line whose ends would coincide refuses the merge before anything moves.
    auto renamed = [&](int32_t n) { return n == merged ? kept : n; };
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (renamed(l->from) == renamed(l->to)) return refuse(11, {lotName(p), planName(p)});
    }

    // A control point's position wins over an ordinary one. If the merged point is the control
    // point, the kept one takes its type and coordinates, and keeps its own height where the other
    // has none. If the kept one is, it does not move.
    if (m->type == kControlPointType) {
        k->type = kControlPointType;
        SetPointCoordinates(job, kept, m->x, m->y, IsSet(m->z) ? m->z : k->z);
    } else if (k->type != kControlPointType) {
        // Two ordinary points meet halfway: (100, 200) and (102, 204) give (101, 202). The height
        // is averaged only when both are set; otherwise it becomes unset.
        double z = IsSet(k->z) && IsSet(m->z) ? (k->z + m->z) * 0.5 : kUnset;
        SetPointCoordinates(job, kept, (k->x + m->x) * 0.5, (k->y + m->y) * 0.5, z);
    }
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (!IsJoined(p)) continue;
        for (LineRecord* l = p->lines; l != nullptr;) {
            Substitute(l->from, merged, kept);
            Substitute(l->to, merged, kept);
            Substitute(l->centrePoint, merged, kept);
            Substitute(l->linePoint, merged, kept);
            if (l != p->lines && IsLinePoint(l) && (l->linePoint == l->from || l->linePoint == l->to))
                l = RemoveLine(p, l);
            else
                l = l->next;
        }
    }
    if (g_hooks.renumberStringPoint != nullptr) g_hooks.renumberStringPoint(job, merged, kept);
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) Substitute(c->number, merged, kept);
    if (g_hooks.renumberTextPoint != nullptr) g_hooks.renumberTextPoint(job, merged, kept);
    // Comes last, when lines, strings, control points and texts have already been moved to the
    // kept number.
    RemovePoint(job, merged);
    return 0;
}

}  // namespace cadastral
