/*
 * Runs a build step and passes its progress and errors outward. Run stores the progress before
 * Begin, because the announcements made by the step read it. Reports of either level meet in
 * PostCode, which formats the text of the code and hands it to the build log.
 */
#include "engine/network/build/steps/BuildStep.h"

#include <algorithm>
#include <cstdarg>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/driver/BuildLog.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

void CProgressRange::SetRange(double lo, double hi) {
    if (m_outer) {
        m_lo = lo;
        m_hi = hi;
    }
    // Moves the outer progress to the new lower end at once.
    SetPosition(0);
}

void CProgressRange::SetPosition(double percent) {
    if (!m_outer) return;
    // With a range of 20 to 60, 50 percent gives 40; 120 percent would give 68 and is capped at
    // 60. Nothing bounds the lower side.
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
        ReportException(1, e);
        return false;
    }
}

int ReportException(std::int32_t code, CException* e) {
    CIMErrorInfo info;
    // Has to come before the Delete below, since it reads the exception.
    CIMExceptionEx::ReportTo(e, &info);
    e->Delete();
    const int reported = ReportCode(code);
    std::u16string text = info.Text1() ? info.Text1() : u"";
    const std::u16string second = info.Text2() ? info.Text2() : u"";
    // Texts "A" and "B" become "A: B"; two equal texts appear once.
    if (!second.empty() && second != text) text += (text.empty() ? u"" : u": ") + second;
    if (!text.empty()) CBuildLog::Message(u"%s", code, text.c_str());
    return reported;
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

namespace {

int PostCode(bool warning, std::int32_t code, va_list args) {
    std::u16string text;
    // When formatting fails nothing is logged and the result is 0.
    if (!FormatBuildText(text, BuildCodeText(code).c_str(), args)) return 0;
    return warning ? CBuildLog::Warning(u"%s", code, text.c_str()) : CBuildLog::Message(u"%s", code, text.c_str());
}

}  // namespace

int ReportCode(std::int32_t code, ...) {
    va_list args;
    va_start(args, code);
    const int r = PostCode(false, code, args);
    va_end(args);
    return r;
}

int WarnCode(std::int32_t code, ...) {
    va_list args;
    va_start(args, code);
    const int r = PostCode(true, code, args);
    va_end(args);
    return r;
}

}  // namespace netbuild
