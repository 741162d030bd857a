#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran Cadastral(const std::string& args, const testsupport::TempDir& dir) {
    const std::string out = dir.File("cad.out"), err = dir.File("cad.err");
    const int st = std::system((std::string(QUILLON_CADASTRAL) + " " + args + " >" + out + " 2>" + err).c_str());
    Ran r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

TEST(CadastralCommand, ConvertInfoAndExitCodes) {
    testsupport::TempDir dir("cadastral-cli");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 9;
    std::string bytes = cadastral::test::JobGenerator(o).Generate();
    dir.Write("in.acs", bytes);
    const std::string in = dir.File("in.acs"), out = dir.File("out.acs");

    Ran r = Cadastral("convert --progress " + in + " " + out, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("out.acs"), bytes);
    EXPECT_NE(r.out.find("100 - done."), std::string::npos) << r.out;

    r = Cadastral("info " + in, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("datum: GDA_1994_MGA  zone: Zone_56"), std::string::npos) << r.out;

    EXPECT_EQ(Cadastral("", dir).status, 1);
    EXPECT_EQ(Cadastral("convert " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("convert " + in + " " + dir.File("out.txt"), dir).status, 1);
    EXPECT_EQ(Cadastral("convert " + in + " " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("convert --bogus " + in + " " + out, dir).status, 1);
    EXPECT_EQ(Cadastral("info " + dir.File("missing.acs"), dir).status, 3);
    EXPECT_EQ(Cadastral("convert " + in + " " + dir.File("no/such/folder/out.acs"), dir).status, 3);

    // A refused record: named with its line; stopped, or passed over.
    dir.Write("bad.acs", "[POINTS]\nPT=1,X=1,Y=1\nPT=1,X=2,Y=2\nPT=2,X=3,Y=3\n");
    dir.Write("old.acs", "old");
    r = Cadastral("convert " + dir.File("bad.acs") + " " + dir.File("old.acs"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.acs:3: Point Number 1 already exists."), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("old.acs"), "old");
    r = Cadastral("convert --keep-going " + dir.File("bad.acs") + " " + dir.File("old.acs"), dir);
    EXPECT_EQ(r.status, 2);
    std::string kept = dir.Read("old.acs");
    EXPECT_NE(kept.find("PT=2,X=3.000000,Y=3.000000"), std::string::npos);
    EXPECT_EQ(kept.find("PT=1,X=2"), std::string::npos);
}

TEST(CadastralCommand, ConvertsPacketsBothWays) {
    testsupport::TempDir dir("cadastral-cli");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 4;
    o.linePointsLast = true;
    dir.Write("in.acs", cadastral::test::JobGenerator(o).Generate());
    Ran r = Cadastral("convert " + dir.File("in.acs") + " " + dir.File("a.xml"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cadastral("convert " + dir.File("a.xml") + " " + dir.File("b.xml"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cadastral("convert " + dir.File("b.xml") + " " + dir.File("c.xml"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("c.xml"), dir.Read("b.xml"));
    r = Cadastral("convert " + dir.File("b.xml") + " " + dir.File("b.acs"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("b.acs").rfind("[JOB PARAMETERS]", 0), 0u);
    r = Cadastral("info " + dir.File("b.xml"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("points: "), std::string::npos) << r.out;
    // A refused packet names the file and the reader's message.
    dir.Write("bad.xml", "<r><units><distanceUnits>Feet</distanceUnits></units></r>");
    r = Cadastral("info " + dir.File("bad.xml"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.xml: Bad Units/distanceUnits value Feet"), std::string::npos) << r.err;
}

TEST(CadastralCommand, ComputeListsClosuresAreasAndCentroids) {
    testsupport::TempDir dir("cadastral-compute");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 4;
    o.lotsAcross = 3;
    o.lotsDeep = 1;
    o.noise = 0.0;
    o.blunders = 0;
    o.exactDimensions = true;
    o.linePointsLast = true;
    std::string bytes = cadastral::test::JobGenerator(o).Generate();
    dir.Write("in.acs", bytes);
    const std::string in = dir.File("in.acs"), out = dir.File("out.acs");

    Ran r = Cadastral("compute " + in, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    int lots = 0;
    for (std::size_t at = r.out.find("/DP"); at != std::string::npos; at = r.out.find("/DP", at + 1)) ++lots;
    EXPECT_EQ(lots, 3) << r.out;
    // Exact dimensions close: no misclose, the largest ratio.
    EXPECT_NE(r.out.find(" 0.0000     100000 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("unclosed"), std::string::npos) << r.out;

    r = Cadastral("compute " + in + " -o " + out, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("in.acs"), bytes);
    EXPECT_NE(dir.Read("out.acs").find("[PARCELS]"), std::string::npos);

    EXPECT_EQ(Cadastral("compute " + in + " -o " + dir.File("out.txt"), dir).status, 1);
    EXPECT_EQ(Cadastral("compute " + in + " -o " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("info " + in + " -o " + out, dir).status, 1);
    EXPECT_EQ(Cadastral("compute " + dir.File("missing.acs"), dir).status, 3);
}

}  // namespace
