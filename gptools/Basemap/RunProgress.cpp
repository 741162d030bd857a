/*
 * Turns the events of a run into one share in thousandths and one status line. Begin chooses the
 * current step; Read, Written, Bar and Text then change only that step's state and do nothing
 * before a step has begun. Permille counts a started step other than the current one as complete
 * and takes the current one's share from Fraction, while Line puts the same state into words.
 */
#include "gptools/Basemap/RunProgress.h"

#include <algorithm>
#include <cmath>

namespace vantorq {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

long FirstNumber(const std::u16string& text) {
    size_t at = 0;
    while (at < text.size() && !IsDigit(text[at])) ++at;
    if (at == text.size()) return -1;
    long n = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (IsDigit(c)) {
            // Tested before the multiplication, so with a 64-bit long n cannot overflow; a longer
            // run of digits gives -1.
            if (n > 100000000000L) return -1;
            n = 10 * n + (c - u'0');
        } else if ((c == u',' || c == u'.' || c == u' ' || c == u'\u00a0') && at + 1 < text.size() &&
                   IsDigit(text[at + 1])) {
            // A separator is skipped only when a digit follows it: "1,643 of 3,982" gives 1643,
            // because the space before "of" ends the number.
            continue;
        } else {
            break;
        }
    }
    return n;
}

RunProgress::RunProgress(std::vector<Step> steps) : m_steps(std::move(steps)) {
    // Only extraction steps are summed, so Weight does not read m_otherWeight while it is being
    // worked out. Totals of 4,000 and unknown (taken as 1,000) give 5,000, so each other step
    // weighs 100.
    double features = 0;
    for (const Step& s : m_steps)
        if (s.extraction) features += Weight(s);
    // The writers of the map and Roamview documents are quick beside the
    // extraction: a fiftieth of it each.
    m_otherWeight = std::max(1.0, features / 50);
}

double RunProgress::Weight(const Step& step) const {
    if (!step.extraction) return m_otherWeight;
    return step.total > 0 ? static_cast<double>(step.total) : 1000.0;
}

void RunProgress::Begin(const std::u16string& taskName) {
    for (size_t i = 0; i < m_steps.size(); ++i) {
        // Passing over started steps lets several steps of one name begin in turn.
        if (m_steps[i].started || m_steps[i].name != taskName) continue;
        m_steps[i].started = true;
        m_current = static_cast<int>(i);
        m_bar = m_blocks = m_finished = false;
        m_text.clear();
        return;
    }
}

void RunProgress::Read(long n) {
    if (m_current >= 0 && n >= 0) m_steps[static_cast<size_t>(m_current)].read = n;
}

void RunProgress::Written(long n) {
    if (m_current >= 0 && n >= 0) m_steps[static_cast<size_t>(m_current)].written = n;
}

void RunProgress::Bar(int lo, int hi, int position, bool range) {
    if (m_current < 0) return;
    // The order of the tests matters: the first non-empty range sets m_blocks, and a range set
    // after that, even an empty one, marks the step finished.
    if (range && m_blocks) m_finished = true;
    else if (range && hi > lo) m_blocks = true;
    m_bar = hi > lo;
    m_lo = lo;
    m_hi = hi;
    m_position = position;
}

void RunProgress::Text(const std::u16string& text) {
    if (m_current >= 0) m_text = text;
}

double RunProgress::Fraction() const {
    if (m_current < 0) return 0;
    const Step& step = m_steps[static_cast<size_t>(m_current)];
    // m_bar is true only for hi > lo, which keeps the divisor above zero.
    const double bar = m_bar ? std::clamp(static_cast<double>(m_position - m_lo) / (m_hi - m_lo), 0.0, 1.0) : 0.0;
    if (!step.extraction) return bar;
    if (m_finished) return 1;
    // Blocks 0 to 8 at position 2 give 0.5 + 0.5 * 0.25 = 0.625.
    if (m_blocks) return 0.5 + 0.5 * bar;
    if (step.total > 0) return 0.5 * std::min(1.0, static_cast<double>(step.read) / static_cast<double>(step.total));
    return 0;
}

int RunProgress::Permille() {
    double all = 0, done = 0;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const double w = Weight(m_steps[i]);
        all += w;
        if (static_cast<int>(i) == m_current) done += w * Fraction();
        else if (m_steps[i].started) done += w;
    }
    const int now = all > 0 ? static_cast<int>(std::floor(1000 * done / all)) : 0;
    // The lower bound m_best holds the result when the share falls, as when a bar moves back.
    m_best = std::clamp(now, m_best, 1000);
    return m_best;
}

std::u16string RunProgress::Line() const {
    if (m_current < 0) return u"Preparing the run";
    const Step& step = m_steps[static_cast<size_t>(m_current)];
    if (!step.extraction) return m_text.empty() ? step.label : m_text;
    std::u16string line = step.label + u": ";
    if (m_blocks) {
        line += GroupedNumber(std::max(step.written, 0L)) + u" features written";
        if (!m_finished)
            line += u" (block " + GroupedNumber(std::clamp(m_position - m_lo, 0, m_hi - m_lo)) + u" of " +
                    GroupedNumber(m_hi - m_lo) + u")";
    } else if (step.read > 0 || step.total >= 0) {
        line += GroupedNumber(step.read);
        if (step.total >= 0) line += u" of " + GroupedNumber(step.total);
        line += u" features read";
    } else {
        line += m_text.empty() ? u"starting" : m_text;
    }
    return line;
}

}  // namespace vantorq
