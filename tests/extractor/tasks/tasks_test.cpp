// Property sets, object-id maps, the task run, priority order and groups.
#include <gtest/gtest.h>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "tests/extractor/tasks/FakeTracker.h"

namespace dda {
namespace {

using testing::FakeTracker;
using testing::ScriptTask;
using testing::Text;

TEST(PropertySet, KeysMatchExactlyAndCopiesAreIndependent) {
    auto set = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    EXPECT_EQ(set->GetProperty(u"FORMAT"), nullptr);
    set->SetProperty(u"FORMAT", u"KVO");
    set->SetProperty(u"EMPTY", nullptr);
    EXPECT_EQ(Text(set->GetProperty(u"FORMAT")), "KVO");
    EXPECT_EQ(set->GetProperty(u"format"), nullptr);
    ASSERT_NE(set->GetProperty(u"EMPTY"), nullptr);
    EXPECT_EQ(Text(set->GetProperty(u"EMPTY")), "");
    set->SetProperty(nullptr, u"n");
    EXPECT_EQ(Text(set->GetProperty(u"")), "n");

    auto copy = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    copy->SetProperty(u"OLD", u"x");
    copy->Clone(set.get());
    set->SetProperty(u"FORMAT", u"SHP");
    EXPECT_EQ(Text(copy->GetProperty(u"FORMAT")), "KVO");
    EXPECT_EQ(copy->GetProperty(u"OLD"), nullptr);
    copy->Clone(copy.get());  // itself: unchanged
    EXPECT_EQ(Text(copy->GetProperty(u"FORMAT")), "KVO");

    set->SetProperty(u"N", u"12abc");
    EXPECT_EQ(PropertyInteger(set.get(), u"N"), 12);
    set->SetProperty(u"N", u"x");
    EXPECT_EQ(PropertyInteger(set.get(), u"N"), 0);
    set->SetProperty(u"T", u"true");
    EXPECT_TRUE(PropertyIsTrue(set.get(), u"T"));
    EXPECT_FALSE(PropertyIsTrue(set.get(), u"UNSET"));
}

TEST(OIDMap, RunsAnswerBothDirections) {
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    EXPECT_EQ(map->AddOID(10), 1);
    map->AddOID(11);
    map->AddOID(12);
    map->AddOID(20);
    const auto& runs = static_cast<DDARangeOIDMap*>(map.get())->OutputRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].second, 10);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(map->GetSourceOID(2), 12);
    EXPECT_EQ(map->GetSourceOID(3), 20);
    EXPECT_EQ(map->GetSourceOID(4), -1);
    EXPECT_EQ(map->GetIndex(11), 1);
    EXPECT_EQ(map->GetIndex(13), -1);
    EXPECT_EQ(map->GetIndex(20), 3);
    EXPECT_EQ(map->GetIndex(9), -1);
    EXPECT_THROW(map->AddOID(21), const WCHAR*);

    auto descending = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    descending->AddOID(5);
    descending->AddOID(4);
    EXPECT_EQ(descending->GetIndex(4), 1);
    EXPECT_EQ(descending->GetIndex(5), 0);

    auto empty = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    EXPECT_EQ(empty->GetSourceOID(0), -1);
    EXPECT_THROW(empty->AddOID(1), const WCHAR*);
}

// Runs a task whose step throws what make() throws; returns the task.
template <class Throw>
DDAPtr<ScriptTask> RunThrowing(FakeTracker& tracker, Throw&& make) {
    auto task = DDAPtr<ScriptTask>::Attach(
        NewDDA<ScriptTask>([make](ScriptTask&, IDDATrackCancel*) { make(); }));
    task->Run(&tracker);
    return task;
}

TEST(TaskRun, EveryFailureBecomesStatusOneAndOnePostedError) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* statusText;
        int postedId;
        const char* postedText;
    };
    const Case cases[] = {
        {"narrow", [] { throw "disk full"; }, "Internal error: disk full", 12000, "Internal error: disk full"},
        {"wide", [] { throw static_cast<const WCHAR*>(u"bad row"); }, "Internal error: bad row", 12000,
         "Internal error: bad row"},
        {"str_t", [] { throw decore::str_t(u"oops"); }, "Internal error: oops", 12000, "Internal error: oops"},
        {"id", [] { throw 12201; }, "Can't create output kvo file", 12201, "Can't create output kvo file"},
        {"unsigned id", [] { throw 12201u; }, "Can't create output kvo file", 12201, "Can't create output kvo file"},
        {"pair", [] { throw MessageFailure(12000, decore::str_t(u"x.kvo")); }, "Internal error: %s", 12000,
         "Internal error: x.kvo"},
        {"engine", [] { decore::ThrowMessage(DECORE_HERE("tasks"), "engine says no"); },
         "Internal error: engine says no", 12000, "Internal error: engine says no"},
        {"other", [] { throw 2.5; }, "Internal error: ", 12000, "Internal error: "},
    };
    for (const Case& c : cases) {
        auto tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
        auto task = RunThrowing(*tracker.get(), c.raise);
        EXPECT_EQ(task->GetStatus(), kFailed) << c.name;
        EXPECT_EQ(Text(task->GetStatusText()), c.statusText) << c.name;
        ASSERT_EQ(tracker->posted.size(), 1u) << c.name;
        EXPECT_EQ(tracker->posted[0].level, kError);
        EXPECT_EQ(tracker->posted[0].id, c.postedId) << c.name;
        EXPECT_EQ(tracker->posted[0].text, c.postedText) << c.name;
        EXPECT_FALSE(tracker->bar->shown) << c.name;  // a failed task hides the bar
    }
}

TEST(TaskRun, StopBeforeTheRunLeavesTheTaskAsItWas) {
    auto tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    tracker->continues = 0;
    auto task = DDAPtr<ScriptTask>::Attach(NewDDA<ScriptTask>());
    task->Run(tracker.get());
    EXPECT_EQ(task->runs, 0);
    EXPECT_EQ(task->GetStatus(), kNotRun);
    task->Run(nullptr);  // no tracker: runs
    EXPECT_EQ(task->GetStatus(), kSuccessful);
}

std::vector<IDDATask*> Children(IDDAGroupTask* group) {
    std::vector<IDDATask*> out;
    for (int i = 0; i < group->GetTaskCount(); ++i) {
        auto t = DDAPtr<IDDATask>::Attach(group->GetTask(i));
        out.push_back(t.get());
    }
    return out;
}

TEST(TaskOrder, DescendingPriorityEqualOnesInInsertionOrder) {
    auto project = DDAPtr<DDAProject>::Attach(DDAProject::Create());
    std::vector<DDAPtr<ScriptTask>> t;
    for (int p : {0, -50, 0, -100, -50}) {
        t.push_back(DDAPtr<ScriptTask>::Attach(NewDDA<ScriptTask>(nullptr, p)));
        EXPECT_TRUE(project->AddTask(t.back().get()));
    }
    EXPECT_FALSE(project->AddTask(t[0].get()));
    ASSERT_EQ(project->GetTaskCount(), 5);
    const int expected[] = {0, 2, 1, 4, 3};
    for (int i = 0; i < 5; ++i) {
        auto task = DDAPtr<IDDATask>::Attach(project->GetTask(i));
        EXPECT_EQ(task.get(), t[expected[i]].get()) << i;
    }
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAGroupTask::Create());
    group->AddTask(t[0].get());
    group->AddTask(t[0].get());  // a group keeps no duplicate check
    EXPECT_EQ(group->GetTaskCount(), 2);
}

TEST(TaskOrder, ExtractionGroupOrdersByShapeField) {
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    std::vector<DDAPtr<DDAExtractionTask>> t;
    for (const char16_t* field : {u"2", u"0", u"1", u"0"}) {
        t.push_back(DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask()));
        t.back()->Properties()->SetProperty(u"SHAPEFIELD", field);
        group->AddTask(t.back().get());
    }
    const std::vector<IDDATask*> expected = {t[1].get(), t[3].get(), t[2].get(), t[0].get()};
    EXPECT_EQ(Children(group.get()), expected);
}

struct GroupRun : ::testing::Test {
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    DDAPtr<IDDAGroupTask> group = DDAPtr<IDDAGroupTask>::Attach(DDAGroupTask::Create());

    ScriptTask* Add(int status, bool enabled = true) {
        auto task = DDAPtr<ScriptTask>::Attach(
            NewDDA<ScriptTask>([status](ScriptTask& t, IDDATrackCancel*) { t.SetStatus(status); }));
        task->SetEnabled(enabled);
        task->SetName(u"child");
        group->AddTask(task.get());
        return task.get();
    }
};

TEST_F(GroupRun, AllSuccessful) {
    Add(kSuccessful);
    Add(kSuccessful);
    group->Run(tracker.get());
    EXPECT_EQ(group->GetStatus(), kSuccessful);
    EXPECT_EQ(Text(group->GetStatusText()), "Successful");
    EXPECT_EQ(tracker->bar->hi, 2);
    EXPECT_EQ(tracker->bar->position, 2);
    EXPECT_EQ(tracker->dialogText, "Task 2 of 2");
    ASSERT_EQ(tracker->posted.size(), 2u);
    EXPECT_EQ(tracker->posted[0].text, "Executing -> child...");
}

TEST_F(GroupRun, AFailedChildStopsTheGroup) {
    Add(kSuccessful);
    Add(kFailed);
    ScriptTask* third = Add(kSuccessful);
    group->Run(tracker.get());
    EXPECT_EQ(group->GetStatus(), kFailed);
    EXPECT_EQ(Text(group->GetStatusText()), "");
    EXPECT_EQ(third->runs, 0);
    EXPECT_EQ(tracker->bar->position, 1);
}

TEST_F(GroupRun, ADisabledChildMeansCompletedWithErrors) {
    Add(kSuccessful);
    ScriptTask* disabled = Add(kSuccessful, false);
    Add(kSuccessful);
    group->Run(tracker.get());
    EXPECT_EQ(disabled->runs, 0);
    EXPECT_EQ(group->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(Text(group->GetStatusText()), "Completed with errors");
    EXPECT_EQ(tracker->posted.size(), 2u);
}

TEST_F(GroupRun, ACancelDuringTheLastChild) {
    Add(kSuccessful);
    ScriptTask* last = Add(kSuccessful);
    // group Run, loop check 1, loop check 2, then the child's own check; the
    // final check says stop.
    tracker->continues = 5;
    group->Run(tracker.get());
    EXPECT_EQ(last->runs, 1);
    EXPECT_EQ(group->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(Text(group->GetStatusText()), "Execution cancelled by user");
}

TEST_F(GroupRun, AnEmptyGroupSucceeds) {
    group->Run(tracker.get());
    EXPECT_EQ(group->GetStatus(), kSuccessful);
    EXPECT_EQ(tracker->bar->lo, 0);
    EXPECT_EQ(tracker->bar->hi, 0);
}

}  // namespace
}  // namespace dda
