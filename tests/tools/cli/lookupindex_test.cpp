// lookupindex as a user runs it: what info prints, its exit codes, and the
// structure a damaged file fails in; create and rebuild with their refusals
// and an interrupt that leaves nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/geocode/format/DamagedBlock.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/support/Command.h"
#include "tests/support/ProcessSignals.h"
#include "tests/support/TempDir.h"

namespace {

// Most tests follow one chain: shp2kvo turns a bundled shapefile into a table, lookupindex create
// builds an index from it and a small XML file of fields, and info, query or rebuild then reads
// that index. Damaged inputs are made by changing bytes in memory and writing them out with Put.
// Commands go through Exec and the shell, except in the interrupt test, which forks the tool
// itself to know its pid. The steps of a test depend on each other, so setup commands are asserted
// and the later checks read their files.
const std::string kLookupIndex = QUILLON_LOOKUPINDEX, kShp2kvo = QUILLON_SHP2KVO;

using testsupport::ToolRun;

ToolRun Exec(const std::string& command, const testsupport::TempDir& dir) { return testsupport::RunTool(command, dir); }

// The stream is a temporary that closes at the end of its statement, so the bytes are on disk
// before the path is returned to a caller that hands it to a tool.
std::string Put(const testsupport::TempDir& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(LookupIndexInfo, PrintsHeaderDirectorySectionsAndStorages) {
    testsupport::TempDir dir;
    const auto sample = geocode::testing::SampleLookupFile();
    const std::string index = Put(dir, "sample.lix", sample);
    ToolRun r = Exec(kLookupIndex + " info " + index, dir);
    // The key storage ends where the RID storage begins.
    geocode::CLookupFileReader reader(sample.data(), sample.size(), "sample");
    // The library's own reader parses the same bytes, so the expected key storage size comes from
    // the header's offsets and follows the sample if that changes.
    geocode::SLookupFile f;
    geocode::ReadLookupFile(reader, f);
    // 2500 elements at 1000 per block fill two blocks and half of a third, hence 3 blocks.
    const std::string keys = "key storage at 28: 2500 elements, 1000 per block, 3 blocks, " +
                             std::to_string(f.indexHeader.rids - f.indexHeader.keys) + " bytes\n";
    ASSERT_EQ(r.status, 0) << r.err;
    // Each text is searched for on its own, so the loop checks presence and not order. Fragments
    // such as "Directory at " stop before an offset, which keeps the test free of positions that
    // depend on the sample's layout.
    for (const char* line : {"Version: 0x300\n", "Data set: {00112233-4455-6677-8899-AABBCCDDEEFF}\n",
                             "Directory at ", ": 5 sections\n", "Filter field 0: Country (required), sources CC\n",
                             "Feature field 0: Name (required), sources NAME, ALT_NAME\n", "Index entries: 1\n",
                             "  fields [0]: feature position 28, filter base 32, posting position 36, filter number 0\n",
                             "Alias maps: pairs per feature field 2; 2 combination lists\n", "Diacritic pairs: 2\n",
                             "Conversion maps: pairs per field 0, 1\n",
                             keys.c_str(), "CID storage at ", ": 0 elements, 500 per block, 0 blocks, 12 bytes\n",
                             "Storage token storage 0 at "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The directory in GUID byte order.
    const std::size_t conv = r.out.find("{0234C90C"), alias = r.out.find("{E6392375");
    EXPECT_LT(conv, alias);

    // Against a table: the GUIDs differ.
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/shapefiles/nc.shp " + dir.File("out"), dir).status, 0);
    r = Exec(kLookupIndex + " info " + index + " --table " + dir.File("out/nc.kvo"), dir);
    // A table of another data set is a finding of info and not a failure: the status stays 0 and
    // the remark goes to standard output.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("another data set {"), std::string::npos) << r.out;
}

// The exit codes tell two kinds of failure apart: 2 for a command line that cannot be carried out,
// a missing file included, and 1 for a file that is there but does not read as an index.
TEST(LookupIndexInfo, ExitCodesAndDamagedFiles) {
    testsupport::TempDir dir;
    auto bytes = geocode::testing::SampleLookupFile();
    EXPECT_EQ(Exec(kLookupIndex + " info", dir).status, 2);
    EXPECT_EQ(Exec(kLookupIndex + " frobnicate x", dir).status, 2);
    ToolRun r = Exec(kLookupIndex + " info " + dir.File("none.lix"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.lix: no such file"), std::string::npos) << r.err;
    EXPECT_EQ(Exec(kLookupIndex + " --help", dir).status, 0);

    // The cut lands in the section directory, which the message has to name. The shortened vector
    // is used again at the end of the test.
    bytes.resize(bytes.size() - 8);
    const std::string cut = Put(dir, "cut.lix", bytes);
    r = Exec(kLookupIndex + " info " + cut, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: lookupindex: " + cut + ": section directory: "), std::string::npos) << r.err;
    // A key storage whose block-position table is damaged.
    auto damaged = geocode::testing::SampleLookupFile();
    // The four bytes at 28, where the key storage starts, are a little-endian offset counted from
    // 28 itself. Bytes 10 02 00 00, for example, would give 528 and so a table at 556.
    const std::uint32_t table = 28 + (damaged[28] | damaged[29] << 8 | damaged[30] << 16 | damaged[31] << 24);
    for (std::uint32_t i = 0; i < 4; ++i) damaged[table + i] = 0xFF;
    r = Exec(kLookupIndex + " info " + Put(dir, "table.lix", damaged), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("table.lix: key storage: "), std::string::npos) << r.err;

    // Ten bytes end before offset 28, where the key storage would start, so the message blames the
    // file as a whole and not one of its structures.
    bytes.resize(10);
    r = Exec(kLookupIndex + " info " + Put(dir, "short.lix", bytes), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("short.lix: file: "), std::string::npos) << r.err;
}

// Lists the full paths of entries whose name begins with a dot, without going into subfolders. An
// empty result is how the tests show that no hidden working file stayed beside an output. The
// folder has to exist, since directory_iterator throws otherwise.
std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().string());
    return out;
}

TEST(LookupIndexCreate, CreateRebuildAndRefusals) {
    testsupport::TempDir dir;
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/geonames/cities.shp " + dir.File("t"), dir).status, 0);
    const std::string table = dir.File("t/cities.kvo");
    dir.Write("fields.xml", R"(<LookupIndexFields>
  <Filter name="Country" required="1"><Source name="CC"/></Filter>
  <Feature name="Name" required="1"><Source name="NAME"/></Feature>
  <Diacritics derive="latin"/>
</LookupIndexFields>
)");
    // A prefix without -o: each use below adds its own output and options, so the refusals differ
    // from the good run in just the part under test.
    const std::string create = kLookupIndex + " create --table " + table + " --fields " + dir.File("fields.xml");
    ToolRun r = Exec(create + " -o " + dir.File("a.idx"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without -q the progress line is the whole standard output; the rebuild below passes -q and
    // must print nothing.
    EXPECT_EQ(r.out, "0...10...20...30...40...50...60...70...80...90...100 - done.\n");
    r = Exec(kLookupIndex + " info " + dir.File("a.idx") + " --table " + table, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the same data set"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Filter field 0: Country (required), sources CC"), std::string::npos) << r.out;

    // The rebuild over the same table gives the same bytes.
    const std::string rebuild = kLookupIndex + " -q rebuild --full-table " + table + " --full-index " + dir.File("a.idx") +
                                " --extracted " + table + " -o ";
    r = Exec(rebuild + dir.File("b/b.idx"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("a.idx"), dir.Read("b/b.idx"));

    // An existing output wants --overwrite; an input is never the output.
    r = Exec(create + " -o " + dir.File("a.idx"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("a.idx: exists (--overwrite replaces it)"), std::string::npos) << r.err;
    EXPECT_EQ(Exec(create + " --overwrite -q -o " + dir.File("a.idx"), dir).status, 0);
    // --overwrite does not lift this refusal. If it did, the run would replace the table it is
    // reading.
    r = Exec(create + " --overwrite -o " + table, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the output is an input"), std::string::npos) << r.err;
    // Leaving out --fields is a fault of the command line and gives 2, while the unusable fields
    // files below are found on reading and give 1.
    EXPECT_EQ(Exec(kLookupIndex + " create --table " + table + " -o " + dir.File("c.idx"), dir).status, 2);

    // A source the table lacks names field and table; a bad file its line.
    dir.Write("bad.xml", "<LookupIndexFields>\n<Feature name=\"Name\"><Source name=\"NOPE\"/></Feature>\n</LookupIndexFields>\n");
    r = Exec(kLookupIndex + " create --table " + table + " --fields " + dir.File("bad.xml") + " -o " + dir.File("c.idx"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: lookupindex: " + table + ": field Name: the table has no field NOPE"), std::string::npos)
        << r.err;
    dir.Write("bad2.xml", "<LookupIndexFields>\n\n<Street/>\n</LookupIndexFields>\n");
    r = Exec(kLookupIndex + " create --table " + table + " --fields " + dir.File("bad2.xml") + " -o " + dir.File("c.idx"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.File("bad2.xml") + ":3: unknown element Street"), std::string::npos) << r.err;
    // Three of the failing runs above were given c.idx as their output, and none may have left it.
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.idx")));
    EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{});
}

TEST(LookupIndexCreate, InterruptLeavesNothing) {
    testsupport::TempDir dir;
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/geonames/cities.shp " + dir.File("t"), dir).status, 0);
    dir.Write("fields.xml", R"(<LookupIndexFields>
  <Filter name="Country"><Source name="CC"/></Filter>
  <Filter name="State"><Source name="STATE"/></Filter>
  <Filter name="Zone"><Source name="TZ"/></Filter>
  <Feature name="Name" required="1"><Source name="NAME"/></Feature>
</LookupIndexFields>
)");
    const std::string out = dir.File("o/x.idx");
    // Made beforehand because Hidden lists this folder after every round, even when the run was
    // stopped before it wrote anything.
    std::filesystem::create_directories(dir.File("o"));
    int interrupted = 0;
    // Delays from the moment the program catches SIGINT.
    for (int delay : {0, 40, 100, 20, 250}) {
        // A direct fork gives the pid of the tool itself. Through a shell the signal could reach
        // the shell instead, and the status read would be the shell's.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string table = dir.File("t/cities.kvo"), fields = dir.File("fields.xml");
            execl(kLookupIndex.c_str(), "lookupindex", "-q", "create", "--table", table.c_str(), "--fields",
                  fields.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit keeps the child from running the test program's
            // own exit handlers, and 127 fails the check for 0 in the parent.
            _exit(127);
        }
        // Before the tool has its handler, SIGINT would end it by default and no cleanup could
        // run. SigCgt is the mask of caught signals that Linux shows for a process; the wait gives
        // up after 5000 polls of 2 ms, about 10 seconds.
        for (int i = 0; i < 5000 && !testsupport::HasSignal(pid, "SigCgt:", SIGINT); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // If the run is already over, its pid stays reserved until waitpid collects it, so the
        // signal cannot hit another process.
        kill(pid, SIGINT);
        int st = 0;
        waitpid(pid, &st, 0);
        // 130 is 128 plus SIGINT's number 2, returned by the tool itself after catching the
        // signal. A process killed by the signal would not count as exited.
        if (WIFEXITED(st) && WEXITSTATUS(st) == 130) {
            ++interrupted;
            EXPECT_FALSE(std::filesystem::exists(out));
        } else if (WIFEXITED(st)) {
            EXPECT_EQ(WEXITSTATUS(st), 0);  // finished before the signal
            // The command has no --overwrite, so an index left here would make the next round
            // refuse with 2.
            std::filesystem::remove(out);
        }
        EXPECT_EQ(Hidden(dir.File("o")), std::vector<std::string>{});
    }
    // At least one of the five delays must catch the tool at work; if every run finished first,
    // the checks above would have shown nothing about interrupts.
    EXPECT_GT(interrupted, 0);
}

}  // namespace

namespace {

// The FIDs ogrinfo lists for an SQL query on a shapefile.
std::vector<long> OgrFids(const std::string& shp, const std::string& sql, const testsupport::TempDir& dir) {
    // The statement stands in double quotes so that the single quotes of an SQL literal such as
    // 'Wood%' reach ogrinfo unchanged.
    const ToolRun r = Exec("ogrinfo -ro -q '" + shp + "' -sql \"" + sql + "\"", dir);
    std::vector<long> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("OGRFeature(");
        // A feature starts with a line like "OGRFeature(streets):12"; the text after "):" is its
        // FID, here 12. Attribute lines lack the marker and are passed over.
        if (at != std::string::npos) out.push_back(std::stol(line.substr(line.find("):") + 2)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Splits at commas and keeps the order as listed. stol skips leading blanks, so "3, 17" gives 3
// and 17, and an empty text gives an empty vector without reaching stol.
std::vector<long> Ids(const std::string& listed) {
    std::vector<long> out;
    std::istringstream in(listed);
    std::string id;
    while (std::getline(in, id, ',')) out.push_back(std::stol(id));
    return out;
}

TEST(LookupIndexQuery, TypesFiltersAndRefusals) {
    testsupport::TempDir dir;
    const std::string shp = QUILLON_TEST_DATA_DIR "/streets/west_oakland/streets.shp";
    ASSERT_EQ(Exec(kShp2kvo + " -q " + shp + " " + dir.File("t"), dir).status, 0);
    const std::string table = dir.File("t/streets.kvo");
    // One filter field draws on two columns, so a row can match a Zip by either of them.
    dir.Write("fields.xml", R"(<LookupIndexFields>
  <Filter name="Zip"><Source name="zip_l"/><Source name="zip_r"/></Filter>
  <Feature name="Street" required="1"><Source name="name"/></Feature>
  <Alias field="Street" name="STREET" alias="ST"/>
</LookupIndexFields>
)");
    ASSERT_EQ(Exec(kLookupIndex + " -q create --table " + table + " --fields " + dir.File("fields.xml") + " -o " +
                       dir.File("streets.lix"),
                   dir)
                  .status,
              0);
    const std::string query = kLookupIndex + " query " + dir.File("streets.lix") + " --table " + table;
    // "wx", Backspace, "o": the object ids are ogrinfo's FIDs of the rows
    // whose name begins with Wood.
    ToolRun r = Exec(query + " --oids --type 'wx\\bo'", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // 33 characters cover the three heading lines (9, 8 and 11) and the first 5 of the result
    // line.
    ASSERT_EQ(r.out.substr(0, 33), "Text: wo\nNext: O\nResults: 1\n  Woo") << r.out;
    const auto open = r.out.find('['), close = r.out.find(']');
    ASSERT_NE(open, std::string::npos);
    // One result means one bracketed list, so the first pair of brackets is enough. OgrFids sorts
    // and Ids does not, so the tool has to list its ids in ascending order.
    EXPECT_EQ(Ids(r.out.substr(open + 1, close - open - 1)),
              OgrFids(shp, "SELECT * FROM streets WHERE name LIKE 'Wood%'", dir));
    // Willow Street lies in 94607 alone.
    for (const char* zip : {"94607", "94608"}) {
        r = Exec(query + " --json --filter Zip=" + zip + " --limit 2 --type 'x\\uwil'", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(zip) == "94607"
                             ? "{\"text\": \"wil\", \"next\": \"L\", \"results\": [{\"text\": \"Willow Street\"}], \"more\": false}\n"
                             : "{\"text\": \"wil\", \"next\": \"\", \"results\": [], \"more\": false}\n");
    }
    // Keystrokes from a pipe: one answer each; Backspace is byte 127.
    r = Exec("printf 'wo\\177' | " + query + " --interactive --limit 1", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Text: wo\nNext: O\nResults: 1\n  Wood Street\nText: w\n"), std::string::npos) << r.out;
    // Refusals: an unknown filter field, both or neither of --type and
    // --interactive, no table, a missing index.
    r = Exec(query + " --filter City=X --type a", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no filter field City"), std::string::npos) << r.err;
    EXPECT_EQ(Exec(query, dir).status, 2);
    EXPECT_EQ(Exec(query + " --type a --interactive", dir).status, 2);
    EXPECT_EQ(Exec(kLookupIndex + " query " + dir.File("streets.lix") + " --type a", dir).status, 2);
    EXPECT_EQ(Exec(kLookupIndex + " query " + dir.File("none.lix") + " --table " + table + " --type a", dir).status, 2);
    // The fields file exists but is no index, so this is a read failure with 1, unlike the missing
    // index just above with 2.
    r = Exec(kLookupIndex + " query " + dir.File("fields.xml") + " --table " + table + " --type a", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fields.xml"), std::string::npos) << r.err;

    // kvoinfo lists the lookup indexes of the table's descriptor: one of
    // the table, one of another conversion of the same shapefile, one gone.
    ASSERT_EQ(Exec(kShp2kvo + " -q " + shp + " " + dir.File("u"), dir).status, 0);
    ASSERT_EQ(Exec(kLookupIndex + " -q create --table " + dir.File("u/streets.kvo") + " --fields " + dir.File("fields.xml") +
                       " -o " + dir.File("other.lix"),
                   dir)
                  .status,
              0);
    // Index paths are relative to the folder of the table, and both slashes separate:
    // "..\streets.lix" and "../other.lix" lead out of t, while "gone.lix" stays in it, as the
    // expected lines below show.
    dir.Write("t/streets.idi", "<?xml version=\"1.0\"?>\n<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES/><QUERIES/><LOOKUPINDEXES>"
                               "<LOOKUPINDEX path=\"..\\streets.lix\" id=\"mine\"/><LOOKUPINDEX path=\"../other.lix\" id=\"other\"/>"
                               "<LOOKUPINDEX path=\"gone.lix\" id=\"gone\"/></LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>\n");
    r = Exec(std::string(QUILLON_KVOINFO) + " " + table, dir);
    // Indexes that do not load are reported line by line and do not fail kvoinfo.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Lookup index mine: " + dir.File("streets.lix") + ", loads for this table\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lookup index other: " + dir.File("other.lix") + ", does not load: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("is not the table's"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lookup index gone: " + dir.File("t/gone.lix") + ", does not load: "), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers first assert that
// the command writing it succeeded.
std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A key block that fails its checks: the query exits 1 naming the index
// and the structure, where it listed fewer names with exit 0; info decodes
// every block and fails the same way.
TEST(LookupIndexQuery, ADamagedBlockFailsTheQueryAndInfo) {
    testsupport::TempDir dir;
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/geonames/cities.shp " + dir.File("t"), dir).status, 0);
    const std::string table = dir.File("t/cities.kvo");
    dir.Write("fields.xml", "<LookupIndexFields>\n  <Feature name=\"Name\" required=\"1\"><Source name=\"NAME\"/></Feature>\n"
                            "</LookupIndexFields>\n");
    const std::string good = dir.File("good.lix");
    ASSERT_EQ(Exec(kLookupIndex + " -q create --table " + table + " --fields " + dir.File("fields.xml") + " -o " + good, dir)
                  .status,
              0);
    // Empty typed text matches every name, and the high limit keeps the query going to the last
    // key block. With a small limit it could stop before the damaged block and succeed.
    const std::string all = " --table " + table + " --limit 1000000 --type ''";
    // The untouched index passes both commands first, so the failures below come from the changed
    // block alone.
    ToolRun r = Exec(kLookupIndex + " query " + good + all, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Exec(kLookupIndex + " info " + good, dir).status, 0);

    auto bytes = Bytes(good);
    geocode::testing::DamageLastKeyBlock(bytes);
    const std::string bad = Put(dir, "bad.lix", bytes);
    r = Exec(kLookupIndex + " query " + bad + all, dir);
    EXPECT_EQ(r.status, 1) << r.out.substr(0, 200);
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the text and nothing is printed before it.
    EXPECT_EQ(r.err.rfind("ERROR: lookupindex: " + bad + ": key storage: ", 0), 0u) << r.err;
    r = Exec(kLookupIndex + " info " + bad, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ERROR: lookupindex: " + bad + ": key storage: ", 0), 0u) << r.err;
}

}  // namespace

namespace {

// Failing runs over damaged inputs: exit 1 (never an abort), one message
// naming the file as the user typed it, no path in the engine's stored
// form, no output left.
TEST(LookupIndexCreate, DamagedInputsFailNamingTheFile) {
    testsupport::TempDir dir;
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/geonames/cities.shp " + dir.File("t"), dir).status, 0);
    dir.Write("fields.xml", "<LookupIndexFields>\n  <Feature name=\"Name\" required=\"1\"><Source name=\"NAME\"/></Feature>\n"
                            "</LookupIndexFields>\n");
    const std::string table = dir.File("t/cities.kvo"), fields = dir.File("fields.xml"), index = dir.File("a.lix");
    ASSERT_EQ(Exec(kLookupIndex + " -q create --table " + table + " --fields " + fields + " -o " + index, dir).status, 0);
    // A table cut short, and one whose header bytes are damaged.
    auto whole = Bytes(table);
    std::filesystem::create_directories(dir.File("cut"));
    std::filesystem::create_directories(dir.File("bad"));
    for (const char* companion : {"cities.kvi", "cities.prj"}) {
        // The companion files are copied intact, which leaves the .kvo as the one damaged part of
        // each table.
        std::filesystem::copy_file(dir.File(std::string("t/") + companion), dir.File(std::string("cut/") + companion));
        std::filesystem::copy_file(dir.File(std::string("t/") + companion), dir.File(std::string("bad/") + companion));
    }
    // The folder had to be made first, as an ofstream creates no folders. The file keeps its first
    // two thirds.
    const std::string cut = Put(dir, "cut/cities.kvo", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    // XOR with a nonzero value changes every byte it touches; the first 200 and the last 100 bytes
    // stay as they were. Adding 100 to i, instead of subtracting it from the size, avoids unsigned
    // wraparound for a short file.
    for (std::size_t i = 200; i + 100 < whole.size(); ++i) whole[i] ^= 0x5A;
    const std::string bad = Put(dir, "bad/cities.kvo", whole);
    const std::string out = dir.File("o/x.lix");
    std::filesystem::create_directories(dir.File("o"));
    struct SCase {
        std::string command, named;
    };
    // The tables are left off here, so that each case can give the damaged one as either the full
    // or the extracted table.
    const std::string rebuild = kLookupIndex + " -q rebuild --full-index " + index + " -o " + out;
    // Each case pairs a command with the path its message must start with. In the TMPDIR case all
    // inputs are good and the temporary folder is missing, so the output is the file named.
    const SCase cases[] = {
        {kLookupIndex + " -q create --table " + cut + " --fields " + fields + " -o " + out, cut},
        {kLookupIndex + " -q create --table " + bad + " --fields " + fields + " -o " + out, bad},
        {rebuild + " --full-table " + table + " --extracted " + cut, cut},
        {rebuild + " --full-table " + bad + " --extracted " + table, bad},
        {"TMPDIR=" + dir.File("none") + " " + kLookupIndex + " -q create --table " + table + " --fields " + fields +
             " -o " + out,
         out},
        {kLookupIndex + " query " + index + " --table " + cut + " --type a", cut},
        {kLookupIndex + " info " + index + " --table " + bad, bad},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun r = Exec(c.command, dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind("ERROR: lookupindex: " + c.named + ": ", 0), 0u) << r.err;
        // One newline means one message: a failure must not be reported again on its way up.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ((r.out + r.err).find('\\'), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(Hidden(dir.File("o")), std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// --json writes UTF-8 of code points: names with emoji and a letter outside
// the BMP come out as 4-byte sequences that a strict decoder takes, and a
// next symbol is a whole character. Typing the lower-case letter finds both
// spellings.
TEST(LookupIndexQuery, JsonIsUtf8OfCodePoints) {
    testsupport::TempDir dir;
    // The second name begins with U+10400 and U+10401, the third with their lower-case forms
    // U+10428 and U+10429, so the two spell the same letters in different case. The x and y
    // columns are there for ogr2ogr to make points from.
    dir.Write("n.csv", "x,y,name\n1,1,\xF0\x9F\x98\x80 Caf\xC3\xA9\n2,2,\xF0\x90\x90\x80\xF0\x90\x90\x81 Road\n"
                       "3,3,\xF0\x90\x90\xA8\xF0\x90\x90\xA9 Lane\n4,4,Main Street\n");
    // The encoding is set because the names need characters that a .dbf in a single-byte code page
    // cannot hold.
    ASSERT_EQ(Exec("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 " + dir.File("n.shp") + " " + dir.File("n.csv") +
                       " -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y",
                   dir)
                  .status,
              0);
    ASSERT_EQ(Exec(kShp2kvo + " -q " + dir.File("n.shp") + " " + dir.File("t"), dir).status, 0);
    const std::string table = dir.File("t/n.kvo");
    dir.Write("fields.xml", "<LookupIndexFields>\n  <Feature name=\"Name\" required=\"1\"><Source name=\"name\"/></Feature>\n"
                            "</LookupIndexFields>\n");
    ASSERT_EQ(Exec(kLookupIndex + " -q create --table " + table + " --fields " + dir.File("fields.xml") + " -o " +
                       dir.File("n.lix"),
                   dir)
                  .status,
              0);
    // Ends in --type, so each case supplies the argument together with its shell quotes.
    const std::string query = kLookupIndex + " query " + dir.File("n.lix") + " --table " + table + " --json --type ";
    struct SCase {
        const char* typed;
        const char* json;
    };
    // The next symbol is given in upper case: after U+10428 both names go on with the same letter,
    // shown once as U+10401. For empty text, four names give three next symbols, since the two
    // spellings share U+10400.
    const SCase cases[] = {
        {"'\xF0\x90\x90\xA8'",  // U+10428
         "{\"text\": \"\xF0\x90\x90\xA8\", \"next\": \"\xF0\x90\x90\x81\", \"results\": [{\"text\": \"\xF0\x90\x90\xA8\xF0\x90\x90\xA9 "
         "Lane\"}, {\"text\": \"\xF0\x90\x90\x80\xF0\x90\x90\x81 Road\"}], \"more\": false}\n"},
        {"'\xF0\x9F\x98\x80'",  // U+1F600
         "{\"text\": \"\xF0\x9F\x98\x80\", \"next\": \" \", \"results\": [{\"text\": \"\xF0\x9F\x98\x80 Caf\xC3\xA9\"}], "
         "\"more\": false}\n"},
        {"''",
         "{\"text\": \"\", \"next\": \"M\xF0\x90\x90\x80\xF0\x9F\x98\x80\", \"results\": [{\"text\": \"Main Street\"}, "
         "{\"text\": \"\xF0\x90\x90\xA8\xF0\x90\x90\xA9 Lane\"}, {\"text\": \"\xF0\x90\x90\x80\xF0\x90\x90\x81 Road\"}, "
         "{\"text\": \"\xF0\x9F\x98\x80 Caf\xC3\xA9\"}], \"more\": false}\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const ToolRun r = Exec(query + c.typed, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.json);
        dir.Write("out.json", r.out);
        // Python's UTF-8 decoder refuses surrogate halves written as 3-byte sequences, and
        // json.loads then checks the syntax, so the output is judged by a reader independent of
        // the expected literals.
        EXPECT_EQ(Exec("python3 -c \"import sys, json; json.loads(sys.stdin.buffer.read().decode('utf-8'))\" < " +
                           dir.File("out.json"),
                       dir)
                      .status,
                  0)
            << r.out;
    }
}

}  // namespace
