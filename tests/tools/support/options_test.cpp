/*
 * Drives cli::Options with a small table of rows whose handlers append to a log, so a test can
 * compare the final outcome and also the exact sequence of handler calls. One test parses argument
 * lists under the different dash rules, the other renders the help text at two column widths. A
 * Recorder serves a single parse, since its log is not cleared and its handlers hold its address.
 */
#include "tools/support/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of each kind of row; every handler notes what it saw in the log.
struct Recorder {
    std::string log;
    cli::Options options;

    explicit Recorder(cli::Dashes dashes) {
        // Builds a handler that logs its word, with the value in parentheses unless it is empty:
        // "--log=" leaves just "log". The inner lambda copies what because it runs after this
        // constructor has returned.
        const auto note = [this](const std::string& what) {
            return [this, what](const std::string& value) {
                log += what + (value.empty() ? "" : "(" + value + ")") + " ";
                return cli::Outcome();
            };
        };
        options.dashes = dashes;
        options.rows = {
            {{"--help"}, cli::Takes::Nothing, "", "this text", cli::Exit(0)},
            {{"-q", "--quiet"}, cli::Takes::Nothing, "", "no progress", note("quiet")},
            {{"-rows"}, cli::Takes::Next, "N", "rows per block", [this](const std::string& v) {
                 // The value "0" ends the parse with outcome 2, which shows a handler stopping it:
                 // "-rows 0 b" logs rows(0) and b is not reached.
                 log += "rows(" + v + ") ";
                 return v == "0" ? cli::Outcome(2) : cli::Outcome();
             }},
            {{"--log"}, cli::Takes::Joined, "FILE", "every message also into FILE\n(appended)", note("log")},
            {{"--hidden"}, cli::Takes::Nothing, "", "", note("hidden")},
        };
        options.operand = note("operand");
        options.unknown = [this](const std::string& a) {
            log += "unknown(" + a + ") ";
            return cli::Outcome(7);
        };
    }
};

TEST(Options, ReadsArgumentsInOrderUntilAnOutcome) {
    using D = cli::Dashes;
    // An outcome of {} means that the parse ran through all the arguments. Otherwise 7 comes from
    // options.unknown, 2 from "-rows 0" and 0 from --help, which logs nothing.
    struct Case {
        D dashes;
        std::vector<std::string> args;
        cli::Outcome outcome;
        std::string log;
    } cases[] = {
        {D::Any, {}, {}, ""},
        {D::Any, {"a", "-q", "b", "--quiet"}, {}, "operand(a) quiet operand(b) quiet "},
        {D::Any, {"-rows", "12", "-rows", "-q"}, {}, "rows(12) rows(-q) "},
        {D::Any, {"a", "-rows"}, 7, "operand(a) unknown(-rows) "},
        {D::Any, {"-rows", "0", "b"}, 2, "rows(0) "},
        {D::Any, {"a", "--help", "--bogus"}, 0, "operand(a) "},
        {D::Any, {"--bogus", "--help"}, 7, "unknown(--bogus) "},
        {D::Any, {"--log=out.txt", "--log=", "--log", "--logx=1"}, 7, "log(out.txt) log unknown(--log) "},
        {D::Any, {"--quiet=1"}, 7, "unknown(--quiet=1) "},
        {D::Any, {"", "-"}, 7, "operand unknown(-) "},
        {D::NotAlone, {"-", "--"}, 7, "operand(-) unknown(--) "},
        {D::Double, {"-q", "-x", "--hidden", "--x"}, 7, "operand(-q) operand(-x) hidden unknown(--x) "},
        {D::Lettered, {"-79.5 43 -78 44", "-", "-q", "--quiet"}, {}, "operand(-79.5 43 -78 44) operand(-) quiet quiet "},
        {D::Lettered, {"a", "-x"}, 7, "operand(a) unknown(-x) "},
    };
    for (const Case& c : cases) {
        Recorder r(c.dashes);
        EXPECT_EQ(r.options.Parse(c.args), c.outcome) << r.log;
        EXPECT_EQ(r.log, c.log);
    }
    Recorder r(D::Any);
    // The 2 is the index of the first argument to read, so "run" and "tool" are not logged as
    // operands.
    EXPECT_EQ(r.options.Parse({"run", "tool", "-q", "x"}, 2), cli::Outcome());
    EXPECT_EQ(r.log, "quiet operand(x) ");
}

TEST(Options, HelpListsTheRowsWithHelpInColumns) {
    Recorder r(cli::Dashes::Any);
    // Help text starts after an indent of 2 plus the given width, here at column 16, and a line
    // break in it continues there. The row with empty help, --hidden, is left out.
    EXPECT_EQ(r.options.Help(14),
              "  --help        this text\n"
              "  -q, --quiet   no progress\n"
              "  -rows N       rows per block\n"
              "  --log=FILE    every message also into FILE\n"
              "                (appended)\n");
    // A name as wide as the column or wider pushes its text right but keeps one space before it;
    // the continued line still starts at 2 + 6.
    EXPECT_EQ(r.options.Help(6),
              "  --help this text\n"
              "  -q, --quiet no progress\n"
              "  -rows N rows per block\n"
              "  --log=FILE every message also into FILE\n"
              "        (appended)\n");
}

}  // namespace
