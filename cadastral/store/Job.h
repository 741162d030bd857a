// The cadastral job store: one job's records and lists, its numbered point
// table with the x-ordered point list, and the engine-wide state (current,
// main and secondary job). The engine's functions work on the current job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "cadastral/store/AdjustmentOptions.h"
#include "cadastral/store/Records.h"

using CadHandle = void*;

namespace cadastral {

struct Mstr;
class JobOwner;

// Numbered point records (numbers from 1) and the x-ordered list of the
// points in use.
struct PointTable {
    PointRecord* records = nullptr;  // records[n - 1] is point n
    int32_t capacity = 0;
    int32_t walk = 0;
    int32_t highest = 0;
    PointRecord* head = nullptr;
    PointRecord* tail = nullptr;
    PointRecord* search = nullptr;
    // Index of the x order: (x, -ticket) -> record, so that a search and an
    // insertion take O(log n); the linked list stays the order's walk.
    struct Key {
        double x;
        uint64_t negTicket;
        bool operator<(const Key& o) const {
            return x < o.x || (x == o.x && negTicket < o.negTicket);
        }
    };
    std::map<Key, PointRecord*>* index = nullptr;
    uint64_t nextTicket = 1;
};

// Indexes of the object lists table.
namespace listkind {
inline constexpr int kParcels = 0;
inline constexpr int kParcelWalk = 1;
inline constexpr int kUnits = 6;
inline constexpr int kAccuracyClasses = 7;
inline constexpr int kAdjustmentOptions = 9;
inline constexpr int kPlans = 10;
inline constexpr int kMessages = 11;
inline constexpr int kTexts = 12;
inline constexpr int kStrings = 13;
inline constexpr int kStringsSecond = 14;
inline constexpr int kControlPoints = 16;
inline constexpr int kControlWalk = 17;
inline constexpr int kPacket = 21;
inline constexpr int kOwnerText = 22;
inline constexpr int kCount = 100;
}  // namespace listkind

struct CadastralJob {
    int32_t modified = 0;
    int32_t loaded = 0;
    LayerRecord* layers = nullptr;
    LayerRecord* layerCursor = nullptr;
    LayerRecord* currentLayer = nullptr;
    PointTable points;
    CadHandle resourceInstance = nullptr;
    CadHandle ownerWindow = nullptr;
    int32_t newParcelFlag = 0;
    // Image and display settings.
    char16_t imageFile[512] = {};
    uint32_t imageColour = 0;
    double imageOffsetX = 0.0, imageOffsetY = 0.0, imageScale = 1.0;
    double imageTransform[6] = {};
    double imageRatio = 1.0;
    int32_t imageOrientation = 0;
    void* lists[listkind::kCount] = {};
    char16_t jobFolder[512] = {};
    char16_t* keptProjection = nullptr;
    char16_t* keptUnknownSections = nullptr;
    int32_t objectCounter = 0;
    int32_t unitsFlag = 0;  // 0 metric, 1 US units
    char16_t* packetId = nullptr;
    int32_t display[7] = {};
    char16_t* displayRange = nullptr;
    int32_t tempObjectCounter = -2;
    double xMin = -1e7, xMax = 1.5e7, yMin = -1e7, yMax = 1.5e7;
    SymbolRecord* symbols = nullptr;  // symbol records the points and layers name
    UnitsRecord* ownUnits = nullptr;  // the job's own units record (kind 6 until a reset)
    uint64_t controlChanges = 0;      // stamp of the control-point list's last change
    // The message list's last entry and the head it was found under, kept by
    // the message operations (the only ones that link or free messages) so
    // that an append takes constant time; a list head set by other means
    // makes the next append walk the list once.
    Message* messageTail = nullptr;
    Message* messageTailHead = nullptr;

    template <class T>
    T* List(int kind) const { return static_cast<T*>(lists[kind]); }
    ParcelRecord* parcels() const { return List<ParcelRecord>(listkind::kParcels); }
    PlanRecord* plans() const { return List<PlanRecord>(listkind::kPlans); }
    Message* messages() const { return List<Message>(listkind::kMessages); }
    AccuracyClass* accuracyClasses() const { return List<AccuracyClass>(listkind::kAccuracyClasses); }
    ControlPointRecord* controlPoints() const { return List<ControlPointRecord>(listkind::kControlPoints); }
    AdjustmentOptions* adjustmentOptions() const { return List<AdjustmentOptions>(listkind::kAdjustmentOptions); }
    UnitsRecord* units() const { return List<UnitsRecord>(listkind::kUnits); }
    JobOwner* owner() const { return List<JobOwner>(listkind::kPacket); }
};

// ---- Engine-wide state ------------------------------------------------------
CadastralJob* CurrentJob();
// Makes the job current; the previous current job.
CadastralJob* SetCurrentJob(CadastralJob* job);
void SetMainJob(CadastralJob* job);
void SetSecondaryJob(CadastralJob* job);
CadastralJob* MainJob();
CadastralJob* SecondaryJob();
// 0 makes the main job current, 1 the secondary job.
void SwitchToJob(int which);
bool IsSecondaryJobCurrent();
// The engine's one lock. The current job is process-wide, so every COM
// method holds it while it runs and a second thread waits; recursive because
// methods call each other.
std::recursive_mutex& EngineLock();
class EngineGuard {
public:
    EngineGuard() { EngineLock().lock(); }
    ~EngineGuard() { EngineLock().unlock(); }
    EngineGuard(const EngineGuard&) = delete;
    EngineGuard& operator=(const EngineGuard&) = delete;
};
// Makes a job current for a scope and puts the previous one back.
class CurrentJobScope {
public:
    explicit CurrentJobScope(CadastralJob* job) : previous_(SetCurrentJob(job)) {}
    ~CurrentJobScope() { SetCurrentJob(previous_); }
    CurrentJobScope(const CurrentJobScope&) = delete;
    CurrentJobScope& operator=(const CurrentJobScope&) = delete;

private:
    CadastralJob* previous_;
};

inline constexpr std::size_t kCompanyNameRoom = 200;
// False (nothing changed) for a text longer than 199 characters.
bool SetCompanyName(const char16_t* text);
void CopyCompanyName(char16_t* target, std::size_t room);

void* GetObjectList(CadastralJob* job, int kind);
void SetObjectList(CadastralJob* job, int kind, void* value);

// The engine-wide units record that reset jobs share.
UnitsRecord* SharedUnitsRecord();

// ---- Job-wide fields -------------------------------------------------------
// Owned texts are replaced by a copy; false when memory is short.
bool SetOwnerText(CadastralJob* job, const char16_t* text);
const char16_t* OwnerText(const CadastralJob* job);
bool SetPacketId(CadastralJob* job, const char16_t* text);
bool SetDisplayRange(CadastralJob* job, const char16_t* text);
// Fixed-room texts: false (nothing changed) for a text that does not fit.
bool SetJobFolder(CadastralJob* job, const char16_t* text);
bool SetImageFile(CadastralJob* job, const char16_t* text);

// ---- Point table -----------------------------------------------------------
int MakePointTable(PointTable& table, int32_t capacity);
void FreePointTable(PointTable& table);
void InitPointRecord(PointRecord& record);
PointRecord* PointRecordOf(PointTable& table, int32_t number);
PointRecord* PointRecordOf(int32_t number);
PointRecord* GetPoint(CadastralJob* job, int32_t number);
PointRecord* GetUsedPoint(int32_t number);
int PointExists(CadastralJob* job, int32_t number);
int PointExists(int32_t number);
int FindFreePointNumber(PointTable& table, int32_t& number);
int FindFreePointNumber(CadastralJob* job, int32_t& number);
int32_t PointNumberAfterLast(CadastralJob* job);
int32_t PointNumberAfterLast();
PointRecord* NextUsedPointAfter(CadastralJob* job, int32_t& number);
PointRecord* FirstUsedPoint(CadastralJob* job, int32_t& number);
void SetPointWalkPosition(int32_t number);
int SetPointCoordinates(CadastralJob* job, int32_t number, double x, double y, double z);
PointRecord* MarkPoint(CadastralJob* job, int32_t number);
int32_t PointCapacity();
void LinkPointByX(PointTable& table, PointRecord* record);
void UnlinkPoint(PointTable& table, PointRecord* record);
PointRecord* FindFirstAtOrAfterX(PointTable& table, double x);
int IsApart(const PointRecord& a, const PointRecord& b, double tolerance);
PointRecord* FindNearestPoint(PointTable& table, double x, double y, double tolerance);
PointRecord* FindNearestPoint(double x, double y, double tolerance);
PointRecord* FindNearestOtherPoint(double x, double y, double tolerance);
int FindPointsWithin(double x, double y, double tolerance, int32_t* numbers, int room);
PointRecord* FindNearestPointWithHeight(double x, double y);
int CheckCoordinates(double x, double y);
void FreeExtAttributes(ExtAttribute*& list);
// A copy of the list, attribute by attribute; false when memory is short
// (nothing is made).
bool CopyExtAttributes(const ExtAttribute* list, ExtAttribute*& copy);
void FreePointContents(PointRecord& record);
PointRecord* AppendPointCopy(PointRecord*& list, const PointRecord& record);
PointRecord* FindPointCopy(PointRecord* list, int32_t number);
void FreePointCopies(PointRecord*& list);
const char16_t* PointCategoryName(int32_t index);
int32_t PointCategoryFromName(const char16_t* name);
int IsBadPointCategory(int32_t index);
int32_t NextObjectId();
void RaiseObjectId(int32_t value);

// ---- Parcels, lines and plans ------------------------------------------------
ParcelRecord* StoreParcelCopy(const ParcelRecord& parcel);
void AppendParcel(CadastralJob* job, ParcelRecord* parcel);
void AppendParcel(ParcelRecord* parcel);
int MoveParcelToFront(ParcelRecord* parcel);
ParcelRecord* FirstParcel();
ParcelRecord* NextParcel();
ParcelRecord* FirstParcelOfJob(CadastralJob* job);
ParcelRecord* LastParcel();
ParcelRecord* FindParcelByNames(const char16_t* parcelName, const char16_t* planName);
ParcelRecord* FindParcelById(CadastralJob* job, int32_t id);
ParcelRecord* FindParcelById(int32_t id);
ParcelRecord* ParcelOfLine(CadastralJob* job, const LineRecord* line);
int32_t CountLines(const ParcelRecord* parcel);
LineRecord* LineAt(const ParcelRecord* parcel, int32_t place);
LineRecord* CopyLineRecord(const LineRecord& line);
void InsertLineAfter(int32_t place, ParcelRecord* parcel, LineRecord* line);
LineRecord* AppendLineCopy(ParcelRecord* parcel, const LineRecord& line);
LineRecord* RemoveLine(ParcelRecord* parcel, LineRecord* line);
void FreeLineRecord(LineRecord* line);
void ClearLinePointMarks(CadastralJob* job);
// Frees the parcel's texts, attributes, point copies and lines, and the record.
void FreeParcelRecord(ParcelRecord* parcel);
void InitPlanRecord(PlanRecord& plan);
void FreePlanRecord(PlanRecord* plan);
bool CopyPlanFields(PlanRecord& target, const PlanRecord& source);
PlanRecord* FirstPlan();
PlanRecord* NextPlan();
PlanRecord* FindPlanByName(const char16_t* name);
PlanRecord* FindPlanById(CadastralJob* job, int32_t id);
void AppendPlan(CadastralJob* job, PlanRecord* plan);
void AppendPlan(PlanRecord* plan);

// Hook for the misclose records that the parcel figure code defines: frees
// a parcel's list. Null until that code sets it.
using MiscloseFreer = void (*)(MiscloseRecord*&);
void SetMiscloseFreer(MiscloseFreer freer);

// ---- Messages --------------------------------------------------------------
int AddMessage(CadastralJob* job, const char16_t* text, int32_t kind, int32_t objectKind, intptr_t object,
               int32_t pointA, int32_t pointB);
int AddPlainMessage(CadastralJob* job, const char16_t* text, int32_t kind);
int InsertMessage(CadastralJob* job, const char16_t* text, int32_t kind, int32_t place);
Message* FindMessage(CadastralJob* job, int32_t kind, int32_t ordinal);
int CollectMessages(CadastralJob* job, int32_t kind, Mstr* text);
void ClearMessages(CadastralJob* job);
int InsertRunHeading(CadastralJob* job, int completed);

// ---- Lifecycle ---------------------------------------------------------------
// Makes a job with room for capacity points owned by owner (may be null);
// 0, or 1 when memory is short (nothing is left allocated).
int InitJob(CadastralJob* job, int32_t capacity, JobOwner* owner, CadHandle ownerWindow);
// Frees every record and list of the job; the point table keeps its room,
// fresh.
void ClearJob(CadastralJob* job);
// Hook that frees the lists whose records the section code defines (texts,
// strings); ClearJob calls it.
using JobListFreer = void (*)(CadastralJob*);
void SetJobListFreer(JobListFreer freer);
JobListFreer GetJobListFreer();
// Frees everything, the point table too.
void FreeJob(CadastralJob* job);

// Frees the records of a job list behind last, the last one that was there
// before (all of them when last is null): what a failed merge added.
template <class T, class F>
void TruncateList(void*& head, T* last, F freeOne) {
    T** link = last ? &last->next : reinterpret_cast<T**>(&head);
    T* r = *link;
    *link = nullptr;
    while (r != nullptr) {
        T* next = r->next;
        freeOne(r);
        r = next;
    }
}

}  // namespace cadastral
