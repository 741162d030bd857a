// The packet's construction methods: the placement's codes as results, on
// the current job.
#include "cadastral/com/Construction.h"
#include "cadastral/com/PacketAccess.h"
#include "cadastral/store/Points.h"
#include "platform/com/ptr.h"

namespace cadastral {

namespace cc = constructioncode;
using namespace construction;

// Turns the placement's codes into results. An unknown parcel id ends in S_FALSE before any
// placement starts, while code 1 (no lines, a line end without record, a stalled traverse) has no
// result of its own and falls to the default, kStartFailed.
HRESULT ConstructionAccess::StartConstruction(LONG parcel, double x, double y) {
    const EngineGuard guard;
    ParcelRecord* p = FindParcelById(parcel);
    if (p == nullptr) return S_FALSE;
    switch (construction::StartConstruction(p, Vec2{x, y})) {
        case 0: return S_OK;
        case 2: return cc::kAlreadyJoined;
        case 3: return cc::kNoPoints;
        case 4: return cc::kCentreUnset;
        default: return cc::kStartFailed;
    }
}

HRESULT ConstructionAccess::EndConstruction() {
    const EngineGuard guard;
    // The namespace prefix is needed here and in the other methods that share a name with a
    // placement function: unqualified, the name would find the method itself, and this call would
    // recurse without end.
    construction::EndConstruction();
    return S_OK;
}

HRESULT ConstructionAccess::CountConstructionLinks(LONG* total, LONG* joined) {
    const EngineGuard guard;
    if (total == nullptr || joined == nullptr) return E_POINTER;
    // Outside edit mode 1 the answer is S_FALSE and both outputs keep the caller's values.
    if (PacketEditMode() != 1) return S_FALSE;
    // Counted into locals because an int32_t reference cannot bind to a LONG, which is a distinct
    // type on Windows even at equal size.
    int32_t t = 0, j = 0;
    construction::CountConstructionLinks(t, j);
    *total = t;
    *joined = j;
    return S_OK;
}

HRESULT ConstructionAccess::FitConstruction(double tolerance, double* rotation, double* scale) {
    const EngineGuard guard;
    if (rotation == nullptr || scale == nullptr) return E_POINTER;
    CurrentJobScope scope(PacketJob());
    PlaneTransform t;
    // The caller's variables are bound directly by reference, so the incoming rotation reaches the
    // fit and must be initialised. The transformation t is dropped; only rotation and scale leave
    // this method.
    return construction::FitConstruction(tolerance, *rotation, *scale, t) > 0 ? S_FALSE : S_OK;
}

HRESULT ConstructionAccess::GetJoinedLink(LONG place, LONG* jobPoint, LONG* point, double* residualEast,
                                          double* residualNorth, double* jobX, double* jobY, double* cornerX,
                                          double* cornerY, double* targetX, double* targetY) {
    const EngineGuard guard;
    // Asks this same object for its links interface, so the joined-link filter lives only in
    // GetLink. The smart pointer releases its reference on return, and stays null if the interface
    // is not supported.
    _com_ptr_t<ICadastralConstructionLinks> links(static_cast<IUnknown*>(this));
    if (!links) return E_FAIL;
    return links->GetLink(place, 1, jobPoint, point, residualEast, residualNorth, jobX, jobY, cornerX, cornerY,
                          targetX, targetY);
}

HRESULT ConstructionAccess::RemoveConstructionLink(LONG place) {
    const EngineGuard guard;
    // Places start at 0 and anything lower is taken as the first link. The place counts the whole
    // list, unlinked corners included, unlike GetJoinedLink, which counts joined links only.
    Link* l = LinkAt(place < 1 ? 0 : place);
    if (l == nullptr) return S_FALSE;
    UnlinkConstructionPoint(l);
    return S_OK;
}

HRESULT ConstructionAccess::JoinPoints(LONG jobPoint, LONG point, LONG* place) {
    const EngineGuard guard;
    if (place == nullptr) return E_POINTER;
    const int rc = JoinToJobPoint(jobPoint, point);
    // Zero is a valid place, the first link, so success is tested with >= 0. On a refusal the
    // output is left as it was.
    if (rc >= 0) {
        *place = rc;
        return S_OK;
    }
    return rc == -1 ? cc::kJobPointJoined : rc == -2 ? cc::kCornerJoined : rc == -3 ? cc::kCornerMissing : S_FALSE;
}

HRESULT ConstructionAccess::AddLineLink(VARIANT_BOOL direction, LONG point, double x, double y, double tolerance,
                                        LONG* result, double* heldX, double* heldY) {
    const EngineGuard guard;
    if (result == nullptr || heldX == nullptr || heldY == nullptr) return E_POINTER;
    Vec2 held;
    // VARIANT_TRUE is -1 and the comparison is exact: -1 selects mode 1, where point is a job
    // point number, but a caller passing 1 gets mode 0, where it is a construction corner.
    const int rc = construction::AddLineLink(direction == VARIANT_TRUE ? 1 : 0, point, Vec2{x, y}, tolerance, held);
    if (rc >= 0) {
        *result = rc;
        *heldX = held.x;
        *heldY = held.y;
        return S_OK;
    }
    return rc == -1 ? cc::kJobPointJoined : rc == -2 ? cc::kNoLineNear : rc == -3 ? cc::kCornerMissing : S_FALSE;
}

HRESULT ConstructionAccess::UnlinkPoint(VARIANT_BOOL jobPointKind, LONG number) {
    const EngineGuard guard;
    // The flag decides which numbering applies, since job points and corners are numbered
    // separately; again only the exact VARIANT_TRUE means a job point.
    Link* l = jobPointKind == VARIANT_TRUE ? FindLinkByJobPoint(number) : FindConstructionPoint(number);
    if (l == nullptr) return S_FALSE;
    UnlinkConstructionPoint(l);
    return S_OK;
}

namespace {
// Shared by both pick methods. Nothing within reach (-1) and a refused join (-2) both become
// kNothingPicked, so a caller cannot tell them apart.
HRESULT PickResult(int rc) {
    switch (rc) {
        case 1: return cc::kPicked;
        case 2: return cc::kJoined;
        case 3: return cc::kJoinRemoved;
        default: return cc::kNothingPicked;
    }
}
}  // namespace

HRESULT ConstructionAccess::PickJobPoint(double x, double y, double tolerance, LONG* jobPoint) {
    const EngineGuard guard;
    if (jobPoint == nullptr) return E_POINTER;
    // Preset to -1 and copied out whatever the result, so the caller's number is overwritten even
    // when nothing was picked.
    int32_t n = -1;
    const HRESULT hr = PickResult(construction::PickJobPoint(Vec2{x, y}, tolerance, n));
    *jobPoint = n;
    return hr;
}

HRESULT ConstructionAccess::PickConstructionPoint(double x, double y, double tolerance, LONG* point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    int32_t n = -1;
    const HRESULT hr = PickResult(construction::PickConstructionPoint(Vec2{x, y}, tolerance, n));
    *point = n;
    return hr;
}

HRESULT ConstructionAccess::LinkPickedJobPointToConstructionLine(double x, double y, double tolerance) {
    const EngineGuard guard;
    const int rc = construction::LinkPickedJobPointToConstructionLine(Vec2{x, y}, tolerance);
    return rc == 0 ? cc::kLinkedToConstructionLine : rc == 2 ? cc::kNoPick : cc::kLinkFailed;
}
HRESULT ConstructionAccess::LinkPickedPointToJobLine(double x, double y, double tolerance) {
    const EngineGuard guard;
    // Works on the corner left pending by an earlier pick; code 2 reports that there is none.
    const int rc = construction::LinkPickedPointToJobLine(Vec2{x, y}, tolerance);
    return rc == 0 ? cc::kPicked : rc == 2 ? cc::kNoPick : cc::kLinkFailed;
}

HRESULT ConstructionAccess::FindPointNear(double x, double y, double tolerance, LONG* jobPoint, LONG* point) {
    const EngineGuard guard;
    if (jobPoint == nullptr || point == nullptr) return E_POINTER;
    // Job points take precedence: once one is found, corners are not searched, even if a corner
    // lies closer. Only the output of the kind found is written, which is how the caller tells the
    // two apart.
    if (const PointRecord* p = cadastral::FindNearestPoint(x, y, tolerance)) {
        *jobPoint = p->number;
        return S_OK;
    }
    const int32_t n = NearestConstructionPoint(Vec2{x, y}, tolerance);
    if (n < 0) return S_FALSE;
    *point = n;
    return S_OK;
}

HRESULT ConstructionAccess::GetConstructionCentroid(double* x, double* y) {
    const EngineGuard guard;
    if (x == nullptr || y == nullptr) return E_POINTER;
    CadastralJob* job = CurrentJob();
    const ParcelRecord* p = job ? job->parcels() : nullptr;
    // No current job and a job without parcels give the same S_FALSE. The centroid is read from
    // the record as stored, not computed here.
    if (p == nullptr) return S_FALSE;
    *x = p->centroidX;
    *y = p->centroidY;
    return S_OK;
}

HRESULT ConstructionAccess::GetConstructionPointCoords(LONG point, double* x, double* y) {
    const EngineGuard guard;
    if (x == nullptr || y == nullptr) return E_POINTER;
    double cx = 0.0, cy = 0.0;
    if (construction::GetConstructionPointCoords(point, cx, cy) != 0) return S_FALSE;
    *x = cx;
    *y = cy;
    return S_OK;
}

HRESULT ConstructionAccess::ShiftConstruction(double dx, double dy) {
    const EngineGuard guard;
    construction::ShiftConstruction(dx, dy);
    return S_OK;
}

HRESULT ConstructionAccess::CommitConstruction() {
    const EngineGuard guard;
    const int rc = construction::CommitConstruction();
    // Code 2 means a corner would leave the job's domain and nothing was changed; other failures,
    // such as a fit without enough links, become E_FAIL.
    return rc == 0 ? S_OK : rc == 2 ? cc::kOutsideDomain : E_FAIL;
}

HRESULT ConstructionAccess::AutoLinkConstruction() {
    const EngineGuard guard;
    construction::AutoLinkConstruction();
    return S_OK;
}

// Counts the whole list, joined or not, so it bounds the places of GetLink in modes other than 1;
// mode 1 may run out earlier.
HRESULT ConstructionLinksAccess::CountLinks(LONG* count) {
    const EngineGuard guard;
    if (count == nullptr) return E_POINTER;
    *count = LinkCount();
    return S_OK;
}

HRESULT ConstructionLinksAccess::GetLink(LONG place, LONG mode, LONG* jobPoint, LONG* point, double* residualEast,
                                         double* residualNorth, double* jobX, double* jobY, double* cornerX,
                                         double* cornerY, double* targetX, double* targetY) {
    const EngineGuard guard;
    // The job and corner coordinates are optional and may be null; the other six outputs are
    // required.
    if (!jobPoint || !point || !residualEast || !residualNorth || !targetX || !targetY) return E_POINTER;
    const Link* found = nullptr;
    if (mode == 1) {
        LONG n = 0;
        // The place counts joined links only, as n grows just when both numbers pass. With job
        // point and corner pairs (-1, 4), (12, 5), (13, 6), place 0 gives the second link and
        // place 1 the third. A negative or too large place runs to the end and finds nothing.
        for (LONG i = 0; const Link* l = LinkAt(i); ++i)
            if (l->jobPoint >= 0 && l->point >= 0 && n++ == place) {
                found = l;
                break;
            }
    } else {
        found = LinkAt(place);
        if (found != nullptr && (found->jobPoint < 0 || found->point == 0)) found = nullptr;
    }
    if (found == nullptr) return S_FALSE;
    *jobPoint = found->jobPoint;
    *point = found->point;
    *residualEast = found->residualEast;
    *residualNorth = found->residualNorth;
    if (found->jobPoint > 0) {
        const PointRecord* p = GetPoint(CurrentJob(), found->jobPoint);
        // The numbers and residuals are already written at this point, so the caller must go by
        // the result, not by the outputs.
        if (p == nullptr) return S_FALSE;
        if (jobX) *jobX = p->x;
        if (jobY) *jobY = p->y;
    }
    if (cornerX) *cornerX = found->x;
    if (cornerY) *cornerY = found->y;
    *targetX = found->targetX;
    *targetY = found->targetY;
    return S_OK;
}

}  // namespace cadastral
