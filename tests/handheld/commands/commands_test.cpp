// The three commands and the toolbar as the host drives them: made through
// the object map, their texts, the enabled queries over maps, editors and
// the check-out log, and what their clicks show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "handheld/commands/VzCommands.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/module/LindrelModule.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/classes.h"
#include "platform/com/uid.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostCommand.h"
#include "platform/host/HostItemInfo.h"
#include "platform/host/HostToolbarDefinition.h"
#include "platform/host/data/interfaces.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "tests/handheld/commands/ApplicationStandIn.h"
#include "tests/handheld/commands/EditorStandIn.h"
#include "tests/handheld/dialogs/CheckoutLogSupport.h"
#include "tests/support/DatasetNameStandIn.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::transfer::Bstr;

// Used both for the logged check-outs and for the edited workspace, so the two agree on the path
// and the cases differ only in version.
const std::u16string kDb = u"C:\\data\\roads.gdb";

std::u16string Take(BSTR b) {
    // The length comes from the BSTR itself, so text after an embedded null would be kept. A null
    // string gets its own marker and cannot pass for an empty one.
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"<null>";
    SysFreeString(b);
    return s;
}

const auto GuidText = commandtest::ApplicationStandIn::GuidText;

class ItemInfo final : public com::Object<IHostItemInfo> {
public:
    HRESULT SetCommandClass(BSTR text) override {
        clsid = text;
        return S_OK;
    }
    HRESULT SetFlag(VARIANT_BOOL f) override {
        flag = f;
        return S_OK;
    }
    std::u16string clsid;
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a toolbar that never sets the flag
    // fails the comparison for any item.
    VARIANT_BOOL flag = 7;
};

// Goes the way a host does, from class id to class object to instance, so a class absent from the
// object map fails here. The result is empty on failure, and callers that go on to use it should
// assert it.
template <class I>
_com_ptr_t<I> Make(const CLSID& clsid) {
    _com_ptr_t<IClassFactory> factory;
    EXPECT_EQ(handheld::LindrelGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    _com_ptr_t<I> object;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, I::iid, reinterpret_cast<void**>(&object)), S_OK);
    }
    return object;
}

TEST(HandheldCommands, TextsOfEachCommandFromTheObjectMap) {
    const struct {
        CLSID clsid;
        const char16_t* name;
        const char16_t* caption;
        const char16_t* tooltip;
        const char16_t* message;
        LONG help;
    } cases[] = {
        {handheld::CLSID_VzCheckoutCommand, u"FennicCheckinCheckout_Checkout", u"Get Data For Fennic...",
         u"Get Data For Fennic", u"Copies data for use in Fennic. Also checks out database layers for editing.", 2084},
        {handheld::CLSID_VzCheckinCommand, u"FennicCheckinExport_Checkin", u"Check In Edits From Fennic...",
         u"Check In Edits From Fennic", u"Checks in edits made to data in Fennic.", 2083},
        {handheld::CLSID_VzUndoCheckoutCommand, u"FennicUndoCheckoutExport_UndoCheckout",
         u"Undo Check Out For Editing....", u"Undo Check Out For Editing",
         u"Undo check out of data checked out for editing in Fennic.", 2085},
    };
    for (const auto& c : cases) {
        const _com_ptr_t<IHostCommand> command = Make<IHostCommand>(c.clsid);
        ASSERT_TRUE(command);
        // One variable serves all the getters, because Take frees each string before the next call
        // overwrites the pointer.
        BSTR b = nullptr;
        command->GetName(&b);
        EXPECT_EQ(Take(b), c.name);
        command->GetCaption(&b);
        EXPECT_EQ(Take(b), c.caption);
        command->GetTooltip(&b);
        EXPECT_EQ(Take(b), c.tooltip);
        command->GetMessageText(&b);
        EXPECT_EQ(Take(b), c.message);
        command->GetCategory(&b);
        EXPECT_EQ(Take(b), u"Fennic");
        command->GetHelpFile(&b);
        EXPECT_EQ(Take(b), u"vosk_csEditorExt.hlp");
        LONG help = 0;
        command->GetHelpContext(&help);
        EXPECT_EQ(help, c.help);
        DWORD bitmap = 0;
        EXPECT_EQ(command->GetBitmap(&bitmap), S_OK);
        EXPECT_NE(bitmap, 0u);
        VARIANT_BOOL checked = VARIANT_TRUE;
        command->IsChecked(&checked);
        EXPECT_EQ(checked, VARIANT_FALSE);
        EXPECT_EQ(command->IsEnabled(nullptr), E_POINTER);
        // Without a creation notice every command is disabled.
        VARIANT_BOOL enabled = VARIANT_TRUE;
        command->IsEnabled(&enabled);
        EXPECT_EQ(enabled, VARIANT_FALSE);
    }
}

TEST(HandheldCommands, ToolbarItems) {
    const _com_ptr_t<IHostToolbarDefinition> toolbar = Make<IHostToolbarDefinition>(handheld::CLSID_VzTransToolbar);
    ASSERT_TRUE(toolbar);
    LONG count = 0;
    toolbar->GetItemCount(&count);
    EXPECT_EQ(count, 3);
    const struct {
        CLSID clsid;
        VARIANT_BOOL group;
    } items[] = {{handheld::CLSID_VzCheckoutCommand, VARIANT_FALSE},
                 {handheld::CLSID_VzCheckinCommand, VARIANT_FALSE},
                 {handheld::CLSID_VzUndoCheckoutCommand, VARIANT_TRUE}};
    // A new item for each index keeps a value set for one position from being mistaken for the
    // next one's. Only the undo command, at index 2, starts a group.
    for (LONG i = 0; i < 3; ++i) {
        _com_ptr_t<ItemInfo> item(new ItemInfo, false);
        EXPECT_EQ(toolbar->DescribeItem(i, item), S_OK);
        EXPECT_EQ(item->clsid, GuidText(items[i].clsid));
        EXPECT_EQ(item->flag, items[i].group);
    }
    _com_ptr_t<ItemInfo> item(new ItemInfo, false);
    // Valid indexes are 0 to 2. One past the end and a negative one are both refused, so the check
    // must cover both sides.
    EXPECT_EQ(toolbar->DescribeItem(3, item), DISP_E_BADINDEX);
    EXPECT_EQ(toolbar->DescribeItem(-1, item), DISP_E_BADINDEX);
    EXPECT_EQ(toolbar->DescribeItem(0, nullptr), E_POINTER);
    BSTR b = nullptr;
    toolbar->GetName(&b);
    EXPECT_EQ(Take(b), u"FennicTrans_TransToolBar");
    toolbar->GetCaption(&b);
    EXPECT_EQ(Take(b), u"Fennic");
}

// Gives each test an empty check-out log, a scripted UI session and its own hooks. The hooks are
// global, so what a test assigns to them is undone in TearDown. A test adds log rows, attaches a
// command, then queries or clicks it and reads the boxes shown.
class HandheldCommandRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the session is made and removed after it is destroyed, so a failure
        // reported at any time in the session's life lands in the test.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        log = dialogtest::NewLog(dir.Win("VzTrans.log"));
        ASSERT_TRUE(log);
        saved = handheld::Hooks();
        // The log is given only for this fixture's extension object. A command that passed on some
        // other pointer, or null, would see no log and stay disabled.
        handheld::Hooks().transLog = [this](IUnknown* extension) {
            return extension == fennic.GetInterfacePtr() ? log : _com_ptr_t<IUnknown>();
        };
    }
    void TearDown() override {
        // The hook set above captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        handheld::Hooks() = saved;
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Add(const char16_t* version) {
        ASSERT_EQ(dialogtest::AddCheckout(log, u"trip", kDb, version, u"roads.shp", dir.Win()), S_OK);
    }
    // A command of the class after its creation notice from an application
    // with that editor (version null: not editing; no editor at all when
    // withEditor is false) and the handheld extension.
    _com_ptr_t<IHostCommand> Attached(const CLSID& clsid, bool withEditor, const char16_t* version) {
        _com_ptr_t<IUnknown> editor;
        // Attach adopts the single reference that comes with a new editor. Without an editor the
        // pointer stays null and the application reports none.
        if (withEditor) editor.Attach(commandtest::NewEditorStandIn(kDb, version));
        _com_ptr_t<IApplication> app(new commandtest::ApplicationStandIn(editor, fennic), false);
        _com_ptr_t<IHostCommand> command = Make<IHostCommand>(clsid);
        EXPECT_EQ(command->Attach(app), S_OK);
        // The local references to the editor and the application end here, so the command must
        // itself hold whatever it uses later.
        return command;
    }
    static VARIANT_BOOL Enabled(IHostCommand* c, HRESULT expected = S_OK) {
        // Starts as 7, which is neither Boolean value, so a query that returns without writing its
        // output cannot match either expectation.
        VARIANT_BOOL enabled = 7;
        EXPECT_EQ(c->IsEnabled(&enabled), expected);
        return enabled;
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        // The position is kept between calls, so each call returns only the boxes shown since the
        // last one, as caption|text. An empty result therefore means nothing new was shown.
        for (; seen < session->ModalCalls().size(); ++seen) {
            const ui::ModalCall& c = session->ModalCalls()[seen];
            out.push_back(c.caption + u"|" + c.text);
        }
        return out;
    }

    // Declared first and so destroyed last: the log, whose file lies in this folder, is released
    // before the folder object goes.
    testsupport::TempDir dir{"hhcommands"};
    std::unique_ptr<ui::test::Session> session;
    _com_ptr_t<IUnknown> log;
    _com_ptr_t<IUnknown> fennic{new commandtest::DocumentStandIn, false};  // any object stands for the extension
    handheld::CommandHooks saved;
    std::size_t seen = 0;
};

TEST_F(HandheldCommandRuns, CheckinEnabledOnlyInAnEditSessionOfACheckedOutWorkspace) {
    Add(u"SDE.Default");
    const struct {
        bool withEditor;
        const char16_t* version;
        HRESULT result;
        VARIANT_BOOL enabled;
    } cases[] = {
        {false, nullptr, S_FALSE, VARIANT_FALSE},       // no editor
        {true, nullptr, S_OK, VARIANT_FALSE},           // not editing, though the log has the workspace
        {true, u"sde.default", S_OK, VARIANT_TRUE},     // case ignored
        {true, u"other", S_OK, VARIANT_TRUE},           // another version still enables
    };
    // Having no editor and not editing both disable the command, but only the first returns
    // S_FALSE. With an edit session the path decides: version other is enabled although the log
    // row says SDE.Default.
    for (const auto& c : cases) {
        const _com_ptr_t<IHostCommand> command = Attached(handheld::CLSID_VzCheckinCommand, c.withEditor, c.version);
        EXPECT_EQ(Enabled(command, c.result), c.enabled);
    }
    // A click while another version is edited finds nothing to check in.
    const _com_ptr_t<IHostCommand> command = Attached(handheld::CLSID_VzCheckinCommand, true, u"other");
    // The answer is queued before the click, because Execute does not return until its message box
    // is closed. Unlike the enabled query, the click compares versions, so it finds no rows for
    // other.
    session->Respond(u"Check In Data For Fennic", u"OK");
    EXPECT_EQ(command->Execute(), S_OK);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"Check In Data For Fennic|There are no checked out feature "
                                                    u"classes that were checked out from the current version"}));
    EXPECT_EQ(Attached(handheld::CLSID_VzCheckinCommand, false, nullptr)->Execute(), S_FALSE);
}

TEST_F(HandheldCommandRuns, UndoEnabledWhileTheLogHasEntries) {
    const _com_ptr_t<IHostCommand> empty = Attached(handheld::CLSID_VzUndoCheckoutCommand, true, nullptr);
    EXPECT_EQ(Enabled(empty), VARIANT_FALSE);
    Add(u"");
    // The same command object, attached while the log was empty, now reports enabled. The log must
    // therefore be read at each query and not remembered from Attach. No edit session is needed,
    // as this editor has none.
    EXPECT_EQ(Enabled(empty), VARIANT_TRUE);
    handheld::Hooks().transLog = nullptr;  // no extension's log
    EXPECT_EQ(Enabled(Attached(handheld::CLSID_VzUndoCheckoutCommand, true, nullptr)), VARIANT_FALSE);
}

TEST_F(HandheldCommandRuns, GetDataEnabledByATransferableLayerAnywhere) {
    using hostcarto::Ref;
    host::RegisterDataClasses();
    const std::string ontario = std::string(QUILLON_TEST_DATA_DIR) + "/ontario";
    const auto roads = [&] {
        return Ref<hostcarto::ILayer>(
            hostcarto::NewFeatureLayer({u"shapefile", win32::FromHostPath(ontario), u"roads", u""}));
    };
    const auto nested = [&] {
        Ref<hostcarto::IMap> m = hostcarto::NewMap();
        Ref<hostcarto::IGroupLayer> outer = hostcarto::NewGroupLayer(), inner = hostcarto::NewGroupLayer();
        // The layer sits two groups deep (map, outer, inner, roads), so a search of the map's top
        // level or of one level of groups would miss it.
        inner->AddChild(roads());
        outer->AddChild(inner);
        m->AddLayer(outer);
        return m;
    };
    const auto emptyGroups = [&] {
        Ref<hostcarto::IMap> m = hostcarto::NewMap();
        Ref<hostcarto::IGroupLayer> outer = hostcarto::NewGroupLayer();
        // Groups alone do not count: a search that took a group for a layer would enable the
        // command here.
        outer->AddChild(hostcarto::NewGroupLayer());
        m->AddLayer(outer);
        return m;
    };
    const struct {
        std::function<Ref<hostcarto::IMap>()> map;  // null: no map hook
        VARIANT_BOOL enabled;
    } cases[] = {
        {nested, VARIANT_TRUE},
        {emptyGroups, VARIANT_FALSE},
        {[] { return hostcarto::NewMap(); }, VARIANT_FALSE},
        {nullptr, VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        // Cleared on each pass, so the case without a map does not inherit the previous hook,
        // which also refers to that pass's own case.
        handheld::Hooks().currentMap = nullptr;
        // The hook yields a map only for a non-null document, so an enabled result also shows that
        // the command passed on the application's document.
        if (c.map) handheld::Hooks().currentMap = [&c](IUnknown* document) { return document ? c.map() : nullptr; };
        EXPECT_EQ(Enabled(Attached(handheld::CLSID_VzCheckoutCommand, true, nullptr)), c.enabled);
    }
    // The get-data wizard is wired in by default.
    const auto wizard = handheld::Hooks().wizard;
    EXPECT_TRUE(wizard);
    // Without an editor the click does nothing; without the wizard it says so.
    handheld::Hooks().wizard = nullptr;
    EXPECT_EQ(Attached(handheld::CLSID_VzCheckoutCommand, false, nullptr)->Execute(), S_FALSE);
    session->Respond(u"Get Data For Fennic...", u"OK");
    // The editor has no edit session, yet the click gets as far as the missing wizard: this
    // command needs an editor but not editing.
    EXPECT_EQ(Attached(handheld::CLSID_VzCheckoutCommand, true, nullptr)->Execute(), S_OK);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{
                           u"Get Data For Fennic...|Get Data cannot run: the get-data wizard is not available."}));
    // With the wizard: it is asked with the map's candidate layers; Cancel writes nothing.
    size_t offered = 0;
    handheld::Hooks().currentMap = [&](IUnknown*) { return nested(); };
    handheld::Hooks().wizard = [&](const handheld::TransferContext& context, handheld::GetDataChoices&) {
        offered = context.Layers().size();
        // False is the wizard's Cancel. The choices are left untouched, and the layer count is
        // taken here because it is the wizard that receives the context.
        return false;
    };
    EXPECT_EQ(Attached(handheld::CLSID_VzCheckoutCommand, true, nullptr)->Execute(), S_OK);
    // Of the three layers in the nested map only roads is offered; the two groups around it are
    // not candidates.
    EXPECT_EQ(offered, 1u);
    EXPECT_TRUE(Boxes().empty());
    handheld::Hooks().wizard = wizard;
}

}  // namespace
