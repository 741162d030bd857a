// The document reader's limits: what it refuses rather than lose on a
// round trip or overflow its stack over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/carto/detail/Map.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace hostcarto;
namespace fs = std::filesystem;

namespace {

// Each test hands OpenError a whole document text and judges the reader by the error it gets back.
// The text goes through a real file, since MapDocument opens paths and not strings.
class DocumentXml : public ::testing::Test {
protected:
    // The error of opening that document text; "" when it opens.
    std::string OpenError(const std::string& xml) {
        const fs::path file = dir / "d.dyx";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Open reads it. Truncating lets one test call OpenError many times on the
        // same file name.
        std::ofstream(file, std::ios::trunc) << xml;
        MapDocument doc;
        if (doc.Open(win32::FromHostPath(file.string())) == S_OK) return "";
        return hostgp::ToUtf8(doc.LastError());
    }
    static std::string Frame(const std::string& inside) {
        return "<mapdocument version=\"1\"><dataframe name=\"a\">" + inside + "</dataframe></mapdocument>";
    }
    static std::string Repeat(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
    testsupport::TempDir scratch{"host_carto_documentxml"};
    // Must stay declared after scratch, because members are initialised in declaration order and
    // this one reads its path.
    const fs::path dir{scratch.Path()};
};

TEST_F(DocumentXml, NonFiniteGraphicsPointsAreRefused) {
    struct Case {
        const char* ring;
        bool ok;
    };
    // Infinity can be spelled out or reached by overflow: 1e999 is past the largest double, about
    // 1.8e308, and has to be refused in the same way. The bad number stands in either coordinate
    // and in the first or a later point.
    const Case cases[] = {
        {"0 0,1 0,1 1", true},      {"nan 1,2 3", false}, {"1 inf,2 3", false},
        {"1 2,-infinity 3", false}, {"1e999 2", false},   {"1 -1e999", false},
    };
    for (const auto& c : cases) {
        const std::string why = OpenError(
            Frame(std::string("<graphics><element kind=\"polygon\"><ring>") + c.ring + "</ring></element></graphics>"));
        if (c.ok) EXPECT_EQ(why, "") << c.ring;
        else EXPECT_NE(why.find("bad point in a graphics ring"), std::string::npos) << c.ring << ": " << why;
    }
}

TEST_F(DocumentXml, DeeplyNestedElementsAreRefusedWithoutOverflow) {
    struct Case {
        const char* what;
        std::string open, close;
        const char* element;
    };
    const std::string layer = "<featurelayer name=\"f\"><source kind=\"shapefile\" workspace=\".\" dataset=\"d\"/>";
    const Case cases[] = {
        {"groups", "<group name=\"g\">", "</group>", "<group>"},
        {"renderers", "<renderer kind=\"composite\">", "</renderer>", "<renderer>"},
        {"symbols", "<symbol kind=\"multilayerfill\">", "</symbol>", "<symbol>"},
    };
    for (const auto& c : cases) {
        // Builds n opening tags followed by n closing ones, set where the reader expects that
        // element: groups straight under <layers>, renderers in a feature layer, symbols in a
        // simple renderer in a feature layer.
        auto doc = [&](int n) {
            if (c.open.rfind("<group", 0) == 0)
                return Frame("<layers>" + Repeat(c.open, n) + Repeat(c.close, n) + "</layers>");
            const std::string inner = c.open.rfind("<symbol", 0) == 0
                                          ? "<renderer kind=\"simple\">" + Repeat(c.open, n) + Repeat(c.close, n) + "</renderer>"
                                          : Repeat(c.open, n) + Repeat(c.close, n);
            return Frame("<layers>" + layer + inner + "</featurelayer></layers>");
        };
        // The limit lies somewhere between the two depths: 200 levels must still open, while 50000
        // must come back as an error and not as a crash.
        EXPECT_EQ(OpenError(doc(200)), "") << c.what;
        const std::string why = OpenError(doc(50000));
        // The element, its line, then the reason.
        EXPECT_NE(why.find(std::string(c.element) + " (line 1) is nested too deeply"), std::string::npos)
            << c.what << ": " << why;
    }
}

}  // namespace
