// Building and showing generated dialogs of 100, 500 and 2,000 records
// (one labelled text box each, one column, the frame sized around them)
// against a flat loop that loads the same labels and text boxes with the
// same texts and places on a plain form in the same process (limit 4x at
// 2,000), and the whole show, OK and updated XML road against the build
// and show alone (ratio reported).
//
//   forms_build_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kReps = 5;

// Widening char by char is enough here, since the decimal text of an int is pure ASCII.
std::u16string Number(int i) {
    const std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// Fills g with an input document and one entry of n records, each tied to its node in that
// document. For n = 2 the root r holds v0 with text 0 and v1 with text 1.
void MakeRecords(forms::clssGlobals_& g, int n) {
    using namespace forms;
    std::u16string xml = u"<r>";
    for (int i = 0; i < n; ++i) xml += u"<v" + Number(i) + u">" + Number(i) + u"</v" + Number(i) + u">";
    xml += u"</r>";
    g.xml = dom::NewDocument();
    dom::LoadText(g.xml, xml);
    g.colSP = std::make_shared<TextCollection>();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    auto entry = std::make_shared<xmlInstance>();
    // The text has no whitespace between elements, so the root's children are just the n values
    // and elements[i] belongs to record i.
    const std::vector<_com_ptr_t<IXMLDOMNode>> elements = dom::ChildrenOf(dom::FirstChildOf(g.xml));
    for (int i = 0; i < n; ++i) {
        auto node = std::make_shared<NodeInfo>();
        node->szName = u"v" + Number(i);
        node->szValue = Number(i);
        node->szParents = u"/#document/r/v" + Number(i);
        // The record keeps the text node inside the element, not the element itself. Number never
        // gives an empty string, so that child exists for i = 0 too.
        node->xmlNode_ = dom::FirstChildOf(elements[static_cast<std::size_t>(i)]);
        entry->cNodes_.push_back(node);
    }
    entry->nChild = n;
    g.colNodes_->push_back(entry);
}

struct Times {
    double build = 0, flat = 0, road = 0;
    bool agree = true;
};

// Runs the three sides one after another in each repetition and returns the median of each in
// seconds. A single failed check in any repetition clears agree for the whole size.
Times Measure(int n) {
    std::vector<double> build, flat, road;
    bool agree = true;
    auto definition = forms::dom::NewDocument();
    forms::dom::LoadText(definition, u"<f><xfd_header CAPTION='Bench'/></f>");
    for (int rep = 0; rep < kReps; ++rep) {
        {
            // Each dialog side gets fresh globals, because the road side edits a value and writes
            // output into them. The records are made before the clock starts.
            forms::clssGlobals_ g;
            MakeRecords(g, n);
            auto a = Clock::now();
            {
                forms::FormDialog d(g, {});
                d.Show(definition.GetInterfacePtr(), false);
                agree = agree && g.gnStatusCode == 0;
                // Read while d is still alive, so its destruction is not in the build figure.
                build.push_back(Since(a));
            }
        }
        {
            forms::clssGlobals_ g;
            MakeRecords(g, n);
            auto a = Clock::now();
            {
                forms::FormDialog d(g, {});
                d.Show(definition.GetInterfacePtr(), false);
                // Index 1 is the box of the first record, v0; the check below looks for the edit
                // under that name.
                d.Content().Window().Item(u"ctrl_txt", 1).SetText(u"edited");
                d.Command(u"OK");
                agree = agree && g.gszXMLOut.find(u"<v0>edited</v0>") != std::u16string::npos;
                road.push_back(Since(a));
            }
        }
        auto a = Clock::now();
        {
            forms::Form form(u"frmPlain", u"plain", 6000, 4000);
            forms::ControlDesc label;
            label.kind = forms::ControlKind::Label;
            label.name = u"lbl";
            label.array = true;
            form.Add(label);
            forms::ControlDesc text;
            text.name = u"txt";
            text.array = true;
            form.Add(text);
            for (int i = 0; i < n; ++i) {
                // Add made the array's first member, so loaded members are numbered from 1: record
                // 0 gets index 1.
                forms::Control& l = form.Load(u"lbl", i + 1);
                l.SetCaption(u"v" + Number(i) + u":");
                l.SetLeft(150);
                // Rows are 375 apart and boxes 300 high, leaving 75 between them. The last of
                // 2,000 rows has its top at 150 + 375 * 1999 = 749775, which a float still holds
                // exactly.
                l.SetTop(static_cast<float>(150 + 375 * i));
                l.SetVisible(true);
                forms::Control& t = form.Load(u"txt", i + 1);
                t.SetText(Number(i));
                t.SetLeft(900);
                t.SetTop(static_cast<float>(150 + 375 * i));
                t.SetWidth(2250);
                t.SetHeight(300);
                t.SetVisible(true);
            }
            form.Show();
        }
        flat.push_back(Since(a));
    }
    return {quillon_bench::Median(build), quillon_bench::Median(flat), quillon_bench::Median(road), agree};
}

}  // namespace

int main() {
    bool ok = true;
    for (int n : {100, 500, 2000}) {
        const Times t = Measure(n);
        // A zero divisor yields 0 instead of a division by zero.
        const double ratio = t.flat > 0 ? t.build / t.flat : 0;
        const double road = t.build > 0 ? t.road / t.build : 0;
        std::printf("%5d records: build and show %.1f ms, flat loop %.1f ms: ratio %.2f%s; show, OK and updated XML "
                    "%.1f ms: %.2f of the build%s\n",
                    n, t.build * 1e3, t.flat * 1e3, ratio, n == 2000 ? " (limit 4)" : "", t.road * 1e3, road,
                    t.agree ? "" : " (RESULTS DIFFER)");
        // Agreement counts at every size, the ratio only at 2,000: a ratio of 5 at 100 records is
        // printed but does not fail the run.
        ok = ok && t.agree && (n != 2000 || ratio <= 4.0);
    }
    return ok ? 0 : 1;
}
