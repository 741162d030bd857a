// One control event (a click on a check box, through the window layer to
// the content window's controls) through a form definition's script (a new
// script control and "ptq" per call, as the host makes them) against the
// same click with a definition without a Script element (limit 20x); and a value
// read through the script object's getValueOf against the same text read
// on the forms run time's control (limit 5x). Medians of repeated rounds.
//
//   forms_script_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "forms/engine/Dom.h"
#include "forms/engine/ScriptEvents.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/pump.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Each round times 200 clicks or 20,000 reads as one block and divides by the count, so a sample
// is a mean in seconds. The odd number of rounds gives the medians a single middle sample.
constexpr int kEvents = 200, kReads = 20000, kRounds = 7;

// The handler's name joins the control's name "flag" to the event. The note holds "a value of the
// note", not "veto", so the Else branch runs and the function returns 0; a click's cost therefore
// includes one getValueOf call.
constexpr char16_t kScripted[] =
    u"<XFDef><Header/><Script language=\"VBScript\">Function flag_OnClick()\n"
    u"  If ptq.getValueOf(\"@note\") = \"veto\" Then flag_OnClick = 1 Else flag_OnClick = 0\n"
    u"End Function\n</Script></XFDef>";
constexpr char16_t kPlain[] = u"<XFDef><Header/></XFDef>";

// The content window is given a pointer to settings, and the event sink captures this, so a Bench
// must stay where it was built. Members are destroyed in reverse order, which keeps settings alive
// until content is gone.
struct Bench {
    forms::clssGlobals_ settings;
    forms::xmlWin content;
    forms::Control* note = nullptr;
    forms::Control* flag = nullptr;
    forms::ScriptHost* host = nullptr;  // the one the clicks go to
    // Gathered with &=, so a single false result from RaiseControlEvent stays until the final
    // check.
    bool notified = true;

    Bench() {
        using namespace forms;
        settings.gclsID = std::make_shared<clsID>();
        settings.colSP = std::make_shared<TextCollection>();
        content.setSettings(&settings);
        ValueTag t;
        t.name = u"note";
        t.path = u"/#document/r/note";
        note = &content.AddControl(u"ctrl_txt", 1, MakeValueTag(t));
        note->SetText(u"a value of the note");
        auto info = std::make_shared<clsIDInfo>();
        info->hCtrlWnd = note->hWnd();
        info->ctrlType_ = kIdTextBox;
        info->ctrl_ = note->weak_from_this();
        settings.gclsID->AddID(u"note", info);
        ValueTag f;
        f.name = u"flag";
        f.path = u"/#document/r/flag";
        flag = &content.AddControl(u"ctrl_chk", 1, MakeValueTag(f));
        flag->SetTop(600);
        auto check = std::make_shared<clsIDInfo>();
        check->hCtrlWnd = flag->hWnd();
        check->ctrlType_ = kIdCheckBox;
        check->ctrl_ = flag->weak_from_this();
        settings.gclsID->AddID(u"flag", check);
        content.Window().Show();
        // With host null, or for an event other than Click, the sink does nothing. That lets main
        // choose the definition under test by setting one pointer, with the same window and
        // controls on both sides.
        content.Window().SetEventSink([this](EventArgs& args) {
            if (host && args.event == Event::Click) notified &= RaiseControlEvent(*host, args);
        });
    }
    // SendMessageW returns after the window has handled the click, so the timed loop needs no
    // message pump.
    void Click() { SendMessageW(flag->Window(), BM_CLICK, 0, 0); }
    ~Bench() {
        // The sink is taken off first, because unloading may raise events and the lambda refers to
        // this object.
        content.Window().SetEventSink(nullptr);
        if (content.Window().Loaded()) content.extrnUnload();
    }
    // The returned host points into this Bench and must not outlive it. Its definition document is
    // its own, so the scripted and plain hosts share settings and content but not the definition.
    forms::ScriptHost Host(const char16_t* definition) {
        forms::ScriptHost host;
        host.site.settings = &settings;
        host.site.content = &content;
        host.definition = forms::dom::NewDocument();
        forms::dom::LoadText(host.definition, definition);
        return host;
    }
};

}  // namespace

int main() {
    Bench b;
    forms::ScriptHost scripted = b.Host(kScripted), plain = b.Host(kPlain);
    std::vector<double> withScript, without, wrapped, direct;
    bool agree = true;
    std::size_t sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t = Clock::now();
        b.host = &scripted;
        for (int i = 0; i < kEvents; ++i) b.Click();
        withScript.push_back(Since(t) / kEvents);
        b.host = &plain;
        t = Clock::now();
        for (int i = 0; i < kEvents; ++i) b.Click();
        without.push_back(Since(t) / kEvents);
        // Both hosts are destroyed before b, having been declared after it, so b must not keep a
        // pointer to either.
        b.host = nullptr;

        // Created before the clock starts and used for the whole read loop, so its construction is
        // not part of the read time. It is given back through Release, not delete.
        forms::SharedClass* ptq = new forms::SharedClass(scripted.site);
        std::u16string value, error;
        t = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            ptq->getValueOf(u"@note", false, value, error);
            sink += value.size();
        }
        wrapped.push_back(Since(t) / kReads);
        // The value left by the last read is compared with the control's own text, outside both
        // timed loops.
        agree &= value == b.note->Text();
        ptq->Release();
        t = Clock::now();
        for (int i = 0; i < kReads; ++i) sink += b.note->Text().size();
        direct.push_back(Since(t) / kReads);
    }
    // The sum of text lengths gives the reads a visible use, so they can't be dropped as dead
    // work.
    agree &= b.notified && b.settings.gnStatusCode == 0 && sink > 0;
    const double e1 = quillon_bench::Median(withScript), e0 = quillon_bench::Median(without);
    const double r1 = quillon_bench::Median(wrapped), r0 = quillon_bench::Median(direct);
    // Ratios compare medians: 50 us against 4 us gives 12.5, within 20. A baseline of zero yields
    // 0 instead of a division by zero.
    const double eventRatio = e0 > 0 ? e1 / e0 : 0, readRatio = r0 > 0 ? r1 / r0 : 0;
    std::printf("control event through a script: %.1f us against %.1f us without a Script element: ratio %.2f "
                "(limit 20)%s\n",
                e1 * 1e6, e0 * 1e6, eventRatio, agree ? "" : " (RESULTS DIFFER)");
    std::printf("getValueOf of a text box: %.3f us against %.3f us reading its text: ratio %.2f (limit 5)\n", r1 * 1e6,
                r0 * 1e6, readRatio);
    return agree && eventRatio <= 20.0 && readRatio <= 5.0 ? 0 : 1;
}
