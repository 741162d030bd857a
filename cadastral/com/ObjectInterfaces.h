// The interfaces of the survey objects (points, lines, line points, parcels,
// plans, control points, accuracy classes, attribute names) and of the
// enumerators over a job's records, in their method order. The record
// interfaces are the engine's own binding calls.
#pragma once

#include "cadastral/store/Job.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace cadastral {

// QueryInterface matches these ids by value, so each byte is part of the contract with compiled
// clients. An id also stands for one fixed method list: if methods are inserted or reordered under
// the same id, an old client still gets the interface but calls the wrong slot. A changed list
// needs a new id. Being inline, each constant has a single definition however many sources include
// this header.
inline constexpr IID IID_ITvPoint = {0xDFE7C62C, 0x015B, 0x4164, {0x87, 0x89, 0xC7, 0xCF, 0xF9, 0x86, 0x65, 0x7C}};
inline constexpr IID IID_ITvExtendedAttributes = {0xF5F14632, 0x7B64, 0x440F, {0xAF, 0xCB, 0xB6, 0xEE, 0xB3, 0xA2, 0xAC, 0x72}};
// A record interface has an id of its own, so its binding calls are reached only by asking for
// that id. A client holding ITvPoint sees nothing of them in its method list.
inline constexpr IID IID_ITvPointRecord = {0xD9533534, 0x106D, 0x497C, {0xA1, 0x85, 0x3B, 0xEF, 0x94, 0x73, 0x1A, 0x37}};
inline constexpr IID IID_ITvLine = {0xEB7ED5EA, 0x846B, 0x4750, {0xAE, 0x7D, 0x72, 0x9A, 0xC7, 0x7A, 0x83, 0x1A}};
inline constexpr IID IID_ITvLineRecord = {0x2FF0BC0C, 0x06D5, 0x48B8, {0xA0, 0x65, 0xCC, 0xD6, 0xB5, 0xBC, 0x85, 0xDB}};
inline constexpr IID IID_ITvParcel = {0xBBCCC6B4, 0x74E7, 0x4930, {0xBE, 0xA3, 0xC3, 0xF4, 0xF9, 0xFB, 0x49, 0x69}};
inline constexpr IID IID_ITvParcelRecord = {0xE157B435, 0x2CC3, 0x4E6D, {0x96, 0x1E, 0xD2, 0x1A, 0x60, 0x53, 0xE3, 0x33}};
inline constexpr IID IID_ITvPlan = {0xCBD6DF9B, 0x867F, 0x49A4, {0xBC, 0x93, 0x8C, 0x79, 0x52, 0x23, 0x1E, 0xCE}};
inline constexpr IID IID_ITvPlanRecord = {0xB863DA04, 0x2202, 0x4F61, {0xA1, 0xA4, 0xFC, 0xED, 0x4B, 0xB6, 0x13, 0xCA}};
inline constexpr IID IID_ITvControlPoint = {0x0E626B86, 0x5554, 0x4C4E, {0xA5, 0x96, 0x7B, 0xA3, 0x75, 0xCC, 0x9F, 0x7A}};
inline constexpr IID IID_ITvControlPointRecord = {0xF66CE7BF, 0x5B9E, 0x41F3, {0xAA, 0x8A, 0x79, 0xE2, 0xFD, 0xFE, 0x2A, 0xE6}};
inline constexpr IID IID_ITvLinePoint = {0x12568476, 0x399D, 0x4225, {0xBD, 0x1A, 0xFC, 0x09, 0x3D, 0x55, 0x9B, 0x1D}};
inline constexpr IID IID_ITvLinePointRecord = {0x9F720B5E, 0x4968, 0x4FE6, {0xB9, 0x4A, 0x82, 0xB4, 0x64, 0x7A, 0xBD, 0x4D}};
inline constexpr IID IID_ITvAccuracy = {0xCB3E869B, 0x1B48, 0x4054, {0x96, 0x34, 0xA8, 0xF1, 0xF5, 0xC0, 0xBC, 0x16}};
inline constexpr IID IID_ITvAccuracyRecord = {0xF48E98D6, 0x37EA, 0x46A0, {0x94, 0x25, 0x3B, 0x30, 0x5D, 0xE7, 0x61, 0x7A}};
inline constexpr IID IID_ITvAttributeNames = {0x18A45BA8, 0x1266, 0x11D1, {0x86, 0xAD, 0x00, 0x00, 0xF8, 0x75, 0x17, 0x20}};
inline constexpr IID IID_ITvAttributeNamesFill = {0xFCA6A740, 0x93C7, 0x436B, {0x8D, 0x24, 0x43, 0x77, 0xC5, 0xE1, 0xB5, 0x10}};

inline constexpr IID IID_IEnumTvPoints = {0x55BAF4EF, 0x8AAC, 0x42EE, {0x9E, 0x25, 0xE4, 0xAF, 0x55, 0x2E, 0xB2, 0x57}};
// The Setup ids split configuring a walk from walking it: the code that builds an enumerator asks
// for this one, while a reader needs just the Reset and Next interface.
inline constexpr IID IID_IEnumTvPointsSetup = {0x620592BA, 0xAAE0, 0x441D, {0xB5, 0x2A, 0x14, 0xC4, 0xE3, 0x5A, 0xFA, 0xD9}};
inline constexpr IID IID_IEnumTvPlans = {0xADDB3FF6, 0x7D3D, 0x42B2, {0x8A, 0x9B, 0x82, 0x9F, 0x53, 0x88, 0xEE, 0x2B}};
inline constexpr IID IID_IEnumTvPlansSetup = {0x8DF583DE, 0x7D7F, 0x45BC, {0xAD, 0x4A, 0x1D, 0x3E, 0x45, 0xBD, 0xF4, 0x07}};
inline constexpr IID IID_IEnumTvParcels = {0x562B19DF, 0xB5D9, 0x4ECE, {0x96, 0x42, 0x73, 0x22, 0xA3, 0x47, 0x9C, 0x0C}};
inline constexpr IID IID_IEnumTvParcelsSetup = {0xED331FE8, 0x8F13, 0x42C5, {0xA8, 0x4C, 0xE2, 0x7A, 0x0A, 0x76, 0xCB, 0x44}};
inline constexpr IID IID_IEnumTvLines = {0xB2377A16, 0xC516, 0x4642, {0xB5, 0xAE, 0x63, 0x8B, 0x4B, 0x7E, 0xE1, 0xB0}};
inline constexpr IID IID_IEnumTvLinesSetup = {0x10A23C8B, 0x7811, 0x480C, {0xB3, 0xB1, 0x78, 0x57, 0xB0, 0xF2, 0xC5, 0x7A}};
inline constexpr IID IID_IEnumTvControlPoint = {0xC2B7ACF6, 0xE6BB, 0x4FE2, {0xBC, 0x71, 0x80, 0x48, 0xE7, 0x25, 0x57, 0x1F}};
inline constexpr IID IID_IEnumTvControlPointSetup = {0xA250D77C, 0xF0F9, 0x4D95, {0xA0, 0x82, 0xBA, 0xBF, 0x6D, 0x27, 0x80, 0x18}};
inline constexpr IID IID_IEnumTvLinePointLines = {0x1727EA40, 0xF3D4, 0x4AFF, {0xA8, 0xD2, 0x02, 0x6C, 0xB9, 0x70, 0x51, 0x3F}};
inline constexpr IID IID_IEnumTvLinePointLinesSetup = {0x265FC26D, 0xE650, 0x4DFE, {0xA7, 0x16, 0x25, 0x4A, 0xBF, 0xCF, 0xB7, 0xCC}};

// Results of the survey objects and enumerators.
inline constexpr HRESULT kNotBound = static_cast<HRESULT>(0x80040117L);
// The top bit is set, so FAILED() is true, and the facility is 4 (FACILITY_ITF), which leaves the
// meaning to the interface that returns it. The literal is above the largest signed 32-bit value,
// so the cast turns 0x80040115 into the negative HRESULT -2147221227.
inline constexpr HRESULT kNoParcelToWalk = static_cast<HRESULT>(0x80040115L);
// Differs from kNoParcelToWalk in the last digit alone, so compare the whole value. Both are
// failures, unlike S_FALSE, which AttributeNames::Next returns when the names simply run out.
inline constexpr HRESULT kNoJobToWalk = static_cast<HRESULT>(0x80040116L);

// A forward-only walk with a single cursor inside the object, so two readers sharing one pointer
// take names from each other. Reset puts the cursor back on the first name and leaves the names
// alone.
struct ITvAttributeNames : IUnknown {
    static constexpr const IID& iid = IID_ITvAttributeNames;
    // Hands out a new string that the caller frees with SysFreeString. Past the last name it
    // returns S_FALSE and does not write *name, so a loop has to test for S_OK; SUCCEEDED would
    // never end it. With two names, the third call gives S_FALSE.
    virtual HRESULT Next(BSTR* name) = 0;
    virtual HRESULT Reset() = 0;
};
// The writing side of the same object that serves ITvAttributeNames. It is a separate interface so
// that a reader of the names is not offered a way to add to them.
struct ITvAttributeNamesFill : IUnknown {
    static constexpr const IID& iid = IID_ITvAttributeNamesFill;
    virtual HRESULT Add(BSTR name) = 0;
};

// The functions of the same names in cadastral::objects do this work on an ExtAttribute list.
// There, an unknown name or a value of an unfit kind gives S_FALSE, which is a success code, so a
// caller that checks only for failure will miss it.
struct ITvExtendedAttributes : IUnknown {
    static constexpr const IID& iid = IID_ITvExtendedAttributes;
    virtual HRESULT GetAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT SetAttribute(BSTR name, VARIANT value) = 0;
    // The helper objects::AddAttribute accepts only the six kExt type codes and answers S_FALSE to
    // others. A name already in the list gives S_OK and keeps its old type, even when another type
    // is asked for.
    virtual HRESULT AddAttribute(BSTR name, LONG type) = 0;
    virtual HRESULT GetAttributeNames(ITvAttributeNames** names) = 0;
};

// The declaration order is the vtable order, so getters and setters cannot be regrouped without
// breaking compiled callers. Convergence, scale factor and the editable flag can be read but have
// no setter here.
struct ITvPoint : IUnknown {
    static constexpr const IID& iid = IID_ITvPoint;
    virtual HRESULT GetPointNo(LONG* v) = 0;
    virtual HRESULT GetX(double* v) = 0;
    virtual HRESULT GetY(double* v) = 0;
    virtual HRESULT GetZ(double* v) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT GetCategory(LONG* v) = 0;
    // VARIANT_BOOL is a 16-bit type whose true value is VARIANT_TRUE, which is -1. Pass the named
    // constants, not a C++ bool: true converts to 1, and objects::TakeFlag sets a bit only for
    // VARIANT_TRUE.
    virtual HRESULT GetHistorical(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetName(BSTR* v) = 0;
    // Dates travel as VARIANT so that a missing date can be told from a real one. The helper
    // objects::GiveDate clears the VARIANT before filling it, so pass one prepared with
    // VariantInit; when no date is stored it returns S_FALSE and leaves the VARIANT alone.
    virtual HRESULT GetLegalStartDate(VARIANT* v) = 0;
    virtual HRESULT GetLegalEndDate(VARIANT* v) = 0;
    virtual HRESULT GetType(LONG* v) = 0;
    virtual HRESULT GetConvergence(double* v) = 0;
    virtual HRESULT GetScaleFactor(double* v) = 0;
    virtual HRESULT GetEditable(VARIANT_BOOL* v) = 0;
    // A flag here, whereas ITvLine::GetCenterPoint gives a LONG. The two share a name but not a
    // type, so code copied from one to the other needs a different variable.
    virtual HRESULT GetCenterPoint(VARIANT_BOOL* v) = 0;
    virtual HRESULT PutPointNo(LONG v) = 0;
    virtual HRESULT PutX(double v) = 0;
    virtual HRESULT PutY(double v) = 0;
    virtual HRESULT PutZ(double v) = 0;
    virtual HRESULT PutOID(LONG v) = 0;
    virtual HRESULT PutCategory(LONG v) = 0;
    virtual HRESULT PutHistorical(VARIANT_BOOL v) = 0;
    virtual HRESULT PutName(BSTR v) = 0;
    virtual HRESULT PutLegalStartDate(VARIANT v) = 0;
    virtual HRESULT PutLegalEndDate(VARIANT v) = 0;
    virtual HRESULT PutType(LONG v) = 0;
    virtual HRESULT PutCenterPoint(VARIANT_BOOL v) = 0;
};
// Binding takes two separate calls, one for the record and one for the job. Both arrive as raw
// pointers, so the signatures say nothing about who keeps them alive; settle that in the
// implementing class before changing when a record is freed.
struct ITvPointRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvPointRecord;
    virtual HRESULT SetRecord(PointRecord* record) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};

// Six getters have no setter: the three coordinate pairs, the included flag, the OID and the
// computed-minus-observed value. The end points are set by LONG through PutFromPoint and
// PutToPoint, not by coordinates.
struct ITvLine : IUnknown {
    static constexpr const IID& iid = IID_ITvLine;
    virtual HRESULT GetFromPoint(LONG* v) = 0;
    virtual HRESULT GetFromCoordinates(double* x, double* y) = 0;
    virtual HRESULT GetToPoint(LONG* v) = 0;
    virtual HRESULT GetToCoordinates(double* x, double* y) = 0;
    virtual HRESULT GetCenterPoint(LONG* v) = 0;
    virtual HRESULT GetCenterCoordinates(double* x, double* y) = 0;
    virtual HRESULT GetBearing(double* v) = 0;
    virtual HRESULT GetDistance(double* v) = 0;
    virtual HRESULT GetType(LONG* v) = 0;
    virtual HRESULT GetRadius(double* v) = 0;
    virtual HRESULT GetIncluded(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT GetCategory(LONG* v) = 0;
    virtual HRESULT GetLineParameters(LONG* v) = 0;
    virtual HRESULT GetAccuracy(LONG* v) = 0;
    virtual HRESULT GetInternalAngle(double* v) = 0;
    virtual HRESULT GetReferenceObject(LONG* v) = 0;
    virtual HRESULT GetArcLength(double* v) = 0;
    virtual HRESULT GetDelta(double* v) = 0;
    virtual HRESULT GetRadialBearing(double* v) = 0;
    virtual HRESULT GetTangentBearing(double* v) = 0;
    virtual HRESULT GetComputedMinusObserved(double* v) = 0;
    virtual HRESULT PutFromPoint(LONG v) = 0;
    virtual HRESULT PutToPoint(LONG v) = 0;
    virtual HRESULT PutCenterPoint(LONG v) = 0;
    virtual HRESULT PutBearing(double v) = 0;
    virtual HRESULT PutDistance(double v) = 0;
    virtual HRESULT PutType(LONG v) = 0;
    virtual HRESULT PutRadius(double v) = 0;
    virtual HRESULT PutCategory(LONG v) = 0;
    virtual HRESULT PutLineParameters(LONG v) = 0;
    virtual HRESULT PutAccuracy(LONG v) = 0;
    virtual HRESULT PutInternalAngle(double v) = 0;
    virtual HRESULT PutReferenceObject(LONG v) = 0;
    virtual HRESULT PutArcLength(double v) = 0;
    virtual HRESULT PutDelta(double v) = 0;
    virtual HRESULT PutRadialBearing(double v) = 0;
    virtual HRESULT PutTangentBearing(double v) = 0;
};
// Unlike ITvPointRecord, this interface can also hand the record back and report whether one is
// bound, so code given only an ITvLine can get at its LineRecord after a QueryInterface.
struct ITvLineRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvLineRecord;
    virtual HRESULT GetRecord(LineRecord** record) = 0;
    virtual HRESULT SetRecord(LineRecord* record) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
    // The answer is in *bound, not in the HRESULT. S_OK is zero and means only that the question
    // was answered, so testing the return value as a yes or no gives the wrong result.
    virtual HRESULT IsBound(VARIANT_BOOL* bound) = 0;
};

// Three LONG values describe it, from, to and line point, and each can be set. The coordinates and
// the OID can only be read.
struct ITvLinePoint : IUnknown {
    static constexpr const IID& iid = IID_ITvLinePoint;
    virtual HRESULT GetFromPoint(LONG* v) = 0;
    virtual HRESULT GetToPoint(LONG* v) = 0;
    virtual HRESULT GetLinePoint(LONG* v) = 0;
    virtual HRESULT GetLinePointCoordinates(double* x, double* y) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT PutFromPoint(LONG v) = 0;
    virtual HRESULT PutToPoint(LONG v) = 0;
    virtual HRESULT PutLinePoint(LONG v) = 0;
};
// Takes a LineRecord, the same type ITvLineRecord::SetRecord takes, so the compiler will not
// notice a record meant for the other kind of object. There is no SetJob here.
struct ITvLinePointRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvLinePointRecord;
    virtual HRESULT SetRecord(LineRecord* record) = 0;
};

// ITvParcel returns IEnumTvLines, and IEnumTvLines::Next returns ITvParcel, so no order of full
// definitions would work without a forward declaration. Incomplete types are enough because these
// interfaces are named only through pointers.
struct ITvPlan;
struct IEnumTvLines;
struct IEnumTvLinePointLines;

// The numbers on the right count this interface's own methods from 1. IUnknown's three methods
// come first in the vtable, so method n sits at zero-based index n + 2: GetAccuracy, number 10, is
// at index 12, and SelectForEdit, number 71, is at 73. Use the numbers to check that an edit has
// not shifted a slot.
struct ITvParcel : IUnknown {
    static constexpr const IID& iid = IID_ITvParcel;
    virtual HRESULT GetNumber(LONG* v) = 0;                 // 1
    virtual HRESULT GetName(BSTR* v) = 0;
    virtual HRESULT GetType(LONG* v) = 0;
    // The area is text, not a double, in both the getter and PutStatedArea. A caller that wants to
    // calculate with it has to parse it, and has to free the string it was given.
    virtual HRESULT GetStatedArea(BSTR* v) = 0;
    virtual HRESULT GetCompiled(VARIANT_BOOL* v) = 0;       // 5
    virtual HRESULT GetHistorical(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetLegalStartDate(VARIANT* v) = 0;
    virtual HRESULT GetLegalEndDate(VARIANT* v) = 0;
    virtual HRESULT GetGroupID(LONG* v) = 0;
    virtual HRESULT GetAccuracy(LONG* v) = 0;               // 10
    virtual HRESULT GetRotation(double* v) = 0;
    virtual HRESULT GetScale(double* v) = 0;
    virtual HRESULT GetUnclosed(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetMiscloseRatio(double* v) = 0;
    virtual HRESULT GetMiscloseDistance(double* v) = 0;     // 15
    virtual HRESULT GetMiscloseBearing(double* v) = 0;
    virtual HRESULT GetMiscloseExtra(double* v) = 0;
    virtual HRESULT GetJoined(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT GetLocked(VARIANT_BOOL* v) = 0;         // 20
    virtual HRESULT GetConstruction(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetMarked(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetCentroidX(double* v) = 0;
    virtual HRESULT GetCentroidY(double* v) = 0;
    virtual HRESULT GetPlacingConstruction(VARIANT_BOOL* v) = 0;  // 25
    virtual HRESULT GetIncluded(VARIANT_BOOL* v) = 0;
    // Returns an interface pointer, so by the COM rules the caller owns a reference and releases
    // it. The same holds for GetLine, GetLines and GetLinePoints below.
    virtual HRESULT GetPlan(ITvPlan** plan) = 0;
    virtual HRESULT GetShapeStdErrors(double* east, double* north) = 0;
    virtual HRESULT GetBacksightBearing(double* v) = 0;
    virtual HRESULT GetAngularMisclose(double* v) = 0;      // 30
    virtual HRESULT PutName(BSTR v) = 0;
    virtual HRESULT PutType(LONG v) = 0;
    virtual HRESULT PutStatedArea(BSTR v) = 0;
    virtual HRESULT PutCompiled(VARIANT_BOOL v) = 0;
    virtual HRESULT PutHistorical(VARIANT_BOOL v) = 0;      // 35
    virtual HRESULT PutLegalStartDate(VARIANT v) = 0;
    virtual HRESULT PutLegalEndDate(VARIANT v) = 0;
    virtual HRESULT PutGroupID(LONG v) = 0;
    virtual HRESULT PutAccuracy(LONG v) = 0;
    virtual HRESULT PutRotation(double v) = 0;              // 40
    virtual HRESULT PutScale(double v) = 0;
    virtual HRESULT PutUnclosed(VARIANT_BOOL v) = 0;
    virtual HRESULT PutJoined(VARIANT_BOOL v) = 0;
    virtual HRESULT PutOID(LONG v) = 0;
    virtual HRESULT PutLocked(VARIANT_BOOL v) = 0;          // 45
    virtual HRESULT PutConstruction(VARIANT_BOOL v) = 0;
    virtual HRESULT PutMarked(VARIANT_BOOL v) = 0;
    virtual HRESULT PutPlacingConstruction(VARIANT_BOOL v) = 0;
    virtual HRESULT PutCentroidX(double v) = 0;
    virtual HRESULT PutCentroidY(double v) = 0;             // 50
    virtual HRESULT PutBacksightBearing(double v) = 0;
    virtual HRESULT PutPlan(ITvPlan* plan) = 0;
    virtual HRESULT GetLine(LONG index, ITvLine** line) = 0;
    // The enumerator's Next gives a parcel along with each line, because the same interface also
    // serves walks that are not tied to one parcel. A caller here has both pointers to release.
    virtual HRESULT GetLines(IEnumTvLines** lines) = 0;
    virtual HRESULT GetLinePoints(IEnumTvLinePointLines** points) = 0;  // 55
    virtual HRESULT DeleteLine(LONG index) = 0;
    virtual HRESULT DeleteLines() = 0;
    virtual HRESULT AddLine(ITvLine* line) = 0;
    // The corners come as a minimum pair and then a maximum pair, not as an x range and a y range.
    // All four are double pointers, so a mix-up compiles.
    virtual HRESULT GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) = 0;
    virtual HRESULT Mark() = 0;                             // 60
    // The bearings enclose the offsets: bearing1, offset1, offset2, bearing2. All four are
    // doubles, so arguments passed as two bearing and offset pairs compile and swap the last two.
    virtual HRESULT OffsetPoint(LONG point, double bearing1, double offset1, double offset2, double bearing2) = 0;
    // The end bearing comes before the start bearing, here and in OffsetCorridor. Swapped
    // arguments compile without a warning, so check the order at each call.
    virtual HRESULT OffsetLines(double endBearing, double startBearing, double offset) = 0;
    virtual HRESULT OffsetCorridor(double endBearing, double startBearing, double width, LONG lineType) = 0;
    virtual HRESULT Complete() = 0;
    virtual HRESULT JoinToJob(ITvParcel* source) = 0;       // 65
    virtual HRESULT RenewRadialLines() = 0;
    virtual HRESULT ConvertDistances(BSTR unit) = 0;
    virtual HRESULT GetCheckLines(LONG* result, LONG* lineIndex) = 0;
    // The order is ratio, bearing, distance, while the single getters above run ratio, distance,
    // bearing. Do not copy argument order from one to the other. The index goes in by value, and a
    // separate line index comes out last.
    virtual HRESULT GetMisclose(LONG index, double* ratio, double* bearing, double* distance, double* area,
                                LONG* lineIndex) = 0;
    virtual HRESULT Unjoin() = 0;                           // 70
    virtual HRESULT SelectForEdit() = 0;
};
// Adds GetLabel to the binding calls, so the label is available to code that asks for this
// interface and not through ITvParcel, which offers the number and the name separately.
struct ITvParcelRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvParcelRecord;
    virtual HRESULT GetRecord(ParcelRecord** record) = 0;
    virtual HRESULT SetRecord(ParcelRecord* record) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
    virtual HRESULT GetLabel(BSTR* label) = 0;
};

// Each value except the number has both a getter and a setter. Units, direction format and line
// parameters travel as plain LONG codes, so the compiler cannot tell an area unit from a distance
// unit.
struct ITvPlan : IUnknown {
    static constexpr const IID& iid = IID_ITvPlan;
    virtual HRESULT GetNumber(LONG* v) = 0;
    virtual HRESULT GetName(BSTR* v) = 0;
    virtual HRESULT GetSurveyDate(VARIANT* v) = 0;
    virtual HRESULT GetLegalDate(VARIANT* v) = 0;
    virtual HRESULT GetSurveyor(BSTR* v) = 0;
    virtual HRESULT GetCompany(BSTR* v) = 0;
    virtual HRESULT GetDescription(BSTR* v) = 0;
    virtual HRESULT GetAngleUnits(LONG* v) = 0;
    virtual HRESULT GetAreaUnits(LONG* v) = 0;
    virtual HRESULT GetDistanceUnits(LONG* v) = 0;
    virtual HRESULT GetDirectionFormat(LONG* v) = 0;
    virtual HRESULT GetLineParameters(LONG* v) = 0;
    virtual HRESULT GetDistanceAtGround(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetCombinedGridFactor(double* v) = 0;
    virtual HRESULT GetTrueMidBearing(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetAccuracy(LONG* v) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT GetLocked(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetInternalAngles(VARIANT_BOOL* v) = 0;
    virtual HRESULT PutName(BSTR v) = 0;
    virtual HRESULT PutSurveyDate(VARIANT v) = 0;
    virtual HRESULT PutLegalDate(VARIANT v) = 0;
    virtual HRESULT PutSurveyor(BSTR v) = 0;
    virtual HRESULT PutCompany(BSTR v) = 0;
    virtual HRESULT PutDescription(BSTR v) = 0;
    virtual HRESULT PutAngleUnits(LONG v) = 0;
    virtual HRESULT PutAreaUnits(LONG v) = 0;
    virtual HRESULT PutDistanceUnits(LONG v) = 0;
    virtual HRESULT PutDirectionFormat(LONG v) = 0;
    virtual HRESULT PutLineParameters(LONG v) = 0;
    virtual HRESULT PutDistanceAtGround(VARIANT_BOOL v) = 0;
    virtual HRESULT PutCombinedGridFactor(double v) = 0;
    virtual HRESULT PutTrueMidBearing(VARIANT_BOOL v) = 0;
    virtual HRESULT PutAccuracy(LONG v) = 0;
    virtual HRESULT PutOID(LONG v) = 0;
    virtual HRESULT PutLocked(VARIANT_BOOL v) = 0;
    virtual HRESULT PutInternalAngles(VARIANT_BOOL v) = 0;
};
struct ITvPlanRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvPlanRecord;
    virtual HRESULT GetRecord(PlanRecord** record) = 0;
    virtual HRESULT SetRecord(PlanRecord* record) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};

// Shifts, state, transform status, the locked flag and the two lot values can be read but not set
// here. Lot data is written through ITvControlPointRecord::PutLotPlan instead.
struct ITvControlPoint : IUnknown {
    static constexpr const IID& iid = IID_ITvControlPoint;
    virtual HRESULT GetPointNo(LONG* v) = 0;
    virtual HRESULT GetX(double* v) = 0;
    virtual HRESULT GetY(double* v) = 0;
    virtual HRESULT GetZ(double* v) = 0;
    virtual HRESULT GetActive(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetActiveOnLot(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetName(BSTR* v) = 0;
    virtual HRESULT GetLotParcel(LONG* v) = 0;
    virtual HRESULT GetLocked(VARIANT_BOOL* v) = 0;
    // Accuracy is text here, split into XY and Z, whereas lines, parcels and plans give it as a
    // LONG. The two forms cannot be assigned to each other.
    virtual HRESULT GetAccuracyXY(BSTR* v) = 0;
    virtual HRESULT GetAccuracyZ(BSTR* v) = 0;
    virtual HRESULT GetSurveyDate(VARIANT* v) = 0;
    virtual HRESULT GetType(LONG* v) = 0;
    virtual HRESULT GetOID(LONG* v) = 0;
    virtual HRESULT GetShiftX(double* v) = 0;
    virtual HRESULT GetShiftY(double* v) = 0;
    virtual HRESULT GetState(LONG* v) = 0;
    virtual HRESULT GetTransformStatus(LONG* v) = 0;
    virtual HRESULT PutPointNo(LONG v) = 0;
    virtual HRESULT PutX(double v) = 0;
    virtual HRESULT PutY(double v) = 0;
    virtual HRESULT PutZ(double v) = 0;
    virtual HRESULT PutActive(VARIANT_BOOL v) = 0;
    virtual HRESULT PutName(BSTR v) = 0;
    virtual HRESULT PutAccuracyXY(BSTR v) = 0;
    virtual HRESULT PutAccuracyZ(BSTR v) = 0;
    virtual HRESULT PutSurveyDate(VARIANT v) = 0;
    virtual HRESULT PutType(LONG v) = 0;
    virtual HRESULT PutOID(LONG v) = 0;
};
// SetRecord and BindRecord have the same signature, so calling one in place of the other compiles;
// read the implementation before choosing. There is no SetJob, which is why BindControlPoint below
// takes no job.
struct ITvControlPointRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvControlPointRecord;
    virtual HRESULT GetRecord(ControlPointRecord** record) = 0;
    virtual HRESULT SetRecord(ControlPointRecord* record) = 0;
    virtual HRESULT BindRecord(ControlPointRecord* record) = 0;
    virtual HRESULT GetLotPlan(BSTR* v) = 0;
    virtual HRESULT PutLotPlan(BSTR v) = 0;
    virtual HRESULT PutPointNoUnchecked(LONG v) = 0;
};

// Read-only: no method here changes an accuracy class. Which class the object shows is chosen
// through ITvAccuracyRecord.
struct ITvAccuracy : IUnknown {
    static constexpr const IID& iid = IID_ITvAccuracy;
    virtual HRESULT GetCategory(LONG* v) = 0;
    virtual HRESULT GetBrgSD(double* v) = 0;
    virtual HRESULT GetDistSD(double* v) = 0;
    virtual HRESULT GetPPM(double* v) = 0;
    virtual HRESULT GetDescription(BSTR* v) = 0;
    virtual HRESULT GetDefault(VARIANT_BOOL* v) = 0;
};
// Binds by category number and job instead of by record pointer, so both calls are needed to name
// a class, and there is no Bind function for accuracy among those at the end of this header.
struct ITvAccuracyRecord : IUnknown {
    static constexpr const IID& iid = IID_ITvAccuracyRecord;
    virtual HRESULT SetCategory(LONG category) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};

// ---- Enumerators ---------------------------------------------------------------

struct IEnumTvPoints : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvPoints;
    virtual HRESULT Reset() = 0;
    // One item per call, unlike the usual COM enumerator, whose Next takes a count, an array and a
    // fetched count. Generic enumerator helpers written for that shape do not fit.
    virtual HRESULT Next(ITvPoint** point) = 0;
};
struct IEnumTvPointsSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvPointsSetup;
    virtual HRESULT SetRecycle(VARIANT_BOOL recycle) = 0;
    // The envelope is typed as plain IUnknown, which keeps geometry headers out of this one. The
    // compiler therefore accepts any COM object, and the implementation has to query for the
    // interface it needs.
    virtual HRESULT SetFilterEnvelope(IUnknown* envelope) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};
struct IEnumTvPlans : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvPlans;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(ITvPlan** plan) = 0;
};
// Plans are narrowed by a LONG filter alone. There is no envelope and no recycle switch, so setup
// code shared with points or parcels cannot simply be reused.
struct IEnumTvPlansSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvPlansSetup;
    virtual HRESULT SetPlanFilter(LONG filter) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};
struct IEnumTvParcels : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvParcels;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(ITvParcel** parcel) = 0;
};
struct IEnumTvParcelsSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvParcelsSetup;
    virtual HRESULT SetRecycle(VARIANT_BOOL recycle) = 0;
    virtual HRESULT SetFilterEnvelope(IUnknown* envelope) = 0;
    // Declared before SetJob here but after it in IEnumTvLinesSetup, and the parameter is called
    // bits here and mode there. Do not assume that a value for one means the same to the other.
    virtual HRESULT SetJoinedFilter(LONG bits) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};
struct IEnumTvLines : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvLines;
    virtual HRESULT Reset() = 0;
    // Fills two pointers per step, the line and the parcel it comes with, so a loop has two
    // references to release on each pass.
    virtual HRESULT Next(ITvParcel** parcel, ITvLine** line) = 0;
};
struct IEnumTvLinesSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvLinesSetup;
    virtual HRESULT SetRecycle(VARIANT_BOOL recycle) = 0;
    virtual HRESULT SetFilterEnvelope(IUnknown* envelope) = 0;
    // Typed as IUnknown although a parcel is meant, so passing the wrong object is not caught at
    // compile time.
    virtual HRESULT SetParcel(IUnknown* parcel) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
    virtual HRESULT SetJoinedFilter(LONG mode) = 0;
};
struct IEnumTvControlPoint : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvControlPoint;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(ITvControlPoint** point) = 0;
};
struct IEnumTvControlPointSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvControlPointSetup;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};
struct IEnumTvLinePointLines : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvLinePointLines;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(ITvLinePoint** point) = 0;
};
struct IEnumTvLinePointLinesSetup : IUnknown {
    static constexpr const IID& iid = IID_IEnumTvLinePointLinesSetup;
    virtual HRESULT SetRecycle(VARIANT_BOOL recycle) = 0;
    virtual HRESULT SetFilterEnvelope(IUnknown* envelope) = 0;
    virtual HRESULT SetParcel(IUnknown* parcel) = 0;
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};

// ---- Creation ---------------------------------------------------------------------
// Each gives a new detached object (its main interface as IUnknown) with one
// reference; E_OUTOFMEMORY when it cannot be made.
HRESULT CreateTvPoint(IUnknown** out);
// The result is typed as IUnknown, so the caller queries for ITvLine, or for ITvLineRecord to bind
// it, and then releases this first reference.
HRESULT CreateTvLine(IUnknown** out);
HRESULT CreateTvLinePoint(IUnknown** out);
HRESULT CreateTvParcel(IUnknown** out);
HRESULT CreateTvPlan(IUnknown** out);
HRESULT CreateTvControlPoint(IUnknown** out);
HRESULT CreateTvAccuracy(IUnknown** out);
// Starts with no names. Query for ITvAttributeNamesFill to add them, then read them through
// ITvAttributeNames.
HRESULT CreateTvAttributeNames(IUnknown** out);
HRESULT CreateEnumTvPoints(IUnknown** out);
HRESULT CreateEnumTvPlans(IUnknown** out);
HRESULT CreateEnumTvParcels(IUnknown** out);
HRESULT CreateEnumTvLines(IUnknown** out);
HRESULT CreateEnumTvControlPoint(IUnknown** out);
HRESULT CreateEnumTvLinePointLines(IUnknown** out);

// Bound objects: a new object on the record and the job, *out with one
// reference (E_POINTER, E_FAIL when it cannot be made).
HRESULT BindPoint(CadastralJob* job, PointRecord* record, ITvPoint** out);
// The out pointer is already the typed interface, so no QueryInterface is needed before use,
// unlike with the Create functions.
HRESULT BindLine(CadastralJob* job, LineRecord* record, ITvLine** out);
HRESULT BindParcel(CadastralJob* job, ParcelRecord* record, ITvParcel** out);
HRESULT BindPlan(CadastralJob* job, PlanRecord* record, ITvPlan** out);
HRESULT BindControlPoint(ControlPointRecord* record, ITvControlPoint** out);

}  // namespace cadastral
