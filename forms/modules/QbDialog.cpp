/*
 * Shows one of two host dialogs made through COM and turns the answer into text that the caller
 * reads afterwards. The setters store the properties; DoModalRun then picks the data set browser
 * or the spatial reference dialog by the stored filter. Both paths work on local copies and write
 * selection_ and selectedLocation_ together just before they return true, so after a cancel or an
 * error the two still hold the earlier results. Interface pointers sit in Held objects, which
 * release them on each early return.
 */
#include "forms/modules/QbDialog.h"

#include <vector>

#include "forms/model/CmdBar.h"
#include "forms/modules/Common.h"
#include "forms/modules/Registry.h"
#include "forms/modules/Shell.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/win32/registry.h"

namespace forms {

namespace {

constexpr std::size_t kSrsTextLimit = 2048;
constexpr char16_t kNul = u'\0';

// A counted reference that releases what it holds.
template <class I>
struct Held {
    I* p = nullptr;
    Held() = default;
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    // Hands out the bare slot without releasing what it holds, so pass it only while the object is
    // empty.
    I** out() { return &p; }
    I* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Success with a null pointer also counts as failure, so callers may use the object after true
// without another test.
template <class I>
bool Create(REFCLSID clsid, Held<I>& object) {
    return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, reinterpret_cast<void**>(object.out()))) &&
           object;
}

// The folder text of a chosen object: its ancestors' names below the top
// of the catalog, each followed by "\" unless it ends in one.
bool FolderOf(qb::ICatalogObject* object, std::u16string& folder) {
    Held<qb::ICatalogObject> parent;
    if (FAILED(object->Parent(parent.out())) || !parent) return false;
    bool below = false;
    while (parent) {
        Held<qb::ICatalogObject> above;
        if (FAILED(parent->Parent(above.out()))) return false;
        if (!above) break;  // parent is the top of the catalog
        std::u16string name;
        if (FAILED(parent->Name(&name))) return false;
        if (name.empty() || name.back() != u'\\') name += u'\\';
        folder = name + folder;
        below = true;
        // Moves one level up: above now holds the old parent and releases it at the end of this
        // pass.
        std::swap(parent.p, above.p);
    }
    return below;
}

}  // namespace

void clsQbDialog::SRSString(const std::u16string& sSRS) { srsString_ = std::u16string(TrimBlanks(sSRS)); }
void clsQbDialog::StartingLocation(const std::u16string& szLocation) {
    startingLocation_ = std::u16string(TrimBlanks(szLocation));
}
// The filter is stored as a key because DoModalRun compares it exactly with the capitalized
// constants.
void clsQbDialog::filter(const std::u16string& szFilter) { filter_ = UpperKey(szFilter); }

std::u16string clsQbDialog::TeldraIntallDir() const {
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", u"InstallDir");
}

bool clsQbDialog::IsSystemTeldra() const {
    Held<qb::IBrowseDialog> dialog;
    return Create(qb::CLSID_BrowseDialog, dialog) && !TeldraIntallDir().empty();
}

// A filter that matches neither constant gives false and shows nothing.
bool clsQbDialog::DoModalRun(HWND hParent) {
    if (filter_ == kQbFilterDatasets) return RunDatasets(hParent);
    if (filter_ == kQbFilterSpatialReferences) return RunSpatialReference(hParent);
    return false;
}

bool clsQbDialog::RunDatasets(HWND owner) {
    Held<qb::IDatasetFilter> datasets;
    Held<qb::IBrowseDialog> dialog;
    Held<qb::IBrowseFilters> filters;
    // The filters interface is a second counted reference to the dialog object itself, so a filter
    // added through it acts on the dialog shown below.
    if (!Create(qb::CLSID_DatasetFilter, datasets) || !Create(qb::CLSID_BrowseDialog, dialog) ||
        FAILED(dialog->QueryInterface(qb::IBrowseFilters::iid, reinterpret_cast<void**>(filters.out()))) || !filters ||
        FAILED(filters->AddFilter(datasets.p)) || FAILED(filters->SetDefaultFilter(datasets.p)))
        return false;
    if (FAILED(dialog->SetTitle(title_))) return false;
    if (!startingLocation_.empty() && FAILED(dialog->SetStartingLocation(startingLocation_))) return false;
    if (FAILED(dialog->SetAllowMultiSelect(allowMultiSelect_))) return false;
    bool confirmed = false;
    Held<qb::ICatalogObjects> chosen;
    // Mode 0 opens; every other value saves.
    const bool opening = openMode_ == 0;
    if (FAILED(opening ? dialog->DoModalOpen(owner, chosen.out(), &confirmed) : dialog->DoModalSave(owner, &confirmed)) ||
        !confirmed)
        return false;
    Held<qb::ICatalogObject> location;
    std::u16string locationName;
    if (FAILED(dialog->FinalLocation(location.out())) || !location || FAILED(location->FullName(&locationName)))
        return false;
    // Saving never fills chosen, so this branch must come before the null test on it.
    if (!opening) {
        std::u16string name;
        if (FAILED(dialog->Name(&name))) return false;
        // One separator between location and name, never two.
        std::u16string joined = locationName;
        // "C:\data" and "roads" become "C:\data\roads"; "C:\" and "\roads" become "C:\roads". If
        // either part is empty, no separator is added.
        if (!joined.empty() && joined.back() != u'\\' && !name.empty() && name.front() != u'\\') joined += u'\\';
        if (!joined.empty() && joined.back() == u'\\' && !name.empty() && name.front() == u'\\') name.erase(0, 1);
        selectedLocation_ = locationName;
        selection_ = joined + name + kNul + kNul;
        return true;
    }
    if (!chosen) return false;
    std::vector<std::u16string> fullNames;
    std::u16string folder;
    for (bool first = true;; first = false) {
        Held<qb::ICatalogObject> object;
        if (FAILED(chosen->Next(object.out()))) return false;
        if (!object) break;
        // The folder comes from the first object alone and stands for the whole choice. It is
        // looked up for a single choice too, so a failure here ends either kind of run.
        if (first && !FolderOf(object.p, folder)) return false;
        std::u16string fullName;
        if (FAILED(object->FullName(&fullName))) return false;
        fullNames.push_back(fullName);
    }
    std::u16string selection;
    // With folder "C:\data\" and files a.shp and b.shp the text is "C:\data", NUL, "a.shp", NUL,
    // "b.shp", NUL, and the closing NUL added below.
    if (allowMultiSelect_) {
        if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
        if (!fullNames.empty()) {
            selection = folder + kNul;
            for (const std::u16string& f : fullNames) selection += GetDisplayFileName(f) + kNul;
        }
    } else {
        for (const std::u16string& f : fullNames) selection += f + kNul;
    }
    // An empty choice stays an empty text, without the closing NUL, and the run still returns
    // true.
    if (!selection.empty()) selection += kNul;
    selectedLocation_ = locationName;
    selection_ = selection;
    return true;
}

bool clsQbDialog::RunSpatialReference(HWND owner) {
    newSrsDialog_ = true;
    Held<qb::ISpatialReferenceDialog> dialog;
    if (!Create(qb::CLSID_SpatialReferenceDialog, dialog)) return false;
    Held<qb::ISpatialReferenceText> result;
    // Editing needs both a text and LoadSRS(true); otherwise the dialog starts a new reference.
    if (srsString_.empty() || !loadSrs_) {
        if (FAILED(dialog->DoModalCreate(false, false, false, owner, result.out()))) return false;
    } else {
        Held<qb::ISpatialReferenceFactory> factory;
        Held<qb::ISpatialReferenceText> given;
        if (!Create(qb::CLSID_SpatialReferenceFactory, factory) ||
            FAILED(factory->CreateFromText(srsString_, given.out())) || !given ||
            FAILED(dialog->DoModalEdit(given.p, 0, 0, 0, 0, 0, owner, result.out())))
            return false;
    }
    if (!result) return false;
    std::u16string text;
    if (FAILED(result->ExportText(&text))) return false;
    // Keeps at most 2048 UTF-16 units and ends at the first NUL. Unlike a data set choice, this
    // text gets no closing NULs.
    if (text.size() > kSrsTextLimit) text.resize(kSrsTextLimit);
    if (const std::size_t nul = text.find(kNul); nul != std::u16string::npos) text.resize(nul);
    selection_ = text;
    // A spatial reference has no folder, so the location is a fixed one.
    selectedLocation_ = u"C:\\";
    return true;
}

}  // namespace forms
