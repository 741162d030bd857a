// The server of the deliverable Ptq: its one creatable class Ptq.XFDef and
// the entry points.
#pragma once

#include "forms/engine/XFDef.h"
#include "platform/com/server.h"

// The engine object behind a Ptq.XFDef, for the deliverable's own objects.
inline constexpr IID IID_IXFDefEngine = {0x7C41D2A0, 0x5E3B, 0x4F61, {0x9A, 0x0E, 0x3B, 0x52, 0xC8, 0x14, 0x6D, 0x21}};
struct IXFDefEngine : IUnknown {
    static constexpr const IID& iid = IID_IXFDefEngine;
    virtual forms::XFDef& Engine() = 0;
};

// Class and type library identifiers of Ptq.
inline constexpr CLSID CLSID_XFDef = {0x45B50515, 0xCBCD, 0x495D, {0xBF, 0xB9, 0x45, 0x5E, 0x03, 0x25, 0xAD, 0xD0}};
inline constexpr GUID LIBID_Ptq = {0x30F2D798, 0xFE0D, 0x411D, {0xB8, 0x60, 0xBE, 0x57, 0x5D, 0x40, 0xE2, 0xD1}};

namespace forms {
com::Server& PtqServer();
}

extern "C" {
HRESULT PtqGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT PtqCanUnloadNow();
HRESULT PtqRegisterServer();
HRESULT PtqUnregisterServer();
}
