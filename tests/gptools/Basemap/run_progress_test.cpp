// The run's progress: one share that only grows over steps weighted by
// their features, and the line of the step it is in.
#include "gptools/Basemap/RunProgress.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

namespace vantorq {
namespace {

// Drives one RunProgress by hand through a run of two extractions and a writer, and checks the
// share in thousandths and the text line after each event. The two builders make the steps, and a
// table then feeds events to the same run object in order. Each row's expected values therefore
// rest on the rows before it, and a row can't be moved or dropped alone. A second test covers the
// helpers that format and parse counts, which need no run object.
RunProgress::Step Extraction(const char16_t* name, const char16_t* label, long total) {
    RunProgress::Step s;
    s.name = name;
    s.label = label;
    s.extraction = true;
    s.total = total;
    return s;
}

// Leaves extraction and total at their defaults. Such a step still holds a small share: the run
// stands at 980, not 1000, when the writer begins.
RunProgress::Step Writer(const char16_t* name) {
    RunProgress::Step s;
    s.name = name;
    s.label = name;
    return s;
}

TEST(RunProgress, OneShareThatOnlyGrowsWithTheStepsLine) {
    RunProgress run({Extraction(u"roads task", u"roads", 3000), Extraction(u"rivers task", u"rivers", 1000),
                     Writer(u"DYX writer")});
    EXPECT_EQ(run.Permille(), 0);
    EXPECT_EQ(run.Line(), u"Preparing the run");
    // Each event of the run, the share after it and the line.
    struct Event {
        enum { kBegin, kRead, kRange, kBar, kWritten, kText } kind;
        const char16_t* text;
        // For kRange and kBar these are the low end, the high end and the position, so 0, 4, 2
        // reads as block 2 of 4. For kRead and kWritten only a is used, as a feature count.
        int a, b, c;
        // Thousandths, rounded down. Reading and writing each take half of an extraction. The
        // weights come to about 4,080, so roads holds 3000 / 4080 = 735, its reading half 367, and
        // 1,643 of 3,000 read gives 1643 / 3000 * 367.6 = 201.
        int permille;
        const char16_t* line;
    } events[] = {
        {Event::kBegin, u"Extraction tasks", 0, 0, 0, 0, u"Preparing the run"},  // a group: no step
        {Event::kBegin, u"roads task", 0, 0, 0, 0, u"roads: 0 of 3,000 features read"},
        {Event::kRead, nullptr, 1643, 0, 0, 201, u"roads: 1,643 of 3,000 features read"},
        // The writing half: its bar restarts, the share does not.
        {Event::kRange, nullptr, 0, 4, 0, 367, u"roads: 0 features written (block 0 of 4)"},
        {Event::kWritten, nullptr, 1000, 0, 0, 367, u"roads: 1,000 features written (block 0 of 4)"},
        {Event::kBar, nullptr, 0, 4, 2, 551, u"roads: 1,000 features written (block 2 of 4)"},
        {Event::kBar, nullptr, 0, 4, 7, 735, u"roads: 1,000 features written (block 4 of 4)"},
        // A range set anew ends the writing: the step is done, whatever follows.
        {Event::kRange, nullptr, 0, 4, 0, 735, u"roads: 1,000 features written"},
        {Event::kBar, nullptr, 0, 4, 1, 735, u"roads: 1,000 features written"},
        {Event::kBegin, u"rivers task", 0, 0, 0, 735, u"rivers: 0 of 1,000 features read"},
        {Event::kRead, nullptr, 2000, 0, 0, 857, u"rivers: 2,000 of 1,000 features read"},
        {Event::kBegin, u"DYX writer", 0, 0, 0, 980, u"DYX writer"},
        {Event::kText, u"Writing DYX...", 0, 0, 0, 980, u"Writing DYX..."},
        {Event::kRange, nullptr, 0, 1, 0, 980, u"Writing DYX..."},
        {Event::kBar, nullptr, 0, 1, 1, 1000, u"Writing DYX..."},
        {Event::kRange, nullptr, 0, 1, 0, 1000, u"Writing DYX..."},
    };
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::kBegin: run.Begin(e.text); break;
        case Event::kRead: run.Read(e.a); break;
        case Event::kRange: run.Bar(e.a, e.b, e.c, true); break;
        case Event::kBar: run.Bar(e.a, e.b, e.c, false); break;
        case Event::kWritten: run.Written(e.a); break;
        case Event::kText: run.Text(e.text); break;
        }
        const std::u16string line = run.Line();
        EXPECT_EQ(run.Permille(), e.permille) << testsupport::Narrow(line);
        EXPECT_EQ(line, e.line);
    }
    EXPECT_TRUE(run.Steps()[0].started);
    EXPECT_EQ(run.Steps()[0].written, 1000);
}

TEST(RunProgress, NumbersGroupedAndRead) {
    struct Case {
        long n;
        const char16_t* text;
    } grouped[] = {{0, u"0"}, {999, u"999"}, {1000, u"1,000"}, {1234567, u"1,234,567"}, {-4000, u"-4,000"}};
    for (const Case& c : grouped) EXPECT_EQ(GroupedNumber(c.n), c.text) << c.n;
    // A comma or space between digits joins them, so "12 000" gives 12000, but the comma in "3,
    // then 4" ends the number. Text without a digit gives -1, which keeps it apart from a real 0.
    struct Read {
        const char16_t* text;
        long n;
    } read[] = {{u"1231 feature(s) processed", 1231}, {u"1,643 feature(s) extracted", 1643},
                {u"Extracted 12 000 rows", 12000},   {u"none", -1},
                {u"3, then 4", 3},                   {u"", -1}};
    for (const Read& r : read) EXPECT_EQ(FirstNumber(r.text), r.n);
}

}  // namespace
}  // namespace vantorq
