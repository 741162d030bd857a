// The extension's survey object tools: a site for each tool of the Tools
// category and for the default tool, the tool chosen for the current
// object, its read-only state through edit sessions, the events and keys
// it gets, and the sites let go at shutdown.
#include "survey/editor/ToolSites.h"

#include <gtest/gtest.h>

#include "platform/host/edit/scripted_workspace.h"
#include "platform/win32/bytes.h"
#include "platform/win32/registry.h"
#include "survey/common/Module.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/support/RegistryDump.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/ToolFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

// Deletes the key before writing, so a setting from an earlier case cannot linger, and for
// GUID_NULL stops there with no setting at all. Otherwise the class is stored as raw binary, field
// by field. The ASSERT in here ends only this helper, not the test that called it.
void SetDefaultTool(const GUID& tool) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kConfigurationKey);
    if (tool == GUID_NULL) return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kConfigurationKey, &key), ERROR_SUCCESS);
    win32::ByteWriter w;
    w.U32(tool.Data1);
    w.U16(tool.Data2);
    w.U16(tool.Data3);
    w.Bytes(tool.Data4, 8);
    // The value is 4 + 2 + 2 + 8 = 16 bytes long, the size of one GUID.
    RegSetValueExW(key, u"DefaultBramwickTool", 0, REG_BINARY, w.Data().data(), static_cast<DWORD>(w.Data().size()));
    RegCloseKey(key);
}

// Starts the extension against four fake tools that all write to one shared log, so a test can
// compare the exact order of calls across tools. A test sets up what the tools handle, calls
// Start, moves the current object about and reads Current and Log.
class ToolSitesTest : public ::testing::Test {
protected:
    // The default tool's setting of this test alone.
    testsupport::ScratchRegistry registry;
    // The tools array has one slot more than this, so that index, class number and tag agree:
    // tools[2] is ToolClass(2) and logs as "t2". Slot 0 stays null.
    static constexpr int kTools = 4;  // 1-3 in the category, 4 only as a default

    void SetUp() override {
        RegisterFilterClasses();
        PluginClasses().clear();
        RegisterPlugins(0);
        com::RegisterComClasses();
        ToolLog().clear();
        // Counts from 1 to leave slot 0 empty. Each tool is registered under its class, so the
        // extension is handed these very objects and the test can steer them through the array.
        for (int i = 1; i <= kTools; ++i) {
            tools[i].Attach(new FakeTool("t" + std::to_string(i)));
            RegisterTool(ToolClass(i), tools[i]);
        }
        // Listed out of class order: the sites keep class order.
        ListTools({ToolClass(3), ToolClass(1), ToolClass(2)});
        Table t;
        for (LONG i = 1; i <= 10; ++i) t.rows.push_back({i, 0});
        cls.Attach(new FakeClass(t));
        app.Attach(new Application());
        app->editor->editState = 1;
        product.Attach(new FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
    }
    // The order matters for the count at the end. The extension stops and is released first, then
    // the class registrations and the array give up their references to the tools. A test that has
    // already stopped the extension sets b to null to skip the first step.
    void TearDown() override {
        if (b) Stop();
        b = nullptr;
        for (int i = 1; i <= kTools; ++i) com::UnregisterClass(ToolClass(i));
        for (auto& t : tools) t = nullptr;
        ListedClasses().clear();
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kConfigurationKey);
        // Each reference the test and the registration held is gone by now, so a tool still alive
        // means that something else, such as a site, kept it.
        EXPECT_EQ(FakeTool::Live(), 0);
    }
    // The setting has to be in the registry before the extension starts, as the sites are made
    // during the start. An ASSERT that fails here returns from Start only, and the test body goes
    // on.
    void Start(const GUID& defaultTool = GUID_NULL) {
        SetDefaultTool(defaultTool);
        b = StartedBramwick(product);
        ASSERT_TRUE(b);
    }
    // Leaves b set, so that a test can still ask the stopped extension for its tool count or start
    // it again.
    void Stop() { ASSERT_EQ(_com_ptr_t<IHostExtension>(b)->Stop(), S_OK); }
    // Adds all ids as one definition of the fake class. The first id given becomes the current
    // object, which the tests rely on: after {1, 2, 7} it is object 1.
    void AddObjects(const std::vector<LONG>& ids) {
        _com_ptr_t<IUnknown> unk;
        CreateMultiObjResSetDef(&unk);
        _com_ptr_t<IMultiObjResSetDef> d(unk);
        d->Add(nullptr, cls, nullptr, MakeIDSet(ids), VARIANT_FALSE);
        ASSERT_EQ(b->Add(nullptr, d, 1, nullptr), S_OK);
    }
    // The tag of the current tool, "" for none, "?" for a stranger.
    std::string Current() {
        _com_ptr_t<IUnknown> tool;
        EXPECT_EQ(b->GetCurrentTool(&tool), S_OK);
        if (!tool) return "";
        // Compares COM identities and not pointers, since two interface pointers to one object may
        // differ in value.
        for (int i = 1; i <= kTools; ++i)
            if (com::IdentityOf(tool.GetInterfacePtr()) == tools[i]->Identity()) return "t" + std::to_string(i);
        return "?";
    }
    // The log since the last call.
    std::vector<std::string> Log() {
        // Swapping with an empty vector hands out the lines and clears the shared log in one go. A
        // bare Log() therefore just drops what has been written so far.
        std::vector<std::string> out;
        out.swap(ToolLog());
        return out;
    }

    _com_ptr_t<FakeTool> tools[kTools + 1];
    _com_ptr_t<FakeClass> cls;
    _com_ptr_t<Application> app;
    _com_ptr_t<FakeProductExtension> product;
    _com_ptr_t<IBramwick> b;
};

// Each case is a full start and stop with object 5 as the current object. Two orders are checked:
// positions given by GetTool follow class order, while the choice asks the default tool last. With
// tool 2 as default, position 1 is still tool 2, yet tool 3 is asked before it.
TEST_F(ToolSitesTest, ChosenInClassOrderWithTheDefaultToolLast) {
    // For the tool numbers 0 means none, which works because tools count from 1. The count is the
    // number of sites expected after the start.
    struct Case {
        const char* what;
        int defaultTool;  // 0: none
        std::set<int> handlers;
        int failingCanHandle, failingSite;
        LONG count;
        std::string chosen;
    };
    // In the first case tool 1 declines object 5 and tool 2 is the next in class order, so t2 wins
    // over t3. In the second the same two can handle it, but tool 2 is now the default and waits
    // behind t3. The count is 3 for the category, 4 when the default lies outside it, and 2 when
    // one of the three refuses its site.
    const Case cases[] = {
        {"first of two in class order", 0, {2, 3}, 0, 0, 3, "t2"},
        {"the other one before the default", 2, {2, 3}, 0, 0, 3, "t3"},
        {"the default when no other can", 2, {2}, 0, 0, 3, "t2"},
        {"nobody can", 0, {}, 0, 0, 3, ""},
        {"a default outside the category has a site", 4, {4}, 0, 0, 4, "t4"},
        {"and comes after the category's", 4, {1, 4}, 0, 0, 4, "t1"},
        {"a failed answer cannot handle", 0, {1, 3}, 1, 0, 3, "t3"},
        {"a tool refusing its site is left out", 0, {2}, 0, 2, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tools live through all cases, so every switch is set anew for each of them;
        // otherwise a failure set for one case would leak into the next.
        for (int i = 1; i <= kTools; ++i) {
            tools[i]->handles = c.handlers.count(i) ? std::set<LONG>{5} : std::set<LONG>{};
            tools[i]->canHandleAnswer = i == c.failingCanHandle ? E_FAIL : S_OK;
            tools[i]->siteAnswer = i == c.failingSite ? E_FAIL : S_OK;
        }
        Start(c.defaultTool ? ToolClass(c.defaultTool) : GUID_NULL);
        LONG count = -1;
        EXPECT_EQ(b->GetToolCount(&count), S_OK);
        EXPECT_EQ(count, c.count);
        // Positions in class order.
        int expected = 1;
        for (LONG p = 0; p < count; ++p, ++expected) {
            // Steps over the class that has no site. With tool 2 refusing, position 0 is tool 1,
            // and at position 1 the expected number goes from 2 to 3.
            if (expected == c.failingSite) ++expected;
            _com_ptr_t<IUnknown> tool;
            ASSERT_EQ(b->GetTool(p, &tool), S_OK);
            EXPECT_EQ(com::IdentityOf(tool.GetInterfacePtr()), tools[expected]->Identity()) << p;
        }
        _com_ptr_t<IUnknown> none;
        // Valid positions run from 0 to count - 1. Both neighbours of that range are refused and
        // leave the caller's pointer null.
        EXPECT_EQ(b->GetTool(-1, &none), E_INVALIDARG);
        EXPECT_EQ(b->GetTool(count, &none), E_INVALIDARG);
        EXPECT_FALSE(none);

        AddObjects({5});
        EXPECT_EQ(Current(), c.chosen);
        Stop();
        // Releases the stopped extension, so the next round starts a new one and TearDown does not
        // stop this one again.
        b = nullptr;
    }
}

TEST_F(ToolSitesTest, OneActiveToolFollowsTheCurrentObject) {
    // Object 1 and object 3 go to tool 1, object 2 to tool 2, and object 7, added below, to no
    // tool.
    tools[1]->handles = {1, 3};
    tools[2]->handles = {2};
    Start();
    // Sites are given in the category's order.
    EXPECT_EQ(Log(), (std::vector<std::string>{"t3 site", "t1 site", "t2 site"}));
    // Indexes 0, 1 and 2 now stand for objects 1, 2 and 7.
    AddObjects({1, 2, 7});
    EXPECT_EQ(Current(), "t1");
    // Outside an edit session the object is read-only.
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 activate", "t1 read-only"}));
    ASSERT_EQ(b->SetObjectIndex(1), S_OK);
    EXPECT_EQ(Current(), "t2");
    // The old tool is let go before the new one is activated, so no two tools are active at once.
    // The read-only state is told after the activation.
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate", "t2 activate", "t2 read-only"}));
    // An object nobody handles: no tool.
    ASSERT_EQ(b->SetObjectIndex(2), S_OK);
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Log(), (std::vector<std::string>{"t2 deactivate"}));
    ASSERT_EQ(b->SetObjectIndex(0), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 activate", "t1 read-only"}));
    ASSERT_EQ(b->Clear(), S_OK);
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate"}));

    // Shutdown lets go of every site; a new start makes them again.
    AddObjects({3});
    // Drops the lines of activating tool 1 for object 3, so that the next check sees the shutdown
    // alone.
    Log();
    Stop();
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate"}));
    // Starts at -1, so that 0 can only come from the call.
    LONG count = -1;
    b->GetToolCount(&count);
    EXPECT_EQ(count, 0);
    for (int i = 1; i <= 3; ++i) tools[i]->site = nullptr;  // what a tool does when its site goes
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The variant borrows the pointer without adding a reference. It must not be cleared with
    // VariantClear, which would release a reference that product still counts on.
    v.punkVal = product.GetInterfacePtr();
    ASSERT_EQ(_com_ptr_t<IHostExtension>(b)->Start(&v), S_OK);
    b->GetToolCount(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(ToolSitesTest, EventsReachTheActiveToolFirstAndOnce) {
    tools[1]->handles = {1};
    tools[1]->takesEvents = true;
    Start();
    _com_ptr_t<EventRecorder> sink;
    sink.Attach(new EventRecorder());
    // The sink writes to the tools' own log, which makes the order between tool and sink visible.
    // The tag tells its lines from those of t1.
    sink->shared = &ToolLog();
    sink->tag = "sink ";
    DWORD sinkCookie = 0, toolCookie = 0;
    // The tool connects as a sink too: it still hears each event once.
    ASSERT_EQ(AdviseEvents(b, static_cast<IBramwickEvents*>(tools[1].GetInterfacePtr()), IID_IBramwickEvents,
                           &toolCookie),
              S_OK);
    ASSERT_EQ(AdviseEvents(b, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &sinkCookie),
              S_OK);
    Log();
    // For each event the active tool comes before the sink, and the activation comes before the
    // first event. If the tool's own connection were served as well, a second "t1 event item"
    // would show up here.
    AddObjects({1});
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 activate", "t1 read-only", "t1 event item", "sink item",
                                                "t1 event object", "sink object", "t1 event history", "sink history"}));
    // Without an active tool it hears them as a sink.
    AddObjects({4});
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate", "t1 event item", "sink item", "t1 event object",
                                                "sink object", "t1 event history", "sink history"}));
    // The recorder is a local and goes before TearDown stops the extension, so both connections
    // are ended while their sinks are still held.
    UnadviseEvents(b, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &sinkCookie);
    UnadviseEvents(b, static_cast<IBramwickEvents*>(tools[1].GetInterfacePtr()), IID_IBramwickEvents, &toolCookie);
}

// The state told to the tool depends on three things, changed one after the other here: whether a
// session is open, what the object answers for itself, and whether its workspace is the one being
// edited.
TEST_F(ToolSitesTest, ReadOnlyFollowsTheEditSessionAndTheObjectsWorkspace) {
    tools[1]->handles = {1, 2, 3};
    // With events on, the log also shows where the read-only line falls among the events.
    tools[1]->takesEvents = true;
    Start();
    _com_ptr_t<host::ScriptedWorkspace> edited, other;
    edited.Attach(new host::ScriptedWorkspace());
    other.Attach(new host::ScriptedWorkspace());
    cls->readOnlyIds = {2};
    cls->Dataset()->workspace = static_cast<IHostWorkspaceSession*>(edited.GetInterfacePtr());
    AddObjects({1, 2, 3});
    Log();

    // The editor holds the workspace through another interface than the dataset does. The two
    // count as the same only when compared by COM identity.
    app->editor->workspace = static_cast<IHostVersionTree*>(edited.GetInterfacePtr());
    app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 edit session", "t1 event edit started", "t1 editable"}));
    // Index 1 is object 2, which calls itself read-only, and that holds even inside the session.
    // The same tool handles both objects and is still deactivated and activated again.
    ASSERT_EQ(b->SetObjectIndex(1), S_OK);  // the object's own answer
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate", "t1 activate", "t1 read-only", "t1 event object"}));

    ASSERT_EQ(b->SetObjectIndex(2), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate", "t1 activate", "t1 editable", "t1 event object"}));
    // An answer that cannot be had leaves the tool as it was.
    cls->readOnlyAnswer = E_UNEXPECTED;
    // Neither "read-only" nor "editable" appears between the activation and the events, as the
    // object's answer fails.
    AddObjects({3});
    EXPECT_EQ(Log(), (std::vector<std::string>{"t1 deactivate", "t1 activate", "t1 event item", "t1 event object",
                                                "t1 event history"}));
    cls->readOnlyAnswer = S_OK;

    // An abort is told to the tool alone.
    ASSERT_EQ(_com_ptr_t<IBramwickEditing>(b)->AbortOperation(), S_OK);
    const std::vector<std::string> abort = Log();
    ASSERT_FALSE(abort.empty());
    EXPECT_EQ(abort.back(), "t1 event aborted");

    // The end of the session: the tool chosen again, read-only, told.
    app->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_TRUE); });
    const std::vector<std::string> stop = Log();
    // Guards the step back by two below. Only the last two lines are compared, so whatever the new
    // choice logs before them is left open.
    ASSERT_GE(stop.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(stop.end() - 2, stop.end()),
              (std::vector<std::string>{"t1 read-only", "t1 edit session"}));

    // Objects of another workspace are read-only in a session.
    cls->Dataset()->workspace = static_cast<IHostWorkspaceSession*>(other.GetInterfacePtr());
    app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    const std::vector<std::string> start = Log();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.back(), "t1 read-only");
    app->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_FALSE); });
}

// Calls the function behind the tools' state directly, without starting the extension. The object
// is editable only if editing is on, the workspaces match and the object itself agrees; a missing
// workspace or object counts as read-only and not as an error.
TEST(ToolReadOnlyState, Cases) {
    Table t;
    t.rows = {{1, 0}, {2, 0}};
    _com_ptr_t<FakeClass> cls;
    cls.Attach(new FakeClass(t));
    cls->readOnlyIds = {2};
    _com_ptr_t<host::ScriptedWorkspace> edited;
    edited.Attach(new host::ScriptedWorkspace());
    IUnknown* ws = static_cast<IHostWorkspaceSession*>(edited.GetInterfacePtr());
    cls->Dataset()->workspace = ws;
    _com_ptr_t<ISurveyObject> editable, locked;
    cls->GetObjectByID(1, &editable);
    cls->GetObjectByID(2, &locked);
    struct Case {
        const char* what;
        bool editing;
        IUnknown* workspace;
        ISurveyObject* object;
        HRESULT result;
        BOOL readOnly;
    } cases[] = {
        {"editing an object of the edit workspace", true, ws, editable, S_OK, FALSE},
        {"its own answer", true, ws, locked, S_OK, TRUE},
        {"survey editing off", false, ws, editable, S_OK, TRUE},
        {"no edit workspace", true, nullptr, editable, S_OK, TRUE},
        {"no object", true, ws, nullptr, S_OK, TRUE},
    };
    for (const Case& c : cases) {
        // -1 is neither TRUE nor FALSE, so the comparison also proves that the function wrote its
        // answer.
        BOOL readOnly = -1;
        EXPECT_EQ(ToolReadOnlyState(c.editing, c.workspace, c.object, &readOnly), c.result) << c.what;
        EXPECT_EQ(readOnly, c.readOnly) << c.what;
    }
    // The input is that of the first case, which gave FALSE. Now the object's own answer fails,
    // and the function hands that failure on to the caller.
    static_cast<FakeObject*>(editable.GetInterfacePtr())->readOnlyAnswer = E_UNEXPECTED;
    BOOL readOnly = FALSE;
    EXPECT_EQ(ToolReadOnlyState(true, ws, editable, &readOnly), E_UNEXPECTED);
    // Another workspace object for the same database is another workspace.
    _com_ptr_t<host::ScriptedWorkspace> other;
    other.Attach(new host::ScriptedWorkspace());
    EXPECT_EQ(ToolReadOnlyState(true, static_cast<IHostWorkspaceSession*>(other.GetInterfacePtr()), locked, &readOnly),
              S_OK);
    EXPECT_EQ(readOnly, TRUE);
}

// The index goes 0, 1, 3 and then stays at 3: Alt+Page Down steps on by one and Alt+End goes to
// the last of the four objects. That one has no tool, so there is no active site left to act on
// Alt+Home.
TEST_F(ToolSitesTest, EditorKeysGoToTheActiveSite) {
    tools[1]->handles = {1, 2, 3};
    Start();
    _com_ptr_t<IBramwickToolHost> host(b);
    AddObjects({1, 2, 3, 8});
    LONG index = -1;
    ASSERT_EQ(host->SendKey(VK_NEXT, kModAlt), S_OK);
    b->GetObjectIndex(&index);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(host->SendKey(VK_END, kModAlt), S_OK);  // object 8: no tool from here on
    b->GetObjectIndex(&index);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(Current(), "");
    // The call still succeeds without an active site; just the index shows that nothing was done.
    ASSERT_EQ(host->SendKey(VK_HOME, kModAlt), S_OK);
    b->GetObjectIndex(&index);
    EXPECT_EQ(index, 3);
}

}  // namespace
