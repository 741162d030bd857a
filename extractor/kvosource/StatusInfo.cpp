#include "extractor/kvosource/StatusInfo.h"

namespace QO {

kvo2x0ixx::IStatusInfo* IStatusInfoImpl::Create(dda::IDDATrackCancel* tracker) {
    return dda::NewDDA<IStatusInfoImpl>(tracker);
}

IStatusInfoImpl::IStatusInfoImpl(dda::IDDATrackCancel* tracker)
    : m_tracker(tracker),
      m_dialog(dynamic_cast<dda::IDDAProgressDialog*>(tracker)),
      m_messages(dynamic_cast<dda::IDDAMessanger*>(tracker)) {
    if (m_dialog) m_bar = dda::DDAPtr<dda::IDDAProgressBar>::Attach(m_dialog->GetProgressBar());
}

bool IStatusInfoImpl::IsCancelled() { return m_tracker && !m_tracker->Continue(); }

void IStatusInfoImpl::Report(int kind, const std::u16string& text) {
    if (kind == kvo2x0ixx::kError && m_messages) m_messages->Post1(2, kMsgInternalError, text.c_str());
}

void IStatusInfoImpl::SetRange(int low, int high) {
    if (m_bar) m_bar->SetRange(low, high);
}

void IStatusInfoImpl::SetProgress(const std::u16string& text, int position) {
    if (m_dialog) m_dialog->SetText(text.c_str());
    if (m_bar) m_bar->SetPosition(position);
}

}  // namespace QO
