/*
 * Tests how snap agents are held and activated, and how a snapped point is chosen. The agent tests
 * work outward: the bare set, then the manager that forwards to a target host, then a started
 * extension that hears edit events from a fake editor. Two counters of a fake agent carry the
 * evidence: the number alive shows whether a reference is still held, and the number of
 * ClearSources calls shows activation and deactivation. The second half runs SnapToFeatures on
 * hand-worked cases and then compares it with a separate nearest-point search over real line
 * layers.
 */
#include "survey/editor/SnapAgentManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "platform/com/unknown.h"
#include "platform/win32/bytes.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/OntarioShapes.h"
#include "tests/survey/support/SurveyFakes.h"

namespace {

using survey::SnapPoint;
using survey::SnapShape;
using survey::SnapToFeatures;
using survey::fakes::Box;
using survey::fakes::Oracle;
using survey::fakes::ReadPolylines;

// ---- Agents

class CountingAgent final : public com::Object<ISurveySnapAgent> {
public:
    // The counter belongs to the test and must outlive the agent, because the destructor writes to
    // it. It falls when the last reference goes, so a count of 0 means that no agent is held
    // anywhere.
    explicit CountingAgent(int* alive) : alive_(alive) { ++*alive_; }
    ~CountingAgent() override { --*alive_; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Snap(IUnknown*, IUnknown*, double, VARIANT_BOOL* snapped) override {
        *snapped = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CanHandle(IUnknown*, VARIANT_BOOL* can) override {
        *can = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT AddSource(IUnknown*) override { return S_OK; }
    // Activation and deactivation both arrive as this call, so cleared counts the two together.
    // DeactivateAll makes it on agents without an active mark as well.
    HRESULT ClearSources() override {
        ++cleared;
        return S_OK;
    }
    HRESULT GetSnappedObject(IUnknown** object) override {
        *object = nullptr;
        return S_OK;
    }
    int cleared = 0;

private:
    int* alive_;
};

// Serves as the manager's target and puts what arrives into a real SnapAgentSet, so a test can ask
// the set what got through.
class RecordingHost final : public com::Object<IBramwickToolHost> {
public:
    HRESULT SendKey(LONG, LONG) override { return S_OK; }
    HRESULT UpdateToolbar() override { return S_OK; }
    HRESULT AddSnapAgent(IUnknown* agent) override { return set.Add(agent); }
    HRESULT RemoveSnapAgent(IUnknown* agent) override { return set.Remove(agent); }
    HRESULT InstallSnapAgents() override { return S_OK; }
    HRESULT GetSharedToolFlag(VARIANT_BOOL*) override { return S_OK; }
    HRESULT SetSharedToolFlag(VARIANT_BOOL) override { return S_OK; }
    survey::SnapAgentSet set;
};

// An agent that leaves the host's environment (its last outside reference
// dropped) stays usable in the set until it is removed there.
TEST(SnapAgents, TheSetHoldsEveryAgentUntilItIsRemoved) {
    int alive = 0;
    survey::SnapAgentSet set;
    {
        // The agent starts with one reference, owned by the test. The set takes its own, so the
        // Release at the end of this block leaves the set as sole owner.
        auto* agent = new CountingAgent(&alive);
        EXPECT_EQ(set.Add(agent), S_OK);
        EXPECT_EQ(set.Add(agent), S_OK);  // present once
        EXPECT_EQ(set.size(), 1u);
        EXPECT_EQ(set.Activate(agent), S_OK);
        // The mark is already there, so the answer is S_FALSE and the sources are left alone:
        // cleared stays at 1.
        EXPECT_EQ(set.Activate(agent), S_FALSE);
        EXPECT_EQ(agent->cleared, 1);
        agent->Release();
    }
    EXPECT_EQ(alive, 1);
    set.DeactivateAll();  // calls into the agent: must still be alive
    EXPECT_EQ(set.size(), 1u);
    // A null agent is accepted and adds nothing, so the size stays 1.
    EXPECT_EQ(set.Add(nullptr), S_OK);
    EXPECT_EQ(set.size(), 1u);
    set.Clear();
    EXPECT_EQ(alive, 0);
}

TEST(SnapAgents, ActivationMarksAndRemoval) {
    int alive = 0;
    survey::SnapAgentSet set;
    auto* a = new CountingAgent(&alive);
    auto* b = new CountingAgent(&alive);
    EXPECT_EQ(set.Activate(a), S_OK);  // added with its mark
    EXPECT_EQ(set.Add(b), S_OK);
    EXPECT_TRUE(set.IsActive(a));
    EXPECT_FALSE(set.IsActive(b));
    set.DeactivateAll();
    EXPECT_FALSE(set.IsActive(a));
    // One call came from Activate and one from DeactivateAll. b had no mark and still gets one
    // call, from DeactivateAll.
    EXPECT_EQ(a->cleared, 2);
    EXPECT_EQ(b->cleared, 1);
    EXPECT_EQ(set.Remove(a), S_OK);
    EXPECT_EQ(set.Remove(a), S_OK);  // unknown: nothing
    EXPECT_FALSE(set.Contains(a));
    EXPECT_TRUE(set.Contains(b));
    // a has left the set, so this Release destroys it; b lives on until Clear drops the set's
    // reference.
    a->Release();
    b->Release();
    set.Clear();
    EXPECT_EQ(alive, 0);
}

// The manager forwards to the registered extension only while it is set.
TEST(SnapAgentManager, ForwardsOnlyWhileATargetIsSet) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(BramwickGetClassObject(CLSID_SurveySnapAgntMngr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)),
              S_OK);
    _com_ptr_t<ISurveySnapAgntMngr> manager;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISurveySnapAgntMngr, reinterpret_cast<void**>(&manager)), S_OK);
    factory->Release();
    // The target is set through a second interface of the same object. The conversion queries for
    // it and leaves null if it is not supported, hence the check.
    _com_ptr_t<ISurveySnapAgntMngrSetup> setup(manager);
    ASSERT_TRUE(setup);
    int alive = 0;
    auto* agent = new CountingAgent(&alive);
    auto* host = new RecordingHost;
    EXPECT_EQ(manager->AddSnapAgent(agent), S_OK);  // no target: nothing
    EXPECT_EQ(host->set.size(), 0u);
    EXPECT_EQ(setup->SetTarget(host), S_OK);
    EXPECT_EQ(manager->AddSnapAgent(agent), S_OK);
    EXPECT_TRUE(host->set.Contains(agent));
    EXPECT_EQ(manager->RemoveSnapAgent(agent), S_OK);
    EXPECT_FALSE(host->set.Contains(agent));
    EXPECT_EQ(manager->AddSnapAgent(agent), S_OK);
    EXPECT_EQ(setup->ClearTarget(), S_OK);
    EXPECT_EQ(manager->RemoveSnapAgent(agent), S_OK);  // after clearing: not reached
    // Clearing the target does not undo what was forwarded before: the host still holds the agent.
    EXPECT_TRUE(host->set.Contains(agent));
    // This destroys the host and the set in it, so the agent's own Release then brings alive to 0.
    // A manager that still held the host after ClearTarget would keep the agent alive and leave
    // the count at 1.
    host->Release();
    agent->Release();
    EXPECT_EQ(alive, 0);
}

// An extension started in a fake application with its editor.
struct Started {
    // Creates the extension without starting it, so a test can fill the fake editor first. The
    // last two assignments query the one object for the interfaces that the tests call.
    Started() {
        using namespace survey::fakes;
        EXPECT_EQ(survey::CreateBramwick(&object), S_OK);
        app.Attach(new Application());
        product.Attach(new FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
        extension = object;
        host = object;
    }
    // The VARIANT borrows the product pointer without an AddRef. VariantClear must not be called
    // on it, as that would release a reference that the product member owns.
    HRESULT Start() {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        v.punkVal = product.GetInterfacePtr();
        return extension->Start(&v);
    }
    _com_ptr_t<IUnknown> object;
    _com_ptr_t<survey::fakes::Application> app;
    _com_ptr_t<survey::fakes::FakeProductExtension> product;
    _com_ptr_t<IHostExtension> extension;
    _com_ptr_t<IBramwickToolHost> host;
};

// Goes through the class factory as an outside client would. The result is null if the class
// object cannot be had, so the caller has to check it.
_com_ptr_t<ISurveySnapAgntMngr> Manager() {
    _com_ptr_t<ISurveySnapAgntMngr> manager;
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(BramwickGetClassObject(CLSID_SurveySnapAgntMngr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory)))) {
        factory->CreateInstance(nullptr, IID_ISurveySnapAgntMngr, reinterpret_cast<void**>(&manager));
        factory->Release();
    }
    return manager;
}

// From start to stop the extension takes the announced agents, holds them,
// gives active ones a fresh start and lets them go when it stops.
TEST(BramwickSnapAgents, AnnouncedAgentsReachTheRunningExtension) {
    com::RegisterComClasses();
    Started s;
    auto& app = s.app;
    auto& extension = s.extension;
    auto& host = s.host;
    // The test sets no target on this manager; agents added to it reach the extension between
    // Start and Stop all the same.
    const _com_ptr_t<ISurveySnapAgntMngr> manager = Manager();
    ASSERT_TRUE(manager);
    int alive = 0;
    auto* early = new CountingAgent(&alive);
    EXPECT_EQ(manager->AddSnapAgent(early), S_OK);  // nothing runs yet
    early->Release();
    // With nothing running no reference is kept, so the Release destroys the agent. It is not
    // queued for a later start.
    EXPECT_EQ(alive, 0);

    ASSERT_EQ(s.Start(), S_OK);
    auto* first = new CountingAgent(&alive);
    auto* second = new CountingAgent(&alive);
    EXPECT_EQ(manager->AddSnapAgent(first), S_OK);
    EXPECT_EQ(first->cleared, 0);  // no edit session: not activated
    app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    EXPECT_EQ(first->cleared, 2);  // deactivated, then activated
    // This agent arrives during an edit session and is activated at once, unlike first, which came
    // before the session and stayed at 0 until it began.
    EXPECT_EQ(host->AddSnapAgent(second), S_OK);
    EXPECT_EQ(second->cleared, 1);  // activated on arrival
    EXPECT_EQ(host->AddSnapAgent(nullptr), S_OK);
    app->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_TRUE); });
    // The end of the session adds one call for each agent: first goes from 2 to 3 and second from
    // 1 to 2.
    EXPECT_EQ(first->cleared, 3);
    EXPECT_EQ(second->cleared, 2);
    second->Release();
    EXPECT_EQ(alive, 2);  // held by the extension
    // The test has given up its reference to second, so removal drops the last one and destroys
    // the agent.
    EXPECT_EQ(manager->RemoveSnapAgent(second), S_OK);
    EXPECT_EQ(alive, 1);
    first->Release();
    EXPECT_EQ(alive, 1);
    // The extension's reference to first is the last one left, so Stop has to release it for the
    // count to reach 0.
    EXPECT_EQ(extension->Stop(), S_OK);
    EXPECT_EQ(alive, 0);

    auto* late = new CountingAgent(&alive);
    EXPECT_EQ(manager->AddSnapAgent(late), S_OK);  // stopped: not reached
    late->Release();
    EXPECT_EQ(alive, 0);
}

// Has both agent interfaces, while HostOnlyAgent has just the host's. The category lists both
// classes, so the interfaces are what tells a survey agent from the others.
class HostSurveyAgent final : public com::Object<IHostSnapAgent, ISurveySnapAgent> {
public:
    HRESULT get_Name(BSTR* name) override { return com::OutName(name, u"survey"); }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Snap(IUnknown*, IUnknown*, double, VARIANT_BOOL* snapped) override { return *snapped = VARIANT_FALSE, S_OK; }
    HRESULT CanHandle(IUnknown*, VARIANT_BOOL* can) override { return *can = VARIANT_FALSE, S_OK; }
    HRESULT AddSource(IUnknown*) override { return S_OK; }
    HRESULT ClearSources() override { return S_OK; }
    HRESULT GetSnappedObject(IUnknown** object) override { return *object = nullptr, S_OK; }
};
class HostOnlyAgent final : public com::Object<IHostSnapAgent> {
public:
    HRESULT get_Name(BSTR* name) override { return com::OutName(name, u"host"); }
};

// Agents in the environment at start are adopted; the survey agents of the
// host's snap agent category join an environment that has none, once per
// edit session.
TEST(BramwickSnapAgents, StartAdoptsAndInstallAddsTheCategorysSurveyAgents) {
    using namespace survey::fakes;
    const CLSID surveyClass = TessalyGuid(0x5A5A0001, 0, 0, 9), hostClass = TessalyGuid(0x5A5A0002, 0, 0, 9);
    // These lists are shared by the whole test process, so they are reset before use, and the
    // category list is emptied again at the end.
    PluginClasses().clear();
    RegisterPlugins(0);
    com::RegisterComClasses();
    // The host class stands first, so an install that simply took the first listed class would
    // fail the interface check further down.
    ListedClasses() = {{CATID_HostSnapAgents, {hostClass, surveyClass}}};
    // Clears what an earlier run in the same process may have left under these ids before they are
    // registered again.
    com::UnregisterClass(surveyClass);
    com::UnregisterClass(hostClass);
    // The object has two interface bases, so the cast picks the one whose IUnknown goes out. The
    // reference from new passes to the caller.
    com::RegisterClass(surveyClass, u"", [](IUnknown** out) {
        *out = static_cast<IHostSnapAgent*>(new HostSurveyAgent);
        return S_OK;
    });
    com::RegisterClass(hostClass, u"", [](IUnknown** out) {
        *out = static_cast<IHostSnapAgent*>(new HostOnlyAgent);
        return S_OK;
    });
    struct Case {
        const char* name;
        bool surveyAgentFirst;
        std::size_t after;  // agents in the environment after installing
    } cases[] = {{"none yet: the category's survey agent joins", false, 2}, {"one already: nothing joins", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        auto& app = s.app;
        int alive = 0;
        _com_ptr_t<IUnknown> present;
        if (c.surveyAgentFirst) present.Attach(static_cast<ISurveySnapAgent*>(new CountingAgent(&alive)));
        else present.Attach(static_cast<IHostSnapAgent*>(new HostOnlyAgent));
        // The agent must be in the environment before Start, which is when agents already there
        // are adopted.
        app->editor->snapAgents.push_back(present);
        auto& host = s.host;
        ASSERT_EQ(s.Start(), S_OK);
        app->editor->snapAgents.clear();
        // Environment and test have now let go, so a survey agent is alive just if Start adopted
        // it. The host-only agent is not counted, which makes 0 the right number for that case.
        present = nullptr;
        EXPECT_EQ(alive, c.surveyAgentFirst ? 1 : 0);  // adopted: held by the extension
        _com_ptr_t<IUnknown> again;
        if (c.surveyAgentFirst) again.Attach(static_cast<ISurveySnapAgent*>(new CountingAgent(&alive)));
        else again.Attach(static_cast<IHostSnapAgent*>(new HostOnlyAgent));
        // Install goes by what the environment holds now, so an agent of the same kind goes back
        // in. A host-only agent leaves room for the category's agent and gives 2; a survey agent
        // keeps it out and gives 1.
        app->editor->snapAgents.push_back(again);
        again = nullptr;
        EXPECT_EQ(host->InstallSnapAgents(), S_OK);
        EXPECT_EQ(app->editor->snapAgents.size(), c.after);
        if (c.after == 2) {
            EXPECT_TRUE(_com_ptr_t<ISurveySnapAgent>(app->editor->snapAgents[1]));
        }
        // Takes away what install added. The next call comes before a new session and must not put
        // it back.
        app->editor->snapAgents.resize(1);
        EXPECT_EQ(host->InstallSnapAgents(), S_OK);  // installed already
        EXPECT_EQ(app->editor->snapAgents.size(), 1u);
        app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });  // a new session installs again
        EXPECT_EQ(host->InstallSnapAgents(), S_OK);
        EXPECT_EQ(app->editor->snapAgents.size(), c.after);
        // Both holders have to let go before the count is checked: Stop releases the extension's
        // agents, and the clear below releases the environment's.
        EXPECT_EQ(s.extension->Stop(), S_OK);
        app->editor->snapAgents.clear();
        EXPECT_EQ(alive, 0);
    }
    ListedClasses().clear();
}

// ---- Choice of the snapped point

SnapShape Line(std::initializer_list<SnapPoint> points) { return {std::vector<SnapPoint>(points)}; }

TEST(SnapToFeatures, WorkedCases) {
    const SnapShape seg = Line({{-5, 0}, {5, 0}});
    const SnapShape path = Line({{0, 0}, {5, 0}, {10, 0}});
    // A vertex and a segment point at the same distance, in two parts.
    const SnapShape tied = {{{-5, 0}, {5, 0}}, {{0, 2}, {0, 2.5}}};
    // One part with one point: it can be hit as a vertex but has no segment.
    const SnapShape dot = {{{3, 4}}};
    struct Case {
        const char* name;
        std::vector<SnapShape> features;
        SnapPoint query;
        // A set of bits, as the cases show: 1 takes vertices, 4 points on segments and 16 the end
        // points of a line, while 0, 8 and 32 by themselves take nothing. So 5 asks for vertices
        // and segments, and 9 acts like 1.
        LONG types;
        // An exclusive limit. The query (0, 1) is exactly 1 away from seg, so it misses at 1.0 and
        // snaps at 1.0000001.
        double tolerance;
        bool snapped;
        // Position in the passed list. At equal distance the lower index wins: lines at y = 0 and
        // y = 2 are both 1 away from (0, 1), and feature 0 is kept.
        std::size_t feature;
        // True for a vertex, false for a point within a segment. For tied, the query (0, 1) is 1
        // away from the segment point (0, 0) and from the vertex (0, 2); the vertex wins although
        // its part comes later.
        bool vertex;
        SnapPoint point;
    } cases[] = {
        {"at the tolerance: not taken", {seg}, {0, 1}, 5, 1.0, false, 0, false, {}},
        {"just inside the tolerance", {seg}, {0, 1}, 5, 1.0000001, true, 0, false, {0, 0}},
        {"equal distances keep the earlier feature", {seg, Line({{-5, 2}, {5, 2}})}, {0, 1}, 4, 2, true, 0, false,
         {0, 0}},
        {"a later feature must be strictly nearer", {Line({{-5, 2}, {5, 2}}), seg}, {0, 0.9}, 4, 2, true, 1, false,
         {0, 0}},
        {"vertex beats segment at equal distance", {tied}, {0, 1}, 5, 3, true, 0, true, {0, 2}},
        {"segments only", {tied}, {0, 1}, 4, 3, true, 0, false, {0, 0}},
        {"types 0 never snap", {path}, {5, 0.5}, 0, 3, false, 0, false, {}},
        {"types 8 never snap", {path}, {5, 0.5}, 8, 3, false, 0, false, {}},
        {"types 32 never snap", {path}, {5, 0.5}, 32, 3, false, 0, false, {}},
        {"8 and 1 snap to vertices", {path}, {4.5, 0.5}, 9, 3, true, 0, true, {5, 0}},
        {"end points only skip the middle vertex", {path}, {5, 0.5}, 16, 3, false, 0, false, {}},
        {"end points only take the last", {path}, {9, 1}, 16, 3, true, 0, true, {10, 0}},
        {"a single point snaps as a vertex", {{dot}}, {3, 3}, 1, 2, true, 0, true, {3, 4}},
        {"a single point has no segment", {{dot}}, {3, 3}, 4, 2, false, 0, false, {}},
        {"a segment point between vertices", {path}, {7, 1}, 5, 1.5, true, 0, false, {7, 0}},
        {"no features", {}, {0, 0}, 5, 10, false, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = SnapToFeatures(c.query, c.features, c.types, c.tolerance);
        EXPECT_EQ(r.snapped, c.snapped);
        // Without a snap on both sides there is no point to compare, and a disagreement has
        // already been reported above.
        if (!r.snapped || !c.snapped) continue;
        EXPECT_EQ(r.feature, c.feature);
        EXPECT_EQ(r.vertex, c.vertex);
        EXPECT_DOUBLE_EQ(r.point.x, c.point.x);
        EXPECT_DOUBLE_EQ(r.point.y, c.point.y);
        // The distance must belong to the chosen point: the query (3, 3) that snaps to (3, 4) has
        // to report 1.
        EXPECT_DOUBLE_EQ(r.distance, std::hypot(r.point.x - c.query.x, r.point.y - c.query.y));
    }
}

// ---- Real data against a brute-force nearest search

TEST(SnapToFeatures, OntarioLinesMatchTheNearestPointSearch) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/";
    for (const char* layer : {"roads.shp", "boundaries_l.shp"}) {
        SCOPED_TRACE(layer);
        const std::vector<SnapShape> shapes = ReadPolylines(dir + layer);
        // Stops here if the layer was not read. With no shapes, the modulo picks below would
        // divide by zero.
        ASSERT_GT(shapes.size(), 10u);
        std::vector<Box> boxes;
        for (const SnapShape& s : shapes) boxes.push_back(survey::fakes::BoxOf(s));
        // The fixed seed, set anew for each layer, lets a failure at a given n be repeated.
        std::mt19937_64 random(20270101);
        std::uniform_real_distribution<double> unit(0, 1);
        int snapped = 0;
        for (int n = 0; n < 10000; ++n) {
            // Spreads the tolerance evenly on a logarithmic scale: a draw of 0 gives 1, 0.5 gives
            // about 22.4 and a draw near 1 comes close to 500. Small tolerances thus get as much
            // testing as large ones.
            const double tol = std::exp(unit(random) * std::log(500.0));  // 1 .. 500 m
            const SnapShape& near = shapes[random() % shapes.size()];
            const auto& part = near[random() % near.size()];
            const SnapPoint v = part[random() % part.size()];
            // Moves away from a real vertex by up to 1.5 tolerances on each axis, so up to 15 m
            // for a tolerance of 10. Some queries land out of reach of that vertex, which brings
            // misses into the test as well.
            const SnapPoint q{v.x + (unit(random) * 2 - 1) * tol * 1.5, v.y + (unit(random) * 2 - 1) * tol * 1.5};
            // The candidates a feature cache gives: boxes within the tolerance.
            std::vector<SnapShape> candidates;
            // The search takes pointers and SnapToFeatures takes copies; both lists must get the
            // same shapes.
            std::vector<const SnapShape*> pointers;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const Box& b = boxes[i];
                // A shape whose box is more than tol away along one axis cannot have a point
                // within tol, so skipping it cannot change the result. A shape that is kept may
                // still be too far, for instance diagonally off a corner.
                if (q.x < b.xmin - tol || q.x > b.xmax + tol || q.y < b.ymin - tol || q.y > b.ymax + tol) continue;
                candidates.push_back(shapes[i]);
                pointers.push_back(&shapes[i]);
            }
            // Vertices alone first, then vertices and segments together; the flag for the search
            // below follows from the same value.
            for (const LONG types : {LONG{1}, LONG{5}}) {
                SnapPoint expected;
                const bool found = Oracle(q, pointers, types == 5, tol, expected);
                const auto r = SnapToFeatures(q, candidates, types, tol);
                ASSERT_EQ(r.snapped, found) << n << " types " << types;
                if (!found) continue;
                ++snapped;
                ASSERT_NEAR(r.point.x, expected.x, 1e-9) << n;
                ASSERT_NEAR(r.point.y, expected.y, 1e-9) << n;
                EXPECT_LT(r.distance, tol);
            }
        }
        // Two rounds for each of 10000 queries allow up to 20000 snaps. The lower bound makes sure
        // that the agreement does not rest mainly on misses.
        EXPECT_GT(snapped, 5000);
    }
}

}  // namespace
