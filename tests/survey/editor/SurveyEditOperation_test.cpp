/*
 * Runs recorded edit operations against a fake extension and a scripted workspace, and checks what
 * they ask for and in what order. Extension, workspace and tool all end up in one log string, so a
 * test compares a whole sequence: the step, the change of current item, the change of object, the
 * notice to the tool. An operation is recorded while some object is current; the test then sets
 * the current index or the workspace's answers before undo or redo runs. LocateObject, which finds
 * an object's place in a definition, is tested separately on filtered, excluding and merged
 * entries.
 */
#include "survey/editor/SurveyEditOperation.h"

#include <gtest/gtest.h>

#include "platform/host/edit/scripted_workspace.h"
#include "platform/ui/input.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

using Workspace = host::ScriptedWorkspace;

// Empties the log it reads, so that the next step does not report old entries again.
std::string Joined(std::vector<std::string>& log) {
    std::string s;
    for (const std::string& e : log) s += e;
    log.clear();
    return s;
}

// The active tool: hears undo and redo.
class FakeTool final : public com::Object<IBramwickEvents> {
public:
    HRESULT OnCurrentSurveyChanged() override { return S_OK; }
    HRESULT OnCurrentItemChanged() override { return S_OK; }
    HRESULT OnCurrentObjectChanged() override { return S_OK; }
    HRESULT OnHistoryChanged() override { return S_OK; }
    HRESULT OnEditSessionStarted() override { return S_OK; }
    HRESULT OnEditSessionStopped(VARIANT_BOOL) override { return S_OK; }
    HRESULT OnEditorNotification() override { return S_OK; }
    HRESULT OnEditUndone() override { return Log(" tool-undone"); }
    HRESULT OnEditRedone() override { return Log(" tool-redone"); }
    HRESULT OnOperationAborted() override { return S_OK; }
    HRESULT OnExplorerStateChanged() override { return S_OK; }
    HRESULT OnUnitFormatChanged(LONG) override { return S_OK; }
    HRESULT OnViewNotification() override { return S_OK; }
    // Fails on purpose after logging: UndoEdit and RedoEdit are still expected to return S_OK.
    HRESULT Log(const char* what) {
        *log += what;
        return E_FAIL;  // not looked at
    }
    // Points to the extension's log, so that the tool's notices fall in sequence with the other
    // entries. It must be set before the tool hears an undo or redo.
    std::string* log = nullptr;
};

// The extension as the operation sees it: a history of (view kind,
// definition) items, the current object and tool, and the edit workspace.
class FakeExtension final : public com::Object<IBramwick, IBramwickEditing, IBramwickToolHost> {
public:
    struct Item {
        LONG viewKind;
        _com_ptr_t<IResultSetDef> definition;
    };
    HRESULT GetApplication(IUnknown**) override { return E_NOTIMPL; }
    HRESULT SetCurrentSurvey(IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetCurrentSurvey(IUnknown**) override { return E_NOTIMPL; }
    HRESULT Add(BSTR, IResultSetDef*, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetCurrentIndex(LONG index) override {
        log += " current=" + std::to_string(index);
        current = index;
        return S_OK;
    }
    HRESULT RemoveAt(LONG) override { return E_NOTIMPL; }
    HRESULT FindById(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT Nop() override { return S_OK; }
    HRESULT GetCurrentIndex(LONG* index) override {
        *index = current;
        return indexAnswer;
    }
    HRESULT GetObjectCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetItemCount(LONG* count) override {
        *count = static_cast<LONG>(items.size());
        return S_OK;
    }
    HRESULT SetMaxCount(LONG) override { return E_NOTIMPL; }
    HRESULT GetMaxCount(LONG*) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    // Detach passes a counted reference to the caller, whose Release then leaves the one in items
    // alone. An index outside the history makes at throw instead of reading past the end.
    HRESULT GetItemDefinition(LONG i, IResultSetDef** d) override {
        *d = _com_ptr_t<IResultSetDef>(items.at(static_cast<std::size_t>(i)).definition).Detach();
        return S_OK;
    }
    HRESULT GetItemId(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetItemName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetItemViewKind(LONG i, LONG* kind) override {
        *kind = items.at(static_cast<std::size_t>(i)).viewKind;
        return S_OK;
    }
    HRESULT GetObjectIndex(LONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentObject(ISurveyObject** object) override {
        *object = _com_ptr_t<ISurveyObject>(currentObject).Detach();
        return S_OK;
    }
    HRESULT GetCurrentObjectText(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetObjectIndex(LONG index) override {
        log += " object=" + std::to_string(index);
        return S_OK;
    }
    HRESULT GetToolCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTool(LONG, IUnknown**) override { return E_NOTIMPL; }
    // The parameter hides the member of the same name, hence this->. A null tool is passed on as
    // null with S_OK.
    HRESULT GetCurrentTool(IUnknown** tool) override {
        *tool = _com_ptr_t<IUnknown>(this->tool).Detach();
        return S_OK;
    }
    HRESULT GetEditState(LONG*) override { return E_NOTIMPL; }

    HRESULT GetEditWorkspace(IUnknown** workspace) override {
        *workspace = _com_ptr_t<IUnknown>(this->workspace).Detach();
        return S_OK;
    }
    HRESULT StartOperation() override { return E_NOTIMPL; }
    HRESULT AbortOperation() override { return E_NOTIMPL; }
    HRESULT StopOperation(BSTR) override { return E_NOTIMPL; }
    // Undo and redo are the two editing steps that work here; starting, aborting or stopping an
    // operation answers E_NOTIMPL.
    HRESULT UndoLastEdit() override { return Edit(false); }
    HRESULT RedoLastEdit() override { return Edit(true); }
    HRESULT PassToEditTarget(ISurveyObject*) override { return E_NOTIMPL; }
    HRESULT MarkChanged(ISurveyObject*) override { return E_NOTIMPL; }
    HRESULT UpdateGeometry() override { return E_NOTIMPL; }

    HRESULT SendKey(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT UpdateToolbar() override { return E_NOTIMPL; }
    HRESULT AddSnapAgent(IUnknown*) override { return E_NOTIMPL; }
    HRESULT RemoveSnapAgent(IUnknown*) override { return E_NOTIMPL; }
    HRESULT InstallSnapAgents() override { return E_NOTIMPL; }
    HRESULT GetSharedToolFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetSharedToolFlag(VARIANT_BOOL) override { return E_NOTIMPL; }

    // Logs the step even if it fails and passes the workspace's answer on, so a refused undo
    // leaves " undo" in the log. Without a workspace it logs nothing and answers E_FAIL.
    HRESULT Edit(bool redo) {
        _com_ptr_t<IHostWorkspaceSession> ws(workspace);
        if (!ws) return E_FAIL;
        const HRESULT hr = redo ? ws->RedoEditOperation() : ws->UndoEditOperation();
        // Moves the workspace's own log entries into the common one. The downcast is valid because
        // the tests store no other class than ScriptedWorkspace in workspace.
        log += " " + Joined(static_cast<Workspace*>(ws.GetInterfacePtr())->log);
        return hr;
    }

    std::vector<Item> items;
    // -1 means that no item is current, which is also what undo sets when it steps back from index
    // 0.
    LONG current = -1;
    HRESULT indexAnswer = S_OK;
    _com_ptr_t<ISurveyObject> currentObject;
    _com_ptr_t<IUnknown> tool;
    _com_ptr_t<IUnknown> workspace;
    std::string log;
};

// Takes the ids as given, so they may start anywhere, and sets the class id, because an object is
// identified by class id and object id together.
_com_ptr_t<FakeClass> NewClass(LONG classId, std::vector<LONG> ids) {
    Table t;
    for (LONG id : ids) t.rows.push_back({id, 0});
    _com_ptr_t<FakeClass> c;
    c.Attach(new FakeClass(t));
    c->classId = classId;
    return c;
}

// The id has to be a row of the class, as the definition is given the object found there.
_com_ptr_t<IResultSetDef> SingleDef(ISurveyClass* cls, LONG id) {
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(CreateSingleObjResSetDef(&unk), S_OK);
    _com_ptr_t<ISingleObjResSetDef> d(unk);
    _com_ptr_t<ISurveyObject> o;
    cls->GetObjectByID(id, &o);
    d->Set(nullptr, o);
    return _com_ptr_t<IResultSetDef>(d);
}

struct Entry {
    FakeClass* cls;
    std::vector<LONG> ids;
    // Null means that the entry has no filter.
    const char* where = nullptr;
    bool exclude = false;
};

// Plain Add keeps entries of one class apart whatever the merge flag says; the flag matters later,
// when the objects of the definition are put in order.
_com_ptr_t<IResultSetDef> MultiDef(const std::vector<Entry>& entries, bool merge) {
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(CreateMultiObjResSetDef(&unk), S_OK);
    _com_ptr_t<IMultiObjResSetDef> d(unk);
    d->PutMergeByClass(merge ? VARIANT_TRUE : VARIANT_FALSE);
    for (const Entry& e : entries)
        d->Add(nullptr, e.cls, e.where ? MakeFilter(e.where) : nullptr, MakeIDSet(e.ids),
               e.exclude ? VARIANT_TRUE : VARIANT_FALSE);
    return _com_ptr_t<IResultSetDef>(d);
}

std::u16string MenuText(IHostOperation* op) {
    BSTR text = nullptr;
    EXPECT_EQ(op->GetMenuText(&text), S_OK);
    std::u16string s = BstrText(text);
    SysFreeString(text);
    return s;
}

class EditOperation : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFilterClasses();
        ext_.Attach(new FakeExtension());
        undo_.Attach(new Workspace());
        // Two edits done and one undone leave something both to undo and to redo.
        undo_->done = 2;
        undo_->undone = 1;
        ext_->workspace = static_cast<IHostWorkspaceSession*>(undo_.GetInterfacePtr());
        tool_.Attach(new FakeTool());
        tool_->log = &ext_->log;
        // The two classes differ in class id and share no object ids, so a result shows by itself
        // which class it came from.
        a_ = NewClass(7, {1, 2, 3, 4, 5});
        b_ = NewClass(9, {10, 11, 12});
    }
    // Records an operation with the object (cls, id) current.
    _com_ptr_t<IHostOperation> Record(FakeClass* cls, LONG id, const char16_t* name = u"Move") {
        // Cleared first, so that a null cls records without a current object instead of keeping
        // the one from the previous call.
        ext_->currentObject = nullptr;
        if (cls) cls->GetObjectByID(id, &ext_->currentObject);
        BSTR n = name ? SysAllocString(name) : nullptr;
        _com_ptr_t<IHostOperation> op;
        EXPECT_EQ(CreateSurveyEditOperation(static_cast<IBramwick*>(ext_.GetInterfacePtr()), n, &op), S_OK);
        // Freed before the operation is used, so the operation needs its own copy of the name for
        // the menu text. SysFreeString accepts the null of a nameless case.
        SysFreeString(n);
        // Drops what recording may have logged, so that a test's log begins with its undo or redo.
        ext_->log.clear();
        return op;
    }
    _com_ptr_t<FakeExtension> ext_;
    _com_ptr_t<Workspace> undo_;
    _com_ptr_t<FakeTool> tool_;
    _com_ptr_t<FakeClass> a_, b_;
};

TEST_F(EditOperation, MenuTextFallsBackToEdit) {
    struct Case {
        const char16_t* name;
        const char16_t* text;
    } cases[] = {{nullptr, u"Edit"}, {u"", u"Edit"}, {u"Move vertex", u"Move vertex"}};
    for (const Case& c : cases) EXPECT_EQ(MenuText(Record(a_, 1, c.name)), c.text);
    _com_ptr_t<IHostOperation> op = Record(a_, 1);
    EXPECT_EQ(op->GetMenuText(nullptr), E_POINTER);
    EXPECT_EQ(op->Perform(), S_OK);
    _com_ptr_t<IUnknown> alias;
    // The operation answers this identifier with the same pointer that it has as IHostOperation,
    // not with a separate object.
    EXPECT_EQ(op->QueryInterface(IID_SurveyEditOperation, reinterpret_cast<void**>(&alias)), S_OK);
    EXPECT_EQ(alias.GetInterfacePtr(), static_cast<IUnknown*>(op.GetInterfacePtr()));
}

TEST_F(EditOperation, AvailabilityIsFalseWhenItCannotBeAsked) {
    _com_ptr_t<IHostOperation> op = Record(a_, 1);
    using Ask = HRESULT (IHostOperation::*)(VARIANT_BOOL*);
    // The cases set done and undone together, so one table serves both questions.
    for (Ask ask : {&IHostOperation::UndoAvailable, &IHostOperation::RedoAvailable}) {
        IHostOperation* p = op.GetInterfacePtr();
        EXPECT_EQ((p->*ask)(nullptr), E_POINTER);
        struct Case {
            HRESULT answer;
            VARIANT_BOOL has;
            bool workspace;
            HRESULT result;
            // A failure must store VARIANT_FALSE: with an error from the workspace, or with no
            // workspace, the answer is false even though has is true.
            VARIANT_BOOL out;
        } cases[] = {
            {S_OK, VARIANT_TRUE, true, S_OK, VARIANT_TRUE},
            {S_OK, VARIANT_FALSE, true, S_OK, VARIANT_FALSE},
            {E_UNEXPECTED, VARIANT_TRUE, true, E_UNEXPECTED, VARIANT_FALSE},
            {S_OK, VARIANT_TRUE, false, E_FAIL, VARIANT_FALSE},
        };
        for (const Case& c : cases) {
            undo_->hasAnswer = c.answer;
            undo_->done = c.has ? 2 : 0;
            undo_->undone = c.has ? 1 : 0;
            ext_->workspace = c.workspace ? static_cast<IUnknown*>(static_cast<IHostWorkspaceSession*>(undo_.GetInterfacePtr()))
                                          : nullptr;
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a value left untouched
            // fails the check below.
            VARIANT_BOOL v = 7;
            EXPECT_EQ((p->*ask)(&v), c.result);
            EXPECT_EQ(v, c.out);
        }
    }
}

TEST_F(EditOperation, LocateGivesThePositionAmongTheItemsObjects) {
    struct Case {
        const char* what;
        // Positions count from 0 over the objects that the entries really give. Excluding 1 and 2
        // from a_ leaves 3, 4 and 5, so 5 is at 2; the ids 1, 4 and 5 under OBJECTID > 3 leave 4
        // and 5, so 5 is at 1.
        std::vector<Entry> entries;
        // Merging puts the entries of a class into one group, and the groups follow the order of
        // the class pointers, which can differ between runs. The ids 1, 10, 2 are then counted as
        // 1, 2, 10 or as 10, 1, 2, so object 2 is at 1 or at 2.
        bool merge;
        // These are the expected results. An object that is not found gives -1 for all three, with
        // S_OK as the return value.
        LONG classId, objectId, position;
    } cases[] = {
        {"second entry after three of another class", {{b_, {10, 11, 12}}, {a_, {1, 3}}}, false, 7, 3, 4},
        {"first id", {{a_, {2, 4}}}, false, 7, 2, 0},
        {"an id without an object takes no place", {{a_, {99, 4}}}, false, 7, 4, 0},
        {"not there", {{a_, {1, 2}}}, false, -1, -1, -1},
        {"excluded ids are not the item's", {{a_, {1, 2}, nullptr, true}}, false, 7, 5, 2},
        {"filter applies", {{a_, {1, 4, 5}, "OBJECTID > 3"}}, false, 7, 5, 1},
        {"entries in order", {{a_, {1}}, {b_, {10}}, {a_, {2}}}, false, 7, 2, 2},
        // Merged by class: the item's groups, one a class, in its order.
        {"merged", {{a_, {1}}, {b_, {10}}, {a_, {2}}}, true, 7, 2, a_.GetInterfacePtr() < b_.GetInterfacePtr() ? 1 : 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocatedObject at;
        // For the missing case the expected id is -1, so 5 is asked for instead: a real object of
        // a_ that the entry does not list.
        ASSERT_EQ(LocateObject(MultiDef(c.entries, c.merge), 7, c.objectId >= 0 ? c.objectId : 5, at), S_OK);
        EXPECT_EQ(at.classId, c.classId);
        EXPECT_EQ(at.objectId, c.objectId);
        EXPECT_EQ(at.position, c.position);
    }
    LocatedObject at;
    // A single definition reports the object it holds, whatever was asked for: 7 and 2 go in, 9
    // and 11 come out. The position -1 does not mean missing here; there is no list to count in.
    EXPECT_EQ(LocateObject(SingleDef(b_, 11), 7, 2, at), S_OK);
    EXPECT_EQ(at.classId, 9);
    EXPECT_EQ(at.objectId, 11);
    EXPECT_EQ(at.position, -1);
}

TEST_F(EditOperation, UndoFollowsTheHistoryBackToTheObject) {
    struct Case {
        const char* what;
        // The item current when undo runs. If it shows the object, no index is set; otherwise the
        // object is found at 0 when starting from 2, and at 2 when starting from 0. If no item
        // shows it, the index drops by one: 2 to 1, or 0 to -1.
        LONG current;
        std::vector<int> items;  // view kinds of single items of a_'s object 3 (2), others (1: list of b_)
        // 0 records without a current object. Undo then has nothing to look for and goes one entry
        // back, from 1 to 0, although both items show object 3.
        LONG recordedId;
        // The whole sequence that one undo must give. object=-1 is the position inside a
        // single-object item; it is absent when undo merely steps back.
        const char* log;
    } cases[] = {
        {"the current item shows it", 1, {1, 2}, 3, " undo object=-1 tool-undone"},
        {"an earlier item", 2, {2, 1, 1}, 3, " undo current=0 object=-1 tool-undone"},
        {"only an item after the current one", 0, {1, 1, 2}, 3, " undo current=2 object=-1 tool-undone"},
        {"nowhere: one entry back", 2, {1, 1, 1}, 3, " undo current=1 tool-undone"},
        {"nowhere at index 0: none current", 0, {1}, 3, " undo current=-1 tool-undone"},
        {"no object at recording", 1, {2, 2}, 0, " undo current=0 tool-undone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ext_->items.clear();
        for (int kind : c.items)
            ext_->items.push_back(kind == 2 ? FakeExtension::Item{2, SingleDef(a_, 3)}
                                            : FakeExtension::Item{1, MultiDef({{b_, {10, 11}}}, false)});
        ext_->tool = static_cast<IBramwickEvents*>(tool_.GetInterfacePtr());
        _com_ptr_t<IHostOperation> op = Record(c.recordedId ? a_.GetInterfacePtr() : nullptr, c.recordedId);
        // Set after recording, so undo has to ask for the index when it runs rather than remember
        // an earlier one.
        ext_->current = c.current;
        EXPECT_EQ(op->UndoEdit(), S_OK);
        EXPECT_EQ(ext_->log, c.log);
    }
}

TEST_F(EditOperation, RedoTellsOnlyTheToolAndFailuresLeaveTheHistory) {
    ext_->items = {{2, SingleDef(a_, 3)}};
    ext_->tool = static_cast<IBramwickEvents*>(tool_.GetInterfacePtr());
    _com_ptr_t<IHostOperation> op = Record(a_, 3);
    ext_->current = 0;
    // The current item shows the object, so redo gives the same sequence as undo: the step, the
    // object index, then the tool.
    EXPECT_EQ(op->RedoEdit(), S_OK);
    EXPECT_EQ(ext_->log, " redo object=-1 tool-redone");
    ext_->log.clear();
    // A refused step ends the undo with the workspace's error; no index is changed and the tool
    // hears nothing, so the log holds the step alone.
    undo_->stepAnswer = E_ACCESSDENIED;
    EXPECT_EQ(op->UndoEdit(), E_ACCESSDENIED);
    EXPECT_EQ(ext_->log, " undo");
    // Without a tool, or a tool that does not hear events, nothing is told.
    undo_->stepAnswer = S_OK;
    ext_->log.clear();
    // The workspace object takes the tool's place because it does not offer IBramwickEvents. The
    // undo itself must still succeed and set the object index.
    ext_->tool = static_cast<IUnknown*>(static_cast<IHostWorkspaceSession*>(undo_.GetInterfacePtr()));
    EXPECT_EQ(op->UndoEdit(), S_OK);
    EXPECT_EQ(ext_->log, " undo object=-1");
}

TEST_F(EditOperation, WithoutTheExtensionNothingIsAsked) {
    _com_ptr_t<IHostOperation> op;
    // Creation accepts a null extension; the calls that need one answer E_FAIL later, while the
    // menu text still works.
    ASSERT_EQ(CreateSurveyEditOperation(nullptr, nullptr, &op), S_OK);
    EXPECT_EQ(MenuText(op), u"Edit");
    // Starts as true, so the check below proves that false is stored even though the call fails.
    VARIANT_BOOL v = VARIANT_TRUE;
    EXPECT_EQ(op->UndoAvailable(&v), E_FAIL);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(op->UndoEdit(), E_FAIL);
    EXPECT_EQ(op->RedoEdit(), E_FAIL);
    EXPECT_EQ(CreateSurveyEditOperation(nullptr, nullptr, nullptr), E_POINTER);
}

}  // namespace
