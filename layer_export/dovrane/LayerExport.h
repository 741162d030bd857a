// The layer export object's road: the dialog of the kind asked, the export
// engine that writes the output, the failure box, and the new layer offered
// to the map that the application's document shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/unknown.h"

namespace dovrane {

// The class made while an export runs, if a host registers it.
inline constexpr CLSID CLSID_ExportSession = {0x3518A906, 0x6529, 0x4EA0, {0xA2, 0x66, 0x2D, 0x66, 0xA9, 0xF2, 0x7C, 0xAB}};
// The host's error-text object; without it the thread's error information
// (or the code) is the text.
inline constexpr CLSID CLSID_HostErrorText = {0x8768D0C9, 0x2423, 0x11D3, {0x80, 0xB2, 0x00, 0xC0, 0x4F, 0x68, 0x62, 0x38}};
inline constexpr IID IID_IHostErrorText = {0x8768D0CA, 0x2423, 0x11D3, {0x80, 0xB2, 0x00, 0xC0, 0x4F, 0x68, 0x62, 0x38}};

struct IHostErrorText : IUnknown {
    static constexpr const IID& iid = IID_IHostErrorText;
    virtual HRESULT Text(HRESULT code, std::u16string& text) = 0;
};

// Exports the layer (an IGeostatLayer) as `kind` (1 vector, 2 raster) for
// the application (an IApplication, may be null). S_OK done; S_FALSE when
// the raster layer asked for could not be made from the output; E_ABORT
// cancelled (no message); E_INVALIDARG for another kind; the layer's
// failure unchanged when it has no analysis; otherwise the export's failure
// after the "Export has failed" box. `outputName` gets the written output's
// name (a raster's path).
HRESULT RunLayerExport(IUnknown* layer, std::int32_t kind, IUnknown* application, std::u16string& outputName);

// ZvSubsetDivider's road: the Create Subsets wizard over the feature layers
// of the map the application's document shows, then the division. S_OK when
// the wizard was cancelled, the division ran or was declined; S_FALSE when
// it failed (after the "Subset creation failure." box). `seed` 0 seeds the
// generator from the clock.
HRESULT RunCreateSubsets(IUnknown* application, std::uint64_t seed = 0);

// The failure box's text: "Export has failed", a line feed, and the
// geostatistics engine's text for the low 16 bits of a facility-4000 code,
// else the host's text for the code.
std::u16string ExportFailureMessage(HRESULT code);

}  // namespace dovrane
