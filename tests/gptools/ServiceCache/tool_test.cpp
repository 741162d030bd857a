// The tool run the way the host runs it (factory, parameter array,
// validation, execution with a tracker) over the test service, the cache
// it fills checked against the service's own data, the erase step, and
// answer faults over the loopback server.
#include "gptools/ServiceCache/GpGenerateMobileMapCacheFunction.h"

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <fstream>
#include <set>

#include "gptools/GpUtils/GpFunctionFactory.h"
#include "gptools/GpUtils/MobileCorePath.h"
#include "platform/host/gp/Domains.h"
#include "platform/host/mapservice/Http.h"
#include "platform/win32/paths.h"
#include "tests/gptools/ServiceCache/Fixtures.h"
#include "tests/support/Text.h"

using namespace gmsc;
using namespace gmsctest;
using hostgp::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Works on the path's text and the current folder alone, so it also serves paths that do not
// exist, such as the absent service folders below.
Text Win(const fs::path& p) { return win32::FromHostPath(fs::absolute(p).lexically_normal().string()); }

// A second, read-only connection to the cache. Without the create flag a missing file is a failed
// expectation, not a new empty database.
struct Db {
    explicit Db(const fs::path& file) { EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK); }
    ~Db() { sqlite3_close(db); }
    // Gives the first column of the first row, or -1 when the statement does not compile (a
    // missing table, for example) or yields no row. A count is never negative, so -1 cannot pass
    // for one.
    long long Scalar(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return -1;
        long long v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    }
    sqlite3* db = nullptr;
};

class ServiceCacheTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The library path is set outside the fixture and outlives it. Setting it before each test
        // undoes the path that the test without the library leaves behind.
        gputils::SetMobileCoreLibraryPath(HalvanePath());
        RegisterGenerateMobileServiceCache();
        str_t name(u"GenerateMobileServiceCache");
        ASSERT_EQ(gputils::GpFunctionFactory::Instance()->GetFunction(&name, &tool), S_OK);
        ASSERT_EQ(tool->GetParameterInfo(&array), S_OK);
        // The tests address parameters by position: 0 the service, 1 the output folder, 2 the
        // extent, 3 the picked layers, 4 the version, 5 the erase flag. A change of order in the
        // tool breaks them all.
        ASSERT_EQ(array->Count(), 7);
    }
    Ref<hostgp::Parameter> P(int i) const { return array->Element(i).As<hostgp::Parameter>(); }
    // Lets the parameter's own data type parse the text, as for typed input, then marks it
    // altered. ASSERT leaves just this helper on failure, so the calling test goes on with the old
    // value.
    void Set(int i, const Text& text) {
        Ref<hostgp::Value> v;
        ASSERT_EQ(P(i)->GetDataType()->CreateValue(text, v), S_OK);
        P(i)->SetValue(v);
        P(i)->SetAltered(true);
    }
    // Validates as a dialog does (with updates, then without); the messages.
    Ref<hostgp::Messages> Validate() {
        Ref<hostgp::Messages> m;
        // The updating pass comes first, since it is the one that fills in what depends on the
        // service, such as the layer choices and the proposed extent.
        EXPECT_EQ(tool->Validate(array, true, env, &m), S_OK);
        EXPECT_EQ(tool->Validate(array, false, env, &m), S_OK);
        return m;
    }
    // Starts a new message list for each run, so a text found by Mentions cannot stem from an
    // earlier run.
    HRESULT Execute(Ref<hostgp::Messages>& messages) {
        messages = hostgp::Make<hostgp::Messages>();
        return tool->Execute(array, tracker, env, messages);
    }
    static std::vector<std::string> Texts(const Ref<hostgp::Messages>& m) {
        std::vector<std::string> out;
        for (int i = 0; i < m->Count(); ++i) out.push_back(hostgp::ToUtf8(m->At(i)->Description()));
        return out;
    }
    static bool Mentions(const Ref<hostgp::Messages>& m, const std::string& text) {
        for (const auto& t : Texts(m))
            if (t.find(text) != std::string::npos) return true;
        return false;
    }

    // GoogleTest builds a new fixture for each test, so parameter values do not pass from one test
    // to the next. Within a test they stay from run to run, which several tests below use.
    Ref<gputils::GpFunctionBase> tool;
    Ref<hostgp::Array> array;
    Ref<hostgp::Environment> env = hostgp::Make<hostgp::Environment>();
    Ref<hostgp::TrackCancel> tracker = hostgp::Make<hostgp::TrackCancel>();
};

// Every feature of a shapefile, as the cache must hold it: id, ISO WKB and
// the field values as text.
std::map<long long, std::vector<std::string>> ShapefileRows(const fs::path& shp) {
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(shp.c_str(), GDAL_OF_VECTOR));
    std::map<long long, std::vector<std::string>> rows;
    for (auto& f : *ds->GetLayer(0)) {
        std::vector<std::string> row;
        const OGRGeometry* g = f->GetGeometryRef();
        // WKB is binary with zero bytes in it, so the buffer gets its full size first and is
        // filled in place. The feature must have a geometry, as g is used without a check.
        std::string wkb(static_cast<std::size_t>(g->WkbSize()), '\0');
        // Byte order and variant are fixed because the result is compared byte for byte with the
        // blob in the cache.
        g->exportToWkb(wkbNDR, reinterpret_cast<unsigned char*>(wkb.data()), wkbVariantIso);
        row.push_back(wkb);
        for (int i = 0; i < f->GetFieldCount(); ++i) {
            // The marker keeps a null apart from an empty text; CachedRows uses the same one.
            if (!f->IsFieldSetAndNotNull(i)) row.push_back("<null>");
            else if (f->GetFieldDefnRef(i)->GetType() == OFTReal) row.push_back(std::to_string(f->GetFieldAsDouble(i)));
            else row.push_back(f->GetFieldAsString(i));
        }
        // Keyed by feature id, so the order in which either side delivers its rows has no effect
        // on the comparison.
        rows[f->GetFID()] = row;
    }
    return rows;
}

// Builds the same shape as ShapefileRows from a features table. SELECT * ties it to the column
// order: id, geometry, then the fields.
std::map<long long, std::vector<std::string>> CachedRows(Db& db, int layer, int fields) {
    std::map<long long, std::vector<std::string>> rows;
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT * FROM features_" + std::to_string(layer);
    EXPECT_EQ(sqlite3_prepare_v2(db.db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    // The expectation above does not stop the function, so a statement that failed to compile is
    // still null here and the loop is skipped.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        row.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 1)), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        for (int k = 0; k < fields; ++k) {
            // Columns 0 and 1 are the id and the geometry, so field k sits in column k + 2.
            const int c = k + 2;
            // Goes by the type of the stored value in this row, not by the declared column type.
            // Integers fall to the default, where SQLite turns them into text.
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_NULL: row.push_back("<null>"); break;
                case SQLITE_FLOAT: row.push_back(std::to_string(sqlite3_column_double(s, c))); break;
                default: row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            }
        }
        rows[sqlite3_column_int64(s, 0)] = row;
    }
    sqlite3_finalize(s);
    return rows;
}

TEST_F(ServiceCacheTool, FillsTheCacheWithEveryFeatureAndTileOfTheService) {
    testsupport::TempDir out("gmsc_run");
    Set(0, Win(kService));
    Set(1, Win(fs::path(out.Path())));
    Ref<hostgp::Messages> checked = Validate();
    for (int i = 0; i < checked->Count(); ++i)
        EXPECT_NE(checked->At(i)->IsError(), hostgp::kVariantTrue) << i << ": " << Texts(checked)[static_cast<std::size_t>(i)];
    // The layer choices: the group, its members with their prefix, the rest.
    auto domain = P(3)->GetDomain().As<hostgp::CodedValueDomain>();
    ASSERT_TRUE(domain);
    std::vector<Text> labels;
    for (int k = 0; k < domain->CodeCount(); ++k) labels.push_back(domain->CodeAt(k).name);
    EXPECT_EQ(labels, (std::vector<Text>{u"Base [* Group Layer *]", u"Places (Base /)", u"Boundaries (Base /)",
                                         u"Water", u"Relief"}));
    // The service's extent is proposed.
    ASSERT_TRUE(P(2)->GetValue());
    EXPECT_FALSE(P(2)->GetValue()->IsEmpty());

    auto service = mapservice::OpenServiceFolder(kService.string());
    // Drops the requests that the validation made. The tool opens the same folder by its path, and
    // the test relies on those requests showing up in this object's log.
    service->ClearLog();
    Ref<hostgp::Messages> messages;
    ASSERT_EQ(Execute(messages), S_OK) << ::testing::PrintToString(Texts(messages));
    EXPECT_TRUE(Mentions(messages, "Extracting layer \"Water\"..."));

    // Each level starts at its centre: the first tile asked of the 4 x 4
    // level (the sixth tile) is (1, 1), of the 5 x 5 level (the 22nd) (2, 2).
    std::vector<Rect> tiles;
    // Operation 2 is the tile request. The log is read in order of arrival, which the checks of
    // single positions below depend on.
    for (const auto& l : service->Log())
        if (l.operation == 2) tiles.push_back(l.box);
    ASSERT_EQ(tiles.size(), 46u);
    // Five tiles (1 + 4) come before the 4 x 4 level, hence index 5, and 21 (1 + 4 + 16) before
    // the 5 x 5 level. Columns count from the left edge and rows down from the top, so y is
    // subtracted.
    EXPECT_DOUBLE_EQ(tiles[5].xmin, 1450000 + 1 * 40000.0);
    EXPECT_DOUBLE_EQ(tiles[5].ymax, -50000 - 1 * 40000.0);
    EXPECT_DOUBLE_EQ(tiles[21].xmin, 1450000 + 2 * 32000.0);
    EXPECT_DOUBLE_EQ(tiles[21].ymax, -50000 - 2 * 32000.0);

    Db db(fs::path(out.Path()) / "cache.sqlite");
    const std::pair<int, const char*> layers[] = {{0, "popplaces"}, {1, "boundaries_l"}, {2, "ontdrainage"}};
    for (const auto& [index, file] : layers) {
        auto expected = ShapefileRows(kData / "ontario" / (std::string(file) + ".shp"));
        // The first entry of a row is the geometry; the rest are the fields. An empty shapefile
        // would leave begin() with nothing to point at.
        const int fields = static_cast<int>(expected.begin()->second.size()) - 1;
        // Comparing whole maps catches missing and surplus features as well as changed values.
        EXPECT_EQ(CachedRows(db, index, fields), expected) << file;
    }

    // Tiles: 320 x 320 native pixels at 64 per tile: levels of 64, 128, 256
    // and 320 pixels, 1 + 4 + 16 + 25 tiles, each as the service renders it.
    const std::size_t levelSides[] = {64, 128, 256, 320};
    // 160000 map units on each side, which at 320 native pixels makes 500 units a pixel.
    const mapservice::wire::Rect relief = {1450000, -210000, 1610000, -50000};
    long long total = 0;
    for (int level = 0; level < 4; ++level) {
        // Map units covered by one tile of 64 pixels. Level 0 has 64 * 160000 / 64 = 160000, level
        // 1 80000, level 2 40000 and level 3 32000.
        const double span = 64 * (relief.xmax - relief.xmin) / static_cast<double>(levelSides[level]);
        // Tiles along one side, rounded up so that a partly filled last tile would count: 256 / 64
        // = 4 and 320 / 64 = 5.
        const int n = static_cast<int>(std::ceil(static_cast<double>(levelSides[level]) / 64));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Row 0 is the top one. At level 2, tile (1, 1) runs from x 1490000 to 1530000 and
                // from y -130000 to -90000.
                const Rect r{relief.xmin + x * span, relief.ymax - (y + 1) * span, relief.xmin + (x + 1) * span,
                             relief.ymax - y * span};
                RequestWriter w = TileRequest(service->Checksum(), 3, r, 64, 64);
                // Asks the service directly for the same tile. The bytes are compared below, so
                // the service has to render equal requests to equal images.
                Bytes png = service->Handle(w.Data(), w.Size());
                sqlite3_stmt* s = nullptr;
                sqlite3_prepare_v2(db.db, "SELECT data FROM tiles WHERE layer = 3 AND level = ? AND x = ? AND y = ?", -1, &s, nullptr);
                sqlite3_bind_int(s, 1, level), sqlite3_bind_int(s, 2, x), sqlite3_bind_int(s, 3, y);
                ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << level << " " << x << " " << y;
                const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
                EXPECT_EQ(Bytes(b, b + sqlite3_column_bytes(s, 0)), png) << level << " " << x << " " << y;
                sqlite3_finalize(s);
                ++total;
            }
    }
    // The count covers all layers and levels, so together with the lookups above it rules out
    // surplus tiles.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM tiles"), total);

    // A second run over the same cache asks for no tile again.
    service->ClearLog();
    ASSERT_EQ(Execute(messages), S_OK);
    // Other operations may still appear; tile requests alone would mean that cached tiles were
    // fetched again.
    for (const auto& l : service->Log()) EXPECT_NE(l.operation, 2);
}

// The picked layers alone are filled: a group (named in other case) gives
// both its members, a group beside a plain layer stays picked. Every
// validation refreshes the choices: picked layers still offered stay picked,
// whether the text is the layer's name (a group, a member of one) or its
// display name; what is no longer offered goes.
TEST_F(ServiceCacheTool, PickedLayersAloneAreFilled) {
    struct Case {
        const char16_t* picked;
        std::vector<std::string> kept;
        long long places, boundaries, water;
    } cases[] = {
        {u"base", {"base"}, 192, 17, 0},
        {u"Base;Water;Gone", {"Base", "Water"}, 192, 17, 814},
        {u"Places (Base /);Water", {"Places (Base /)", "Water"}, 0, 0, 814},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hostgp::ToUtf8(c.picked));
        // A new folder for each case, so that features cached for the case before do not enter the
        // counts.
        testsupport::TempDir out("gmsc_pick");
        Set(0, Win(kService));
        Set(1, Win(fs::path(out.Path())));
        // The choices must exist before a pick is made. The second validation then checks the pick
        // against them and drops "Gone" in the second case.
        Validate();
        Set(3, c.picked);
        Validate();
        std::vector<std::string> kept;
        auto multi = P(3)->GetValue().As<hostgp::MultiValue>();
        ASSERT_TRUE(multi);
        for (int i = 0; i < multi->Count(); ++i) kept.push_back(hostgp::ToUtf8(multi->At(i)->GetAsText()));
        EXPECT_EQ(kept, c.kept);
        Ref<hostgp::Messages> messages;
        ASSERT_EQ(Execute(messages), S_OK) << ::testing::PrintToString(Texts(messages));
        Db db(fs::path(out.Path()) / "cache.sqlite");
        // A missing table would give -1, so an expected 0 also shows that the table of an unpicked
        // layer is there and empty.
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_0"), c.places);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_1"), c.boundaries);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_2"), c.water);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM tiles"), 0);
    }
}

TEST_F(ServiceCacheTool, EraseReachesTheServiceFirstAndRemovesOnlyWhatACacheMade) {
    testsupport::TempDir out("gmsc_erase");
    testsupport::TempDir outside("gmsc_erase_outside");
    // The length is given because the text holds a zero byte, at which a plain conversion would
    // stop after 15 characters. The 24 bytes are the 16 of the SQLite header, "garbage" and the
    // closing zero.
    std::ofstream(fs::path(out.Path()) / "cache.sqlite") << std::string("SQLite format 3\0garbage", 24);
    std::ofstream(fs::path(out.Path()) / "cache.sqlite-journal") << "journal";
    std::ofstream(fs::path(out.Path()) / "notes.txt") << "mine";
    fs::create_directories(fs::path(out.Path()) / "sub");
    std::ofstream(fs::path(outside.Path()) / "precious") << "keep";
    // The link bears the name of a cache side file but leads out of the folder: erasing must
    // neither remove it nor reach the file behind it.
    fs::create_symlink(fs::path(outside.Path()) / "precious", fs::path(out.Path()) / "cache.sqlite-wal");

    // A service that does not answer: nothing is touched.
    Set(0, Win(fs::path(out.Path()) / "no-service"));
    Set(1, Win(fs::path(out.Path())));
    Set(5, u"true");  // "ERASE" on the command line
    Ref<hostgp::Messages> messages;
    // Erasing is asked for, yet the connection fails first, so both old files must still be there.
    EXPECT_EQ(Execute(messages), E_FAIL);
    EXPECT_TRUE(Mentions(messages, "Can't connect to map service"));
    EXPECT_TRUE(fs::exists(fs::path(out.Path()) / "cache.sqlite"));
    EXPECT_TRUE(fs::exists(fs::path(out.Path()) / "cache.sqlite-journal"));

    // The folder and the erase flag set above still hold; just the service changes.
    Set(0, Win(kService));
    Validate();
    Set(3, u"Places");
    // The front end's hook sees each "Removing" message while its file is
    // still there.
    Ref<hostgp::Messages> seen = hostgp::Make<hostgp::Messages>();
    std::vector<std::string> named;
    // The hook refers to local variables of this test, so it is taken off again right after the
    // run.
    SetRunActivityHook([&] {
        const Text last = seen->Count() ? seen->At(seen->Count() - 1)->Description() : Text();
        // rfind with position 0 tests for the prefix. The hook may run several times while the
        // same message is the last one, so a repeat is skipped and each file is named once.
        if (last.rfind(u"Removing ", 0) != 0 || (!named.empty() && named.back() == hostgp::ToUtf8(last))) return;
        named.push_back(hostgp::ToUtf8(last));
        // "Removing " has 9 characters; what follows is the file's Windows path, turned back into
        // a host path for the check.
        EXPECT_TRUE(fs::exists(win32::HostPath(last.substr(9)))) << named.back();
    });
    // Calls the tool itself and not the helper Execute, which would replace the list that the hook
    // is watching.
    ASSERT_EQ(tool->Execute(array, tracker, env, seen), S_OK) << ::testing::PrintToString(Texts(seen));
    SetRunActivityHook(nullptr);
    messages = seen;
    EXPECT_EQ(named.size(), 2u) << "cache.sqlite and its journal";
    EXPECT_TRUE(Mentions(messages, "Removing "));
    EXPECT_TRUE(fs::exists(fs::path(out.Path()) / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(fs::path(out.Path()) / "sub"));
    EXPECT_FALSE(Mentions(messages, "cache.sqlite-wal")) << "a link is never erased";
    std::string kept;
    std::ifstream(fs::path(outside.Path()) / "precious") >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(fs::exists(fs::path(out.Path()) / "cache.sqlite-journal"));
    Db db(fs::path(out.Path()) / "cache.sqlite");
    // The garbage file has given way to a real database: 192 features could not be read from the
    // old bytes.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_0"), 192);
}

TEST_F(ServiceCacheTool, ServicesThatCannotBeOfferedGetAnError) {
    testsupport::TempDir out("gmsc_cycle");
    // The feature layer has a valid source, so the loop between the groups is what the tool has to
    // object to.
    const std::string shp = (kData / "ontario" / "popplaces.shp").string();
    // Group 0 holds 1 and group 1 holds 0 again, so following the members from "A" leads back to
    // "A". The temporary stream closes at the end of the statement, before the tool reads the
    // file.
    std::ofstream(fs::path(out.Path()) / "service.xml")
        << "<mapservice name=\"Loop\"><layer id=\"0\" name=\"A\" type=\"group\"><sublayer id=\"1\"/></layer>"
           "<layer id=\"1\" name=\"B\" type=\"group\"><sublayer id=\"0\"/><sublayer id=\"2\"/></layer>"
           "<layer id=\"2\" name=\"P\" type=\"feature\" source=\"" << shp << "\"/></mapservice>";
    struct Case {
        fs::path service;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {fs::path(out.Path()), 70005, "contain themselves (at layer \"A\")"},
        {fs::path(out.Path()) / "absent", 70077, ""},
    };
    for (const auto& c : cases) {
        Set(0, Win(c.service));
        Set(1, Win(fs::path(out.Path())));
        // The pass in which the service changed.
        Ref<hostgp::Messages> m;
        ASSERT_EQ(tool->Validate(array, true, env, &m), S_OK);
        // Validation messages are looked up by parameter position: 0 belongs to the service, 1 to
        // the output folder.
        EXPECT_EQ(m->At(0)->IsError(), hostgp::kVariantTrue) << c.code;
        EXPECT_EQ(m->At(0)->ErrorCode(), c.code);
        EXPECT_NE(hostgp::ToUtf8(m->At(0)->Description()).find(c.text), std::string::npos)
            << hostgp::ToUtf8(m->At(0)->Description());
        auto domain = P(3)->GetDomain().As<hostgp::CodedValueDomain>();
        // No domain and an empty one are both accepted, as neither offers a layer to pick.
        EXPECT_TRUE(!domain || domain->CodeCount() == 0);
    }
}

TEST_F(ServiceCacheTool, AnOutputFolderThatIsAFileIsAnError) {
    testsupport::TempDir out("gmsc_file");
    std::ofstream(fs::path(out.Path()) / "plain") << "x";
    Set(0, Win(kService));
    Set(1, Win(fs::path(out.Path()) / "plain"));
    Ref<hostgp::Messages> m = Validate();
    EXPECT_EQ(m->At(1)->IsError(), hostgp::kVariantTrue);
    EXPECT_EQ(m->At(1)->ErrorCode(), 110);
    // The message has to quote the folder in the Windows form in which it was entered.
    EXPECT_NE(m->At(1)->Description().find(Win(fs::path(out.Path()) / "plain")), Text::npos) << hostgp::ToUtf8(m->At(1)->Description());
}

TEST_F(ServiceCacheTool, WithoutTheLibraryNothingIsTouched) {
    testsupport::TempDir out("gmsc_nolib");
    std::ofstream(fs::path(out.Path()) / "cache.sqlite") << std::string("SQLite format 3\0", 16);
    // Replaces the path from SetUp. The service is a good one, so the library is the thing that
    // stops the run.
    gputils::SetMobileCoreLibraryPath("/nonexistent/libhalvane.so");
    Set(0, Win(kService));
    Set(1, Win(fs::path(out.Path())));
    Set(5, u"true");  // "ERASE" on the command line
    Ref<hostgp::Messages> messages;
    EXPECT_EQ(Execute(messages), E_FAIL);
    EXPECT_TRUE(Mentions(messages, "mobile-core library is not available"));
    // The erase flag is set, so the surviving file shows that the library is checked before
    // anything is removed.
    EXPECT_TRUE(fs::exists(fs::path(out.Path()) / "cache.sqlite"));
}

// Faults of the web-service form: each ends with its reason, and what was
// cached before stays.
TEST(ServiceCacheLoopback, AnswerFaultsLoseNothingCachedBefore) {
    // The limits are shared by all web requests of the process, so they are kept here and put back
    // at the end.
    const mapservice::AnswerLimits saved = mapservice::GetAnswerLimits();
    auto service = mapservice::OpenServiceFolder(kService.string());
    mapservice::LoopbackServer server(service);
    const std::string url = server.Url();
    const str_t address(testsupport::Wide(url).c_str());
    struct Case {
        mapservice::LoopbackServer::Fault fault;
        const char* reason;
    };
    const Case cases[] = {
        {mapservice::LoopbackServer::Fault::kDelay, "within 300 ms"},
        {mapservice::LoopbackServer::Fault::kCutBody, "truncated or malformed"},
        {mapservice::LoopbackServer::Fault::kCutResult, "truncated"},
        {mapservice::LoopbackServer::Fault::kError500, "HTTP 500"},
        {mapservice::LoopbackServer::Fault::kOversize, "exceeds 1048576 bytes"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir out("gmsc_loopback");
        const str_t folder(win32::FromHostPath(out.Path()).c_str());
        server.SetFault(mapservice::LoopbackServer::Fault::kNone);
        // 30000 ms and 1048576 bytes; the second number reappears in the reason expected for the
        // oversized answer.
        mapservice::SetAnswerLimits({30000, 1u << 20});
        auto cache = CreateMobileMapCache(*LoadMobileCore(HalvanePath()));
        // Without a service object the requests go to the address, and so through the server's
        // faults.
        ASSERT_TRUE(cache->CreateCache(folder, address, nullptr));
        Tracker tracker;
        cache->ExtractLayer(0, cache->GetFullExtent(), tracker, str_t());
        // Only the delayed answer meets a short time limit, so that a slow
        // machine does not turn the other faults into timeouts.
        const bool late = c.fault == mapservice::LoopbackServer::Fault::kDelay;
        mapservice::SetAnswerLimits({late ? 300 : 30000, 1u << 20});
        // The fault starts with the next request, as the current count is the number already
        // served. A delay of 1500 ms exceeds the limit of 300, and 2097152 bytes exceed the limit
        // of 1048576.
        server.SetFault(c.fault, server.RequestCount(), 1500, 2u << 20);
        try {
            cache->ExtractLayer(2, cache->GetFullExtent(), tracker, str_t());
            // ADD_FAILURE does not leave the test, so the cached rows are checked for this case as
            // well.
            ADD_FAILURE() << c.reason << ": no error";
        } catch (int n) {
            EXPECT_EQ(n, kRequestFailed);
            EXPECT_NE(LastRequestFailure().find(c.reason), std::string::npos) << LastRequestFailure();
        }
        // The cache object is still open, so this separate connection counts committed rows: all
        // of layer 0, and none of layer 2, whose extraction broke off.
        Db db(fs::path(out.Path()) / "cache.sqlite");
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_0"), 192) << c.reason;
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_2"), 0) << c.reason;
    }
    mapservice::SetAnswerLimits(saved);
}

// The tool over the loopback address of the service: a run that meets a
// failing answer ends with the request error and its reason, and the layers
// cached by the run before stay.
TEST_F(ServiceCacheTool, RunsOverTheLoopbackAddressAndKeepsWhatWasCached) {
    testsupport::TempDir out("gmsc_url");
    mapservice::LoopbackServer server(mapservice::OpenServiceFolder(kService.string()));
    const std::string url = server.Url();
    Set(0, Text(url.begin(), url.end()));
    Set(1, Win(fs::path(out.Path())));
    Validate();
    Set(3, u"Places;Water");
    Ref<hostgp::Messages> messages;
    ASSERT_EQ(Execute(messages), S_OK) << ::testing::PrintToString(Texts(messages));
    {
        // The inner block closes this connection before the second run writes to the same file.
        Db db(fs::path(out.Path()) / "cache.sqlite");
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_0"), 192);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_2"), 814);
    }
    // The second run reaches the service and creates the cache (two
    // description requests), then every answer fails.
    server.SetFault(mapservice::LoopbackServer::Fault::kError500, server.RequestCount() + 2);
    // The erase flag is never set in this test, so the run works on the existing cache.
    EXPECT_EQ(Execute(messages), E_FAIL);
    EXPECT_TRUE(Mentions(messages, "A request to the map service failed."));
    EXPECT_TRUE(Mentions(messages, "HTTP 500"));
    Db db(fs::path(out.Path()) / "cache.sqlite");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_0"), 192);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM features_2"), 814);
}

TEST(ServiceCacheTextParameters, StringsCodesAndPickedLists) {
    using namespace gputils;
    gmsc::RegisterGenerateMobileServiceCache();
    // Made directly and not through the factory, since the test needs the tool's own members,
    // version and layers. The Ref keeps the object alive while the plain reference is in use.
    hostgp::Ref<CGpGenerateMobileMapCacheFunction> owner(new CGpGenerateMobileMapCacheFunction());
    CGpGenerateMobileMapCacheFunction& tool = *owner;
    hostgp::Ref<hostgp::Array> array;
    ASSERT_EQ(tool.GetParameterInfo(&array), S_OK);
    GpValueContext context;
    context.values = array;
    context.utilities = hostgp::Make<hostgp::Utilities>();
    auto p = [&](int i) { return array->Element(i).As<hostgp::Parameter>(); };

    // A string without a value, with an empty one or a foreign one reads as
    // its default.
    tool.version.defaultText = str_t(u"base");
    EXPECT_EQ(std::u16string(tool.version.GetString(context).w_str()), u"base");
    // Now a value exists but is empty, unlike in the first read; both lead to the default.
    tool.version.SetString(context, str_t());
    EXPECT_TRUE(p(4)->GetValue()->IsEmpty());
    EXPECT_EQ(std::u16string(tool.version.GetString(context).w_str()), u"base");
    tool.version.SetString(context, str_t(u"v2"));
    EXPECT_EQ(std::u16string(tool.version.GetString(context).w_str()), u"v2");

    // Codes: the first pair of a code stays; an empty name shows the code.
    tool.layers.AddCode(str_t(u"Roads"), str_t(u"Roads (Transport /)"));
    tool.layers.AddCode(str_t(u"Roads"), str_t(u"other"));
    tool.layers.AddCode(str_t(u"Water"), str_t());
    ASSERT_EQ(tool.layers.CodeCount(), 2);
    EXPECT_EQ(std::u16string(tool.layers.CodeAt(0).second.w_str()), u"Roads (Transport /)");
    EXPECT_TRUE(tool.layers.HasName(str_t(u"Water")));

    GpValidationContext v;
    v.values = array;
    v.utilities = context.utilities;
    v.messages = hostgp::Make<hostgp::Messages>();
    // Of the three items just "Water" is among the codes. SetItems stores them all the same; the
    // check comes with Validate.
    tool.layers.SetItems(v, {str_t(u"Rivers"), str_t(u"Water"), str_t(u"Lakes")});
    EXPECT_EQ(tool.layers.GetCount(v), 3);
    EXPECT_EQ(std::u16string(tool.layers.GetItem(v, 1).w_str()), u"Water");
    // An index past the end gives an empty text and no error.
    EXPECT_TRUE(tool.layers.GetItem(v, 7).empty());
    // No domain on the host parameter: whatever is picked passes.
    p(3)->SetDomain(nullptr);
    EXPECT_NO_THROW(tool.layers.Validate(v, nullptr));
    // Puts the codes "Roads" and "Water" on the host parameter. From then on "Rivers" and "Lakes"
    // are not offered, and the same call that passed above throws.
    tool.layers.UpdateDomain(v);
    try {
        tool.layers.Validate(v, nullptr);
        FAIL() << "no error";
    } catch (const gp_exception& e) {
        // The tool's failure format is empty: the text is the line break
        // before the third value alone.
        EXPECT_EQ(std::u16string(e.Message().w_str()), u"\n");
        EXPECT_EQ(e.Number(), 70002);
    }
}

}  // namespace
