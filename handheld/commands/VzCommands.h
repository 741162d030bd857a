// The three commands of the handheld transfer and the toolbar that carries
// them, created by the host through the library's object map.
#pragma once

#include <functional>

#include "handheld/transfer/GetData.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"

namespace handheld {

inline constexpr CLSID CLSID_VzTransToolbar = {
    0xC377D597, 0xCE59, 0x4534, {0x8F, 0xD4, 0xAD, 0x01, 0xD6, 0xC1, 0x71, 0x54}};
inline constexpr CLSID CLSID_VzCheckinCommand = {
    0x5C963B87, 0xBEBA, 0x47BB, {0x90, 0xC5, 0x62, 0x47, 0x0F, 0xD8, 0xEB, 0x7F}};
inline constexpr CLSID CLSID_VzUndoCheckoutCommand = {
    0x6B9E8F2E, 0xE158, 0x4987, {0xBD, 0xFA, 0x90, 0x7D, 0x44, 0x12, 0x8E, 0x71}};
inline constexpr CLSID CLSID_VzCheckoutCommand = {
    0x0B955860, 0xA3AD, 0x466B, {0x95, 0x18, 0x42, 0x87, 0x62, 0x58, 0x3A, 0x03}};
inline constexpr CLSID CLSID_FennicExtension = {
    0x1536D839, 0x3CE3, 0x4400, {0x94, 0x03, 0x25, 0x40, 0xD2, 0x4E, 0x4E, 0x26}};

// What the commands take from parts of the library made elsewhere; each
// empty until that part fills it in.
struct CommandHooks {
    // The check-out log the handheld extension hands out (null for none).
    std::function<_com_ptr_t<IUnknown>(IUnknown* extension)> transLog;
    // The document's current map (null for none).
    std::function<hostcarto::Ref<hostcarto::IMap>(IUnknown* document)> currentMap;
    // The get-data wizard (the dialog by default): false when the user cancels.
    std::function<bool(const TransferContext&, GetDataChoices&)> wizard;
    // Shows the transfer report (status line and text).
    std::function<void(const std::u16string& status, const std::u16string& report)> showReport;
};
CommandHooks& Hooks();

// A group layer passes when a member does; any other layer when it is a
// feature or a raster layer.
bool IsTransferableLayer(const hostcarto::Ref<hostcarto::ILayer>& layer);

// The object map's creators; *out with one reference.
HRESULT CreateTransToolbar(IUnknown** out);
HRESULT CreateCheckinCommand(IUnknown** out);
HRESULT CreateUndoCheckoutCommand(IUnknown** out);
HRESULT CreateCheckoutCommand(IUnknown** out);

}  // namespace handheld
