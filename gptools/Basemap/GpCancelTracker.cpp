/*
 * Turns the extraction's messages, progress and cancel questions into calls on the host's message
 * sink, cancel checker and step progressor. A message id is looked up in a table of host codes,
 * which decides where its text comes from and how it is posted. Progress takes one of two routes:
 * straight to the host's progressor or, once a run's progress is set, into that object, which is
 * then published as one share and line. The tracker and its bar must therefore point at the same
 * run. The two hooks are static, so trackers share them.
 */
#include "gptools/Basemap/GpCancelTracker.h"

#include <string>

#include "extractor/dda/Messages.h"

namespace vantorq {

namespace {

// The extraction's "%s feature(s) processed" (its first pass).
constexpr int kMsgFeaturesProcessed = 10203;

// Ids are unique but codes are not: 15028 and 15182 both map to 110, so a code cannot be turned
// back into one id.
struct CodeRow {
    int id;
    int code;
};
// Rows need no order, because the lookup scans them all; with a repeated id the first row would
// win. A code of 0 cannot be used here, since it means "no code".
constexpr CodeRow kCodeTable[] = {
    {12000, 70008}, {12200, 70009}, {12201, 70010}, {12100, 70011}, {12101, 70012}, {11001, 70013},
    {233, 70001},   {238, 70002},   {240, 70003},   {241, 70004},   {15013, 70028}, {15014, 70029},
    {15015, 70030}, {15016, 70031}, {15018, 70033}, {15019, 70034}, {15021, 70036}, {15022, 70037},
    {15023, 70038}, {15024, 70039}, {15025, 70040}, {15026, 70041}, {15027, 70042}, {15028, 110},
    {15030, 70045}, {15042, 70057}, {15043, 70058}, {15056, 70071}, {15057, 70072}, {15058, 70073},
    {15059, 70074}, {15061, 70076}, {15177, 509},   {15178, 426},   {15179, 196},   {15180, 317},
    {15181, 999999}, {15182, 110},  {15183, 229},
};

// A function-local static is built on first use, so a hook can be set even during the start-up of
// other static objects.
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const std::string&)>& FailureHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Null becomes an empty text, which PostMessage then replaces by "Message <id>".
str_t Text(const WCHAR* text) { return text ? str_t(text) : str_t(); }

}  // namespace

int GetHostMessageCode(int id) {
    for (const CodeRow& row : kCodeTable)
        if (row.id == id) return row.code;
    return 0;
}

void SetHostActivityHook(std::function<void()> hook) { Hook() = std::move(hook); }

void NotifyHostActivity() {
    // The test is needed because calling an empty std::function throws.
    if (Hook()) Hook()();
}

void SetHostFailureHook(std::function<void(const std::string&)> hook) { FailureHook() = std::move(hook); }

void NoteHostFailure(const char* call, HRESULT hr, const str_t& detail) {
    // Leaves before any text is built when the call succeeded or nobody listens.
    if (SUCCEEDED(hr) || !FailureHook()) return;
    std::string text = std::string(call) + ": " + hostgp::ToUtf8(gputils::HResultText(hr).w_str());
    if (!detail.empty()) text += " (" + hostgp::ToUtf8(detail.w_str()) + ")";
    FailureHook()(text);
}

// ---- Message manager ----------------------------------------------------------------------

DDAMessageManager::DDAMessageManager() : m_catalog(hostgp::Make<hostgp::MessageCatalog>()) { m_buffer.reserve(1024); }

DDAMessageManager::~DDAMessageManager() = default;

const WCHAR* DDAMessageManager::GetMessageText(int id) {
    // Remembered for SetText, which tells by this id what kind of progress text it is given.
    m_lastId = id;
    const int code = GetHostMessageCode(id);
    if (m_catalog && code != 0) {
        hostgp::Text text;
        NoteHostFailure("message catalogue text", m_catalog->GetText(code, text));
        m_buffer.assign(text);
    } else {
        m_buffer.assign(gputils::LoadMessage(id).w_str());
    }
    return m_buffer.c_str();
}

void DDAMessageManager::PostMessage(gputils::Messages* sink, int level, int id, const str_t& given) {
    if (!sink) return;
    str_t text = given;
    if (text.empty()) text = str_t(u"Message ") + std::to_string(id).c_str();
    const int code = GetHostMessageCode(id);
    // Only warnings and errors carry a host code; an informative message goes out as plain text
    // even if its id has a row.
    if (m_catalog && code != 0 && (level == dda::kWarning || level == dda::kError)) {
        // The sink's severities run the other way from the DDA levels: an error is 1 and a warning
        // 2. Id 12000 posted as an error becomes Post(1, text, 70008).
        sink->Post(level == dda::kError ? 1 : 2, text, code);
    } else {
        switch (level) {
        case dda::kInfo: sink->AddMessage(text); break;
        case dda::kWarning: sink->AddWarning(text); break;
        case dda::kError: sink->AddError(code, text); break;
        default: break;
        }
    }
    NotifyHostActivity();
}

// ---- Progress bar -------------------------------------------------------------------------

namespace {

// A null checker is fine: dynamic_cast of null gives null. Callers look the progressor up anew for
// each change and accept null.
hostgp::StepProgressor* HostProgressor(gputils::CancelChecker* checker) {
    auto* qo = dynamic_cast<gputils::QoCancelChecker*>(checker);
    if (!qo || !qo->Tracker()) return nullptr;
    return qo->Tracker()->Progressor().get();
}

}  // namespace

void PublishRunProgress(RunProgress& run, gputils::CancelChecker* checker) {
    if (hostgp::StepProgressor* p = HostProgressor(checker)) {
        p->minRange = 0;
        p->maxRange = 1000;
        p->stepValue = 1;
        p->position = run.Permille();
        p->message = run.Line();
    }
    // Runs even without a progressor, so a front end that only uses the hook still hears of the
    // change.
    NotifyHostActivity();
}

hostgp::StepProgressor* GpProgressBar::Progressor() const { return HostProgressor(m_checker); }

// Needs a run; callers test m_run first. The run must take in the bar's new state before
// publishing, which reads the share and line from it.
void GpProgressBar::Change(int lo, int hi, int position, bool range) {
    m_lo = lo;
    m_hi = hi;
    m_position = position;
    m_run->Bar(lo, hi, position, range);
    PublishRunProgress(*m_run, m_checker);
}

void GpProgressBar::SetRange(int lo, int hi) {
    if (m_run) return Change(lo, hi, lo, true);
    if (hostgp::StepProgressor* p = Progressor()) {
        p->minRange = lo;
        p->maxRange = hi;
        p->stepValue = 0;
        p->position = lo;
        p->Show();
        NotifyHostActivity();
    }
}

void GpProgressBar::GetRange(int* lo, int* hi) {
    if (m_run) {
        if (lo) *lo = m_lo;
        if (hi) *hi = m_hi;
        return;
    }
    hostgp::StepProgressor* p = Progressor();
    if (lo) *lo = p ? p->minRange : 0;
    if (hi) *hi = p ? p->maxRange : 0;
}

void GpProgressBar::SetPosition(int position) {
    if (m_run) return Change(m_lo, m_hi, position, false);
    if (hostgp::StepProgressor* p = Progressor()) {
        // The progressor is moved by a difference: from 25 to 30 is an offset of 5, and going back
        // gives a negative one.
        p->OffsetPosition(position - p->position);
        NotifyHostActivity();
    }
}

void GpProgressBar::Step() {
    if (m_run) return Change(m_lo, m_hi, m_position + 1, false);
    if (hostgp::StepProgressor* p = Progressor()) {
        // Offsets by 1 instead of relying on stepValue, which SetRange sets to 0.
        p->OffsetPosition(1);
        NotifyHostActivity();
    }
}

int GpProgressBar::GetPosition() {
    if (m_run) return m_position;
    hostgp::StepProgressor* p = Progressor();
    return p ? p->position : 0;
}

void GpProgressBar::Show(bool show) {
    // A request to hide is ignored, leaving the progressor as it is.
    if (!show) return;
    if (m_run) return PublishRunProgress(*m_run, m_checker);
    if (hostgp::StepProgressor* p = Progressor()) {
        p->Show();
        NotifyHostActivity();
    }
}

void GpProgressBar::Reset() {
    if (m_run) return Change(0, 1, 0, true);
    if (hostgp::StepProgressor* p = Progressor()) {
        p->minRange = 0;
        p->maxRange = 1;
        p->stepValue = 1;
        p->position = 0;
        p->Show();
        NotifyHostActivity();
    }
}

// ---- Tracker ------------------------------------------------------------------------------

GpCancelTracker::GpCancelTracker(gputils::CancelChecker* checker, gputils::Messages* messages)
    : m_checker(checker), m_messages(messages), m_bar(dda::DDAPtr<GpProgressBar>::Attach(dda::NewDDA<GpProgressBar>(checker))) {}

GpCancelTracker::~GpCancelTracker() = default;

bool GpCancelTracker::Continue() {
    // The hook runs before the question, so a cancel made inside it can be seen by this same call.
    // Without a checker the answer is always to continue.
    NotifyHostActivity();
    return !m_checker || !m_checker->IsCancelled();
}

void GpCancelTracker::Post(int level, int id) {
    // Copied out of the shared buffer, which the next GetMessageText overwrites.
    str_t text = Text(GetMessageText(id));
    PostMessage(m_messages, level, id, text);
}

void GpCancelTracker::PostText(int level, int id, const WCHAR* text) { PostMessage(m_messages, level, id, Text(text)); }

void GpCancelTracker::PostFilled(int level, int id, std::initializer_list<const WCHAR*> args) {
    // The message's text is filled, never used as a printf format.
    str_t text = dda::FormatMessageText(GetMessageText(id), args);
    // An informative "executing" message with a first argument marks the start of a task. The run
    // is told before the message is posted, so the hook called by the post already finds the new
    // task's progress.
    if (m_run && level == dda::kInfo && id == dda::kMsgExecuting && args.size() > 0 && *args.begin()) {
        m_run->Begin(*args.begin());
        PublishRunProgress(*m_run, m_checker);
    }
    PostMessage(m_messages, level, id, text);
}

void GpCancelTracker::SetRunProgress(RunProgress* run) {
    m_run = run;
    m_bar->SetRunProgress(run);
}

void GpCancelTracker::Post1(int level, int id, const WCHAR* a1) { PostFilled(level, id, {a1}); }
void GpCancelTracker::Post2(int level, int id, const WCHAR* a1, const WCHAR* a2) { PostFilled(level, id, {a1, a2}); }
void GpCancelTracker::Post3(int level, int id, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) {
    PostFilled(level, id, {a1, a2, a3});
}

void GpCancelTracker::SetText(const WCHAR* text) {
    if (m_run) {
        // Counts come from the texts of the extraction's progress; the
        // "task n of m" texts of the groups are the run's own business.
        const std::u16string given = text ? text : u"";
        // Depends on the extraction having fetched the message before filling it: after
        // GetMessage(10203), a text with 1500 in it is passed to Read as a count. Another
        // GetMessageText in between would change the case chosen.
        switch (LastMessageId()) {
        case kMsgFeaturesProcessed: m_run->Read(FirstNumber(given)); break;
        case dda::kMsgExtracted: m_run->Written(FirstNumber(given)); break;
        case dda::kMsgTaskOf: break;
        default: m_run->Text(given); break;
        }
        return PublishRunProgress(*m_run, m_checker);
    }
    auto* qo = dynamic_cast<gputils::QoCancelChecker*>(m_checker);
    if (!qo || !qo->Tracker()) return;
    qo->Tracker()->Progressor()->message = text ? hostgp::Text(text) : hostgp::Text();
    NotifyHostActivity();
}

// Message, Error and Warning go to the sink directly, so they have no id, get no host code and
// leave LastMessageId alone.
void GpCancelTracker::Message(const WCHAR* text) {
    if (!m_messages || !text || !*text) return;
    m_messages->AddMessage(str_t(text));
    NotifyHostActivity();
}

void GpCancelTracker::Error(const WCHAR* text) {
    // An error is never dropped, even without a text.
    if (!m_messages) return;
    m_messages->AddError(0, text && *text ? str_t(text) : str_t(u"Unspecified error"));
    NotifyHostActivity();
}

void GpCancelTracker::Warning(const WCHAR* text) {
    if (!m_messages || !text || !*text) return;
    m_messages->AddWarning(str_t(text));
    NotifyHostActivity();
}

// Either pointer may be null: without a checker the run is never cancelled, without a sink
// messages are dropped.
dda::IDDATrackCancel* CreateGpCancelTracker(gputils::CancelChecker* checker, gputils::Messages* messages) {
    return dda::NewDDA<GpCancelTracker>(checker, messages);
}

}  // namespace vantorq
