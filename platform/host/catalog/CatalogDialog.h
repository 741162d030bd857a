// The host's catalog browse dialog: a title, a button caption, the kinds of
// dataset offered (filter classes), then a choice of a dataset to open or of
// a location and a new name to save as. The stand-in runs the common file
// dialogs, so a choice is a modal call the responder answers with a path.
// The location of the last choice is kept as the user's last browse
// location (HKEY_CURRENT_USER "Software\Vosk\Lentory\Settings",
// "LastBrowseLocation").
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/com/unknown.h"

namespace hostcatalog {

// {EAB9CE2A-E777-11D1-AEE7-080009EC734B}
inline constexpr CLSID CLSID_CatalogDialog = {0xEAB9CE2A, 0xE777, 0x11D1, {0xAE, 0xE7, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x4B}};
inline constexpr IID IID_ICatalogDialog = {0x6B3C21D0, 0x7E4A, 0x4A55, {0x8B, 0x19, 0x2F, 0x47, 0x0C, 0x9E, 0x51, 0x01}};

// Filter classes: rasters, databases (Terrastores), feature datasets and
// tables, shapefiles, Terrastore feature classes.
inline constexpr CLSID CLSID_RasterFilter = {0x8F3AE05F, 0x63D6, 0x495A, {0xA8, 0xC2, 0xC1, 0x02, 0xC4, 0xD7, 0xFD, 0xF2}};
inline constexpr CLSID CLSID_DatabaseFilter = {0x402A9393, 0xE951, 0x11D3, {0xA6, 0x82, 0x00, 0x08, 0xC7, 0xD3, 0xAE, 0x8D}};
inline constexpr CLSID CLSID_DatasetFilter = {0x9E14BC45, 0x19F4, 0x11D3, {0x9F, 0x55, 0x00, 0xC0, 0x4F, 0x6B, 0xC6, 0x9E}};
inline constexpr CLSID CLSID_ShapefileFilter = {0x6B3C21D0, 0x7E4A, 0x4A55, {0x8B, 0x19, 0x2F, 0x47, 0x0C, 0x9E, 0x51, 0x02}};
inline constexpr CLSID CLSID_FeatureClassFilter = {
    0x6B3C21D0, 0x7E4A, 0x4A55, {0x8B, 0x19, 0x2F, 0x47, 0x0C, 0x9E, 0x51, 0x03}};

struct ICatalogDialog : IUnknown {
    static constexpr const IID& iid = IID_ICatalogDialog;
    virtual HRESULT SetTitle(const std::u16string& title) = 0;
    virtual HRESULT SetButtonCaption(const std::u16string& caption) = 0;
    virtual HRESULT SetAllowMultiSelect(bool allow) = 0;
    // E_INVALIDARG for a class that is no filter here. The default filter
    // is offered first.
    virtual HRESULT AddFilter(REFCLSID filter, bool isDefault) = 0;
    // S_OK with a choice, S_FALSE when cancelled. Open: an existing dataset;
    // save: a name in an existing location.
    virtual HRESULT DoModalOpen(HWND owner) = 0;
    virtual HRESULT DoModalSave(HWND owner) = 0;
    // The folder of the choice, in native form (a Terrastore for a feature
    // class inside it).
    virtual std::u16string FinalLocation() = 0;
    // The chosen or typed name, without its folder.
    virtual std::u16string Name() = 0;
};

// Adds the dialog's class to the process's class table (once).
void RegisterCatalogClasses();

}  // namespace hostcatalog

#pragma GCC visibility pop
