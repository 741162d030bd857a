// The models and the completion of generated documents of 1k, 10k and 100k
// elements (a repeated group of entries), against parsing the same text
// with the DOM alone, and against the same walk done by xmllint and a short
// Python script over xml.etree. Prints the times and their ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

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

double Best(int runs, const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, Since(start));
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
)";

}  // namespace

int main() {
    std::printf("%8s %10s %10s %10s %8s %10s %8s\n", "elements", "dom s", "engine s", "ratio", "growth", "script s",
                "ratio");
    const std::string folder = "/tmp/forms_definitions_bench-" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    std::ofstream(folder + "/walk.py") << kScript;
    double previous = 0;
    std::vector<int> sizes = {1000, 10000, 100000};
    if (const char* only = std::getenv("FORMS_BENCH_SIZES")) sizes = {std::atoi(only)};
    for (int elements : sizes) {
        const int entries = elements / 4;
        const std::u16string text = Input(entries);
        const double dom = Best(3, [&] {
            auto doc = forms::dom::NewDocument();
            forms::dom::LoadText(doc, text);
        });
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
            if (!part || *part == 'c') forms::WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
            if (!part || *part == 'm') builder.BuildInputInstances(u"/*");
        });
        std::string utf8;
        for (char16_t c : text) utf8.push_back(static_cast<char>(c));
        std::ofstream(folder + "/input.xml") << utf8;
        const auto start = Clock::now();
        std::system(("xmllint --noout --xpath 'count(//*)' " + folder + "/input.xml >/dev/null 2>&1").c_str());
        std::system(("python3 " + folder + "/walk.py " + folder + "/input.xml >/dev/null").c_str());
        const double script = Since(start);
        std::printf("%8d %10.4f %10.4f %10.2f %8.2f %10.4f %8.2f\n", elements, dom, engine, engine / dom,
                    previous > 0 ? engine / previous : 0.0, script, engine / script);
        previous = engine;
    }
    std::system(("rm -rf " + folder).c_str());
    return 0;
}
