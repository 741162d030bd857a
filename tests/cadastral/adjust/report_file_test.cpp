#include "cadastral/adjust/ReportFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

#include "tests/support/TempDir.h"

namespace cadastral::adjust {
namespace {

// A line laid out by hand: each text at its 1-based column, blanks between,
// trailing blanks cut.
std::string At(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string line;
    for (const auto& [column, text] : parts) {
        if (line.size() < static_cast<size_t>(column - 1)) line.resize(column - 1, ' ');
        line.replace(column - 1, text.size(), text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::u16string d = ReportFile::DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return std::string(d.begin(), d.end());
}

TEST(ReportFile, DateText) {
    EXPECT_EQ(ReportFile::DateText(5, 3, 2024), u"05-Mar-24");
    EXPECT_EQ(ReportFile::DateText(31, 12, 1999), u"31-Dec-99");
    EXPECT_EQ(ReportFile::DateText(1, 1, 2000), u"01-Jan-00");
}

// Headed pages: the header lines, the line feed before every printed line,
// and "\f" "\n" before every page but the first.
TEST(ReportFile, HeadedPagesAndTheirHeaders) {
    testsupport::TempDir dir;
    ReportFile report;
    ASSERT_EQ(report.Open(dir.Win("run.lst") + u"   "), 0);  // trailing blanks cut
    report.Reset(true);
    report.SetLinesPerPage(3);
    report.SetCompany(u"Company Name");
    report.SetHeading(u"Adjustment of Cadastral Parcels");  // 31 characters: column 40 - 15
    report.SetTitle(u"Lotwright ");
    report.SetPathText(u"C:\\jobs\\run.lst");
    report.SetDate(u"05-Mar-24");
    report.SetSubHeadings(u"", u"Second");
    int hooks = 0;
    report.SetAfterHeader([&] { ++hooks; });
    for (const char16_t* text : {u"one", u"two", u"three"}) {
        report.PutText(text, 3);
        report.PrintLine(1);
    }
    report.PrintLine(100);  // a page of its own, then the next line on it
    report.PutText(u"four", 1);
    report.PrintLine(0);
    ASSERT_EQ(report.Close(), 0);

    const std::string header1 = At({{1, "Company Name"}, {25, "Adjustment of Cadastral Parcels"}, {74, "Page: 1"}});
    const std::string title = At({{1, "Lotwright"}, {19, "C:\\jobs\\run.lst"}, {72, "05-Mar-24"}});
    auto page = [&](int n) {
        return At({{1, "Company Name"}, {25, "Adjustment of Cadastral Parcels"}, {74, "Page: " + std::to_string(n)}}) +
               "\n" + title + "\n" + At({{18, "Second"}});
    };
    EXPECT_EQ(page(1).substr(0, header1.size()), header1);
    // Page 1 holds the two header lines after line one and "one"; "two"
    // finds the page full.
    // The page break of PrintLine(100) leaves "four" (no line feed asked) on
    // the sub-heading's line.
    const std::string expected = page(1) + "\n  one" + "\f\n" + page(2) + "\n  two" + "\f\n" + page(3) + "\n  three" +
                                 "\f\n" + page(4) + "four";
    EXPECT_EQ(dir.Read("run.lst"), expected);
    EXPECT_EQ(hooks, 4);
}

TEST(ReportFile, PlainPagesStartWithAFormFeedFromTheSecondOn) {
    testsupport::TempDir dir;
    ReportFile report;
    ASSERT_EQ(report.Open(dir.Win("plain.txt")), 0);
    report.Reset(false);
    EXPECT_EQ(report.linesPerPage(), 70);
    report.SetLinesPerPage(2);
    for (const char16_t* text : {u"a", u"b", u"c"}) {
        report.PutText(text, 1);
        report.PrintLine(1);
    }
    report.PutText(u"d", 2);
    report.PrintLine(2);  // two line feeds: the second one on a new page
    ASSERT_EQ(report.Close(), 0);
    EXPECT_EQ(dir.Read("plain.txt"), "\na\nb\f\nc\n\f\n d");
}

TEST(ReportFile, PathIsKeptAsGivenAndBadPathsAreRefused) {
    testsupport::TempDir dir;
    {
        ReportFile report;
        ASSERT_EQ(report.Open(dir.Win("Mixed.Lst")), 0);
        ASSERT_EQ(report.Close(), 0);
    }
    EXPECT_TRUE(dir.Exists("Mixed.Lst"));
    EXPECT_FALSE(dir.Exists("MIXED.LST"));
    ReportFile report;
    EXPECT_EQ(report.Open(u""), 1);
    EXPECT_EQ(report.Open(dir.Win(std::string(600, 'x'))), 1);
    EXPECT_EQ(report.Open(dir.Win("missing/run.lst")), 1);
}

TEST(ReportFile, CharactersAboveLatin1AreWrittenAsQuestionMarks) {
    testsupport::TempDir dir;
    ReportFile report;
    ASSERT_EQ(report.Open(dir.Win("chars.lst")), 0);
    report.Reset(false);
    report.PutText(u"A\u00e9\u0416", 1);
    report.PrintLine(0);
    ASSERT_EQ(report.Close(), 0);
    EXPECT_EQ(dir.Read("chars.lst"), "A\xe9?");
}

// The two header lines of a listing page of Frame().
std::string ListingHeader(int page) {
    return At({{1, "Company Name"}, {25, "Adjustment of Cadastral Parcels"}, {74, "Page: " + std::to_string(page)}}) +
           "\n" + At({{1, "Lotwright"}, {19, "C:\\jobs\\" + std::string(72, 'p')}, {72, Today()}});
}

ListingFrame Frame(const testsupport::TempDir& dir) {
    ListingFrame f;
    f.tempPath = dir.Win("run.tmp");
    f.listingPath = u"C:\\jobs\\" + std::u16string(100, u'p') + u".lst";
    f.heading = u"Adjustment of Cadastral Parcels";
    f.title = u"Lotwright ";
    f.company = u"Company Name";
    f.linesPerPage = 57;
    return f;
}

TEST(ListingFile, MessagesThenTheListingTextWithItsBreaks) {
    testsupport::TempDir dir;
    const ListingFrame frame = Frame(dir);
    const std::u16string longLine(140, u'x');
    const std::u16string listing = u"\n  first\n" + longLine + u"\n\fsecond page\nno final line feed";
    ASSERT_EQ(WriteListingFile(frame, {u"  ADJUSTMENT COMPLETED", u"", u"Do you Accept the Adjustment?"}, listing), 0);

    const std::string expected = ListingHeader(1) + "\n  ADJUSTMENT COMPLETED" + "\n" + "\nDo you Accept the Adjustment?" +
                                 "\n" +  // the empty print after the messages
                                 "\n" + "\n  first" + "\n" + std::string(133, 'x') + "\n" + std::string(7, 'x') +
                                 "\f\n" + ListingHeader(2) + "\nsecond page" + "\nno final line feed";
    EXPECT_EQ(dir.Read("run.tmp"), expected);
}

TEST(ListingFile, PagesHoldLinesPerPagePlusOneAfterTheMessages) {
    testsupport::TempDir dir;
    ListingFrame frame = Frame(dir);
    frame.linesPerPage = 4;
    std::u16string listing;
    for (int k = 0; k < 6; ++k) listing += u"l\n";
    ASSERT_EQ(WriteListingFile(frame, {u"m"}, listing), 0);
    // Page 1: the title line, "m" and the empty print leave room for one
    // listing line; later pages hold 5 lines, the title line among them.
    EXPECT_EQ(dir.Read("run.tmp"), ListingHeader(1) + "\nm" + "\n" + "\nl" + "\f\n" + ListingHeader(2) +
                                       "\nl\nl\nl\nl" + "\f\n" + ListingHeader(3) + "\nl");
}

TEST(ListingFile, LevelBelowZeroWritesNoFile) {
    testsupport::TempDir dir;
    ListingFrame frame = Frame(dir);
    frame.listingLevel = -1;
    EXPECT_EQ(WriteListingFile(frame, {u"m"}, u"l\n"), 1);
    EXPECT_FALSE(dir.Exists("run.tmp"));
    frame.listingLevel = 0;
    frame.tempPath = dir.Win("missing/run.tmp");
    EXPECT_EQ(WriteListingFile(frame, {u"m"}, u"l\n"), 1);
}

// A listing cut short by the file system (a file-size limit, as a full disk
// would) fails and leaves no partial file. Written in a child process that
// carries the limit; its exit code is the result.
TEST(ListingFile, AListingCutByAFileSizeLimitFailsAndIsRemoved) {
    testsupport::TempDir dir;
    const ListingFrame frame = Frame(dir);
    std::u16string listing;
    for (int k = 0; k < 4000; ++k) listing += u"a listing line of some length\n";
    const auto writeUnder = [&](rlim_t limit) {
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            _exit(WriteListingFile(frame, {u"m"}, listing));
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    EXPECT_EQ(writeUnder(64 * 1024), 1);
    EXPECT_FALSE(dir.Exists("run.tmp"));
    EXPECT_EQ(writeUnder(RLIM_INFINITY), 0);
    EXPECT_GT(dir.Read("run.tmp").size(), 100000u);
}

}  // namespace
}  // namespace cadastral::adjust
