// The export library's module: its two COM classes, the layer export object
// and the subset divider, their object map and the bodies of the four
// exports over the shared module support.
#pragma once

#include <cstdint>
#include <string>

#include "comsupport/ComModule.h"
#include "layer_export/GeostatObjects.h"
#include "platform/com/unknown.h"

#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif

namespace dovrane {

inline constexpr CLSID CLSID_DovraneUI = {0x3FDE30A6, 0xC15C, 0x11D2, {0xAA, 0xF4, 0x00, 0xC0, 0x4F, 0xA3, 0x75, 0xFB}};
inline constexpr CLSID CLSID_ZvSubsetDivider = {
    0xD9736B10, 0xEBCD, 0x11D2, {0x8D, 0x07, 0x00, 0xC0, 0x4F, 0x5B, 0x87, 0xB2}};
// The export engine's class: what the layer export object names as its class.
inline constexpr const CLSID& CLSID_ExportEngine = layer_export::CLSID_GeostatExportEngine;
inline constexpr IID IID_ILayerExport = {0x10F40C54, 0xC15A, 0x11D2, {0xAA, 0xF4, 0x00, 0xC0, 0x4F, 0xA3, 0x75, 0xFB}};
inline constexpr IID IID_ISubsetDivider = {0x7F49D3E0, 0xEBCD, 0x11D2, {0x8D, 0x07, 0x00, 0xC0, 0x4F, 0x5B, 0x87, 0xB2}};
// Answered by every object of the module through a small companion object.
inline constexpr IID IID_ModuleCompanion = {0x9F9650F1, 0x5F49, 0x4041, {0xBA, 0x0F, 0xD1, 0x0B, 0xAF, 0xF1, 0xD7, 0xBC}};
inline constexpr GUID kDovraneTypeLibrary = {0xE3AB636F, 0x179C, 0x41AE, {0xAD, 0x09, 0xAE, 0x96, 0x5A, 0x79, 0xCC, 0xC1}};
inline constexpr const char16_t* kDovraneLibraryName = u"voskVarigramUI";

// Kinds of export.
inline constexpr std::int32_t kExportVector = 1, kExportRaster = 2;

struct ILayerExport : IUnknown {
    static constexpr const IID& iid = IID_ILayerExport;
    // Keeps the layer (one reference; the old one released). S_OK.
    virtual HRESULT SetLayer(IUnknown* layer) = 0;
    // E_PENDING before SetLayer; otherwise the export's result.
    virtual HRESULT Export(std::int32_t kind, IUnknown* application) = 0;
};

struct ISubsetDivider : IUnknown {
    static constexpr const IID& iid = IID_ISubsetDivider;
    virtual HRESULT CreateSubsets(IUnknown* application) = 0;
};

// The class name and class identifier operations of the module's objects.
struct IModuleObjectInfo {
    virtual std::u16string ClassName() const = 0;
    virtual CLSID ClassId() const = 0;

protected:
    ~IModuleObjectInfo() = default;
};

// New objects with one reference.
HRESULT CreateDovraneUI(IUnknown** out);
HRESULT CreateZvSubsetDivider(IUnknown** out);
// New objects inside the outer object (never null): *inner is the object's
// own IUnknown with one reference, which the outer object keeps; the
// objects' interfaces answer through the outer object.
HRESULT AggregateDovraneUI(IUnknown* outer, IUnknown** inner);
HRESULT AggregateZvSubsetDivider(IUnknown* outer, IUnknown** inner);

// The library's own module "Dovrane" (its dialogs and string table
// registered on first use).
inline constexpr const char16_t* kDovraneModuleName = u"Dovrane";
HINSTANCE DovraneOwnModule();

// The module of the process, made on first use.
comsupport::ComModule& DovraneModule();

HRESULT DovraneGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT DovraneCanUnloadNow();
HRESULT DovraneRegisterServer(const std::u16string& modulePath);
HRESULT DovraneUnregisterServer();

}  // namespace dovrane
