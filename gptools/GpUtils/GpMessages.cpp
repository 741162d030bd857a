/*
 * Passes a tool's messages and its questions about cancelling on to the host. QoMessages writes
 * plain texts straight to the host's message list and sends levelled or coded ones through the
 * utilities, which are handed the same list; a message is dropped when the object it needs is
 * absent. QoCancelChecker combines the tracker's answer with one process-wide flag.
 */
#include "gptools/GpUtils/GpMessages.h"

#include <atomic>

#include "platform/win32/threads.h"

namespace gputils {

namespace {
constexpr const char* kMessagesSource = "gputils/GpMessages";
constexpr const char* kCancelSource = "gputils/GpCancelChecker";

std::atomic<bool> g_cancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

void RequestCancel() { g_cancelRequested.store(true); }
void ClearCancelRequest() { g_cancelRequested.store(false); }
bool CancelRequested() { return g_cancelRequested.load(); }

// Levels do not rise with severity (error is 1, warning 2), but the host types do (warning 50,
// error 100), so compare types, not levels.
int HostMessageType(int level) {
    switch (level) {
    case 0: return hostgp::kMessageInformative;
    case 1: return hostgp::kMessageError;
    case 2: return hostgp::kMessageWarning;
    case 3: return hostgp::kMessageAbort;
    default: return hostgp::kMessageOther;
    }
}

QoMessages::~QoMessages() {
    m_utilities.reset();
    m_messages.reset();
}

void QoMessages::AddWarning(const str_t& text) {
    if (m_messages) GP_CHECK(m_messages->AddWarning(ToText(text)), kMessagesSource);
}

void QoMessages::AddMessage(const str_t& text) {
    if (m_messages) GP_CHECK(m_messages->AddMessage(ToText(text)), kMessagesSource);
}

void QoMessages::AddError(int code, const str_t& text) {
    if (m_messages) GP_CHECK(m_messages->AddError(code, ToText(text)), kMessagesSource);
}

void QoMessages::Post(int level, const str_t& text, int code) {
    if (m_utilities) m_utilities->AddMessageText(HostMessageType(level), code, ToText(text), m_messages.get());
}

str_t QoMessages::GetCodeText(int code) { return m_utilities ? ToStr(m_utilities->TextOf(code)) : str_t(); }

void QoMessages::PostCoded(int level, int code) {
    if (m_utilities) m_utilities->AddMessage(HostMessageType(level), code, m_messages.get());
}

void QoMessages::PostCoded1(int level, int code, const str_t& a1) {
    if (m_utilities) m_utilities->AddMessage1(HostMessageType(level), code, ToText(a1), m_messages.get());
}

void QoMessages::PostCoded2(int level, int code, const str_t& a1, const str_t& a2) {
    if (m_utilities)
        m_utilities->AddMessage2(HostMessageType(level), code, ToText(a1), ToText(a2), m_messages.get());
}

void QoMessages::PostCoded3(int level, int code, const str_t& a1, const str_t& a2, const str_t& a3) {
    if (!m_utilities) return;
    // AddMessage2 takes two arguments, so for three the catalogue text is filled here and posted
    // as finished text under the same code.
    str_t text = FormatText(ToStr(m_utilities->TextOf(code)), {a1, a2, a3});
    m_utilities->AddMessageText(HostMessageType(level), code, ToText(text), m_messages.get());
}

bool QoCancelChecker::IsCancelled() {
    if (CancelRequested()) return m_cancelled = true;
    std::uint32_t now = GetTickCount();
    // Zero means not asked yet. The unsigned subtraction survives the tick counter's wrap: from
    // 0xFFFFFF00 to 0x300 it gives 0x400, 1024 ms, so the host is asked.
    if (m_lastAsk == 0 || now - m_lastAsk > 1000) {
        if (m_tracker) {
            std::int16_t go = hostgp::kVariantTrue;
            // A failure raises before m_lastAsk is set, so the next call asks again without
            // waiting.
            GP_CHECK(m_tracker->Continue(go), kCancelSource);
            m_cancelled = go == hostgp::kVariantFalse;
        }
        m_lastAsk = now;
    }
    return m_cancelled;
}

}  // namespace gputils
