// The editor's snap environment: the snap agents in the order they are
// asked and the snap tolerance with its units.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/win32/rect.h"

inline constexpr GUID IID_IHostSnapEnvironment = {0x99305F46, 0xEF10, 0x11D0, {0xAA, 0xCA, 0x00, 0x00, 0xF8, 0x04, 0xEB, 0x00}};
inline constexpr GUID IID_IHostSnapAgent = {0x2866E6B3, 0xC00B, 0x11D0, {0x80, 0x2B, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
// The component category of the host's snap agents.
inline constexpr GUID CATID_HostSnapAgents = {0x5844F9F6, 0xDC03, 0x11D2, {0x9F, 0x26, 0x00, 0xC0, 0x4F, 0x6B, 0xC9, 0x79}};

namespace host {
// Units of the snap tolerance.
enum SnapToleranceUnits : LONG { kSnapPixels = 0, kSnapMapUnits = 1 };
}  // namespace host

struct IHostSnapAgent : IUnknown {
    static constexpr const IID& iid = IID_IHostSnapAgent;
    virtual HRESULT get_Name(BSTR* name) = 0;  // 3
};

struct IHostSnapEnvironment : IUnknown {
    static constexpr const IID& iid = IID_IHostSnapEnvironment;
    virtual HRESULT put_SnapToleranceUnits(LONG units) = 0;   // 3
    virtual HRESULT get_SnapToleranceUnits(LONG* units) = 0;  // 4
    virtual HRESULT put_SnapTolerance(double tolerance) = 0;  // 5
    virtual HRESULT get_SnapTolerance(double* tolerance) = 0; // 6
    virtual HRESULT ClearSnapAgents() = 0;                    // 7
    virtual HRESULT get_SnapAgentCount(LONG* count) = 0;      // 8
    // Agent index with one reference added; E_INVALIDARG out of range.
    virtual HRESULT get_SnapAgent(LONG index, IUnknown** agent) = 0;  // 9
    virtual HRESULT RemoveSnapAgent(LONG index) = 0;                 // 10
    virtual HRESULT Reserved11() = 0;                                // 11
    // Appends an agent (asked last).
    virtual HRESULT AddSnapAgent(IUnknown* agent) = 0;               // 12
};

// {2866E6B4-C00B-11D0-802B-0000F8037368}
inline constexpr GUID IID_IHostFeatureSnapAgent = {0x2866E6B4, 0xC00B, 0x11D0, {0x80, 0x2B, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
// No identifiers are given for the feature cache, the feature layer's
// class slot and the display transformation; these are the stand-in's.
inline constexpr GUID IID_IHostFeatureCache = {0x7C2E5B1F, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
inline constexpr GUID IID_IHostDisplayTransformation = {0x7C2E5B1E, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

#define HOST_SNAP_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

// The features of one class near a point, kept by a feature snap agent so
// that snaps close to each other read the class once.
struct IHostFeatureCache : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureCache;
    // Empties the cache and makes it cover the square of side size around
    // the point.
    virtual HRESULT Initialize(IHostPoint* point, double size) = 0;   // 3
    // Adds the class's features that meet the covered square.
    virtual HRESULT AddFeatures(IUnknown* featureClass) = 0;          // 4
    virtual HRESULT Contains(IHostPoint* point, VARIANT_BOOL* inside) = 0;  // 5
    virtual HRESULT get_Count(LONG* count) = 0;                       // 6
    // Feature i (as IHostFeature) with one reference.
    virtual HRESULT get_Feature(LONG i, IUnknown** feature) = 0;      // 7
};

// A snap agent of one feature class: which parts of a shape it snaps to
// (1 vertices, 4 segments, 16 end points) and its feature cache.
struct IHostFeatureSnapAgent : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureSnapAgent;
    HOST_SNAP_RESERVED(3) HOST_SNAP_RESERVED(4) HOST_SNAP_RESERVED(5)
    virtual HRESULT get_FeatureClass(IUnknown** featureClass) = 0;      // 6
    HOST_SNAP_RESERVED(7)
    virtual HRESULT get_HitType(LONG* types) = 0;                       // 8
    virtual HRESULT get_FeatureCache(IHostFeatureCache** cache) = 0;    // 9
};

// A feature layer: slot 21 its feature class.
struct IHostFeatureLayerClass : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureLayer;
    HOST_SNAP_RESERVED(3) HOST_SNAP_RESERVED(4) HOST_SNAP_RESERVED(5) HOST_SNAP_RESERVED(6) HOST_SNAP_RESERVED(7)
    HOST_SNAP_RESERVED(8) HOST_SNAP_RESERVED(9) HOST_SNAP_RESERVED(10) HOST_SNAP_RESERVED(11) HOST_SNAP_RESERVED(12)
    HOST_SNAP_RESERVED(13) HOST_SNAP_RESERVED(14) HOST_SNAP_RESERVED(15) HOST_SNAP_RESERVED(16) HOST_SNAP_RESERVED(17)
    HOST_SNAP_RESERVED(18) HOST_SNAP_RESERVED(19) HOST_SNAP_RESERVED(20)
    virtual HRESULT get_FeatureClass(IUnknown** featureClass) = 0;  // 21
};

struct HostMapPoint {
    double x = 0, y = 0;
};
// Converts device points of a display to map points and back.
inline constexpr LONG kHostTransformToMap = 6;
struct IHostDisplayTransformation : IUnknown {
    static constexpr const IID& iid = IID_IHostDisplayTransformation;
    HOST_SNAP_RESERVED(3) HOST_SNAP_RESERVED(4) HOST_SNAP_RESERVED(5) HOST_SNAP_RESERVED(6) HOST_SNAP_RESERVED(7)
    HOST_SNAP_RESERVED(8) HOST_SNAP_RESERVED(9) HOST_SNAP_RESERVED(10) HOST_SNAP_RESERVED(11) HOST_SNAP_RESERVED(12)
    HOST_SNAP_RESERVED(13) HOST_SNAP_RESERVED(14) HOST_SNAP_RESERVED(15) HOST_SNAP_RESERVED(16) HOST_SNAP_RESERVED(17)
    HOST_SNAP_RESERVED(18) HOST_SNAP_RESERVED(19) HOST_SNAP_RESERVED(20) HOST_SNAP_RESERVED(21) HOST_SNAP_RESERVED(22)
    HOST_SNAP_RESERVED(23) HOST_SNAP_RESERVED(24) HOST_SNAP_RESERVED(25) HOST_SNAP_RESERVED(26) HOST_SNAP_RESERVED(27)
    HOST_SNAP_RESERVED(28) HOST_SNAP_RESERVED(29) HOST_SNAP_RESERVED(30) HOST_SNAP_RESERVED(31) HOST_SNAP_RESERVED(32)
    HOST_SNAP_RESERVED(33) HOST_SNAP_RESERVED(34) HOST_SNAP_RESERVED(35)
    // With kHostTransformToMap: the device points' map positions.
    virtual HRESULT TransformCoords(HostMapPoint* mapPoints, POINT* devicePoints, LONG count, LONG option) = 0;  // 36
};

#undef HOST_SNAP_RESERVED
