// Repeated groups and the keyboard walk through the content window: 100
// ADD and 100 REMOVE clicks on a group of 1,000 and of 10,000 entries
// against as many plain insertions into and deletions from a combo box of
// that many lines, and Tab pressed through 2,000 text boxes against the
// focus moved through the same windows directly, both through the window
// layer in this process (ratios reported; the group's time grows at most
// 12 times from 1,000 to 10,000 entries). Both sides' work is checked: the
// lines, entries and XML elements after the clicks, every focus stop. The
// best of alternated rounds; the peak memory of each side.
//
//   forms_groups_bench [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Peak.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/form.h"
#include "platform/ui/input.h"
#include "platform/ui/test/session.h"

namespace {

using namespace forms;
using Clock = std::chrono::steady_clock;

// The records and tags use this spelling, while the XML queries name the same elements as /r/grp.
constexpr char16_t kGroup[] = u"/#document/r/grp";
// As many entries are removed as were added, so a group or list must end with the n lines it began
// with.
constexpr int kClicks = 100;
constexpr int kControls = 2000;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::u16string Number(std::size_t n) {
    const std::string s = std::to_string(n);
    return {s.begin(), s.end()};
}

// Builds a new entry and a new NodeInfo per call, so setting a value or node in one entry leaves
// the others alone. nChild is set by hand to match the single node.
std::shared_ptr<xmlInstance> Entry() {
    auto e = std::make_shared<xmlInstance>();
    e->nFlags = kInstanceGroupEntry;
    e->szKey = u"v";
    auto n = std::make_shared<NodeInfo>();
    n->szName = u"v";
    n->szParents = u"/#document/r/grp/v";
    e->cNodes_.push_back(n);
    e->nChild = 1;
    return e;
}

// A numbered group of n entries with its selector and buttons.
struct Group {
    clssGlobals_ settings;
    xmlWin w;
    Control* selector = nullptr;
    Control* add = nullptr;
    Control* remove = nullptr;

    explicit Group(std::size_t n) {
        settings.colSP = std::make_shared<TextCollection>();
        settings.colGrps_xad = std::make_shared<clsGrpNames>();
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        settings.xml = dom::NewDocument();
        std::u16string xml = u"<r>";
        for (std::size_t i = 0; i < n; ++i) xml += u"<grp><v>" + Number(i) + u"</v></grp>";
        dom::LoadText(settings.xml, xml + u"</r>");
        // This collection gets one blank entry for the group's path, while colGrps_xml gets one
        // filled entry per <v> found.
        settings.colGrps_xad->addNode(kGroup, Entry());
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        dom::Select(settings.xml, u"/r/grp/v", found);
        // The second bound guards the indexing if the query finds fewer elements than were
        // written; the shortfall then shows up in the Entries check.
        for (std::size_t i = 0; i < n && i < found.size(); ++i) {
            auto e = Entry();
            e->cNodes_[0]->szValue = Number(i);
            // Points at the text node inside <v>, so the value and its place in the XML belong to
            // the same entry.
            e->cNodes_[0]->xmlNode_ = dom::FirstChildOf(found[i]);
            settings.colGrps_xml->addNode(kGroup, e);
        }
        w.setSettings(&settings);
        // The selector has to exist before the buttons, because their tags carry its window
        // handle. Its labels count from 1 while list indexes count from 0: index 0 reads "grp: 1".
        selector = &w.AddControl(u"ctrl_cb_ns", 1, MakeValueTag({.name = u"grp", .path = kGroup, .group = 10}));
        for (std::size_t i = 0; i < n; ++i) selector->AddItem(u"grp: " + Number(i + 1));
        add = &w.AddControl(u"ctrl_btn", 1, MakeGroupButtonTag(selector->hWnd(), 0, kGroup, true));
        remove = &w.AddControl(u"ctrl_btn", 2, MakeGroupButtonTag(selector->hWnd(), 0, kGroup, false));
        w.Window().Show();
    }
    // A path without a group counts as 0, which fails the comparison with n instead of reading
    // through a null pointer.
    std::size_t Entries() {
        std::shared_ptr<clsColNames> g;
        settings.colGrps_xml->getColGrp(kGroup, g);
        return g ? g->getColxmlInst().size() : 0;
    }
    std::size_t Elements() {
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        dom::Select(settings.xml, u"/r/grp", found);
        return found.size();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    bool ok = true;
    ui::test::Session session;

    std::printf("%-8s %12s %12s %7s\n", "entries", "group ms", "list ms", "ratio");
    double group1k = 0, group10k = 0, groupPeak = 0, listPeak = 0;
    for (std::size_t n : {std::size_t{1000}, std::size_t{10000}}) {
        // The larger size gets fewer rounds, as building 10,000 entries anew for each round costs
        // much more than the clicks' setup at 1,000.
        const int rounds = n == 1000 ? (quick ? 3 : 9) : (quick ? 2 : 3);
        double grouped = 1e300, listed = 1e300;
        for (int r = 0; r < rounds; ++r) {
            {
                // Built before the peak is reset and the clock started, so filling the group is
                // outside the measured time. A new group per round also means that no round starts
                // from lines another has changed.
                Group g(n);
                quillon_bench::ResetPeak();
                const auto t0 = Clock::now();
                // Calls the window's click handling directly, so no button message is part of this
                // time.
                for (int i = 0; i < kClicks; ++i) g.w.CompanionClick(*g.add);
                for (int i = 0; i < kClicks; ++i) {
                    // Picks the middle of the lines left. With n = 1000 there are 1,100 lines
                    // after the adds: the first removal takes index 550, and the last, with 1,001
                    // lines left, takes index 500. Removing from the middle leaves about half the
                    // lines behind the gap, unlike removing at the end.
                    g.selector->SetListIndex(static_cast<std::int32_t>((n + kClicks - i) / 2));
                    g.w.CompanionClick(*g.remove);
                }
                grouped = std::min(grouped, Ms(t0));
                groupPeak = std::max(groupPeak, quillon_bench::PeakMiB());
                const auto lines = static_cast<std::size_t>(g.selector->ListCount());
                // The three counts come from the combo box, the entry collection and the XML
                // document, so a click that updated one but not another is caught. This runs after
                // the time and peak have been taken.
                if (lines != n || g.Entries() != n || g.Elements() != n) {
                    std::fprintf(stderr, "%zu entries: %zu lines, %zu entries, %zu elements after the clicks\n", n,
                                 lines, g.Entries(), g.Elements());
                    ok = false;
                }
            }
            {
                Form form(u"frmBench", u"Lists", 9000, 6000);
                ControlDesc desc;
                desc.kind = ControlKind::ComboBox;
                desc.name = u"cmb";
                Control& list = form.Add(desc);
                for (std::size_t i = 0; i < n; ++i) list.AddItem(u"grp: " + Number(i + 1));
                quillon_bench::ResetPeak();
                const auto t0 = Clock::now();
                // Labels carry on from the filled list: with n = 1000 they run from "grp: 1001" to
                // "grp: 1100".
                for (int i = 0; i < kClicks; ++i) list.AddItem(u"grp: " + Number(n + i + 1));
                // Uses the same index sequence as the group's removals, so both sides delete at
                // the same positions.
                for (int i = 0; i < kClicks; ++i) list.RemoveItem(static_cast<std::int32_t>((n + kClicks - i) / 2));
                listed = std::min(listed, Ms(t0));
                listPeak = std::max(listPeak, quillon_bench::PeakMiB());
                if (static_cast<std::size_t>(list.ListCount()) != n) {
                    std::fprintf(stderr, "%zu lines: the list holds %d after the edits\n", n, list.ListCount());
                    ok = false;
                }
            }
        }
        std::printf("%-8zu %12.3f %12.3f %7.2f\n", n, grouped, listed, grouped / listed);
        (n == 1000 ? group1k : group10k) = grouped;
    }
    // Ten times the entries with time in proportion gives 10, so the limit of 12 leaves some room
    // for noise but not for quadratic cost, which would near 100. For example, 2 ms growing to 21
    // ms gives 10.5 and passes.
    const double growth = group10k / group1k;
    std::printf("growth 1,000 -> 10,000 entries: %.2f (at most 12)\n", growth);
    std::printf("peak memory: groups %.1f MiB, plain lists %.1f MiB\n", groupPeak, listPeak);
    if (growth > 12.0) {
        std::fprintf(stderr, "the group's clicks grow %.2f times (at most 12)\n", growth);
        ok = false;
    }

    // The Tab walk: every press must stop on the next box.
    {
        clssGlobals_ settings;
        xmlWin w;
        w.setSettings(&settings);
        std::vector<Control*> boxes;
        for (int i = 1; i <= kControls; ++i) {
            // The boxes share one name and path and differ in their index and window, so focus is
            // checked by window handle.
            Control& c = w.AddControl(u"ctrl_txt", i, MakeValueTag({.name = u"t", .path = u"/#document/r/t"}));
            // Tops repeat every 40 boxes: box 1 is at 300, box 39 at 11,700 and box 40 back at 0.
            // Order by position thus differs from order of creation, and the walk expects the
            // order of creation.
            c.SetTop(static_cast<float>(i % 40) * 300.0f);
            boxes.push_back(&c);
        }
        w.Window().Show();
        const int rounds = quick ? 1 : 3;
        double walked = 1e300, moved = 1e300, walkPeak = 0, movePeak = 0;
        for (int r = 0; r < rounds; ++r) {
            // Both loops start from the first box with the queue drained, so neither pays for the
            // other's leftover messages.
            boxes.front()->SetFocus();
            session.RunUntilIdle();
            int stops = 0;
            quillon_bench::ResetPeak();
            auto t0 = Clock::now();
            // Starting at 1 gives 1,999 moves for 2,000 boxes, so the walk ends on the last box
            // and doesn't need to wrap round.
            for (int i = 1; i < kControls; ++i) {
                w.TabKey(false);
                // The comparison adds 1 for a correct stop. The direct loop makes the same
                // GetFocus call, so the check weighs equally on both times.
                stops += GetFocus() == boxes[static_cast<std::size_t>(i)]->Window();
            }
            walked = std::min(walked, Ms(t0));
            walkPeak = std::max(walkPeak, quillon_bench::PeakMiB());
            boxes.front()->SetFocus();
            session.RunUntilIdle();
            int direct = 0;
            quillon_bench::ResetPeak();
            t0 = Clock::now();
            for (int i = 1; i < kControls; ++i) {
                boxes[static_cast<std::size_t>(i)]->SetFocus();
                direct += GetFocus() == boxes[static_cast<std::size_t>(i)]->Window();
            }
            moved = std::min(moved, Ms(t0));
            movePeak = std::max(movePeak, quillon_bench::PeakMiB());
            // The direct moves are held to the same count, which shows that the windows could take
            // the focus at all.
            if (stops != kControls - 1 || direct != kControls - 1) {
                std::fprintf(stderr, "Tab stopped on the next box %d times, the direct moves %d (of %d)\n", stops,
                             direct, kControls - 1);
                ok = false;
            }
        }
        std::printf("Tab walk over %d controls: %.3f ms, direct focus moves %.3f ms, ratio %.2f\n", kControls, walked,
                    moved, walked / moved);
        std::printf("peak memory: Tab walk %.1f MiB, focus moves %.1f MiB\n", walkPeak, movePeak);
    }
    // The ratios to the plain list and to the direct moves are printed without a limit; the growth
    // limit and the work checks decide the result.
    return ok ? 0 : 1;
}
