/*
 * Keeps a job's control points in a singly linked list that owns its records and their texts. The
 * list head and a walk cursor both live in slots of the job, so the walk calls share one position
 * per job. Removals run through RemoveWhere, which also clears the cursor and the tie to the job
 * point, and adding or removing a record stamps the job with a new change number.
 */
#include "cadastral/store/ControlPoints.h"

#include <atomic>
#include <new>

#include "cadastral/store/Job.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
// Returns a reference to the job's slot, so assigning to it changes the list itself. The job must
// not be null.
ControlPointRecord*& Head(CadastralJob* job) {
    return reinterpret_cast<ControlPointRecord*&>(job->lists[listkind::kControlPoints]);
}
ControlPointRecord*& Cursor(CadastralJob* job) {
    return reinterpret_cast<ControlPointRecord*&>(job->lists[listkind::kControlWalk]);
}

// The job point loses its control kind and name.
void UntiePoint(CadastralJob* job, int32_t number) {
    // A number of zero or less means that the record is tied to no job point.
    PointRecord* p = number > 0 ? GetPoint(job, number) : nullptr;
    if (p == nullptr) return;
    // Another kind is left alone, but the name is freed in either case.
    if (p->type == kControlPointKind) p->type = 0;
    FreeText(p->name);
}

template <class Pred>
void RemoveWhere(CadastralJob* job, Pred drop) {
    if (job == nullptr) return;
    // Walking by the address of the link treats the head like any other record. After a removal
    // link stays put, since it already leads to the following record.
    for (ControlPointRecord** link = &Head(job); *link != nullptr;) {
        ControlPointRecord* c = *link;
        if (drop(c)) {
            *link = c->next;
            NoteControlPointsChanged(job);
            // The cursor must not point to a freed record. Removing the record it stands on ends
            // the walk until FirstControlPoint or a find by number sets it again.
            if (Cursor(job) == c) Cursor(job) = nullptr;
            UntiePoint(job, c->number);
            FreeControlPoint(c);
        } else {
            link = &c->next;
        }
    }
}
}  // namespace

void NoteControlPointsChanged(CadastralJob* job) {
    // One counter serves the jobs together, so a stamp given to one job is not given to another.
    static std::atomic<uint64_t> stamps{0};
    if (job != nullptr) job->controlChanges = ++stamps;
}

ControlPointRecord** ControlPointListForChange(CadastralJob* job) {
    // The stamp is made when the address is handed out, so writing through an address kept from
    // earlier leaves no new stamp.
    NoteControlPointsChanged(job);
    return &Head(job);
}

void InitControlPoint(ControlPointRecord& record) { record = ControlPointRecord{}; }

void FreeControlPoint(ControlPointRecord* record) {
    if (record == nullptr) return;
    FreeText(record->name);
    FreeText(record->lotPlan);
    FreeText(record->accuracyXY);
    FreeText(record->accuracyZ);
    FreeText(record->surveyDate);
    delete record;
}

// Stores a deep copy and leaves the caller's record alone. If the exact name is already present,
// that record is returned unchanged and the new values are ignored.
ControlPointRecord* AddControlPoint(CadastralJob* job, const ControlPointRecord* record) {
    if (job == nullptr || record == nullptr || record->name == nullptr) return nullptr;
    ControlPointRecord** tail = &Head(job);
    for (; *tail != nullptr; tail = &(*tail)->next)
        if (TextEquals((*tail)->name, record->name)) return *tail;
    ControlPointRecord* copy = new (std::nothrow) ControlPointRecord(*record);
    if (copy == nullptr) return nullptr;
    copy->next = nullptr;
    // The copy starts out with the caller's text pointers. They are all replaced before the check
    // below, so that freeing a failed copy cannot free the caller's texts.
    copy->name = DupText(record->name);
    copy->lotPlan = DupText(record->lotPlan);
    copy->accuracyXY = DupText(record->accuracyXY);
    copy->accuracyZ = DupText(record->accuracyZ);
    copy->surveyDate = DupText(record->surveyDate);
    // A text that was null in the source may stay null; only a missing copy of an existing text is
    // a failure.
    if (!copy->name || (record->lotPlan && !copy->lotPlan) || (record->accuracyXY && !copy->accuracyXY) ||
        (record->accuracyZ && !copy->accuracyZ) || (record->surveyDate && !copy->surveyDate)) {
        FreeControlPoint(copy);
        return nullptr;
    }
    *tail = copy;
    NoteControlPointsChanged(job);
    return copy;
}

ControlPointRecord* FirstControlPoint() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    return Cursor(job) = Head(job);
}

// Steps on from the shared cursor, and after the end it keeps returning null until the cursor is
// set again.
ControlPointRecord* NextControlPoint() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || Cursor(job) == nullptr) return nullptr;
    return Cursor(job) = Cursor(job)->next;
}

ControlPointRecord* LastControlPoint() {
    CadastralJob* job = CurrentJob();
    ControlPointRecord* c = job == nullptr ? nullptr : Head(job);
    while (c != nullptr && c->next != nullptr) c = c->next;
    return c;
}

ControlPointRecord* FindControlPointInJob(CadastralJob* job, int32_t number) {
    for (ControlPointRecord* c = job == nullptr ? nullptr : Head(job); c != nullptr; c = c->next)
        if (c->number == number) return c;
    return nullptr;
}

// A hit moves the cursor, so NextControlPoint continues from the found record; a miss leaves the
// walk where it was.
ControlPointRecord* FindControlPointByNumber(int32_t number) {
    CadastralJob* job = CurrentJob();
    ControlPointRecord* c = FindControlPointInJob(job, number);
    if (c != nullptr) Cursor(job) = c;
    return c;
}

// Ignores case, unlike the duplicate test in AddControlPoint, so the first of two names differing
// only in case is found. The cursor does not move.
ControlPointRecord* FindControlPointByName(const char16_t* name) {
    CadastralJob* job = CurrentJob();
    for (ControlPointRecord* c = job == nullptr ? nullptr : Head(job); c != nullptr; c = c->next)
        if (TextEqualsNoCase(c->name, name)) return c;
    return nullptr;
}

// Held means active and without a lotPlan; one such record with the number is enough.
int IsHeldControlPoint(int32_t number) {
    CadastralJob* job = CurrentJob();
    for (ControlPointRecord* c = job == nullptr ? nullptr : Head(job); c != nullptr; c = c->next)
        if (c->number == number && (c->flags & controlflag::kActive) != 0 && c->lotPlan == nullptr) return 1;
    return 0;
}

int RemoveControlPoint(CadastralJob* job, ControlPointRecord* record) {
    bool found = false;
    // Compares addresses only, and sets found as a side effect of the match. After result 0 the
    // caller's pointer is no longer valid.
    RemoveWhere(job, [&](ControlPointRecord* c) { return c == record && (found = true); });
    return found ? 0 : 1;
}

void RemoveControlPointsOfPoint(CadastralJob* job, int32_t number) {
    RemoveWhere(job, [&](ControlPointRecord* c) { return c->number == number; });
}

void RemoveControlPointsByMark(CadastralJob* job, uint32_t mark) {
    // One shared bit is enough for removal when mark holds several.
    RemoveWhere(job, [&](ControlPointRecord* c) { return (c->flags & mark) != 0; });
}

void FreeAllControlPoints(CadastralJob* job) {
    RemoveWhere(job, [](ControlPointRecord*) { return true; });
}

void SetControlMarks(CadastralJob* job, uint32_t mark) {
    for (ControlPointRecord* c = job == nullptr ? nullptr : Head(job); c != nullptr; c = c->next) c->flags |= mark;
}

void LinkControlPoint(CadastralJob* job, int32_t number, ControlPointRecord* record) {
    if (job == nullptr || record == nullptr) return;
    // The old point is released first, so linking again to the same number restores its kind and
    // name. A number of zero or less only unties the record.
    UntiePoint(job, record->number);
    if (number > 0) {
        if (PointRecord* p = GetPoint(job, number)) {
            p->type = kControlPointKind;
            ReplaceText(p->name, record->name);
        }
    }
    record->number = number;
}

}  // namespace cadastral
