/*
 * Searches a job's points for pairs lying closer than a tolerance and reports the unexpected ones
 * in the job's message list. The search sorts the placed points by x, looks only at neighbours
 * within the tolerance, and stops at a given number of pairs. The report then walks the parcel
 * lines to collect pairs that the parcels themselves account for, and passes over these and pairs
 * with a marked point. Points and lines are only read here, so the marks have to be set before the
 * report runs.
 */
#include "cadastral/adjust/ClosePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "cadastral/store/MessageText.h"
#include "cadastral/store/Points.h"

namespace cadastral::adjust {

namespace {

bool Placed(const PointRecord* p) { return p != nullptr && p->InUse() && IsSet(p->x) && IsSet(p->y); }

double Distance(const PointRecord& a, const PointRecord& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::u16string Fixed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

void Say(CadastralJob* job, const std::u16string& text) { AddPlainMessage(job, text.c_str(), 0); }

using PairKey = std::pair<int32_t, int32_t>;
// Puts the smaller number first, so a line running from 7 to 3 and a close pair (3, 7) give the
// same key.
PairKey Key(int32_t a, int32_t b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

std::vector<ClosePair> FindClosePairs(CadastralJob* job, double tolerance, std::size_t limit, bool& reachedLimit) {
    reachedLimit = false;
    std::vector<ClosePair> pairs;
    if (limit == 0) return pairs;
    std::vector<std::pair<double, int32_t>> byX;  // (x, number)
    const int32_t highest = std::min(job->points.highest, job->points.capacity);
    for (int32_t n = 1; n <= highest; ++n) {
        const PointRecord* p = GetPoint(job, n);
        if (Placed(p)) byX.emplace_back(p->x, n);
    }
    // Sorting by x, then by number, is what allows the binary search below.
    std::sort(byX.begin(), byX.end());
    std::vector<ClosePair> near;
    for (int32_t a = 1; a <= highest; ++a) {
        const PointRecord* pa = GetPoint(job, a);
        if (!Placed(pa)) continue;
        near.clear();
        // INT32_MIN sorts before every point number, so the search also lands on points whose x is
        // exactly at the lower edge. With x 100.00 and tolerance 0.05 the sweep runs from 99.95 to
        // 100.05.
        auto it = std::lower_bound(byX.begin(), byX.end(), std::pair{pa->x - tolerance, INT32_MIN});
        for (; it != byX.end() && it->first <= pa->x + tolerance; ++it) {
            // Skips the point itself and lower numbers: points 3 and 7 are paired while a is 3,
            // not again while a is 7.
            if (it->second <= a) continue;
            const double d = Distance(*pa, *GetPoint(job, it->second));
            if (d < tolerance) near.push_back({a, it->second, d});
        }
        // The sweep delivers neighbours in x order. Sorting by number restores the order of a
        // plain double loop, so the limit cuts the list at the same pair.
        std::sort(near.begin(), near.end(), [](const ClosePair& l, const ClosePair& r) { return l.b < r.b; });
        for (const ClosePair& c : near) {
            pairs.push_back(c);
            // The flag is set as soon as the last allowed pair is stored, so exactly limit pairs
            // also count as reached.
            if (pairs.size() == limit) {
                reachedLimit = true;
                return pairs;
            }
        }
    }
    return pairs;
}

int32_t ReportClosePoints(CadastralJob* job) {
    const AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr) return 0;
    const double tolerance = options->Closept_Tol;
    const bool listed = options->ListingLevel > 0;
    if (listed) {
        Say(job, u"");
        const std::u16string heading = MessageString(74, {Fixed("%.3f", tolerance)});
        Say(job, heading);
        Say(job, std::u16string(heading.size(), u'='));
    }
    bool reached = false;
    // The limit applies to the raw pairs, before the exclusions below, so the count returned is
    // never above kMaxClosePairs.
    const std::vector<ClosePair> pairs = FindClosePairs(job, tolerance, kMaxClosePairs, reached);
    if (reached)
        Say(job, MessageString(76, {static_cast<int>(kMaxClosePairs), static_cast<int>(kMaxClosePairs)}));
    if (pairs.empty()) {
        Say(job, MessageString(77));
        return 0;
    }

    std::set<PairKey> dropped;
    for (ParcelRecord* parcel = job->parcels(); parcel != nullptr; parcel = parcel->next) {
        for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
            // The ends of an ordinary line are dropped whatever their distance.
            if ((l->flags & lineflag::kLinePoint) == 0) {
                dropped.insert(Key(l->from, l->to));
                continue;
            }
            const PointRecord* from = GetPoint(job, l->from);
            const PointRecord* to = GetPoint(job, l->to);
            const PointRecord* on = GetPoint(job, l->linePoint);
            if (!Placed(from) || !Placed(to) || !Placed(on)) continue;
            // A line point within tolerance of an end drops nothing here, so that closeness can
            // still be reported. With tolerance 0.05, a line point 0.02 from one end leaves its
            // pairs in, while one 0.30 and 12.00 from the ends drops all three.
            if (Distance(*on, *from) >= tolerance && Distance(*on, *to) >= tolerance) {
                dropped.insert(Key(l->from, l->to));
                dropped.insert(Key(l->from, l->linePoint));
                dropped.insert(Key(l->to, l->linePoint));
            }
        }
    }

    int32_t count = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const ClosePair& c = pairs[k];
        const PointRecord* a = GetPoint(job, c.a);
        const PointRecord* b = GetPoint(job, c.b);
        if (a == nullptr || b == nullptr) {
            Say(job, MessageString(78, {static_cast<int>(k + 1), c.a, c.b}));
            break;
        }
        if (dropped.count(Key(c.a, c.b)) != 0) continue;
        if ((a->flags & pointflag::kMark) != 0 || (b->flags & pointflag::kMark) != 0) continue;
        // Counted before the listing test, so the result does not depend on the listing level.
        ++count;
        if (!listed) continue;
        if (c.distance == 0.0)
            Say(job, MessageString(80, {c.a, c.b}));
        else
            Say(job, MessageString(79, {c.a, c.b, Fixed("%8.3f", c.distance)}));
    }
    Say(job, MessageString(81, {count}));
    return count;
}

}  // namespace cadastral::adjust
