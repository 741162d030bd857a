// The bridge of the attribute-index builder's status interface onto a task
// run's cancel tracker, progress dialog and message sink.
//
// Use around an index rebuild:
//   kvo2x0ixx::IStatusInfo* status = IStatusInfoImpl::Create(tracker);
//   kvo2x0ixx::RebuildAttributeIndexes(source, output, status);
//   dynamic_cast<dda::IDDAObject*>(status)->Release();
#pragma once

#include <string>

#include "engine/Bixx/build/IxxBuilder.h"
#include "extractor/dda/DDAObject.h"

namespace QO {

constexpr int kMsgInternalError = 12000;  // "Internal error: %s"

class IStatusInfoImpl : public virtual dda::IDDAObject, public kvo2x0ixx::IStatusInfo {
public:
    // A bridge with one reference over tracker (may be null); the dialog,
    // its bar and the message sink are those the tracker also is.
    static kvo2x0ixx::IStatusInfo* Create(dda::IDDATrackCancel* tracker);

    explicit IStatusInfoImpl(dda::IDDATrackCancel* tracker);

    bool IsCancelled() override;
    // Only errors (kind 4) are posted.
    void Report(int kind, const std::u16string& text) override;
    void SetRange(int low, int high) override;
    void SetProgress(const std::u16string& text, int position) override;

private:
    // Released in reverse order: sink, bar, dialog, tracker.
    dda::DDAPtr<dda::IDDATrackCancel> m_tracker;
    dda::DDAPtr<dda::IDDAProgressDialog> m_dialog;
    dda::DDAPtr<dda::IDDAProgressBar> m_bar;
    dda::DDAPtr<dda::IDDAMessanger> m_messages;
};

}  // namespace QO
