// The enumerators over a job's points, plans, parcels, lines, control points
// and line points, each item a survey object bound to its record.
#include <new>

#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/com/Server.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"

namespace cadastral {

namespace {

// The filter box: the envelope's corners, or the open default.
struct FilterBox {
    Vec2 lower{-kUnset, -kUnset}, upper{kUnset, kUnset};

    void Clear() { *this = FilterBox{}; }
    void Read(IUnknown* envelope) {
        _com_ptr_t<IHostEnvelope> e(envelope);
        if (e) e->QueryCoords(&lower.x, &lower.y, &upper.x, &upper.y);
    }
    bool IsDefault() const {
        return lower.x == -kUnset && lower.y == -kUnset && upper.x == kUnset && upper.y == kUnset;
    }
    bool StrictlyInside(double x, double y) const {
        return lower.x < x && x < upper.x && lower.y < y && y < upper.y;
    }
};

// Gives out the cached object (recycling) or a new one, bound by bind.
template <class Out, class Bind>
HRESULT HandOut(bool recycle, _com_ptr_t<Out>& cache, HRESULT (*create)(IUnknown**), Out** out, Bind bind) {
    _com_ptr_t<Out> item;
    if (recycle && cache) {
        item = cache;
    } else {
        IUnknown* made = nullptr;
        if (FAILED(create(&made))) return E_FAIL;
        item = _com_ptr_t<Out>(made);
        made->Release();
        if (!item) return E_FAIL;
        if (recycle) cache = item;
    }
    if (!bind(item.GetInterfacePtr())) return E_FAIL;
    *out = item.Detach();
    return S_OK;
}

template <class Record, class Out, class F>
bool Attach(Out* item, F f) {
    _com_ptr_t<Record> r(item);
    if (!r) return false;
    f(r.GetInterfacePtr());
    return true;
}

// HandOut of an object bound to a job record.
template <class RecordI, class Out, class R>
HRESULT HandOutBound(bool recycle, _com_ptr_t<Out>& cache, HRESULT (*create)(IUnknown**), Out** out, R* record,
                     CadastralJob* job) {
    return HandOut(recycle, cache, create, out, [&](Out* item) {
        return Attach<RecordI>(item, [&](RecordI* r) {
            r->SetRecord(record);
            r->SetJob(job);
        });
    });
}

// The parcel record behind a parcel object.
ParcelRecord* RecordOfParcel(IUnknown* parcel) {
    _com_ptr_t<ITvParcelRecord> r(parcel);
    ParcelRecord* record = nullptr;
    if (!r || FAILED(r->GetRecord(&record))) return nullptr;
    return record;
}

class EnumPoints final : public com::Object<IEnumTvPoints, IEnumTvPointsSetup> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        reset_ = true;
        if (job_ == nullptr) return S_FALSE;
        cursor_ = 0;
        end_ = PointNumberAfterLast(job_);
        if (envelope_) box_.Read(envelope_);
        return S_OK;
    }
    HRESULT Next(ITvPoint** point) override {
        const EngineGuard guard;
        if (point == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (job_ == nullptr) return S_FALSE;
        *point = nullptr;
        PointRecord* found = nullptr;
        while (found == nullptr && ++cursor_ <= end_) {
            PointRecord* p = GetPoint(job_, cursor_);
            if (p != nullptr && (!envelope_ || box_.StrictlyInside(p->x, p->y))) found = p;
        }
        if (found == nullptr) return S_FALSE;
        // A failed creation leaves the slot empty and is answered.
        return HandOutBound<ITvPointRecord>(recycle_, cache_, CreateTvPoint, point, found, job_);
    }
    HRESULT SetRecycle(VARIANT_BOOL recycle) override {
        const EngineGuard guard;
        recycle_ = recycle == VARIANT_TRUE;
        return S_OK;
    }
    HRESULT SetFilterEnvelope(IUnknown* envelope) override {
        const EngineGuard guard;
        envelope_ = envelope;
        return S_OK;
    }
    HRESULT SetJob(CadastralJob* job) override {
        const EngineGuard guard;
        job_ = job;
        return S_OK;
    }

private:
    ServerObjectCount count_;
    CadastralJob* job_ = nullptr;
    bool reset_ = false, recycle_ = false;
    int32_t cursor_ = 0, end_ = 0;
    FilterBox box_;
    _com_ptr_t<IUnknown> envelope_;
    _com_ptr_t<ITvPoint> cache_;
};

class EnumPlans final : public com::Object<IEnumTvPlans, IEnumTvPlansSetup> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        reset_ = true;
        cursor_ = nullptr;
        return S_OK;
    }
    HRESULT Next(ITvPlan** plan) override {
        const EngineGuard guard;
        if (plan == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (job_ == nullptr) return S_FALSE;
        *plan = nullptr;
        do {
            cursor_ = cursor_ == nullptr ? job_->plans() : cursor_->next;
        } while (cursor_ != nullptr && !Taken(cursor_));
        if (cursor_ == nullptr) return S_FALSE;
        return BindPlan(job_, cursor_, plan);
    }
    HRESULT SetPlanFilter(LONG filter) override {
        const EngineGuard guard;
        filter_ = filter;
        return S_OK;
    }
    HRESULT SetJob(CadastralJob* job) override {
        const EngineGuard guard;
        job_ = job;
        return S_OK;
    }

private:
    bool Taken(const PlanRecord* plan) const {
        if (filter_ == 0) return true;
        if (filter_ != 1 && filter_ != 2) return false;
        bool used = false;
        for (const ParcelRecord* p = job_->parcels(); p != nullptr && !used; p = p->next) used = p->plan == plan;
        return used == (filter_ == 1);
    }

    ServerObjectCount count_;
    CadastralJob* job_ = nullptr;
    bool reset_ = false;
    LONG filter_ = 0;
    PlanRecord* cursor_ = nullptr;
};

class EnumParcels final : public com::Object<IEnumTvParcels, IEnumTvParcelsSetup> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        reset_ = true;
        cursor_ = nullptr;
        if (envelope_) box_.Read(envelope_);
        return S_OK;
    }
    HRESULT Next(ITvParcel** parcel) override {
        const EngineGuard guard;
        if (parcel == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (job_ == nullptr) return S_FALSE;
        *parcel = nullptr;
        do {
            cursor_ = cursor_ == nullptr ? job_->parcels() : cursor_->next;
        } while (cursor_ != nullptr && !Taken(cursor_));
        if (cursor_ == nullptr) return S_FALSE;
        ParcelRecord* found = cursor_;
        return HandOutBound<ITvParcelRecord>(recycle_, cache_, CreateTvParcel, parcel, found, job_);
    }
    HRESULT SetRecycle(VARIANT_BOOL recycle) override {
        const EngineGuard guard;
        recycle_ = recycle == VARIANT_TRUE;
        return S_OK;
    }
    HRESULT SetFilterEnvelope(IUnknown* envelope) override {
        const EngineGuard guard;
        envelope_ = envelope;
        return S_OK;
    }
    HRESULT SetJoinedFilter(LONG bits) override {
        const EngineGuard guard;
        joined_ = bits;
        return S_OK;
    }
    HRESULT SetJob(CadastralJob* job) override {
        const EngineGuard guard;
        job_ = job;
        return S_OK;
    }

private:
    bool Taken(const ParcelRecord* p) const {
        if (joined_ != 0) {
            const bool joined = (p->flags & parcelflag::kJoined) != 0;
            if (joined ? (joined_ & 1) == 0 : (joined_ & 2) == 0) return false;
        }
        return !envelope_ || ParcelIntersectsRectangle(job_, p, box_.lower, box_.upper);
    }

    ServerObjectCount count_;
    CadastralJob* job_ = nullptr;
    bool reset_ = false, recycle_ = false;
    LONG joined_ = 0;
    FilterBox box_;
    ParcelRecord* cursor_ = nullptr;
    _com_ptr_t<IUnknown> envelope_;
    _com_ptr_t<ITvParcel> cache_;
};

// The settings both line walkers share: recycling, the envelope, the parcel
// object and the job.
template <class Item>
struct LineWalkSettings {
    bool reset_ = false, recycle_ = false;
    CadastralJob* job_ = nullptr;
    FilterBox box_;
    _com_ptr_t<IUnknown> envelope_, parcelObject_;
    _com_ptr_t<Item> cache_;

    // Forgets the cached item and reads the box afresh.
    void Restart() {
        reset_ = true;
        cache_ = nullptr;
        box_.Clear();
        if (envelope_) box_.Read(envelope_);
    }
};

#define CADASTRAL_LINE_WALK_SETUP                            \
    HRESULT SetRecycle(VARIANT_BOOL recycle) override {      \
        const EngineGuard guard;                             \
        recycle_ = recycle == VARIANT_TRUE;                  \
        return S_OK;                                         \
    }                                                        \
    HRESULT SetFilterEnvelope(IUnknown* envelope) override { \
        const EngineGuard guard;                             \
        envelope_ = envelope;                                \
        return S_OK;                                         \
    }                                                        \
    HRESULT SetParcel(IUnknown* parcel) override {           \
        const EngineGuard guard;                             \
        parcelObject_ = parcel;                              \
        return S_OK;                                         \
    }                                                        \
    HRESULT SetJob(CadastralJob* job) override {             \
        const EngineGuard guard;                             \
        job_ = job;                                          \
        return S_OK;                                         \
    }

class EnumLines final : public com::Object<IEnumTvLines, IEnumTvLinesSetup>, LineWalkSettings<ITvLine> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        Restart();
        parcelCache_ = nullptr;
        parcel_ = parcelObject_ ? RecordOfParcel(parcelObject_) : job_ ? job_->parcels() : nullptr;
        line_ = parcel_ ? parcel_->lines : nullptr;
        return parcel_ ? S_OK : S_FALSE;
    }
    HRESULT Next(ITvParcel** parcel, ITvLine** line) override {
        const EngineGuard guard;
        if (line == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (line_ == nullptr || job_ == nullptr) return S_FALSE;
        *line = nullptr;
        if (parcel != nullptr) *parcel = nullptr;
        // The joined filter applies to every parcel searched.
        while (parcel_ != nullptr && !ParcelPasses(parcel_)) {
            if (!Advance()) return S_FALSE;
        }
        LineRecord* found = nullptr;
        while (found == nullptr) {
            for (; line_ != nullptr; line_ = line_->next)
                if ((line_->flags & lineflag::kLinePoint) == 0 && Qualifies(line_)) break;
            if (line_ != nullptr) {
                found = line_;
                break;
            }
            do {
                if (!Advance()) return S_FALSE;
            } while (!ParcelPasses(parcel_));
        }
        ParcelRecord* owner = parcel_;
        HRESULT hr = HandOutBound<ITvLineRecord>(recycle_, cache_, CreateTvLine, line, found, job_);
        if (parcel != nullptr && SUCCEEDED(hr))
            hr = HandOutBound<ITvParcelRecord>(recycle_, parcelCache_, CreateTvParcel, parcel, owner, job_);
        if (FAILED(hr) && *line != nullptr) {
            (*line)->Release();
            *line = nullptr;
        }
        line_ = found->next;
        if (line_ == nullptr && !parcelObject_ && parcel_->next != nullptr) {
            parcel_ = parcel_->next;
            line_ = parcel_->lines;
        }
        return hr;
    }
    CADASTRAL_LINE_WALK_SETUP
    HRESULT SetJoinedFilter(LONG mode) override {
        const EngineGuard guard;
        joined_ = mode;
        return S_OK;
    }

private:
    // The next parcel's first line; false at the end (or with a parcel
    // object, whose lines are the only ones).
    bool Advance() {
        if (parcelObject_ || parcel_ == nullptr || parcel_->next == nullptr) {
            line_ = nullptr;
            return false;
        }
        parcel_ = parcel_->next;
        line_ = parcel_->lines;
        return true;
    }
    bool ParcelPasses(const ParcelRecord* p) const {
        const bool joined = (p->flags & parcelflag::kJoined) != 0;
        return joined_ == 1 ? joined : joined_ == 2 ? !joined : true;
    }
    bool Qualifies(const LineRecord* l) const {
        return box_.IsDefault() || LineTouchesRectangle(job_, l, box_.lower, box_.upper) != 0;
    }

    ServerObjectCount count_;
    LONG joined_ = 0;
    ParcelRecord* parcel_ = nullptr;
    LineRecord* line_ = nullptr;
    _com_ptr_t<ITvParcel> parcelCache_;
};

class EnumControlPoints final : public com::Object<IEnumTvControlPoint, IEnumTvControlPointSetup> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        reset_ = true;
        handed_ = 0;
        last_ = nullptr;
        return S_OK;
    }
    HRESULT Next(ITvControlPoint** point) override {
        const EngineGuard guard;
        if (point == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (job_ == nullptr) return S_FALSE;
        // The record after the last one handed out while the list is as it
        // was then; otherwise counted off from the head again.
        ControlPointRecord* c = nullptr;
        if (last_ != nullptr && stamp_ != 0 && stamp_ == job_->controlChanges) {
            c = last_->next;
        } else {
            c = job_->controlPoints();
            for (int32_t i = 0; c != nullptr && i < handed_; ++i) c = c->next;
        }
        *point = nullptr;
        if (c == nullptr) return S_FALSE;
        ++handed_;
        last_ = c;
        stamp_ = job_->controlChanges;
        return BindControlPoint(c, point);
    }
    HRESULT SetJob(CadastralJob* job) override {
        const EngineGuard guard;
        job_ = job;
        last_ = nullptr;
        return S_OK;
    }

private:
    ServerObjectCount count_;
    CadastralJob* job_ = nullptr;
    bool reset_ = false;
    int32_t handed_ = 0;
    ControlPointRecord* last_ = nullptr;
    uint64_t stamp_ = 0;
};

class EnumLinePoints final : public com::Object<IEnumTvLinePointLines, IEnumTvLinePointLinesSetup>,
                             LineWalkSettings<ITvLinePoint> {
public:
    HRESULT Reset() override {
        const EngineGuard guard;
        Restart();
        cursor_ = nullptr;
        ParcelRecord* parcel = parcelObject_ ? RecordOfParcel(parcelObject_) : nullptr;
        if (parcel == nullptr) return kNoParcelToWalk;
        cursor_ = parcel->lines;
        return S_OK;
    }
    HRESULT Next(ITvLinePoint** point) override {
        const EngineGuard guard;
        if (point == nullptr) return E_POINTER;
        if (!reset_) Reset();
        if (cursor_ == nullptr) return S_FALSE;
        if (job_ == nullptr) return kNoJobToWalk;
        *point = nullptr;
        while (cursor_ != nullptr && ((cursor_->flags & lineflag::kLinePoint) == 0 || !Qualifies(cursor_)))
            cursor_ = cursor_->next;
        if (cursor_ == nullptr) return S_FALSE;
        LineRecord* found = cursor_;
        cursor_ = cursor_->next;
        return HandOut(recycle_, cache_, CreateTvLinePoint, point, [&](ITvLinePoint* item) {
            return Attach<ITvLinePointRecord>(item, [&](ITvLinePointRecord* r) { r->SetRecord(found); });
        });
    }
    CADASTRAL_LINE_WALK_SETUP

private:
    // Unset box, or the box of the entry's points strictly inside it.
    bool Qualifies(const LineRecord* l) const {
        if (box_.upper.x == kUnset) return true;
        for (int32_t n : {l->from, l->to, l->linePoint}) {
            const PointRecord* p = n >= 1 ? GetPoint(job_, n) : nullptr;
            if (p == nullptr || !box_.StrictlyInside(p->x, p->y)) return false;
        }
        return true;
    }

    ServerObjectCount count_;
    LineRecord* cursor_ = nullptr;
};

#undef CADASTRAL_LINE_WALK_SETUP

template <class T, class Main>
HRESULT Create(IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<Main*>(new (std::nothrow) T);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CreateEnumTvPoints(IUnknown** out) { return Create<EnumPoints, IEnumTvPoints>(out); }
HRESULT CreateEnumTvPlans(IUnknown** out) { return Create<EnumPlans, IEnumTvPlans>(out); }
HRESULT CreateEnumTvParcels(IUnknown** out) { return Create<EnumParcels, IEnumTvParcels>(out); }
HRESULT CreateEnumTvLines(IUnknown** out) { return Create<EnumLines, IEnumTvLines>(out); }
HRESULT CreateEnumTvControlPoint(IUnknown** out) { return Create<EnumControlPoints, IEnumTvControlPoint>(out); }
HRESULT CreateEnumTvLinePointLines(IUnknown** out) { return Create<EnumLinePoints, IEnumTvLinePointLines>(out); }

}  // namespace cadastral
