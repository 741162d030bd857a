// The attribute-index builder's status interface, and its bridge onto a
// task run's cancel tracker, progress dialog and message sink.
//
// Use around an index rebuild:
//   kvo2x0ixx::IStatusInfo* status = IStatusInfoImpl::Create(tracker);
//   builder->BuildAll(source, output, id1, id2, status);
//   dynamic_cast<dda::IDDAObject*>(status)->Release();
#pragma once

#include "extractor/dda/DDAObject.h"

namespace kvo2x0ixx {

// Kinds of Report: 1 phase texts, 2 warnings, 4 errors.
class IStatusInfo {
public:
    virtual bool IsCancelled() = 0;                                  // 0
    virtual void Report(int kind, const WCHAR* text) = 0;            // 1
    virtual void SetRange(int low, int high) = 0;                    // 2
    virtual void SetProgress(const WCHAR* text, int position) = 0;   // 3

protected:
    virtual ~IStatusInfo() = default;
};

}  // namespace kvo2x0ixx

namespace QO {

constexpr int kMsgInternalError = 12000;  // "Internal error: %s"

class IStatusInfoImpl : public virtual dda::IDDAObject, public kvo2x0ixx::IStatusInfo {
public:
    // A bridge with one reference over tracker (may be null); the dialog,
    // its bar and the message sink are those the tracker also is.
    static kvo2x0ixx::IStatusInfo* Create(dda::IDDATrackCancel* tracker);

    explicit IStatusInfoImpl(dda::IDDATrackCancel* tracker);

    bool IsCancelled() override;
    void Report(int kind, const WCHAR* text) override;
    void SetRange(int low, int high) override;
    void SetProgress(const WCHAR* text, int position) override;

private:
    // Released in reverse order: sink, bar, dialog, tracker.
    dda::DDAPtr<dda::IDDATrackCancel> m_tracker;
    dda::DDAPtr<dda::IDDAProgressDialog> m_dialog;
    dda::DDAPtr<dda::IDDAProgressBar> m_bar;
    dda::DDAPtr<dda::IDDAMessanger> m_messages;
};

}  // namespace QO
