// The models and the completion of generated documents of 1k, 10k and 100k
// elements (a repeated group of entries), against parsing the same text
// with the DOM alone, and against the same walk done by xmllint and a short
// Python script over xml.etree. Each side's work is checked whole. Prints
// the times, their ratios and each side's peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/Peak.h"
#include "forms/engine/Completion.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A definition of one repeated entry and an input of `entries` entries.
std::u16string Input(int entries) {
    std::u16string xml = u"<Data><Title>t</Title>";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        xml += u"<Item><id>" + std::u16string(n.begin(), n.end()) + u"</id><v>x</v><w/></Item>";
    }
    return xml + u"</Data>";
}

constexpr const char16_t* kDefinition =
    u"<Data><Title Title_REQUIRED_='1'>t</Title><Item Item_GROUP_='1' Item_KEY_='id'><id>0</id><v>v</v>"
    u"<w w_REQUIRED_='1'>d</w><z z_REQUIRED_='1'>z</z></Item></Data>";

// The best time of at least `runs` runs and half a second of them, so that
// short sizes are timed as steadily as long ones.
double Best(int runs, const std::function<void()>& f) {
    double best = 1e9, total = 0;
    for (int i = 0; i < runs || total < 0.5; ++i) {
        const auto start = Clock::now();
        f();
        const double took = Since(start);
        best = std::min(best, took);
        total += took;
    }
    return best;
}

const char* kScript = R"(
import sys, time, xml.etree.ElementTree as ET
start = time.perf_counter()
root = ET.parse(sys.argv[1]).getroot()
values, groups = [], {}
def walk(e, path):
    kids = list(e)
    if not kids:
        values.append((e.tag, path, (e.text or '').replace('\n', '\r\n')))
    names = [k.tag for k in kids]
    for i, k in enumerate(kids):
        p = path + '/' + e.tag
        if k.tag in names[i + 1:] or (i and names[i - 1] == k.tag):
            groups.setdefault(p + '/' + k.tag, []).append(k)
        walk(k, p)
walk(root, '/#document')
print(time.perf_counter() - start)
print(len(values), sum(len(g) for g in groups.values()))
)";

// The first line the command prints; empty when it fails.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) out += line;
        if (::pclose(p) != 0) out.clear();
    }
    return out;
}

}  // namespace

int main() {
    std::printf("%8s %10s %10s %10s %8s %10s %8s %9s %9s %9s %6s\n", "elements", "dom s", "engine s", "ratio", "growth",
                "script s", "ratio", "dom MiB", "eng MiB", "tools MiB", "work");
    int failures = 0;
    const std::string folder = "/tmp/forms_definitions_bench-" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    std::ofstream(folder + "/walk.py") << kScript;
    double previous = 0;
    std::vector<int> sizes = {1000, 10000, 100000};
    if (const char* only = std::getenv("FORMS_BENCH_SIZES")) sizes = {std::atoi(only)};
    for (int elements : sizes) {
        const int entries = elements / 4;
        const std::u16string text = Input(entries);
        // The DOM side parses the whole text; the engine side builds a model
        // of every entry, and the completion reaches the last one.
        bool domWhole = true, engineWhole = true;
        quillon_bench::ResetPeak();
        const double dom = Best(3, [&] {
            auto doc = forms::dom::NewDocument();
            domWhole = forms::dom::LoadText(doc, text) && domWhole;
        });
        const double domPeak = quillon_bench::PeakMiB();
        quillon_bench::ResetPeak();
        const double engine = Best(3, [&] {
            forms::clssGlobals_ g;
            g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
            g.colGrps_xml = std::make_shared<forms::clsGrpNames>();
            g.colNodes_ = std::make_shared<forms::InstanceCollection>();
            g.xad_ = forms::dom::NewDocument();
            g.xml = forms::dom::NewDocument();
            forms::dom::LoadText(g.xad_, kDefinition);
            forms::dom::LoadText(g.xml, text);
            forms::InstanceBuilder builder(g, nullptr);
            forms::InstanceCollection models;
            builder.BuildInstances(u"/*", models, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
            std::vector<std::u16string> notes;
            std::u16string error;
            const char* part = std::getenv("FORMS_BENCH_PART");
            bool whole = true;
            if (!part || *part == 'c') {
                whole = forms::WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
                _com_ptr_t<IXMLDOMElement> root;
                _com_ptr_t<IXMLDOMNode> last, added;
                whole = whole && g.xml->get_documentElement(&root) == S_OK && root->get_lastChild(&last) == S_OK &&
                        forms::dom::NameOf(last) == u"Item" && last->get_lastChild(&added) == S_OK &&
                        forms::dom::NameOf(added) == u"z";
            }
            if (!part || *part == 'm') {
                const auto& groups = g.colGrps_xml->getColNodes();
                whole = builder.BuildInputInstances(u"/*") && whole && groups.size() == 1 &&
                        groups.front()->getColxmlInst().size() == static_cast<std::size_t>(entries);
            }
            engineWhole = whole && engineWhole;
        });
        const double enginePeak = quillon_bench::PeakMiB();
        std::string utf8;
        for (char16_t c : text) utf8.push_back(static_cast<char>(c));
        std::ofstream(folder + "/input.xml") << utf8;
        const auto start = Clock::now();
        const std::string counted = Output("xmllint --xpath 'count(//*)' " + folder + "/input.xml 2>/dev/null");
        const std::string walked = Output("python3 " + folder + "/walk.py " + folder + "/input.xml");
        const double script = Since(start);
        // Every element counted; every leaf a value and every entry in its group.
        const bool toolsWhole = counted == std::to_string(2 + 4 * entries) + "\n" &&
                                walked.find("\n" + std::to_string(1 + 3 * entries) + " " + std::to_string(entries) + "\n") !=
                                    std::string::npos;
        const bool whole = domWhole && engineWhole && toolsWhole;
        failures += whole ? 0 : 1;
        std::printf("%8d %10.4f %10.4f %10.2f %8.2f %10.4f %8.2f %9.1f %9.1f %9.1f %6s\n", elements, dom, engine,
                    engine / dom, previous > 0 ? engine / previous : 0.0, script, engine / script, domPeak, enginePeak,
                    std::max(quillon_bench::CommandPeakMiB("xmllint --noout --xpath 'count(//*)' " + folder + "/input.xml",
                                                           folder + "/peak"),
                             quillon_bench::CommandPeakMiB("python3 " + folder + "/walk.py " + folder + "/input.xml",
                                                           folder + "/peak")),
                    whole ? "whole" : "PART");
        previous = engine;
    }
    std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
