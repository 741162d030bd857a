// A caller's tracker as the tasks see it: cancel checks, a message map with
// the application's texts, a messenger that records what is posted, and a
// progress dialog with a bar.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extractor/dda/DDAObject.h"
#include "extractor/dda/Messages.h"
#include "extractor/tasks/Task.h"

namespace dda::testing {

// Nothing is clamped: SetPosition and Step keep values outside lo..hi, so a test reads exactly
// what was written. A range still at -1, -1 shows that SetRange was never called.
class FakeBar : public IDDAProgressBar {
public:
    void SetRange(int l, int h) override { lo = l, hi = h; }
    void GetRange(int* l, int* h) override { *l = lo, *h = hi; }
    void SetPosition(int p) override { position = p; }
    void Step() override { ++position; }
    int GetPosition() override { return position; }
    void Show(bool s) override { shown = s; }
    // Goes back to lo, so before any SetRange this gives -1 and not the initial 0.
    void Reset() override { position = lo; }
    int lo = -1, hi = -1, position = 0;
    bool shown = true;
};

// One object plays all four roles, so whatever a task does through any of these interfaces ends up
// in the same instance and can be read from its public fields.
class FakeTracker : public IDDATrackCancel, public IDDAMessanger, public IDDAProgressDialog, public IDDASimpleMessanger {
public:
    // Attach takes over the reference that NewDDA returns, so the tracker is the bar's only owner
    // at first.
    FakeTracker() : bar(DDAPtr<FakeBar>::Attach(NewDDA<FakeBar>())) {
        texts = {{10000, u"Successful"},
                 {10001, u"Task %s of %s"},
                 {10002, u"Executing -> %s..."},
                 {10110, u"Extracting from raster layer '%s'"},
                 {10202, u"%s feature(s) extracted"},
                 {10204, u"Nothing to extract"},
                 {10301, u"Extraction from: "},
                 {10302, u"Extraction from: \"%s\""},
                 {10303, u"Extraction tasks"},
                 {11000, u"Completed with errors"},
                 {11001, u"Execution cancelled by user"},
                 {12000, u"Internal error: %s"},
                 {12100, u"No visible layers contained in map document"},
                 {12101, u"Spatial reference is not defined on data frame or on map layer"},
                 {12201, u"Can't create output kvo file"}};
    }

    // Continue answers true this many times, then false (-1: always true).
    int continues = -1;
    // Each call uses up one answer: with continues = 2 the results are true, true, false, and then
    // false for good, because zero is not decremented. The test for a negative value comes first,
    // so -1 never counts down.
    bool Continue() override {
        if (continues < 0) return true;
        if (continues == 0) return false;
        --continues;
        return true;
    }
    // Overrides even the unlimited -1, so the next Continue answers false.
    void OnCancel() override { continues = 0; }

    // The pointer refers to the string inside texts, so it holds only until that entry is changed
    // or removed. An unknown id gives null, not an empty text.
    const WCHAR* GetMessage(int id) override {
        auto it = texts.find(id);
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    // The Post methods fill the template before recording, so posted holds finished text: id 10002
    // with "first" becomes "Executing -> first...".
    void Post(int level, int id) override { Record(level, id, FormatMessageText(GetMessage(id), {})); }
    // The text is the argument for the template of this id, not a replacement for it.
    void PostText(int level, int id, const WCHAR* text) override { Record(level, id, FormatMessageText(GetMessage(id), {text})); }
    void Post1(int level, int id, const WCHAR* a) override { Record(level, id, FormatMessageText(GetMessage(id), {a})); }
    void Post2(int level, int id, const WCHAR* a, const WCHAR* b) override {
        Record(level, id, FormatMessageText(GetMessage(id), {a, b}));
    }
    void Post3(int level, int id, const WCHAR* a, const WCHAR* b, const WCHAR* c) override {
        Record(level, id, FormatMessageText(GetMessage(id), {a, b, c}));
    }

    // Message, Error and Warning share one list, which keeps their order but not their kind.
    void Message(const WCHAR* t) override { notes.push_back(decore::str_t(t).c_str()); }
    void Error(const WCHAR* t) override { notes.push_back(decore::str_t(t).c_str()); }
    void Warning(const WCHAR* t) override { notes.push_back(decore::str_t(t).c_str()); }
    std::vector<std::string> notes;  // texts of the simple messenger

    void SetStyle(int) override {}
    void SetText(const WCHAR* t) override { dialogText = decore::str_t(t).c_str(); }
    // The caller gets its own reference to the one shared bar and has to release it.
    IDDAProgressBar* GetProgressBar() override { return bar.AddRefGet(); }

    struct Posted {
        int level;
        int id;
        std::string text;
    };
    std::vector<Posted> posted;
    std::map<int, std::u16string> texts;
    std::string dialogText;
    DDAPtr<FakeBar> bar;

private:
    void Record(int level, int id, const decore::str_t& text) { posted.push_back({level, id, text.c_str()}); }
};

// A task whose run step does what the test tells it.
class ScriptTask : public DDATask<IDDATask> {
public:
    // Without a step the task simply succeeds when run.
    explicit ScriptTask(std::function<void(ScriptTask&, IDDATrackCancel*)> step = {}, int priority = 0)
        : m_step(std::move(step)) {
        m_priority = priority;
    }
    const WCHAR* GetTypeName() override { return u"Script"; }
    int runs = 0;
    using DDATask<IDDATask>::SetStatus;

protected:
    // A step has to set the status itself, since success is set only when there is none. The count
    // goes up first, so failed runs are counted too.
    void RunStep(IDDATrackCancel* cancel) override {
        ++runs;
        if (m_step) m_step(*this, cancel);
        else SetStatus(kSuccessful);
    }

private:
    std::function<void(ScriptTask&, IDDATrackCancel*)> m_step;
};

// Null and empty text both become "", so a test that must tell them apart has to compare the
// pointer itself.
inline std::string Text(const WCHAR* text) { return decore::str_t(text ? text : u"").c_str(); }

}  // namespace dda::testing
