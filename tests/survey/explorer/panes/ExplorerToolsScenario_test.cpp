// The explorer's object view over a set of lots: the navigator steps
// through them and the tool of each object comes with its view and keys.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/ExplorerControl.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "tests/survey/support/AcceleratorFakes.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/ToolFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

class ExplorerToolsScenario : public surveyui::UiTest {};

// Writes the host's keys as one line. The modifier bits are 1 for Shift, 2 for Ctrl and 4 for Alt,
// so {'R', 3} becomes "Ctrl+Shift+R". Without keys only "host keys:" is left.
std::string KeysText(const fakes::HostKeys& keys) {
    std::string text = "host keys:";
    for (const auto& [key, modifiers] : keys) {
        text += " ";
        if (modifiers & 2) text += "Ctrl+";
        if (modifiers & 4) text += "Alt+";
        if (modifiers & 1) text += "Shift+";
        text += static_cast<char>(key);
    }
    return text;
}

// Two tools share three lots: 201 and 202 belong to the parcel tool, 203 to the road tool.
// Stepping through the set therefore changes the view and the host's keys, and both are recorded
// for the golden file.
TEST_F(ExplorerToolsScenario, EachObjectsToolWithItsViewAndKeys) {
    ModelessDialogHook::SetModuleInstance(ModuleInstance());
    fakes::RegisterExtensionClasses();
    HWND mainWindow = Plain(u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700);
    HWND maker = Plain(u"", WS_POPUP, 0, 0, 10, 10);

    _com_ptr_t<fakes::KeyApplication> app;
    app.Attach(new fakes::KeyApplication());
    app->document.Attach(new fakes::KeyDocument());
    app->main = mainWindow;
    fakes::KeyDocument* document = app->document;
    // Every change of the document's keys leaves a line in the output, in order with the tools'
    // own notes.
    document->changed = [&] { session->Note(KeysText(document->keys)); };

    _com_ptr_t<fakes::FakeTool> parcels, roads;
    parcels.Attach(new fakes::FakeTool("parcel tool"));
    parcels->handles = {201, 202};
    parcels->window = Plain(u"parcel view", WS_CHILD | WS_BORDER, 0, 0, 50, 50, maker);
    parcels->keys = {{'P', 2}};
    roads.Attach(new fakes::FakeTool("road tool"));
    roads->handles = {203};
    roads->window = Plain(u"road view", WS_CHILD | WS_BORDER, 0, 0, 50, 50, maker);
    // The same letter with different modifiers makes two separate keys: Ctrl+R and Ctrl+Shift+R.
    roads->keys = {{'R', 2}, {'R', 3}};
    fakes::RegisterTool(fakes::ToolClass(1), parcels);
    fakes::RegisterTool(fakes::ToolClass(2), roads);
    // The tools have to be registered and listed before the extension is started below, which is
    // when it looks for them.
    fakes::ListTools({fakes::ToolClass(2), fakes::ToolClass(1)});

    _com_ptr_t<fakes::FakeProductExtension> product;
    product.Attach(new fakes::FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
    _com_ptr_t<IBramwick> bramwick = fakes::StartedBramwick(product);
    ASSERT_TRUE(bramwick);
    // Set only after the start, so what the tools note during startup stays out of the output.
    fakes::ToolNotes() = [&](const std::string& line) { session->Note(line); };

    fakes::Table table;
    for (LONG id = 201; id <= 203; ++id) table.rows.push_back({id, 0});
    _com_ptr_t<fakes::FakeClass> lots;
    lots.Attach(new fakes::FakeClass(table));
    lots->name = u"Lot";
    {
        _com_ptr_t<IUnknown> d;
        CreateMultiObjResSetDef(&d);
        _com_ptr_t<IMultiObjResSetDef> def(d);
        BSTR group = NewBstr(u"Lots");
        def->Add(group, lots, nullptr, fakes::MakeIDSet({201, 202, 203}), VARIANT_FALSE);
        SysFreeString(group);
        BSTR name = NewBstr(u"Lots of the block");
        // The 2 opens the set in the object view and not as a list, which brings up the navigator
        // and the tools.
        ASSERT_EQ(bramwick->Add(name, _com_ptr_t<IResultSetDef>(def), 2, nullptr), S_OK);
        SysFreeString(name);
    }
    _com_ptr_t<IBramwickExplorer> explorer(bramwick);
    ASSERT_EQ(explorer->SetToolbarVisible(VARIANT_FALSE), S_OK);
    ASSERT_EQ(explorer->Open(), S_OK);
    session->RunUntilIdle();

    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/survey/ui/explorer-tools";
    std::ifstream in(base + ".uis", std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> errors;
    EXPECT_TRUE(session->RunScript(script, errors)) << (errors.empty() ? "" : errors.front());
    session->RunUntilIdle();
    const std::string out = std::regex_replace(session->Output(), std::regex("ATL:0x[0-9a-f]+"), "ATL:*");
    // The explorer as it stands: the parcel tool's view above the band.
    HWND shown = GetParent(GetParent(parcels->window));
    ASSERT_NE(shown, nullptr);
    HBITMAP bitmap = ui::Render(shown);
    surveyui::ExpectPng(bitmap, "explorer-tool-view");
    DeleteObject(bitmap);

    // The output is already taken. Both callbacks use locals of this test, so they are removed
    // before closing sets off further notes.
    fakes::ToolNotes() = nullptr;
    document->changed = nullptr;
    explorer->Close();
    _com_ptr_t<IHostExtension>(bramwick)->Stop();
    EXPECT_FALSE(IsWindow(parcels->window));  // destroyed with its site
    // The tools live on after their sites, so the ties are cut by hand.
    parcels->site = nullptr;
    roads->site = nullptr;
    explorer = nullptr;
    // The last references to the extension go before the tool classes are unregistered and the
    // windows are destroyed.
    bramwick = nullptr;
    com::UnregisterClass(fakes::ToolClass(1));
    com::UnregisterClass(fakes::ToolClass(2));
    fakes::ListedClasses().clear();
    DestroyWindow(maker);
    DestroyWindow(mainWindow);
    ModelessDialogHook::ClearModuleInstance();
    // Compared last, on the text taken before anything was closed.
    surveyui::ExpectGolden(base + ".golden", out);
}

}  // namespace
