// The catalog browse dialog wrapper against fake host dialogs registered
// under the host's class identifiers: they record what they were asked
// and return scripted choices.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "forms/modules/QbDialog.h"
#include "platform/com/classes.h"

namespace forms {
namespace {

using namespace qb;

// Each object holds a reference on its parent for its whole life, so a caller that keeps only a
// file can still climb to its folder and on to the top. The private destructor rules out stack
// objects and a plain delete: an object goes away through Release.
class FakeObject final : public com::Object<ICatalogObject> {
public:
    FakeObject(std::u16string name, std::u16string fullName, FakeObject* parent)
        : name_(std::move(name)), full_(std::move(fullName)), parent_(parent) {
        if (parent_) parent_->AddRef();
    }
    HRESULT Name(std::u16string* n) override { return *n = name_, S_OK; }
    HRESULT FullName(std::u16string* n) override { return *n = full_, S_OK; }
    // The caller receives its own reference and has to release it. The top of the tree answers
    // null together with S_OK, so the end of the climb is the null, not an error code.
    HRESULT Parent(ICatalogObject** p) override {
        *p = parent_;
        if (parent_) parent_->AddRef();
        return S_OK;
    }

private:
    ~FakeObject() override {
        if (parent_) parent_->Release();
    }
    std::u16string name_, full_;
    FakeObject* parent_;
};

// Takes over the one reference that each object was created with: the constructor adds none, and
// the destructor releases each object once. Whoever passes objects in must not release them as
// well.
class FakeObjects final : public com::Object<ICatalogObjects> {
public:
    explicit FakeObjects(std::vector<FakeObject*> objects) : objects_(std::move(objects)) {}
    // Hands out the objects in order, each with a fresh reference for the caller. After the last
    // one it answers null with S_OK on every further call, and at_ never goes back, so a list can
    // be read once.
    HRESULT Next(ICatalogObject** o) override {
        *o = at_ < objects_.size() ? objects_[at_++] : nullptr;
        if (*o) (*o)->AddRef();
        return S_OK;
    }

private:
    ~FakeObjects() override {
        for (FakeObject* o : objects_) o->Release();
    }
    std::vector<FakeObject*> objects_;
    std::size_t at_ = 0;
};

// What the fakes were asked and what they answer.
struct Script {
    // Answers.
    bool confirm = true;
    // The folder part must not be empty, because DoModalOpen looks at its last character.
    std::vector<std::pair<std::u16string, std::u16string>> chosen;  // folder full name, object name
    std::u16string location = u"C:\\data", typedName;
    std::optional<std::u16string> srsResult;  // none: cancelled
    // Record.
    int dialogsMade = 0;
    std::u16string title, start, created;
    bool multi = false, defaultIsDataset = false, saved = false, edited = false;
    std::u16string factoryText;
};
// The class table creates the fakes without arguments, so they reach the running test's script
// through this pointer. FakeHost sets it and clears it, which allows only one FakeHost at a time.
Script* g_script = nullptr;

// The catalog: top <- "C:\" <- "data" (full names C:\ and C:\data).
struct Catalog {
    // Members are initialised in the order of declaration, and each folder needs its parent to
    // exist already. Keep top before drive and drive before data.
    FakeObject* top = new FakeObject(u"Catalog", u"", nullptr);
    FakeObject* drive = new FakeObject(u"C:\\", u"C:\\", top);
    FakeObject* data = new FakeObject(u"data", u"C:\\data", drive);
    ~Catalog() {
        // This gives back only the catalog's own references. A chosen object that is still held
        // elsewhere keeps its folder chain alive through its parent reference.
        data->Release();
        drive->Release();
        top->Release();
    }
    // A full name other than "C:\" and the empty text falls through to data, so a new folder in a
    // test needs its own branch here.
    FakeObject* Folder(const std::u16string& full) { return full == u"C:\\" ? drive : full == u"" ? top : data; }
};

// Carries no behaviour: it exists so that a query for IDatasetFilter succeeds on it, which is what
// SetDefaultFilter records.
class FakeFilter final : public com::Object<IDatasetFilter> {};

class FakeBrowse final : public com::Object<IBrowseDialog, IBrowseFilters> {
public:
    HRESULT SetAllowMultiSelect(bool a) override { return g_script->multi = a, S_OK; }
    HRESULT SetTitle(const std::u16string& t) override { return g_script->title = t, S_OK; }
    HRESULT SetStartingLocation(const std::u16string& l) override { return g_script->start = l, S_OK; }
    HRESULT AddFilter(IUnknown*) override { return S_OK; }
    HRESULT SetDefaultFilter(IUnknown* f) override {
        IDatasetFilter* d = nullptr;
        // The query tells the kind of filter without knowing its class. On success it also yields
        // a reference, which has to be released below.
        g_script->defaultIsDataset = SUCCEEDED(f->QueryInterface(IDatasetFilter::iid, reinterpret_cast<void**>(&d)));
        if (d) d->Release();
        return S_OK;
    }
    // Fills the list even when the script says cancelled, so a test can prove that the wrapper
    // looks at confirmed first. Full names get a separator only where the folder lacks one:
    // "C:\data" and "roads.shp" give "C:\data\roads.shp", while "C:\" and "top.shp" give
    // "C:\top.shp".
    HRESULT DoModalOpen(HWND, ICatalogObjects** chosen, bool* confirmed) override {
        *confirmed = g_script->confirm;
        std::vector<FakeObject*> objects;
        for (const auto& [folder, name] : g_script->chosen)
            objects.push_back(new FakeObject(name, folder + (folder.back() == u'\\' ? u"" : u"\\") + name,
                                             catalog_.Folder(folder)));
        *chosen = new FakeObjects(std::move(objects));
        return S_OK;
    }
    HRESULT DoModalSave(HWND, bool* confirmed) override {
        g_script->saved = true;
        *confirmed = g_script->confirm;
        return S_OK;
    }
    // The location comes from the script alone and is independent of the chosen objects. The
    // caller owns the returned reference.
    HRESULT FinalLocation(ICatalogObject** l) override {
        *l = new FakeObject(u"", g_script->location, nullptr);
        return S_OK;
    }
    HRESULT Name(std::u16string* n) override { return *n = g_script->typedName, S_OK; }

private:
    Catalog catalog_;
};

class FakeSrs final : public com::Object<ISpatialReferenceText> {
public:
    explicit FakeSrs(std::u16string text) : text_(std::move(text)) {}
    HRESULT ExportText(std::u16string* t) override { return *t = text_, S_OK; }
    std::u16string text_;
};

// One class plays both the dialog and the factory, and FakeHost registers it under both
// identifiers.
class FakeSrsDialog final : public com::Object<ISpatialReferenceDialog, ISpatialReferenceFactory> {
public:
    // Cancelling is a null result with S_OK, not a failure code, so the wrapper has to test the
    // pointer as well.
    HRESULT DoModalCreate(bool, bool, bool, HWND, ISpatialReferenceText** r) override {
        *r = g_script->srsResult ? new FakeSrs(*g_script->srsResult) : nullptr;
        return S_OK;
    }
    HRESULT DoModalEdit(ISpatialReferenceText* given, long, long, long, long, long, HWND,
                        ISpatialReferenceText** r) override {
        g_script->edited = true;
        // Stores the text of the object that the wrapper passed in, so the test can see what the
        // wrapper had the factory load. The answer itself then follows the same script as a new
        // reference.
        given->ExportText(&g_script->factoryText);
        return DoModalCreate(false, false, false, nullptr, r);
    }
    HRESULT CreateFromText(const std::u16string& text, ISpatialReferenceText** r) override {
        *r = new FakeSrs(text);
        return S_OK;
    }
};

// The fakes in the class table for the test's time.
struct FakeHost {
    Script script;
    // With browser false the browse class stays unregistered, which stands for a machine without
    // the catalog browser.
    explicit FakeHost(bool browser = true) {
        g_script = &script;
        if (browser) {
            EXPECT_TRUE(com::RegisterClass(CLSID_BrowseDialog, u"", [](IUnknown** out) {
                // Browse dialogs and spatial reference objects are counted, dataset filters are
                // not. A count of 0 therefore means that no dialog was created.
                ++g_script->dialogsMade;
                *out = (new FakeBrowse)->Identity();
                return S_OK;
            }));
        }
        EXPECT_TRUE(com::RegisterClass(CLSID_DatasetFilter, u"", [](IUnknown** out) {
            *out = (new FakeFilter)->Identity();
            return S_OK;
        }));
        for (const CLSID* c : {&CLSID_SpatialReferenceDialog, &CLSID_SpatialReferenceFactory})
            EXPECT_TRUE(com::RegisterClass(*c, u"", [](IUnknown** out) {
                ++g_script->dialogsMade;
                *out = (new FakeSrsDialog)->Identity();
                return S_OK;
            }));
    }
    ~FakeHost() {
        for (const CLSID* c : {&CLSID_BrowseDialog, &CLSID_DatasetFilter, &CLSID_SpatialReferenceDialog,
                               &CLSID_SpatialReferenceFactory})
            com::UnregisterClass(*c);
        g_script = nullptr;
    }
};

// Built from a count and a character, because a u"\0" literal converted to a string would end at
// the NUL and come out empty.
const std::u16string N(1, u'\0');

// Runs the open dialog for each output format. Without multiple choice the selection is a list of
// full paths; with it, the folder comes first and then the bare names. A NUL stands between the
// parts and two NULs close the list. A root folder loses its backslash: "C:\" with "top.shp" gives
// "C:", NUL, "top.shp", NUL, NUL.
TEST(FormsQbDialog, DatasetChoicesInTheirFormats) {
    struct Case {
        const char16_t* filter;
        bool multi;
        std::vector<std::pair<std::u16string, std::u16string>> chosen;
        std::u16string selection;
    };
    const Case cases[] = {
        {u"qbFilterDatasets", false, {{u"C:\\data", u"roads.shp"}}, u"C:\\data\\roads.shp" + N + N},
        // One object with multiple choice: still folder, name.
        {u"QBFILTERDATASETS", true, {{u"C:\\data", u"roads.shp"}}, u"C:\\data" + N + u"roads.shp" + N + N},
        {u"QBFILTERDATASETS", true, {{u"C:\\data", u"a.shp"}, {u"C:\\data", u"b"}, {u"C:\\data", u"c.dbf"}},
         u"C:\\data" + N + u"a.shp" + N + u"b" + N + u"c.dbf" + N + N},
        {u"QBFILTERDATASETS", false, {{u"C:\\data", u"a.shp"}, {u"C:\\data", u"b"}},
         u"C:\\data\\a.shp" + N + u"C:\\data\\b" + N + N},
        {u"QBFILTERDATASETS", true, {{u"C:\\", u"top.shp"}}, u"C:" + N + u"top.shp" + N + N},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.script.chosen = c.chosen;
        // Declared after host and so destroyed before it, while the fake classes and the script
        // still exist.
        clsQbDialog d;
        d.filter(c.filter);
        d.Title(u" Select file");
        // The spaces around the location are dropped before it reaches the dialog, while the title
        // keeps its leading space. The checks below hold both.
        d.StartingLocation(u"  C:\\data ");
        d.AllowMultiSelect(c.multi);
        ASSERT_TRUE(d.DoModalRun(nullptr));
        EXPECT_EQ(d.Selection(), c.selection);
        // Also true for the last row, whose file lies in "C:\": the location is the one
        // FinalLocation reports, not the folder of the choice.
        EXPECT_EQ(d.SelectedLocation(), u"C:\\data");
        EXPECT_EQ(host.script.title, u" Select file");
        EXPECT_EQ(host.script.start, u"C:\\data");
        EXPECT_EQ(host.script.multi, c.multi);
        EXPECT_TRUE(host.script.defaultIsDataset);
    }
}

// Saving joins location and typed name with exactly one separator.
TEST(FormsQbDialog, SavePathHasOneSeparator) {
    struct Case {
        const char16_t* location;
        const char16_t* name;
        std::u16string path;
    } cases[] = {
        {u"C:\\data", u"out.shp", u"C:\\data\\out.shp"},
        {u"C:\\", u"out.shp", u"C:\\out.shp"},
        {u"C:\\data\\", u"\\out.shp", u"C:\\data\\out.shp"},
        {u"C:\\data", u"\\out.shp", u"C:\\data\\out.shp"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.script.location = c.location;
        host.script.typedName = c.name;
        clsQbDialog d;
        d.filter(kQbFilterDatasets);
        // Mode 1 leads to the save dialog, as the saved flag confirms below.
        d.OpenMode(1);
        ASSERT_TRUE(d.DoModalRun(nullptr));
        EXPECT_TRUE(host.script.saved);
        // A saved path ends with the same two NULs as a list of opened files.
        EXPECT_EQ(d.Selection(), c.path + N + N);
        // Only the joined path is tidied. The location comes back exactly as the dialog gave it,
        // with its closing backslash if it had one.
        EXPECT_EQ(d.SelectedLocation(), c.location);
    }
}

TEST(FormsQbDialog, CancelOtherFilterAndMissingHostGiveFalse) {
    {
        FakeHost host;
        host.script.confirm = false;
        // The cancelled dialog still offers a choice, so the empty selection below shows that the
        // wrapper discards it.
        host.script.chosen = {{u"C:\\data", u"roads.shp"}};
        clsQbDialog d;
        d.filter(u"qbfilterdatasets");
        EXPECT_FALSE(d.DoModalRun(nullptr));
        EXPECT_EQ(d.Selection(), u"");
        EXPECT_EQ(d.SelectedLocation(), u"");
    }
    {
        FakeHost host;
        clsQbDialog d;
        d.filter(u"QBFILTERRASTERS");
        EXPECT_FALSE(d.DoModalRun(nullptr));
        // An unsupported filter is turned down before any dialog is created.
        EXPECT_EQ(host.script.dialogsMade, 0);
    }
    {
        FakeHost host(false);  // no catalog browser
        clsQbDialog d;
        d.filter(kQbFilterDatasets);
        EXPECT_FALSE(d.DoModalRun(nullptr));
        EXPECT_FALSE(d.IsSystemTeldra());
    }
}

// Covers the two ways into the spatial reference dialog: making a new reference, and editing one
// loaded from text. Filter names match in either case here too.
TEST(FormsQbDialog, SpatialReferenceRuns) {
    {
        FakeHost host;
        host.script.srsResult = u"PROJCS[\"A\"]";
        clsQbDialog d;
        d.filter(u"qbfilterspatialreferences");
        d.SRSString(u"  GEOGCS[\"G\"] ");  // not loaded: a new one is made
        ASSERT_TRUE(d.DoModalRun(nullptr));
        EXPECT_EQ(d.Selection(), u"PROJCS[\"A\"]");
        // No folder is chosen in this run. The script's location is still "C:\data", so "C:\" is
        // not taken from the browse dialog.
        EXPECT_EQ(d.SelectedLocation(), u"C:\\");
        EXPECT_TRUE(d.NewSRSDialog());
        EXPECT_FALSE(host.script.edited);
    }
    {
        FakeHost host;
        clsQbDialog d;
        d.filter(kQbFilterSpatialReferences);
        // With loading on, the given text goes through CreateFromText and the resulting object is
        // handed to DoModalEdit.
        d.LoadSRS(true);
        d.SRSString(u" GEOGCS[\"G\"] ");
        EXPECT_FALSE(d.DoModalRun(nullptr));  // cancelled
        // The flag tells that the spatial reference dialog was used, not that it was confirmed: it
        // is true after a cancelled run as well.
        EXPECT_TRUE(d.NewSRSDialog());
        EXPECT_TRUE(host.script.edited);
        // The outer spaces are gone before the factory sees the text.
        EXPECT_EQ(host.script.factoryText, u"GEOGCS[\"G\"]");
        EXPECT_EQ(d.Selection(), u"");
        // The text is cut at its first NUL and at 2048 characters.
        host.script.srsResult = u"PROJCS[\"B\"]" + N + u"tail";
        // The same wrapper object runs again after a cancel, so its filter, text and load flag
        // must survive a run.
        ASSERT_TRUE(d.DoModalRun(nullptr));
        EXPECT_EQ(d.Selection(), u"PROJCS[\"B\"]");
        host.script.srsResult = std::u16string(3000, u'x');
        ASSERT_TRUE(d.DoModalRun(nullptr));
        EXPECT_EQ(d.Selection(), std::u16string(2048, u'x'));
    }
}

}  // namespace
}  // namespace forms
