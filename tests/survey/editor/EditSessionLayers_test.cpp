// The editing extension over a map document: the focus map's survey layers
// with their dataset sinks, the messages of a session on a version with a
// parent, survey edit operations through the sinks and the workspace, and
// the lock monitor made at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/connection.h"
#include "platform/host/HostDisplay.h"
#include "platform/host/HostMapLayers.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/edit/scripted_workspace.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/win32/threads.h"
#include "survey/common/WorkspaceEditChecks.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/SurveySnapEngine.h"
#include "survey/explorer/ExplorerControl.h"
#include "survey/explorer/SurveyEventsSink.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;
using namespace survey::fakes;

namespace {

using Log = std::vector<std::string>;
// What the envelopes, invalid areas and displays did.
Log* g_log = nullptr;

template <class... I>
class Source : public com::Object<I..., IConnectionPointContainer> {
public:
    explicit Source(std::initializer_list<IID> iids) : points_(this, iids) {}
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    std::size_t Sinks(REFIID iid) { return points_.Point(iid)->Sinks().size(); }
    template <class E, class F>
    void Raise(F&& f) {
        points_.Point(E::iid)->ForEachSink([&](IUnknown* s) { f(static_cast<E*>(s)); });
    }

private:
    com::ConnectionPoints points_;
};

// A source of the dataset's object events.
class RowSource final : public Source<> {
public:
    RowSource() : Source({IID_ISurveyEvents}) {}
};

class Tracker final : public com::Object<ISurveyChangeTracker, ISurveyEditTarget> {
public:
    explicit Tracker(Log* log) : log_(log) {}
    HRESULT MarkChanged(IUnknown*) override { return log_->push_back("mark"), S_OK; }
    HRESULT Flush() override { return log_->push_back("flush"), S_OK; }
    HRESULT UpdateGeometry(IUnknown*) override { return log_->push_back("update"), updateAnswer; }
    HRESULT Pass(IUnknown*) override { return log_->push_back("pass"), S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT updateAnswer = S_OK;

private:
    Log* log_;
};

class Sources final : public com::Object<ISurveyEventSourceEnum> {
public:
    explicit Sources(IUnknown* s) : s_(s) {}
    HRESULT Next(IUnknown** out) override {
        *out = nullptr;
        if (done_ || !s_) return S_FALSE;
        done_ = true;
        return com::OutHeld(out, s_);
    }

private:
    _com_ptr_t<IUnknown> s_;
    bool done_ = false;
};

class Dataset final : public com::Object<ISurveyDataset, ISurveyEventSources> {
public:
    Dataset(IUnknown* workspace, Log* log) : workspace(workspace), source(new RowSource()) {
        tracker.Attach(new Tracker(log));
    }
    ~Dataset() override { source->Release(); }
    HRESULT get_Workspace(IUnknown** out) override { return com::OutHeld(out, workspace); }
    HRESULT get_PartA(IUnknown** p) override { return *p = nullptr, S_OK; }
    HRESULT get_PartB(IUnknown** p) override { return *p = nullptr, S_OK; }
    HRESULT get_EditTarget(LONG, IUnknown** t) override {
        return com::OutHeld(t, static_cast<ISurveyEditTarget*>(tracker.GetInterfacePtr()));
    }
    HRESULT get_ChangeTracker(IUnknown** t) override {
        return com::OutHeld(t, static_cast<ISurveyChangeTracker*>(tracker.GetInterfacePtr()));
    }
    HRESULT CreateIDSet(IIDSet** s) override { return *s = nullptr, E_NOTIMPL; }
    HRESULT get_Sources(LONG, ISurveyEventSourceEnum** e) override {
        *e = new Sources(static_cast<IConnectionPointContainer*>(source));
        return S_OK;
    }
    // Connected sinks listen to the source.
    std::size_t Listeners() { return source->Sinks(IID_ISurveyEvents); }

    _com_ptr_t<IUnknown> workspace;
    _com_ptr_t<Tracker> tracker;
    RowSource* const source;
};

// A survey whose edit lock the monitor takes.
class Survey final : public com::Object<ISurveyLock> {
public:
    explicit Survey(Log* log) : log_(log) {}
    HRESULT get_LockState(LONG* state) override { return *state = 1, S_OK; }
    HRESULT EndUse() override { return S_OK; }
    HRESULT Lock() override { return log_->push_back("lock"), S_OK; }
    HRESULT Unlock() override { return log_->push_back("unlock"), S_OK; }
    HRESULT BeginUse(VARIANT_BOOL* used) override { return *used = VARIANT_TRUE, S_OK; }

private:
    Log* log_;
};

class SurveysEnum final : public com::Object<IEnumSurveys> {
public:
    explicit SurveysEnum(std::vector<_com_ptr_t<IUnknown>> s) : s_(std::move(s)) {}
    HRESULT Next(IUnknown** out) override {
        *out = nullptr;
        if (at_ >= s_.size()) return S_FALSE;
        return com::OutHeld(out, s_[at_++]);
    }

private:
    std::vector<_com_ptr_t<IUnknown>> s_;
    std::size_t at_ = 0;
};

class SurveyLayer final : public Source<ISurveyLayer, IHostLayer> {
public:
    explicit SurveyLayer(ISurveyDataset* dataset) : Source({IID_ISurveyLayerEvents}), dataset(dataset) {}
    HRESULT get_Dataset(ISurveyDataset** out) override { return com::OutHeld(out, dataset); }
    HRESULT get_Surveys(IEnumSurveys** out) override {
        *out = new SurveysEnum(surveys);
        return S_OK;
    }
    HRESULT get_Valid(VARIANT_BOOL* v) override { return *v = valid ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    std::size_t Watchers() { return Sinks(IID_ISurveyLayerEvents); }

    _com_ptr_t<ISurveyDataset> dataset;
    std::vector<_com_ptr_t<IUnknown>> surveys;
    bool valid = true;
};

class LayerEnum final : public com::Object<IHostEnumLayer> {
public:
    explicit LayerEnum(std::vector<_com_ptr_t<IUnknown>> l) : l_(std::move(l)) {}
    HRESULT Next(IUnknown** out) override {
        *out = nullptr;
        if (at_ >= l_.size()) return S_FALSE;
        return com::OutHeld(out, l_[at_++]);
    }
    HRESULT Reset() override { return at_ = 0, S_OK; }

private:
    std::vector<_com_ptr_t<IUnknown>> l_;
    std::size_t at_ = 0;
};

// The focus map: its layers (by kind, and by index as the lock monitor
// walks a map) and its spatial reference; a source of its contents events.
class FocusMap final : public Source<IHostMap, IHostMapView> {
public:
    FocusMap() : Source({IID_IHostActiveViewEvents}) {}
    HRESULT get_LayerCount(LONG* n) override { return *n = static_cast<LONG>(layers.size()), S_OK; }
    HRESULT get_Layer(LONG i, IUnknown** out) override { return com::OutHeld(out, layers.at(static_cast<std::size_t>(i))); }
    HRESULT get_Layers(IUID* kind, VARIANT_BOOL recursive, IHostEnumLayer** out) override {
        EXPECT_EQ(GetGuidFromUID(kind), IID_ISurveyLayer);
        EXPECT_EQ(recursive, VARIANT_TRUE);
        std::vector<_com_ptr_t<IUnknown>> surveyLayers;
        for (auto& l : layers)
            if (_com_ptr_t<ISurveyLayer>(l)) surveyLayers.push_back(l);
        *out = new LayerEnum(surveyLayers);
        return S_OK;
    }
    HRESULT get_SpatialReference(IUnknown** out) override { return com::OutHeld(out, reference); }
    HRESULT Refresh() override { return ++refreshes, S_OK; }
    int refreshes = 0;
    void Add(IUnknown* layer) {
        layers.emplace_back(layer);
        VARIANT v;
        v.vt = VT_UNKNOWN;
        v.punkVal = layer;
        Raise<IHostActiveViewEvents>([&](IHostActiveViewEvents* e) { e->ItemAdded(v); });
    }
    void Remove(IUnknown* layer) {
        for (auto it = layers.begin(); it != layers.end(); ++it)
            if (it->GetInterfacePtr() == layer) {
                _com_ptr_t<IUnknown> held = *it;
                layers.erase(it);
                VARIANT v;
                v.vt = VT_UNKNOWN;
                v.punkVal = held;
                Raise<IHostActiveViewEvents>([&](IHostActiveViewEvents* e) { e->ItemDeleted(v); });
                return;
            }
    }
    std::vector<_com_ptr_t<IUnknown>> layers;
    _com_ptr_t<IUnknown> reference;
};

class Display final : public com::Object<IHostScreenDisplay> {
public:
    HRESULT Invalidate(const RECT* area, VARIANT_BOOL erase, SHORT cache) override {
        g_log->push_back(std::string("redraw ") + (area ? "area" : "all") + (erase ? " erased " : " ") +
                         std::to_string(cache));
        return S_OK;
    }
};

class View final : public com::Object<IHostActiveView> {
public:
    HRESULT get_ScreenDisplay(IHostScreenDisplay** d) override { return com::OutHeld(d, display); }
    _com_ptr_t<IHostScreenDisplay> display;
    HRESULT get_FocusMap(IUnknown** map) override { return com::OutHeld(map, this->map); }
    HRESULT get_ScreenCacheID(LONG, LONG, SHORT* id) override { return *id = 0, E_NOTIMPL; }
    _com_ptr_t<IUnknown> map;
};

class Maps final : public com::Object<IHostMaps> {
public:
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(maps.size()), S_OK; }
    HRESULT get_Item(LONG i, IUnknown** out) override { return com::OutHeld(out, maps.at(static_cast<std::size_t>(i))); }
    std::vector<_com_ptr_t<IUnknown>> maps;
};

class OperationStack final : public com::Object<IHostOperationStack> {
public:
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(ops.size()), S_OK; }
    HRESULT get_Item(LONG i, IHostOperation** op) override { return com::OutHeld(op, ops.at(static_cast<std::size_t>(i))); }
    HRESULT Reset() override { return ops.clear(), S_OK; }
    HRESULT Do(IHostOperation* op) override { return ops.emplace_back(op), S_OK; }
    std::vector<_com_ptr_t<IHostOperation>> ops;
};


class Envelope final : public com::Object<IHostEnvelope> {
public:
    HRESULT GetGeometryType(LONG* t) override { return *t = 5, S_OK; }
    HRESULT GetDimension(LONG* d) override { return *d = 2, S_OK; }
    HRESULT GetSpatialReference(IHostSpatialReference** r) override { return *r = nullptr, S_OK; }
    HRESULT PutSpatialReference(IHostSpatialReference* r) override {
        g_log->push_back(r ? "envelope reference" : "envelope no reference");
        return S_OK;
    }
    HRESULT IsEmpty(VARIANT_BOOL* e) override { return *e = VARIANT_TRUE, S_OK; }
    HRESULT SetEmpty() override { return S_OK; }
    HRESULT QueryEnvelope(IHostEnvelope*) override { return E_NOTIMPL; }
    HRESULT GetEnvelope(IHostEnvelope**) override { return E_NOTIMPL; }
    HRESULT Project(IHostSpatialReference*) override { return E_NOTIMPL; }
    HRESULT GetXMin(double*) override { return E_FAIL; }
    HRESULT GetYMin(double*) override { return E_FAIL; }
    HRESULT GetXMax(double*) override { return E_FAIL; }
    HRESULT GetYMax(double*) override { return E_FAIL; }
    HRESULT Union(IHostEnvelope*) override { return S_OK; }
    HRESULT Expand(double, double, VARIANT_BOOL) override { return S_OK; }
    HRESULT PutCoords(double, double, double, double) override { return S_OK; }
    HRESULT QueryCoords(double*, double*, double*, double*) override { return E_FAIL; }
};

class InvalidArea final : public com::Object<IHostInvalidArea> {
public:
    HRESULT putref_Display(IUnknown* d) override { return g_log->push_back(d ? "area display" : "area no display"), S_OK; }
    HRESULT Add(IUnknown* g) override {
        return g_log->push_back(_com_ptr_t<IHostEnvelope>(g) ? "area envelope" : "area other"), S_OK;
    }
    HRESULT Invalidate(SHORT cache) override { return g_log->push_back("invalidate " + std::to_string(cache)), S_OK; }
};

class SpatialReference final : public com::Object<IHostSpatialReference> {
public:
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"Local"); }
    HRESULT GetUnitFactor(double* f) override { return *f = 1, S_OK; }
    HRESULT IsGeographic(VARIANT_BOOL* g) override { return *g = VARIANT_FALSE, S_OK; }
};

class SurveyObject final : public com::Object<ISurveyObject, ISurveyClass> {
public:
    explicit SurveyObject(ISurveyDataset* d) : dataset(d) {}
    HRESULT get_Class(ISurveyClass** cls) override { return com::OutHeld(cls, static_cast<ISurveyClass*>(this)); }
    HRESULT get_ID(LONG* id) override { return *id = 1, S_OK; }
    HRESULT get_IsNew(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT get_IsDeleted(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT get_Dataset(ISurveyDataset** out) override { return com::OutHeld(out, dataset); }
    HRESULT get_ObjectClassID(LONG* id) override { return *id = 1, S_OK; }
    HRESULT GetObjectByID(LONG, ISurveyObject** o) override { return *o = nullptr, S_OK; }
    HRESULT Search(ISOFilter*, VARIANT_BOOL, ISurveyObjects** c) override { return *c = nullptr, E_NOTIMPL; }
    _com_ptr_t<ISurveyDataset> dataset;
};

class EditSessionLayers : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_log = &log;
        com::RegisterComClasses();
        RegisterFilterClasses();
        PluginClasses().clear();
        RegisterPlugins(0);
        com::RegisterClass(CLSID_Envelope, u"", [](IUnknown** out) {
            *out = static_cast<IHostEnvelope*>(new Envelope());
            return S_OK;
        });
        com::RegisterClass(CLSID_HostInvalidArea, u"", [](IUnknown** out) {
            *out = static_cast<IHostInvalidArea*>(new InvalidArea());
            return S_OK;
        });
        app.Attach(new Application());
        product.Attach(new FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
        map.Attach(new FocusMap());
        map->reference.Attach(static_cast<IHostSpatialReference*>(new SpatialReference()));
        view.Attach(new View());
        view->map = static_cast<IHostMap*>(map.GetInterfacePtr());
        app->document->activeView = static_cast<IHostActiveView*>(view.GetInterfacePtr());
        stack.Attach(new OperationStack());
        app->document->stack = stack;
        maps.Attach(new Maps());
        maps->maps.emplace_back(static_cast<IHostMap*>(map.GetInterfacePtr()));
        app->document->maps = maps;
        app->editor->display = static_cast<IHostActiveView*>(view.GetInterfacePtr());
        workspace = NewWorkspace(u"survey.sde");
        other = NewWorkspace(u"other.sde");
    }
    void TearDown() override {
        if (b) _com_ptr_t<IHostExtension>(b)->Stop();
        b = nullptr;
        app->document->activeView = nullptr;
        app->document->maps = nullptr;
        app->document->stack = nullptr;
        app->editor->display = nullptr;
        com::UnregisterClass(CLSID_Envelope);
        com::UnregisterClass(CLSID_HostInvalidArea);
        g_log = nullptr;
        UiTest::TearDown();
    }
    static _com_ptr_t<host::ScriptedWorkspace> NewWorkspace(const char16_t* database) {
        _com_ptr_t<host::ScriptedWorkspace> w;
        w.Attach(new host::ScriptedWorkspace());
        w->database = database;
        return w;
    }
    void Start() {
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        b = unk;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        v.punkVal = product.GetInterfacePtr();
        ASSERT_EQ(_com_ptr_t<IHostExtension>(b)->Start(&v), S_OK);
    }
    _com_ptr_t<Dataset> NewDataset(host::ScriptedWorkspace* w) {
        _com_ptr_t<Dataset> d;
        d.Attach(new Dataset(static_cast<IHostWorkspaceSession*>(w), &log));
        return d;
    }
    _com_ptr_t<SurveyLayer> NewLayer(Dataset* d) {
        _com_ptr_t<SurveyLayer> l;
        l.Attach(new SurveyLayer(d));
        return l;
    }
    IUnknown* Unk(SurveyLayer* l) { return static_cast<ISurveyLayer*>(l); }
    // A session on the workspace; with a parent, on a non-default version.
    void StartSession(host::ScriptedWorkspace* w, bool parent) {
        w->parentName = parent ? u"sde.DEFAULT" : u"";
        app->editor->editState = 1;
        app->editor->workspace = static_cast<IHostWorkspaceSession*>(w);
        app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    }
    void StopSession(bool save = true) {
        app->editor->Raise([save](IHostEditEvents* e) { e->OnStopEditing(save ? VARIANT_TRUE : VARIANT_FALSE); });
        app->editor->workspace = nullptr;
        app->editor->editState = 0;
    }
    // The message texts shown since the last call.
    std::vector<std::u16string> Messages() {
        std::vector<std::u16string> texts;
        for (; seen < session->ModalCalls().size(); ++seen) {
            const auto& c = session->ModalCalls()[seen];
            EXPECT_EQ(c.caption, u"Bramwick");
            EXPECT_EQ(c.style, UINT(MB_OK | MB_ICONINFORMATION));
            texts.push_back(c.text);
        }
        return texts;
    }
    IBramwickEditing* Editing() {
        editing = b;
        return editing;
    }
    void AddHistoryItem() { AddHistoryItems(1); }
    // Items for the objects 1 .. n of one class.
    void AddHistoryItems(LONG n) {
        Table t;
        for (LONG i = 1; i <= n; ++i) t.rows.push_back({i, 0});
        cls.Attach(new FakeClass(t));
        for (LONG i = 1; i <= n; ++i) {
            _com_ptr_t<IUnknown> unk;
            CreateSingleObjResSetDef(&unk);
            _com_ptr_t<ISingleObjResSetDef> d(unk);
            _com_ptr_t<ISurveyObject> o;
            cls->GetObjectByID(i, &o);
            d->Set(nullptr, o);
            LONG item = -1;
            ASSERT_EQ(b->Add(nullptr, d, 2, &item), S_OK);
        }
    }
    LONG CurrentId() {
        _com_ptr_t<ISurveyObject> o;
        b->GetCurrentObject(&o);
        LONG id = -1;
        if (o) o->get_ID(&id);
        return id;
    }

    Log log;
    std::size_t seen = 0;
    _com_ptr_t<Application> app;
    _com_ptr_t<FakeProductExtension> product;
    _com_ptr_t<FocusMap> map;
    _com_ptr_t<View> view;
    _com_ptr_t<Maps> maps;
    _com_ptr_t<OperationStack> stack;
    _com_ptr_t<host::ScriptedWorkspace> workspace, other;
    _com_ptr_t<IBramwick> b;
    _com_ptr_t<IBramwickEditing> editing;
    _com_ptr_t<FakeClass> cls;
};

const std::u16string kStartText =
    u"You are starting an edit session on a non-default version of this terrastore.\nIf you want to edit survey "
    u"object you must switch to the default version.";
const std::u16string kAddedText =
    u"You are currently editing a versioned workspace. Since survey objects can not be versioned you will not be "
    u"able to edit objects represented by the added survey layer.";

// A session on a version with a parent warns once at its start when survey
// layers of that database are in the map, and once more only for the first
// such layer added during it; a default version is never warned of.
TEST_F(EditSessionLayers, NonDefaultVersionWarnsAtStartAndAtTheFirstAddedLayer) {
    auto onWorkspace = NewDataset(workspace);
    auto elsewhere = NewDataset(other);
    auto a = NewLayer(onWorkspace), a2 = NewLayer(onWorkspace), c = NewLayer(elsewhere);
    map->layers = {Unk(a), Unk(c)};
    Start();
    session->Respond(u"Bramwick", u"OK");

    StartSession(workspace, true);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{kStartText});
    map->Add(Unk(a2));  // a second layer of the workspace: no more
    EXPECT_TRUE(Messages().empty());
    StopSession();

    // Without a layer of the workspace in the map: nothing at the start;
    // the first one added is told of, the next is not.
    map->layers = {Unk(c)};
    StartSession(workspace, true);
    EXPECT_TRUE(Messages().empty());
    map->Add(Unk(c));  // not on the workspace
    EXPECT_TRUE(Messages().empty());
    session->Respond(u"Bramwick", u"OK");
    map->Add(Unk(a));
    EXPECT_EQ(Messages(), std::vector<std::u16string>{kAddedText});
    map->Add(Unk(a2));
    EXPECT_TRUE(Messages().empty());
    // Removing and adding again makes it the first again.
    map->Remove(Unk(a2));
    map->Remove(Unk(a));
    session->Respond(u"Bramwick", u"OK");
    map->Add(Unk(a));
    EXPECT_EQ(Messages(), std::vector<std::u16string>{kAddedText});
    StopSession();

    // The default version: editing goes on, nothing is said.
    StartSession(workspace, false);
    map->Add(Unk(a2));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(SurveyEditingEnabled(b));
    StopSession();
}

// Layers of one dataset share one sink; it listens while a session on its
// workspace runs, and goes with the last layer that shows its dataset.
TEST_F(EditSessionLayers, LayersOfOneDatasetShareOneSink) {
    auto d = NewDataset(workspace), e = NewDataset(other);
    auto a = NewLayer(d), a2 = NewLayer(d), c = NewLayer(e);
    map->layers = {Unk(a), Unk(a2), Unk(c)};
    Start();
    EXPECT_EQ(d->Listeners(), 0u);  // found at start-up, not editing: not connected
    EXPECT_EQ(map->Sinks(IID_IHostActiveViewEvents), 1u);  // the extension (its lock monitor waits for a session)

    StartSession(workspace, false);
    EXPECT_EQ(d->Listeners(), 1u);  // one sink for two layers
    EXPECT_EQ(e->Listeners(), 0u);  // another workspace's dataset stays quiet
    _com_ptr_t<SurveyObject> object;
    object.Attach(new SurveyObject(d));
    ASSERT_EQ(Editing()->StartOperation(), S_OK);
    EXPECT_EQ(Editing()->MarkChanged(object), S_OK);
    AddHistoryItem();
    ASSERT_EQ(b->Clear(), S_OK);  // the history goes, the layers stay followed
    EXPECT_EQ(d->Listeners(), 1u);
    map->Remove(Unk(a));
    EXPECT_EQ(Editing()->MarkChanged(object), S_OK);
    EXPECT_EQ(d->Listeners(), 1u);
    map->Remove(Unk(a2));
    EXPECT_EQ(d->Listeners(), 0u);
    EXPECT_EQ(Editing()->MarkChanged(object), E_FAIL);  // no layer shows its dataset
    EXPECT_EQ(Editing()->PassToEditTarget(object), E_FAIL);
    EXPECT_EQ(Editing()->MarkChanged(nullptr), E_INVALIDARG);
    EXPECT_EQ(log, (Log{"mark", "mark"}));

    // Added during the session: connected at once.
    map->Add(Unk(a));
    EXPECT_EQ(d->Listeners(), 1u);
    StopSession();
    EXPECT_EQ(d->Listeners(), 0u);  // the end of the session disconnects it

    // A new document lets go of the layers; an opened one is scanned again.
    StartSession(workspace, false);
    EXPECT_EQ(d->Listeners(), 1u);
    app->document->Raise([](IHostDocumentEvents* ev) { ev->NewDocument(); });
    EXPECT_EQ(d->Listeners(), 0u);
    EXPECT_EQ(Editing()->MarkChanged(object), E_FAIL);
    app->document->Raise([](IHostDocumentEvents* ev) { ev->OpenDocument(); });
    EXPECT_EQ(d->Listeners(), 1u);
    StopSession();
}

// The dataset reporting a new state of the current object renews the
// explorer's title; another object's report changes nothing.
TEST_F(EditSessionLayers, RowStateOfTheCurrentObjectRenewsTheExplorerTitle) {
    auto d = NewDataset(workspace);
    auto a = NewLayer(d);
    map->layers = {Unk(a)};
    Start();
    StartSession(workspace, false);
    AddHistoryItems(2);
    _com_ptr_t<ISurveyObject> current;
    ASSERT_EQ(b->GetCurrentObject(&current), S_OK);
    auto* object = static_cast<FakeObject*>(current.GetInterfacePtr());
    object->isNew = true;
    ASSERT_EQ(_com_ptr_t<IBramwickExplorer>(b)->Open(), S_OK);
    session->RunUntilIdle();
    HWND explorer = nullptr;
    for (HWND top = GetTopWindow(nullptr); top && !explorer; top = GetWindow(top, GW_HWNDNEXT))
        if (GetWindowLongW(top, GWL_STYLE) & WS_CAPTION) explorer = top;
    ASSERT_NE(explorer, nullptr);
    const auto title = [explorer] {
        char16_t text[128] = {};
        GetWindowTextW(explorer, text, 128);
        return std::u16string(text);
    };
    ASSERT_EQ(title().substr(title().size() - 3), u" *]") << Narrow(title());

    // Saved: the object has its id now.
    object->isNew = false;
    _com_ptr_t<ISurveyObject> first;
    cls->GetObjectByID(1, &first);
    d->source->Raise<ISurveyEvents>([&](ISurveyEvents* e) { e->OnRowStateChanged(first); });
    EXPECT_EQ(title().substr(title().size() - 3), u" *]");  // another object
    d->source->Raise<ISurveyEvents>([&](ISurveyEvents* e) { e->OnRowStateChanged(current); });
    EXPECT_EQ(title().substr(title().size() - 3), u" 2]") << Narrow(title());
    _com_ptr_t<IBramwickExplorer>(b)->Close();
    StopSession();
}

// A layer whose data is not usable yet is watched and joins once it reports
// a change with its dataset readable.
TEST_F(EditSessionLayers, UnusableLayerIsWatchedUntilItChanges) {
    auto d = NewDataset(workspace);
    auto a = NewLayer(d);
    a->valid = false;
    map->layers = {Unk(a)};
    Start();
    StartSession(workspace, false);
    EXPECT_EQ(a->Watchers(), 1u);
    EXPECT_EQ(d->Listeners(), 0u);
    a->Raise<ISurveyLayerEvents>([](ISurveyLayerEvents* ev) { ev->OnLayerNotification(); });
    EXPECT_EQ(a->Watchers(), 1u);
    a->valid = true;
    a->Raise<ISurveyLayerEvents>([](ISurveyLayerEvents* ev) { ev->OnLayerChanged(); });
    EXPECT_EQ(a->Watchers(), 0u);
    EXPECT_EQ(d->Listeners(), 1u);
    // Removing a watched layer ends the watch.
    a->valid = false;
    map->Remove(Unk(a));
    map->Add(Unk(a));
    EXPECT_EQ(a->Watchers(), 1u);
    map->Remove(Unk(a));
    EXPECT_EQ(a->Watchers(), 0u);
    StopSession();
}

// An edit operation: the sinks begin, the workspace starts; stopping, the
// sinks add their changes to an envelope in the map's reference, the
// workspace stops, the operation goes onto the document's stack under its
// name and the editor's display redraws the envelope in every cache.
TEST_F(EditSessionLayers, OperationsBracketTheSinksAndTheWorkspace) {
    auto d = NewDataset(workspace);
    auto a = NewLayer(d);
    map->layers = {Unk(a)};
    Start();
    EXPECT_EQ(Editing()->StartOperation(), E_FAIL);  // outside a session
    EXPECT_EQ(Editing()->StopOperation(nullptr), E_FAIL);
    EXPECT_EQ(Editing()->AbortOperation(), E_FAIL);
    EXPECT_EQ(Editing()->UpdateGeometry(), E_FAIL);

    StartSession(workspace, false);
    AddHistoryItem();
    workspace->log.clear();
    ASSERT_EQ(Editing()->StartOperation(), S_OK);
    _com_ptr_t<SurveyObject> object;
    object.Attach(new SurveyObject(d));
    EXPECT_EQ(Editing()->PassToEditTarget(object), S_OK);
    BSTR name = SysAllocString(u"Move point");
    ASSERT_EQ(Editing()->StopOperation(name), S_OK);
    EXPECT_EQ(workspace->log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(log, (Log{"pass", "envelope reference", "update", "flush", "area display", "area envelope",
                        "invalidate -2"}));
    ASSERT_EQ(stack->ops.size(), 1u);
    BSTR text = nullptr;
    EXPECT_EQ(stack->ops[0]->GetMenuText(&text), S_OK);
    EXPECT_EQ(BstrText(text), u"Move point");
    SysFreeString(text);

    // Geometry alone: no operation is stopped or recorded.
    log.clear();
    workspace->log.clear();
    ASSERT_EQ(Editing()->StartOperation(), S_OK);
    EXPECT_EQ(Editing()->UpdateGeometry(), S_OK);
    EXPECT_EQ(log, (Log{"envelope reference", "update", "flush", "area display", "area envelope", "invalidate -2"}));
    EXPECT_EQ(workspace->log, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(stack->ops.size(), 1u);

    // A sink that cannot stop aborts the operation everywhere and its
    // answer is the result; the history item is opened again.
    log.clear();
    workspace->log.clear();
    d->tracker->updateAnswer = E_ACCESSDENIED;
    EXPECT_EQ(Editing()->StopOperation(name), E_ACCESSDENIED);
    EXPECT_EQ(workspace->log, (std::vector<std::string>{"abort"}));
    EXPECT_EQ(stack->ops.size(), 1u);
    d->tracker->updateAnswer = S_OK;
    SysFreeString(name);
    StopSession();
}

// A start the workspace refuses leaves no sink in an operation, so the
// next start is not refused by the sinks.
TEST_F(EditSessionLayers, RefusedStartLeavesTheSinksFree) {
    auto d = NewDataset(workspace), d2 = NewDataset(workspace);
    auto a = NewLayer(d), a2 = NewLayer(d2);
    map->layers = {Unk(a), Unk(a2)};
    Start();
    StartSession(workspace, false);
    workspace->operationAnswer = E_ACCESSDENIED;
    EXPECT_EQ(Editing()->StartOperation(), E_ACCESSDENIED);
    workspace->operationAnswer = S_OK;
    EXPECT_EQ(Editing()->StartOperation(), S_OK);
    EXPECT_EQ(Editing()->AbortOperation(), E_FAIL);  // aborted; no history item to show again
    EXPECT_EQ(Editing()->StartOperation(), S_OK);
    StopSession();
}

// The lock monitor made at start-up locks the surveys of the edit
// workspace's layers while the session runs.
TEST_F(EditSessionLayers, LockMonitorHoldsTheSurveysDuringTheSession) {
    auto d = NewDataset(workspace);
    auto a = NewLayer(d);
    _com_ptr_t<Survey> survey;
    survey.Attach(new Survey(&log));
    a->surveys = {_com_ptr_t<IUnknown>(static_cast<ISurveyLock*>(survey.GetInterfacePtr()))};
    map->layers = {Unk(a)};
    Start();
    EXPECT_TRUE(log.empty());
    StartSession(workspace, false);
    EXPECT_EQ(log, (Log{"lock"}));
    StopSession();
    EXPECT_EQ(log, (Log{"lock", "unlock"}));
    // Shut down, no monitor is left to follow the maps.
    _com_ptr_t<IHostExtension>(b)->Stop();
    EXPECT_EQ(map->Sinks(IID_IHostActiveViewEvents), 0u);
    b = nullptr;
}

// An undone or redone edit redraws the active view's whole display in
// every cache; without a display to redraw the edit is still done.
TEST_F(EditSessionLayers, UndoAndRedoRedrawTheActiveView) {
    Start();
    StartSession(workspace, false);
    AddHistoryItem();
    workspace->done = 1;
    EXPECT_EQ(Editing()->UndoLastEdit(), S_OK);  // the view has no display
    EXPECT_TRUE(log.empty());
    view->display.Attach(new Display());
    EXPECT_EQ(Editing()->UndoLastEdit(), S_OK);
    EXPECT_EQ(Editing()->RedoLastEdit(), S_OK);
    EXPECT_EQ(log, (Log{"redraw all erased -2", "redraw all erased -2"}));
    EXPECT_EQ(workspace->log, (std::vector<std::string>{"undo", "undo", "redo"}));
    StopSession();
}

// Installing the survey snap agents refreshes the focus map's view once
// they are added; a second install in the session does nothing.
TEST_F(EditSessionLayers, InstalledSnapAgentsRefreshTheView) {
    Start();
    StartSession(workspace, false);
    _com_ptr_t<IBramwickToolHost> host(b);
    EXPECT_EQ(host->InstallSnapAgents(), S_OK);
    EXPECT_EQ(map->refreshes, 1);
    EXPECT_EQ(host->InstallSnapAgents(), S_OK);
    EXPECT_EQ(map->refreshes, 1);
    EXPECT_EQ(host->SendKey(VK_F2, 1), S_OK);  // no tool is active: nowhere to go
    StopSession();
}

// The extension answers snap requests only while an edit session runs; a
// survey agent of the snap environment then moves the point.
TEST_F(EditSessionLayers, SnapRequestsFollowTheSession) {
    class Agent final : public com::Object<ISurveySnapAgent> {
    public:
        HRESULT Reserved3() override { return E_NOTIMPL; }
        HRESULT Snap(IUnknown*, IUnknown*, double, VARIANT_BOOL* snapped) override {
            return *snapped = VARIANT_FALSE, S_OK;
        }
        HRESULT CanHandle(IUnknown*, VARIANT_BOOL* can) override { return *can = VARIANT_FALSE, S_OK; }
        HRESULT AddSource(IUnknown*) override { return S_OK; }
        HRESULT ClearSources() override { return ++clears, S_OK; }
        HRESULT GetSnappedObject(IUnknown** o) override { return *o = nullptr, E_FAIL; }
        int clears = 0;
    };
    _com_ptr_t<Agent> agent;
    agent.Attach(new Agent());
    app->editor->snapAgents.emplace_back(static_cast<ISurveySnapAgent*>(agent.GetInterfacePtr()));
    app->editor->snapUnits = host::kSnapMapUnits;
    Start();
    _com_ptr_t<IBramwickSnap> snap(b);
    ASSERT_TRUE(snap);
    VARIANT_BOOL snapped = VARIANT_TRUE;
    EXPECT_EQ(snap->Snap(nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(snap->Snap(nullptr, nullptr, nullptr, &snapped), S_OK);  // not editing: nothing asked
    EXPECT_EQ(snapped, VARIANT_FALSE);
    StartSession(workspace, false);
    const int before = agent->clears;
    // A change of the map's contents gives the agents fresh sources.
    map->Raise<IHostActiveViewEvents>([](IHostActiveViewEvents* e) { e->ContentsChanged(); });
    app->editor->snapAgents.clear();
    EXPECT_GT(agent->clears, before);
    StopSession();
}

// After a reconcile the surveys of the current survey's dataset that are
// not deleted read their state again.
TEST_F(EditSessionLayers, ReconcileRereadsTheSurveysOfTheCurrentDataset) {
    struct Survey final : com::Object<ISurvey> {
        Survey(const char* name, bool deleted, Log* log) : name(name), deleted(deleted), log(log) {}
        HRESULT get_Dataset(ISurveyDataset** d) override { return com::OutHeld(d, dataset); }
        HRESULT Reread(LONG flags) override { return log->push_back(name + " " + std::to_string(flags)), S_OK; }
        HRESULT get_IsDeleted(VARIANT_BOOL* v) override { return *v = deleted ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
        std::string name;
        bool deleted;
        Log* log;
        _com_ptr_t<ISurveyDataset> dataset;
    };
    struct Surveys final : com::Object<ISurveyDataset> {
        HRESULT CreateIDSet(IIDSet** s) override { return *s = nullptr, E_NOTIMPL; }
        HRESULT get_Surveys(LONG kind, IEnumSurveys** out) override {
            EXPECT_EQ(kind, 0);
            *out = new SurveysEnum(all);
            return S_OK;
        }
        std::vector<_com_ptr_t<IUnknown>> all;
    };
    _com_ptr_t<Surveys> dataset;
    dataset.Attach(new Surveys());
    std::vector<_com_ptr_t<Survey>> surveys;
    for (auto [name, deleted] : {std::pair{"north", false}, {"gone", true}, {"south", false}}) {
        _com_ptr_t<Survey> s;
        s.Attach(new Survey(name, deleted, &log));
        surveys.push_back(s);
        dataset->all.emplace_back(static_cast<ISurvey*>(s.GetInterfacePtr()));
    }
    surveys[0]->dataset = dataset;
    Start();
    app->editor->Raise2([](IHostEditEvents2* e) { e->OnReconciled(nullptr); });
    EXPECT_TRUE(log.empty());  // no current survey
    ASSERT_EQ(b->SetCurrentSurvey(static_cast<ISurvey*>(surveys[0].GetInterfacePtr())), S_OK);
    app->editor->Raise2([](IHostEditEvents2* e) { e->OnReconciled(nullptr); });
    EXPECT_EQ(log, (Log{"north 0", "south 0"}));
    for (auto& s : surveys) s->dataset = nullptr;  // no cycle left
}

// A session on a versioned workspace: a survey layer added, an edit
// recorded on the document's stack, undone and redone with the history
// following the edited object, saved after two busy refusals.
TEST_F(EditSessionLayers, ScenarioEditUndoRedoAndSaveOnAVersionedWorkspace) {
    std::vector<DWORD> waits;
    win32::testing::SetSleepHook([&](DWORD ms) { return waits.push_back(ms), true; });
    Start();
    workspace->editing = true;
    StartSession(workspace, false);
    auto d = NewDataset(workspace);
    auto a = NewLayer(d);
    map->Add(Unk(a));
    EXPECT_EQ(d->Listeners(), 1u);
    AddHistoryItems(3);
    ASSERT_EQ(b->SetCurrentIndex(1), S_OK);
    ASSERT_EQ(CurrentId(), 2);

    _com_ptr_t<SurveyObject> object;
    object.Attach(new SurveyObject(d));
    ASSERT_EQ(Editing()->StartOperation(), S_OK);
    EXPECT_EQ(Editing()->MarkChanged(object), S_OK);
    BSTR name = SysAllocString(u"Move corner");
    ASSERT_EQ(Editing()->StopOperation(name), S_OK);
    SysFreeString(name);
    ASSERT_EQ(stack->ops.size(), 1u);
    IHostOperation* op = stack->ops[0];

    ASSERT_EQ(b->SetCurrentIndex(2), S_OK);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(op->UndoAvailable(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    EXPECT_EQ(op->UndoEdit(), S_OK);
    EXPECT_EQ(CurrentId(), 2);  // back at the edited object
    ASSERT_EQ(b->SetCurrentIndex(0), S_OK);
    EXPECT_EQ(op->RedoEdit(), S_OK);
    EXPECT_EQ(CurrentId(), 2);

    workspace->saveAnswers = {host::kSaveRefusedBusy, host::kSaveRefusedBusy};
    workspace->log.clear();
    EXPECT_EQ(SaveEditsWithReconcile(workspace, -1), S_OK);
    // Refused twice, saved at the third: the second retry after a wait.
    EXPECT_EQ(std::count(workspace->log.begin(), workspace->log.end(), "save"), 3);
    EXPECT_EQ(waits.size(), 1u);
    StopSession(true);
    EXPECT_EQ(d->Listeners(), 0u);
    EXPECT_EQ(CurrentId(), 2);  // the item opened again after the session
    win32::testing::SetSleepHook(nullptr);
}

}  // namespace
