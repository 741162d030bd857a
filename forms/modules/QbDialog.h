// The catalog browse dialog wrapper: one object per choice of data sets
// (the host's catalog browser) or of a spatial reference (the host's
// spatial-reference dialog). The host's dialogs are outside components
// made by class identifier; the interfaces below are what is asked of them.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "platform/ui/window.h"

namespace forms {

namespace qb {

// {EAB9CE2A-E777-11D1-AEE7-080009EC734B}
inline constexpr CLSID CLSID_BrowseDialog = {0xEAB9CE2A, 0xE777, 0x11D1, {0xAE, 0xE7, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x4B}};
// {B9EA9FD9-1AB7-11D3-9F55-00C04F6BC69E}
inline constexpr CLSID CLSID_DatasetFilter = {0xB9EA9FD9, 0x1AB7, 0x11D3, {0x9F, 0x55, 0x00, 0xC0, 0x4F, 0x6B, 0xC6, 0x9E}};
// {16688541-54C4-11D2-AAD3-00C04FA33A15}
inline constexpr CLSID CLSID_SpatialReferenceDialog = {
    0x16688541, 0x54C4, 0x11D2, {0xAA, 0xD3, 0x00, 0xC0, 0x4F, 0xA3, 0x3A, 0x15}};
// {7B5B7020-C4F6-11D1-BC92-0000F875BCCE}
inline constexpr CLSID CLSID_SpatialReferenceFactory = {
    0x7B5B7020, 0xC4F6, 0x11D1, {0xBC, 0x92, 0x00, 0x00, 0xF8, 0x75, 0xBC, 0xCE}};

struct ICatalogObject : IUnknown {
    // {BDBBB3EB-D0B2-11D1-AED9-080009EC734B}
    static constexpr IID iid = {0xBDBBB3EB, 0xD0B2, 0x11D1, {0xAE, 0xD9, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x4B}};
    virtual HRESULT Name(std::u16string* name) = 0;
    virtual HRESULT FullName(std::u16string* fullName) = 0;
    // S_OK with null at the top of the catalog.
    virtual HRESULT Parent(ICatalogObject** parent) = 0;
};

struct ICatalogObjects : IUnknown {
    // {BDBBB3EC-D0B2-11D1-AED9-080009EC734B}
    static constexpr IID iid = {0xBDBBB3EC, 0xD0B2, 0x11D1, {0xAE, 0xD9, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x4B}};
    // S_OK with null at the end.
    virtual HRESULT Next(ICatalogObject** object) = 0;
};

struct IBrowseFilters : IUnknown {
    // {41F5C02D-D9C8-11D3-A67D-0008C7D3AE8D}
    static constexpr IID iid = {0x41F5C02D, 0xD9C8, 0x11D3, {0xA6, 0x7D, 0x00, 0x08, 0xC7, 0xD3, 0xAE, 0x8D}};
    virtual HRESULT AddFilter(IUnknown* filter) = 0;
    virtual HRESULT SetDefaultFilter(IUnknown* filter) = 0;
};

struct IBrowseDialog : IUnknown {
    // {EAB9CE29-E777-11D1-AEE7-080009EC734B}
    static constexpr IID iid = {0xEAB9CE29, 0xE777, 0x11D1, {0xAE, 0xE7, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x4B}};
    virtual HRESULT SetAllowMultiSelect(bool allow) = 0;
    virtual HRESULT SetTitle(const std::u16string& title) = 0;
    virtual HRESULT SetStartingLocation(const std::u16string& location) = 0;
    virtual HRESULT DoModalOpen(HWND owner, ICatalogObjects** chosen, bool* confirmed) = 0;
    virtual HRESULT DoModalSave(HWND owner, bool* confirmed) = 0;
    virtual HRESULT FinalLocation(ICatalogObject** location) = 0;
    // The name the user typed (saving).
    virtual HRESULT Name(std::u16string* name) = 0;
};

struct IDatasetFilter : IUnknown {
    // {9E14BC46-19F4-11D3-9F55-00C04F6BC69E}
    static constexpr IID iid = {0x9E14BC46, 0x19F4, 0x11D3, {0x9F, 0x55, 0x00, 0xC0, 0x4F, 0x6B, 0xC6, 0x9E}};
};

struct ISpatialReferenceText : IUnknown {
    // {E78F2CD0-C9B2-11D1-BC93-0000F875BCCE}
    static constexpr IID iid = {0xE78F2CD0, 0xC9B2, 0x11D1, {0xBC, 0x93, 0x00, 0x00, 0xF8, 0x75, 0xBC, 0xCE}};
    virtual HRESULT ExportText(std::u16string* text) = 0;
};

struct ISpatialReferenceDialog : IUnknown {
    // {16688540-54C4-11D2-AAD3-00C04FA33A15}
    static constexpr IID iid = {0x16688540, 0x54C4, 0x11D2, {0xAA, 0xD3, 0x00, 0xC0, 0x4F, 0xA3, 0x3A, 0x15}};
    // Null *result when cancelled.
    virtual HRESULT DoModalCreate(bool option1, bool option2, bool option3, HWND owner,
                                  ISpatialReferenceText** result) = 0;
    virtual HRESULT DoModalEdit(ISpatialReferenceText* reference, long option1, long option2, long option3,
                                long option4, long option5, HWND owner, ISpatialReferenceText** result) = 0;
};

struct ISpatialReferenceFactory : IUnknown {
    // {6CD10B60-C4F6-11D1-BC92-0000F875BCCE}
    static constexpr IID iid = {0x6CD10B60, 0xC4F6, 0x11D1, {0xBC, 0x92, 0x00, 0x00, 0xF8, 0x75, 0xBC, 0xCE}};
    virtual HRESULT CreateFromText(const std::u16string& text, ISpatialReferenceText** reference) = 0;
};

}  // namespace qb

inline constexpr char16_t kQbFilterDatasets[] = u"QBFILTERDATASETS";
inline constexpr char16_t kQbFilterSpatialReferences[] = u"QBFILTERSPATIALREFERENCES";

class clsQbDialog {
public:
    const std::u16string& SelectedLocation() const { return selectedLocation_; }
    void LoadSRS(bool bSRS) { loadSrs_ = bSRS; }
    void SRSString(const std::u16string& sSRS);
    void NewSRSDialog(bool bNewSRSDialog) { newSrsDialog_ = bNewSRSDialog; }
    bool NewSRSDialog() const { return newSrsDialog_; }
    void StartingLocation(const std::u16string& szLocation);
    const std::u16string& StartingLocation() const { return startingLocation_; }
    void OpenMode(std::int32_t eMode) { openMode_ = eMode; }
    std::int32_t OpenMode() const { return openMode_; }
    // The host's install folder from the registry; empty when unknown.
    std::u16string TeldraIntallDir() const;
    // The choice, NUL-separated: full name, NUL, NUL; with multiple choice
    // folder, NUL, name 1, NUL, ..., NUL, NUL; saving: location and name
    // joined with one "\", NUL, NUL; a spatial reference: its text.
    const std::u16string& Selection() const { return selection_; }
    void Title(const std::u16string& szTitle) { title_ = szTitle; }
    void filter(const std::u16string& szFilter);
    const std::u16string& filter() const { return filter_; }
    void AllowMultiSelect(bool bAllowMultiSelect) { allowMultiSelect_ = bAllowMultiSelect; }
    bool AllowMultiSelect() const { return allowMultiSelect_; }
    // Whether the host's catalog browser can be made and is installed.
    bool IsSystemTeldra() const;
    // Shows the dialog the filter names; true when the user confirmed a
    // choice. Any error gives false, the properties as set before it.
    bool DoModalRun(HWND hParent);

private:
    bool RunDatasets(HWND owner);
    bool RunSpatialReference(HWND owner);

    std::u16string filter_, selection_, title_, selectedLocation_, startingLocation_, srsString_;
    bool allowMultiSelect_ = false, newSrsDialog_ = false, loadSrs_ = false;
    std::int32_t openMode_ = 0;
};

}  // namespace forms
