#include "survey/explorer/SurveyEventsSink.h"

#include <string>
#include <vector>

#include "platform/com/connection.h"
#include "survey/common/ErrorInfo.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::SurveyEventsSink;
using Log = std::vector<std::string>;

class Source final : public com::Object<IConnectionPointContainer> {
public:
    Source() : points_(this, {IID_ISurveyEvents}) {}
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    std::size_t Sinks() { return points_.Point(IID_ISurveyEvents)->Sinks().size(); }
    template <class F>
    void Raise(F&& f) {
        points_.Point(IID_ISurveyEvents)->ForEachSink([&](IUnknown* s) { f(static_cast<ISurveyEvents*>(s)); });
    }

private:
    com::ConnectionPoints points_;
};

class Sources final : public com::Object<ISurveyEventSourceEnum> {
public:
    explicit Sources(std::vector<_com_ptr_t<Source>> s) : s_(std::move(s)) {}
    HRESULT Next(IUnknown** out) override {
        *out = nullptr;
        if (at_ >= s_.size()) return S_FALSE;
        *out = static_cast<IConnectionPointContainer*>(s_[at_++]);
        (*out)->AddRef();
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<Source>> s_;
    std::size_t at_ = 0;
};

class Tracker final : public com::Object<ISurveyChangeTracker, ISurveyEditTarget> {
public:
    Log* log = nullptr;
    HRESULT updateResult = S_OK;
    HRESULT MarkChanged(IUnknown*) override { return log->push_back("mark"), S_OK; }
    HRESULT Flush() override { return log->push_back("flush"), S_OK; }
    HRESULT UpdateGeometry(IUnknown*) override { return log->push_back("update"), updateResult; }
    HRESULT Pass(IUnknown*) override { return log->push_back("pass"), S_OK; }
    HRESULT Close() override { return log->push_back("close target"), S_OK; }
};

class Dataset final : public com::Object<ISurveyDataset, ISurveyEventSources> {
public:
    std::vector<_com_ptr_t<Source>> sources;
    _com_ptr_t<Tracker> tracker;
    Log* log = nullptr;
    HRESULT get_PartA(IUnknown** p) override { return *p = nullptr, S_OK; }
    HRESULT get_PartB(IUnknown** p) override { return *p = nullptr, S_OK; }
    HRESULT get_EditTarget(LONG which, IUnknown** t) override {
        log->push_back("target " + std::to_string(which));
        *t = static_cast<ISurveyEditTarget*>(tracker);
        (*t)->AddRef();
        return S_OK;
    }
    HRESULT get_ChangeTracker(IUnknown** t) override {
        *t = static_cast<ISurveyChangeTracker*>(tracker);
        (*t)->AddRef();
        return S_OK;
    }
    HRESULT CreateIDSet(IIDSet** s) override { return *s = nullptr, E_NOTIMPL; }
    HRESULT get_Sources(LONG kind, ISurveyEventSourceEnum** e) override {
        EXPECT_EQ(kind, 5);
        *e = new Sources(sources);
        return S_OK;
    }
};

class SurveyEventsSinkTest : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dataset.Attach(new Dataset());
        dataset->log = &log;
        dataset->tracker.Attach(new Tracker());
        dataset->tracker->log = &log;
        for (int i = 0; i < 2; ++i) {
            _com_ptr_t<Source> s;
            s.Attach(new Source());
            dataset->sources.push_back(s);
        }
        sink.Attach(new SurveyEventsSink());
    }
    void TearDown() override {
        sink = nullptr;
        dataset = nullptr;
        UiTest::TearDown();
    }
    _com_ptr_t<Dataset> dataset;
    _com_ptr_t<SurveyEventsSink> sink;
    Log log;
    int rowStates = 0;
};

// Connected, the sink listens to every source, passes each notification to
// the tracker and row-state changes to its extension; disconnected, it
// closes the edit target and hears nothing more.
TEST_F(SurveyEventsSinkTest, ConnectsToEverySourceAndPassesNotificationsOn) {
    EXPECT_EQ(sink->Disconnect(), S_OK);  // never connected: nothing happens
    ASSERT_EQ(sink->Init(FALSE, dataset, [this](IUnknown*) { ++rowStates; }), S_OK);
    EXPECT_FALSE(sink->Connected());
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(sink->Connect(), S_OK);
    EXPECT_EQ(sink->Connect(), S_OK);
    EXPECT_EQ(sink->Connections(), 2u);
    EXPECT_EQ(dataset->sources[0]->Sinks(), 1u);
    EXPECT_EQ(dataset->sources[1]->Sinks(), 1u);
    EXPECT_EQ(log, (Log{"target -1"}));
    log.clear();
    dataset->sources[1]->Raise([](ISurveyEvents* e) { e->OnRowStateChanged(nullptr); });
    dataset->sources[0]->Raise([](ISurveyEvents* e) { e->OnRowChanged(nullptr); });
    dataset->sources[0]->Raise([](ISurveyEvents* e) { e->OnRowDeleted(nullptr); });
    EXPECT_EQ(log, (Log{"mark", "mark", "mark"}));
    EXPECT_EQ(rowStates, 1);
    log.clear();
    ASSERT_EQ(sink->BeginOperation(), S_OK);
    ASSERT_EQ(sink->Disconnect(), S_OK);
    EXPECT_FALSE(sink->Connected());
    EXPECT_FALSE(sink->OperationOpen());
    EXPECT_EQ(log, (Log{"target -1", "close target"}));
    EXPECT_EQ(dataset->sources[0]->Sinks(), 0u);
    EXPECT_EQ(dataset->sources[1]->Sinks(), 0u);
}

TEST_F(SurveyEventsSinkTest, OperationCallsOnlyWhileOpen) {
    ASSERT_EQ(sink->Init(TRUE, dataset, nullptr), S_OK);
    log.clear();
    const struct {
        bool open;
        HRESULT pass, mark, update;
        Log calls;
    } cases[] = {
        {false, E_FAIL, E_FAIL, E_FAIL, {}},
        {true, S_OK, S_OK, S_OK, {"pass", "mark", "update", "flush"}},
    };
    for (const auto& c : cases) {
        log.clear();
        if (c.open) {
            ASSERT_EQ(sink->BeginOperation(), S_OK);
        }
        EXPECT_EQ(sink->PassToEditTarget(nullptr), c.pass);
        EXPECT_EQ(sink->MarkChanged(nullptr), c.mark);
        EXPECT_EQ(sink->UpdateGeometry(nullptr), c.update);
        EXPECT_EQ(log, c.calls);
    }
    // A second begin fails and the operation stays open.
    EXPECT_EQ(sink->BeginOperation(), E_FAIL);
    EXPECT_TRUE(sink->OperationOpen());
    log.clear();
    EXPECT_EQ(sink->AbortOperation(), S_OK);
    EXPECT_EQ(sink->AbortOperation(), E_FAIL);  // the target is fetched again all the same
    EXPECT_EQ(log, (Log{"target -1", "target -1"}));
    EXPECT_EQ(sink->StopOperation(nullptr), E_FAIL);
}

// A refused geometry update is shown with the product's description,
// the tracker is flushed all the same and the operation stays open.
TEST_F(SurveyEventsSinkTest, RefusedGeometryShownAndTheOperationStaysOpen) {
    ASSERT_EQ(sink->Init(TRUE, dataset, nullptr), S_OK);
    ASSERT_EQ(sink->BeginOperation(), S_OK);
    dataset->tracker->updateResult = kGeometryUpdateRefused;
    survey::ReportError(E_FAIL, u"Survey", IID_ISurveyEvents, u"The line leaves the parcel.", FALSE);
    session->Respond(u"Update Geometry", u"OK");
    log.clear();
    EXPECT_EQ(sink->StopOperation(nullptr), kGeometryUpdateRefused);
    EXPECT_EQ(log, (Log{"update", "flush"}));
    EXPECT_TRUE(sink->OperationOpen());
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].caption, u"Update Geometry");
    EXPECT_NE(session->ModalCalls()[0].text.find(u"The line leaves the parcel."), std::u16string::npos);
    dataset->tracker->updateResult = E_ACCESSDENIED;
    EXPECT_EQ(sink->StopOperation(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(session->ModalCalls().size(), 1u);
    dataset->tracker->updateResult = S_OK;
    EXPECT_EQ(sink->StopOperation(nullptr), S_OK);
    EXPECT_FALSE(sink->OperationOpen());
}

TEST_F(SurveyEventsSinkTest, UseCountNeverBelowZero) {
    EXPECT_EQ(sink->ReleaseUser(), 0);
    EXPECT_EQ(sink->AddUser(), 1);
    EXPECT_EQ(sink->AddUser(), 2);
    EXPECT_EQ(sink->ReleaseUser(), 1);
    EXPECT_EQ(sink->ReleaseUser(), 0);
    EXPECT_EQ(sink->ReleaseUser(), 0);
}

}  // namespace
