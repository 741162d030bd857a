// Validation of generated documents of 1k, 10k and 100k values against
// xmllint --noout --schema with a schema made from the same definition
// (tests/forms/xad2xsd.py); and the writing back of a group of 10k edited
// entries against a plain walk that sets the same text nodes, and at 1k
// entries against selecting every record's path from the document root for
// every entry. Both sides' results are checked. Prints times, ratios and
// the peak memory of validation's two sides.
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
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/WriteEntries.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A repeated record of seven values, one of each checked type: the
// definition, and documents of n values (all valid, or the last refused).
const char* const kTypes[] = {"INT", "FLOAT", "BOOL", "DATE", "TIME", "DATETIME", "LIST"};
const char* const kValues[] = {"-1234", "12.5", "yes", "20261216", "235959", "20261216T120000", "2"};

std::string Definition() {
    std::string xad = "<R><Rec Rec_GROUP_=\"1\">";
    for (int k = 0; k < 7; ++k) {
        const std::string name = "v" + std::to_string(k);
        if (k == 6)
            xad += "<" + name + " " + name + "_LIST_=\"1:One;2:Two;3\" " + name + "_VALIDATIONRULE_=\"_LIST_\"/>";
        else
            xad += "<" + name + " " + name + "_TYPE_=\"" + kTypes[k] + "\"/>";
    }
    return xad + "</Rec></R>\n";
}

std::string Input(int n, bool lastBad) {
    std::string xml = "<R>\n";
    for (int i = 0; i < n; i += 7) {
        xml += "<Rec>";
        for (int k = 0; k < 7 && i + k < n; ++k) {
            const std::string name = "v" + std::to_string(k);
            const std::string value = lastBad && i + k == n - 1 ? std::string("x") : kValues[k];
            xml += "<" + name + ">" + value + "</" + name + ">";
        }
        xml += "</Rec>\n";
    }
    return xml + "</R>\n";
}

void Write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The engine's verdict and the time of loading both documents and
// validating, and of Validate alone.
bool Engine(const std::string& xad, const std::string& xml, double& whole, double& validate) {
    const auto start = Clock::now();
    forms::XFDef x;
    x.SetXADef(Wide(xad));
    x.SetInputXml(Wide(xml));
    const auto checked = Clock::now();
    const bool valid = x.Validate();
    validate = Since(checked);
    whole = Since(start);
    return valid;
}

bool Xmllint(const std::string& folder, const std::string& input, double& seconds) {
    const auto start = Clock::now();
    const int status =
        std::system(("xmllint --noout --schema " + folder + "/d.xsd " + input + " >/dev/null 2>&1").c_str());
    seconds = Since(start);
    return status == 0;
}

int Validation(const std::string& folder) {
    std::printf("validation\n%8s %10s %10s %10s %8s %8s %9s %9s\n", "values", "load+check", "Validate", "xmllint s",
                "ratio", "verdicts", "eng MiB", "lint MiB");
    int failures = 0;
    std::vector<int> sizes = {1000, 10000, 100000};
    if (const char* only = std::getenv("FORMS_BENCH_SIZES")) sizes = {std::atoi(only)};
    for (int n : sizes) {
        const std::string xad = Definition(), good = Input(n, false), bad = Input(n, true);
        Write(folder + "/d.xad", xad);
        Write(folder + "/good.xml", good);
        Write(folder + "/bad.xml", bad);
        if (std::system(("python3 " QUILLON_SOURCE_DIR "/tests/forms/xad2xsd.py " + folder + "/d.xad > " + folder +
                         "/d.xsd")
                            .c_str()) != 0) {
            std::printf("xad2xsd.py failed\n");
            return 1;
        }
        double whole = 1e9, check = 1e9, lint = 1e9;
        bool agree = true;
        double enginePeak = 0;
        for (int run = 0; run < 3; ++run) {
            double w = 0, c = 0, l = 0;
            quillon_bench::ResetPeak();
            agree = Engine(xad, good, w, c) && agree;
            enginePeak = std::max(enginePeak, quillon_bench::PeakMiB());
            agree = Xmllint(folder, folder + "/good.xml", l) && agree;
            whole = std::min(whole, w);
            check = std::min(check, c);
            lint = std::min(lint, l);
        }
        double ignored = 0, ignored2 = 0;
        agree = agree && !Engine(xad, bad, ignored, ignored2) && !Xmllint(folder, folder + "/bad.xml", ignored);
        failures += agree ? 0 : 1;
        const double lintPeak = quillon_bench::CommandPeakMiB(
            "xmllint --noout --schema " + folder + "/d.xsd " + folder + "/good.xml", folder + "/peak");
        std::printf("%8d %10.4f %10.4f %10.4f %8.2f %8s %9.1f %9.1f\n", n, whole, check, lint, whole / lint,
                    agree ? "agree" : "DIFFER", enginePeak, lintPeak);
    }
    return failures;
}

// ---- Writing back

void Load(forms::clssGlobals_& g, int entries) {
    std::u16string xml = u"<Data><Title>t</Title>";
    for (int i = 0; i < entries; ++i)
        xml += u"<Item><id>" + Wide(std::to_string(i)) + u"</id><!-- c --><v>x</v><w/></Item>";
    xml += u"</Data>";
    g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xml = std::make_shared<forms::clsGrpNames>();
    g.colNodes_ = std::make_shared<forms::InstanceCollection>();
    g.xad_ = forms::dom::NewDocument();
    g.xml = forms::dom::NewDocument();
    forms::dom::LoadText(g.xad_, u"<Data><Title>t</Title><Item Item_GROUP_='1'><id>0</id><v>v</v><w>d</w></Item></Data>");
    forms::dom::LoadText(g.xml, xml);
    forms::InstanceBuilder builder(g, nullptr);
    forms::InstanceCollection definition;
    builder.BuildInstances(u"/*", definition, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
    builder.BuildInputInstances(u"/*");
}

// Every group value gets a new text; the records to write.
std::vector<std::shared_ptr<forms::NodeInfo>> Edit(forms::clssGlobals_& g, const std::u16string& text) {
    std::vector<std::shared_ptr<forms::NodeInfo>> records;
    for (const auto& group : g.colGrps_xml->getColNodes())
        for (const auto& e : group->getColxmlInst())
            for (const auto& n : e->cNodes_) {
                n->szValue = text;
                records.push_back(n);
            }
    return records;
}

// How many values of the document's entries hold the text.
std::size_t Holding(forms::clssGlobals_& g, const std::u16string& text) {
    std::vector<_com_ptr_t<IXMLDOMNode>> values;
    forms::dom::Select(g.xml, u"//Item/*", values);
    std::size_t n = 0;
    for (const auto& v : values) {
        BSTR b = nullptr;
        v->get_text(&b);
        n += forms::dom::Take(b) == text;
    }
    return n;
}

// Each record's path selected from the document root, for every plain
// model, as the rule of the definition's first writer has it.
void RootSelections(forms::clssGlobals_& g) {
    for (std::size_t model = 0; model < g.colNodes_->size(); ++model) {
        const auto& paths = g.colGrps_xml->getColxPaths();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::int32_t number = 0;
            for (const auto& e : g.colGrps_xml->getColNodes()[i]->getColxmlInst()) {
                ++number;
                for (const auto& n : e->cNodes_) {
                    const std::u16string p = forms::GroupRecordPath(paths[i], number, *e, *n);
                    _com_ptr_t<IXMLDOMNode> found;
                    forms::dom::Bstr path(p);
                    if (g.xml->selectSingleNode(path, &found) == S_OK && found) found->put_text(forms::dom::Bstr(n->szValue));
                }
            }
        }
    }
}

int WriteBack() {
    std::printf("writing back\n%8s %10s %10s %8s %10s %8s\n", "entries", "write s", "walk s", "ratio", "root sel s",
                "ratio");
    int failures = 0;
    for (int entries : {1000, 10000}) {
        forms::clssGlobals_ g;
        Load(g, entries);
        const std::size_t values = static_cast<std::size_t>(entries) * 3;
        int round = 0;
        // The best of five runs of `write` after fresh edits, each checked.
        auto timed = [&](const std::function<void(const std::vector<std::shared_ptr<forms::NodeInfo>>&)>& write,
                         int runs) {
            double best = 1e9;
            for (int run = 0; run < runs; ++run) {
                const std::u16string text = u"w" + Wide(std::to_string(++round));
                const auto records = Edit(g, text);
                const auto start = Clock::now();
                write(records);
                best = std::min(best, Since(start));
                if (Holding(g, text) != values) ++failures;
            }
            return best;
        };
        const double write = timed([&](const auto&) { forms::WriteEntriesToXml(g); }, 5);
        const double walk = timed(
            [&](const auto& records) {
                for (const auto& n : records) n->xmlNode_->put_text(forms::dom::Bstr(n->szValue));
            },
            5);
        const double root = entries <= 1000 ? timed([&](const auto&) { RootSelections(g); }, 1) : 0.0;
        std::printf("%8d %10.5f %10.5f %8.2f %10.4f %8.1f\n", entries, write, walk, write / walk, root,
                    root > 0 ? root / write : 0.0);
    }
    if (failures) std::printf("%d runs left values unwritten\n", failures);
    return failures;
}

}  // namespace

int main() {
    const std::string folder = "/tmp/forms_validate_bench-" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    int failures = 0;
    // FORMS_BENCH_PART: "v" validation only, "w" writing back only.
    const char* part = std::getenv("FORMS_BENCH_PART");
    if (!part || *part != 'w') failures += Validation(folder);
    if (!part || *part != 'v') failures += WriteBack();
    std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
