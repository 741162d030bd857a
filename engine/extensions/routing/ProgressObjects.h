// Progress, break and packet objects of a network rebuild, over the host's
// progress dialog and tracker.
//
// settled: S12, see design/routing.md: the packet gives its parts through
// named accessors (progress collection, break query), never by slot.
#pragma once

#include <string>

#include "engine/extensions/dda/DDA.h"

namespace IM {

class CProgressIndI {
public:
    virtual ~CProgressIndI() = default;
    virtual void GetRange(int* low, int* high) = 0;
    virtual int GetPosition() = 0;
    virtual int GetStep() = 0;
    // Copies the text with its terminator only when the buffer is larger
    // than the text; *length is the text length + 1, or 0 when nothing
    // was copied.
    virtual bool GetText(WCHAR* buffer, int size, int* length) = 0;
    virtual int Query() = 0;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetStep(int step) = 0;
    virtual void Step(int count) = 0;
    virtual void SetText(const WCHAR* text) = 0;
    virtual void Notify(int) = 0;
    virtual void Idle() = 0;
};

class CProgressCollI {
public:
    virtual bool CreateIndicator(const WCHAR* text, int low, int high, int step, CProgressIndI** out) = 0;
    virtual ~CProgressCollI() = default;
};

}  // namespace IM

namespace routingext {

// Holds one reference to a host object; releases it when replaced.
template <class T>
class CHostRef {
public:
    CHostRef() = default;
    ~CHostRef() { Reset(nullptr); }
    CHostRef(const CHostRef&) = delete;
    CHostRef& operator=(const CHostRef&) = delete;
    void Reset(T* p) {
        if (p) p->AddRef();
        if (m_p) m_p->Release();
        m_p = p;
    }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

class CRTProgressIndSimpleImpl final : public IM::CProgressIndI {
public:
    // The dialog and its progress bar (when it has one), each held.
    explicit CRTProgressIndSimpleImpl(dda::IDDAProgressDialog* dialog);

    void GetRange(int* low, int* high) override;
    int GetPosition() override;
    int GetStep() override { return m_step; }
    bool GetText(WCHAR* buffer, int size, int* length) override;
    int Query() override { return 0; }
    void SetRange(int low, int high) override;
    void SetPosition(int position) override;
    void SetStep(int step) override { m_step = step; }
    // position + count * step, at most high; the bar steps count times.
    void Step(int count) override;
    void SetText(const WCHAR* text) override;
    void Notify(int) override {}
    void Idle() override {}

private:
    CHostRef<dda::IDDAProgressDialog> m_dialog;
    CHostRef<dda::IDDAProgressBar> m_bar;
    int m_low = 0, m_high = 0, m_position = 0, m_step = 0;
    std::u16string m_text;
};

class CRTProgressSimpleImpl final : public IM::CProgressCollI {
public:
    ~CRTProgressSimpleImpl() override;
    // Holds the dialog (a dialog set before is released).
    void SetDialog(dda::IDDAProgressDialog* dialog) { m_dialog.Reset(dialog); }
    // A new indicator over the dialog, owned by this collection (it
    // replaces the current one).
    bool CreateIndicator(const WCHAR* text, int low, int high, int step, IM::CProgressIndI** out) override;

private:
    CHostRef<dda::IDDAProgressDialog> m_dialog;
    CRTProgressIndSimpleImpl* m_current = nullptr;
};

class CRTBrkSimpleImpl {
public:
    virtual ~CRTBrkSimpleImpl() = default;
    // True exactly when a tracker is held and it says not to continue.
    virtual bool IsBreak();
    void SetTracker(dda::IDDATrackCancel* tracker) { m_tracker.Reset(tracker); }

private:
    CHostRef<dda::IDDATrackCancel> m_tracker;
};

// The packet the build receives: its progress collection and its break
// query, by name.
class CRTUIPacketTypeImpl {
public:
    virtual ~CRTUIPacketTypeImpl() = default;
    static constexpr const char16_t* kTypeName = u"CUIPacketTypeImpl";
    const char16_t* TypeName() const { return kTypeName; }
    int Kind() const { return 6; }
    void Set(IM::CProgressCollI* progress, CRTBrkSimpleImpl* breakQuery) {
        m_progress = progress;
        m_break = breakQuery;
    }
    IM::CProgressCollI* Progress() const { return m_progress; }
    CRTBrkSimpleImpl* BreakQuery() const { return m_break; }

private:
    IM::CProgressCollI* m_progress = nullptr;
    CRTBrkSimpleImpl* m_break = nullptr;
};

}  // namespace routingext
