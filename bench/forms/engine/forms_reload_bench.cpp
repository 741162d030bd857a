// A dynamic reload of a 500-element dialog (an If include's switch to
// other definition files of the same size: the entered values written into
// a copy of the input, both definitions read, the input completed, the
// dialog built again and the copy adopted) against the dialog's first build
// (the definition files and input read, the dialog built and shown), limit
// 1.5x. Both sides are checked: every text box is there with its value, and
// after the reload the value entered before it. Each side runs in a child
// process of its own for its peak memory.
//
//   forms_reload_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/InChild.h"
#include "bench/support/Median.h"
#include "forms/engine/DefinitionSwitch.h"
#include "forms/engine/Definitions.h"
#include "forms/engine/XFDef.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/forms/form.h"
#include "platform/win32/paths.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kElements = 500;
constexpr int kReps = 9;
std::string g_root;  // the definition root, a host path

std::u16string Win(const std::string& name) { return win32::FromHostPath(g_root + "/" + name); }

void Write(const std::string& name, const std::string& text) { std::ofstream(g_root + "/" + name) << text; }

// Attribute and form definitions of kElements text values; a's include of
// KIND A switches to b.
void WriteDefinitions() {
    std::string elements, values;
    for (int i = 0; i < kElements; ++i) {
        const std::string n = "e" + std::to_string(i);
        elements += "<" + n + "/>";
        values += "<" + n + ">v" + std::to_string(i) + "</" + n + ">";
    }
    const std::string ifs = "<X_DEF><If ID='KIND' VALUE='A'><XAD_PATH>b.xad</XAD_PATH><XFD_PATH>b.xfd</XFD_PATH>"
                            "<XFD_XPATH>/F</XFD_XPATH></If></X_DEF>";
    for (const char* side : {"a", "b"}) {
        Write(std::string(side) + ".xad", "<order><kind/>" + elements + ifs + "</order>");
        Write(std::string(side) + ".xfd", "<F><xfd_header CAPTION='" + std::string(side) + "'/>" + elements + "</F>");
    }
    Write("in.xml", "<order><kind>A</kind>" + values + "</order>");
}

struct Timing {
    double seconds = 0;
    bool checked = false;
};

// Every text box of the shown dialog with its value; the first one holds
// `first`.
bool Check(forms::XFDef& x, const std::u16string& first) {
    forms::xmlWin* content = x.ContentWindow();
    if (!content || x.StatusId() != 0) return false;
    forms::Form& w = content->Window();
    const std::vector<std::int32_t> boxes = w.Indexes(u"ctrl_txt");
    if (static_cast<int>(boxes.size()) != kElements + 1) return false;  // and member 0
    int matched = 0;
    for (std::int32_t k : boxes) {
        const std::u16string text = w.Item(u"ctrl_txt", k).Text();
        if (text == first) ++matched;
        else if (text.size() > 1 && text[0] == u'v') ++matched;
    }
    return matched == kElements;
}

void Load(forms::XFDef& x) {
    forms::DefinitionPlaces places;
    places.root = win32::FromHostPath(g_root);
    x.SetDefinitionPlaces(places);
    x.SetModeless(true);
    x.SetSaveOnOK(false);
    x.SetXADef(Win("a.xad"));
    x.SetXFDef(Win("a.xfd"));
    x.SetInputXml(Win("in.xml"));
}

forms::Control* FirstValueBox(forms::XFDef& x) {
    forms::Form& w = x.ContentWindow()->Window();
    for (std::int32_t k : w.Indexes(u"ctrl_txt")) {
        forms::Control& c = w.Item(u"ctrl_txt", k);
        if (c.Text() == u"v0") return &c;
    }
    return nullptr;
}

Timing FirstBuild() {
    std::vector<double> t;
    bool checked = true;
    for (int rep = 0; rep < kReps; ++rep) {
        forms::XFDef x;
        const auto a = Clock::now();
        Load(x);
        x.show();
        t.push_back(Since(a));
        checked = checked && Check(x, u"v0");
        x.DisposeDialog();
    }
    return {quillon_bench::Median(t), checked};
}

Timing Reload() {
    std::vector<double> t;
    bool checked = true;
    for (int rep = 0; rep < kReps; ++rep) {
        forms::XFDef x;
        Load(x);
        x.show();
        forms::Control* box = x.ContentWindow() ? FirstValueBox(x) : nullptr;
        if (!box) return {};
        box->SetText(u"entered");
        const auto a = Clock::now();
        forms::SwitchWindow window;
        window.writeValues = [&x] { x.ContentWindow()->setUpdates(); };
        window.close = [] {};
        bool ok = forms::ApplyIfInclude(x, forms::IfInclude{u"b.xad", u"b.xfd", u"/F"}, u"KIND", 0, window);
        // The frame's end runs the switch: the new dialog is built.
        x.DisposeDialog();
        ok = ok && x.ContentWindow() != nullptr && !x.ReloadDialog();
        t.push_back(Since(a));
        checked = checked && ok && Check(x, u"entered") && x.FrameWrapper() &&
                  x.FrameWrapper()->form().Caption() == u"b";
        x.DisposeDialog();
    }
    return {quillon_bench::Median(t), checked};
}

}  // namespace

int main() {
    char scratch[] = "/tmp/forms-reload-bench-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    g_root = scratch;
    WriteDefinitions();
    // The sides take turns, three rounds, so a change of the machine's load
    // falls on both; each keeps its best median.
    auto first = quillon_bench::InChild(&FirstBuild);
    auto reload = quillon_bench::InChild(&Reload);
    for (int round = 1; round < 3; ++round) {
        const auto f = quillon_bench::InChild(&FirstBuild);
        const auto r = quillon_bench::InChild(&Reload);
        first.ran = first.ran && f.ran;
        first.result.checked = first.result.checked && f.result.checked;
        first.result.seconds = std::min(first.result.seconds, f.result.seconds);
        first.peakMiB = std::max(first.peakMiB, f.peakMiB);
        reload.ran = reload.ran && r.ran;
        reload.result.checked = reload.result.checked && r.result.checked;
        reload.result.seconds = std::min(reload.result.seconds, r.result.seconds);
        reload.peakMiB = std::max(reload.peakMiB, r.peakMiB);
    }
    for (const char* f : {"a.xad", "a.xfd", "b.xad", "b.xfd", "in.xml"}) std::remove((g_root + "/" + f).c_str());
    rmdir(scratch);
    const bool ok = first.ran && reload.ran && first.result.checked && reload.result.checked;
    const double ratio = reload.result.seconds / first.result.seconds;
    std::printf("%d elements: %s\n", kElements, ok ? "both sides checked" : "A SIDE FAILED ITS CHECK");
    std::printf("  first build %8.2f ms (peak %6.1f MiB)  reload %8.2f ms (peak %6.1f MiB)  ratio %.2fx %s\n",
                first.result.seconds * 1e3, first.peakMiB, reload.result.seconds * 1e3, reload.peakMiB, ratio,
                ratio <= 1.5 ? "(<= 1.5x)" : "(OVER 1.5x)");
    return ok && ratio <= 1.5 ? 0 : 1;
}
