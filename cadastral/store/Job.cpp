/*
 * Holds the engine-wide state and builds, empties and frees jobs. The current, main and secondary
 * pointers only refer to jobs and do not own them. InitJob fills a job object that the caller
 * supplies; ClearJob empties its lists and points but leaves it usable, and FreeJob runs ClearJob
 * before it frees the point table, options, units and remaining texts. Functions that take no job
 * work on the current one, so teardown has to make its job current first.
 */
#include "cadastral/store/Job.h"

#include <new>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
CadastralJob* g_current = nullptr;
CadastralJob* g_main = nullptr;
CadastralJob* g_secondary = nullptr;
char16_t g_company[kCompanyNameRoom] = u"Company Name";
UnitsRecord g_sharedUnits;
}  // namespace

std::recursive_mutex& EngineLock() {
    // Built on the first call, which the language makes thread-safe, so it does not depend on the
    // order in which globals are set up.
    static std::recursive_mutex lock;
    return lock;
}
CadastralJob* CurrentJob() { return g_current; }
CadastralJob* SetCurrentJob(CadastralJob* job) {
    CadastralJob* previous = g_current;
    g_current = job;
    return previous;
}
// Also makes the job current, unlike SetSecondaryJob, which leaves the current job alone.
void SetMainJob(CadastralJob* job) { g_main = g_current = job; }
void SetSecondaryJob(CadastralJob* job) { g_secondary = job; }
CadastralJob* MainJob() { return g_main; }
CadastralJob* SecondaryJob() { return g_secondary; }
void SwitchToJob(int which) { g_current = which == 0 ? g_main : g_secondary; }
// The null test matters: with no current and no secondary job the two pointers would compare
// equal.
bool IsSecondaryJobCurrent() { return g_current != nullptr && g_current == g_secondary; }

bool SetCompanyName(const char16_t* text) {
    // 199 characters and the terminator just fill the room of 200; a longer text is refused, not
    // cut.
    if (TextLength(text) >= kCompanyNameRoom) return false;
    CopyTextBounded(g_company, kCompanyNameRoom, text);
    return true;
}
void CopyCompanyName(char16_t* target, std::size_t room) { CopyTextBounded(target, room, g_company); }

void* GetObjectList(CadastralJob* job, int kind) {
    return (job == nullptr || kind < 0 || kind >= listkind::kCount) ? nullptr : job->lists[kind];
}
void SetObjectList(CadastralJob* job, int kind, void* value) {
    if (job == nullptr || kind < 0 || kind >= listkind::kCount) return;
    // The previous value is not freed; whoever replaces a list head stays responsible for the old
    // records.
    job->lists[kind] = value;
    if (kind == listkind::kControlPoints) NoteControlPointsChanged(job);
}

UnitsRecord* SharedUnitsRecord() { return &g_sharedUnits; }

bool SetOwnerText(CadastralJob* job, const char16_t* text) {
    // The slot is untyped, so the text is replaced through a typed local and the new pointer is
    // stored back only on success.
    char16_t* owned = job->List<char16_t>(listkind::kOwnerText);
    if (!ReplaceText(owned, text)) return false;
    job->lists[listkind::kOwnerText] = owned;
    return true;
}
const char16_t* OwnerText(const CadastralJob* job) { return job->List<char16_t>(listkind::kOwnerText); }
bool SetPacketId(CadastralJob* job, const char16_t* text) { return ReplaceText(job->packetId, text); }
bool SetDisplayRange(CadastralJob* job, const char16_t* text) { return ReplaceText(job->displayRange, text); }
bool SetJobFolder(CadastralJob* job, const char16_t* text) {
    if (TextLength(text) >= 512) return false;
    CopyTextBounded(job->jobFolder, 512, text);
    return true;
}
bool SetImageFile(CadastralJob* job, const char16_t* text) {
    if (TextLength(text) >= 512) return false;
    CopyTextBounded(job->imageFile, 512, text);
    return true;
}

// ---- Lifecycle ---------------------------------------------------------------

int InitJob(CadastralJob* job, int32_t capacity, JobOwner* owner, CadHandle ownerWindow) {
    *job = CadastralJob{};
    // The reset above has set the stamp to 0, so a new one is drawn; a walk kept from the job's
    // earlier life then sees the change.
    NoteControlPointsChanged(job);
    if (MakePointTable(job->points, capacity) != 0) return 1;
    AdjustmentOptions* options = new (std::nothrow) AdjustmentOptions;
    UnitsRecord* units = new (std::nothrow) UnitsRecord;
    // Either allocation may have failed alone; deleting a null pointer does nothing, so both can
    // be deleted here.
    if (options == nullptr || units == nullptr) {
        delete options;
        delete units;
        FreePointTable(job->points);
        return 1;
    }
    job->ownerWindow = ownerWindow;
    job->lists[listkind::kPacket] = owner;
    job->lists[listkind::kAdjustmentOptions] = options;
    job->lists[listkind::kUnits] = units;
    job->ownUnits = units;
    return 0;
}

namespace {
template <class T, class F>
void FreeList(void*& head, F freeOne) {
    T* r = static_cast<T*>(head);
    while (r != nullptr) {
        // Read before freeOne, which destroys the record that holds the link.
        T* next = r->next;
        freeOne(r);
        r = next;
    }
    head = nullptr;
}

// Frees the records of the kinds whose layout the store owns; the text and
// string lists go through the hook of their section code.
void FreeLists(CadastralJob* job) {
    FreeList<ParcelRecord>(job->lists[listkind::kParcels], [](ParcelRecord* p) { FreeParcelRecord(p); });
    // Cleared with the list, so that no walk position is left on a freed parcel.
    job->lists[listkind::kParcelWalk] = nullptr;
    FreeList<PlanRecord>(job->lists[listkind::kPlans], [](PlanRecord* p) { FreePlanRecord(p); });
    FreeList<ControlPointRecord>(job->lists[listkind::kControlPoints], [](ControlPointRecord* c) { FreeControlPoint(c); });
    NoteControlPointsChanged(job);
    job->lists[listkind::kControlWalk] = nullptr;
    FreeList<AccuracyClass>(job->lists[listkind::kAccuracyClasses], [](AccuracyClass* a) {
        FreeText(a->description);
        delete a;
    });
    FreeList<LayerRecord>(reinterpret_cast<void*&>(job->layers), [](LayerRecord* l) {
        FreeText(l->name);
        FreeText(l->fontName);
        FreeText(l->group);
        FreeText(l->extraText);
        delete l;
    });
    job->layerCursor = nullptr;
    job->currentLayer = nullptr;
    FreeList<SymbolRecord>(reinterpret_cast<void*&>(job->symbols), [](SymbolRecord* s) {
        FreeText(s->name);
        delete s;
    });
    FreeAllTexts(job);
    FreeAllStrings(job);
    // Runs after the texts and strings are gone, so the hook finds those lists empty; it is null
    // until SetJobListFreer is called.
    if (JobListFreer freer = GetJobListFreer()) freer(job);
    ClearMessages(job);
}
}  // namespace

namespace {
JobListFreer g_listFreer = nullptr;
}
void SetJobListFreer(JobListFreer freer) { g_listFreer = freer; }
JobListFreer GetJobListFreer() { return g_listFreer; }

void ClearJob(CadastralJob* job) {
    if (job == nullptr) return;
    // RemoveAllPoints takes no job and relies on this; the previous current job comes back when
    // the scope ends.
    CurrentJobScope scope(job);
    FreeLists(job);
    RemoveAllPoints();
    FreeText(job->keptProjection);
    FreeText(job->keptUnknownSections);
    PointTable& t = job->points;
    // Resets the whole capacity, not just the points in use, as the table is kept for new points.
    // nextTicket is not reset and goes on counting.
    for (int32_t i = 0; i < t.capacity; ++i) InitPointRecord(t.records[i]);
    t.walk = 0;
    t.highest = 0;
    t.head = t.tail = t.search = nullptr;
    if (t.index != nullptr) t.index->clear();
}

// Frees what the job holds but not the CadastralJob object itself, which remains the caller's.
void FreeJob(CadastralJob* job) {
    if (job == nullptr) return;
    ClearJob(job);
    FreePointTable(job->points);
    delete job->adjustmentOptions();
    job->lists[listkind::kAdjustmentOptions] = nullptr;
    // Deleted through ownUnits rather than the units slot, because after a reset that slot may
    // hold the shared record, which is a global and must not be deleted.
    delete job->ownUnits;
    job->ownUnits = nullptr;
    job->lists[listkind::kUnits] = nullptr;
    char16_t* owner = job->List<char16_t>(listkind::kOwnerText);
    FreeText(owner);
    job->lists[listkind::kOwnerText] = nullptr;
    FreeText(job->packetId);
    FreeText(job->displayRange);
    // Whichever engine-wide pointers name this job are cleared, so that none is left on a freed
    // job.
    if (g_main == job) g_main = nullptr;
    if (g_secondary == job) g_secondary = nullptr;
    if (g_current == job) g_current = nullptr;
}

}  // namespace cadastral
