// The paged report file of the adjustment listing.
//
// A page in headed mode:
//
//   (from the second page on: "\f" "\n")
//   line 1  company at column 1, heading centred on column 40,
//           "Page: N" ending at column 80 (written without a line feed)
//   "\n" line 2  title at column 1, path text at column 19, date ending at
//           column 80
//   "\n" each non-empty sub-heading at column 18
//   ... then the page's lines, each preceded by its line feeds.
//
// In plain mode a page is only "\f" (none before the first page). The file
// holds one byte per character: Latin-1, '?' for a character above 255.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cadastral {
struct CadastralJob;
}

namespace cadastral::adjust {

class ReportFile {
public:
    // Room of the header fields and of the line buffer, in characters.
    static constexpr size_t kTitleRoom = 50;
    static constexpr size_t kHeadingRoom = 80;
    static constexpr size_t kDateRoom = 20;
    static constexpr size_t kLineRoom = 200;
    static constexpr size_t kPathRoom = 511;
    static constexpr int kHeadedLinesPerPage = 57;
    static constexpr int kPlainLinesPerPage = 70;

    ReportFile() { Reset(true); }
    ~ReportFile() { Close(); }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens the path as given (trailing blanks cut) for writing, replacing a
    // file of that name. 0, or 1 when the path is empty, longer than
    // kPathRoom or cannot be opened.
    int Open(std::u16string_view path);
    // Clears headings, page and lines left, blanks the line buffer; lines per
    // page 57 headed, 70 plain; no hook, not started; the date of today.
    void Reset(bool headed);
    void SetLinesPerPage(int n) { linesPerPage_ = n; }
    int linesPerPage() const { return linesPerPage_; }

    // Header fields; each is cut to its room.
    void SetTitle(std::u16string_view t) { title_ = Cut(t, kTitleRoom); }
    void SetHeading(std::u16string_view t) { heading_ = Cut(t, kHeadingRoom); }
    void SetSubHeadings(std::u16string_view a, std::u16string_view b) {
        sub1_ = Cut(a, kHeadingRoom);
        sub2_ = Cut(b, kHeadingRoom);
    }
    void SetDate(std::u16string_view t) { date_ = Cut(t, kDateRoom); }
    void SetPathText(std::u16string_view t) { pathText_ = Cut(t, kHeadingRoom); }
    void SetCompany(std::u16string_view t) { company_ = Cut(t, kHeadingRoom); }
    void SetAfterHeader(std::function<void()> hook) { hook_ = std::move(hook); }
    const std::u16string& date() const { return date_; }

    // Copies text into the line buffer from the 1-based column on, as far as
    // the buffer reaches.
    void PutText(std::u16string_view text, int column);
    // n >= 100: a new page and nothing else. Otherwise a new page when the
    // current one is full, then n line feeds (each on a page with room),
    // then the line buffer with trailing blanks cut; the buffer is blanked.
    void PrintLine(int n);
    void NewPage();
    // Closes the file; 0, or 1 when a write or the close failed.
    int Close();

    int page() const { return page_; }
    int linesLeft() const { return linesLeft_; }

    // The day as the page header shows it: "%02d-%s-%02d" (day, month name,
    // two-digit year).
    static std::u16string DateText(int day, int month, int year);

private:
    static std::u16string Cut(std::u16string_view t, size_t room) {
        return std::u16string(t.substr(0, std::min(t.size(), room)));
    }
    void Put(std::u16string_view text, int column);
    void WriteLine();
    void Write(std::u16string_view text);

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::u16string title_, heading_, sub1_, sub2_, date_, pathText_, company_;
    int linesLeft_ = 0;
    int page_ = 0;
    std::u16string line_;
    int linesPerPage_ = kHeadedLinesPerPage;
    bool headed_ = true;
    std::function<void()> hook_;
    bool started_ = false;
    int width_ = 80;
};

// What the listing file shows besides the listing text.
struct ListingFrame {
    std::u16string tempPath;       // where the file is written
    std::u16string listingPath;    // its first 80 characters head each page
    std::u16string heading;        // "Adjustment of Cadastral Parcels"
    std::u16string title;          // the program's title
    std::u16string company;
    int linesPerPage = 57;
    int listingLevel = 1;
};

// Writes the listing file: the messages, one a line, an empty line, then the
// listing text (a line feed ends a line, a form feed starts a page, a line
// reaching 133 characters is printed at once). Nothing is written when the
// listing level is below 0. 0, or 1 when nothing was written or a write
// failed (the partial file is then removed).
int WriteListingFile(const ListingFrame& frame, const std::vector<std::u16string>& messages,
                     std::u16string_view listing);

// The same for a job: to its options' ListingTempPath, headed with
// ListingPath, the company name and the string table's heading (22) and
// title (23), its message list first; the options' LinesPerPage and
// ListingLevel. 1 as above, and for a job without options.
int WriteListingFile(const CadastralJob* job, std::u16string_view listing);

}  // namespace cadastral::adjust
