#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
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
    o.historical = true;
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

// A grid of 4 x 3 lots of 20 x 30 m, the corners a few millimetres off.
std::string LotGrid() {
    std::string t = "[POINTS]\r\n";
    const double off[] = {0.004, -0.003, 0.002, -0.005, 0.001};
    for (int j = 0, n = 1; j < 4; ++j)
        for (int i = 0; i < 5; ++i, ++n) {
            char line[96];
            std::snprintf(line, sizeof line, "PT=%d,X=%.6f,Y=%.6f\r\n", n, 1000 + 20 * i + off[n % 5],
                          2000 + 30 * j + off[(n + 2) % 5]);
            t += line;
        }
    t += "\r\n[PLANS]\r\nName=\"DP7\",SurveyDate=\"1995-06-01\",Units=M\r\n\r\n[PARCELS]\r\n";
    for (int j = 0, lot = 1; j < 3; ++j)
        for (int i = 0; i < 4; ++i, ++lot) {
            const int a = j * 5 + i + 1, b = a + 1, c = b + 5, d = a + 5;
            char line[400];
            std::snprintf(line, sizeof line,
                          "Plan=\"DP7\",Lot=\"%d\",Joined,&\r\n    From=%d,To=%d,Brg= 900000,Dist=20.0000,&\r\n"
                          "    From=%d,To=%d,Brg=  00000,Dist=30.0000,&\r\n    From=%d,To=%d,Brg=2700000,Dist=20.0000,&\r\n"
                          "    From=%d,To=%d,Brg=1800000,Dist=30.0000\r\n",
                          lot, a, b, b, c, c, d, d, a);
            t += line;
        }
    return t + "\r\n";
}

TEST(CadastralCommand, AdjustReportsAFailedRunAndChangesNothing) {
    testsupport::TempDir dir("cadastral-adjust");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 5;
    o.blunders = 0;
    std::string bytes = cadastral::test::JobGenerator(o).Generate();
    dir.Write("in.acs", bytes);
    const std::string in = dir.File("in.acs");

    // On its control the job adjusts; not accepted, the listing stays under
    // its temporary name.
    Ran r = Cadastral("adjust " + in + " --listing " + dir.File("run.lst"), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("  ADJUSTMENT COMPLETED\n", 0), 0u) << r.out;
    EXPECT_NE(dir.Read("run.tmp").find("Adjustment of Cadastral Parcels"), std::string::npos);
    {
        std::ifstream listing(dir.File("run.lst"));
        EXPECT_FALSE(listing.good());
    }

    // Without control points the network has no datum: the solver names the
    // point it stopped at and the run fails.
    std::string loose = bytes;
    const std::size_t control = loose.find("[CONTROL]\r\n");
    ASSERT_NE(control, std::string::npos);
    loose.erase(control, loose.find("\r\n\r\n", control) + 4 - control);
    dir.Write("loose.acs", loose);
    r = Cadastral("adjust " + dir.File("loose.acs") + " --listing " + dir.File("loose.lst") + " --accept " +
                      dir.File("out.acs") + " --progress",
                  dir);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("100 - done.\n ADJUSTMENT FAILED\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Diagonal became zero in column"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read("loose.acs"), loose);
    EXPECT_NE(dir.Read("loose.tmp").find("Adjustment of Cadastral Parcels"), std::string::npos);
    std::ifstream listing(dir.File("loose.lst")), out(dir.File("out.acs"));
    EXPECT_FALSE(listing.good());
    EXPECT_FALSE(out.good());

    // Held on its boundary the job adjusts; accepted, the listing takes its
    // own name and the adjusted job is written.
    const std::string grid = LotGrid();
    dir.Write("grid.acs", grid);
    r = Cadastral("adjust " + dir.File("grid.acs") + " --hold-boundary --listing-level 2 --units F --listing " + dir.File("run.lst") +
                      " --accept " + dir.File("out.acs"),
                  dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("  ADJUSTMENT COMPLETED\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Project Units   : Foot"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Band Width"), std::string::npos) << r.out;
    EXPECT_NE(dir.Read("run.lst").find("Job Boundary Point"), std::string::npos);
    EXPECT_NE(dir.Read("out.acs").find("[PARCELS]"), std::string::npos);
    EXPECT_EQ(dir.Read("grid.acs"), grid);

    EXPECT_EQ(Cadastral("adjust " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --units X", dir).status, 1);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --listing-level x", dir).status, 1);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --accept " + in, dir).status, 1);
    EXPECT_EQ(Cadastral("info --listing " + dir.File("r.lst") + " " + in, dir).status, 1);
    EXPECT_EQ(dir.Read("in.acs"), bytes);
}

}  // namespace
