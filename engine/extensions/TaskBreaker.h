// CTaskBreaker: sits between a rebuild task and the tracker that the
// application hands to IDDATask::Run. It offers the tracker's interfaces,
// forwards every call, and lets a cancel query through to the tracker at most
// once per 1000 ms of the tick count.
//
// Each breaker keeps its own stamp of the last real query (set when it is
// constructed), so one breaker never delays another's queries.
#pragma once

#include <cstdint>

#include "engine/extensions/dda/DDA.h"

namespace ext {

class CTaskBreaker final : public dda::IDDATrackCancel,
                           public dda::IDDAProgressDialog,
                           public dda::IDDASimpleMessanger,
                           public dda::IDDAMessanger {
public:
    // Milliseconds within which a query is answered without asking.
    static constexpr std::uint32_t kQuietMs = 1000;

    CTaskBreaker();
    ~CTaskBreaker() override;
    CTaskBreaker(const CTaskBreaker&) = delete;
    CTaskBreaker& operator=(const CTaskBreaker&) = delete;

    // False for null (what was attached stays); otherwise keeps the tracker
    // with one reference (releasing one held before).
    bool Attach(dda::IDDATrackCancel* tracker);
    // Releases the attached tracker and forgets it.
    void Detach();
    dda::IDDATrackCancel* Tracker() const { return m_tracker; }

    // Forwarded to the attached tracker; nothing without one.
    void AddRef() override;
    void Release() override;

    // False without a tracker (taken as a cancel). True without asking when
    // at most kQuietMs passed since the last real query (32-bit ticks, so
    // the wrap is harmless); else the tracker's answer.
    bool Continue() override;
    void OnCancel() override;

    void SetStyle(int style) override;
    void SetText(const WCHAR* text) override;
    dda::IDDAProgressBar* GetProgressBar() override;

    void Message(const WCHAR* text) override;
    void Error(const WCHAR* text) override;
    void Warning(const WCHAR* text) override;

    const WCHAR* GetMessage(int id) override;
    void Post(int level, int id) override;
    void PostText(int level, int id, const WCHAR* text) override;
    void Post1(int level, int id, const WCHAR* a1) override;
    void Post2(int level, int id, const WCHAR* a1, const WCHAR* a2) override;
    void Post3(int level, int id, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) override;

private:
    template <class I>
    I* As() const {
        return m_tracker ? dynamic_cast<I*>(m_tracker) : nullptr;
    }

    dda::IDDATrackCancel* m_tracker = nullptr;
    std::uint32_t m_stamp;
};

}  // namespace ext
