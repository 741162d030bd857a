/*
 * Manages the parcels, their lines and the plans of a job, held as singly linked lists of heap
 * records. Parcel and plan heads sit in untyped slots of the job, and each parcel heads its own
 * line list. The append and insert functions link the record they are given, except
 * AppendLineCopy, which links a copy. The First and Next pairs share a stored walk position, so a
 * second walk started inside a first one disturbs it. FreeParcelRecord and FreePlanRecord release
 * a record and what hangs on it but do not unlink it, so a record still in a list has to be taken
 * out first.
 */
#include <new>

#include "cadastral/store/Job.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
MiscloseFreer g_miscloseFreer = nullptr;

// Works on the address of the pointer to fill, so an empty list needs no case of its own. next is
// cleared first, so a record that came from another list does not bring its followers along. The
// walk makes the cost grow with the length of the list.
template <class T>
void AppendTo(void*& head, T* record) {
    record->next = nullptr;
    T** tail = reinterpret_cast<T**>(&head);
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = record;
}
}  // namespace

// FreeParcelRecord releases a parcel's misclose only through this function, so it has to be set
// before parcels that carry one are freed.
void SetMiscloseFreer(MiscloseFreer freer) { g_miscloseFreer = freer; }

// Gives the copy its own name, userId and statedArea; no other member is duplicated separately
// here. The result is in no list yet, so the caller links it with AppendParcel or frees it.
ParcelRecord* StoreParcelCopy(const ParcelRecord& parcel) {
    ParcelRecord* copy = new (std::nothrow) ParcelRecord(parcel);
    if (copy == nullptr) return nullptr;
    copy->name = DupText(parcel.name);
    copy->userId = DupText(parcel.userId);
    copy->statedArea = DupText(parcel.statedArea);
    // A null copy is a failure only where the source had a text, so each copy is tested together
    // with its source.
    if ((parcel.name && !copy->name) || (parcel.userId && !copy->userId) || (parcel.statedArea && !copy->statedArea)) {
        FreeText(copy->name);
        FreeText(copy->userId);
        FreeText(copy->statedArea);
        delete copy;
        return nullptr;
    }
    copy->next = nullptr;
    // The id is drawn last, so a copy that fails uses none up.
    copy->objectId = NextObjectId();
    return copy;
}

void AppendParcel(CadastralJob* job, ParcelRecord* parcel) {
    if (job != nullptr && parcel != nullptr) AppendTo(job->lists[listkind::kParcels], parcel);
}
void AppendParcel(ParcelRecord* parcel) { AppendParcel(CurrentJob(), parcel); }

int MoveParcelToFront(ParcelRecord* parcel) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || parcel == nullptr) return 1;
    ParcelRecord** link = reinterpret_cast<ParcelRecord**>(&job->lists[listkind::kParcels]);
    while (*link != nullptr && *link != parcel) link = &(*link)->next;
    // A parcel that is not in the current job's list is refused before anything is changed.
    if (*link == nullptr) return 1;
    *link = parcel->next;
    // The head is read after the unlinking. If the parcel was already first, the head slot by now
    // holds its follower; read earlier, it would make the parcel point to itself.
    parcel->next = job->parcels();
    job->lists[listkind::kParcels] = parcel;
    return 0;
}

// The position is stored in the job given here, but NextParcel reads that of the current job, so
// the two work together only when both are the same job.
ParcelRecord* FirstParcelOfJob(CadastralJob* job) {
    if (job == nullptr) return nullptr;
    job->lists[listkind::kParcelWalk] = job->parcels();
    return job->parcels();
}
ParcelRecord* FirstParcel() { return FirstParcelOfJob(CurrentJob()); }
ParcelRecord* NextParcel() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    ParcelRecord* at = job->List<ParcelRecord>(listkind::kParcelWalk);
    // The step reads next from the record returned last, so that record must still exist and be in
    // its place in the list. Past the end the position stays null, and further calls go on
    // answering null.
    ParcelRecord* next = at == nullptr ? nullptr : at->next;
    job->lists[listkind::kParcelWalk] = next;
    return next;
}
ParcelRecord* LastParcel() {
    CadastralJob* job = CurrentJob();
    ParcelRecord* p = job == nullptr ? nullptr : job->parcels();
    while (p != nullptr && p->next != nullptr) p = p->next;
    return p;
}

ParcelRecord* FindParcelByNames(const char16_t* parcelName, const char16_t* planName) {
    CadastralJob* job = CurrentJob();
    // A parcel without a plan never matches, even when its name does.
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        if (TextEquals(p->name, parcelName) && p->plan != nullptr && TextEquals(p->plan->name, planName)) return p;
    return nullptr;
}

ParcelRecord* FindParcelById(CadastralJob* job, int32_t id) {
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        if (p->objectId == id) return p;
    return nullptr;
}
ParcelRecord* FindParcelById(int32_t id) { return FindParcelById(CurrentJob(), id); }

// Compares addresses, not contents, so a copy of a stored line is not found. The search may pass
// through the lines of every parcel in the job.
ParcelRecord* ParcelOfLine(CadastralJob* job, const LineRecord* line) {
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        for (LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (l == line) return p;
    return nullptr;
}

int32_t CountLines(const ParcelRecord* parcel) {
    int32_t n = 0;
    for (LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next) ++n;
    return n;
}

// Places count from 1; 0, a negative place or one beyond the last line gives null.
LineRecord* LineAt(const ParcelRecord* parcel, int32_t place) {
    if (parcel == nullptr || place < 1) return nullptr;
    LineRecord* l = parcel->lines;
    for (int32_t i = 1; l != nullptr && i < place; ++i) l = l->next;
    return l;
}

// Resets only the link and does not duplicate extAttributes separately, as AppendLineCopy does.
LineRecord* CopyLineRecord(const LineRecord& line) {
    LineRecord* copy = new (std::nothrow) LineRecord(line);
    if (copy != nullptr) copy->next = nullptr;
    return copy;
}

// Links the line itself, not a copy. For lines A, B, C, place 0 gives X, A, B, C and place 2 gives
// A, B, X, C; a place beyond the end puts X last.
void InsertLineAfter(int32_t place, ParcelRecord* parcel, LineRecord* line) {
    if (parcel == nullptr || line == nullptr) return;
    if (place == 0 || parcel->lines == nullptr) {
        line->next = parcel->lines;
        parcel->lines = line;
        return;
    }
    LineRecord* at = parcel->lines;
    for (int32_t i = 1; i < place && at->next != nullptr; ++i) at = at->next;
    line->next = at->next;
    at->next = line;
}

LineRecord* AppendLineCopy(ParcelRecord* parcel, const LineRecord& line) {
    if (parcel == nullptr) return nullptr;
    LineRecord* copy = new (std::nothrow) LineRecord(line);
    if (copy == nullptr) return nullptr;
    copy->next = nullptr;
    // Cleared before the copying so that the new line starts without attributes and does not hold
    // on to those of the source.
    copy->extAttributes = nullptr;
    if (!CopyExtAttributes(line.extAttributes, copy->extAttributes)) {
        delete copy;
        return nullptr;
    }
    LineRecord** tail = &parcel->lines;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    return copy;
}

// Unlinks and frees the line, then returns its follower so that a caller's walk can go on. Null
// means either that the last line was removed or that the line does not belong to this parcel.
LineRecord* RemoveLine(ParcelRecord* parcel, LineRecord* line) {
    if (parcel == nullptr || line == nullptr) return nullptr;
    LineRecord** link = &parcel->lines;
    while (*link != nullptr && *link != line) link = &(*link)->next;
    if (*link == nullptr) return nullptr;
    // Read before the line is freed, since the link and the result both need it.
    LineRecord* next = line->next;
    *link = next;
    FreeLineRecord(line);
    return next;
}

void FreeLineRecord(LineRecord* line) {
    if (line == nullptr) return;
    FreeExtAttributes(line->extAttributes);
    delete line;
}

void ClearLinePointMarks(CadastralJob* job) {
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next) {
        // Lines of parcels without the kJoined flag keep their marks.
        if ((p->flags & parcelflag::kJoined) == 0) continue;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (l->linePoint == 0) l->flags &= ~(1u << 2);
    }
}

void FreeParcelRecord(ParcelRecord* parcel) {
    if (parcel == nullptr) return;
    FreeText(parcel->name);
    FreeText(parcel->userId);
    FreeText(parcel->statedArea);
    FreeText(parcel->legalStartDate);
    FreeText(parcel->legalEndDate);
    FreeExtAttributes(parcel->extAttributes);
    if (parcel->misclose != nullptr && g_miscloseFreer != nullptr) g_miscloseFreer(parcel->misclose);
    FreePointCopies(parcel->pointCopies);
    while (parcel->lines != nullptr) {
        // The follower is saved and made the new head, so parcel->lines does not stay on a freed
        // line during the loop.
        LineRecord* next = parcel->lines->next;
        FreeLineRecord(parcel->lines);
        parcel->lines = next;
    }
    delete parcel;
}

void InitPlanRecord(PlanRecord& plan) { plan = PlanRecord{}; }

void FreePlanRecord(PlanRecord* plan) {
    if (plan == nullptr) return;
    for (char16_t** t : {&plan->name, &plan->surveyDate, &plan->lodgedDate, &plan->approvedDate, &plan->surveyor,
                         &plan->company, &plan->description})
        FreeText(*t);
    FreeExtAttributes(plan->extAttributes);
    delete plan;
}

// Copies in two stages: all texts are duplicated first, and only then are the target's own
// replaced. A failure therefore leaves the target untouched, and copying a plan onto itself works.
// next and extAttributes are not copied, so the target keeps its place in its list.
bool CopyPlanFields(PlanRecord& target, const PlanRecord& source) {
    char16_t* const PlanRecord::*fields[] = {&PlanRecord::name,     &PlanRecord::surveyDate, &PlanRecord::lodgedDate,
                                             &PlanRecord::approvedDate, &PlanRecord::surveyor, &PlanRecord::company,
                                             &PlanRecord::description};
    char16_t* copies[7] = {};
    for (int i = 0; i < 7; ++i) {
        const char16_t* text = source.*fields[i];
        copies[i] = DupText(text);
        if (text != nullptr && copies[i] == nullptr) {
            // The array starts out all null, so the entries not reached yet hold no stray
            // pointers.
            for (char16_t*& c : copies) FreeText(c);
            return false;
        }
    }
    // The order must match that of fields, because the same index picks the copy and the member it
    // goes to.
    char16_t* PlanRecord::*mutableFields[] = {&PlanRecord::name,     &PlanRecord::surveyDate, &PlanRecord::lodgedDate,
                                              &PlanRecord::approvedDate, &PlanRecord::surveyor, &PlanRecord::company,
                                              &PlanRecord::description};
    for (int i = 0; i < 7; ++i) {
        FreeText(target.*mutableFields[i]);
        target.*mutableFields[i] = copies[i];
    }
    target.distanceUnit = source.distanceUnit;
    target.angleUnit = source.angleUnit;
    target.directionFormat = source.directionFormat;
    target.areaUnit = source.areaUnit;
    target.lineParameters = source.lineParameters;
    target.objectId = source.objectId;
    target.sourceId = source.sourceId;
    target.accuracy = source.accuracy;
    // Only the low four bits come from the source. A target of 0x35 and a source of 0x1A give
    // 0x3A.
    target.flags = (target.flags & ~0xFu) | (source.flags & 0xFu);
    target.combinedGridFactor = source.combinedGridFactor;
    target.parcelCount = source.parcelCount;
    return true;
}

namespace {
// Unlike the parcel position, this one is shared by all jobs. A walk goes on in the list it began
// in, even if the current job changes meanwhile.
PlanRecord* g_planWalk = nullptr;
}

PlanRecord* FirstPlan() {
    CadastralJob* job = CurrentJob();
    g_planWalk = job == nullptr ? nullptr : job->plans();
    return g_planWalk;
}
PlanRecord* NextPlan() {
    // The plan returned last must still exist here, as its next is read now.
    g_planWalk = g_planWalk == nullptr ? nullptr : g_planWalk->next;
    return g_planWalk;
}

PlanRecord* FindPlanByName(const char16_t* name) {
    CadastralJob* job = CurrentJob();
    if (name == nullptr || job == nullptr) return nullptr;
    // Plans without a name are passed over, and the first match in list order wins.
    for (PlanRecord* p = job->plans(); p != nullptr; p = p->next)
        if (p->name != nullptr && TextEqualsNoCase(p->name, name)) return p;
    return nullptr;
}

PlanRecord* FindPlanById(CadastralJob* job, int32_t id) {
    for (PlanRecord* p = job ? job->plans() : nullptr; p != nullptr; p = p->next)
        if (p->objectId == id) return p;
    return nullptr;
}

void AppendPlan(CadastralJob* job, PlanRecord* plan) {
    if (job != nullptr && plan != nullptr) AppendTo(job->lists[listkind::kPlans], plan);
}
void AppendPlan(PlanRecord* plan) { AppendPlan(CurrentJob(), plan); }

}  // namespace cadastral
