// The application: creation, extensions, project, tracker, dialogs, run.
#include <gtest/gtest.h>

#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/ExtractorExtension.h"
#include "extractor/tasks/GroupTask.h"
#include "tests/extractor/tasks/FakeTracker.h"

namespace dda {
namespace {

using testing::FakeTracker;
using testing::ScriptTask;
using testing::Text;

// Reaches another interface of the same application. The DDAPtr constructor takes a reference of
// its own, unlike Attach, so the caller's pointer stays valid; an interface the application lacks
// gives a null pointer.
template <class I>
DDAPtr<I> As(IDDAApplication* app) {
    return DDAPtr<I>(dynamic_cast<I*>(app));
}

// Writes its calls to a log owned by the test, so several instances sharing one log show the order
// across extensions. The log has to outlive them.
class RecordingExtension : public IDDAExtension {
public:
    RecordingExtension(const char16_t* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    const WCHAR* GetName() override { return m_name; }
    void Initialize(IDDAApplication* app) override {
        m_log->push_back("init " + Text(m_name));
        m_app = app;
    }
    void Shutdown() override { m_log->push_back("shutdown " + Text(m_name)); }
    IDDATask* CreateTask() override { return nullptr; }
    // The lookup comes before the log entry. If it disturbed the position of the running loop,
    // extensions would be skipped or repeated and the log would show it.
    void ConfigureProject(IDDAProject*) override {
        // Extensions look others up while the loop runs.
        if (m_app) DDAPtr<IDDAExtension>::Attach(m_app->GetExtension(u"ExtractorExtension"));
        m_log->push_back("configure " + Text(m_name));
    }

private:
    const char16_t* m_name;
    std::vector<std::string>* m_log;
    // Held without a reference: the application keeps its extensions alive, so a counted pointer
    // back would form a cycle.
    IDDAApplication* m_app = nullptr;
};

// Covers what a new application contains and which one CurrentApplication names: the latest
// created, until that one is destroyed.
TEST(Application, CreationRegistersTheExtractorExtensionFirst) {
    auto first = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto second = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(static_cast<IDDAApplication*>(CurrentApplication()), second.get());
    // Both applications are checked because the registration has to happen for each one, not once
    // per process.
    for (IDDAApplication* app : {first.get(), second.get()}) {
        auto all = DDAPtr<IDDAEnumExtension>::Attach(app->GetExtensions());
        auto e = DDAPtr<IDDAExtension>::Attach(all->Next());
        ASSERT_TRUE(e);
        EXPECT_EQ(Text(e->GetName()), "ExtractorExtension");
        // The extension must also be the group task factory, which callers reach by casting it.
        EXPECT_TRUE(dynamic_cast<IDDAGroupTaskFactory*>(e.get()));
    }
    // Names are matched with their case, so the lower-case spelling finds nothing.
    EXPECT_FALSE(DDAPtr<IDDAExtension>::Attach(first->GetExtension(u"extractorextension")));
    // Drops the last reference. The first application is still alive, yet CurrentApplication must
    // become null and not fall back to it.
    second.reset();
    EXPECT_EQ(CurrentApplication(), nullptr);  // never names a destroyed application
}

TEST(Application, ExtensionLoopsVisitEveryExtensionOnceInOrder) {
    // Declared before the application, so it is destroyed after the extensions that point to it.
    std::vector<std::string> log;
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto admin = As<IDDAApplicationAdmin>(app.get());
    for (const char16_t* name : {u"A", u"B"}) {
        auto e = DDAPtr<IDDAExtension>::Attach(NewDDA<RecordingExtension>(name, &log));
        // The local pointer ends with each pass, so from here on the application's own reference
        // keeps the extension alive.
        admin->AddExtension(e.get());
    }
    auto copy = DDAPtr<IDDAEnumExtension>::Attach(app->GetExtensions());
    auto late = DDAPtr<IDDAExtension>::Attach(NewDDA<RecordingExtension>(u"late", &log));
    admin->AddExtension(late.get());
    int copied = 0;
    while (DDAPtr<IDDAExtension>::Attach(copy->Next())) ++copied;
    // The three are the extractor extension, A and B.
    EXPECT_EQ(copied, 3);  // the copy does not see extensions added later

    admin->InitializeExtensions();
    admin->CreateTasks();
    admin->ShutdownExtensions();
    // Each loop finishes before the next one starts, and the configure entries come from
    // CreateTasks. The extractor extension has no entries because it does not write to this log.
    // "late" is in all three loops, although the earlier copy lacks it.
    const std::vector<std::string> expected = {"init A",      "init B",      "init late",   "configure A",
                                               "configure B", "configure late", "shutdown A", "shutdown B",
                                               "shutdown late"};
    EXPECT_EQ(log, expected);
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    EXPECT_EQ(project->GetTaskCount(), 0);  // the extractor extension adds none
}

TEST(Application, TrackerMessagesDialogsAndProjects) {
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto admin2 = As<IDDAApplicationAdmin2>(app.get());
    auto messages = As<IDDAMessageMap>(app.get());
    // Without a tracker there is no text. The raw pointer is compared because Text would turn null
    // into "".
    EXPECT_EQ(messages->GetMessage(10000), nullptr);
    auto tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    admin2->SetTrackCancel(tracker.get());
    // The interface was obtained before the tracker was set, so the lookup has to use the tracker
    // present at the time of the call.
    EXPECT_EQ(Text(messages->GetMessage(10000)), "Successful");

    auto repository = As<IDDAProgressDialogRepository>(app.get());
    auto task = DDAPtr<ScriptTask>::Attach(NewDDA<ScriptTask>());
    auto d1 = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    auto d2 = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    repository->RegisterProgressDialog(task.get(), d1.get());
    // The second registration for the same task replaces the first.
    repository->RegisterProgressDialog(task.get(), d2.get());
    auto found = DDAPtr<IDDAProgressDialog>::Attach(repository->FindProgressDialog(task.get()));
    EXPECT_EQ(found.get(), static_cast<IDDAProgressDialog*>(d2.get()));
    // The one reference left is d1's own.
    EXPECT_EQ(DDARefCount<FakeTracker>(d1.get()), 1);  // the replaced dialog was released

    // Holding the old project keeps its address in use, so the new one cannot get the same address
    // and the comparison below is meaningful.
    auto before = DDAPtr<IDDAProject>::Attach(app->GetProject());
    As<IDDAApplicationAdmin>(app.get())->NewProject();
    auto after = DDAPtr<IDDAProject>::Attach(app->GetProject());
    EXPECT_NE(before.get(), after.get());
}

TEST(Application, RunStopsAtAFailureAndSkipsDisabledTasks) {
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    As<IDDAApplicationAdmin2>(app.get())->SetTrackCancel(tracker.get());
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());

    auto disabled = DDAPtr<ScriptTask>::Attach(NewDDA<ScriptTask>());
    disabled->SetEnabled(false);
    auto failing = DDAPtr<ScriptTask>::Attach(
        NewDDA<ScriptTask>([](ScriptTask& t, IDDATrackCancel*) { t.SetStatus(kFailed); }));
    failing->SetName(u"first");
    // The null step leaves the function empty, so this task would succeed if it ran. Its priority
    // of -50 puts it behind the failing task, which has the default 0.
    auto later = DDAPtr<ScriptTask>::Attach(NewDDA<ScriptTask>(nullptr, -50));
    later->SetName(u"later");
    // Added first but due last: if the order of adding decided, this task would run before the
    // failure and its count would be 1.
    project->AddTask(later.get());
    project->AddTask(disabled.get());
    project->AddTask(failing.get());

    As<IDDAApplicationAdmin>(app.get())->Run();
    EXPECT_EQ(disabled->runs, 0);
    EXPECT_EQ(failing->runs, 1);
    EXPECT_EQ(later->runs, 0);
    // A single post means that neither the disabled task nor the one after the failure was
    // announced.
    ASSERT_EQ(tracker->posted.size(), 1u);
    EXPECT_EQ(tracker->posted[0].text, "Executing -> first...");

    tracker->continues = 0;
    // With the failing task disabled, only the cancel can keep the later task from running.
    failing->SetEnabled(false);
    As<IDDAApplicationAdmin>(app.get())->Run();
    EXPECT_EQ(later->runs, 0);  // a cancel before the first task runs nothing
}

TEST(Application, ExtractorExtensionMakesTasksFromTheProject) {
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    // The set returned by the project is live: what is written here reaches the task created
    // below.
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"KVO");
    auto extension = DDAPtr<IDDAExtension>::Attach(app->GetExtension(u"ExtractorExtension"));
    auto task = DDAPtr<IDDATask>::Attach(extension->CreateTask());
    auto* extraction = dynamic_cast<IDDAExtractionTaskEdit*>(task.get());
    ASSERT_NE(extraction, nullptr);
    // A new extraction task starts disabled, so a run would skip it until someone enables it.
    EXPECT_FALSE(task->IsEnabled());
    EXPECT_FALSE(DDAPtr<IDDAGeometry>::Attach(extraction->GetClipGeometry()));
    // Changing the project after the task exists must not reach the task. It still reads KVO
    // below, which shows that it took its own copy at creation.
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"SHP");
    auto own = DDAPtr<IDDAPropertySet>::Attach(extraction->GetProperties());
    EXPECT_EQ(Text(own->GetProperty(u"FORMAT")), "KVO");
    // CreateTask only hands the task to the caller; adding it to the project is a separate step.
    EXPECT_EQ(project->GetTaskCount(), 0);

    // The cast yields a borrowed pointer, so the constructor is used to add a reference. Attach
    // would later release one that belongs to extension.
    auto factory = DDAPtr<IDDAGroupTaskFactory>(dynamic_cast<IDDAGroupTaskFactory*>(extension.get()));
    auto group = DDAPtr<IDDAGroupTask>::Attach(factory->CreateExtractionGroupTask());
    EXPECT_EQ(Text(group->GetTypeName()), "Extraction Group Task");
}

}  // namespace
}  // namespace dda
