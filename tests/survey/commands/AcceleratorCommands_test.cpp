#include "survey/commands/AcceleratorCommands.h"

#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostCommand.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/ToolFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

LONG g_state = 0;

class FakeState final : public com::Object<ISurveyExtensionState> {
public:
    HRESULT GetState(LONG* state) override {
        *state = g_state;
        return S_OK;
    }
};

// The editing extension's tool host: records the keys it is sent.
class FakeToolHost final : public com::Object<IBramwickToolHost> {
public:
    HRESULT SendKey(LONG key, LONG modifiers) override {
        keys.emplace_back(key, modifiers);
        return S_FALSE;
    }
    HRESULT UpdateToolbar() override { return S_OK; }
    HRESULT AddSnapAgent(IUnknown*) override { return S_OK; }
    HRESULT RemoveSnapAgent(IUnknown*) override { return S_OK; }
    HRESULT InstallSnapAgents() override { return S_OK; }
    HRESULT GetSharedToolFlag(VARIANT_BOOL*) override { return S_OK; }
    HRESULT SetSharedToolFlag(VARIANT_BOOL) override { return S_OK; }
    std::vector<std::pair<LONG, LONG>> keys;
};

// The survey product's extension: finds the sub-extension of the class asked.
class FakeLookup final : public com::Object<ISurveyExtensionLookup> {
public:
    HRESULT FindSubExtension(VARIANT clsid, IUnknown** extension) override {
        *extension = nullptr;
        _com_ptr_t<IUID> id(clsid.vt == VT_DISPATCH || clsid.vt == VT_UNKNOWN ? clsid.punkVal : nullptr);
        asked = GetGuidFromUID(id);
        *extension = _com_ptr_t<IUnknown>(sub).Detach();
        return S_OK;
    }
    GUID asked{};
    _com_ptr_t<IUnknown> sub;
};

class LookupApplication final : public com::Object<IApplication> {
public:
    HRESULT get_Document(IHostDocument** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_hWnd(LONG* handle) override {
        *handle = 0;
        return S_OK;
    }
    HRESULT FindExtension(IUID* clsid, IUnknown** extension) override {
        found = GetGuidFromUID(clsid);
        *extension = _com_ptr_t<IUnknown>(product).Detach();
        return S_OK;
    }
    GUID found{};
    _com_ptr_t<IUnknown> product;
};

// An application whose product extension finds `sub` as the extension.
_com_ptr_t<LookupApplication> ApplicationFinding(IUnknown* sub) {
    _com_ptr_t<FakeLookup> lookup;
    lookup.Attach(new FakeLookup());
    lookup->sub = sub;
    _com_ptr_t<LookupApplication> app;
    app.Attach(new LookupApplication());
    app->product = static_cast<ISurveyExtensionLookup*>(lookup.GetInterfacePtr());
    return app;
}

_com_ptr_t<IHostCommand> NewCommand(HRESULT (*create)(IUnknown**)) {
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(create(&unk), S_OK);
    return _com_ptr_t<IHostCommand>(unk);
}

std::u16string TextOf(IHostCommand* c, HRESULT (IHostCommand::*get)(BSTR*)) {
    BSTR b = nullptr;
    EXPECT_EQ((c->*get)(&b), S_OK);
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"(null)";
    SysFreeString(b);
    return s;
}

TEST(AcceleratorCommands, TextsAndEnablement) {
    com::RegisterComClasses();
    struct Case {
        HRESULT (*create)(IUnknown**);
        const char16_t *name, *caption, *tooltip, *message, *help;
        LONG context;
    } cases[] = {
        {CreateEditorAccel, u"Bramwick_EditorAccelerator", u"Editor accelerator", u"Editor accelerator",
         u"Sends an accelerator key to the editor", u"(null)", 0},
        {CreateToolAccel, u"Bramwick_ToolAccelerator", u"Tool accelerator", u"Tool accelerator",
         u"Sends an accelerator key to the active tool", u"vosk_csSurveyApps.hlp", 11145},
    };
    for (const Case& c : cases) {
        _com_ptr_t<IHostCommand> cmd = NewCommand(c.create);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetName), c.name);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetCaption), c.caption);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetTooltip), c.tooltip);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetMessageText), c.message);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetHelpFile), c.help);
        EXPECT_EQ(TextOf(cmd, &IHostCommand::GetCategory), u"Bramwick");
        LONG context = -1;
        EXPECT_EQ(cmd->GetHelpContext(&context), S_OK);
        EXPECT_EQ(context, c.context);
        DWORD bitmap = 7;
        EXPECT_EQ(cmd->GetBitmap(&bitmap), S_OK);
        EXPECT_EQ(bitmap, 0u);
        VARIANT_BOOL v = VARIANT_TRUE;
        EXPECT_EQ(cmd->IsChecked(&v), S_OK);
        EXPECT_EQ(v, VARIANT_FALSE);
        EXPECT_EQ(cmd->IsEnabled(nullptr), E_POINTER);

        // The product's class not installed: disabled; installed later, asked again.
        com::UnregisterClass(CLSID_SurveyExtension);
        EXPECT_EQ(cmd->IsEnabled(&v), S_OK);
        EXPECT_EQ(v, VARIANT_FALSE);
        com::RegisterClass(CLSID_SurveyExtension, u"", [](IUnknown** out) {
            *out = (new FakeState())->Identity();
            return S_OK;
        });
        for (LONG state : {0, 1, 2, 16}) {
            g_state = state;
            EXPECT_EQ(cmd->IsEnabled(&v), S_OK);
            EXPECT_EQ(v, state == 1 ? VARIANT_TRUE : VARIANT_FALSE);
        }
        com::UnregisterClass(CLSID_SurveyExtension);
    }
}

TEST(AcceleratorCommands, EditorAccelSendsTheLastKeyOnceAttached) {
    com::RegisterComClasses();
    _com_ptr_t<IHostCommand> cmd = NewCommand(CreateEditorAccel);
    _com_ptr_t<FakeToolHost> host;
    host.Attach(new FakeToolHost());
    // Before any attach nothing is sent.
    EXPECT_EQ(cmd->Execute(), S_OK);
    EXPECT_TRUE(host->keys.empty());

    _com_ptr_t<LookupApplication> app;
    app.Attach(new LookupApplication());
    EXPECT_EQ(cmd->Attach(static_cast<IBramwickToolHost*>(host.GetInterfacePtr())), E_FAIL);  // not the application
    EXPECT_EQ(cmd->Attach(app), E_FAIL);  // the product not loaded
    EXPECT_TRUE(app->found == CLSID_SurveyExtension);

    _com_ptr_t<FakeLookup> lookup;
    lookup.Attach(new FakeLookup());
    lookup->sub = static_cast<IBramwickToolHost*>(host.GetInterfacePtr());
    app->product = static_cast<ISurveyExtensionLookup*>(lookup.GetInterfacePtr());
    ASSERT_EQ(cmd->Attach(app), S_OK);
    EXPECT_TRUE(lookup->asked == CLSID_Bramwick);
    EXPECT_EQ(cmd->Execute(), S_FALSE);  // the extension's answer
    DWORD key = 0, modifiers = 0;
    ModelessDialogHook::GetLastKey(key, modifiers);
    ASSERT_EQ(host->keys.size(), 1u);
    EXPECT_EQ(host->keys[0], std::make_pair(LONG(key), LONG(modifiers)));

    // A lookup that finds nothing leaves no target.
    lookup->sub = nullptr;
    EXPECT_EQ(cmd->Attach(app), E_FAIL);
    EXPECT_EQ(cmd->Execute(), S_OK);
    EXPECT_EQ(host->keys.size(), 1u);
}

TEST(AcceleratorCommands, ToolAccelWithoutAToolSendsNothing) {
    com::RegisterComClasses();
    PluginClasses().clear();
    RegisterPlugins(0);
    _com_ptr_t<IUnknown> bramwick;
    ASSERT_EQ(CreateBramwick(&bramwick), S_OK);
    _com_ptr_t<LookupApplication> app = ApplicationFinding(bramwick);
    _com_ptr_t<IHostCommand> cmd = NewCommand(CreateToolAccel);
    EXPECT_EQ(cmd->Execute(), S_OK);
    ASSERT_EQ(cmd->Attach(app), S_OK);
    EXPECT_EQ(cmd->Execute(), S_OK);
}

// Both commands over a started extension whose current object has a tool:
// the tool accelerator hands the hook's last key to that tool.
TEST(AcceleratorCommands, ToolAccelHandsTheLastKeyToTheCurrentTool) {
    com::RegisterComClasses();
    RegisterFilterClasses();
    PluginClasses().clear();
    RegisterPlugins(0);
    ToolLog().clear();
    _com_ptr_t<FakeTool> tool;
    tool.Attach(new FakeTool("tool"));
    tool->handles = {1};
    RegisterTool(ToolClass(1), tool);
    ListTools({ToolClass(1)});
    _com_ptr_t<Application> host;
    host.Attach(new Application());
    _com_ptr_t<FakeProductExtension> product;
    product.Attach(new FakeProductExtension(static_cast<IApplication*>(host.GetInterfacePtr())));
    _com_ptr_t<IBramwick> bramwick = StartedBramwick(product);
    ASSERT_TRUE(bramwick);
    Table t;
    t.rows = {{1, 0}};
    _com_ptr_t<FakeClass> cls;
    cls.Attach(new FakeClass(t));
    _com_ptr_t<IUnknown> unk;
    CreateMultiObjResSetDef(&unk);
    _com_ptr_t<IMultiObjResSetDef> def(unk);
    def->Add(nullptr, cls, nullptr, MakeIDSet({1}), VARIANT_FALSE);
    ASSERT_EQ(bramwick->Add(nullptr, def, 2, nullptr), S_OK);

    _com_ptr_t<LookupApplication> app = ApplicationFinding(bramwick);
    _com_ptr_t<IHostCommand> cmd = NewCommand(CreateToolAccel);
    ASSERT_EQ(cmd->Attach(app), S_OK);
    ToolLog().clear();
    EXPECT_EQ(cmd->Execute(), S_OK);
    DWORD key = 0, modifiers = 0;
    ModelessDialogHook::GetLastKey(key, modifiers);
    EXPECT_EQ(ToolLog(), (std::vector<std::string>{"tool key " + std::to_string(key) + " " + std::to_string(modifiers)}));

    _com_ptr_t<IHostExtension>(bramwick)->Stop();
    tool->site = nullptr;
    com::UnregisterClass(ToolClass(1));
    ListedClasses().clear();
}

}  // namespace
