#include "engine/network/build/steps/BuildStep.h"

#include <algorithm>
#include <cstdarg>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/format.h"

namespace netbuild {

void CProgressRange::SetRange(double lo, double hi) {
    if (m_outer) {
        m_lo = lo;
        m_hi = hi;
    }
    SetPosition(0);
}

void CProgressRange::SetPosition(double percent) {
    if (!m_outer) return;
    m_outer->SetPosition(std::min(m_hi, m_lo + (m_hi - m_lo) * percent * 0.01));
}

void CProgressRange::Show(int flag) {
    if (m_outer) m_outer->Show(flag);
}

bool CBuildStep::Run(CBuildProgress* progress) {
    m_progress = progress;
    try {
        return Begin() && Process() && End();
    } catch (CException* e) {
        e->Delete();
        ReportCode(1);
        return false;
    }
}

void CBuildStep::AnnounceStart(std::int32_t code) {
    if (!m_progress) return;
    m_progress->SetText(BuildCodeText(code));
    m_progress->SetPosition(0);
}

void CBuildStep::AnnounceEnd(std::int32_t code) {
    if (!m_progress) return;
    m_progress->SetText(BuildCodeText(code));
    m_progress->SetPosition(100);
}

std::u16string BuildCodeText(std::int32_t code) {
    const SBuildMessage* m = FindBuildMessage(code);
    return m ? std::u16string(m->text).substr(0, 255) : std::u16string();
}

int ReportCode(std::int32_t code, ...) {
    const std::u16string format = BuildCodeText(code);
    va_list args;
    va_start(args, code);
    WCHAR text[1024];
    text[0] = 0;
    va_list count;
    va_copy(count, args);
    const int length = _vscwprintf(format.c_str(), count);
    va_end(count);
    if (length >= 0) {
        _vsnwprintf(text, 1023, format.c_str(), args);
        text[std::min(length, 1023)] = 0;
    }
    va_end(args);
    if (length < 0) return 0;
    return CBuildLog::Message(u"%s", code, text);
}

}  // namespace netbuild
