// The COM interfaces of the cadastral engine's server: the extension and the
// packet's interfaces built so far, in their method order.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace cadastral {

inline constexpr GUID kTypeLibrary = {0x65376B1F, 0x0CC4, 0x4AF1, {0x8A, 0x7A, 0x1C, 0x23, 0x21, 0xAA, 0x9C, 0xAD}};
inline constexpr IID IID_ICadastralExtension = {0x4ED87507, 0x856E, 0x4578, {0xA8, 0xB3, 0xB5, 0x49, 0xF9, 0xBD, 0x5A, 0x90}};
inline constexpr IID IID_ICadastralPacket = {0x5018F1CB, 0x00DC, 0x4BE4, {0xA0, 0x84, 0x4A, 0xD0, 0xE5, 0xBC, 0x9A, 0x21}};
inline constexpr IID IID_ICadastralAdjustment = {0x1D48D982, 0x36AD, 0x4BDB, {0xA2, 0x6E, 0xFD, 0x14, 0x37, 0x97, 0xA6, 0xC3}};
inline constexpr IID IID_ICadastralDisplay = {0xAAF3F30F, 0xB043, 0x4F78, {0xBF, 0x49, 0x24, 0x94, 0xF7, 0xDF, 0xB4, 0xE2}};
inline constexpr IID IID_ICadastralEditMode = {0xE0A9F3A1, 0x41FD, 0x4C0A, {0x83, 0x6B, 0x3D, 0xE6, 0x4F, 0x41, 0xD2, 0x32}};

// Engine results of the packet.
inline constexpr HRESULT kReadFailed = static_cast<HRESULT>(0x80040104L);
inline constexpr HRESULT kWriteFailed = static_cast<HRESULT>(0x80040105L);

struct ICadastralPacket : IUnknown {
    static constexpr const IID& iid = IID_ICadastralPacket;
    virtual HRESULT AppendFile(BSTR path, VARIANT_BOOL keepNewParcels, VARIANT_BOOL readControl, VARIANT_BOOL readText,
                               BSTR* error) = 0;
    virtual HRESULT OpenFile(BSTR path, BSTR* error) = 0;
    virtual HRESULT OpenFromObject(IUnknown* source, BSTR* error) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT SaveFile(BSTR path) = 0;
    virtual HRESULT SaveToObject(IUnknown* target) = 0;
    virtual HRESULT Reserved(VARIANT a, VARIANT b) = 0;
    virtual HRESULT GetModified(VARIANT_BOOL* modified) = 0;
    virtual HRESULT PutModified(VARIANT_BOOL modified) = 0;
    virtual HRESULT GetSpatialReference(IUnknown** reference) = 0;
    virtual HRESULT GetFunctions(IUnknown** functions) = 0;
};

struct ICadastralAdjustment : IUnknown {
    static constexpr const IID& iid = IID_ICadastralAdjustment;
    virtual HRESULT GetAngleTolerance(double* v) = 0;
    virtual HRESULT GetDistanceTolerance(double* v) = 0;
    virtual HRESULT GetLinePointTolerance(double* v) = 0;
    virtual HRESULT GetClosePointTolerance(double* v) = 0;
    virtual HRESULT GetForceLinePoints(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetForceLinePointTolerance(double* v) = 0;
    virtual HRESULT GetForceStraightLines(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetStraightLineTolerance(double* v) = 0;
    virtual HRESULT GetStraightLineAngle(double* v) = 0;
    virtual HRESULT GetUseDependentData(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetListingLevel(LONG* v) = 0;
    virtual HRESULT GetMessageObject(LONG ordinal, VARIANT* value) = 0;
    virtual HRESULT PutAngleTolerance(double v) = 0;
    virtual HRESULT PutDistanceTolerance(double v) = 0;
    virtual HRESULT PutLinePointTolerance(double v) = 0;
    virtual HRESULT PutClosePointTolerance(double v) = 0;
    virtual HRESULT PutForceLinePoints(VARIANT_BOOL v) = 0;
    virtual HRESULT PutForceLinePointTolerance(double v) = 0;
    virtual HRESULT PutForceStraightLines(VARIANT_BOOL v) = 0;
    virtual HRESULT PutStraightLineTolerance(double v) = 0;
    virtual HRESULT PutStraightLineAngle(double v) = 0;
    virtual HRESULT PutUseDependentData(VARIANT_BOOL v) = 0;
    virtual HRESULT PutListingLevel(LONG v) = 0;
    virtual HRESULT PutLinesPerPage(LONG v) = 0;
    virtual HRESULT PutCompanyName(BSTR name) = 0;
    virtual HRESULT Adjust(VARIANT_BOOL holdBoundary, BSTR listingPath, IUnknown* progress, LONG distanceUnits,
                           LONG directionFormat, LONG areaUnits, BSTR* messages) = 0;
    virtual HRESULT AcceptAdjustment() = 0;
    virtual HRESULT RejectAdjustment() = 0;
};

struct ICadastralDisplay : IUnknown {
    static constexpr const IID& iid = IID_ICadastralDisplay;
    virtual HRESULT GetDisplaySwitch1(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch2(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch3(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch4(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch5(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch6(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch7(VARIANT_BOOL* v) = 0;
    virtual HRESULT GetDisplaySwitch8(VARIANT_BOOL* v) = 0;
    virtual HRESULT PutDisplaySwitch1(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch2(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch3(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch4(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch5(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch6(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch7(VARIANT_BOOL v) = 0;
    virtual HRESULT PutDisplaySwitch8(VARIANT_BOOL v) = 0;
    virtual HRESULT ApplyDisplayFilter() = 0;
};

struct ICadastralEditMode : IUnknown {
    static constexpr const IID& iid = IID_ICadastralEditMode;
    virtual HRESULT SetLinkedObjectValues(LONG minimum, LONG maximum) = 0;
    virtual HRESULT SetLinkedObjectValue(LONG value) = 0;
    virtual HRESULT QueryContinue(VARIANT_BOOL* goOn) = 0;
    virtual HRESULT GetEditMode(LONG* mode) = 0;
    virtual HRESULT PutEditMode(LONG mode) = 0;
};

struct ICadastralExtension : IUnknown {
    static constexpr const IID& iid = IID_ICadastralExtension;
    virtual HRESULT Reserved(VARIANT a, VARIANT b) = 0;
    virtual HRESULT GetMainPacket(ICadastralPacket** packet) = 0;
    virtual HRESULT GetEditPacket(ICadastralPacket** packet) = 0;
    virtual HRESULT GetNameAndVersion(double* version, BSTR* name) = 0;
    virtual HRESULT CreatePacket(ICadastralPacket** packet) = 0;
    virtual HRESULT GetQuadrantBearings(LONG* on) = 0;
    virtual HRESULT SetQuadrantBearings(LONG value) = 0;
};

}  // namespace cadastral
