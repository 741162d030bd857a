// The handheld extension of the host application: it keeps the check-out
// log and the get-data settings of the session (the edit form size also in
// the registry), and offers the check-in of a folder to automation.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/host/HostExtension.h"

inline constexpr CLSID CLSID_FennicExtension = {
    0x1536D839, 0x3CE3, 0x4400, {0x94, 0x03, 0x25, 0x40, 0xD2, 0x4E, 0x4E, 0x26}};
inline constexpr IID IID_IFennicExtension = {0xC30AABC9, 0xCBA3, 0x4B06, {0xA0, 0x88, 0x09, 0x34, 0x4A, 0xFE, 0xCA, 0xB2}};
inline constexpr IID IID_IFennicSettings = {0x45C36D0C, 0x057B, 0x4FB7, {0x9D, 0x85, 0xF3, 0x1A, 0xFE, 0xC8, 0x1A, 0xCC}};
inline constexpr IID IID_IFennicSettingsEdit = {
    0x8F1AFBFE, 0x5C15, 0x4912, {0xB7, 0x0E, 0x5D, 0x99, 0x64, 0xDE, 0xEB, 0x60}};
inline constexpr IID IID_IFennicTransfer = {0xD72F1FEC, 0x8CE9, 0x4D6B, {0x87, 0xFD, 0x16, 0xAF, 0x3D, 0x92, 0xB7, 0xD2}};
struct IFennicExtension : IUnknown {
    static constexpr const IID& iid = IID_IFennicExtension;
    // The check-out log (created and loaded on first request), one reference added.
    virtual HRESULT GetTransLog(IUnknown** log) = 0;
    virtual HRESULT WriteLayerFileBesideData(IUnknown* layer) = 0;
};

struct IFennicSettings : IUnknown {
    static constexpr const IID& iid = IID_IFennicSettings;
    virtual HRESULT GetFormSize(LONG* width, LONG* height) = 0;
    virtual HRESULT get_ExtentType(LONG* type) = 0;
    virtual HRESULT get_UseDefinitionQuery(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_VisibleFieldsOnly(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_OutputFolder(BSTR* folder) = 0;
    virtual HRESULT get_CreateMap(VARIANT_BOOL* value) = 0;
};

struct IFennicSettingsEdit : IUnknown {
    static constexpr const IID& iid = IID_IFennicSettingsEdit;
    virtual HRESULT PutFormSize(LONG width, LONG height) = 0;
    virtual HRESULT put_ExtentType(LONG type) = 0;
    virtual HRESULT put_UseDefinitionQuery(VARIANT_BOOL value) = 0;
    virtual HRESULT put_VisibleFieldsOnly(VARIANT_BOOL value) = 0;
    virtual HRESULT put_OutputFolder(BSTR folder) = 0;
    virtual HRESULT put_CreateMap(VARIANT_BOOL value) = 0;
};

struct IFennicTransfer : IUnknown {
    static constexpr const IID& iid = IID_IFennicTransfer;
    virtual HRESULT SetTransferFormSize(LONG width, LONG height) = 0;
    virtual HRESULT GetTransferFormSize(LONG* width, LONG* height) = 0;
    virtual HRESULT CreateDataTransfer(VARIANT_BOOL createMap, IUnknown* map, BSTR folder, IUnknown** transfer) = 0;
    // The check-in of one checked-out folder data set (its output name).
    virtual HRESULT CheckIn(IUnknown* outputName) = 0;
};

namespace handheld {

// The registry key of the stored form size (HKEY_CURRENT_USER), and its values.
inline constexpr const char16_t* kFennicSettingsKey = u"SOFTWARE\\Vosk\\Dorvane\\Fennic";
inline constexpr const char16_t* kFormSizeXValue = u"FormSizeX";
inline constexpr const char16_t* kFormSizeYValue = u"FormSizeY";

// The editor among the application's extensions (an IApplication), with
// one reference; null when it has none.
IUnknown* FindApplicationEditor(IUnknown* application);
// True when the object answers IApplication.
bool IsApplication(IUnknown* object);

// A new extension object (one reference).
HRESULT CreateFennicExtension(IUnknown** out);

}  // namespace handheld
