/*
 * Copies main-job parcels into the secondary job, or starts a new parcel there, and ties each one
 * to its source through a list of edit entries. Job 1 is the secondary job and job 0 the main one;
 * the code switches between them because calls such as FindOrCreatePlan take no job. A commit
 * walks the entries, gives new points of joined parcels a place in the main job and replaces each
 * source with a copy of the edited parcel. While it runs, a shared log pointer makes the helpers
 * record their changes to the main job, so that a failure can be rolled back.
 */
#include "cadastral/geometry/ParcelEditing.h"

#include <algorithm>
#include <new>
#include <vector>

#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/PlansSection.h"
#include "cadastral/textjob/Units.h"

namespace cadastral {

namespace {
// The one edit state that CurrentEditState hands out. The functions still take the state as a
// parameter and do not reach for this one, apart from StartEditing.
EditState g_state;
bool g_started = false;
// Upper limit on the point pairs given to the similarity fit. Lines after the fiftieth pair add
// nothing to the fit, but their points are still transformed.
constexpr int kMaxJoinPairs = 50;

bool IsJoined(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }

// What a commit changed in the main job, to be undone when a step fails.
struct CommitLog {
    // Numbers that CopyPointToMainJob inserted into the main job.
    std::vector<int32_t> addedPoints;
    struct Removed {
        ParcelRecord* parcel;
        // Count of parcels that stood ahead of this one when it was unlinked: 0 for the head of
        // the list.
        std::size_t place;
    };
    // Unlinked but not freed. The log owns these parcels until Undo links them in again or Forget
    // frees them.
    std::vector<Removed> removed;
    std::vector<ParcelRecord*> appended;
    std::vector<PlanRecord*> createdPlans;
    std::vector<std::pair<PlanRecord*, PlanRecord*>> changedPlans;  // plan, copy before
    std::vector<std::pair<EditEntry*, ParcelRecord*>> sources;     // entry, source before
};
// Non-null only while CommitEdits works through its entries. It points at a local of that
// function, so it has to be cleared before the function returns.
CommitLog* g_log = nullptr;

// Returns a reference to the list slot itself, so callers can assign a new head and not just read
// the old one.
ParcelRecord*& ParcelHead(CadastralJob* job) { return reinterpret_cast<ParcelRecord*&>(job->lists[listkind::kParcels]); }
PlanRecord*& PlanHead(CadastralJob* job) { return reinterpret_cast<PlanRecord*&>(job->lists[listkind::kPlans]); }

// Unlinks a parcel of the main job, kept for an undo while a log runs.
void TakeOutParcel(CadastralJob* job, ParcelRecord* parcel) {
    // With no log there is nothing to restore from, so the parcel goes straight to RemoveParcel
    // and the caller must not use it afterwards.
    if (g_log == nullptr) {
        RemoveParcel(job, parcel);
        return;
    }
    std::size_t place = 0;
    // The walk holds the address of the pointer that leads to each parcel, so the head and an
    // inner parcel are unlinked by the same assignment. The third parcel gives place 2.
    for (ParcelRecord** link = &ParcelHead(job); *link != nullptr; link = &(*link)->next, ++place)
        if (*link == parcel) {
            *link = parcel->next;
            parcel->next = nullptr;
            job->lists[listkind::kParcelWalk] = nullptr;
            g_log->removed.push_back({parcel, place});
            return;
        }
}

// Takes the record out of the list without freeing it; the caller still owns it. A record that is
// not in the list changes nothing.
void Unlink(ParcelRecord*& head, ParcelRecord* p) {
    for (ParcelRecord** link = &head; *link != nullptr; link = &(*link)->next)
        if (*link == p) {
            *link = p->next;
            return;
        }
}

void Undo(CadastralJob* main, CommitLog& log) {
    // The appended copies go first because they may point at plans made by the same commit, and
    // those are removed further down.
    for (ParcelRecord* p : log.appended) {
        Unlink(ParcelHead(main), p);
        FreeParcelRecord(p);
    }
    std::sort(log.removed.begin(), log.removed.end(),
              [](const CommitLog::Removed& a, const CommitLog::Removed& b) { return a.place < b.place; });
    for (const CommitLog::Removed& r : log.removed) {
        ParcelRecord** link = &ParcelHead(main);
        for (std::size_t i = 0; i < r.place && *link != nullptr; ++i) link = &(*link)->next;
        r.parcel->next = *link;
        *link = r.parcel;
    }
    for (auto& [plan, before] : log.changedPlans) {
        // The plan is rewritten in place and not exchanged for the saved copy, since parcels hold
        // pointers to this record. The extended attributes are handled apart from the other
        // fields.
        CopyPlanFields(*plan, *before);
        FreeExtAttributes(plan->extAttributes);
        CopyExtAttributes(before->extAttributes, plan->extAttributes);
        FreePlanRecord(before);
    }
    // Must follow the loop over the changed plans: a plan made by this commit can stand in both
    // lists, and its record has to exist while its fields are put back.
    for (PlanRecord* plan : log.createdPlans) RemovePlan(main, plan);
    for (int32_t n : log.addedPoints) RemovePoint(main, n);
    // The entries took the appended copies as their sources, and those copies were freed above.
    // Without this step they would be left with dangling pointers.
    for (auto& [entry, source] : log.sources) entry->source = source;
    main->lists[listkind::kParcelWalk] = nullptr;
}

// Ends a successful commit. The old sources can be freed because their entries already point at
// the new copies, and the saved plan fields are no longer needed.
void Forget(CommitLog& log) {
    for (const CommitLog::Removed& r : log.removed) FreeParcelRecord(r.parcel);
    for (auto& change : log.changedPlans) FreePlanRecord(change.second);
}

PlanRecord* LoggedFindOrCreatePlan(CadastralJob* job, const char16_t* name) {
    PlanRecord* before = nullptr;
    // Remembers the last plan before the lookup. Afterwards a plan counts as new only if it is now
    // last and was not last before, so an existing plan that happens to be last is not logged as
    // created.
    for (PlanRecord* p = job->plans(); p != nullptr; p = p->next) before = p;
    PlanRecord* plan = FindOrCreatePlan(name);
    if (plan != nullptr && g_log != nullptr && plan->next == nullptr && plan != before)
        g_log->createdPlans.push_back(plan);
    return plan;
}

void ResetSelection(EditState* state) {
    state->selection = -1;
    state->count = 0;
}

// The secondary job's plan of the source plan's name, or a copy of it.
PlanRecord* PlanInSecondary(CadastralJob* secondary, const PlanRecord* source) {
    // Null here means that the source has no plan. CopyIntoSecondary tells this from a failed copy
    // by looking at the source's plan.
    if (source == nullptr) return nullptr;
    // Matching by name lets several parcels of a group that stand on one plan share a single plan
    // record in the secondary job.
    for (PlanRecord* p = secondary->plans(); p != nullptr; p = p->next)
        if (TextEquals(p->name, source->name)) return p;
    PlanRecord* copy = CopyPlan(source);
    if (copy == nullptr) return nullptr;
    // The copy gets an id of its own, so that it does not share the id of the main job's plan.
    copy->objectId = NextObjectId();
    AppendPlan(secondary, copy);
    return copy;
}

// Copies a main-job parcel into the secondary job as the editors do.
ParcelRecord* CopyIntoSecondary(CadastralJob* secondary, EditState* state, ParcelRecord* source, bool forGroup) {
    ParcelRecord* copy = CopyParcel(source);
    if (copy == nullptr) return nullptr;
    // Radial lines survive only when a joined parcel is opened with EditParcel. Group copies and
    // parcels that are not joined lose them.
    if (forGroup || !IsJoined(copy)) RemoveRadialLines(copy);
    // JoinParcelToJob appends the source's line points again when the parcel is committed.
    RemoveLinePoints(copy);
    // A copy starts as not edited, and CommitEdits passes over it until the flag is set.
    copy->flags &= ~(parcelflag::kEdited | parcelflag::kEditedOriginal);
    // Group copies count as joined whatever their source was. The commit takes the flag from the
    // entry's sourceJoined, so this setting does not reach the main job.
    if (forGroup) copy->flags |= parcelflag::kJoined;
    copy->plan = PlanInSecondary(secondary, source->plan);
    // The copy is not in the job's list yet, so it can be freed here without unlinking.
    if (source->plan != nullptr && copy->plan == nullptr) {
        FreeParcelRecord(copy);
        return nullptr;
    }
    AppendParcel(secondary, copy);
    EditEntry* entry = AddEditEntry(state, copy, source);
    if (entry != nullptr) {
        entry->reopened = 1;
        entry->freshPlan = 1;
    }
    return copy;
}
}  // namespace

void ClearSecondaryJob() {
    // Works on whichever job is current. Callers switch to job 1 first; with job 0 current this
    // would empty the main job.
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return;
    while (job->parcels() != nullptr) RemoveParcel(job, job->parcels());
    while (PlanRecord* p = job->plans()) {
        PlanHead(job) = p->next;
        FreePlanRecord(p);
    }
    // The numbers are collected before any point is removed, so that the walk does not run over a
    // point table that is changing under it.
    std::vector<int32_t> numbers;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) numbers.push_back(n);
    for (int32_t number : numbers) RemovePoint(job, number);
    if (CadastralJob* main = MainJob(); main != nullptr && main != job) {
        job->unitsFlag = main->unitsFlag;
        job->resourceInstance = main->resourceInstance;
    }
}

void StartEditing() {
    // Has to come before the state is overwritten, which would lose the only pointer to the list
    // of entries.
    FreeEditEntries(&g_state);
    g_state = EditState{};
    g_state.first = -1;
    g_state.selection = -1;
    g_started = true;
    SwitchToJob(1);
    ClearSecondaryJob();
    SwitchToJob(0);
}

// Drops the entries and makes the main job current. The secondary job keeps its contents, and
// CurrentEditState goes on returning the state.
void EndEditing(EditState* state) {
    FreeEditEntries(state);
    SwitchToJob(0);
}

EditState* CurrentEditState() { return g_started ? &g_state : nullptr; }

// Appends an entry and makes it the current one. The entry only refers to its parcels and does not
// own them. A null source marks a new parcel, for which the commit has nothing to replace.
EditEntry* AddEditEntry(EditState* state, ParcelRecord* parcel, ParcelRecord* source) {
    if (state == nullptr) return nullptr;
    EditEntry* e = new (std::nothrow) EditEntry;
    if (e == nullptr) return nullptr;
    e->parcel = parcel;
    e->source = source;
    if (source != nullptr) e->sourceJoined = e->joinedCopy = IsJoined(source) ? 1 : 0;
    EditEntry** tail = &state->entries;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = e;
    state->current = e;
    return e;
}

// Deletes the entries but not the parcels they point at, which belong to the jobs.
int FreeEditEntries(EditState* state) {
    if (state == nullptr) return 1;
    while (EditEntry* e = state->entries) {
        state->entries = e->next;
        delete e;
    }
    state->current = nullptr;
    return 0;
}

// Without a match the current entry stays as it was.
void SelectEditEntry(EditState* state, const ParcelRecord* parcel) {
    if (state == nullptr) return;
    for (EditEntry* e = state->entries; e != nullptr; e = e->next)
        if (e->parcel == parcel) state->current = e;
}

namespace {
// A new parcel on its plan joins the secondary job as the only entry.
int FinishNewParcel(EditState* state, CadastralJob* secondary, ParcelRecord* parcel, PlanRecord* plan) {
    parcel->plan = plan;
    parcel->accuracy = ParcelAccuracyClass(secondary, parcel, plan->surveyDate);
    // A new parcel is not committed until editing sets this flag.
    parcel->flags &= ~parcelflag::kEdited;
    secondary->newParcelFlag = 1;
    // The parcel must be in the list before propagation, which works on the job's parcels. The
    // answer of propagation is ignored, since it is 1 when no parcel has lines yet.
    AppendParcel(secondary, parcel);
    PropagateCoordinates(secondary);
    if (EditEntry* e = AddEditEntry(state, parcel, nullptr)) e->freshPlan = 1;
    SwitchToJob(0);
    return 0;
}
}  // namespace

// Frees the entries but leaves the parcels in the secondary job alone. AddParcelToGroup relies on
// this, as it has just copied the group there.
int StartNewParcel(EditState* state, const ParcelRecord* templateParcel) {
    if (state == nullptr) return 1;
    SwitchToJob(1);
    CadastralJob* secondary = CurrentJob();
    FreeEditEntries(state);
    ResetSelection(state);
    ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
    if (parcel == nullptr) return SwitchToJob(0), 1;
    PlanRecord* plan = nullptr;
    if (templateParcel == nullptr || templateParcel->plan == nullptr) {
        bool ok = ReplaceText(parcel->name, u"1") && ReplaceText(parcel->userId, u"") &&
                  ReplaceText(parcel->statedArea, u"");
        plan = ok ? FindOrCreatePlan(u"") : nullptr;
    } else {
        const PlanRecord* source = templateParcel->plan;
        plan = FindOrCreatePlan(source->name);
        // The template may itself stand on the secondary job's plan. Then the lookup returns that
        // same record and there is nothing to copy.
        if (plan != nullptr && plan != source) CopyPlanFields(*plan, *source);
        char16_t lot[kLotRoom] = {};
        CopyTextBounded(lot, kLotRoom, templateParcel->name);
        // MakeUniqueLot takes no job, so the main job is made current for the call and the lot is
        // compared with the parcels there. The secondary job must be current again before the new
        // parcel is finished.
        SwitchToJob(0);
        MakeUniqueLot(lot, source->name);
        SwitchToJob(1);
        bool ok = ReplaceText(parcel->name, lot) && ReplaceText(parcel->userId, templateParcel->userId) &&
                  ReplaceText(parcel->statedArea, templateParcel->statedArea);
        if (!ok) plan = nullptr;
        parcel->type = templateParcel->type;
        // With the template's group id the new parcel belongs to the same group from the start.
        parcel->groupId = templateParcel->groupId;
        parcel->flags = (parcel->flags & ~parcelflag::kCompiled) | (templateParcel->flags & parcelflag::kCompiled);
    }
    if (plan == nullptr) {
        // The parcel has not been appended to any list, so it is freed directly.
        FreeParcelRecord(parcel);
        SwitchToJob(0);
        return 1;
    }
    return FinishNewParcel(state, secondary, parcel, plan);
}

int StartNewParcelOnPlan(EditState* state, const PlanRecord* source) {
    if (state == nullptr || source == nullptr) return 1;
    SwitchToJob(1);
    CadastralJob* secondary = CurrentJob();
    FreeEditEntries(state);
    ResetSelection(state);
    ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
    PlanRecord* plan = parcel != nullptr ? FindOrCreatePlan(source->name) : nullptr;
    bool ok = plan != nullptr && ReplaceText(parcel->name, u"1") && ReplaceText(parcel->userId, u"") &&
              ReplaceText(parcel->statedArea, u"");
    if (ok && plan != source) {
        // An existing secondary plan of this name takes all the source's fields. Its extended
        // attributes are freed before the copy, as the copy would otherwise overwrite the pointer
        // to them.
        ok = CopyPlanFields(*plan, *source);
        FreeExtAttributes(plan->extAttributes);
        ok = ok && CopyExtAttributes(source->extAttributes, plan->extAttributes);
    }
    if (!ok) {
        FreeParcelRecord(parcel);
        SwitchToJob(0);
        return 1;
    }
    return FinishNewParcel(state, secondary, parcel, plan);
}

int EditParcel(EditState* state, ParcelRecord* parcel) {
    if (state == nullptr || parcel == nullptr) return 1;
    CadastralJob* main = MainJob();
    FreeEditEntries(state);
    ResetSelection(state);
    SwitchToJob(1);
    CadastralJob* secondary = CurrentJob();
    // Comes after the entries are freed, because they point at the parcels that are deleted here.
    ClearSecondaryJob();
    std::vector<ParcelRecord*> group;
    // A parcel without a group is opened alone. Otherwise all parcels with its group id come
    // along, in main-job order.
    if (parcel->groupId < 1) {
        group.push_back(parcel);
    } else {
        for (ParcelRecord* p = main->parcels(); p != nullptr; p = p->next)
            if (p->groupId == parcel->groupId) group.push_back(p);
    }
    ParcelRecord* chosen = nullptr;
    for (ParcelRecord* source : group) {
        ParcelRecord* copy = CopyIntoSecondary(secondary, state, source, false);
        if (copy == nullptr) {
            SwitchToJob(0);
            return 1;
        }
        if (source == parcel) {
            // Only the copy of the parcel that was asked for carries this mark, and it becomes the
            // current entry once the whole group is in.
            copy->flags |= parcelflag::kEditedOriginal;
            chosen = copy;
        }
    }
    if (state->entries != nullptr) PropagateCoordinates(secondary);
    SelectEditEntry(state, chosen);
    SwitchToJob(0);
    return state->entries != nullptr ? 0 : 1;
}

int AddParcelToGroup(EditState* state, ParcelRecord* parcel) {
    if (state == nullptr || parcel == nullptr) return 1;
    CadastralJob* main = MainJob();
    // The id is written to the main-job parcel itself, so that the loop below finds this parcel as
    // a member of its own group.
    if (parcel->groupId == 0) parcel->groupId = NextGroupId(main);
    SwitchToJob(1);
    CadastralJob* secondary = CurrentJob();
    ClearSecondaryJob();
    FreeEditEntries(state);
    for (ParcelRecord* p = main->parcels(); p != nullptr; p = p->next)
        if (p->groupId == parcel->groupId && CopyIntoSecondary(secondary, state, p, true) == nullptr) {
            SwitchToJob(0);
            return 1;
        }
    // The group stays in the secondary job beside the new parcel.
    std::vector<std::pair<ParcelRecord*, ParcelRecord*>> kept;
    // StartNewParcel frees the list of entries, so the pairs of copy and source are set aside here
    // and made into entries again afterwards.
    for (EditEntry* e = state->entries; e != nullptr; e = e->next) kept.emplace_back(e->parcel, e->source);
    SwitchToJob(0);
    int answer = StartNewParcel(state, parcel);
    // After a success this is the entry of the new parcel alone; after a failure it is null and
    // only the group's entries are rebuilt.
    EditEntry* fresh = state->entries;
    state->entries = nullptr;
    for (auto& [copy, source] : kept)
        if (EditEntry* e = AddEditEntry(state, copy, source)) e->reopened = e->freshPlan = 1;
    if (fresh != nullptr) {
        // The new parcel goes behind the group and becomes current, because each AddEditEntry call
        // above moved the current entry.
        EditEntry** tail = &state->entries;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = fresh;
        state->current = fresh;
    }
    SwitchToJob(0);
    return answer;
}

int32_t CopyPointToMainJob(LineRecord* first, int32_t number, Vec2 location) {
    CadastralJob* main = MainJob();
    CadastralJob* secondary = SecondaryJob();
    if (main == nullptr || secondary == nullptr) return 0;
    int32_t n = number;
    // The number has to be free in both jobs. If the main job's next free number is 15 but the
    // secondary job uses 15, the search goes on from 16.
    for (;;) {
        if (FindFreePointNumber(main, n) != 0) return 0;
        if (GetPoint(secondary, n) == nullptr) break;
        ++n;
    }
    PointRecord r;
    r.number = n;
    r.x = location.x;
    r.y = location.y;
    // The mark tells JoinParcelToJob that this point is settled. When a later line refers to the
    // new number, the point is not copied and transformed a second time.
    r.flags |= pointflag::kInUse | pointflag::kMark;
    if (InsertPointInJob(secondary, r) == nullptr) return 0;
    if (InsertPointInJob(main, r) == nullptr) return 0;
    if (g_log != nullptr) g_log->addedPoints.push_back(n);
    // Starting at the given line is enough for JoinParcelToJob: it works in line order, so earlier
    // lines no longer hold an unsettled number.
    for (LineRecord* l = first; l != nullptr; l = l->next) {
        if (l->from == number) l->from = n;
        if (l->to == number) l->to = n;
        if (l->centrePoint == number) l->centrePoint = n;
    }
    return n;
}

int JoinParcelToJob(ParcelRecord* edited, const ParcelRecord* source) {
    CadastralJob* main = MainJob();
    CadastralJob* secondary = SecondaryJob();
    if (edited == nullptr || source == nullptr || main == nullptr || secondary == nullptr) return 1;
    // Marks are cleared on all secondary points and then set for the points of the source parcel.
    // From here on a marked point is one the main job knows under the same number; an unmarked one
    // is new.
    SwitchToJob(1);
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(secondary, n); p != nullptr; p = NextUsedPointAfter(secondary, n))
        p->flags &= ~pointflag::kMark;
    MarkParcelPoints(secondary, source, 0);
    auto marked = [&](int32_t number) {
        PointRecord* p = GetPoint(secondary, number);
        return p != nullptr && (p->flags & pointflag::kMark) != 0;
    };
    std::vector<Vec2> from, to;
    for (const LineRecord* l = edited->lines; l != nullptr && static_cast<int>(from.size()) < kMaxJoinPairs; l = l->next) {
        // Only points that exist in both jobs can form a pair. With line ends 10, 11, 12 and a new
        // 20, the first three give the fit, and 20 is later moved by it.
        if (!marked(l->to)) continue;
        PointRecord* s = GetPoint(secondary, l->to);
        PointRecord* m = GetPoint(main, l->to);
        if (m == nullptr) continue;
        from.push_back({s->x, s->y});
        to.push_back({m->x, m->y});
    }
    PlaneTransform t;
    // A similarity has a shift, a rotation and a scale, so it needs at least two pairs.
    if (from.size() < 2 || FitSimilarityToPairs(from.data(), to.data(), static_cast<int>(from.size()), t) != 0) {
        SwitchToJob(0);
        return 1;
    }
    for (LineRecord* l = edited->lines; l != nullptr; l = l->next) {
        for (int32_t* field : {&l->to, &l->from, &l->centrePoint}) {
            // A line may have no centre point, but both its ends must exist; a missing end fails
            // the join.
            if (field == &l->centrePoint && *field < 1) continue;
            PointRecord* p = GetPoint(secondary, *field);
            if (p == nullptr) {
                SwitchToJob(0);
                return 1;
            }
            if ((p->flags & pointflag::kMark) != 0) continue;
            if (CopyPointToMainJob(l, *field, ApplyTransform({p->x, p->y}, t)) == 0) {
                SwitchToJob(0);
                return 1;
            }
        }
    }
    // The centroid was held in secondary-job coordinates, so it moves with the same transform as
    // the new points.
    if (IsSet(edited->centroidX) && IsSet(edited->centroidY)) {
        Vec2 c = ApplyTransform({edited->centroidX, edited->centroidY}, t);
        edited->centroidX = c.x;
        edited->centroidY = c.y;
    }
    // The line points were taken off when the parcel was copied in. They come back from the
    // source.
    for (const LineRecord* l = source->lines; l != nullptr; l = l->next)
        if (IsLinePointLine(l)) AppendLineCopy(edited, *l);
    SwitchToJob(0);
    return 0;
}

int CommitEditedParcel(EditEntry* entry) {
    if (entry == nullptr || entry->parcel == nullptr || entry->parcel->plan == nullptr) return 1;
    ParcelRecord* edited = entry->parcel;
    FreeMiscloseRecords(edited->misclose);
    FreePointCopies(edited->pointCopies);
    ParcelRecord* copy = CopyParcel(edited);
    if (copy == nullptr) return 1;
    // The joined flag follows the source as it was when the entry was made, since the edited copy
    // may have been marked joined just for group work.
    copy->flags = entry->sourceJoined ? (copy->flags | parcelflag::kJoined) : (copy->flags & ~parcelflag::kJoined);
    SwitchToJob(0);
    CadastralJob* main = CurrentJob();
    PlanRecord* plan = nullptr;
    int32_t id = kNone;
    if (entry->source != nullptr) {
        // Plan and id are read before the source is taken out, because without a log it may not
        // exist afterwards.
        plan = entry->source->plan;
        id = entry->source->objectId;
        TakeOutParcel(main, entry->source);
    }
    AppendParcel(main, copy);
    // Logged directly after the append and before the entry's source changes, so that each failure
    // return below can be undone.
    if (g_log != nullptr) {
        g_log->appended.push_back(copy);
        g_log->sources.emplace_back(entry, entry->source);
    }
    // A replaced parcel keeps its object id; a new one draws the next id.
    copy->objectId = id != kNone ? id : NextObjectId();
    // The copy is the source from now on, so a second commit of this entry replaces it instead of
    // adding another parcel.
    entry->source = copy;
    edited->flags &= ~parcelflag::kEdited;
    const PlanRecord* work = edited->plan;
    // A new parcel has no source to take a plan from, and freshPlan asks for a lookup by name
    // because the plan may have been changed while editing.
    if (plan == nullptr || entry->freshPlan == 1) plan = LoggedFindOrCreatePlan(main, work->name);
    if (plan == nullptr) return 1;
    if (plan != work) {
        if (g_log != nullptr) {
            // The state before has to be saved ahead of CopyPlanFields, which overwrites it.
            PlanRecord* before = CopyPlan(plan);
            if (before == nullptr) return 1;
            g_log->changedPlans.emplace_back(plan, before);
        }
        if (!CopyPlanFields(*plan, *work)) return 1;
        // Extended attributes already on the main job's plan are kept; the edited plan's are
        // copied only where there are none.
        if (plan->extAttributes == nullptr && !CopyExtAttributes(work->extAttributes, plan->extAttributes)) return 1;
    }
    copy->plan = plan;
    ComputePlanFigureAtFirstCorner(copy);
    return 0;
}

int CommitEdits(CadastralJob* secondary, EditState* state) {
    if (secondary == nullptr || state == nullptr) return 1;
    CadastralJob* main = MainJob();
    // Brings bearings and angles into agreement before propagation. A plan flagged for internal
    // angles has its bearings derived from them; otherwise, and for a parcel without a plan, the
    // angles follow the bearings.
    for (ParcelRecord* p = secondary->parcels(); p != nullptr; p = p->next) {
        if (p->plan != nullptr && (p->plan->flags & planflag::kInternalAngles) != 0)
            BearingsFromAngles(p);
        else
            AnglesFromBearings(p);
    }
    PropagateCoordinates(secondary);
    CommitLog log;
    g_log = &log;
    int answer = 0;
    for (EditEntry* e = state->entries; e != nullptr && answer == 0; e = e->next) {
        if (e->parcel == nullptr || (e->parcel->flags & parcelflag::kEdited) == 0) continue;
        AddRadialLines(secondary, e->parcel);
        // The join renumbers the edited parcel's lines, so it must precede the commit, which
        // copies them into the main job.
        if (e->source != nullptr && IsJoined(e->source) && JoinParcelToJob(e->parcel, e->source) != 0) answer = 1;
        if (answer == 0 && CommitEditedParcel(e) != 0) answer = 1;
        // CommitEditedParcel cleared the flag. Setting it again means that a further commit takes
        // this parcel along too.
        e->parcel->flags |= parcelflag::kEdited;
    }
    // Cleared before the rollback, so that nothing Undo does is logged again.
    g_log = nullptr;
    if (answer != 0 && main != nullptr)
        Undo(main, log);
    else
        Forget(log);
    // Leaves the secondary job current, on success and on failure alike; a caller that goes on
    // with the main job has to switch.
    SwitchToJob(1);
    return answer;
}

}  // namespace cadastral
