#include "survey/common/WorkspaceEditChecks.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/com/error.h"
#include "platform/com/ptr.h"

#include "platform/host/edit/scripted_workspace.h"
#include "platform/ui/responder.h"
#include "platform/win32/threads.h"
#include "survey/common/ErrorInfo.h"
#include "survey/common/Module.h"

using namespace survey;
using host::ScriptedWorkspace;
using Log = std::vector<std::string>;

namespace {

_com_ptr_t<ScriptedWorkspace> NewWorkspace() {
    _com_ptr_t<ScriptedWorkspace> ws;
    ws.Attach(new ScriptedWorkspace());
    return ws;
}

IHostWorkspaceSession* Session(ScriptedWorkspace* ws) { return static_cast<IHostWorkspaceSession*>(ws); }

// Counts the sleeps instead of sleeping.
class SleepCounter {
public:
    SleepCounter() {
        win32::testing::SetSleepHook([this](DWORD ms) {
            waits.push_back(ms);
            return true;
        });
    }
    ~SleepCounter() { win32::testing::SetSleepHook(nullptr); }
    std::vector<DWORD> waits;
};

TEST(WorkspaceEditable, TriesASessionAndExplainsARefusal) {
    const HRESULT refused = E_ACCESSDENIED;
    struct Case {
        const char* what;
        bool editing;
        HRESULT start;
        bool versioned;
        const char16_t* error;  // on the thread when the start fails
        HRESULT result;
        BOOL editable;
        Log log;
        std::u16string box;  // empty: none shown
    } cases[] = {
        {"being edited", true, S_OK, true, nullptr, S_OK, TRUE, {}, u""},
        {"can start", false, S_OK, true, nullptr, S_OK, TRUE, {"start", "discard"}, u""},
        {"versioned", false, refused, true, nullptr, refused, FALSE, {"start"},
         u"Unable to edit Workspace.\n\nCheck to see that the data is registered as versioned \nand that you have "
         u"update permissions."},
        {"personal", false, refused, false, nullptr, refused, FALSE, {"start"},
         u"Unable to edit Workspace.\n\nCheck to see that you have appropriate permissions \nand in case of a "
         u"personal database that the file is \nnot write protected."},
        {"with the host's reason", false, refused, true, u"The file is locked.", refused, FALSE, {"start"},
         u"Unable to edit Workspace.\n\nThe file is locked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _com_ptr_t<ScriptedWorkspace> ws = NewWorkspace();
        ws->editing = c.editing;
        ws->startAnswer = c.start;
        ws->versioned = c.versioned;
        SetErrorInfo(0, nullptr);
        if (c.error) {
            _com_ptr_t<ICreateErrorInfo> made;
            ASSERT_EQ(CreateErrorInfo(&made), S_OK);
            made->SetDescription(const_cast<LPOLESTR>(c.error));
            SetErrorInfo(0, _com_ptr_t<IErrorInfo>(made));
        }
        (void)ui::TakeModalCalls();
        BOOL editable = 7;
        EXPECT_EQ(CheckWorkspaceEditable(Session(ws), &editable, ResourceInstance(), 0, TRUE), c.result);
        EXPECT_EQ(editable, c.editable);
        EXPECT_EQ(ws->log, c.log);
        const std::vector<ui::ModalCall> boxes = ui::TakeModalCalls();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
        }
        // Without show nothing is shown.
        ws->log.clear();
        EXPECT_EQ(CheckWorkspaceEditable(Session(ws), &editable, ResourceInstance(), 0, FALSE), c.result);
        EXPECT_TRUE(ui::TakeModalCalls().empty());
    }
    BOOL editable = TRUE;
    EXPECT_EQ(CheckWorkspaceEditable(nullptr, &editable, nullptr, 0, FALSE), E_FAIL);
    EXPECT_EQ(editable, FALSE);
}

TEST(WorkspaceEditOperation, BeginAndEndBracketTheWork) {
    struct Case {
        const char* what;
        bool editing, inOperation, session2;
        HRESULT work;
        Log log;
        HRESULT result;
        bool editingAfter;
    } cases[] = {
        {"no session: started and saved", false, false, true, S_OK, {"start(undo)", "begin", "end", "save"}, S_OK, false},
        {"no session, work failed: discarded", false, false, true, E_FAIL, {"start(undo)", "begin", "discard"}, S_OK, false},
        {"session: own operation stopped", true, false, true, S_OK, {"begin", "end"}, S_OK, true},
        {"session, work failed: operation left", true, false, true, E_FAIL, {"begin"}, E_FAIL, true},
        {"inside an operation: nothing", true, true, true, S_OK, {}, S_OK, true},
        {"session without the operation query", true, false, false, S_OK, {"end"}, S_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _com_ptr_t<ScriptedWorkspace> ws = NewWorkspace();
        ws->editing = c.editing;
        ws->inOperation = c.inOperation;
        ws->withSession2 = c.session2;
        VARIANT_BOOL wasEditing = 7, wasInOperation = 7;
        ASSERT_EQ(BeginEditOperation(Session(ws), &wasEditing, &wasInOperation), S_OK);
        EXPECT_EQ(EndEditOperation(Session(ws), wasEditing, wasInOperation, c.work), c.result);
        EXPECT_EQ(ws->log, c.log);
        EXPECT_EQ(ws->editing, c.editingAfter);
    }
    // A session whose operation cannot start is stopped again.
    _com_ptr_t<ScriptedWorkspace> ws = NewWorkspace();
    ws->operationAnswer = E_UNEXPECTED;
    VARIANT_BOOL wasEditing, wasInOperation;
    EXPECT_EQ(BeginEditOperation(Session(ws), &wasEditing, &wasInOperation), E_UNEXPECTED);
    EXPECT_EQ(ws->log, (Log{"start(undo)", "begin", "discard"}));
    EXPECT_EQ(BeginEditOperation(nullptr, &wasEditing, &wasInOperation), E_POINTER);
    EXPECT_EQ(EndEditOperation(nullptr, VARIANT_FALSE, VARIANT_FALSE, S_OK), E_POINTER);
}

TEST(SaveWithReconcile, RetriesAgainstTheParentVersion) {
    const HRESULT now = host::kSaveRefusedReconcile;
    const HRESULT busy = host::kSaveRefusedBusy;
    struct Case {
        const char* what;
        std::vector<HRESULT> saves;
        std::vector<std::pair<HRESULT, bool>> reconciles;
        LONG limit;
        HRESULT result;
        int reconciled;
        std::size_t waits;
        bool discarded;
    } cases[] = {
        {"saved at once", {}, {}, -1, S_OK, 0, 0, false},
        {"refused once, reconciled, saved", {now}, {}, -1, S_OK, 1, 0, false},
        {"busy twice, then saved", {busy, busy, busy}, {}, -1, S_OK, 3, 2, false},
        {"conflicts", {now}, {{S_OK, true}}, -1, kReconcileConflicts, 1, 0, true},
        {"reconcile fails", {now}, {{E_ACCESSDENIED, false}}, -1, E_ACCESSDENIED, 1, 0, true},
        {"limit 2: fourth failed retry gives up", std::vector<HRESULT>(10, now), {}, 2, kSaveGaveUp, 4, 0, true},
        {"other refusal is no retry", {E_FAIL}, {}, -1, E_FAIL, 0, 0, true},
        {"busy without end: 201 waits", std::vector<HRESULT>(400, busy), {}, -1, kSaveGaveUp, 202, 201, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SleepCounter clock;
        _com_ptr_t<ScriptedWorkspace> ws = NewWorkspace();
        ws->editing = true;
        ws->parentName = u"sde.DEFAULT";
        ws->saveAnswers.assign(c.saves.begin(), c.saves.end());
        ws->reconcileAnswers.assign(c.reconciles.begin(), c.reconciles.end());
        EXPECT_EQ(SaveEditsWithReconcile(Session(ws), c.limit), c.result);
        int reconciled = 0;
        for (const std::string& e : ws->log) {
            if (e.rfind("reconcile", 0) != 0) continue;
            ++reconciled;
            EXPECT_EQ(e, "reconcile sde.DEFAULT");
        }
        EXPECT_EQ(reconciled, c.reconciled);
        EXPECT_EQ(clock.waits.size(), c.waits);
        for (DWORD w : clock.waits) EXPECT_LE(w, DWORD(kSaveWaitMs));
        EXPECT_EQ(ws->log.back() == "discard", c.discarded);
        EXPECT_EQ(ws->editing, !c.discarded && FAILED(c.result));
    }
}

TEST(SaveWithReconcile, CancelGivesUpBeforeTheWait) {
    SleepCounter clock;
    _com_ptr_t<ScriptedWorkspace> ws = NewWorkspace();
    ws->editing = true;
    ws->saveAnswers.assign(5, host::kSaveRefusedBusy);
    int asked = 0;
    EXPECT_EQ(SaveEditsWithReconcile(Session(ws), -1, [&] { return ++asked == 2; }), kSaveGaveUp);
    EXPECT_EQ(clock.waits.size(), 1u);
    EXPECT_EQ(ws->log.back(), "discard");
    // A default version reconciles with itself, the only version there is.
    EXPECT_EQ(ws->log[1], "reconcile SURVEY.field_edits");
    EXPECT_EQ(SaveEditsWithReconcile(nullptr, -1), E_POINTER);
}

TEST(SaveWithReconcile, RandomWaitStaysWithinItsBound) {
    SleepCounter clock;
    RandomWait(0);
    EXPECT_TRUE(clock.waits.empty());
    for (int i = 0; i < 200; ++i) RandomWait(-5);
    for (int i = 0; i < 200; ++i) RandomWait(10);
    ASSERT_EQ(clock.waits.size(), 400u);
    std::set<DWORD> seen;
    for (std::size_t i = 0; i < clock.waits.size(); ++i) {
        EXPECT_LE(clock.waits[i], i < 200 ? 1000u : 10u);
        seen.insert(clock.waits[i]);
    }
    EXPECT_GT(seen.size(), 10u);  // not one wait repeated
}

TEST(ConnectionProperties, PasswordAloneMayDiffer) {
    using Props = decltype(ScriptedWorkspace::properties);
    const Props base = {{u"SERVER", u"gis1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"},
                        {u"PASSWORD", u"one"}, {u"VERSION", std::nullopt}};
    struct Case {
        const char* what;
        Props other;
        BOOL same;
        bool mixedCase = false;  // both name the password "Password"
    } cases[] = {
        {"identical", base, TRUE},
        {"password differs", {{u"SERVER", u"gis1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"}, {u"PASSWORD", u"two"},
                              {u"VERSION", std::nullopt}}, TRUE},
        {"order differs", {{u"VERSION", std::nullopt}, {u"PASSWORD", u"x"}, {u"USER", u"surveyor"}, {u"INSTANCE", u"5151"},
                           {u"SERVER", u"gis1"}}, TRUE},
        {"server case differs", {{u"SERVER", u"GIS1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"}, {u"PASSWORD", u"one"},
                                 {u"VERSION", std::nullopt}}, FALSE},
        {"password in other case", {{u"SERVER", u"gis1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"},
                                    {u"Password", u"two"}, {u"VERSION", std::nullopt}}, FALSE, true},
        {"null against text", {{u"SERVER", u"gis1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"}, {u"PASSWORD", u"one"},
                               {u"VERSION", u"sde.DEFAULT"}}, FALSE},
        {"one more", {{u"SERVER", u"gis1"}, {u"INSTANCE", u"5151"}, {u"USER", u"surveyor"}, {u"PASSWORD", u"one"},
                      {u"VERSION", std::nullopt}, {u"AUTH", u"DBMS"}}, FALSE},
    };
    _com_ptr_t<ScriptedWorkspace> a = NewWorkspace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->properties = base;
        if (c.mixedCase) a->properties[3].first = u"Password";
        _com_ptr_t<ScriptedWorkspace> b = NewWorkspace();
        b->properties = c.other;
        EXPECT_EQ(SameConnectionProperties(Session(a), Session(b)), c.same);
    }
    EXPECT_EQ(SameConnectionProperties(Session(a), nullptr), FALSE);
}

}  // namespace
