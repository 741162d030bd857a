/*
 * Relays a task's calls to the attached tracker, finding each further interface by a dynamic cast
 * at the time of the call. If no tracker is attached or it lacks the interface, the call does
 * nothing or gives null. Only the cancel query is throttled, by a tick stamp.
 */
#include "engine/extensions/TaskBreaker.h"

#include "platform/win32/threads.h"

namespace ext {

CTaskBreaker::CTaskBreaker() : m_stamp(static_cast<std::uint32_t>(GetTickCount())) {}

CTaskBreaker::~CTaskBreaker() { Detach(); }

bool CTaskBreaker::Attach(dda::IDDATrackCancel* tracker) {
    if (!tracker) return false;
    // The new reference comes first, so attaching the tracker already held cannot drop its last
    // reference in Detach.
    tracker->AddRef();
    Detach();
    m_tracker = tracker;
    return true;
}

void CTaskBreaker::Detach() {
    dda::IDDATrackCancel* held = m_tracker;
    // Cleared before the release, so a call arriving while the tracker is being destroyed finds
    // none attached.
    m_tracker = nullptr;
    if (held) held->Release();
}

// The breaker has no count of its own: these calls change the tracker's count and never delete the
// breaker, whose lifetime is its owner's concern.
void CTaskBreaker::AddRef() {
    if (m_tracker) m_tracker->AddRef();
}

void CTaskBreaker::Release() {
    if (m_tracker) m_tracker->Release();
}

bool CTaskBreaker::Continue() {
    if (!m_tracker) return false;
    const std::uint32_t now = static_cast<std::uint32_t>(GetTickCount());
    // Unsigned subtraction holds across the wrap: stamp 0xFFFFFF00 and now 0x00000100 give 512,
    // still within the quiet time.
    if (now - m_stamp <= kQuietMs) return true;
    m_stamp = now;
    return m_tracker->Continue();
}

void CTaskBreaker::OnCancel() {
    if (m_tracker) m_tracker->OnCancel();
}

void CTaskBreaker::SetStyle(int style) {
    if (auto* p = As<dda::IDDAProgressDialog>()) p->SetStyle(style);
}
void CTaskBreaker::SetText(const WCHAR* text) {
    if (auto* p = As<dda::IDDAProgressDialog>()) p->SetText(text);
}
dda::IDDAProgressBar* CTaskBreaker::GetProgressBar() {
    auto* p = As<dda::IDDAProgressDialog>();
    return p ? p->GetProgressBar() : nullptr;
}

void CTaskBreaker::Message(const WCHAR* text) {
    if (auto* p = As<dda::IDDASimpleMessanger>()) p->Message(text);
}
void CTaskBreaker::Error(const WCHAR* text) {
    if (auto* p = As<dda::IDDASimpleMessanger>()) p->Error(text);
}
void CTaskBreaker::Warning(const WCHAR* text) {
    if (auto* p = As<dda::IDDASimpleMessanger>()) p->Warning(text);
}

const WCHAR* CTaskBreaker::GetMessage(int id) {
    auto* p = As<dda::IDDAMessageMap>();
    return p ? p->GetMessage(id) : nullptr;
}
void CTaskBreaker::Post(int level, int id) {
    if (auto* p = As<dda::IDDAMessanger>()) p->Post(level, id);
}
void CTaskBreaker::PostText(int level, int id, const WCHAR* text) {
    if (auto* p = As<dda::IDDAMessanger>()) p->PostText(level, id, text);
}
void CTaskBreaker::Post1(int level, int id, const WCHAR* a1) {
    if (auto* p = As<dda::IDDAMessanger>()) p->Post1(level, id, a1);
}
void CTaskBreaker::Post2(int level, int id, const WCHAR* a1, const WCHAR* a2) {
    if (auto* p = As<dda::IDDAMessanger>()) p->Post2(level, id, a1, a2);
}
void CTaskBreaker::Post3(int level, int id, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) {
    if (auto* p = As<dda::IDDAMessanger>()) p->Post3(level, id, a1, a2, a3);
}

}  // namespace ext
