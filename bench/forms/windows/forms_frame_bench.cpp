// A content window of 1,000 text boxes and 200 combo boxes over their value
// records: loaded from the records (ShowGroupEntry), every text edited
// through the value store (Change, check, store) and committed into the
// working XML and its text, against a loop that shows the same kinds of
// controls on a plain form and sets and reads the same texts (limit 3x; the
// committed XML must hold every edited text). Then the time to idle after
// each of 500 keystrokes into a content window's text box against the same
// keystroke into a plain edit window: medians and 99th percentiles.
//
//   forms_frame_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kTexts = 1000, kCombos = 200, kReps = 5, kKeys = 500;

// Returns once the queue is empty instead of waiting for a message. TranslateMessage posts the
// character message for a key press, and a later turn of the same loop picks it up.
void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Copying char by char into UTF-16 is enough here because the digits and the minus sign are ASCII.
std::u16string Number(int i) {
    const std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// Takes its samples by value, since sorting must not reorder the caller's. With 500 samples and p
// = 0.99 the index is 495, the 496th smallest; p = 1 would give 500 and is held at 499.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The records and the working XML of a dialog of kTexts + kCombos values.
void MakeRecords(forms::clssGlobals_& g) {
    using namespace forms;
    std::u16string xml = u"<r>";
    // Value i sits in its own element, so i = 7 gives <v7>7</v7>. Numbers 0 to 999 belong to the
    // text boxes and 1000 to 1199 to the combo boxes.
    for (int i = 0; i < kTexts + kCombos; ++i) xml += u"<v" + Number(i) + u">" + Number(i) + u"</v" + Number(i) + u">";
    xml += u"</r>";
    g.xml = dom::NewDocument();
    dom::LoadText(g.xml, xml);
    g.colNodes_ = std::make_shared<InstanceCollection>();
    auto entry = std::make_shared<xmlInstance>();
    // The loop below pairs elements[i] with record i, so it relies on the children of <r> coming
    // in document order.
    const std::vector<_com_ptr_t<IXMLDOMNode>> elements = dom::ChildrenOf(dom::FirstChildOf(g.xml));
    for (int i = 0; i < kTexts + kCombos; ++i) {
        auto n = std::make_shared<NodeInfo>();
        n->szName = u"v" + Number(i);
        n->szValue = Number(i);
        n->szParents = u"/#document/r/v" + Number(i);
        // The record points at the text node inside the element, not at the element itself, which
        // is why the XML gives each element some text from the start.
        n->xmlNode_ = dom::FirstChildOf(elements[static_cast<std::size_t>(i)]);
        entry->cNodes_.push_back(n);
    }
    // The count is kept apart from cNodes_ and must be set to match it by hand.
    entry->nChild = kTexts + kCombos;
    g.colNodes_->push_back(entry);
}

// Name and path must be spelled exactly as MakeRecords spells them, as they are what a control and
// its record have in common.
std::u16string TagOf(int i) {
    forms::ValueTag t;
    t.name = u"v" + Number(i);
    t.path = u"/#document/r/v" + Number(i);
    return forms::MakeValueTag(t);
}

// Both times are medians in seconds; main turns them into milliseconds for printing.
struct Pair {
    double engine = 0, direct = 0;
    bool agree = true;
};

// Each repetition builds fresh records, window and form, so edits from one don't reach the next.
// The two sides take turns within a repetition, which spreads a change in machine load over both.
Pair LoadEditCommit() {
    std::vector<double> et, dt;
    bool agree = true;
    for (int rep = 0; rep < kReps; ++rep) {
        forms::clssGlobals_ g;
        MakeRecords(g);
        auto a = Clock::now();
        {
            forms::xmlWin win;
            win.setSettings(&g);
            // Refuses empty text; the edits "e0" to "e999" pass it.
            win.check = [](forms::Control&, const std::u16string& v, bool) { return !v.empty(); };
            std::vector<forms::Control*> texts, combos;
            for (int i = 0; i < kTexts; ++i) texts.push_back(&win.AddControl(u"ctrl_txt", i + 1, TagOf(i)));
            for (int i = 0; i < kCombos; ++i) {
                forms::Control& c = win.AddControl(u"ctrl_cb_ns", i + 1, TagOf(kTexts + i));
                for (int k = 0; k < 5; ++k) c.AddItem(Number(kTexts + i + k));
                combos.push_back(&c);
            }
            // The flag is up just while the records are shown and is lowered before the edits, so
            // the edits run as changes from outside.
            g.g_IsIntrnChange = true;
            forms::ShowGroupEntry(win.Window(), 1, false, u"", g, win.Items(), false);
            g.g_IsIntrnChange = false;
            for (int i = 0; i < kTexts; ++i) texts[static_cast<std::size_t>(i)]->SetText(u"e" + Number(i));
            win.setUpdates();
            const std::u16string& out = g.gszXMLOut;
            // Read after setUpdates, which has to run first for the edits to be in the text. The
            // first and last text boxes stand for the thousand, and a failure in an earlier
            // repetition is kept.
            agree = agree && out.find(u"<v0>e0</v0>") != std::u16string::npos &&
                    out.find(u"<v999>e999</v999>") != std::u16string::npos &&
                    combos.back()->ListIndex() == 0;
            win.extrnUnload();
        }
        // Taken after the block closes, so unloading and destroying the window count too; the
        // plain form is timed the same way.
        et.push_back(Since(a));

        a = Clock::now();
        {
            forms::Form form(u"frmPlain", u"plain", 6000, 4000);
            forms::ControlDesc t;
            t.name = u"txt";
            t.array = true;
            form.Add(t);
            forms::ControlDesc c;
            c.kind = forms::ControlKind::ComboBox;
            c.name = u"cb";
            c.array = true;
            form.Add(c);
            std::size_t read = 0;
            for (int i = 0; i < kTexts; ++i) {
                forms::Control& x = form.Load(u"txt", i + 1);
                x.SetVisible(true);
                // Two texts are set per box to match the other side, where a box is first loaded
                // from its record and then edited.
                x.SetText(Number(i));
                x.SetText(u"e" + Number(i));
                read += x.Text().size();
            }
            for (int i = 0; i < kCombos; ++i) {
                forms::Control& x = form.Load(u"cb", i + 1);
                x.SetVisible(true);
                for (int k = 0; k < 5; ++k) x.AddItem(Number(kTexts + i + k));
                x.SetListIndex(0);
                read += x.Text().size();
            }
            agree = agree && read > 0;
            form.Unload();
        }
        dt.push_back(Since(a));
    }
    return Pair{quillon_bench::Median(et), quillon_bench::Median(dt), agree};
}

void Keystrokes() {
    forms::clssGlobals_ g;
    MakeRecords(g);
    forms::xmlWin win;
    win.setSettings(&g);
    forms::Control& box = win.AddControl(u"ctrl_txt", 1, TagOf(0));
    win.Window().Show();
    // The key strokes name no window and go to the one with the focus. Pumping here clears what
    // showing and focusing left in the queue, so the first sample doesn't pay for it.
    box.SetFocus();
    Pump();
    std::vector<double> engine, plain;
    for (int i = 0; i < kKeys; ++i) {
        const auto a = Clock::now();
        ui::InputKeyStroke('A', 0);
        Pump();
        engine.push_back(Since(a));
    }
    // The test is "at least" because the record starts as "0" and may keep that character beside
    // the 500 typed ones.
    const bool stored = g.colNodes_->front()->cNodes_[0]->szValue.size() >= static_cast<std::size_t>(kKeys);
    win.extrnUnload();
    HWND top = CreateWindowExW(0, u"Static", u"plain", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    // ES_AUTOHSCROLL lets the text run past the 200-pixel width; without it the edit window would
    // stop taking characters at its right edge.
    HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 200, 20, top, nullptr,
                                nullptr, nullptr);
    SetFocus(edit);
    Pump();
    for (int i = 0; i < kKeys; ++i) {
        const auto a = Clock::now();
        ui::InputKeyStroke('A', 0);
        Pump();
        plain.push_back(Since(a));
    }
    // An exact count works here, since this edit window starts empty.
    const bool typed = GetWindowTextLengthW(edit) == kKeys;
    // Destroying the parent destroys the edit window with it.
    DestroyWindow(top);
    const double em = quillon_bench::Median(engine), pm = quillon_bench::Median(plain);
    const double e99 = Percentile(engine, 0.99), p99 = Percentile(plain, 0.99);
    std::printf("keystroke to idle: content window median %.1f us, p99 %.1f us; plain edit median %.1f us, p99 %.1f us;"
                " ratios %.2f (median), %.2f (p99)%s\n",
                em * 1e6, e99 * 1e6, pm * 1e6, p99 * 1e6, pm > 0 ? em / pm : 0, p99 > 0 ? e99 / p99 : 0,
                stored && typed ? "" : " (RESULTS DIFFER)");
}

}  // namespace

int main() {
    const Pair p = LoadEditCommit();
    const double ratio = p.direct > 0 ? p.engine / p.direct : 0;
    std::printf("load, edit, commit of %d text and %d combo boxes: %.1f ms against %.1f ms setting and reading them: "
                "ratio %.2f (limit 3)%s\n",
                kTexts, kCombos, p.engine * 1e3, p.direct * 1e3, ratio, p.agree ? "" : " (RESULTS DIFFER)");
    Keystrokes();
    // The exit code rests on the load, edit and commit result; the keystroke figures are printed
    // for reading.
    return p.agree && ratio <= 3.0 ? 0 : 1;
}
