// The editor's snap environment: the snap agents in the order they are
// asked and the snap tolerance with its units.
#pragma once

#include "platform/com/ptr.h"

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
