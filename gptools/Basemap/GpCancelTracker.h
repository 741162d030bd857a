// The tracker handed to the extraction application: its progress, cancel
// questions and messages reach the tool's cancel checker and message sink,
// and the host's step progressor.
#pragma once

#include <functional>
#include <string>

#include "extractor/dda/DDAObject.h"
#include "gptools/Basemap/RunProgress.h"
#include "gptools/GpUtils/GpMessages.h"
#include "platform/host/gp/MessageCatalog.h"

namespace vantorq {

using decore::str_t;

// Host message code of a DDA message id; 0 when the id has none.
int GetHostMessageCode(int id);

// Called after every progress change, message and cancel question of a
// tracker; a front end uses it to show what happened and to cancel. Null
// removes it.
void SetHostActivityHook(std::function<void()> hook);
void NotifyHostActivity();

// Host calls whose failure the run goes on from (the result is not an
// error of the run) are told to this hook with what failed and why, so a
// front end can show them. Null removes it.
void SetHostFailureHook(std::function<void(const std::string&)> hook);
// Tells the hook of a failed host call; does nothing for a success.
void NoteHostFailure(const char* call, HRESULT hr, const str_t& detail = str_t());

class DDAMessageManager {
public:
    DDAMessageManager();
    virtual ~DDAMessageManager();
    // The host's text of the id's host code, else the library's, else the
    // tools' own; the text stays valid until the next GetMessage or post.
    const WCHAR* GetMessageText(int id);
    // Posts to the sink by DDA level (0 informative, 1 warning, 2 error).
    // An empty text is replaced by "Message <id>", so nothing is dropped.
    void PostMessage(gputils::Messages* sink, int level, int id, const str_t& text);
    // The id of the last GetMessageText; 0 before the first.
    int LastMessageId() const { return m_lastId; }

private:
    int m_lastId = 0;
    // Reserved once: a text that fits replaces the last one in place.
    std::u16string m_buffer;
    hostgp::Ref<hostgp::MessageCatalog> m_catalog;
};

class GpProgressBar : public dda::IDDAProgressBar {
public:
    explicit GpProgressBar(gputils::CancelChecker* checker) : m_checker(checker) {}
    void SetRange(int lo, int hi) override;
    void GetRange(int* lo, int* hi) override;
    void SetPosition(int position) override;
    void Step() override;
    int GetPosition() override;
    void Show(bool show) override;
    void Reset() override;

    // With a run's progress the bar is the current step's: its changes go
    // to the run's progress, which alone sets the host's progressor. Null
    // goes back to the host's progressor.
    void SetRunProgress(RunProgress* run) { m_run = run; }

private:
    hostgp::StepProgressor* Progressor() const;
    // Sets the bar's state and tells the run's progress or the host.
    void Change(int lo, int hi, int position, bool range);
    gputils::CancelChecker* m_checker;
    RunProgress* m_run = nullptr;
    int m_lo = 0, m_hi = 0, m_position = 0;
};

class GpCancelTracker : public dda::IDDATrackCancel,
                        public dda::IDDAMessanger,
                        public dda::IDDAProgressDialog,
                        public dda::IDDASimpleMessanger,
                        public DDAMessageManager {
public:
    GpCancelTracker(gputils::CancelChecker* checker, gputils::Messages* messages);
    ~GpCancelTracker() override;

    // IDDATrackCancel
    bool Continue() override;
    void OnCancel() override {}

    // IDDAMessanger
    const WCHAR* GetMessage(int id) override { return GetMessageText(id); }
    void Post(int level, int id) override;
    void PostText(int level, int id, const WCHAR* text) override;
    void Post1(int level, int id, const WCHAR* a1) override;
    void Post2(int level, int id, const WCHAR* a1, const WCHAR* a2) override;
    void Post3(int level, int id, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) override;

    // IDDAProgressDialog
    void SetStyle(int) override {}
    void SetText(const WCHAR* text) override;
    dda::IDDAProgressBar* GetProgressBar() override { return m_bar.AddRefGet(); }

    // IDDASimpleMessanger
    void Message(const WCHAR* text) override;
    void Error(const WCHAR* text) override;
    void Warning(const WCHAR* text) override;

    // Progress of the whole run (it must outlive its use; null removes it):
    // the start of each task, the counts of its progress texts and its bar
    // go to it, and the host's progressor shows its share and line.
    void SetRunProgress(RunProgress* run);

private:
    void PostFilled(int level, int id, std::initializer_list<const WCHAR*> args);

    gputils::CancelChecker* m_checker;
    gputils::Messages* m_messages;
    dda::DDAPtr<GpProgressBar> m_bar;
    RunProgress* m_run = nullptr;
};

// Shows the run's share (0 to 1000) and line on the checker's host
// progressor, when it has one.
void PublishRunProgress(RunProgress& run, gputils::CancelChecker* checker);

// A new tracker with one reference; the checker and the sink must outlive it.
dda::IDDATrackCancel* CreateGpCancelTracker(gputils::CancelChecker* checker, gputils::Messages* messages);

}  // namespace vantorq
