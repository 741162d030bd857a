/*
 * Shows the progress of a rebuild and answers its cancel queries through the dialog's interfaces.
 * The indicator keeps its own range, position and text beside the dialog's bar, so it also works
 * without a dialog or bar. The progress object owns one indicator at a time; opening another ends
 * the life of the pointer handed out before.
 */
#include "engine/extensions/routing/ProgressObjects.h"

#include <algorithm>
#include <new>

#include "platform/mfc/exceptions.h"

namespace routingext {

CRTProgressIndSimpleImpl::CRTProgressIndSimpleImpl(dda::IDDAProgressDialog* dialog) {
    m_dialog.Reset(dialog);
    if (dialog) m_bar.Reset(dialog->GetProgressBar());
}

void CRTProgressIndSimpleImpl::GetRange(int* low, int* high) {
    if (m_bar.Get()) m_bar.Get()->GetRange(&m_low, &m_high);
    if (low) *low = m_low;
    if (high) *high = m_high;
}

int CRTProgressIndSimpleImpl::GetPosition() {
    if (m_bar.Get()) m_position = m_bar.Get()->GetPosition();
    return m_position;
}

bool CRTProgressIndSimpleImpl::GetText(WCHAR* buffer, int size, int* length) {
    const int needed = static_cast<int>(m_text.size()) + 1;
    // The buffer must be larger than the text (room for the terminator).
    if (!buffer || size <= static_cast<int>(m_text.size())) {
        if (length) *length = 0;
        return false;
    }
    std::copy(m_text.begin(), m_text.end(), buffer);
    buffer[m_text.size()] = 0;
    // The length counts the terminator: the text "Turns" needs a size of at least 6 and reports 6.
    if (length) *length = needed;
    return true;
}

void CRTProgressIndSimpleImpl::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    if (m_bar.Get()) m_bar.Get()->SetRange(low, high);
}

void CRTProgressIndSimpleImpl::SetPosition(int position) {
    m_position = position;
    if (!m_bar.Get()) return;
    try {
        m_bar.Get()->SetPosition(position);
    } catch (CException* e) {
        e->Delete();
    }
}

void CRTProgressIndSimpleImpl::Step(int count) {
    const long long next = static_cast<long long>(m_position) + static_cast<long long>(count) * m_step;
    // Stops at the high end: position 95 with step 10 and high 100 comes to 105 and is stored as
    // 100.
    m_position = static_cast<unsigned>(next) > static_cast<unsigned>(m_high) ? m_high : static_cast<int>(next);
    if (!m_bar.Get()) return;
    try {
        for (int i = 0; i < count; ++i) m_bar.Get()->Step();
    } catch (CException* e) {
        e->Delete();
    }
}

void CRTProgressIndSimpleImpl::SetText(const WCHAR* text) {
    m_text = text ? text : u"";
    if (m_dialog.Get()) m_dialog.Get()->SetText(m_text.c_str());
}

CRTProgressSimpleImpl::~CRTProgressSimpleImpl() { delete m_current; }

bool CRTProgressSimpleImpl::CreateIndicator(const WCHAR* text, int low, int high, int step, IM::CProgressIndI** out) {
    CRTProgressIndSimpleImpl* made = nullptr;
    try {
        made = new CRTProgressIndSimpleImpl(m_dialog.Get());
        // The new indicator exists before the old one goes, so a failed allocation leaves the
        // former in place.
        delete m_current;
        m_current = made;
        made->SetRange(low, high);
        made->SetStep(step);
        made->SetText(text);
        if (out) *out = made;
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    // If a call after the swap threw, m_current already holds the new object; clearing it keeps
    // the destructor from deleting it a second time.
    if (made == m_current) m_current = nullptr;
    delete made;
    return false;
}

// Without a tracker there is never a break.
bool CRTBrkSimpleImpl::IsBreak() { return m_tracker.Get() && !m_tracker.Get()->Continue(); }

}  // namespace routingext
