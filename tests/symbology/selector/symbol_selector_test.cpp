// The symbol selector class as a host calls it: no dialog without symbols,
// one options reference, and a run over a gallery of lines where a picked
// item comes back after OK (with its name) and Cancel leaves the caller's
// symbol and the result name as they were.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/com/unknown.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/test/session.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/SymbolSelector.h"
#include "tests/symbology/ModalHost.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using hostcarto::SymbolKind;
using symbology::SymbolSelectorDialog;

class Lines final : public com::Object<IHostStyleGalleryClass> {
public:
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(u"Line Symbols");
        return S_OK;
    }
    HRESULT get_ItemKind(IID* kind) override {
        *kind = IID_IHostLineSymbol;
        return S_OK;
    }
    HRESULT get_PreviewRatio(double* ratio) override {
        *ratio = 2;
        return S_OK;
    }
    HRESULT Preview(IUnknown*, HDC, const RECT*) override { return S_OK; }
};

struct Counted final : com::Object<IUnknown> {};

double Width(IUnknown* symbol) {
    _com_ptr_t<IHostLineSymbol> line;
    if (symbol) symbol->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line));
    double w = -1;
    if (line) line->GetWidth(&w);
    return w;
}

class SelectorTest : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        host = std::make_unique<symbology_test::ModalHost>();
        hostcarto::RegisterStyleGalleryClasses();
        auto* lines = new Lines;
        hostcarto::AddStyleGalleryClass(lines);
        lines->Release();
        _com_ptr_t<IUnknown> made;
        ASSERT_EQ(symbology::CreateSymbolSelectorObject(&made), S_OK);
        made->QueryInterface(IID_ISymbolSelection, reinterpret_cast<void**>(&selector));
        ASSERT_TRUE(selector);
    }
    void TearDown() override {
        selector = nullptr;
        host.reset();
        hostcarto::ClearStyleGallery();
        PageSite::TearDown();
    }
    static _com_ptr_t<IHostSymbol> Line(double width) {
        auto line = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
        line->SetSize(width);
        return hostcarto::NewSymbolObject(line);
    }
    void AddItem(const char16_t* name, const char16_t* category, double width) {
        _com_ptr_t<IHostStyleGalleryItem> item;
        ASSERT_EQ(item.CreateInstance(CLSID_HostStyleGalleryItem), S_OK);
        item->put_Item(Line(width));
        BSTR n = SysAllocString(name), c = SysAllocString(category);
        item->put_Name(n);
        item->put_Category(c);
        SysFreeString(n);
        SysFreeString(c);
        _com_ptr_t<IHostStyleGallery> gallery;
        gallery.CreateInstance(CLSID_HostStyleGallery);
        ASSERT_EQ(gallery->AddItem(item), S_OK);
    }
    // The user's style file in the folder (named after the user), referenced
    // by the gallery and holding the line "Wide" (6 points) in Rivers.
    void UsersStyleWithWide(const testsupport::TempDir& dir, std::string& file) {
        const passwd* pw = ::getpwuid(::getuid());
        ASSERT_TRUE(pw && pw->pw_name);
        file = dir.Path() + "/" + pw->pw_name + ".style";
        _com_ptr_t<IHostStyleGallery> gallery;
        gallery.CreateInstance(CLSID_HostStyleGallery);
        _com_ptr_t<IHostStyleGalleryStorage> storage(gallery);
        BSTR path = SysAllocString(win32::FromHostPath(file).c_str());
        ASSERT_EQ(storage->AddFile(path), S_OK);
        ASSERT_EQ(storage->put_TargetFile(path), S_OK);
        AddItem(u"Wide", u"Rivers", 6);  // into the user's file
        ASSERT_EQ(storage->put_TargetFile(nullptr), S_OK);
        SysFreeString(path);
    }
    // Runs the selector; `index` >= 0 selects that list item, then the
    // button `end` is clicked.
    VARIANT_BOOL Run(int index, int end) {
        VARIANT_BOOL chosen = VARIANT_TRUE;
        host->Run(
            *session, [&] { EXPECT_EQ(selector->SelectSymbol(host->window, &chosen), S_OK); },
            "Advance 20\nClick " + std::to_string(end) + "\n", [&] {
                HWND list = session->WindowById(SymbolSelectorDialog::kGallery);
                ASSERT_TRUE(list);
                items = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                categories = static_cast<int>(
                    SendMessageW(session->WindowById(SymbolSelectorDialog::kCategory), CB_GETCOUNT, 0, 0));
                if (!png.empty()) ExpectLooksAsReviewed(GetParent(list), png);
                if (index < 0) return;
                LVITEMW lv{};
                lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                lv.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lv));
            });
        session->RunUntilIdle();
        return chosen;
    }
    std::u16string ResultName() {
        _com_ptr_t<ISymbolSelectionResult> result;
        selector->QueryInterface(IID_ISymbolSelectionResult, reinterpret_cast<void**>(&result));
        BSTR name = nullptr;
        EXPECT_EQ(result->get_ResultName(&name), S_OK);
        std::u16string s = name ? name : u"";
        SysFreeString(name);
        return s;
    }
    double CallerWidth() {
        _com_ptr_t<IHostSymbol> s;
        EXPECT_EQ(selector->GetSymbol(0, &s), S_OK);
        return Width(s);
    }

    std::unique_ptr<symbology_test::ModalHost> host;
    _com_ptr_t<ISymbolSelection> selector;
    int items = -1, categories = -1;
    std::string png;  // the dialog rendered at the check when set
};

TEST_F(SelectorTest, NoSymbolsAnswersFalseWithoutDialog) {
    VARIANT_BOOL chosen = VARIANT_TRUE;
    EXPECT_EQ(selector->SelectSymbol(nullptr, &chosen), S_OK);
    EXPECT_EQ(chosen, VARIANT_FALSE);
    EXPECT_TRUE(session->ModalCalls().empty());
    EXPECT_EQ(selector->SelectSymbol(nullptr, nullptr), E_POINTER);
    _com_ptr_t<IHostSymbol> s;
    EXPECT_EQ(selector->GetSymbol(0, &s), E_INVALIDARG);
    EXPECT_EQ(selector->GetSymbol(-1, &s), E_INVALIDARG);
    VARIANT_BOOL added = VARIANT_FALSE;
    EXPECT_EQ(selector->AddSymbol(nullptr, &added), E_POINTER);
}

// The same options object put twice is held once.
TEST_F(SelectorTest, OptionsPutTwiceKeepOneReference) {
    _com_ptr_t<ISymbolSelectionOptions> options;
    selector->QueryInterface(IID_ISymbolSelectionOptions, reinterpret_cast<void**>(&options));
    ASSERT_TRUE(options);
    auto* counted = new Counted;  // one reference: ours
    EXPECT_EQ(options->putref_Options(counted), S_OK);
    EXPECT_EQ(options->putref_Options(counted), S_OK);
    EXPECT_EQ(options->putref_Options(nullptr), E_POINTER);
    EXPECT_EQ(counted->AddRef(), 3u);  // ours, the selector's, this one
    counted->Release();
    counted->Release();
    _com_ptr_t<IUnknown> none;
    EXPECT_EQ(options->get_Options(&none), S_OK);
    EXPECT_FALSE(none);  // not a read-only text options object
}

// OK after a pick hands back a copy of the item and its name; Cancel after a
// pick leaves the caller's symbol and an empty name.
TEST_F(SelectorTest, PickThenOkOrCancel) {
    AddItem(u"Thin", u"Roads", 1.5);
    AddItem(u"Wide", u"Rivers", 6);
    VARIANT_BOOL added = VARIANT_FALSE;
    ASSERT_EQ(selector->AddSymbol(Line(3), &added), S_OK);

    png = "symbol_selector";
    EXPECT_EQ(Run(1, IDCANCEL), VARIANT_FALSE);
    png.clear();
    EXPECT_EQ(items, 2);
    EXPECT_EQ(categories, 3);  // " All", Rivers, Roads
    EXPECT_EQ(CallerWidth(), 3);
    EXPECT_EQ(ResultName(), u"");

    EXPECT_EQ(Run(1, IDOK), VARIANT_TRUE);
    EXPECT_EQ(CallerWidth(), 6);
    EXPECT_EQ(ResultName(), u"Wide");

    // OK without a pick keeps the symbol; the name is reset for the run.
    EXPECT_EQ(Run(-1, IDOK), VARIANT_TRUE);
    EXPECT_EQ(CallerWidth(), 6);
    EXPECT_EQ(ResultName(), u"");
}

// The scenario selector_200_lines.uis: the selector over a style of 200
// lines with the option pane, the first item picked, its width typed in
// the pane, OK; the returned symbol's stream and the
// result's name against the golden.
TEST_F(SelectorTest, TwoHundredLinesScenario) {
    for (int i = 0; i < 200; ++i) {
        const std::string n = "Line " + std::to_string(i);
        AddItem(std::u16string(n.begin(), n.end()).c_str(), i % 2 ? u"Roads" : u"Rivers", 1 + i % 7);
    }
    VARIANT_BOOL added = VARIANT_FALSE;
    ASSERT_EQ(selector->AddSymbol(Line(3), &added), S_OK);
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/selector/selector_200_lines";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    VARIANT_BOOL chosen = VARIANT_FALSE;
    host->Run(*session, [&] { EXPECT_EQ(selector->SelectSymbol(host->window, &chosen), S_OK); }, script);
    EXPECT_EQ(chosen, VARIANT_TRUE);
    _com_ptr_t<IHostSymbol> result;
    ASSERT_EQ(selector->GetSymbol(0, &result), S_OK);
    const std::u16string name = ResultName();
    session->Note("returned stream " + symbology_test::HexOf(hostcarto::EncodeSymbol(hostcarto::SymbolOfObject(result))) +
                  ", name " + std::string(name.begin(), name.end()));
    // Independent of the golden: the first item, with the pane's width.
    EXPECT_EQ(ResultName(), u"Line 0");
    EXPECT_EQ(Width(result), 4);
    symbology_test::ExpectOutputAsGolden(*session, base);
}

// Save... is offered for a referenced style file named after the user; a
// symbol saved under a name the category holds already replaces that item
// only after Yes, and the file then holds the working symbol.
TEST_F(SelectorTest, SaveToTheUsersStyleAsksBeforeReplacing) {
    testsupport::TempDir dir("selector-style");
    std::string file;
    ASSERT_NO_FATAL_FAILURE(UsersStyleWithWide(dir, file));
    VARIANT_BOOL added = VARIANT_FALSE;
    ASSERT_EQ(selector->AddSymbol(Line(3), &added), S_OK);

    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        bool saveOffered = false;
        VARIANT_BOOL chosen = VARIANT_FALSE;
        host->Run(
            *session, [&] { EXPECT_EQ(selector->SelectSymbol(host->window, &chosen), S_OK); },
            std::string("Advance 20\nClick 2651\nClick 2655\nType \"Wide\"\nClick 2631\nType \"Rivers\"\n") +
                "Respond \"*\" " + answer + "\nClick 1\nClick 2\n",
            [&] { saveOffered = IsWindowEnabled(session->WindowById(SymbolSelectorDialog::kSave)) != FALSE; });
        session->RunUntilIdle();
        EXPECT_TRUE(saveOffered);
        EXPECT_EQ(chosen, VARIANT_FALSE);  // the selector itself was cancelled
        std::vector<hostcarto::StyleFileItem> items;
        std::string why;
        ASSERT_TRUE(hostcarto::ReadStyleFile(file, items, why)) << why;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, u"Wide");
        EXPECT_EQ(items[0].symbol->GetSize(), std::string(answer) == "Yes" ? 3 : 6);
    }
}

// The scenario save_to_style.uis: a symbol saved to the user's style under
// a new name and category, then Cancel; the style file's items and their
// streams against the golden, the caller's symbol unchanged.
TEST_F(SelectorTest, SaveToStyleScenario) {
    testsupport::TempDir dir("selector-save");
    std::string file;
    ASSERT_NO_FATAL_FAILURE(UsersStyleWithWide(dir, file));
    VARIANT_BOOL added = VARIANT_FALSE;
    ASSERT_EQ(selector->AddSymbol(Line(3), &added), S_OK);
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/selector/save_to_style";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    VARIANT_BOOL chosen = VARIANT_TRUE;
    host->Run(*session, [&] { EXPECT_EQ(selector->SelectSymbol(host->window, &chosen), S_OK); }, script);
    session->RunUntilIdle();
    EXPECT_EQ(chosen, VARIANT_FALSE);
    EXPECT_EQ(CallerWidth(), 3);
    std::vector<hostcarto::StyleFileItem> items;
    std::string why;
    ASSERT_TRUE(hostcarto::ReadStyleFile(file, items, why)) << why;
    for (const hostcarto::StyleFileItem& item : items)
        session->Note("item " + std::string(item.name.begin(), item.name.end()) + " in " +
                      std::string(item.category.begin(), item.category.end()) + ", stream " +
                      symbology_test::HexOf(hostcarto::EncodeSymbol(item.symbol)));
    // Independent of the golden: the new item after the old, 3 points wide.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, u"Thin");
    EXPECT_EQ(items[1].category, u"Roads");
    EXPECT_EQ(items[1].symbol->GetSize(), 3);
    symbology_test::ExpectOutputAsGolden(*session, base);
}

// The More Symbols entries: referenced files checked (one named after the
// user by its bare name, one elsewhere by its whole path, "&" doubled, an
// unreadable one with its cause), then the styles folder's files holding
// lines, sorted; a file without lines is not offered.
TEST_F(SelectorTest, MoreSymbolsEntries) {
    testsupport::TempDir styles("selector-styles"), elsewhere("selector-elsewhere");
    const auto write = [](const std::string& path, SymbolKind kind) {
        auto symbol = hostcarto::NewSymbol(kind);
        const char16_t* cls = kind == SymbolKind::SimpleLine ? u"Line Symbols" : u"Fill Symbols";
        std::string why;
        ASSERT_TRUE(hostcarto::WriteStyleFile(path, {{cls, u"A", u"", symbol}}, why)) << why;
    };
    write(styles.Path() + "/zeta.style", SymbolKind::SimpleLine);
    write(styles.Path() + "/Alpha.style", SymbolKind::SimpleLine);
    write(styles.Path() + "/fills.style", SymbolKind::SimpleFill);  // none of the class
    write(styles.Path() + "/mine.style", SymbolKind::SimpleLine);
    write(elsewhere.Path() + "/R&D.style", SymbolKind::SimpleLine);
    { std::ofstream(elsewhere.Path() + "/broken.style") << "no database"; }
    const std::u16string folder = win32::FromHostPath(styles.Path() + "/");
    hostcarto::SetDefaultStylePath(folder);
    _com_ptr_t<IHostStyleGallery> gallery;
    gallery.CreateInstance(CLSID_HostStyleGallery);
    _com_ptr_t<IHostStyleGalleryStorage> storage(gallery);
    const std::u16string rd = win32::FromHostPath(elsewhere.Path() + "/R&D.style"),
                         broken = win32::FromHostPath(elsewhere.Path() + "/broken.style");
    for (const std::u16string& f : {std::u16string(u"mine.style"), rd, broken}) {
        BSTR b = SysAllocString(f.c_str());
        storage->AddFile(b);
        SysFreeString(b);
    }
    const auto entries = symbology::StyleReferenceEntries(gallery, u"Line Symbols", folder, u"nobody");
    std::vector<std::u16string> labels;
    std::vector<bool> checked;
    for (const auto& e : entries) {
        labels.push_back(e.label);
        checked.push_back(e.referenced);
        EXPECT_EQ(e.id, 50000u + labels.size() - 1);
    }
    const std::u16string rdBase = rd.substr(0, rd.size() - 6), brokenBase = broken.substr(0, broken.size() - 6);
    std::u16string rdShown;
    for (char16_t c : rdBase) {
        rdShown += c;
        if (c == u'&') rdShown += u'&';
    }
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0], u"mine");
    EXPECT_EQ(labels[1], rdShown);
    EXPECT_EQ(labels[2].rfind(brokenBase + u" (not a style file", 0), 0u) << std::string(labels[2].begin(), labels[2].end());
    EXPECT_EQ(labels[3], u"Alpha");
    EXPECT_EQ(labels[4], u"zeta");
    EXPECT_EQ(checked, (std::vector<bool>{true, true, true, false, false}));
    LONG files = 0;
    storage->get_FileCount(&files);
    EXPECT_EQ(files, 3);  // the folder's files were looked into and let go
    hostcarto::SetDefaultStylePath(u"");
}

}  // namespace

