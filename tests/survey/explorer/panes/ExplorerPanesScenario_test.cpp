// The explorer with its real panes over the extension's history: the object
// list of a set, clicks and keys moving the current object, then a single
// object's entry shown in the object view host.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/panes/ExplorerPanes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

class ExplorerPanesScenario : public surveyui::UiTest {};

// Builds the explorer window directly over a history, without the extension's own explorer, and
// records a script's dumps and notes in the session. The text is compared with a golden file at
// the end.
TEST_F(ExplorerPanesScenario, ListOfObjectsThenTheObjectView) {
    ModelessDialogHook::SetModuleInstance(ModuleInstance());
    BramwickServer();
    fakes::RegisterFilterClasses();
    HWND mainWindow = Plain(u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700);
    _com_ptr_t<IUnknown> unk;
    ASSERT_EQ(CreateBramwick(&unk), S_OK);
    _com_ptr_t<IBramwick> bramwick(unk);

    fakes::Table table;
    // Twelve objects, 201 to 212, all of them in the set below.
    for (LONG id = 201; id <= 212; ++id) table.rows.push_back({id, 0});
    _com_ptr_t<fakes::FakeClass> parcels;
    parcels.Attach(new fakes::FakeClass(table));
    parcels->name = u"Parcel";
    {
        _com_ptr_t<IUnknown> d;
        CreateMultiObjResSetDef(&d);
        _com_ptr_t<IMultiObjResSetDef> def(d);
        BSTR group = NewBstr(u"Parcels");
        def->Add(group, parcels, nullptr, fakes::MakeIDSet({201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212}),
                 VARIANT_FALSE);
        SysFreeString(group);
        BSTR name = NewBstr(u"Parcels of the block");
        ASSERT_EQ(bramwick->Add(name, _com_ptr_t<IResultSetDef>(def), 1, nullptr), S_OK);
        SysFreeString(name);
    }

    int highlights = 0;
    ExplorerPanesContext panes;
    panes.bramwick = bramwick;
    // Each refresh adds a numbered line to the session's output, so the golden file fixes how
    // often and at which point the highlight is refreshed. The counter is captured by reference
    // and has to outlive the explorer.
    panes.refreshHighlight = [&] { session->Note("highlight " + std::to_string(++highlights)); };
    ExplorerOwner owner;
    owner.bramwick = bramwick;
    owner.makePane = MakeExplorerPaneFactory(std::move(panes));
    auto explorer = std::make_unique<SurveyExplorerWnd>(std::move(owner));
    ASSERT_EQ(explorer->SetToolbarVisible(FALSE), S_OK);
    ASSERT_EQ(explorer->Create(mainWindow), 1);
    session->RunUntilIdle();
    explorer->FocusActivePane();
    // Pane 1 is the object list; pane 2, checked later, is the object view.
    ASSERT_NE(explorer->Pane(1), nullptr);

    // Plays a script file from the test data and reports the first error it meets. A file that
    // cannot be opened gives an empty script.
    const auto run = [&](const std::string& name) {
        const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/survey/ui/" + name;
        std::ifstream in(base + ".uis", std::ios::binary);
        const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript(script, errors)) << (errors.empty() ? "" : errors.front());
        session->RunUntilIdle();
    };
    run("explorer-list");
    LONG index = -1;
    bramwick->GetObjectIndex(&index);
    // The index the script ended on goes into the output too, so it is checked with the golden
    // file rather than by a number here.
    session->Note("current object " + std::to_string(index));

    // A new single-object entry: the explorer shows the object view host.
    {
        _com_ptr_t<IUnknown> d;
        CreateSingleObjResSetDef(&d);
        _com_ptr_t<ISingleObjResSetDef> def(d);
        _com_ptr_t<ISurveyObject> object;
        object.Attach(new fakes::FakeObject(parcels, 207));
        BSTR n = NewBstr(u"Parcel 207");
        def->Set(n, object);
        ASSERT_EQ(bramwick->Add(n, _com_ptr_t<IResultSetDef>(def), 2, nullptr), S_OK);
        SysFreeString(n);
    }
    // This window was made by the test and not by the extension, so the test itself tells it to
    // show the new entry and renew its caption.
    explorer->ShowCurrentView();
    explorer->UpdateCaption();
    explorer->FocusActivePane();
    session->RunUntilIdle();
    // Only the pane of the current entry is there: the list is gone once the object view has taken
    // its place.
    EXPECT_EQ(explorer->Pane(1), nullptr);
    EXPECT_NE(explorer->Pane(2), nullptr);
    session->AppendDump();

    // Classes registered at run time are named by an address: left out.
    const std::string out = std::regex_replace(session->Output(), std::regex("ATL:0x[0-9a-f]+"), "ATL:*");
    // The output was taken above, while the windows were still there. The explorer goes first,
    // since its panes use the history and its window belongs to the main window; the module
    // instance is cleared last.
    explorer.reset();
    bramwick = nullptr;
    DestroyWindow(mainWindow);
    ModelessDialogHook::ClearModuleInstance();
    const std::string golden = std::string(QUILLON_TEST_DATA_DIR) + "/survey/ui/explorer-list.golden";
    surveyui::ExpectGolden(golden, out);
}

}  // namespace
