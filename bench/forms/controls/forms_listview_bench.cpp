// The list-view control over one level of 10,000 and 100,000 rows (mixed
// case, equal names, six kinds): the sort of the row texts (icon groups, a
// stable folded sort) against std::stable_sort of the same texts by the
// same order in the same process (limit 2x), Init of the whole level
// (parse, rows, sort, list) beside it with its parse alone, and `LC_ALL=C.UTF-8 sort -f -s` over
// the same rows (each group's number before its row). Every side's result
// is checked against the others' before a figure counts; each side runs in
// a child process of its own for its peak memory.
//
//   forms_listview_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/support/InChild.h"
#include "bench/support/Median.h"
#include "forms/controls/ListView.h"
#include "forms/engine/Dom.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kReps = 3;
int g_rows = 0;
std::string g_scratch;

struct Entry {
    std::string name, size, kind, icon;
};

std::vector<Entry> Entries(int n) {
    std::mt19937 rng(173);
    const char* icons[] = {"fldr", "file", "pscatalog", "qzservice", "", "other"};
    std::vector<Entry> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name = "item" + std::to_string(rng() % static_cast<unsigned>(n / 4 + 1));
        for (char& c : name)
            if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back({name, std::to_string(rng() % 1000), rng() % 2 ? "doc" : "Doc", icons[rng() % 6]});
    }
    return out;
}

int IconNumber(const std::string& key) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (k == "FLDR") return 1;
    if (k == "PSCATALOG") return 4;
    if (k == "QZSERVICE") return 5;
    if (k.empty()) return 6;
    return 2;
}

// The row texts Init builds for the entries (fields Name, Size, Kind; the
// entries carry no Name, so the display name is followed by "").
std::vector<std::u16string> RowTexts(const std::vector<Entry>& entries) {
    std::vector<std::u16string> rows;
    rows.reserve(entries.size());
    for (const Entry& e : entries) {
        const std::string r = e.name + '\0' + e.size + '\0' + e.kind + '\0' + std::to_string(IconNumber(e.icon));
        rows.emplace_back(r.begin(), r.end());
    }
    return rows;
}

std::uint64_t Hash(const std::vector<std::u16string>& rows) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& r : rows) {
        for (char16_t c : r) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFFFF) * 1099511628211ull;
    }
    return h;
}

struct Timing {
    double seconds = 0;
    std::uint64_t hash = 0;
    std::uint64_t count = 0;
    double childPeakMiB = 0;  // the sort command's, for that side
};

Timing OursSort() {
    const std::vector<std::u16string> rows = RowTexts(Entries(g_rows));
    std::vector<double> t;
    Timing r;
    for (int k = 0; k < kReps; ++k) {
        std::vector<std::u16string> copy = rows;
        const auto a = Clock::now();
        forms::SortRowTexts(copy, 1);
        t.push_back(Since(a));
        r.hash = Hash(copy);
        r.count = copy.size();
    }
    r.seconds = quillon_bench::Median(t);
    return r;
}

// The same order by std::stable_sort: each row's group read once, then
// (group, text) pairs sorted and the texts moved back.
Timing AnchorSort() {
    const std::vector<std::u16string> rows = RowTexts(Entries(g_rows));
    std::vector<double> t;
    Timing r;
    for (int k = 0; k < kReps; ++k) {
        std::vector<std::u16string> copy = rows;
        const auto a = Clock::now();
        std::vector<std::pair<std::int32_t, std::u16string>> keyed;
        keyed.reserve(copy.size());
        for (auto& row : copy) keyed.emplace_back(forms::RowTextIcon(row), std::move(row));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            if (x.first != y.first) return x.first < y.first;
            return forms::CompareRowTexts(x.second, y.second) < 0;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) copy[i] = std::move(keyed[i].second);
        t.push_back(Since(a));
        r.hash = Hash(copy);
        r.count = copy.size();
    }
    r.seconds = quillon_bench::Median(t);
    return r;
}

std::u16string Definition(const std::vector<Entry>& entries) {
    std::string xml =
        "<root><xfd_header view_type=\"listview\"><list_fields><Name width=\"20\"/><Size width=\"6\"/>"
        "<Kind width=\"6\"/></list_fields><list_values>";
    for (const Entry& e : entries)
        xml += "<" + e.name + " icon=\"" + e.icon + "\" Size=\"" + e.size + "\" Kind=\"" + e.kind + "\"/>";
    xml += "</list_values></xfd_header></root>";
    return std::u16string(xml.begin(), xml.end());
}

// The parse of the same definition alone and the selection of its
// entries: the part of Init that is the document object model's.
Timing ParseOnly() {
    const std::u16string definition = Definition(Entries(g_rows));
    std::vector<double> t;
    Timing r;
    for (int k = 0; k < kReps; ++k) {
        auto doc = forms::dom::NewDocument();
        doc->put_async(VARIANT_FALSE);
        const auto a = Clock::now();
        const bool ok = forms::dom::LoadText(doc, definition);
        std::vector<_com_ptr_t<IXMLDOMNode>> entries;
        forms::dom::Select(doc, u"//root/xfd_header/list_values/*", entries);
        t.push_back(Since(a));
        r.count = ok && entries.size() == static_cast<std::size_t>(g_rows) ? 1 : 0;
    }
    r.seconds = quillon_bench::Median(t);
    return r;
}

Timing OursInit() {
    const std::u16string definition = Definition(Entries(g_rows));
    forms::Form form(u"host", u"host", 9000, 6000);
    std::vector<double> t;
    Timing r;
    for (int k = 0; k < kReps; ++k) {
        forms::ListView lv(form.Window(), 0, 0, 500, 300);
        lv.SetSortOrder(1);
        const auto a = Clock::now();
        const bool ok = lv.Init(definition, u"");
        t.push_back(Since(a));
        r.count = ok ? static_cast<std::uint64_t>(SendMessageW(lv.List(), LVM_GETITEMCOUNT, 0, 0)) : 0;
        r.hash = Hash(lv.RowTexts());
    }
    r.seconds = quillon_bench::Median(t);
    return r;
}

// sort -f -s over "group \x01 row" lines (NUL shown as \x01); the result,
// group numbers dropped, is hashed as row texts.
Timing SortCommand() {
    const std::vector<std::u16string> rows = RowTexts(Entries(g_rows));
    const std::string in = g_scratch + "/rows.txt", out = g_scratch + "/sorted.txt";
    {
        std::ofstream f(in, std::ios::binary);
        for (const auto& r : rows) {
            std::string line = std::to_string(forms::RowTextIcon(r)) + '\x01';
            for (char16_t c : r) line += c == 0 ? '\x01' : static_cast<char>(c);
            f << line << '\n';
        }
    }
    const std::string cmd = "LC_ALL=C.UTF-8 sort -f -s " + in + " > " + out;
    std::vector<double> t;
    for (int k = 0; k < kReps; ++k) {
        const auto a = Clock::now();
        if (std::system(cmd.c_str()) != 0) return {};
        t.push_back(Since(a));
    }
    Timing r;
    r.seconds = quillon_bench::Median(t);
    std::ifstream f(out, std::ios::binary);
    std::vector<std::u16string> sorted;
    for (std::string line; std::getline(f, line);) {
        line.erase(0, line.find('\x01') + 1);
        std::u16string u;
        for (char c : line) u += c == '\x01' ? u'\0' : static_cast<char16_t>(static_cast<unsigned char>(c));
        sorted.push_back(std::move(u));
    }
    r.hash = Hash(sorted);
    r.count = sorted.size();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    r.childPeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return r;
}

}  // namespace

int main() {
    char scratch[] = "/tmp/forms-listview-bench-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    g_scratch = scratch;
    bool allOk = true;
    for (int n : {10000, 100000}) {
        g_rows = n;
        const auto ours = quillon_bench::InChild(&OursSort);
        const auto anchor = quillon_bench::InChild(&AnchorSort);
        const auto init = quillon_bench::InChild(&OursInit);
        const auto cmd = quillon_bench::InChild(&SortCommand);
        const auto parse = quillon_bench::InChild(&ParseOnly);
        const auto N = static_cast<std::uint64_t>(n);
        const bool ok = ours.ran && anchor.ran && init.ran && cmd.ran && ours.result.count == N &&
                        anchor.result.count == N && init.result.count == N && cmd.result.count == N &&
                        ours.result.hash == anchor.result.hash && init.result.hash == ours.result.hash &&
                        cmd.result.hash == ours.result.hash;
        allOk = allOk && ok;
        const double sortRatio = ours.result.seconds / anchor.result.seconds;
        std::printf("%d rows: %s\n", n, ok ? "all sides agree" : "SIDES DIFFER");
        std::printf("  SortRowTexts %8.2f ms (peak %6.1f MiB)  std::stable_sort %8.2f ms (peak %6.1f MiB)  ratio %.2fx %s\n",
                    ours.result.seconds * 1e3, ours.peakMiB, anchor.result.seconds * 1e3, anchor.peakMiB, sortRatio,
                    sortRatio <= 2.0 ? "(<= 2x)" : "(OVER 2x)");
        std::printf("  Init         %8.2f ms (peak %6.1f MiB)  = %.2fx std::stable_sort\n", init.result.seconds * 1e3,
                    init.peakMiB, init.result.seconds / anchor.result.seconds);
        std::printf("  of which parse and select %8.2f ms (%s); the rest %.2fx std::stable_sort\n",
                    parse.result.seconds * 1e3, parse.ran && parse.result.count == 1 ? "parsed" : "NOT PARSED",
                    (init.result.seconds - parse.result.seconds) / anchor.result.seconds);
        std::printf("  sort -f -s   %8.2f ms (peak %6.1f MiB)  SortRowTexts/sort %.3fx  Init/sort %.2fx\n",
                    cmd.result.seconds * 1e3, cmd.result.childPeakMiB, ours.result.seconds / cmd.result.seconds,
                    init.result.seconds / cmd.result.seconds);
        allOk = allOk && sortRatio <= 2.0;
    }
    rmdir(scratch);
    return allOk ? 0 : 1;
}
