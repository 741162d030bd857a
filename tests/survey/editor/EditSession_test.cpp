/*
 * Drives the object list made by CreateBramwick through edit sessions staged with fakes. The
 * fixture starts it as a host extension, handing it a fake application by way of a product
 * extension. Tests then raise editor events on that application and look at what the list reports.
 * Editor state, workspace answers and session events are scripted through fields on the fakes, and
 * those fields have to be set before the event or call that reads them.
 */
#include <gtest/gtest.h>

#include "platform/host/edit/scripted_workspace.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/SurveyEditOperation.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

using FakeVersionedWorkspace = host::ScriptedWorkspace;

class EditSession : public ::testing::Test {
protected:
    // The filter, plugin and COM classes are registered before CreateBramwick runs, and the
    // application exists before the product extension that wraps it. Start comes last of the
    // wiring because it receives that extension.
    void SetUp() override {
        RegisterFilterClasses();
        PluginClasses().clear();
        RegisterPlugins(0);
        com::RegisterComClasses();
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        b_ = unk;
        app_.Attach(new Application());
        product_.Attach(new FakeProductExtension(static_cast<IApplication*>(app_.GetInterfacePtr())));
        workspace_.Attach(new FakeVersionedWorkspace());
        workspace_->done = 1;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        // The VARIANT borrows the pointer without adding a reference and is never cleared, so
        // product_ stays the owner.
        v.punkVal = product_.GetInterfacePtr();
        ASSERT_EQ(_com_ptr_t<IHostExtension>(b_)->Start(&v), S_OK);
        Table t;
        for (LONG i = 1; i <= 5; ++i) t.rows.push_back({i, 0});
        cls_.Attach(new FakeClass(t));
        cls_->classId = 7;
    }
    // Stop runs while the fakes are still alive; the members are released only afterwards, in
    // reverse order of declaration, b_ last.
    void TearDown() override { _com_ptr_t<IHostExtension>(b_)->Stop(); }

    void StartSession(bool onVersion = true) {
        // The workspace is put in place before the event, so handlers of OnStartEditing find it
        // there. The cast goes through IHostVersionTree to name one IUnknown base, as the
        // workspace also implements IHostWorkspaceSession.
        app_->editor->workspace = onVersion ? static_cast<IUnknown*>(static_cast<IHostVersionTree*>(workspace_.GetInterfacePtr()))
                                            : nullptr;
        app_->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    }
    void AddObject(LONG id) {
        _com_ptr_t<IUnknown> unk;
        CreateSingleObjResSetDef(&unk);
        _com_ptr_t<ISingleObjResSetDef> d(unk);
        _com_ptr_t<ISurveyObject> o;
        cls_->GetObjectByID(id, &o);
        d->Set(nullptr, o);
        LONG item = -1;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(b_->Add(nullptr, d, 2, &item), S_OK);
    }
    LONG CurrentId() {
        _com_ptr_t<ISurveyObject> o;
        b_->GetCurrentObject(&o);
        LONG id = -1;
        if (o) o->get_ID(&id);
        return id;
    }
    LONG CurrentIndex() {
        // A result of -2 means GetCurrentIndex wrote nothing, which keeps that case apart from an
        // index of -1.
        LONG i = -2;
        b_->GetCurrentIndex(&i);
        return i;
    }

    _com_ptr_t<IBramwick> b_;
    _com_ptr_t<Application> app_;
    _com_ptr_t<FakeProductExtension> product_;
    _com_ptr_t<FakeVersionedWorkspace> workspace_;
    _com_ptr_t<FakeClass> cls_;
};

// Each row runs a whole session on the same fakes. Editor state 1 becomes 3 when the version has a
// parent, and editing is off. If the parent query fails, the editor's own state (2 in that row)
// passes through and editing stays on. A failing state query returns its own error, while an
// unknown state such as 7 gives E_FAIL; both report state 0.
TEST_F(EditSession, VersionWithAParentDisablesSurveyEditing) {
    struct Case {
        const char* what;
        bool version;
        bool parent;
        HRESULT parentAnswer;
        LONG editorState;
        HRESULT editorAnswer;
        HRESULT result;
        LONG state;
        bool enabled;
    } cases[] = {
        {"file workspace", false, false, S_OK, 1, S_OK, S_OK, 1, true},
        {"default version", true, false, S_OK, 1, S_OK, S_OK, 1, true},
        {"child version", true, true, S_OK, 1, S_OK, S_OK, 3, false},
        {"version that cannot tell", true, true, E_UNEXPECTED, 2, S_OK, S_OK, 2, true},
        {"editor state unreadable", false, false, S_OK, 1, E_UNEXPECTED, E_UNEXPECTED, 0, false},
        {"editor state unknown", false, false, S_OK, 7, S_OK, E_FAIL, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace_->parentName = c.parent ? u"sde.DEFAULT" : u"";
        workspace_->parentAnswer = c.parentAnswer;
        app_->editor->editState = c.editorState;
        app_->editor->stateAnswer = c.editorAnswer;
        StartSession(c.version);
        // Seeded with -1, so the 0 expected in the two failing rows must have been written by the
        // call.
        LONG state = -1;
        EXPECT_EQ(b_->GetEditState(&state), c.result);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(SurveyEditingEnabled(b_), c.enabled);
        // Ending the session in each pass keeps one row from leaking into the next. It also shows
        // that editing is off and the edit workspace released once the session is over, whatever
        // the state was before.
        app_->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_FALSE); });
        EXPECT_FALSE(SurveyEditingEnabled(b_));
        _com_ptr_t<IUnknown> ws;
        EXPECT_EQ(_com_ptr_t<IBramwickEditing>(b_)->GetEditWorkspace(&ws), S_OK);
        EXPECT_FALSE(ws);
    }
}

TEST_F(EditSession, UndoAndRedoTakeTheHistoryBackToTheEditedObject) {
    app_->editor->editState = 1;
    StartSession();
    for (LONG id : {1, 2, 3}) AddObject(id);
    ASSERT_EQ(b_->SetCurrentIndex(1), S_OK);
    ASSERT_EQ(CurrentId(), 2);
    _com_ptr_t<IHostOperation> op;
    // The operation is created while index 1 (object 2) is current. That is the position both undo
    // and redo must return to later.
    ASSERT_EQ(CreateSurveyEditOperation(b_, nullptr, &op), S_OK);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(op->UndoAvailable(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    EXPECT_EQ(op->RedoAvailable(&can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);

    // Moving to index 2 first means that the 1 seen afterwards can only come from UndoEdit.
    ASSERT_EQ(b_->SetCurrentIndex(2), S_OK);
    EXPECT_EQ(op->UndoEdit(), S_OK);
    EXPECT_EQ(CurrentIndex(), 1);
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(op->RedoAvailable(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);

    // Redo starts from index 0 for the same reason, and it too lands on 1, not on the position
    // held before the undo.
    ASSERT_EQ(b_->SetCurrentIndex(0), S_OK);
    EXPECT_EQ(op->RedoEdit(), S_OK);
    EXPECT_EQ(CurrentIndex(), 1);
    EXPECT_EQ(workspace_->log, (std::vector<std::string>{"undo", "redo"}));

    // A refused undo leaves the history where it is.
    workspace_->stepAnswer = host::kSaveRefusedBusy;
    // The workspace's refusal comes back unchanged, and index 2 with object 3 stays current
    // although the operation remembers index 1.
    ASSERT_EQ(b_->SetCurrentIndex(2), S_OK);
    EXPECT_EQ(op->UndoEdit(), host::kSaveRefusedBusy);
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_EQ(CurrentId(), 3);

    // Outside a session nothing can be undone.
    app_->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_TRUE); });
    // Seeded with VARIANT_TRUE to show that the flag is cleared even though the call fails.
    can = VARIANT_TRUE;
    EXPECT_EQ(op->UndoAvailable(&can), E_FAIL);
    EXPECT_EQ(can, VARIANT_FALSE);
    EXPECT_EQ(op->UndoEdit(), E_FAIL);
}

TEST_F(EditSession, SharedToolFlagRaisesTheStateEvent) {
    _com_ptr_t<IBramwickToolHost> host(b_);
    ASSERT_TRUE(host);
    _com_ptr_t<EventRecorder> sink;
    sink.Attach(new EventRecorder());
    DWORD cookie = 0;
    ASSERT_EQ(AdviseEvents(b_, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie), S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(host->GetSharedToolFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(host->SetSharedToolFlag(VARIANT_TRUE), S_OK);
    EXPECT_EQ(host->GetSharedToolFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // VARIANT_TRUE is -1, so a plain 1 does not match it and turns the flag off again.
    EXPECT_EQ(host->SetSharedToolFlag(1), S_OK);  // only VARIANT_TRUE sets it
    EXPECT_EQ(host->GetSharedToolFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(host->GetSharedToolFlag(nullptr), E_POINTER);
    // One event for each of the two SetSharedToolFlag calls, off to on and on to off; the reads
    // and the null pointer call raise none.
    EXPECT_EQ(sink->events.size(), 2u);
    UnadviseEvents(b_, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie);
}

}  // namespace
