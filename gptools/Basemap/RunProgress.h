// The progress of a whole basemap run as the user follows it: one share
// of the run that only grows, and a line saying which step it is in and,
// where known, how far that step is ("roads: 1,643 of 3,982 features read").
//
// The run is a list of steps, one per task the application runs (an
// extraction task, or a group that extracts its tasks together, counts as
// one step); a step's weight is the features of its layers' data, the
// other steps share a small weight. An extraction step is half reading (its
// features against the layers' count) and half writing (its blocks).
#pragma once

#include "gptools/GpUtils/GpUtils.h"

#include <string>
#include <vector>

namespace vantorq {

class RunProgress {
public:
    struct Step {
        std::u16string name;   // the task's name, as its start is posted
        std::u16string label;  // what the user reads: the layers, or the name
        bool extraction = false;
        long total = -1;  // features of the layers' data; -1 when unknown
        // What the run reported of the step.
        bool started = false;
        long read = 0;      // features the extraction has reached
        long written = -1;  // features written; -1 before the first block
    };

    explicit RunProgress(std::vector<Step> steps);

    // The task of that name starts (the first not yet started step of the
    // name); another name leaves the current step as it is.
    void Begin(const std::u16string& taskName);
    // Counts of the current step: features reached (reading) or written.
    void Read(long n);
    void Written(long n);
    // The current step's bar; `range` when its range was set anew. An
    // extraction's first range is its blocks; a range set after it ends the
    // step's writing.
    void Bar(int lo, int hi, int position, bool range);
    // A progress text of the current step.
    void Text(const std::u16string& text);

    // The share of the run done, 0 to 1000; never less than before.
    int Permille();
    std::u16string Line() const;
    const std::vector<Step>& Steps() const { return m_steps; }

private:
    double Weight(const Step& step) const;
    double Fraction() const;

    std::vector<Step> m_steps;
    double m_otherWeight = 1;
    int m_current = -1;
    bool m_bar = false;
    int m_lo = 0, m_hi = 0, m_position = 0;
    bool m_blocks = false, m_finished = false;
    std::u16string m_text;
    int m_best = 0;
};

using gputils::GroupedNumber;

// The first whole number of a text, its digits possibly grouped by ',' '.'
// or spaces; -1 when it has none.
long FirstNumber(const std::u16string& text);

}  // namespace vantorq
