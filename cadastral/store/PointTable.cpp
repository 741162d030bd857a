/*
 * Keeps a job's points in an array addressed by number, slot number - 1, and beside it in order of
 * x, as a doubly linked list with a map that finds places in it. Operations that store or move a
 * point take its record out of the x order, change it and file it again; the proximity searches
 * enter through the map and then follow the list. Walks by number scan the in-use flags instead.
 * The table owns the texts and attributes of its records, while point copies in separate lists
 * borrow them.
 */
#include <cmath>
#include <new>

#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
// The x of the order: not-a-number sorts last.
double OrderX(double x) { return std::isnan(x) ? HUGE_VAL : x; }
double PlaneDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }
}  // namespace

// Returns 0 on success and 1 for a capacity below 1 or short memory, leaving a default table then.
// Whatever the table pointed to before is overwritten, not freed, so a filled table goes through
// FreePointTable first.
int MakePointTable(PointTable& table, int32_t capacity) {
    table = PointTable{};
    if (capacity < 1) return 1;
    table.records = new (std::nothrow) PointRecord[static_cast<std::size_t>(capacity)];
    table.index = new (std::nothrow) std::map<PointTable::Key, PointRecord*>;
    if (table.records == nullptr || table.index == nullptr) {
        delete[] table.records;
        delete table.index;
        table = PointTable{};
        return 1;
    }
    table.capacity = capacity;
    return 0;
}

void FreePointTable(PointTable& table) {
    // Contents are freed for free slots too, since the loop goes by capacity and not by the in-use
    // flag. The map holds pointers into the array and owns no records.
    for (int32_t i = 0; i < table.capacity; ++i) FreePointContents(table.records[i]);
    delete[] table.records;
    delete table.index;
    table = PointTable{};
}

void InitPointRecord(PointRecord& record) { record = PointRecord{}; }

// Gives the slot whether or not a point is in use there; GetPoint is the variant that filters by
// the flag and by capacity.
PointRecord* PointRecordOf(PointTable& table, int32_t number) {
    if (number < 1 || table.records == nullptr) return nullptr;
    return &table.records[number - 1];
}
PointRecord* PointRecordOf(int32_t number) {
    CadastralJob* job = CurrentJob();
    return job == nullptr ? nullptr : PointRecordOf(job->points, number);
}

PointRecord* GetPoint(CadastralJob* job, int32_t number) {
    if (job == nullptr || number < 1 || number > job->points.capacity) return nullptr;
    PointRecord* r = &job->points.records[number - 1];
    return r->InUse() ? r : nullptr;
}
PointRecord* GetUsedPoint(int32_t number) { return GetPoint(CurrentJob(), number); }
int PointExists(CadastralJob* job, int32_t number) { return GetPoint(job, number) != nullptr ? 1 : 0; }
int PointExists(int32_t number) { return PointExists(CurrentJob(), number); }

// Searches upward from the requested number, then from 1 up to just below it. A negative request
// starts at the highest number so far and does not wrap round. On failure it returns 1 and leaves
// number as it was.
int FindFreePointNumber(PointTable& table, int32_t& number) {
    int32_t request = number;
    int32_t start = request < 0 ? table.highest : (request == 0 ? 1 : request);
    if (start < 1) start = 1;
    // With capacity 10 and a request of 25 the search tries 9 and 10, and the second loop then
    // covers 1 to 10.
    if (start > table.capacity) start = table.capacity - 1;
    for (int32_t n = start; n >= 1 && n <= table.capacity; ++n)
        if (!table.records[n - 1].InUse()) return number = n, 0;
    for (int32_t n = 1; n < request && n <= table.capacity; ++n)
        if (!table.records[n - 1].InUse()) return number = n, 0;
    return 1;
}
int FindFreePointNumber(CadastralJob* job, int32_t& number) { return FindFreePointNumber(job->points, number); }

// Scans the flags downward, so the result falls when the last point is removed, whereas highest
// stays. If 50 is removed and 40 is the last one left, this gives 41, but FindFreePointNumber with
// a negative request gives 50. A full last slot yields capacity + 1, which is no valid number.
int32_t PointNumberAfterLast(CadastralJob* job) {
    if (job == nullptr) return 1;
    for (int32_t n = job->points.capacity; n >= 1; --n)
        if (job->points.records[n - 1].InUse()) return n + 1;
    return 1;
}
int32_t PointNumberAfterLast() { return PointNumberAfterLast(CurrentJob()); }

// The number serves as cursor: 0 or a negative value starts at point 1, and it moves only when a
// point is found, so at the end it still names the last one.
PointRecord* NextUsedPointAfter(CadastralJob* job, int32_t& number) {
    if (job == nullptr) return nullptr;
    for (int32_t n = number < 0 ? 1 : number + 1; n <= job->points.capacity; ++n) {
        if (job->points.records[n - 1].InUse()) {
            number = n;
            return &job->points.records[n - 1];
        }
    }
    return nullptr;
}
PointRecord* FirstUsedPoint(CadastralJob* job, int32_t& number) {
    number = 0;
    return NextUsedPointAfter(job, number);
}

// NextPoint resumes at the number after this one.
void SetPointWalkPosition(int32_t number) {
    if (CadastralJob* job = CurrentJob()) job->points.walk = number;
}

// Leaves the number field and the in-use flag of the slot alone, so it moves a point but does not
// create one; InsertPointInJob does that. Returns 1 for a null job or a number outside the table.
int SetPointCoordinates(CadastralJob* job, int32_t number, double x, double y, double z) {
    if (job == nullptr || number < 1 || number > job->points.capacity) return 1;
    PointTable& t = job->points;
    if (number > t.highest) t.highest = number;
    {
        // The inner braces end the scope object before the table is touched, so the notification
        // precedes the change here, while inserting and removing notify afterwards.
        CurrentJobScope scope(job);
        NotifyJobChanged(1);
    }
    PointRecord* r = &t.records[number - 1];
    UnlinkPoint(t, r);
    r->x = x;
    r->y = y;
    r->z = z;
    // Must follow the assignment of x, because the new sort key is taken from it.
    LinkPointByX(t, r);
    return 0;
}

PointRecord* MarkPoint(CadastralJob* job, int32_t number) {
    PointRecord* r = GetPoint(job, number);
    if (r != nullptr) r->flags |= pointflag::kMark;
    return r;
}

int32_t PointCapacity() {
    CadastralJob* job = CurrentJob();
    return job == nullptr ? 0 : job->points.capacity;
}

namespace {
// A record that is alone in the list has no neighbours, so the head has to be compared as well.
bool IsLinked(const PointTable& t, const PointRecord* r) {
    return r->previous != nullptr || r->next != nullptr || t.head == r;
}
}  // namespace

// Files the record by its present x and threads it into the list before its successor in the map.
// With records at 10 and 20, one at 15 finds 20 as successor and takes over its link back to 10. A
// record already linked is taken out first, so it can't appear twice.
void LinkPointByX(PointTable& t, PointRecord* r) {
    if (IsLinked(t, r)) UnlinkPoint(t, r);
    r->xOrderTicket = t.nextTicket++;
    // The key is kept in the record so that UnlinkPoint can still find the map entry after x has
    // changed. Not-a-number can't serve as a key, since it compares false with everything and
    // would break the map's ordering.
    r->xOrderKey = OrderX(r->x);
    // Inverting the ticket puts later records first among equal x: ticket 6 sorts before ticket 5
    // because ~6 is less than ~5. Tickets also keep keys distinct, so points at the same x don't
    // displace each other.
    PointTable::Key key{r->xOrderKey, ~r->xOrderTicket};
    auto it = t.index->emplace(key, r).first;
    auto after = std::next(it);
    PointRecord* before = after == t.index->end() ? nullptr : after->second;
    if (before == nullptr) {
        r->previous = t.tail;
        r->next = nullptr;
        if (t.tail != nullptr) t.tail->next = r;
        else t.head = r;
        t.tail = r;
    } else {
        r->next = before;
        r->previous = before->previous;
        if (before->previous != nullptr) before->previous->next = r;
        else t.head = r;
        before->previous = r;
    }
}

// Does nothing for a record outside the order, so callers need not test first. It relies on the
// stored key and ticket, which must stay untouched while the record is linked.
void UnlinkPoint(PointTable& t, PointRecord* r) {
    if (!IsLinked(t, r)) return;
    t.index->erase(PointTable::Key{r->xOrderKey, ~r->xOrderTicket});
    if (r->previous != nullptr) r->previous->next = r->next;
    else t.head = r->next;
    if (r->next != nullptr) r->next->previous = r->previous;
    else t.tail = r->previous;
    // Keeps the remembered search position on a linked record; it becomes null when the last
    // record goes.
    if (t.search == r) t.search = r->next != nullptr ? r->next : r->previous;
    r->next = r->previous = nullptr;
}

// Among equal x this gives the record stored last. The remembered search position moves on a hit
// and stays put on a miss.
PointRecord* FindFirstAtOrAfterX(PointTable& t, double x) {
    if (t.index == nullptr || t.index->empty()) return nullptr;
    // The first entry whose x is at least the value: the smallest key of x.
    auto it = t.index->lower_bound(PointTable::Key{std::isnan(x) ? HUGE_VAL : x, 0});
    PointRecord* found = it == t.index->end() ? nullptr : it->second;
    if (found != nullptr) t.search = found;
    return found;
}

// Compares in plan, ignoring heights. A distance equal to the tolerance counts as apart: (0,0) and
// (3,4) give 1 for tolerance 5 and 0 for 5.1.
int IsApart(const PointRecord& a, const PointRecord& b, double tolerance) {
    return PlaneDistance(a.x, a.y, b.x, b.y) < tolerance ? 0 : 1;
}

// The x order limits the scan to records between x - tolerance and x + tolerance. Around (0,0)
// with tolerance 5, points (-4,2), (1,1) and (6,0) are met in that order: best falls to 4.47, then
// 1.41, and the third ends the loop.
PointRecord* FindNearestPoint(PointTable& t, double x, double y, double tolerance) {
    double best = tolerance;
    PointRecord* found = nullptr;
    for (PointRecord* p = FindFirstAtOrAfterX(t, x - tolerance); p != nullptr && std::fabs(p->x - x) <= tolerance;
         p = p->next) {
        double d = PlaneDistance(p->x, p->y, x, y);
        // Being strict, this leaves out a point exactly at the tolerance, keeps the first in x
        // order on a tie, and finds nothing for a tolerance of 0.
        if (d < best) {
            best = d;
            found = p;
        }
    }
    if (found != nullptr) t.search = found;
    return found;
}
PointRecord* FindNearestPoint(double x, double y, double tolerance) {
    CadastralJob* job = CurrentJob();
    return job == nullptr ? nullptr : FindNearestPoint(job->points, x, y, tolerance);
}

// Needs a point within the tolerance first, then returns the closest other one within six times
// that distance; tolerance 0.5 lets the second lie up to, but not at, 3.0. Just the one nearest
// record is skipped, so another point at the same place qualifies.
PointRecord* FindNearestOtherPoint(double x, double y, double tolerance) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    PointRecord* nearest = FindNearestPoint(job->points, x, y, tolerance);
    if (nearest == nullptr) return nullptr;
    double reach = 6.0 * tolerance;
    double best = reach;
    PointRecord* found = nullptr;
    for (PointRecord* p = FindFirstAtOrAfterX(job->points, x - reach); p != nullptr && std::fabs(p->x - x) <= reach;
         p = p->next) {
        if (p == nearest) continue;
        double d = PlaneDistance(p->x, p->y, x, y);
        if (d < best) {
            best = d;
            found = p;
        }
    }
    if (found != nullptr) job->points.search = found;
    return found;
}

// Writes the numbers in x order, not by distance, so when room is too small the matches with the
// larger x are dropped. The caller provides space for room numbers.
int FindPointsWithin(double x, double y, double tolerance, int32_t* numbers, int room) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || FindNearestPoint(job->points, x, y, tolerance) == nullptr) return 0;
    int count = 0;
    for (PointRecord* p = FindFirstAtOrAfterX(job->points, x - tolerance);
         p != nullptr && std::fabs(p->x - x) <= tolerance && count < room; p = p->next)
        if (PlaneDistance(p->x, p->y, x, y) < tolerance) numbers[count++] = p->number;
    return count;
}

// Starts from the first point at or after x and accepts it if it has a height, however far off its
// y is. Otherwise the next point with a height on each side in x order is a candidate, and the one
// closer in plan wins, the backward one on a tie. Null when no point lies at or after x.
PointRecord* FindNearestPointWithHeight(double x, double y) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    PointRecord* s = FindFirstAtOrAfterX(job->points, x);
    if (s == nullptr) return nullptr;
    if (IsSet(s->z)) return s;
    PointRecord* forward = s->next;
    while (forward != nullptr && !IsSet(forward->z)) forward = forward->next;
    PointRecord* backward = s->previous;
    while (backward != nullptr && !IsSet(backward->z)) backward = backward->previous;
    if (forward == nullptr || backward == nullptr) return forward != nullptr ? forward : backward;
    return PlaneDistance(forward->x, forward->y, x, y) < PlaneDistance(backward->x, backward->y, x, y) ? forward
                                                                                                    : backward;
}

// Returns 0 for acceptable coordinates. With points present, both must lie less than 20,000,000
// from the point with the lowest x; if that x is 500,000, then 20,499,999 passes and 20,500,000
// does not. An empty job uses fixed limits, ends included. Not-a-number fails either way.
int CheckCoordinates(double x, double y) {
    CadastralJob* job = CurrentJob();
    if (job != nullptr && job->points.head != nullptr) {
        const PointRecord* first = job->points.head;
        return (std::fabs(x - first->x) < 2e7 && std::fabs(y - first->y) < 2e7) ? 0 : 1;
    }
    return (x >= -1e7 && x <= 1.5e7 && y >= -1e7 && y <= 1.5e7) ? 0 : 1;
}

void FreeExtAttributes(ExtAttribute*& list) {
    while (list != nullptr) {
        ExtAttribute* next = list->next;
        FreeText(list->name);
        FreeText(list->value);
        delete list;
        list = next;
    }
}

// Builds an independent list in the same order, through a pointer to the link to fill next. The
// old value of copy is overwritten, not freed. On short memory the partial list is released and
// copy ends up null.
bool CopyExtAttributes(const ExtAttribute* list, ExtAttribute*& copy) {
    copy = nullptr;
    ExtAttribute** tail = &copy;
    for (const ExtAttribute* a = list; a != nullptr; a = a->next) {
        ExtAttribute* c = new (std::nothrow) ExtAttribute;
        // Null texts are replaced by a literal before duplication, so a null result here means
        // short memory. The new node joins the list only once both texts exist, which is why a
        // failure frees it separately.
        if (c == nullptr || (c->name = DupText(a->name ? a->name : u"")) == nullptr ||
            (c->value = DupText(a->value ? a->value : u"")) == nullptr) {
            if (c != nullptr) {
                FreeText(c->name);
                delete c;
            }
            FreeExtAttributes(copy);
            return false;
        }
        c->type = a->type;
        *tail = c;
        tail = &c->next;
    }
    return true;
}

void FreePointTexts(PointRecord& r) {
    FreeText(r.code);
    FreeText(r.remark);
    FreeText(r.name);
}

// Turns texts shared with another record, as after a plain structure copy, into the record's own.
// The old pointers are dropped without freeing because the other record still owns them.
bool CopyPointTexts(PointRecord& r) {
    char16_t* code = DupText(r.code);
    char16_t* remark = DupText(r.remark);
    char16_t* name = DupText(r.name);
    if ((r.code && !code) || (r.remark && !remark) || (r.name && !name)) {
        FreeText(code);
        FreeText(remark);
        FreeText(name);
        // Nulls keep a later FreePointTexts from releasing the other record's texts.
        r.code = r.remark = r.name = nullptr;
        return false;
    }
    r.code = code;
    r.remark = remark;
    r.name = name;
    return true;
}

// Symbol and layer are left alone: the record refers to them but does not own them.
void FreePointContents(PointRecord& r) {
    FreePointTexts(r);
    FreeText(r.extraText);
    FreeText(r.legalStartDate);
    FreeText(r.legalEndDate);
    FreeExtAttributes(r.extAttributes);
}

// The copy shares texts and attributes with the source, so it must not outlive them and is
// released with FreePointCopies, which deletes just the nodes.
PointRecord* AppendPointCopy(PointRecord*& list, const PointRecord& record) {
    PointRecord* copy = new (std::nothrow) PointRecord(record);
    if (copy == nullptr) return nullptr;
    // The copied links lead into the table's x order; left in place, the copy list would run on
    // into the table.
    copy->next = copy->previous = nullptr;
    PointRecord** tail = &list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    return copy;
}

PointRecord* FindPointCopy(PointRecord* list, int32_t number) {
    for (; list != nullptr; list = list->next)
        if (list->number == number) return list;
    return nullptr;
}

void FreePointCopies(PointRecord*& list) {
    while (list != nullptr) {
        PointRecord* next = list->next;
        delete list;  // the texts belong to the table's records
        list = next;
    }
}

const char16_t* PointCategoryName(int32_t index) { return index == 1 ? u"Construction" : u"Standard"; }
int32_t PointCategoryFromName(const char16_t* name) { return TextEqualsNoCase(name, u"Construction") ? 1 : 0; }
int IsBadPointCategory(int32_t index) { return (index < 0 || index > 1) ? 1 : 0; }

int32_t NextObjectId() {
    CadastralJob* job = CurrentJob();
    return job == nullptr ? 0 : ++job->objectCounter;
}
// Keeps the counter at or above identifiers already taken. From 7, a value of 12 makes
// NextObjectId return 13, while a value of 3 changes nothing.
void RaiseObjectId(int32_t value) {
    CadastralJob* job = CurrentJob();
    if (job != nullptr && value > job->objectCounter) job->objectCounter = value;
}

// ---- Point operations ---------------------------------------------------------

PointRecord* InsertPointInJob(CadastralJob* job, const PointRecord& record) {
    if (job == nullptr || record.number < 1 || record.number > job->points.capacity) return nullptr;
    PointRecord copy = record;
    // The owned pointers are cleared before duplication, so that the failure path can free the
    // copy without touching the caller's texts.
    copy.code = copy.remark = copy.name = nullptr;
    copy.extraText = copy.legalStartDate = copy.legalEndDate = nullptr;
    copy.extAttributes = nullptr;
    copy.next = copy.previous = nullptr;
    copy.code = DupText(record.code);
    copy.remark = DupText(record.remark);
    copy.name = DupText(record.name);
    copy.extraText = DupText(record.extraText);
    copy.legalStartDate = DupText(record.legalStartDate);
    copy.legalEndDate = DupText(record.legalEndDate);
    // A null duplicate is an error only where the source had a text. The table is still untouched
    // at this point, so failure leaves the old point in place.
    bool ok = (!record.code || copy.code) && (!record.remark || copy.remark) && (!record.name || copy.name) &&
              (!record.extraText || copy.extraText) && (!record.legalStartDate || copy.legalStartDate) &&
              (!record.legalEndDate || copy.legalEndDate) && CopyExtAttributes(record.extAttributes, copy.extAttributes);
    if (!ok) {
        FreePointContents(copy);
        return nullptr;
    }
    PointTable& t = job->points;
    PointRecord* slot = &t.records[record.number - 1];
    // Has to come before the slot is overwritten, as the key and the links of the old point are
    // needed to take it out. The duplicates were made earlier, so record may even be the slot
    // itself.
    UnlinkPoint(t, slot);
    FreePointContents(*slot);
    *slot = copy;
    slot->next = slot->previous = nullptr;
    if (record.number > t.highest) t.highest = record.number;
    LinkPointByX(t, slot);
    CurrentJobScope scope(job);
    NotifyJobChanged(1);
    return slot;
}
PointRecord* InsertPoint(const PointRecord& record) { return InsertPointInJob(CurrentJob(), record); }

namespace {
// The order matters: resetting first would lose the key and links that UnlinkPoint needs and the
// pointers that have to be freed. The fresh flags have the in-use bit clear, which makes the slot
// free.
void ResetSlot(PointTable& t, PointRecord* r) {
    UnlinkPoint(t, r);
    FreePointContents(*r);
    InitPointRecord(*r);
}
}  // namespace

int RemovePoint(CadastralJob* job, int32_t number) {
    PointRecord* r = GetPoint(job, number);
    if (r == nullptr) return 1;
    ResetSlot(job->points, r);
    CurrentJobScope scope(job);
    NotifyJobChanged(1);
    return 0;
}
int RemovePointFromJob(int32_t number) { return RemovePoint(CurrentJob(), number); }

// Goes through RemovePoint, so each point removed brings its own notification.
void RemoveAllPoints() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return;
    for (int32_t n = 1; n <= job->points.capacity; ++n)
        if (job->points.records[n - 1].InUse()) RemovePoint(job, n);
}

// A nonzero value removes the marked points, zero the unmarked ones. There is one notification at
// the end, even if nothing matched.
void RemovePointsByMark(CadastralJob* job, uint32_t markValue) {
    if (job == nullptr) return;
    for (int32_t n = 1; n <= job->points.capacity; ++n) {
        PointRecord* r = &job->points.records[n - 1];
        if (r->InUse() && (r->flags & pointflag::kMark) == (markValue != 0 ? pointflag::kMark : 0u))
            ResetSlot(job->points, r);
    }
    CurrentJobScope scope(job);
    NotifyJobChanged(1);
}

// Covers free slots as well and sends no notification.
void SetPointMarks(CadastralJob* job, uint32_t markValue) {
    if (job == nullptr) return;
    for (int32_t n = 1; n <= job->points.capacity; ++n) {
        PointRecord& r = job->points.records[n - 1];
        r.flags = markValue != 0 ? (r.flags | pointflag::kMark) : (r.flags & ~pointflag::kMark);
    }
}

// Sets the walk position in the given job, whereas NextPoint reads that of the current job; the
// two continue each other only if they are the same job.
PointRecord* FirstPointOfJob(CadastralJob* job) {
    if (job == nullptr) return nullptr;
    int32_t n = 0;
    PointRecord* r = NextUsedPointAfter(job, n);
    job->points.walk = r != nullptr ? n : 0;
    return r;
}
PointRecord* FirstPoint() { return FirstPointOfJob(CurrentJob()); }
// The position is a number, not a pointer, so removing the point just returned does not disturb
// the walk. A negative position ends it at once.
PointRecord* NextPoint() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    PointTable& t = job->points;
    for (int32_t n = t.walk + 1; n >= 1 && n <= t.highest && n <= t.capacity; ++n) {
        if (t.records[n - 1].InUse()) {
            t.walk = n;
            return &t.records[n - 1];
        }
    }
    // Further calls return null until a point above the old highest number is stored; after 50,
    // inserting 51 makes the next call return it.
    t.walk = t.highest;
    return nullptr;
}

// The outputs stay unchanged when the point is not in use, and z may be kUnset on success.
int GetPointXYZInJob(CadastralJob* job, int32_t number, double& x, double& y, double& z) {
    PointRecord* r = GetPoint(job, number);
    if (r == nullptr) return 1;
    x = r->x;
    y = r->y;
    z = r->z;
    return 0;
}
int GetPointXYZ(int32_t number, double& x, double& y, double& z) {
    return GetPointXYZInJob(CurrentJob(), number, x, y, z);
}

// Free slots get an entry too, so that entry i belongs to number i + 1 when restoring.
void SnapshotPoints(CadastralJob* job, PointSnapshot& snapshot) {
    snapshot.entries.clear();
    if (job == nullptr) return;
    snapshot.entries.reserve(static_cast<std::size_t>(job->points.capacity));
    for (int32_t i = 0; i < job->points.capacity; ++i) {
        const PointRecord& r = job->points.records[i];
        snapshot.entries.push_back({r.x, r.y, r.z, r.z2, r.InUse()});
    }
}

// Puts back coordinates and heights of points in use both then and now. It neither revives removed
// points nor removes added ones, and it sends no notification.
void RestorePoints(CadastralJob* job, const PointSnapshot& snapshot) {
    if (job == nullptr) return;
    PointTable& t = job->points;
    for (int32_t i = 0; i < t.capacity && static_cast<std::size_t>(i) < snapshot.entries.size(); ++i) {
        PointRecord& r = t.records[i];
        const PointSnapshot::Entry& e = snapshot.entries[i];
        if (!r.InUse() || !e.inUse) continue;
        // Unchanged points are skipped because relinking gives a new ticket and would move them to
        // the front among equal x.
        if (r.x != e.x || r.y != e.y || r.z != e.z || r.z2 != e.z2) {
            UnlinkPoint(t, &r);
            r.x = e.x;
            r.y = e.y;
            r.z = e.z;
            r.z2 = e.z2;
            LinkPointByX(t, &r);
        }
    }
}

void PointsExtent(double& xMin, double& yMin, double& xMax, double& yMax) {
    xMin = yMin = xMax = yMax = kUnset;
    CadastralJob* job = CurrentJob();
    bool first = true;
    int32_t n = 0;
    for (PointRecord* r = job ? NextUsedPointAfter(job, n) : nullptr; r != nullptr; r = NextUsedPointAfter(job, n)) {
        // The first point seeds all four limits. Starting from kUnset would spoil the maximum,
        // since 123456789 exceeds ordinary coordinates.
        if (first) {
            xMin = xMax = r->x;
            yMin = yMax = r->y;
            first = false;
            continue;
        }
        if (r->x < xMin) xMin = r->x;
        if (r->y < yMin) yMin = r->y;
        if (r->x > xMax) xMax = r->x;
        if (r->y > yMax) yMax = r->y;
    }
}

}  // namespace cadastral
