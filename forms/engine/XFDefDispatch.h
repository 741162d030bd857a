// The engine object as hosts and script controls reach it: IDispatch over
// XFDef's interface table, names ignoring case.
#pragma once

#include "forms/engine/XFDef.h"
#include "platform/com/dispatch.h"

namespace forms {

// Dispids of the interface (table order).
inline constexpr DISPID kDispParent = 0x68030016, kDispXMLXPath = 0x68030015, kDispEnabled = 0x68030014,
                        kDispVisible = 0x68030013, kDispCaption = 0x68030012, kDispWidth = 0x6803000F,
                        kDispHeight = 0x6803000E, kDispLeft = 0x6803000D, kDispTop = 0x6803000C,
                        kDispApplyButton = 0x6803000B, kDispOutputXml = 0x6803000A, kDispInputXml = 0x68030009,
                        kDispXADef = 0x68030008, kDispXFDef = 0x68030007, kDispOKButtonCaption = 0x68030006,
                        kDispModeless = 0x68030005, kDispSaveOnOK = 0x68030004, kDispAllowPopups = 0x68030003,
                        kDispStatusId = 0x68030002, kDispStatusString = 0x68030001, kDispUpdatedXml = 0x68030000,
                        kDispSynchronizeUI = 0x60030017, kDispShow = 0x60030024, kDispValidate = 0x6003001F, kDispSave = 0x6003004A,
                        kDispCreateDefaultXml = 0x6003004E, kDispSetProperty = 0x6003005C, kDispGetProperty = 0x6003005D,
                        kDispXFDefGetControl = 0x60030079;

// The interface's identifier, and the earlier one hosts built against it
// still ask for: both reach the same table.
inline constexpr IID kIidXFDef = {0x0F0F3041, 0xBF50, 0x420C, {0x81, 0x20, 0x4A, 0xC0, 0x53, 0xB8, 0x22, 0xC5}};
inline constexpr IID kIidXFDefEarlier = {0x8A64CB02, 0xD25C, 0x482F, {0x9D, 0xCB, 0xE0, 0x0F, 0x9E, 0xBC, 0x97, 0xD0}};

// Serves the engine it is given (which must outlive it).
class XFDefObject final : public com::Dispatch<XFDefObject> {
public:
    static const com::DispatchTable& Table();
    explicit XFDefObject(XFDef& engine) : engine_(engine) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    XFDef& Engine() { return engine_; }

private:
    XFDef& engine_;
};

}  // namespace forms
