// The scriptable transfer of single layers into a handheld folder, made by
// the extension: copies and check-outs of feature layers, raster layers,
// and at the end the handheld map file of what was written.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_FennicDataTransfer = {
    0xC6CD108B, 0x52FA, 0x4A42, {0x86, 0xEC, 0xA9, 0xA1, 0x23, 0x5D, 0x15, 0x1B}};
inline constexpr IID IID_IFennicDataTransfer = {
    0x228E02E9, 0xFD60, 0x4F2F, {0xA5, 0x4F, 0xAC, 0xE1, 0x4A, 0x7A, 0x68, 0xB3}};
inline constexpr IID IID_IFennicDataTransferInit = {
    0xABB7279E, 0x3D6A, 0x4055, {0xAD, 0x6B, 0xFF, 0x97, 0x3B, 0xE0, 0xA8, 0x6E}};

struct IFennicDataTransfer : IUnknown {
    static constexpr const IID& iid = IID_IFennicDataTransfer;
    virtual HRESULT ExportFeatureLayer(IUnknown* layer, IUnknown* queryFilter, IUnknown* selection,
                                       VARIANT_BOOL visibleFieldsOnly, VARIANT_BOOL forms, BSTR fieldOrder,
                                       BSTR* result) = 0;
    virtual HRESULT CheckOutFeatureLayer(IUnknown* layer, IUnknown* queryFilter, IUnknown* selection,
                                         VARIANT_BOOL visibleFieldsOnly, VARIANT_BOOL schemaOnly, BSTR checkoutName,
                                         BSTR fieldOrder, BSTR* result) = 0;
    // extent: a host geometry whose envelope limits the raster, or null.
    virtual HRESULT ExportRasterLayer(IUnknown* layer, IUnknown* extent, BSTR* result) = 0;
    virtual HRESULT Finish() = 0;
};

struct IFennicDataTransferInit : IUnknown {
    static constexpr const IID& iid = IID_IFennicDataTransferInit;
    virtual HRESULT Initialize(IUnknown* log, LONG formWidth, LONG formHeight, VARIANT_BOOL createMap, IUnknown* map,
                               BSTR folder) = 0;
};

namespace handheld {

// Failures raised to automation (error info with the string-table text).
inline constexpr HRESULT kTransferAlreadyDone = static_cast<HRESULT>(0x80040102);   // 2082
inline constexpr HRESULT kTransferOutsideExtent = static_cast<HRESULT>(0x80040104); // 2084
inline constexpr HRESULT kTransferOtherReference = static_cast<HRESULT>(0x80040106); // 2086

// A new transfer object (one reference), not yet initialised.
HRESULT CreateFennicDataTransfer(IUnknown** out);

}  // namespace handheld
