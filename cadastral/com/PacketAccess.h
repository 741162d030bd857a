// The packet's interfaces that reach the job's records through survey
// objects and enumerators, count and query them, and steer the edit
// session; each implemented by a base of the packet object, which gives the
// job and the edit mode.
#pragma once

#include "cadastral/com/ObjectInterfaces.h"

namespace cadastral {

inline constexpr IID IID_ICadastralConstruction = {0xF09FCC3C, 0x14E4, 0x45F6, {0xAA, 0x74, 0x66, 0x24, 0x95, 0x2A, 0x78, 0x1D}};
inline constexpr IID IID_ICadastralConstructionLinks = {0x400C110B, 0x83E9, 0x42F0, {0xAD, 0x3A, 0xDF, 0x33, 0x65, 0x94, 0xFF, 0xF8}};
inline constexpr IID IID_ICadastralPoints = {0x192CE697, 0x7F36, 0x44BF, {0x87, 0xD0, 0x4B, 0xE2, 0x6F, 0x9E, 0x3E, 0x00}};
inline constexpr IID IID_ICadastralPlans = {0x5B7CE72C, 0xBC27, 0x4A00, {0xB1, 0x66, 0xAB, 0x6B, 0xFD, 0x68, 0xF2, 0x75}};
inline constexpr IID IID_ICadastralParcels = {0xF4D1E647, 0xDA2B, 0x4D66, {0xB6, 0x52, 0xD7, 0x20, 0x84, 0x32, 0xB2, 0xFE}};
inline constexpr IID IID_ICadastralLines = {0xD7024474, 0x63AA, 0x46A3, {0xB5, 0xC9, 0x29, 0x6C, 0xEA, 0x99, 0x56, 0x6B}};
inline constexpr IID IID_ICadastralControlPoints = {0x7999AACA, 0x92A6, 0x47BD, {0x9C, 0x0F, 0xFE, 0x45, 0xEC, 0x4B, 0xFD, 0xD5}};
inline constexpr IID IID_ICadastralStatistics = {0x144919E5, 0x2896, 0x47DC, {0x8D, 0x08, 0x4C, 0x74, 0x97, 0xC8, 0x51, 0x11}};
inline constexpr IID IID_ICadastralEditSession = {0xEB7BA3A2, 0xDC1B, 0x42AD, {0xAC, 0x2A, 0x91, 0xDE, 0xC2, 0xD1, 0x03, 0x2A}};
inline constexpr IID IID_ICadastralLinePoints = {0xB9C74940, 0x6919, 0x40B5, {0xAB, 0x08, 0xF1, 0x83, 0x7B, 0x36, 0xCF, 0xA4}};
inline constexpr IID IID_ICadastralAccuracies = {0x6ED23932, 0x451F, 0x41CC, {0xA4, 0xC6, 0x39, 0xC3, 0x53, 0x32, 0xBB, 0x9C}};

// Outcome codes of the construction methods.
namespace constructioncode {
inline constexpr HRESULT kNoPoints = static_cast<HRESULT>(0x8004010DL);
inline constexpr HRESULT kAlreadyJoined = static_cast<HRESULT>(0x8004011DL);
inline constexpr HRESULT kCentreUnset = static_cast<HRESULT>(0x8004011EL);
inline constexpr HRESULT kStartFailed = static_cast<HRESULT>(0x8004011FL);
inline constexpr HRESULT kNothingPicked = static_cast<HRESULT>(0x80040106L);
inline constexpr HRESULT kPicked = static_cast<HRESULT>(0x80040109L);
inline constexpr HRESULT kLinkedToConstructionLine = static_cast<HRESULT>(0x8004010AL);
inline constexpr HRESULT kLinkFailed = static_cast<HRESULT>(0x80040107L);
inline constexpr HRESULT kNoPick = static_cast<HRESULT>(0x80040108L);
inline constexpr HRESULT kJoined = static_cast<HRESULT>(0x8004010BL);
inline constexpr HRESULT kJoinRemoved = static_cast<HRESULT>(0x8004010CL);
inline constexpr HRESULT kJobPointJoined = static_cast<HRESULT>(0x80040118L);
inline constexpr HRESULT kCornerJoined = static_cast<HRESULT>(0x80040119L);
inline constexpr HRESULT kCornerMissing = static_cast<HRESULT>(0x8004011AL);
inline constexpr HRESULT kNoLineNear = static_cast<HRESULT>(0x8004011BL);
inline constexpr HRESULT kOutsideDomain = static_cast<HRESULT>(0x80040121L);
}  // namespace constructioncode

struct ICadastralConstruction : IUnknown {
    static constexpr const IID& iid = IID_ICadastralConstruction;
    virtual HRESULT StartConstruction(LONG parcel, double x, double y) = 0;
    virtual HRESULT EndConstruction() = 0;
    virtual HRESULT CountConstructionLinks(LONG* total, LONG* joined) = 0;
    virtual HRESULT FitConstruction(double tolerance, double* rotation, double* scale) = 0;
    virtual HRESULT GetJoinedLink(LONG place, LONG* jobPoint, LONG* point, double* residualEast,
                                  double* residualNorth, double* jobX, double* jobY, double* cornerX, double* cornerY,
                                  double* targetX, double* targetY) = 0;
    virtual HRESULT RemoveConstructionLink(LONG place) = 0;
    virtual HRESULT JoinPoints(LONG jobPoint, LONG point, LONG* place) = 0;
    virtual HRESULT AddLineLink(VARIANT_BOOL direction, LONG point, double x, double y, double tolerance,
                                LONG* result, double* heldX, double* heldY) = 0;
    virtual HRESULT UnlinkPoint(VARIANT_BOOL jobPointKind, LONG number) = 0;
    virtual HRESULT PickJobPoint(double x, double y, double tolerance, LONG* jobPoint) = 0;
    virtual HRESULT PickConstructionPoint(double x, double y, double tolerance, LONG* point) = 0;
    virtual HRESULT LinkPickedJobPointToConstructionLine(double x, double y, double tolerance) = 0;
    virtual HRESULT LinkPickedPointToJobLine(double x, double y, double tolerance) = 0;
    virtual HRESULT FindPointNear(double x, double y, double tolerance, LONG* jobPoint, LONG* point) = 0;
    virtual HRESULT GetConstructionCentroid(double* x, double* y) = 0;
    virtual HRESULT GetConstructionPointCoords(LONG point, double* x, double* y) = 0;
    virtual HRESULT ShiftConstruction(double dx, double dy) = 0;
    virtual HRESULT CommitConstruction() = 0;
    virtual HRESULT AutoLinkConstruction() = 0;
};
struct ICadastralConstructionLinks : IUnknown {
    static constexpr const IID& iid = IID_ICadastralConstructionLinks;
    virtual HRESULT CountLinks(LONG* count) = 0;
    virtual HRESULT GetLink(LONG place, LONG mode, LONG* jobPoint, LONG* point, double* residualEast,
                            double* residualNorth, double* jobX, double* jobY, double* cornerX, double* cornerY,
                            double* targetX, double* targetY) = 0;
};

struct ICadastralPoints : IUnknown {
    static constexpr const IID& iid = IID_ICadastralPoints;
    virtual HRESULT GetPointObject(LONG number, ITvPoint** point) = 0;
    virtual HRESULT EnumPoints(IUnknown* envelope, VARIANT_BOOL recycle, IEnumTvPoints** points) = 0;
    virtual HRESULT FindFreePointNumber(LONG start, LONG* number) = 0;
    virtual HRESULT AddPoint(ITvPoint* point) = 0;
    virtual HRESULT DeletePoint(LONG number) = 0;
    virtual HRESULT FindNearestPoint(double x, double y, double tolerance, LONG* number, double* px, double* py) = 0;
};
struct ICadastralPlans : IUnknown {
    static constexpr const IID& iid = IID_ICadastralPlans;
    virtual HRESULT AddPlan(ITvPlan* plan) = 0;
    virtual HRESULT DeletePlan(LONG id) = 0;
    virtual HRESULT EnumPlans(LONG filter, IEnumTvPlans** plans) = 0;
    virtual HRESULT GetPlan(BSTR name, ITvPlan** plan) = 0;
};
struct ICadastralParcels : IUnknown {
    static constexpr const IID& iid = IID_ICadastralParcels;
    virtual HRESULT GetParcel(LONG id, ITvParcel** parcel) = 0;
    virtual HRESULT EnumParcels(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvParcels** parcels) = 0;
    virtual HRESULT AddParcel(ITvParcel* parcel) = 0;
    virtual HRESULT CopyParcelToPlan(ITvParcel* source, BSTR planName, BSTR parcelName) = 0;
    virtual HRESULT DeleteParcel(LONG id) = 0;
    virtual HRESULT FindParcelAt(double x, double y, double tolerance, LONG* id, double* labelX, double* labelY) = 0;
    virtual HRESULT FindNearestLine(double x, double y, double tolerance, LONG* id, LONG* place) = 0;
};
struct ICadastralLines : IUnknown {
    static constexpr const IID& iid = IID_ICadastralLines;
    virtual HRESULT EnumLines(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvLines** lines) = 0;
};
struct ICadastralControlPoints : IUnknown {
    static constexpr const IID& iid = IID_ICadastralControlPoints;
    virtual HRESULT GetControlPoint(LONG number, ITvControlPoint** point) = 0;
    virtual HRESULT GetControlPointByName(BSTR name, ITvControlPoint** point) = 0;
    virtual HRESULT EnumControlPoints(IEnumTvControlPoint** points) = 0;
    virtual HRESULT AddControlPointObject(ITvControlPoint* point) = 0;
    virtual HRESULT CheckControl(BSTR* text) = 0;
    virtual HRESULT DeleteControlPoint(LONG number) = 0;
    virtual HRESULT DeleteControlPointByName(BSTR name) = 0;
    virtual HRESULT UpdateControl(BSTR path, LONG flag, BSTR* text) = 0;
};
struct ICadastralStatistics : IUnknown {
    static constexpr const IID& iid = IID_ICadastralStatistics;
    virtual HRESULT CountParcels(LONG* n) = 0;
    virtual HRESULT CountJoinedParcels(LONG* n) = 0;
    virtual HRESULT CountOtherLines(LONG* n) = 0;
    virtual HRESULT CountConnectionLines(LONG* n) = 0;
    virtual HRESULT CountRadialLines(LONG* n) = 0;
    virtual HRESULT CountLinePoints(LONG* n) = 0;
    virtual HRESULT CountPoints(LONG* n) = 0;
    virtual HRESULT GetShortestLine(double* v) = 0;
    virtual HRESULT GetLongestLine(double* v) = 0;
};
struct ICadastralEditSession : IUnknown {
    static constexpr const IID& iid = IID_ICadastralEditSession;
    virtual HRESULT StartEditing() = 0;
    virtual HRESULT EndEditing() = 0;
    virtual HRESULT EditNewParcelInPlan(ITvPlan* plan) = 0;
    virtual HRESULT EditParcelGroup(ITvParcel* parcel) = 0;
    virtual HRESULT JoinParcelGroup(ITvParcel* parcel) = 0;
    virtual HRESULT CommitEdits() = 0;
    virtual HRESULT ParseNumber(BSTR text, double* value) = 0;
    virtual HRESULT ParseFeetInches(BSTR text, double* value) = 0;
    virtual HRESULT FormatBearingText(double bearing, LONG style, BSTR* text) = 0;
    virtual HRESULT EditLinePair(BSTR tangent, ITvLine* line, ITvLine* previous) = 0;
    virtual HRESULT FindLineDimensions(LONG from, LONG to, double* bearing, double* distance) = 0;
    virtual HRESULT DeleteUnusedPoints() = 0;
    virtual HRESULT PropagateWorkCoordinates() = 0;
};
struct ICadastralLinePoints : IUnknown {
    static constexpr const IID& iid = IID_ICadastralLinePoints;
    virtual HRESULT AddLinePoint(LONG from, LONG to, LONG point) = 0;
    virtual HRESULT GetLinePointLine(LONG point, LONG* from, LONG* to) = 0;
    virtual HRESULT RemoveLinePoint(LONG point) = 0;
};
struct ICadastralAccuracies : IUnknown {
    static constexpr const IID& iid = IID_ICadastralAccuracies;
    virtual HRESULT GetAccuracy(LONG category, ITvAccuracy** accuracy) = 0;
    virtual HRESULT GetAccuracyCategories(VARIANT* categories) = 0;
};

// The packet object derives from each; it overrides the two hooks once.
#define CADASTRAL_PACKET_HOOKS                     \
protected:                                         \
    virtual CadastralJob* PacketJob() = 0;         \
    virtual LONG PacketEditMode() = 0;             \
                                                   \
public:

class ConstructionAccess : public ICadastralConstruction {
    CADASTRAL_PACKET_HOOKS
    HRESULT StartConstruction(LONG parcel, double x, double y) override;
    HRESULT EndConstruction() override;
    HRESULT CountConstructionLinks(LONG* total, LONG* joined) override;
    HRESULT FitConstruction(double tolerance, double* rotation, double* scale) override;
    HRESULT GetJoinedLink(LONG place, LONG* jobPoint, LONG* point, double* residualEast, double* residualNorth,
                          double* jobX, double* jobY, double* cornerX, double* cornerY, double* targetX,
                          double* targetY) override;
    HRESULT RemoveConstructionLink(LONG place) override;
    HRESULT JoinPoints(LONG jobPoint, LONG point, LONG* place) override;
    HRESULT AddLineLink(VARIANT_BOOL direction, LONG point, double x, double y, double tolerance, LONG* result,
                        double* heldX, double* heldY) override;
    HRESULT UnlinkPoint(VARIANT_BOOL jobPointKind, LONG number) override;
    HRESULT PickJobPoint(double x, double y, double tolerance, LONG* jobPoint) override;
    HRESULT PickConstructionPoint(double x, double y, double tolerance, LONG* point) override;
    HRESULT LinkPickedJobPointToConstructionLine(double x, double y, double tolerance) override;
    HRESULT LinkPickedPointToJobLine(double x, double y, double tolerance) override;
    HRESULT FindPointNear(double x, double y, double tolerance, LONG* jobPoint, LONG* point) override;
    HRESULT GetConstructionCentroid(double* x, double* y) override;
    HRESULT GetConstructionPointCoords(LONG point, double* x, double* y) override;
    HRESULT ShiftConstruction(double dx, double dy) override;
    HRESULT CommitConstruction() override;
    HRESULT AutoLinkConstruction() override;
};
class ConstructionLinksAccess : public ICadastralConstructionLinks {
    CADASTRAL_PACKET_HOOKS
    HRESULT CountLinks(LONG* count) override;
    HRESULT GetLink(LONG place, LONG mode, LONG* jobPoint, LONG* point, double* residualEast, double* residualNorth,
                    double* jobX, double* jobY, double* cornerX, double* cornerY, double* targetX,
                    double* targetY) override;
};

class PointsAccess : public ICadastralPoints {
    CADASTRAL_PACKET_HOOKS
    HRESULT GetPointObject(LONG number, ITvPoint** point) override;
    HRESULT EnumPoints(IUnknown* envelope, VARIANT_BOOL recycle, IEnumTvPoints** points) override;
    HRESULT FindFreePointNumber(LONG start, LONG* number) override;
    HRESULT AddPoint(ITvPoint* point) override;
    HRESULT DeletePoint(LONG number) override;
    HRESULT FindNearestPoint(double x, double y, double tolerance, LONG* number, double* px, double* py) override;
};
class PlansAccess : public ICadastralPlans {
    CADASTRAL_PACKET_HOOKS
    HRESULT AddPlan(ITvPlan* plan) override;
    HRESULT DeletePlan(LONG id) override;
    HRESULT EnumPlans(LONG filter, IEnumTvPlans** plans) override;
    HRESULT GetPlan(BSTR name, ITvPlan** plan) override;
};
class ParcelsAccess : public ICadastralParcels {
    CADASTRAL_PACKET_HOOKS
    HRESULT GetParcel(LONG id, ITvParcel** parcel) override;
    HRESULT EnumParcels(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvParcels** parcels) override;
    HRESULT AddParcel(ITvParcel* parcel) override;
    HRESULT CopyParcelToPlan(ITvParcel* source, BSTR planName, BSTR parcelName) override;
    HRESULT DeleteParcel(LONG id) override;
    HRESULT FindParcelAt(double x, double y, double tolerance, LONG* id, double* labelX, double* labelY) override;
    HRESULT FindNearestLine(double x, double y, double tolerance, LONG* id, LONG* place) override;
};
class LinesAccess : public ICadastralLines {
    CADASTRAL_PACKET_HOOKS
    HRESULT EnumLines(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvLines** lines) override;
};
class ControlPointsAccess : public ICadastralControlPoints {
    CADASTRAL_PACKET_HOOKS
    HRESULT GetControlPoint(LONG number, ITvControlPoint** point) override;
    HRESULT GetControlPointByName(BSTR name, ITvControlPoint** point) override;
    HRESULT EnumControlPoints(IEnumTvControlPoint** points) override;
    HRESULT AddControlPointObject(ITvControlPoint* point) override;
    HRESULT CheckControl(BSTR* text) override;
    HRESULT DeleteControlPoint(LONG number) override;
    HRESULT DeleteControlPointByName(BSTR name) override;
    HRESULT UpdateControl(BSTR path, LONG flag, BSTR* text) override;
};
class StatisticsAccess : public ICadastralStatistics {
    CADASTRAL_PACKET_HOOKS
    HRESULT CountParcels(LONG* n) override;
    HRESULT CountJoinedParcels(LONG* n) override;
    HRESULT CountOtherLines(LONG* n) override;
    HRESULT CountConnectionLines(LONG* n) override;
    HRESULT CountRadialLines(LONG* n) override;
    HRESULT CountLinePoints(LONG* n) override;
    HRESULT CountPoints(LONG* n) override;
    HRESULT GetShortestLine(double* v) override;
    HRESULT GetLongestLine(double* v) override;

private:
    HRESULT Statistic(int which, LONG* n, double* v);
};
class EditSessionAccess : public ICadastralEditSession {
    CADASTRAL_PACKET_HOOKS
    HRESULT StartEditing() override;
    HRESULT EndEditing() override;
    HRESULT EditNewParcelInPlan(ITvPlan* plan) override;
    HRESULT EditParcelGroup(ITvParcel* parcel) override;
    HRESULT JoinParcelGroup(ITvParcel* parcel) override;
    HRESULT CommitEdits() override;
    HRESULT ParseNumber(BSTR text, double* value) override;
    HRESULT ParseFeetInches(BSTR text, double* value) override;
    HRESULT FormatBearingText(double bearing, LONG style, BSTR* text) override;
    HRESULT EditLinePair(BSTR tangent, ITvLine* line, ITvLine* previous) override;
    HRESULT FindLineDimensions(LONG from, LONG to, double* bearing, double* distance) override;
    HRESULT DeleteUnusedPoints() override;
    HRESULT PropagateWorkCoordinates() override;
};
class LinePointsAccess : public ICadastralLinePoints {
    CADASTRAL_PACKET_HOOKS
    HRESULT AddLinePoint(LONG from, LONG to, LONG point) override;
    HRESULT GetLinePointLine(LONG point, LONG* from, LONG* to) override;
    HRESULT RemoveLinePoint(LONG point) override;
};
class AccuraciesAccess : public ICadastralAccuracies {
    CADASTRAL_PACKET_HOOKS
    HRESULT GetAccuracy(LONG category, ITvAccuracy** accuracy) override;
    HRESULT GetAccuracyCategories(VARIANT* categories) override;
};

#undef CADASTRAL_PACKET_HOOKS

}  // namespace cadastral
