/*
 * Checks how SurveyLockMonitor locks surveys during an edit session: one lock per survey of the
 * edited workspace, counted by the layers that show it. Start walks the layers of the document's
 * maps, including nested groups, and connects to the maps' events; added and deleted layers then
 * change the counts, and a survey is unlocked when its last layer goes. The fakes form the way
 * from application to document, maps, layers and surveys, and the surveys count the calls that
 * reach them. Stop releases the locks, while the connections last as long as the monitor.
 */
#include "survey/explorer/panes/SurveyLockMonitor.h"

#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/connection.h"
#include "platform/host/edit/scripted_workspace.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

// The state follows from the counters: while there are more locks than unlocks the survey answers
// lockedState, otherwise state_. A test can thus set what the monitor reads before and after
// locking.
class FakeSurvey final : public com::Object<ISurveyLock> {
public:
    HRESULT get_LockState(LONG* state) override {
        *state = locks > unlocks ? lockedState : state_;
        return S_OK;
    }
    HRESULT EndUse() override {
        ++ends;
        return S_OK;
    }
    HRESULT Lock() override {
        // A refused lock is not counted, so locks tells how many were really granted.
        if (FAILED(lockAnswer)) return lockAnswer;
        ++locks;
        return S_OK;
    }
    HRESULT Unlock() override {
        ++unlocks;
        return S_OK;
    }
    HRESULT BeginUse(VARIANT_BOOL* used) override {
        *used = VARIANT_TRUE;
        ++begins;
        return S_OK;
    }
    HRESULT lockAnswer = S_OK;
    LONG state_ = 0;
    LONG lockedState = 0;
    int locks = 0, unlocks = 0, begins = 0, ends = 0;
};

// A layer whose dataset lies in a given workspace and which shows the given surveys. The monitor
// can tell an edited layer from a foreign one by that workspace.
class FakeSurveyLayer final : public com::Object<IHostLayer, ISurveyLayer> {
public:
    FakeSurveyLayer(IUnknown* workspace, std::vector<_com_ptr_t<IUnknown>> surveys) : surveys_(std::move(surveys)) {
        dataset_.Attach(new FakeDataset());
        dataset_->workspace = workspace;
    }
    HRESULT get_Valid(VARIANT_BOOL* valid) override {
        *valid = VARIANT_TRUE;
        return S_OK;
    }
    // The temporary pointer takes a reference and Detach leaves it to the caller, who releases it.
    // The other getters here that end in Detach work in the same way.
    HRESULT get_Dataset(ISurveyDataset** dataset) override {
        *dataset = _com_ptr_t<ISurveyDataset>(dataset_).Detach();
        return S_OK;
    }
    HRESULT get_Surveys(IEnumSurveys** out) override;

private:
    _com_ptr_t<FakeDataset> dataset_;
    std::vector<_com_ptr_t<IUnknown>> surveys_;
};

class FakeSurveys final : public com::Object<IEnumSurveys> {
public:
    explicit FakeSurveys(std::vector<_com_ptr_t<IUnknown>> s) : s_(std::move(s)) {}
    // Gives one survey per call and moves on. At the end it returns S_FALSE with a null pointer,
    // and it does so again on further calls.
    HRESULT Next(IUnknown** survey) override {
        if (at_ >= s_.size()) {
            *survey = nullptr;
            return S_FALSE;
        }
        *survey = _com_ptr_t<IUnknown>(s_[at_++]).Detach();
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IUnknown>> s_;
    std::size_t at_ = 0;
};

// Defined here because FakeSurveys has to be complete before it can be created. Each call returns
// a new enumerator that starts at the first survey, so adding and removing a layer can both walk
// the full list.
HRESULT FakeSurveyLayer::get_Surveys(IEnumSurveys** out) {
    *out = new FakeSurveys(surveys_);
    return S_OK;
}

class FakeGroup final : public com::Object<IHostLayer, IHostGroupLayer, IHostCompositeLayer> {
public:
    explicit FakeGroup(std::vector<_com_ptr_t<IUnknown>> children) : children_(std::move(children)) {}
    HRESULT get_Valid(VARIANT_BOOL* valid) override {
        *valid = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_Count(LONG* n) override {
        *n = static_cast<LONG>(children_.size());
        return S_OK;
    }
    // at() throws on an index outside the list, so a loop that runs past get_Count does not go
    // unnoticed.
    HRESULT get_Layer(LONG i, IUnknown** layer) override {
        *layer = _com_ptr_t<IUnknown>(children_.at(static_cast<std::size_t>(i))).Detach();
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IUnknown>> children_;
};

// A map with real connection points for one event interface, so the monitor connects to it as it
// would to a host map, and Sinks tells how many listeners there are.
class FakeMap final : public com::Object<IHostMapView, IConnectionPointContainer> {
public:
    FakeMap() : points_(this, {IID_IHostActiveViewEvents}) {}
    HRESULT get_LayerCount(LONG* n) override {
        *n = static_cast<LONG>(layers.size());
        return S_OK;
    }
    HRESULT get_Layer(LONG i, IUnknown** layer) override {
        *layer = _com_ptr_t<IUnknown>(layers.at(static_cast<std::size_t>(i))).Detach();
        return S_OK;
    }
    HRESULT Refresh() override {
        ++refreshes;
        return S_OK;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    std::size_t Sinks() { return points_.Point(IID_IHostActiveViewEvents)->Sinks().size(); }
    // Raises slot 5 (added) or 6 (deleted) for the layer.
    void Raise(IUnknown* layer, bool added) {
        points_.Point(IID_IHostActiveViewEvents)->ForEachSink([&](IUnknown* s) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_UNKNOWN;
            // The layer is lent for the length of the call. No reference is added and the variant
            // is not cleared, so a sink that keeps the layer has to take its own reference.
            v.punkVal = layer;
            auto* e = static_cast<IHostActiveViewEvents*>(s);
            (void)(added ? e->ItemAdded(v) : e->ItemDeleted(v));
        });
    }
    std::vector<_com_ptr_t<IUnknown>> layers;
    int refreshes = 0;

private:
    com::ConnectionPoints points_;
};

// Document and map list in one object. The active view is the first map, or null if there is none.
class FakeMapDocument final : public com::Object<IHostDocument, IHostDocumentMaps, IHostMaps> {
public:
    HRESULT get_ActiveView(IUnknown** view) override {
        *view = _com_ptr_t<IUnknown>(maps.empty() ? nullptr : maps[0]).Detach();
        return S_OK;
    }
    HRESULT get_Maps(IHostMaps** out) override {
        *out = static_cast<IHostMaps*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_Count(LONG* n) override {
        *n = static_cast<LONG>(maps.size());
        return S_OK;
    }
    HRESULT get_Item(LONG i, IUnknown** map) override {
        *map = _com_ptr_t<IUnknown>(maps.at(static_cast<std::size_t>(i))).Detach();
        return S_OK;
    }
    std::vector<_com_ptr_t<IUnknown>> maps;
};

class MapApplication final : public com::Object<IApplication> {
public:
    HRESULT get_Document(IHostDocument** out) override {
        *out = _com_ptr_t<IHostDocument>(document).Detach();
        return S_OK;
    }
    HRESULT get_hWnd(LONG* handle) override {
        *handle = 0;
        return S_OK;
    }
    // The ID is not looked at: the editor is the one extension of this application.
    HRESULT FindExtension(IUID*, IUnknown** extension) override {
        *extension = _com_ptr_t<IUnknown>(static_cast<IHostEditor*>(editor)).Detach();
        return S_OK;
    }
    _com_ptr_t<FakeMapDocument> document;
    // Not counted, so the owner has to keep the editor alive; in the fixture editor_ does that.
    Editor* editor = nullptr;
};

class LockMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        com::RegisterComClasses();
        editor_.Attach(new Editor());
        doc_.Attach(new FakeMapDocument());
        map_.Attach(new FakeMap());
        doc_->maps = {_com_ptr_t<IUnknown>(static_cast<IHostMapView*>(map_.GetInterfacePtr())),
                      _com_ptr_t<IUnknown>(static_cast<IHostMapView*>(map_.GetInterfacePtr()))};  // listed twice
        app_.Attach(new MapApplication());
        app_->document = doc_;
        app_->editor = editor_;
        edited_.Attach(new host::ScriptedWorkspace());
        other_.Attach(new host::ScriptedWorkspace());
        // This makes edited_ the workspace being edited. other_ is not known to the editor, so its
        // layers have to stay unlocked.
        editor_->workspace = static_cast<IHostWorkspaceSession*>(edited_.GetInterfacePtr());
        s_.Attach(new FakeSurvey());
        t_.Attach(new FakeSurvey());
        monitor_.Attach(new SurveyLockMonitor());
        ASSERT_EQ(monitor_->Init(app_), S_OK);
    }
    // The surveys are stored under the same interface that S() uses, so the monitor is asked about
    // the pointer the layer gave it.
    _com_ptr_t<IUnknown> SurveyLayer(host::ScriptedWorkspace* ws, std::vector<FakeSurvey*> surveys) {
        std::vector<_com_ptr_t<IUnknown>> s;
        for (FakeSurvey* f : surveys) s.emplace_back(static_cast<ISurveyLock*>(f));
        _com_ptr_t<IUnknown> p;
        // The cast picks one of several base interfaces, since the direct conversion to IUnknown
        // would be ambiguous.
        p.Attach(static_cast<IHostLayer*>(new FakeSurveyLayer(static_cast<IHostWorkspaceSession*>(ws), s)));
        return p;
    }
    _com_ptr_t<IUnknown> Group(std::vector<_com_ptr_t<IUnknown>> children) {
        _com_ptr_t<IUnknown> p;
        p.Attach(static_cast<IHostLayer*>(new FakeGroup(std::move(children))));
        return p;
    }
    IUnknown* S() { return static_cast<ISurveyLock*>(s_.GetInterfacePtr()); }

    _com_ptr_t<Editor> editor_;
    _com_ptr_t<FakeMapDocument> doc_;
    _com_ptr_t<FakeMap> map_;
    _com_ptr_t<MapApplication> app_;
    _com_ptr_t<host::ScriptedWorkspace> edited_, other_;
    _com_ptr_t<FakeSurvey> s_, t_;
    // Declared last and therefore destroyed first, while the maps and the editor it is connected
    // to still exist.
    _com_ptr_t<SurveyLockMonitor> monitor_;
};

TEST_F(LockMonitor, OneLockPerSurveyHoweverManyLayersShowIt) {
    _com_ptr_t<IUnknown> first = SurveyLayer(edited_, {s_});
    _com_ptr_t<IUnknown> second = SurveyLayer(edited_, {s_});
    _com_ptr_t<IUnknown> elsewhere = SurveyLayer(other_, {t_});
    // second lies one level down and elsewhere two levels down, so the counts are right only if
    // groups are walked to the bottom.
    _com_ptr_t<IUnknown> group = Group({second, Group({elsewhere})});
    map_->layers = {first, group};
    ASSERT_EQ(monitor_->Start(), S_OK);
    EXPECT_EQ(monitor_->LockCount(), 1u);
    // Two layers, first and second, show the survey: the use count is 2, but the survey itself was
    // locked once.
    EXPECT_EQ(monitor_->UseCount(S()), 2);
    EXPECT_EQ(s_->locks, 1);
    EXPECT_EQ(t_->locks, 0);
    EXPECT_EQ(monitor_->MapCount(), 1u);  // listed twice, connected once
    EXPECT_EQ(map_->Sinks(), 1u);

    // Raise sends the event and leaves map_->layers as it is, so the monitor has to work from the
    // layer in the event. The count falls from 2 to 1, and the lock stays.
    map_->Raise(first, false);
    EXPECT_EQ(monitor_->UseCount(S()), 1);
    EXPECT_EQ(s_->unlocks, 0);
    // Deleting the group removes second inside it. That was the last use, so now the survey is
    // unlocked.
    map_->Raise(group, false);
    EXPECT_EQ(monitor_->LockCount(), 0u);
    EXPECT_EQ(s_->unlocks, 1);
    // Added during the session inside a group: locked too.
    map_->Raise(Group({first}), true);
    EXPECT_EQ(monitor_->UseCount(S()), 1);
    EXPECT_EQ(s_->locks, 2);

    EXPECT_EQ(monitor_->Stop(VARIANT_TRUE), S_OK);
    // The layer is still in the map; Stop gives the lock back without waiting for its deletion.
    EXPECT_EQ(s_->unlocks, 2);
    // Events after the stop change nothing.
    map_->Raise(second, true);
    EXPECT_EQ(monitor_->LockCount(), 0u);
    EXPECT_EQ(s_->locks, 2);
    EXPECT_EQ(monitor_->AddLayer(second), S_FALSE);
    // The connections stay until the monitor goes.
    EXPECT_EQ(map_->Sinks(), 1u);
    // This was the last reference, and the sinks fall from 1 to 0 with it.
    monitor_ = nullptr;
    EXPECT_EQ(map_->Sinks(), 0u);
}

TEST_F(LockMonitor, FailedLockLeavesNothingToRelease) {
    s_->lockAnswer = E_ACCESSDENIED;
    _com_ptr_t<IUnknown> layer = SurveyLayer(edited_, {s_, t_});
    map_->layers = {layer};
    // Start succeeds although one of the two locks is refused, and it goes on to the next survey.
    ASSERT_EQ(monitor_->Start(), S_OK);
    EXPECT_EQ(monitor_->LockCount(), 1u);
    EXPECT_EQ(monitor_->UseCount(S()), 0);
    EXPECT_EQ(monitor_->RemoveLayer(layer), S_OK);
    // Unlocking a survey whose lock was refused would upset the balance, so it gets no call, while
    // t_ gets the one that matches its lock.
    EXPECT_EQ(s_->unlocks, 0);
    EXPECT_EQ(t_->unlocks, 1);
    // A layer that never was added: nothing happens.
    EXPECT_EQ(monitor_->RemoveLayer(SurveyLayer(edited_, {t_})), S_OK);
    // Still 1: t_ has already been released, and an unknown layer must not cause a second unlock.
    EXPECT_EQ(t_->unlocks, 1);
    EXPECT_EQ(monitor_->RemoveLayer(nullptr), E_POINTER);
}

TEST_F(LockMonitor, StartCases) {
    // A workspace of type 1: monitoring, nothing locked, no map listened to.
    edited_->type = 1;
    map_->layers = {SurveyLayer(edited_, {s_})};
    ASSERT_EQ(monitor_->Start(), S_OK);
    EXPECT_TRUE(monitor_->Monitoring());
    EXPECT_EQ(monitor_->LockCount(), 0u);
    EXPECT_EQ(monitor_->MapCount(), 0u);
    // Monitoring is on even though nothing was locked, so it is ended before the next case starts.
    monitor_->Stop(VARIANT_FALSE);
    // Without an edit workspace: E_FAIL.
    editor_->workspace = nullptr;
    EXPECT_EQ(monitor_->Start(), E_FAIL);
    // The failed start has to leave the monitor off, or later layers would be handled without a
    // session.
    EXPECT_FALSE(monitor_->Monitoring());
}

TEST_F(LockMonitor, LockStateMovingFromPendingToHeldRedraws) {
    s_->state_ = 4;
    // The survey answers 4 before Lock and 16 after it. This change is what leads to the redraw.
    s_->lockedState = 16;
    map_->layers = {SurveyLayer(edited_, {s_})};
    ASSERT_EQ(monitor_->Start(), S_OK);
    // One redraw, although the document lists the map twice.
    EXPECT_EQ(map_->refreshes, 1);
    t_->state_ = 4;
    // The state is 4 before and after the lock, so adding this layer succeeds and the number of
    // redraws stays at 1.
    t_->lockedState = 4;
    EXPECT_EQ(monitor_->AddLayer(SurveyLayer(edited_, {t_})), S_OK);
    EXPECT_EQ(map_->refreshes, 1);
}

}  // namespace
