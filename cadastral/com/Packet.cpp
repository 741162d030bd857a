/*
 * Holds one CadastralJob inside a COM object and carries out opening, appending, saving,
 * adjusting, display switches and the edit mode on it. The file extension sends a path either to
 * the text job code or to the XML packet code, and both end in the same job_. Code that has just
 * an IUnknown gets back to the job through an internal interface that JobOfPacket asks for.
 * CreatePacketObject runs Init before it hands the object out. Adjust fills two point snapshots,
 * which AcceptAdjustment then applies or RejectAdjustment drops.
 */
#include "cadastral/com/Packet.h"

#include <new>
#include <string>

#include "cadastral/com/Functions.h"
#include "cadastral/com/PacketAccess.h"
#include "cadastral/com/Server.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "cadastral/xml/PacketXml.h"
#include "platform/com/ptr.h"
#include "platform/host/progress/interfaces.h"
#include "platform/host/sr/interfaces.h"

namespace cadastral {

namespace {

// An object counts as a packet when it answers QueryInterface for this id; JobOfPacket and
// SetPacketSpatialReference rest on that test.
constexpr IID IID_IPacketInternal = {0x6B1F7A52, 0x3C0E, 0x4D8B, {0x9E, 0x21, 0x57, 0xA4, 0x0C, 0x88, 0x13, 0xF2}};

// Job() hands out a pointer into the packet object itself, so it holds good just as long as the
// packet lives.
struct IPacketInternal : IUnknown {
    static constexpr const IID& iid = IID_IPacketInternal;
    virtual CadastralJob* Job() = 0;
    virtual void SetReference(IUnknown* reference) = 0;
};

// A text job file by its last extension, in any case; anything else is an
// XML packet.
bool IsTextJobPath(const std::u16string& path) {
    // A dot before the last separator belongs to a folder name. In C:\a.b\file the dot is at 4 and
    // the separator at 6, so the path has no extension and counts as an XML packet.
    const std::size_t cut = path.find_last_of(u"\\/");
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (cut != std::u16string::npos && dot < cut)) return false;
    // The cut text starts with the dot, so JOB.ACS gives .ACS and matches, while job.acs.xml gives
    // .xml and does not.
    return TextEqualsNoCase(path.substr(dot).c_str(), u".acs");
}

// Takes the length from the string, so an empty string still gives a real zero-length BSTR. The
// receiver owns the result and frees it with SysFreeString.
BSTR NewText(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Returns the slot by reference so that SetPacketAdjustment can assign through it. The one slot
// serves every packet and stays null until it is set.
const PacketAdjustment*& Adjustment() {
    static const PacketAdjustment* adjustment = nullptr;
    return adjustment;
}

// The access bases work on job_ through PacketJob and PacketEditMode and hold no job of their own.
// With this many COM bases a plain conversion to IUnknown would be ambiguous, which is why the
// code casts to ICadastralPacket first.
class Packet final : public com::Object<ICadastralPacket, ICadastralAdjustment, ICadastralDisplay, ICadastralEditMode,
                                        IPacketInternal, PointsAccess, PlansAccess, ParcelsAccess, LinesAccess,
                                        ControlPointsAccess, StatisticsAccess, EditSessionAccess, LinePointsAccess,
                                        AccuraciesAccess, ConstructionAccess, ConstructionLinksAccess>,
                     public JobOwner {
public:
    // Kept apart from the constructor because it can fail and has to report it. The job must not
    // be used before this has answered 0.
    int Init() { return InitJob(&job_, 20000, this, nullptr) == 0 ? 0 : 1; }
    ~Packet() override {
        // This also runs when Init failed, since CreatePacketObject then releases the object. job_
        // is still whole here, because members are destroyed after the body.
        const EngineGuard guard;
        FreeJob(&job_);
    }

    CadastralJob* Job() override { return &job_; }
    CadastralJob* PacketJob() override { return &job_; }
    LONG PacketEditMode() override { return editMode_; }
    // The smart pointer takes its own reference and lets go of the one held before, so null simply
    // clears it.
    void SetReference(IUnknown* reference) override { reference_ = reference; }

    // ICadastralPacket
    HRESULT AppendFile(BSTR path, VARIANT_BOOL keepNewParcels, VARIANT_BOOL readControl, VARIANT_BOOL readText,
                       BSTR* error) override {
        // Merges a file into what the job already holds. The state before the read is noted first,
        // then the file is read, then the merge is finished with the noted marks; after the read
        // the old and the new records could no longer be told apart by them.
        const EngineGuard guard;
        if (error == nullptr) return E_POINTER;
        *error = nullptr;
        std::u16string p = path ? std::u16string(path, SysStringLen(path)) : std::u16string();
        int32_t n = 0;
        // Starting from 0, the search finds the first point in use; null means the job has none
        // yet. It has to be asked before the file brings its own points.
        bool hadPoints = NextUsedPointAfter(&job_, n) != nullptr;
        job_.resourceInstance = ServerResourceInstance();
        // Marks the last parcel, control point and plan and the number base as they stand now.
        // Moved below the read, the marks would already cover the records just added.
        const MergeStart start = NoteMergeStart(&job_);
        if (!IsTextJobPath(p)) {
            std::u16string text;
            // A failed read leaves here, before the finish step, the change notice and the loaded
            // mark.
            if (AppendPacketXml(&job_, p, readControl == VARIANT_TRUE, text, !hadPoints) != S_OK) return Fail(error, text);
        } else {
            TextJobReport report;
            if (MergeTextJob(&job_, p, readControl == VARIANT_TRUE, readText == VARIANT_TRUE, hadPoints ? 0 : 1,
                             &report) != 0)
                return Fail(error, Describe(p, report));
        }
        // NotifyJobChanged is given no job, so job_ has to be the current one while the merge is
        // finished and announced.
        CurrentJobScope scope(&job_);
        // The flag must be exactly VARIANT_TRUE, which is -1. A caller that passes 1 gets keep =
        // 0; readControl and readText are compared in the same way.
        const int keep = keepNewParcels == VARIANT_TRUE ? 1 : 0;
        if (hadPoints)
            FinishMergeWithoutPoints(&job_, start.lastParcel, start.numberBase, start.lastControl, keep, start.lastPlan);
        else
            FinishMergeWithPoints(&job_, start.lastParcel, start.numberBase, start.lastControl, keep, start.lastPlan);
        NotifyJobChanged(0);
        job_.loaded = 1;
        return S_OK;
    }
    // Replaces the job's content. S_OK can come with a text in error: the file was opened, but
    // some of it was refused, and the text lists the refusals.
    HRESULT OpenFile(BSTR path, BSTR* error) override {
        const EngineGuard guard;
        if (error == nullptr) return E_POINTER;
        *error = nullptr;
        // A null path becomes the empty path, which has no extension and so goes to the XML
        // reader.
        std::u16string p = path ? std::u16string(path, SysStringLen(path)) : std::u16string();
        // The reset comes before the file is looked at, so after a failed open the earlier content
        // is gone as well.
        ResetJobToDefaults(&job_);
        job_.resourceInstance = ServerResourceInstance();
        // The reference belonged to the old content. Cleared here, it stays null if the new packet
        // brings none.
        reference_ = nullptr;
        if (!IsTextJobPath(p)) return OpenPacket(&p, nullptr, error);
        std::u16string wkt;
        // A result below 1 means that no projection was found. The open stops here, before any of
        // the job text is read into job_.
        if (ReadJobProjection(&job_, p, wkt) < 1) return Fail(error, p + u": no known datum and zone");
        // Each UTF-16 unit is narrowed to one char, which relies on the projection text being
        // plain ASCII.
        reference_ = host::ReferenceFromText(std::string(wkt.begin(), wkt.end()));
        TextJobReport report;
        if (OpenTextJob(&job_, p, 0, &report) != 0) return Fail(error, Describe(p, report));
        CurrentJobScope scope(&job_);
        NotifyJobChanged(0);
        job_.loaded = 1;
        if (!report.refusals.empty()) *error = NewText(Describe(p, report));
        return S_OK;
    }
    // A null source is turned away before the reset, so in that case the job keeps its content.
    // From there on it runs like OpenFile for a packet.
    HRESULT OpenFromObject(IUnknown* source, BSTR* error) override {
        const EngineGuard guard;
        if (error == nullptr || source == nullptr) return E_POINTER;
        *error = nullptr;
        ResetJobToDefaults(&job_);
        job_.resourceInstance = ServerResourceInstance();
        reference_ = nullptr;
        return OpenPacket(nullptr, source, error);
    }
    // Resets job_ alone: the spatial reference, the edit mode, switch 8 and the adjustment
    // snapshots keep their values.
    HRESULT Clear() override {
        const EngineGuard guard;
        ResetJobToDefaults(&job_);
        return S_OK;
    }
    // The spatial reference is passed just to the XML writer; the text job writer gets none. This
    // method does not touch job_.modified itself.
    HRESULT SaveFile(BSTR path) override {
        const EngineGuard guard;
        std::u16string p = path ? std::u16string(path, SysStringLen(path)) : std::u16string();
        if (IsTextJobPath(p)) return SaveTextJob(&job_, p, 0, nullptr) == 0 ? S_OK : kWriteFailed;
        return WritePacketXml(&p, nullptr, &job_, reference_.GetInterfacePtr(), nullptr) == S_OK ? S_OK : kWriteFailed;
    }
    HRESULT SaveToObject(IUnknown* target) override {
        const EngineGuard guard;
        if (target == nullptr) return E_POINTER;
        return WritePacketXml(nullptr, target, &job_, reference_.GetInterfacePtr(), nullptr) == S_OK ? S_OK
                                                                                                      : kWriteFailed;
    }
    HRESULT Reserved(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT GetModified(VARIANT_BOOL* modified) override {
        const EngineGuard guard;
        // Of the values the field can hold, 1 alone reads as modified; PutModified writes nothing
        // but 1 or 0.
        if (modified == nullptr) return E_POINTER;
        *modified = job_.modified == 1 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT PutModified(VARIANT_BOOL modified) override {
        const EngineGuard guard;
        job_.modified = modified == VARIANT_TRUE ? 1 : 0;
        return S_OK;
    }
    HRESULT GetSpatialReference(IUnknown** reference) override {
        const EngineGuard guard;
        if (reference == nullptr) return E_POINTER;
        *reference = reference_.GetInterfacePtr();
        // GetInterfacePtr adds no reference, and the caller will release what it gets, so one is
        // added here. Without a reference the answer is null with S_OK.
        if (*reference) (*reference)->AddRef();
        return S_OK;
    }
    HRESULT GetFunctions(IUnknown** functions) override {
        const EngineGuard guard;
        if (functions == nullptr) return E_POINTER;
        // The job pointer points into this packet and is good only while the packet lives; the
        // packet goes along as the second argument.
        return CreateFunctionsObjectFor(&job_, static_cast<ICadastralPacket*>(this), functions);
    }

    // JobOwner: the parcel deletion of the parcel interface.
    HRESULT DeleteParcel(int32_t id) override {
        // Walks with a pointer to the link that leads to the record, so the first parcel needs no
        // case of its own. With ids 3, 5, 9 and id 5 to delete, link ends on the next field of 3,
        // which then gets 9. An unknown id gives S_FALSE.
        const EngineGuard guard;
        ParcelRecord** link = reinterpret_cast<ParcelRecord**>(&job_.lists[listkind::kParcels]);
        while (*link != nullptr && (*link)->objectId != id) link = &(*link)->next;
        if (*link == nullptr) return S_FALSE;
        ParcelRecord* found = *link;
        *link = found->next;
        // kParcelWalk holds a place in the same list. If it stands on the parcel to be freed it
        // moves on to the next one, and that must happen before the record is gone.
        if (job_.lists[listkind::kParcelWalk] == found) job_.lists[listkind::kParcelWalk] = found->next;
        FreeParcelRecord(found);
        return S_OK;
    }

    // ICadastralAdjustment
#define CADASTRAL_OPTION_GET(Name, field)   \
    HRESULT Name(double* v) override {      \
        const EngineGuard guard;            \
        AdjustmentOptions* o = Options();   \
        if (o == nullptr) return E_FAIL;    \
        if (v == nullptr) return E_POINTER; \
        *v = o->field;                      \
        return S_OK;                        \
    }
// A put stores the number unchanged. The gets test the options before the out pointer, so without
// options they answer E_FAIL even for a null pointer.
#define CADASTRAL_OPTION_PUT(Name, field) \
    HRESULT Name(double v) override {     \
        const EngineGuard guard;          \
        AdjustmentOptions* o = Options(); \
        if (o == nullptr) return E_FAIL;  \
        o->field = v;                     \
        return S_OK;                      \
    }
// Any value above 0 reads as true, while a put writes 1 for exactly VARIANT_TRUE and 0 for
// anything else.
#define CADASTRAL_FLAG(GetName, PutName, field)           \
    HRESULT GetName(VARIANT_BOOL* v) override {           \
        const EngineGuard guard;                          \
        AdjustmentOptions* o = Options();                 \
        if (o == nullptr) return E_FAIL;                  \
        if (v == nullptr) return E_POINTER;               \
        *v = o->field > 0 ? VARIANT_TRUE : VARIANT_FALSE; \
        return S_OK;                                      \
    }                                                     \
    HRESULT PutName(VARIANT_BOOL v) override {            \
        const EngineGuard guard;                          \
        AdjustmentOptions* o = Options();                 \
        if (o == nullptr) return E_FAIL;                  \
        o->field = v == VARIANT_TRUE ? 1 : 0;             \
        return S_OK;                                      \
    }
    CADASTRAL_OPTION_GET(GetAngleTolerance, Ang_Test)
    CADASTRAL_OPTION_GET(GetDistanceTolerance, Dist_Test)
    CADASTRAL_OPTION_GET(GetLinePointTolerance, Linept_Tol)
    CADASTRAL_OPTION_GET(GetClosePointTolerance, Closept_Tol)
    CADASTRAL_OPTION_GET(GetForceLinePointTolerance, Force_Linept_Tol)
    CADASTRAL_OPTION_GET(GetStraightLineTolerance, Straight_Line_Tol)
    CADASTRAL_OPTION_GET(GetStraightLineAngle, StraightLineAngle)
    CADASTRAL_OPTION_PUT(PutAngleTolerance, Ang_Test)
    CADASTRAL_OPTION_PUT(PutDistanceTolerance, Dist_Test)
    CADASTRAL_OPTION_PUT(PutLinePointTolerance, Linept_Tol)
    CADASTRAL_OPTION_PUT(PutClosePointTolerance, Closept_Tol)
    CADASTRAL_OPTION_PUT(PutForceLinePointTolerance, Force_Linept_Tol)
    CADASTRAL_OPTION_PUT(PutStraightLineTolerance, Straight_Line_Tol)
    CADASTRAL_OPTION_PUT(PutStraightLineAngle, StraightLineAngle)
    CADASTRAL_FLAG(GetForceLinePoints, PutForceLinePoints, ForceLinePoints)
    CADASTRAL_FLAG(GetForceStraightLines, PutForceStraightLines, ForceStraightLines)
    CADASTRAL_FLAG(GetUseDependentData, PutUseDependentData, UseDependentData)
#undef CADASTRAL_OPTION_GET
#undef CADASTRAL_OPTION_PUT
#undef CADASTRAL_FLAG
    HRESULT GetListingLevel(LONG* v) override {
        const EngineGuard guard;
        AdjustmentOptions* o = Options();
        if (o == nullptr) return E_FAIL;
        if (v == nullptr) return E_POINTER;
        *v = o->ListingLevel;
        return S_OK;
    }
    HRESULT PutListingLevel(LONG v) override {
        const EngineGuard guard;
        AdjustmentOptions* o = Options();
        if (o == nullptr) return E_FAIL;
        o->ListingLevel = v;
        return S_OK;
    }
    HRESULT PutLinesPerPage(LONG v) override {
        const EngineGuard guard;
        AdjustmentOptions* o = Options();
        if (o == nullptr) return E_FAIL;
        o->LinesPerPage = v;
        return S_OK;
    }
    HRESULT PutCompanyName(BSTR name) override {
        const EngineGuard guard;
        // The options are not used here beyond the test that they exist; the name itself goes to
        // SetCompanyName, whose refusal becomes S_FALSE.
        if (Options() == nullptr) return E_FAIL;
        std::u16string n = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
        return SetCompanyName(n.c_str()) ? S_OK : S_FALSE;
    }
    HRESULT GetMessageObject(LONG ordinal, VARIANT* value) override {
        const EngineGuard guard;
        if (Options() == nullptr) return E_FAIL;
        Message* m = FindMessage(&job_, 0, ordinal);
        if (m == nullptr) return E_FAIL;
        // Just messages of kind 1 carry a parcel, held as a pointer in an integer field. For other
        // kinds the answer is S_OK with the value left alone.
        if (m->objectKind == 1 && m->object != 0 && value != nullptr) {
            // Frees what the caller's variant holds, so the caller must have initialised it.
            VariantClear(value);
            value->vt = VT_I4;
            value->lVal = reinterpret_cast<ParcelRecord*>(m->object)->objectId;
        }
        return S_OK;
    }
    HRESULT Adjust(VARIANT_BOOL holdBoundary, BSTR listingPath, IUnknown* progress, LONG distanceUnits,
                   LONG directionFormat, LONG areaUnits, BSTR* messages) override {
        const EngineGuard guard;
        AdjustmentOptions* o = Options();
        if (o == nullptr) return E_FAIL;
        // These three are stored before the remaining checks, so they stay set even when the call
        // goes on to answer E_POINTER or E_NOTIMPL.
        o->DistanceUnits = distanceUnits;
        o->DirectionFormat = directionFormat;
        o->AreaUnits = areaUnits;
        if (messages == nullptr) return E_POINTER;
        *messages = nullptr;
        const PacketAdjustment* adjustment = Adjustment();
        if (adjustment == nullptr) return E_NOTIMPL;
        o->HoldBoundary = holdBoundary == VARIANT_TRUE ? 1 : 0;
        CurrentJobScope scope(&job_);
        job_.resourceInstance = ServerResourceInstance();
        const std::u16string path = listingPath ? std::u16string(listingPath, SysStringLen(listingPath)) : std::u16string();
        // When the paths are refused the run does not start, and the caller gets the job's own
        // message text as the reason.
        if (adjustment->setListingPaths(&job_, path) != S_OK) {
            *messages = NewText(job_.messages() && job_.messages()->text ? job_.messages()->text : u"");
            return E_INVALIDARG;
        }
        // While the run lasts, the progress methods and QueryContinue reach the caller's object
        // through this member. It is dropped straight after the run, so later progress calls
        // answer S_FALSE.
        progress_ = progress;
        std::u16string output;
        // Both snapshots stay in the packet for AcceptAdjustment. The output text is handed over
        // even when the run fails and the answer is S_FALSE.
        const int rc = adjustment->run(&job_, output, before_, after_);
        progress_ = nullptr;
        *messages = NewText(output);
        return rc == 0 ? S_OK : S_FALSE;
    }
    HRESULT AcceptAdjustment() override {
        const EngineGuard guard;
        if (Options() == nullptr) return E_FAIL;
        const PacketAdjustment* adjustment = Adjustment();
        if (adjustment == nullptr) return E_NOTIMPL;
        CurrentJobScope scope(&job_);
        std::u16string error;
        // On failure the snapshots are kept and the reason goes to the job's messages. On success
        // both are emptied, so the same result is not applied a second time.
        if (adjustment->accept(&job_, after_, error) != 0) {
            AddPlainMessage(&job_, error.c_str(), 0);
            return kWriteFailed;
        }
        before_ = PointSnapshot{};
        after_ = PointSnapshot{};
        return S_OK;
    }
    // Works without options and without an adjustment library, since it just drops the snapshots
    // and the job's messages.
    HRESULT RejectAdjustment() override {
        const EngineGuard guard;
        before_ = PointSnapshot{};
        after_ = PointSnapshot{};
        ClearMessages(&job_);
        return S_OK;
    }

    // ICadastralDisplay
#define CADASTRAL_SWITCH(i)                                 \
    HRESULT GetDisplaySwitch##i(VARIANT_BOOL* v) override { \
        const EngineGuard guard;                            \
        return GetSwitch(i, v);                             \
    }                                                       \
    HRESULT PutDisplaySwitch##i(VARIANT_BOOL v) override {  \
        const EngineGuard guard;                            \
        return PutSwitch(i, v);                             \
    }
    CADASTRAL_SWITCH(1)
    CADASTRAL_SWITCH(2)
    CADASTRAL_SWITCH(3)
    CADASTRAL_SWITCH(4)
    CADASTRAL_SWITCH(5)
    CADASTRAL_SWITCH(6)
    CADASTRAL_SWITCH(7)
    CADASTRAL_SWITCH(8)
#undef CADASTRAL_SWITCH
    HRESULT ApplyDisplayFilter() override { return S_OK; }

    // ICadastralEditMode (and the engine's progress calls)
    HRESULT SetLinkedObjectValues(LONG minimum, LONG maximum) override {
        const EngineGuard guard;
        // Without a progress object, or with one that offers no progressor, the answer is S_FALSE
        // and nothing is shown.
        _com_ptr_t<IHostStepProgressor> p = Progressor();
        if (!p) return S_FALSE;
        p->PutMinRange(minimum);
        p->PutMaxRange(maximum);
        p->PutPosition(1);
        p->PutStepValue(1);
        return S_OK;
    }
    HRESULT SetLinkedObjectValue(LONG value) override {
        const EngineGuard guard;
        _com_ptr_t<IHostStepProgressor> p = Progressor();
        if (!p) return S_FALSE;
        p->PutPosition(value);
        return S_OK;
    }
    HRESULT QueryContinue(VARIANT_BOOL* goOn) override {
        const EngineGuard guard;
        if (goOn == nullptr) return E_POINTER;
        // Building the pointer asks the progress object for IHostTrackCancel. If it has none, goOn
        // is not written, so the caller should set it beforehand.
        _com_ptr_t<IHostTrackCancel> t(progress_);
        if (!t) return S_FALSE;
        t->Continue(goOn);
        return S_OK;
    }
    HRESULT GetEditMode(LONG* mode) override {
        const EngineGuard guard;
        if (mode == nullptr) return E_POINTER;
        *mode = editMode_;
        return S_OK;
    }
    HRESULT PutEditMode(LONG mode) override {
        const EngineGuard guard;
        editMode_ = mode;
        // Mode 1 makes this the main job, any other value the secondary one. The initial value of
        // editMode_ registers nothing by itself.
        if (mode == 1) SetMainJob(&job_);
        else SetSecondaryJob(&job_);
        return S_OK;
    }

    // The progress object of a run (held while the run lasts).
    void SetProgress(IUnknown* progress) { progress_ = progress; }

private:
    // Prefers the engine's current job to this packet's own, so while another job is current the
    // option properties read and write that job's options.
    AdjustmentOptions* Options() {
        CadastralJob* current = CurrentJob();
        return current ? current->adjustmentOptions() : job_.adjustmentOptions();
    }
    HRESULT GetSwitch(int i, VARIANT_BOOL* v) {
        if (v == nullptr) return E_POINTER;
        // Switches 1 to 7 are display[0] to display[6] of the job. Switch 8 lives in the packet,
        // so a reset of the job does not reach it.
        int value = i <= 7 ? job_.display[i - 1] : switch8_;
        *v = value > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The conditional yields the place itself, not a copy, so one assignment serves both stores.
    HRESULT PutSwitch(int i, VARIANT_BOOL v) {
        (i <= 7 ? job_.display[i - 1] : switch8_) = v == VARIANT_TRUE ? 1 : 0;
        return S_OK;
    }
    _com_ptr_t<IHostStepProgressor> Progressor() {
        _com_ptr_t<IHostTrackCancel> t(progress_);
        if (!t) return nullptr;
        IHostStepProgressor* p = nullptr;
        if (FAILED(t->GetProgressor(&p)) || p == nullptr) return nullptr;
        // GetProgressor has already added a reference for us; false takes it over instead of
        // adding another that nobody would release.
        return _com_ptr_t<IHostStepProgressor>(p, false);
    }
    // Reads a packet from the path or the source into the reset job.
    HRESULT OpenPacket(const std::u16string* path, IUnknown* source, BSTR* error) {
        // The callers give either a path or a source and null for the other, and have reset the
        // job before.
        std::u16string text;
        IUnknown* reference = nullptr;
        const HRESULT hr = ReadPacketXml(&job_, path, source, &reference, text);
        // Taken over before the result is tested, so the reader's reference is released in the end
        // even if the read failed.
        if (reference != nullptr) reference_ = _com_ptr_t<IUnknown>(reference, false);
        if (hr != S_OK) return Fail(error, text);
        CurrentJobScope scope(&job_);
        NotifyJobChanged(0);
        job_.loaded = 1;
        return S_OK;
    }
    // Overwrites *error without freeing it, so callers set it to null first. Returning the code
    // lets them leave in one statement.
    static HRESULT Fail(BSTR* error, const std::u16string& text) {
        *error = NewText(text);
        return kReadFailed;
    }
    // The failure text wins; then come the refusals, each ended by a line feed, so "a" and "b"
    // give "a\nb\n". With neither, the path is named as unreadable.
    static std::u16string Describe(const std::u16string& path, const TextJobReport& report) {
        if (!report.failure.empty()) return report.failure;
        std::u16string text;
        for (const std::u16string& r : report.refusals) text += r + u"\n";
        return text.empty() ? path + u": cannot be read" : text;
    }

    ServerObjectCount count_;
    CadastralJob job_;
    // The edit session methods answer S_FALSE unless this is 2.
    LONG editMode_ = 1;
    int switch8_ = 0;
    _com_ptr_t<IUnknown> reference_;
    _com_ptr_t<IUnknown> progress_;
    // Filled by Adjust; AcceptAdjustment hands just after_ to the adjustment.
    PointSnapshot before_, after_;
};

}  // namespace

HRESULT CreatePacketObject(IUnknown** out) {
    const EngineGuard guard;
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    Packet* p = new (std::nothrow) Packet;
    if (p == nullptr) return E_OUTOFMEMORY;
    if (p->Init() != 0) {
        // Released rather than deleted, so the object ends through its own reference count and the
        // destructor frees the job.
        p->Release();
        return E_OUTOFMEMORY;
    }
    p->Job()->resourceInstance = ServerResourceInstance();
    *out = static_cast<ICadastralPacket*>(p);
    return S_OK;
}

CadastralJob* JobOfPacket(IUnknown* packet) {
    // The reference taken here ends with the function, so the caller must keep the packet alive
    // for as long as it uses the job.
    _com_ptr_t<IPacketInternal> p(packet);
    return p ? p->Job() : nullptr;
}

// Just the pointer is kept, so the table must outlive its use. Null takes the adjustment away
// again.
void SetPacketAdjustment(const PacketAdjustment* adjustment) { Adjustment() = adjustment; }

// An object that is not a packet is passed over without an error.
void SetPacketSpatialReference(IUnknown* packet, IUnknown* reference) {
    _com_ptr_t<IPacketInternal> p(packet);
    if (p) p->SetReference(reference);
}

}  // namespace cadastral
