// The engine's XPaths against an independent evaluator: each path of the
// DOM's subset (0-based [k]) and its 1-based XPath under `xmllint --xpath`
// select the same nodes; text outside the language fails in both.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

// One xmllint run. An empty result is not a refusal: refused is set only when the expression
// itself was rejected.
struct Lint {
    bool refused = false;
    std::vector<std::string> values;  // the printed attribute values, in order
};

// The query goes through a file and a quoted command substitution, because paths such as
// //a[@x='p'] hold single quotes and brackets that the shell would otherwise interpret.
Lint RunXmllint(const testsupport::TempDir& dir, const std::string& file, const std::string& xpath) {
    std::ofstream(dir.File("query")) << xpath;
    const std::string command = "xmllint --xpath \"$(cat '" + dir.File("query") + "')\" '" + file + "' >'" +
                                dir.File("out") + "' 2>'" + dir.File("err") + "'";
    const int st = std::system(command.c_str());
    std::ifstream out(dir.File("out")), err(dir.File("err"));
    const std::string text((std::istreambuf_iterator<char>(out)), {}), error((std::istreambuf_iterator<char>(err)), {});
    Lint r;
    // xmllint also exits with an error when a valid path selects nothing, so the message is needed
    // to tell an empty set from a bad expression.
    r.refused = WEXITSTATUS(st) != 0 && error.find("XPath set is empty") == std::string::npos;
    std::istringstream words(text);
    // Each attribute is printed as a word like uid="5". With the quote at 4 and a size of 7,
    // substr(5, 1) leaves 5. Splitting at blanks relies on values that hold none.
    for (std::string w; words >> w;) {
        const std::size_t q = w.find('"');
        r.values.push_back(q == std::string::npos ? w : w.substr(q + 1, w.size() - q - 2));
    }
    return r;
}

// 0-based [k] -> 1-based.
std::string OneBased(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Only a bracket followed directly by a digit is an index; "[@x='p']" is copied unchanged.
        // "//item[2]/qty" becomes "//item[3]/qty".
        if (path[i] == '[' && i + 1 < path.size() && std::isdigit(static_cast<unsigned char>(path[i + 1]))) {
            std::size_t j = i + 1;
            while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
            out += "[" + std::to_string(std::stoi(path.substr(i + 1, j - i - 1)) + 1);
            // Stops on the last digit, so that the loop's own step lands on "]" and copies it.
            i = j - 1;
        } else {
            out += path[i];
        }
    }
    return out;
}

// The uid of each element (or the value of each id attribute) our DOM selects.
bool Ours(IXMLDOMDocument* doc, const std::string& path, std::vector<std::string>& values) {
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    values.clear();
    // False means the path was refused. A valid path that selects nothing returns true with no
    // values, matching the distinction RunXmllint makes.
    if (!dom::Select(doc, testsupport::Wide(path), nodes)) return false;
    for (const auto& n : nodes) {
        std::u16string v;
        if (dom::TypeOf(n) == NODE_ATTRIBUTE)
            v = dom::ValueOf(n);
        else
            dom::AttributeOf(n, u"uid", v);
        values.push_back(testsupport::Narrow(v));
    }
    return true;
}

void Compare(IXMLDOMDocument* doc, const testsupport::TempDir& dir, const std::string& file, const std::string& path) {
    SCOPED_TRACE(path);
    std::vector<std::string> ours;
    const bool accepted = Ours(doc, path, ours);
    // A path selects attributes when its last "@id" stands behind its last slash; xmllint then
    // prints those directly. For elements the uid is asked for instead, and the parentheses keep
    // the path a whole expression, so "/root//" is refused on its own account.
    const bool attribute = path.rfind("@id") != std::string::npos && path.rfind("@id") > path.rfind('/');
    const Lint lint = RunXmllint(dir, file, attribute ? OneBased(path) : "(" + OneBased(path) + ")/@uid");
    // A failed assertion leaves only this comparison; the caller goes on with its next path.
    ASSERT_EQ(accepted, !lint.refused);
    // Multisets ignore the order of the nodes but not repeats, so a node selected twice by one
    // side shows up as a difference.
    std::multiset<std::string> a(ours.begin(), ours.end()), b(lint.values.begin(), lint.values.end());
    EXPECT_EQ(a, b);
}

// A document of elements a..d, each with a unique uid, a unique id on some
// and an attribute x of a few values on others.
std::string Document(std::mt19937& rng, int elements) {
    static const char* names[] = {"a", "b", "c", "d"};
    std::string xml = "<r uid=\"0\">";
    std::vector<std::string> open;
    for (int uid = 1; uid <= elements; ++uid) {
        // Each open element is closed with a chance of one in three before the next one starts,
        // which mixes siblings and descendants.
        while (!open.empty() && rng() % 3 == 0) {
            xml += "</" + open.back() + ">";
            open.pop_back();
        }
        const std::string name = names[rng() % 4];
        xml += "<" + name + " uid=\"" + std::to_string(uid) + "\"";
        if (rng() % 2) xml += " id=\"u" + std::to_string(uid) + "\"";
        // The text is made a std::string first because adding a char to a literal would move the
        // pointer instead of appending.
        if (rng() % 2) xml += std::string(" x=\"") + "pqr"[rng() % 3] + "\"";
        // At most six elements are open below r, which bounds the depth; the rest are written as
        // empty elements.
        if (open.size() < 6 && rng() % 2) {
            xml += ">";
            open.push_back(name);
        } else {
            xml += "/>";
        }
    }
    while (!open.empty()) {
        xml += "</" + open.back() + ">";
        open.pop_back();
    }
    return xml + "</r>";
}

// Builds one to four steps, each with up to two predicates, such as "//a[1][@x='p']/b". Indexes
// run from 0 to 2, so many paths select little or nothing, which is compared as well.
std::string Path(std::mt19937& rng) {
    static const char* steps[] = {"a", "b", "c", "d", "r", "*"};
    std::string path;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
        path += rng() % 2 ? "//" : "/";
        path += steps[rng() % 6];
        for (int p = static_cast<int>(rng() % 3); p > 0; --p) {
            if (rng() % 2)
                path += "[" + std::to_string(rng() % 3) + "]";
            else
                path += std::string("[@x='") + "pqr"[rng() % 3] + "']";
        }
    }
    // About a quarter of the paths end in the attribute, the form Compare recognizes.
    if (rng() % 4 == 0) path += "/@id";
    return path;
}

TEST(FormsPathSubset, SeededPathsSelectWhatXmllintSelects) {
    testsupport::TempDir dir;
    // The standard fixes this generator's output, so a seed gives the same documents and paths on
    // each run. An added or removed draw changes everything generated after it.
    std::mt19937 rng(20270101);
    int compared = 0;
    for (int d = 0; d < 20; ++d) {
        const std::string xml = Document(rng, 40);
        dir.Write("doc.xml", xml);
        auto doc = dom::NewDocument();
        ASSERT_TRUE(dom::LoadText(doc, testsupport::Wide(xml)));
        for (int p = 0; p < 100; ++p, ++compared) Compare(doc, dir, dir.File("doc.xml"), Path(rng));
    }
    EXPECT_EQ(compared, 2000);
}

TEST(FormsPathSubset, PathsTheEngineUses) {
    testsupport::TempDir dir;
    const std::string xml =
        "<root uid=\"0\"><X_DEF uid=\"1\"><XADEF_PATH uid=\"2\">p</XADEF_PATH><IF uid=\"3\" ID=\"j\"/></X_DEF>"
        "<xfd_header uid=\"4\" view_type=\"1\" id=\"u4\"/><item uid=\"5\"><qty uid=\"6\"/></item>"
        "<item uid=\"7\"><qty uid=\"8\"/></item><item uid=\"9\"><qty uid=\"10\" displayName=\"x\"/></item></root>";
    dir.Write("doc.xml", xml);
    auto doc = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(doc, testsupport::Wide(xml)));
    // Indexes count from 0 here: "//root/item[2]/qty" is the third item's qty, uid 10, and
    // "/root/item[0]" is uid 5. "//root/missing/qty" is accepted and selects nothing.
    for (const char* path : {"//X_DEF/*", "//xfd_header/@id", "//root/item[2]/qty", "//*[@displayName='x']", "/*",
                             "//root/X_DEF", "/root/item[0]", "//item//qty", "//root/missing/qty"})
        Compare(doc, dir, dir.File("doc.xml"), path);
    // Outside the language: refused whole by both.
    for (const char* path : {"//a[", "//[0]", "/root//", "//a[@]", "//a[@x=]", "]"}) Compare(doc, dir, dir.File("doc.xml"), path);
}

}  // namespace
}  // namespace forms
