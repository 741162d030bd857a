// The shape of a build step: constructed, given its files, run through
// Begin, Process and End, destroyed by the step root that made it; the
// progress interface the steps report to, and the adapter that maps a
// step's 0..100 onto a part of an outer progress.
#pragma once

#include <string>

#include "engine/network/build/messages/BuildMessages.h"
#include "platform/win32/types.h"

class CException;

namespace netbuild {

class CBuildProgress {
public:
    virtual ~CBuildProgress() = default;
    virtual void Note(const std::u16string& text) { (void)text; }  // every implementation ignores it
    virtual void SetText(std::u16string text) = 0;
    virtual void SetPosition(double percent) = 0;
    virtual void Show(int flag) = 0;
};

// Drops texts; maps positions 0..100 onto [lo, hi] of the outer progress.
class CProgressRange final : public CBuildProgress {
public:
    explicit CProgressRange(CBuildProgress* outer) : m_outer(outer) {}
    void SetRange(double lo, double hi);
    void SetText(std::u16string) override {}
    void SetPosition(double percent) override;
    void Show(int flag) override;
    double Lo() const noexcept { return m_lo; }
    double Hi() const noexcept { return m_hi; }

private:
    CBuildProgress* m_outer;
    double m_lo = 0, m_hi = 100;
};

class CBuildStep {
public:
    virtual ~CBuildStep() = default;
    virtual bool Query() { return false; }
    virtual bool Begin() = 0;
    virtual bool Process() = 0;
    virtual bool End() = 0;

    // Begin, Process and End, stopping at the first that answers false; a
    // class-library exception among them reports code 1 (and its own text)
    // and answers false.
    // Other exceptions (the cancel signal) pass through.
    bool Run(CBuildProgress* progress);

protected:
    // The progress text of `code` at position 0 (Begin) or 100 (End), when
    // the step has a progress.
    void AnnounceStart(std::int32_t code);
    void AnnounceEnd(std::int32_t code);

    CBuildProgress* m_progress = nullptr;
};

// Reports code `code` as an error: its text formatted with the values (the
// text is the format, the values are never read as one).
int ReportCode(std::int32_t code, ...);
// The same at warning level.
int WarnCode(std::int32_t code, ...);
// Reports `code` (no values) and then the exception's own text, when it has
// one, at the same level; deletes the exception.
int ReportException(std::int32_t code, CException* e);

}  // namespace netbuild
