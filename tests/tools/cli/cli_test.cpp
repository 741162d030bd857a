// The command-line programs as a user runs them: help, exit codes, messages
// that name the file and the cause, no silent overwrite.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <shapefil.h>

#include <cmath>

#include "tests/engine/table/TableTestUtil.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one program run, filled by Exec. The -1 lies outside the 0 to 255 range of exit
// codes, so a run that did not end normally cannot pass for one that returned a code.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the command through the shell with its two streams redirected to fixed files in dir. Each
// call replaces the files of the call before, so output is kept only in the returned Result. The
// command is pasted in unquoted: its paths must hold no spaces or shell characters.
Result Exec(const std::string& command, const testsupport::TempDir& dir) {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const int st = std::system((command + " >" + out + " 2>" + err).c_str());
    Result r;
    // WEXITSTATUS has a meaning only after a normal exit, hence the test before it. A program the
    // shell cannot find also arrives here, as the shell's own code 127.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

const std::string kShp2kvo = QUILLON_SHP2KVO, kKvoinfo = QUILLON_KVOINFO, kKvo2shp = QUILLON_KVO2SHP;
// Joined by literal concatenation, so the macro must expand to a string literal.
const std::string kData = QUILLON_TEST_DATA_DIR "/shapefiles";

TEST(CommandLine, HelpVersionAndUsageErrors) {
    testsupport::TempDir dir;
    for (const std::string& p : {kShp2kvo, kKvoinfo}) {
        Result r = Exec(p + " --help", dir);
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match at the very start only, which makes it a prefix test:
        // any text printed before the usage line fails here.
        EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(Exec(p + " --version", dir).status, 0);
        // The x and y fill the places of the input and output paths, so that the complaint has to
        // be about the option and not about missing arguments.
        r = Exec(p + " --no-such-option x y", dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("unknown option --no-such-option"), std::string::npos) << r.err;
    }
    // An input without an output folder is a usage error, status 2.
    EXPECT_EQ(Exec(kShp2kvo + " " + kData, dir).status, 2);
    // An input path that does not exist counts as a usage error too, status 2, whereas a missing
    // companion file found during conversion gives 1 (see ConvertsInspectsAndRefusesToOverwrite).
    const Result r = Exec(kShp2kvo + " " + dir.File("nothing.shp") + " " + dir.File("out"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nothing.shp: No such file or directory"), std::string::npos) << r.err;
}

// Reads in binary so that sizes and line ends stay as on disk. A file that cannot be opened gives
// an empty string, not an error; callers notice it when a later search in the text fails.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The `...` texts of a piece of text, those that start with '-' or all.
std::set<std::string> Quoted(const std::string& text, bool optionsOnly) {
    std::set<std::string> out;
    // Backticks are taken in pairs: the search resumes after the closing one, so text between two
    // quoted pieces is never mistaken for a quote. An opening backtick without a partner ends the
    // scan.
    for (std::size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
        const std::size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        const std::string q = text.substr(at + 1, end - at - 1);
        // Only the first word is kept, so a quoted `-x FILE` is stored as -x; without a space find
        // gives npos and the whole text stays. The set drops repeats.
        if (!optionsOnly || q.rfind('-', 0) == 0) out.insert(q.substr(0, q.find(' ')));
        at = end + 1;
    }
    return out;
}

// What the README says of the programs is read against their definitions:
// the installed programs against the build's program rules, the options of
// kvoinfo against its own option table (its --help).
TEST(CommandLine, ReadmeListsTheInstalledProgramsAndKvoinfoOptions) {
    // The source root is two levels above the data folder: /src/tests/data gives /src. A trailing
    // slash in the macro would use up one of the two steps.
    const fs::path source = fs::path(QUILLON_TEST_DATA_DIR).parent_path().parent_path();
    const std::string readme = ReadAll(source / "README.md");
    const std::size_t row = readme.find("| `bin/` |");
    ASSERT_NE(row, std::string::npos);
    // Starting 9 characters in gets past the closing backtick of `bin/`, which would otherwise be
    // listed as a program. The same 9 is taken off the length so that the text stops at the end of
    // this table row.
    const std::set<std::string> listed = Quoted(readme.substr(row + 9, readme.find('\n', row) - row - 9), false);
    // Every program rule installs its program to bin/ under its output name.
    std::set<std::string> installed;
    // A folder missing from the source tree makes the iterator throw, so a renamed folder shows up
    // as a failed test and not as a shorter list.
    for (const char* folder : {"tools", "engine", "extractor", "gptools", "cadastral", "platform"})
        for (const auto& e : fs::recursive_directory_iterator(source / folder)) {
            if (e.path().filename() != "CMakeLists.txt") continue;
            std::istringstream lines(ReadAll(e.path()));
            for (std::string line; std::getline(lines, line);) {
                // The rule must start in the first column; the prefix is 16 characters long, which
                // is where the words below begin.
                if (line.rfind("quillon_program(", 0) != 0) continue;
                // Only the rule's first line is read. The first word is the program name, and a
                // later OUTPUT_NAME replaces it: `quillon_program(a b.cpp OUTPUT_NAME c d.cpp`
                // yields c. A name or OUTPUT_NAME moved to the next line would not be seen.
                std::istringstream words(line.substr(16));
                std::string name, word;
                words >> name;
                while (words >> word)
                    if (word == "OUTPUT_NAME") words >> name;
                installed.insert(name);
            }
        }
    EXPECT_EQ(listed, installed);

    testsupport::TempDir dir;
    const Result help = Exec(kKvoinfo + " --help", dir);
    // These two are expected whether or not the option table lists them; a set makes a second
    // insert harmless.
    std::set<std::string> options = {"--help", "--version"};
    const std::size_t table = help.out.find("Options:\n");
    ASSERT_NE(table, std::string::npos) << help.out;
    std::istringstream lines(help.out.substr(table + 9));
    // The table ends at the first blank line, and the first word of each line is taken as an
    // option. A description wrapped onto a second line would therefore add a false option.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        options.insert(word);
    }
    const std::size_t paragraph = readme.find("Each has `--help`");
    ASSERT_NE(paragraph, std::string::npos);
    // Without a blank line after the paragraph the length becomes huge and substr cuts it at the
    // end of the README.
    const std::string text = readme.substr(paragraph, readme.find("\n\n", paragraph) - paragraph);
    const std::size_t own = text.find("`kvoinfo`");
    ASSERT_NE(own, std::string::npos) << text;
    // The paragraph is split at semicolons: the clause before the first one holds the options
    // shared by the programs, the clause from `kvoinfo` to the next one its own. Options in other
    // clauses are not counted, so this punctuation is part of what the test relies on.
    std::set<std::string> documented = Quoted(text.substr(0, text.find(';')), true);
    for (const std::string& o : Quoted(text.substr(own, text.find(';', own) - own), true)) documented.insert(o);
    EXPECT_EQ(documented, options) << text;
}

// Failing runs name their files in the native form: no message of
// mobiletools, shp2kvo or kvo2shp shows a path with a backslash.
TEST(CommandLine, FailingRunsShowNoBackslashPath) {
    testsupport::TempDir dir;
    const fs::path root = dir.Path();
    const std::string data = QUILLON_TEST_DATA_DIR;
    // A truncated shapefile, a truncated table, a file where a folder must be.
    fs::create_directories(root / "bad");
    // The .dbf and .shx stay whole, so the cut .shp is the only damage: the index still points at
    // records beyond its end.
    for (const char* ext : {".dbf", ".shx"}) fs::copy_file(kData + "/nc" + ext, root / "bad" / (std::string("nc") + ext));
    const std::string shp = ReadAll(kData + "/nc.shp");
    // 500 bytes leave the 100-byte shapefile header intact and 400 bytes of records after it, so
    // the failure comes from the records and not from the header.
    std::ofstream(root / "bad" / "nc.shp", std::ios::binary) << shp.substr(0, 500);
    const std::string kvo = ReadAll(data + "/routing/berlin_adlershof/streets.kvo");
    std::ofstream(root / "bad" / "streets.kvo", std::ios::binary) << kvo.substr(0, kvo.size() / 2);
    fs::copy_file(data + "/routing/berlin_adlershof/streets.kvi", root / "bad" / "streets.kvi");
    fs::copy_file(data + "/mapdocs/berlin_streets.dyx", root / "bad" / "berlin_streets.dyx");
    fs::copy_file(data + "/routing/berlin_adlershof/streets.prj", root / "bad" / "streets.prj");
    std::ofstream(root / "file.txt") << "x";
    // file.txt is a regular file, so no folder can be created below it and each run writing to
    // this path must fail.
    const std::string mobiletools = QUILLON_MOBILETOOLS, under = (root / "file.txt" / "out").string();
    // Each run gets an output folder of its own or the impossible one, so none can fail merely
    // because an earlier run left files there.
    const std::string runs[] = {
        kShp2kvo + " " + (root / "bad" / "nc.shp").string() + " " + (root / "out1").string(),
        kShp2kvo + " " + kData + "/nc.shp " + under,
        kKvo2shp + " " + (root / "bad" / "streets.kvo").string() + " " + (root / "out2").string(),
        kKvo2shp + " " + data + "/routing/berlin_adlershof/streets.kvo " + under,
        mobiletools + " run CreateMobileBasemap in_map_document=" + (root / "bad" / "berlin_streets.dyx").string() +
            " out_folder=" + (root / "out3").string(),
        mobiletools + " run CreateMobileBasemap in_map_document=" + data + "/mapdocs/ontario.dyx out_folder=" + under,
        mobiletools + " run CreateMobileBasemap in_map_document=" + data + "/mapdocs/ontario.dyx out_folder=" +
            (root / "out4").string() + " --routing-service=" + data + "/routing/berlin_adlershof/streets.rs",
    };
    for (const std::string& run : runs) {
        const Result r = Exec(run, dir);
        EXPECT_NE(r.status, 0) << run;
        // Both streams are searched, as a path may appear in progress text as well as in the
        // error. Any backslash fails, even outside a path.
        EXPECT_EQ((r.out + r.err).find('\\'), std::string::npos) << run << "\n" << r.out << r.err;
    }
}

TEST(CommandLine, ConvertsInspectsAndRefusesToOverwrite) {
    testsupport::TempDir dir;
    const std::string out = dir.File("out");
    // Run without -q because the progress line is checked below. Its output folder is reused by
    // the next steps, so their order matters.
    Result r = Exec(kShp2kvo + " " + kData + "/nc.shp " + out, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0...10...20...30...40...50...60...70...80...90...100 - done."), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out + "/nc.kvo") && fs::exists(out + "/nc.kvi") && fs::exists(out + "/nc.prj"));

    // The table from the first run is still there and --overwrite is absent, so this must be
    // refused; with -q nothing but the error may appear, and only on stderr.
    r = Exec(kShp2kvo + " -q " + kData + "/nc.shp " + out, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ERROR: shp2kvo: " + out + "/nc.kvo: exists"), std::string::npos) << r.err;
    // Replaces the table with a V2 one. The version read by kvoinfo below thus also proves that
    // the overwrite took place.
    EXPECT_EQ(Exec(kShp2kvo + " -q --overwrite -v V2 " + kData + "/nc.shp " + out, dir).status, 0);

    r = Exec(kKvoinfo + " " + out + "/nc.kvo", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Version: V2 (0x200)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Rows: 100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SHAPE: SHAPE, coding"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Extent: ("), std::string::npos) << r.out;
    // Rows are numbered from 0, so Row 99 is the last of the 100.
    r = Exec(kKvoinfo + " -al " + out + "/nc.kvo", dir);
    EXPECT_NE(r.out.find("Row 99:"), std::string::npos);
    EXPECT_NE(r.out.find("NAME = \"Ashe\""), std::string::npos) << r.out.substr(0, 2000);

    // A shapefile without its .dbf: the error names the file and the cause.
    fs::create_directories(dir.File("nodbf"));
    for (const char* ext : {".shp", ".shx"}) fs::copy_file(kData + "/nc" + ext, dir.File("nodbf/nc") + ext);
    // The input here is a folder, and the message must still name the single missing file within
    // it.
    r = Exec(kShp2kvo + " -q " + dir.File("nodbf") + " " + dir.File("out2"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: shp2kvo: " + dir.File("nodbf/nc.dbf") + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(Exec(kKvoinfo + " " + dir.File("nothing.kvo"), dir).status, 1);
}

// Shapefile -> table -> shapefile: the same records, fields and points
// (coordinates within a grid cell).
TEST(CommandLine, BackToShapefilesEqualToTheSource) {
    testsupport::TempDir dir;
    for (const char* name : {"nc", "storms_xyzm", "naturalearth_cities"}) {
        SCOPED_TRACE(name);
        const std::string src = kData + "/" + name;
        // The three layers share the kvo and shp folders, hence --overwrite; each layer has its
        // own file name.
        ASSERT_EQ(Exec(kShp2kvo + " -q --overwrite " + src + ".shp " + dir.File("kvo"), dir).status, 0);
        const Result r = Exec(kKvo2shp + " -q --overwrite " + dir.File("kvo/") + name + ".kvo " + dir.File("shp"), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // No dot file may remain beside the results.
        for (const auto& e : fs::directory_iterator(dir.File("shp")))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
        const std::string back = dir.File("shp/") + name;
        SHPHandle a = SHPOpen(src.c_str(), "rb"), b = SHPOpen(back.c_str(), "rb");
        DBFHandle da = DBFOpen(src.c_str(), "rb"), db = DBFOpen(back.c_str(), "rb");
        ASSERT_TRUE(a && b && da && db);
        int na = 0, nb = 0, ta = 0, tb = 0;
        double mn[4], mx[4];
        SHPGetInfo(a, &na, &ta, mn, mx);
        SHPGetInfo(b, &nb, &tb, nullptr, nullptr);
        EXPECT_EQ(na, nb);
        EXPECT_EQ(ta, tb);
        // Tolerance of one grid cell: the longer side of the source's extent divided by 2^30, with
        // a little added for rounding. A layer 360 units wide allows about 3.4e-7.
        const double cell = std::max(mx[0] - mn[0], mx[1] - mn[1]) / 1073741824.0 * 1.0001;
        // The count check above does not stop the test, so the smaller count keeps both reads in
        // range.
        for (int i = 0; i < std::min(na, nb); ++i) {
            SHPObject* oa = SHPReadObject(a, i);
            SHPObject* ob = SHPReadObject(b, i);
            ASSERT_EQ(oa->nVertices, ob->nVertices) << i;
            ASSERT_EQ(oa->nParts, ob->nParts) << i;
            for (int k = 0; k < oa->nVertices; ++k) {
                ASSERT_NEAR(oa->padfX[k], ob->padfX[k], cell) << i;
                ASSERT_NEAR(oa->padfY[k], ob->padfY[k], cell) << i;
            }
            SHPDestroyObject(oa);
            SHPDestroyObject(ob);
        }
        // Stops the test on a difference, since the loops below read both tables by the source's
        // count.
        ASSERT_EQ(DBFGetRecordCount(da), DBFGetRecordCount(db));
        std::ifstream cpg(src + ".cpg");
        std::string page;
        std::getline(cpg, page);
        // A prefix test, so a carriage return at the line's end does no harm. Without a .cpg the
        // line is empty and texts are compared as they are.
        const bool latin1 = page.rfind("ISO-8859-1", 0) == 0 || page.rfind("1252", 0) == 0;
        for (int f = 0; f < DBFGetFieldCount(da); ++f) {
            char fname[16];
            const DBFFieldType t = DBFGetFieldInfo(da, f, fname, nullptr, nullptr);
            // Fields are matched by name, so their order may differ; a missing one gives -1.
            const int g = DBFGetFieldIndex(db, fname);
            ASSERT_GE(g, 0) << fname;
            for (int r2 = 0; r2 < DBFGetRecordCount(da); ++r2) {
                if (t == FTString) {
                    std::string x = DBFReadStringAttribute(da, r2, f), y = DBFReadStringAttribute(db, r2, g);
                    while (!x.empty() && x.back() == ' ') x.pop_back();
                    // The source's single-byte texts come back as UTF-8.
                    std::string u;
                    // Each byte from 0x80 up becomes two: 0xE9 turns into 0xC3 0xA9.
                    for (unsigned char c : x) {
                        if (c < 0x80) u += static_cast<char>(c);
                        else u += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
                    }
                    EXPECT_EQ(latin1 ? u : x, y) << fname << " " << r2;
                } else {
                    EXPECT_EQ(DBFReadDoubleAttribute(da, r2, f), DBFReadDoubleAttribute(db, r2, g)) << fname << " " << r2;
                }
            }
        }
        SHPClose(a);
        SHPClose(b);
        DBFClose(da);
        DBFClose(db);
    }
}

}  // namespace
