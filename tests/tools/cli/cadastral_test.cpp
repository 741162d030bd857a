/*
 * Runs the cadastral program as a separate process and judges it by its exit status, its two
 * output streams and the files it leaves. Most tests write a generated or hand-made job into a
 * temporary folder, pass a command line to Cadastral() and compare the bytes on disk before and
 * after. The cancel test goes through clitest::InterruptAt instead, since it must signal the
 * program while it runs. The exit codes checked are 0 for success, 1 for refused records, 2 for
 * bad usage, 3 for a file that cannot be read or written or a cancelled run, and 4 for a failed
 * adjustment.
 */
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cadastral/support/JobGenerator.h"
#include "tests/cadastral/support/LotGrid.h"
#include "tests/support/TempDir.h"
#include "tests/tools/cli/InterruptAt.h"

namespace {

// What one run gave; the status stays -1 when the shell did not end by exiting.
struct Ran {
    int status = -1;
    std::string out, err;
};

// prefix: shell commands run before the program in the same shell.
Ran Cadastral(const std::string& args, const testsupport::TempDir& dir, const std::string& prefix = "") {
    // The captures lie in the test's own folder under fixed names, so a later call overwrites
    // them; the returned Ran keeps its own copy of the text.
    const std::string out = dir.File("cad.out"), err = dir.File("cad.err");
    // The prefix is joined on with no separator, so it must bring its own, as in "cd x && " or
    // "ulimit -f 8; ".
    const int st =
        std::system((prefix + std::string(QUILLON_CADASTRAL) + " " + args + " >" + out + " 2>" + err).c_str());
    Ran r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

// Checks the convert and info commands on a good job first, then the exit codes for bad usage and
// unreachable files, and last a job with a repeated point.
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
    // Text to text must give the input back byte for byte, not merely an equivalent job.
    EXPECT_EQ(dir.Read("out.acs"), bytes);
    EXPECT_NE(r.out.find("100 - done."), std::string::npos) << r.out;

    r = Cadastral("info " + in, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("datum: GDA_1994_MGA  zone: Zone_56"), std::string::npos) << r.out;

    // Usage errors, in order: no command, no output name, an output extension that is not
    // accepted, an output that is the input itself, and an unknown option.
    EXPECT_EQ(Cadastral("", dir).status, 2);
    EXPECT_EQ(Cadastral("convert " + in, dir).status, 2);
    EXPECT_EQ(Cadastral("convert " + in + " " + dir.File("out.txt"), dir).status, 2);
    EXPECT_EQ(Cadastral("convert " + in + " " + in, dir).status, 2);
    EXPECT_EQ(Cadastral("convert --bogus " + in + " " + out, dir).status, 2);
    // A well-formed command whose file or folder is missing gives 3, which keeps it apart from the
    // usage errors above.
    EXPECT_EQ(Cadastral("info " + dir.File("missing.acs"), dir).status, 3);
    EXPECT_EQ(Cadastral("convert " + in + " " + dir.File("no/such/folder/out.acs"), dir).status, 3);

    // A refused record: named with its line; stopped, or passed over.
    dir.Write("bad.acs", "[POINTS]\nPT=1,X=1,Y=1\nPT=1,X=2,Y=2\nPT=2,X=3,Y=3\n");
    // Known content at the output name, so that a write to it by the refused run would show.
    dir.Write("old.acs", "old");
    r = Cadastral("convert " + dir.File("bad.acs") + " " + dir.File("old.acs"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.acs:3: Point Number 1 already exists."), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("old.acs"), "old");
    r = Cadastral("convert --keep-going " + dir.File("bad.acs") + " " + dir.File("old.acs"), dir);
    // Passing over a record still counts as a refusal: the output is written, yet the status is 1
    // and not 0.
    EXPECT_EQ(r.status, 1);
    std::string kept = dir.Read("old.acs");
    // Coordinates are written with six decimals, so the X=3 that was read comes back as
    // X=3.000000.
    EXPECT_NE(kept.find("PT=2,X=3.000000,Y=3.000000"), std::string::npos);
    // The text stops after X=2 to match the refused record whatever decimals follow; the accepted
    // point 1 has X=1 and does not match.
    EXPECT_EQ(kept.find("PT=1,X=2"), std::string::npos);
}

// Chains the conversions text to packet, packet to packet twice, and packet back to text; each
// step reads the file an earlier one wrote, hence the ASSERTs on the statuses.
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
    // Compares two packets that were both written from a packet: one more read and write must
    // change nothing. The first packet, a.xml, came from the text job and is not held to this.
    EXPECT_EQ(dir.Read("c.xml"), dir.Read("b.xml"));
    r = Cadastral("convert " + dir.File("b.xml") + " " + dir.File("b.acs"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // A match at 0 means that the file starts with this section, so the .acs extension did select
    // the text form.
    EXPECT_EQ(dir.Read("b.acs").rfind("[JOB PARAMETERS]", 0), 0u);
    r = Cadastral("info " + dir.File("b.xml"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("points: "), std::string::npos) << r.out;
    // A refused packet names the file and the reader's message.
    dir.Write("bad.xml", "<r><units><distanceUnits>Feet</distanceUnits></units></r>");
    r = Cadastral("info " + dir.File("bad.xml"), dir);
    // A refused packet gives 1, like a refused text record, even though info writes no job.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.xml: Bad Units/distanceUnits value Feet"), std::string::npos) << r.err;
}

// Checks the listing of compute, then that -o writes the job elsewhere and leaves the input alone.
TEST(CadastralCommand, ComputeListsClosuresAreasAndCentroids) {
    testsupport::TempDir dir("cadastral-compute");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 4;
    // 3 across by 1 deep makes the three lots counted in the listing below.
    o.lotsAcross = 3;
    o.lotsDeep = 1;
    // Without noise or blunders, and with exact dimensions, the lots close, which the zero
    // misclose below relies on.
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
    // Counts lots by the "/DP" in their names; searching on from at + 1 moves past the match just
    // found, and npos ends the loop.
    for (std::size_t at = r.out.find("/DP"); at != std::string::npos; at = r.out.find("/DP", at + 1)) ++lots;
    EXPECT_EQ(lots, 3) << r.out;
    // Exact dimensions close: no misclose, the largest ratio.
    EXPECT_NE(r.out.find(" 0.0000     100000 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("unclosed"), std::string::npos) << r.out;

    r = Cadastral("compute " + in + " -o " + out, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // With -o the result goes to the other file only; the input must keep its bytes.
    EXPECT_EQ(dir.Read("in.acs"), bytes);
    EXPECT_NE(dir.Read("out.acs").find("[PARCELS]"), std::string::npos);

    EXPECT_EQ(Cadastral("compute " + in + " -o " + dir.File("out.txt"), dir).status, 2);
    EXPECT_EQ(Cadastral("compute " + in + " -o " + in, dir).status, 2);
    // The -o option is refused with info, although both files are acceptable in themselves.
    EXPECT_EQ(Cadastral("info " + in + " -o " + out, dir).status, 2);
    EXPECT_EQ(Cadastral("compute " + dir.File("missing.acs"), dir).status, 3);
}

// A grid of 4 x 3 lots of 20 x 30 m, the corners a few millimetres off.
std::string LotGrid() { return cadastral::test::LotGrid(4, 3, 1000, 2000, true); }

// Three adjustments follow: a job on its control points, the same job without them, and a grid
// held on its boundary. They show when the listing takes its final name and when the adjusted job
// is written.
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
    // The temporary name is the listing's with the extension replaced: run.lst is written as
    // run.tmp.
    EXPECT_NE(dir.Read("run.tmp").find("Adjustment of Cadastral Parcels"), std::string::npos);
    {
        // Opening a missing file leaves the stream not good, which shows that no run.lst exists.
        // The block ends this stream's scope, so the name can be used again below.
        std::ifstream listing(dir.File("run.lst"));
        EXPECT_FALSE(listing.good());
    }

    // Without control points the network has no datum: the solver names the
    // point it stopped at and the run fails.
    std::string loose = bytes;
    const std::size_t control = loose.find("[CONTROL]\r\n");
    // Without this, a job lacking the section would pass npos on to erase, which throws instead of
    // failing with a clear message.
    ASSERT_NE(control, std::string::npos);
    // Removes the section together with the blank line that ends it. With the header at 100 and
    // the blank line's "\r\n\r\n" at 180, the length is 180 + 4 - 100 = 84, so the next section
    // moves up to 100.
    loose.erase(control, loose.find("\r\n\r\n", control) + 4 - control);
    dir.Write("loose.acs", loose);
    r = Cadastral("adjust " + dir.File("loose.acs") + " --listing " + dir.File("loose.lst") + " --accept " +
                      dir.File("out.acs") + " --progress",
                  dir);
    // A solver that cannot finish has its own status, apart from refused records (1) and file
    // errors (3).
    EXPECT_EQ(r.status, 4) << r.err;
    // The progress bar must be complete before the verdict is printed. The failure line starts
    // with one space, the completion line with two.
    EXPECT_NE(r.out.find("100 - done.\n ADJUSTMENT FAILED\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Diagonal became zero in column"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read("loose.acs"), loose);
    // The listing of a failed run is kept for reading, but under the temporary name: --accept was
    // given and still neither run.lst's counterpart loose.lst nor out.acs may appear.
    EXPECT_NE(dir.Read("loose.tmp").find("Adjustment of Cadastral Parcels"), std::string::npos);
    std::ifstream listing(dir.File("loose.lst")), out(dir.File("out.acs"));
    EXPECT_FALSE(listing.good());
    EXPECT_FALSE(out.good());

    // Held on its boundary the job adjusts; accepted, the listing takes its
    // own name and the adjusted job is written.
    const std::string grid = LotGrid();
    dir.Write("grid.acs", grid);
    // This time --hold-boundary supplies what the control points did in the first run, and
    // --accept names the output job. The units letter F is shown as Foot in the report.
    r = Cadastral("adjust " + dir.File("grid.acs") + " --hold-boundary --listing-level 2 --units F --listing " + dir.File("run.lst") +
                      " --accept " + dir.File("out.acs"),
                  dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("  ADJUSTMENT COMPLETED\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Project Units   : Foot"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Band Width"), std::string::npos) << r.out;
    // Read under its final name, so this also shows that the accepted listing was installed.
    EXPECT_NE(dir.Read("run.lst").find("Job Boundary Point"), std::string::npos);
    EXPECT_NE(dir.Read("out.acs").find("[PARCELS]"), std::string::npos);
    // The adjusted coordinates go to out.acs only; the input grid is not rewritten.
    EXPECT_EQ(dir.Read("grid.acs"), grid);

    // Usage errors, in order: no listing named, an unknown unit, a level that is not a number, a
    // listing or an accepted job that would replace the input, and --listing given to info.
    EXPECT_EQ(Cadastral("adjust " + in, dir).status, 2);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --units X", dir).status, 2);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --listing-level x", dir).status, 2);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + in, dir).status, 2);
    EXPECT_EQ(Cadastral("adjust " + in + " --listing " + dir.File("r.lst") + " --accept " + in, dir).status, 2);
    EXPECT_EQ(Cadastral("info --listing " + dir.File("r.lst") + " " + in, dir).status, 2);
    // The input was named as an output twice above, so its bytes are compared once more after the
    // refusals.
    EXPECT_EQ(dir.Read("in.acs"), bytes);
}

// Under a file-size limit the listing cannot be written whole: the run
// fails naming it, and neither the older listing nor the older job is
// replaced. A job that cannot be installed leaves the older listing too.
TEST(CadastralCommand, AFailedListingOrJobWriteReplacesNeither) {
    testsupport::TempDir dir("cadastral-listing");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 5;
    o.blunders = 0;
    dir.Write("in.acs", cadastral::test::JobGenerator(o).Generate());
    // Short marker texts stand at both output names; finding them again proves that a failed run
    // replaced neither file.
    dir.Write("run.lst", "older listing");
    dir.Write("out.acs", "older job");
    // One command line serves the three runs below; only the conditions around it change, first
    // the size limit, then a folder in the way, then neither.
    const std::string adjust = "adjust " + dir.File("in.acs") + " --listing-level 2 --listing " + dir.File("run.lst") +
                               " --accept " + dir.File("out.acs");
    // 8 blocks of the shell's limit: well below the listing's 15 KB.
    Ran r = Cadastral(adjust, dir, "ulimit -f 8; trap '' XFSZ; ");
    // The prefix's trap makes the program inherit an ignored SIGXFSZ, so going over the limit
    // fails the write with an error instead of killing the process, and the program can report
    // status 3. Eight blocks are 4 KB at 512 bytes a block or 8 KB at 1024, both under the
    // listing's size.
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find(dir.File("run.tmp") + ": the listing cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("run.lst"), "older listing");
    EXPECT_EQ(dir.Read("out.acs"), "older job");
    // A listing cut short is removed, unlike the whole one that a failed adjustment leaves under
    // this name.
    EXPECT_FALSE(dir.Exists("run.tmp"));
    EXPECT_FALSE(dir.Exists("out.acs.part~"));

    // The listing is written, the job cannot replace what stands at its name.
    std::filesystem::remove(dir.File("out.acs"));
    // Makes out.acs a folder with something in it, which a file cannot be renamed over. The older
    // file had to be removed first, as a folder cannot be created through it.
    std::filesystem::create_directories(dir.File("out.acs/kept"));
    r = Cadastral(adjust, dir);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find(dir.File("out.acs") + ": "), std::string::npos) << r.err;
    // The listing was complete this time, yet it must not be installed without its job: the two
    // are replaced together or not at all.
    EXPECT_EQ(dir.Read("run.lst"), "older listing");
    EXPECT_TRUE(dir.Exists("out.acs/kept"));
    EXPECT_FALSE(dir.Exists("out.acs.part~"));
    // Neither the part file of the job nor a set-aside copy of the older listing may remain.
    EXPECT_FALSE(dir.Exists("run.lst.old~"));

    // Both written, both installed.
    std::filesystem::remove_all(dir.File("out.acs"));
    r = Cadastral(adjust, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The marker texts are gone from both names, so this run replaced the listing and wrote the
    // job.
    EXPECT_NE(dir.Read("run.lst").find("Adjustment of Cadastral Parcels"), std::string::npos);
    EXPECT_NE(dir.Read("out.acs").find("[PARCELS]"), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.tmp"));
    EXPECT_FALSE(dir.Exists("run.lst.old~"));
}

// A text job cut inside its last record is no valid job: convert names the
// file and line and writes nothing; with --keep-going it writes only the
// records read whole.
TEST(CadastralCommand, ACutJobIsRefusedAndConvertWritesOnlyWholeRecords) {
    testsupport::TempDir dir("cadastral-cut");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 3;
    std::string bytes = cadastral::test::JobGenerator(o).Generate();
    const std::size_t points = bytes.find("[POINTS]");
    ASSERT_NE(points, std::string::npos);
    // Cut inside the sixth point's record.
    std::size_t at = points;
    // Starts at the section header and steps from one record to the next; after six steps the
    // position is that of the line break before the sixth point.
    for (int i = 0; i < 6; ++i) at = bytes.find("\r\nPT=", at + 1);
    ASSERT_NE(at, std::string::npos);
    // Keeps 12 characters from there: the two of the line break and the first ten of the record,
    // "PT=" among them.
    const std::string cut = bytes.substr(0, at + 12);
    const int line = static_cast<int>(std::count(cut.begin(), cut.end(), '\n')) + 1;
    dir.Write("cut.acs", cut);
    dir.Write("out.acs", "older job");
    Ran r = Cadastral("convert " + dir.File("cut.acs") + " " + dir.File("out.acs"), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(dir.File("cut.acs") + ":" + std::to_string(line) + ": The record is cut at the end of the file."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.Read("out.acs"), "older job");
    r = Cadastral("convert --keep-going " + dir.File("cut.acs") + " " + dir.File("out.acs"), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string kept = dir.Read("out.acs");
    // The first at + 2 characters end with the fifth point's line break. The output must begin
    // with exactly these, followed by a blank line and the next section, with nothing of the sixth
    // point between.
    EXPECT_EQ(kept.rfind(cut.substr(0, at + 2) + "\r\n[STRINGS]", 0), 0u) << "the whole records, as they were";
}

// Every message of a failing run names the user's files as typed: no path
// in the engine's form.
TEST(CadastralCommand, MessagesShowPathsAsTyped) {
    testsupport::TempDir dir("cadastral-paths");
    std::filesystem::create_directories(dir.File("jobs"));
    dir.Write("jobs/dup.acs", "[POINTS]\nPT=1,X=1,Y=1\nPT=1,X=2,Y=2\n");
    dir.Write("jobs/bad.xml", "<r><units><distanceUnits>Feet</distanceUnits></units></r>");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 5;
    o.blunders = 0;
    dir.Write("jobs/in.acs", cadastral::test::JobGenerator(o).Generate());
    // Changes into the folder first, so that relative names can be typed and must come back
    // relative in the messages.
    const std::string cd = "cd " + dir.Path() + " && ";
    const struct {
        // The arguments, the shell prefix and the text that standard error must contain.
        std::string args, prefix, shown;
    } cases[] = {
        {"convert " + dir.File("jobs/dup.acs") + " " + dir.File("out.acs"), "", dir.File("jobs/dup.acs") + ":3: "},
        {"convert jobs/dup.acs out.acs", cd, "jobs/dup.acs:3: Point Number 1 already exists."},
        {"convert --keep-going jobs/dup.acs no/such/out.acs", cd, "no/such/out.acs: "},
        {"info jobs/bad.xml", cd, "jobs/bad.xml: Bad Units"},
        {"info jobs/missing.acs", cd, "jobs/missing.acs: cannot be read"},
        {"adjust jobs/in.acs --listing-level 2 --listing run.lst", cd + "ulimit -f 8; trap '' XFSZ; ",
         "run.tmp: the listing cannot be written"},
    };
    for (const auto& c : cases) {
        const Ran r = Cadastral(c.args, dir, c.prefix);
        // Only non-zero is asked for, since the cases fail for different reasons and with
        // different codes.
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << c.args << "\n" << r.err;
        // A backslash would give away a path in the engine's form; both streams are searched, and
        // the cases themselves contain none.
        EXPECT_EQ(r.err.find('\\'), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.find('\\'), std::string::npos) << c.args << "\n" << r.out;
    }
}

// Ctrl-C is honoured at any step, also where the shell set it aside (a job
// started in the background): exit 3, nothing written, no temporary left.
TEST(CadastralCommand, ACancelAtAnyStepWritesNothing) {
    testsupport::TempDir dir("cadastral-cancel");
    cadastral::test::JobGeneratorOptions o;
    o.seed = 5;
    o.blunders = 0;
    // 100 x 40 makes 4,000 lots, so the run is still busy when the signal arrives.
    o.lotsAcross = 100;  // a read of a few tenths of a second
    o.lotsDeep = 40;
    dir.Write("big.acs", cadastral::test::JobGenerator(o).Generate());
    const std::string cadastral = QUILLON_CADASTRAL, in = dir.File("big.acs");
    const struct {
        std::vector<std::string> args;
        const char* at;  // the progress line the cancel comes at
    } cases[] = {
        {{cadastral, "convert", "--progress", in, dir.File("out.acs")}, "10..."},  // reading
        {{cadastral, "adjust", "--progress", in, "--listing", dir.File("run.lst"), "--accept", dir.File("out.acs")},
         "10..."},  // reading
        {{cadastral, "adjust", "--progress", in, "--listing", dir.File("run.lst"), "--accept", dir.File("out.acs")},
         "100 - done."},  // read, adjusting
    };
    for (const auto& c : cases) {
        // Value-initialised, so the action has no flags and an empty mask.
        struct sigaction ignore {}, before{};
        ignore.sa_handler = SIG_IGN;
        // An ignored signal stays ignored across fork and exec, so the program starts as a
        // background job would and must take SIGINT back itself. Set before InterruptAt because
        // the child inherits the state at the fork.
        sigaction(SIGINT, &ignore, &before);
        const int status = clitest::InterruptAt(c.args, c.at);
        // Put back before the checks, so that the test process itself answers Ctrl-C again.
        sigaction(SIGINT, &before, nullptr);
        // A 3 means that the program ended by its own exit; had the signal killed it, InterruptAt
        // would give -1.
        EXPECT_EQ(status, 3) << c.args[1] << " at " << c.at;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        // The exact listing catches a leftover of whatever name. It works because InterruptAt
        // reads from a pipe, whereas Cadastral() would leave its capture files in this folder.
        EXPECT_EQ(names, std::vector<std::string>{"big.acs"}) << c.args[1] << " at " << c.at;
    }
}

// --version as every program gives it; bad usage exits 2 as everywhere.
TEST(CadastralCommand, VersionAndUsage) {
    testsupport::TempDir dir("cadastral-version");
    Ran r = Cadastral("--version", dir);
    EXPECT_EQ(r.status, 0);
    // Another program supplies the expected text, so the test holds no version of its own to keep
    // up to date.
    const int st = std::system((std::string(QUILLON_SHP2KVO) + " --version >" + dir.File("shp.out")).c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    const std::string shp = dir.Read("shp.out");
    ASSERT_EQ(shp.rfind("shp2kvo ", 0), 0u) << shp;
    // "shp2kvo " is 8 characters; what follows, the line end included, must be the same after
    // "cadastral ".
    EXPECT_EQ(r.out, "cadastral " + shp.substr(8));
    r = Cadastral("--help", dir);
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 records refused, 2 bad usage"), std::string::npos) << r.out;
    // An unknown command and an unknown option without a command both count as bad usage.
    EXPECT_EQ(Cadastral("frobnicate x", dir).status, 2);
    EXPECT_EQ(Cadastral("--bogus", dir).status, 2);
}

// The sample job that ships with the sources, as the README runs it.
TEST(CadastralCommand, SampleJobReadsComputesAndAdjusts) {
    testsupport::TempDir dir("cadastral-sample");
    const std::string sample = QUILLON_TEST_DATA_DIR "/cadastral/subdivision.acs";
    Ran r = Cadastral("info " + sample, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("points: 12  highest number: 12  layers: 2"), std::string::npos) << r.out;
    r = Cadastral("compute " + sample, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The space after the plan number keeps a longer number that begins with 1001 from matching.
    for (int lot = 1; lot <= 6; ++lot) EXPECT_NE(r.out.find(std::to_string(lot) + "/DP1001 "), std::string::npos) << r.out;
    r = Cadastral("convert " + sample + " " + dir.File("copy.acs"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Opened as binary so that the line ends are compared as they stand in the file.
    std::ifstream in(sample, std::ios::binary);
    EXPECT_EQ(dir.Read("copy.acs"), std::string(std::istreambuf_iterator<char>(in), {}));
    // Both outputs go to the temporary folder, so the shipped sample is only read.
    r = Cadastral("adjust " + sample + " --listing " + dir.File("run.lst") + " --accept " + dir.File("adjusted.acs"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("  ADJUSTMENT COMPLETED\n", 0), 0u) << r.out;
    EXPECT_NE(dir.Read("adjusted.acs").find("[PARCELS]"), std::string::npos);
}

}  // namespace
