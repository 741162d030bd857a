/*
 * Prints paged text to a file through a line buffer of fixed width. Put lays text into the buffer
 * at a column, PrintLine moves to a new line and writes the buffer out, and NewPage starts a page,
 * with a head if the report is headed. Reset clears the settings, so it comes before the setters.
 * Write failures are remembered and reported by Close, which lets WriteListingFile remove a
 * listing that was not written whole.
 */
#include "cadastral/adjust/ReportFile.h"

#include <algorithm>
#include <ctime>

#include "cadastral/store/Job.h"
#include "cadastral/store/MessageText.h"
#include "platform/win32/crt.h"

namespace cadastral::adjust {

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Characters a listing line collects before it is printed without a line feed.
constexpr size_t kListingLineBreak = 133;

}  // namespace

std::u16string ReportFile::DateText(int day, int month, int year) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    // Day 5, month 3, year 2024 gives 05-Mar-24. The clamp keeps the index inside the month table,
    // and adding 100 keeps the two year digits positive for a negative year.
    std::snprintf(text, sizeof text, "%02d-%s-%02d", day, kMonths[std::clamp(month, 1, 12) - 1],
                  ((year % 100) + 100) % 100);
    return Ascii(text);
}

int ReportFile::Open(std::u16string_view path) {
    // A file still open is closed first, and its result is dropped.
    Close();
    while (!path.empty() && path.back() == u' ') path.remove_suffix(1);
    if (path.empty() || path.size() > kPathRoom) return 1;
    const std::u16string name(path);
    file_ = _wfopen(name.c_str(), u"wb");
    failed_ = false;
    return file_ ? 0 : 1;
}

void ReportFile::Reset(bool headed) {
    title_.clear();
    heading_.clear();
    sub1_.clear();
    sub2_.clear();
    pathText_.clear();
    company_.clear();
    page_ = 0;
    // No lines left makes the first PrintLine open page 1.
    linesLeft_ = 0;
    line_.assign(kLineRoom, u' ');
    width_ = 80;
    headed_ = headed;
    linesPerPage_ = headed ? kHeadedLinesPerPage : kPlainLinesPerPage;
    hook_ = nullptr;
    started_ = false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date_ = DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

// Columns are 1-based. Text that starts outside the line is dropped, text that runs past its end
// is cut, and later text overwrites earlier text in the same columns.
void ReportFile::Put(std::u16string_view text, int column) {
    if (column < 1 || static_cast<size_t>(column) > kLineRoom) return;
    const size_t at = static_cast<size_t>(column - 1);
    const size_t n = std::min(text.size(), kLineRoom - at);
    std::copy_n(text.begin(), n, line_.begin() + at);
}

void ReportFile::PutText(std::u16string_view text, int column) { Put(text, column); }

void ReportFile::Write(std::u16string_view text) {
    if (!file_) return;
    std::string bytes;
    bytes.reserve(text.size());
    // Writes one byte per character, so columns in the file match those in the buffer; a code
    // above 0xFF becomes a question mark.
    for (char16_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

// The line buffer, trailing blanks cut; then blank.
void ReportFile::WriteLine() {
    size_t end = line_.size();
    while (end > 0 && line_[end - 1] == u' ') --end;
    Write(std::u16string_view(line_).substr(0, end));
    line_.assign(kLineRoom, u' ');
}

// The line feeds go out before the text, so a printed line stays open until the next call, and n =
// 0 continues on the same line. From 100 on, n means a page break, and the buffer is kept for a
// later call.
void ReportFile::PrintLine(int n) {
    if (n >= 100) {
        NewPage();
        return;
    }
    // Needed for n = 0, where the loop with its own check does not run.
    if (linesLeft_ <= 0) NewPage();
    for (int k = 0; k < n; ++k) {
        if (linesLeft_ <= 0) NewPage();
        Write(u"\n");
        --linesLeft_;
    }
    WriteLine();
}

void ReportFile::NewPage() {
    ++page_;
    linesLeft_ = linesPerPage_;
    if (!headed_) {
        // The first page gets no form feed, which would put an empty page in front.
        if (started_) Write(u"\f");
        started_ = true;
        return;
    }
    if (started_) Write(u"\f\n");
    started_ = true;
    std::u16string kept;
    // A page can fill up while a line waits in the buffer. The head uses the same buffer, so the
    // waiting text is set aside and swapped back at the end.
    kept.swap(line_);
    line_.assign(kLineRoom, u' ');

    Put(company_, 1);
    Put(heading_, 40 - static_cast<int>(heading_.size()) / 2);
    const std::u16string pageText = Ascii("Page: " + std::to_string(page_));
    // Right-aligned: with width 80, the eight characters of "Page: 12" start at column 73.
    Put(pageText, width_ - static_cast<int>(pageText.size()) + 1);
    WriteLine();
    Put(title_, 1);
    Put(pathText_, 19);
    Put(date_, width_ - static_cast<int>(date_.size()) + 1);
    // Head lines count against the new page. The page size must cover them, or PrintLine would
    // start another page from inside this one.
    PrintLine(1);
    for (const std::u16string* sub : {&sub1_, &sub2_}) {
        if (sub->empty()) continue;
        Put(*sub, 18);
        PrintLine(1);
    }
    if (hook_) hook_();
    line_.swap(kept);
}

int ReportFile::Close() {
    if (!file_) return 0;
    // fclose writes out what is still buffered, so its result matters as much as the earlier
    // writes. Closing again without a file gives 0.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    const bool ok = closed && !failed_;
    failed_ = false;
    return ok ? 0 : 1;
}

int WriteListingFile(const ListingFrame& frame, const std::vector<std::u16string>& messages,
                     std::u16string_view listing) {
    if (frame.listingLevel < 0) return 1;
    ReportFile report;
    if (report.Open(frame.tempPath) != 0) return 1;
    report.Reset(true);
    report.SetLinesPerPage(frame.linesPerPage);
    report.SetHeading(frame.heading);
    report.SetCompany(frame.company);
    report.SetTitle(frame.title);
    report.SetPathText(std::u16string_view(frame.listingPath).substr(0, std::min<size_t>(80, frame.listingPath.size())));
    for (const std::u16string& m : messages) {
        report.PutText(m, 1);
        report.PrintLine(1);
    }
    report.PrintLine(1);
    report.SetLinesPerPage(frame.linesPerPage + 1);
    std::u16string collected;
    auto print = [&] {
        report.PutText(collected, 1);
        report.PrintLine(1);
        collected.clear();
    };
    for (char16_t c : listing) {
        if (c == u'\n') {
            print();
        } else if (c == u'\f') {
            report.NewPage();
        } else {
            collected.push_back(c);
            if (collected.size() >= kListingLineBreak) print();
        }
    }
    // Prints a last line that has no line feed of its own.
    if (!collected.empty()) print();
    if (report.Close() == 0) return 0;
    _wremove(frame.tempPath.c_str());
    return 1;
}

int WriteListingFile(const CadastralJob* job, std::u16string_view listing) {
    const AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr) return 1;
    ListingFrame frame;
    frame.tempPath = options->ListingTempPath;
    frame.listingPath = options->ListingPath;
    frame.heading = MessageString(22);
    frame.title = MessageString(23);
    char16_t company[81] = {};
    CopyCompanyName(company, 81);
    frame.company = company;
    frame.linesPerPage = options->LinesPerPage;
    frame.listingLevel = options->ListingLevel;
    std::vector<std::u16string> messages;
    // A message without text still takes a line, as an empty string.
    for (const Message* m = job->messages(); m != nullptr; m = m->next) messages.emplace_back(m->text ? m->text : u"");
    return WriteListingFile(frame, messages, listing);
}

}  // namespace cadastral::adjust
