// kvo2shp read back by an independent reader: every bundled layer through
// shp2kvo (both versions) and kvo2shp, and every table of the main job, read
// by OGR and compared with the source layers; the output folder on a full
// disk, after a killed run and under long paths.
#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_api.h>
#include <shapefil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/table/TableTestUtil.h"

namespace {

namespace fs = std::filesystem;

const std::string kShp2kvo = QUILLON_SHP2KVO, kKvo2shp = QUILLON_KVO2SHP, kMobiletools = QUILLON_MOBILETOOLS;
const fs::path kData = QUILLON_TEST_DATA_DIR;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program (no shell), its stdout in a file of dir, its stderr through
// a pipe; fileLimit, when not negative, is the largest file it may write
// (RLIMIT_FSIZE with SIGXFSZ ignored: a write beyond fails with EFBIG, as on
// a full disk).
Result Exec(const std::vector<std::string>& args, const testsupport::TempDir& dir, long fileLimit = -1) {
    const std::string out = dir.File("stdout");
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(err[0]);
        if (!std::freopen(out.c_str(), "w", stdout) || ::dup2(err[1], 2) < 0) ::_exit(126);
        if (fileLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    Result r;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Read(out);
    return r;
}

// ---- Layers as OGR reads them ----

struct Feature {
    bool hasGeometry = false;
    std::vector<double> xs, ys, zs, ms;
    std::vector<std::string> values;  // by field, "" for null
};

struct Layer {
    OGRwkbGeometryType type = wkbUnknown;
    std::vector<std::string> names;
    std::vector<OGRFieldType> types;
    std::vector<Feature> features;
};

void Points(OGRGeometryH g, Feature& f) {
    if (const int n = OGR_G_GetGeometryCount(g); n > 0) {
        for (int k = 0; k < n; ++k) Points(OGR_G_GetGeometryRef(g, k), f);
        return;
    }
    for (int i = 0; i < OGR_G_GetPointCount(g); ++i) {
        f.xs.push_back(OGR_G_GetX(g, i));
        f.ys.push_back(OGR_G_GetY(g, i));
        f.zs.push_back(OGR_G_GetZ(g, i));
        f.ms.push_back(OGR_G_GetM(g, i));
    }
}

Layer ReadLayer(const fs::path& shp) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    Layer l;
    GDALDatasetH ds = GDALOpenEx(shp.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ds) << shp;
    if (!ds) return l;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    l.type = OGR_L_GetGeomType(layer);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
        l.names.push_back(OGR_Fld_GetNameRef(fd));
        l.types.push_back(OGR_Fld_GetType(fd));
    }
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        Feature out;
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            out.hasGeometry = !OGR_G_IsEmpty(g);
            Points(g, out);
        }
        for (int i = 0; i < OGR_F_GetFieldCount(f); ++i)
            out.values.push_back(OGR_F_IsFieldSetAndNotNull(f, i) ? OGR_F_GetFieldAsString(f, i) : "");
        l.features.push_back(std::move(out));
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return l;
}

// Vertices equal within a cell of the table's grid (2^30 cells over the
// extent); Z and M only where the type has them.
void ExpectSameGeometries(const Layer& src, const Layer& back, double cell, bool withZM) {
    ASSERT_EQ(src.features.size(), back.features.size());
    for (std::size_t i = 0; i < src.features.size(); ++i) {
        const Feature &a = src.features[i], &b = back.features[i];
        ASSERT_EQ(a.hasGeometry, b.hasGeometry) << "feature " << i;
        ASSERT_EQ(a.xs.size(), b.xs.size()) << "feature " << i;
        for (std::size_t k = 0; k < a.xs.size(); ++k) {
            ASSERT_NEAR(a.xs[k], b.xs[k], cell) << "feature " << i << " point " << k;
            ASSERT_NEAR(a.ys[k], b.ys[k], cell) << "feature " << i << " point " << k;
            if (withZM && OGR_GT_HasZ(src.type)) {
                ASSERT_NEAR(a.zs[k], b.zs[k], 1e-6 * (1 + std::fabs(a.zs[k]))) << i << " " << k;
            }
            if (withZM && OGR_GT_HasM(src.type)) {
                ASSERT_DOUBLE_EQ(a.ms[k], b.ms[k]) << i << " " << k;
            }
        }
    }
}

double CellOf(const fs::path& shp) {
    SHPHandle h = SHPOpen(shp.c_str(), "rb");
    if (!h) return 0;
    int n = 0, type = 0;
    double mn[4], mx[4];
    SHPGetInfo(h, &n, &type, mn, mx);
    SHPClose(h);
    return std::max(mx[0] - mn[0], mx[1] - mn[1]) / 1073741824.0 * 1.0001;
}

std::vector<fs::path> BundledLayers() {
    std::vector<fs::path> layers;
    for (const char* folder : {"shapefiles", "ontario"})
        for (const auto& e : fs::directory_iterator(kData / folder))
            if (e.path().extension() == ".shp") layers.push_back(e.path());
    std::sort(layers.begin(), layers.end());
    return layers;
}

// Every bundled layer, both table versions: OGR reads the source's geometry
// type (version 2 holds plane shapes only) and every vertex back.
TEST(Kvo2shp, EveryBundledLayerInBothVersionsKeepsItsGeometry) {
    testsupport::TempDir dir;
    for (const char* version : {"V2", "V9"}) {
        for (const fs::path& src : BundledLayers()) {
            SCOPED_TRACE(std::string(version) + " " + src.string());
            const std::string name = src.stem().string();
            const fs::path kvo = fs::path(dir.File(version)) / "kvo", shp = fs::path(dir.File(version)) / "shp";
            Result r = Exec({kShp2kvo, "-q", "-v", version, src.string(), kvo.string()}, dir);
            ASSERT_EQ(r.status, 0) << r.err;
            r = Exec({kKvo2shp, "-q", (kvo / (name + ".kvo")).string(), shp.string()}, dir);
            ASSERT_EQ(r.status, 0) << r.err;
            const Layer a = ReadLayer(src), b = ReadLayer(shp / (name + ".shp"));
            const bool v9 = std::string(version) == "V9";
            EXPECT_EQ(v9 ? a.type : wkbFlatten(a.type), b.type) << OGRGeometryTypeToName(a.type) << " read back as " << OGRGeometryTypeToName(b.type);
            ExpectSameGeometries(a, b, CellOf(src), v9);
            ASSERT_EQ(a.features.size(), b.features.size());
            // Every value of every field comes back (the names are the source's).
            for (std::size_t f = 0; f < a.names.size(); ++f) {
                const auto at = std::find(b.names.begin(), b.names.end(), a.names[f]);
                ASSERT_NE(at, b.names.end()) << a.names[f];
                const std::size_t g = static_cast<std::size_t>(at - b.names.begin());
                for (std::size_t i = 0; i < a.features.size(); ++i) {
                    const std::string &x = a.features[i].values[f], &y = b.features[i].values[g];
                    if (a.types[f] == OFTReal && !x.empty() && !y.empty()) EXPECT_DOUBLE_EQ(std::stod(x), std::stod(y)) << a.names[f] << " " << i;
                    else EXPECT_EQ(x, y) << a.names[f] << " " << i;
                }
            }
        }
    }
}

// A dBASE number too wide for 32 bits: the table holds 64-bit integers and
// OGR reads the back conversion's field as Integer64 with every value.
TEST(Kvo2shp, SixtyFourBitIntegersStayIntegers) {
    testsupport::TempDir dir;
    const std::string base = dir.File("big");
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    ASSERT_TRUE(shp && dbf);
    ASSERT_EQ(DBFAddField(dbf, "COUNT", FTDouble, 18, 0), 0);
    const char* values[] = {"4294967296", "-99999999999999999", "999999999999999999", "0"};
    for (int i = 0; i < 4; ++i) {
        const double x = i, y = 2 * i;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteAttributeDirectly(dbf, i, 0, const_cast<char*>(values[i]));
    }
    SHPClose(shp);
    DBFClose(dbf);
    for (const char* version : {"V2", "V9"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(Exec({kShp2kvo, "-q", "--overwrite", "-v", version, base + ".shp", dir.File("kvo")}, dir).status, 0);
        const Result r = Exec({kKvo2shp, "-q", "--overwrite", dir.File("kvo/big.kvo"), dir.File("shp")}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const Layer l = ReadLayer(dir.File("shp/big.shp"));
        ASSERT_EQ(l.names, std::vector<std::string>{"COUNT"});
        EXPECT_EQ(l.types[0], OFTInteger64);
        ASSERT_EQ(l.features.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(l.features[static_cast<std::size_t>(i)].values[0], values[i]);
    }
}

// The main job: OGR reads every table's back conversion with the source
// layer's geometry type, field types and values. The extraction reprojects
// nothing (the frame and its layers are all NAD83 / Canada Atlas Lambert); it
// keeps the features that meet the frame's extent, clipped to it, and adds
// FID_0, the source record of each.
TEST(Kvo2shp, TablesOfTheMainJobReadBackAsTheirSources) {
    testsupport::TempDir dir;
    const fs::path out = dir.File("o");
    fs::create_directories(out);
    Result r = Exec({kMobiletools, "run", "CreateMobileBasemap", "in_map_document=" + (kData / "mapdocs" / "ontario.dyx").string(),
                    "out_folder=" + out.string(), "--overwrite", "--quiet"},
                   dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Exec({kKvo2shp, "-q", out.string(), dir.File("shp")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const double xmin = 1390000, ymin = -260000, xmax = 1720000, ymax = -10000;  // the frame's extent
    const double tolerance = 1e-3;                                              // a millimetre
    int tables = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        if (e.path().extension() != ".kvo") continue;
        ++tables;
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        const Layer src = ReadLayer(kData / "ontario" / (name + ".shp"));
        const Layer back = ReadLayer(fs::path(dir.File("shp")) / (name + ".shp"));
        EXPECT_EQ(OGRGeometryTypeToName(src.type), std::string(OGRGeometryTypeToName(back.type)));
        ASSERT_FALSE(back.names.empty());
        ASSERT_EQ(back.names[0], "FID_0");
        EXPECT_EQ(std::vector<std::string>(back.names.begin() + 1, back.names.end()), src.names);
        ASSERT_EQ(std::vector<OGRFieldType>(back.types.begin() + 1, back.types.end()), src.types);
        for (std::size_t i = 0; i < back.features.size(); ++i) {
            const Feature& b = back.features[i];
            const std::size_t record = std::stoul(b.values[0]);
            ASSERT_LT(record, src.features.size());
            const Feature& a = src.features[record];
            for (std::size_t f = 0; f < src.names.size(); ++f) {
                const std::string &x = a.values[f], &y = b.values[f + 1];
                if (src.types[f] == OFTReal && !x.empty() && !y.empty()) ASSERT_DOUBLE_EQ(std::stod(x), std::stod(y)) << src.names[f] << " " << record;
                else ASSERT_EQ(x, y) << src.names[f] << " " << record;
            }
            bool inside = true;
            for (std::size_t k = 0; k < a.xs.size(); ++k) inside = inside && a.xs[k] >= xmin && a.xs[k] <= xmax && a.ys[k] >= ymin && a.ys[k] <= ymax;
            ASSERT_EQ(a.hasGeometry, b.hasGeometry) << record;
            if (inside) {
                ASSERT_EQ(a.xs.size(), b.xs.size()) << record;
                for (std::size_t k = 0; k < a.xs.size(); ++k) {
                    ASSERT_NEAR(a.xs[k], b.xs[k], tolerance) << record << " point " << k;
                    ASSERT_NEAR(a.ys[k], b.ys[k], tolerance) << record << " point " << k;
                }
            } else {
                for (std::size_t k = 0; k < b.xs.size(); ++k) {
                    ASSERT_TRUE(b.xs[k] >= xmin - tolerance && b.xs[k] <= xmax + tolerance) << record << " point " << k;
                    ASSERT_TRUE(b.ys[k] >= ymin - tolerance && b.ys[k] <= ymax + tolerance) << record << " point " << k;
                }
            }
        }
    }
    EXPECT_EQ(tables, 5);  // every layer but the one outside its scale range
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A table whose .prj is larger than the rest of its shapefile's files.
std::string SmallTableWithLongProjection(const testsupport::TempDir& dir) {
    const std::string base = dir.File("p");
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "ID", FTInteger, 4, 0);
    const double x = 1, y = 2;
    SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    DBFWriteIntegerAttribute(dbf, 0, 0, 7);
    SHPClose(shp);
    DBFClose(dbf);
    std::string prj = Read(kData / "ontario" / "roads.prj");
    while (prj.size() < 3000) prj += " ";
    std::ofstream(base + ".prj", std::ios::binary) << prj;
    EXPECT_EQ(Exec({kShp2kvo, "-q", base + ".shp", dir.File("kvo")}, dir).status, 0);
    return dir.File("kvo/p.kvo");
}

// A write that fails (the disk full: every file larger than the limit fails
// with EFBIG): the message names the file and the system's cause, nothing
// appears under the final names and an older shapefile stays as it was.
TEST(Kvo2shp, FailedWritesLeaveTheOlderOutputOrNone) {
    testsupport::TempDir dir;
    const std::string table = SmallTableWithLongProjection(dir);
    struct Case {
        long limit;
        const char* file;  // the one the message names
    } cases[] = {
        {0, "p.shp"},     // nothing can be written
        {2048, "p.prj"},  // all but the projection fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const fs::path out = dir.File("new" + std::to_string(c.limit));
        fs::create_directories(out);
        Result r = Exec({kKvo2shp, "-q", table, out.string()}, dir, c.limit);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("ERROR: kvo2shp: " + (out / c.file).string() + ": cannot be written: File too large"), std::string::npos) << r.err;
        EXPECT_EQ(Entries(out), std::vector<std::string>{});

        // The same over an older output, which stays byte for byte.
        const fs::path old = dir.File("old" + std::to_string(c.limit));
        ASSERT_EQ(Exec({kKvo2shp, "-q", table, old.string()}, dir).status, 0);
        std::map<std::string, std::string> before;
        for (const std::string& f : Entries(old)) before[f] = Read(old / f);
        r = Exec({kKvo2shp, "-q", "--overwrite", table, old.string()}, dir, c.limit);
        EXPECT_EQ(r.status, 1) << r.err;
        std::map<std::string, std::string> after;
        for (const std::string& f : Entries(old)) after[f] = Read(old / f);
        EXPECT_EQ(before, after);
    }
}

pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A run killed outright leaves its temporaries; the next run into the folder
// removes those of processes that are gone, and no others.
TEST(Kvo2shp, NextRunRemovesTemporariesOfDeadRuns) {
    testsupport::TempDir dir;
    const std::string table = SmallTableWithLongProjection(dir);
    const fs::path out = dir.File("out");
    const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getpid());
    struct Case {
        std::string program, entry;
        bool removed;
    } cases[] = {
        {kKvo2shp, ".kvo2shp-" + dead, true},
        {kKvo2shp, ".kvo2shp-" + live, false},
        {kKvo2shp, ".kvo2shp-x" + dead, false},
        {kShp2kvo, ".shptable-" + dead + "-roads.prj", true},
        {kShp2kvo, ".shptable-" + live + "-roads.prj", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path entry = out / c.entry;
        fs::create_directories(entry);
        std::ofstream(entry / "table.shp") << "left by a killed run";
        const std::string input = c.program == kKvo2shp ? table : (kData / "ontario" / "popplaces.shp").string();
        const Result r = Exec({c.program, "-q", "--overwrite", input, out.string()}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fs::exists(entry), !c.removed);
        fs::remove_all(entry);
    }
}

// Output folders that do not exist yet, down to paths far beyond 260
// characters: both programs create them and write there.
TEST(Kvo2shp, LongAndMissingOutputFolders) {
    testsupport::TempDir dir;
    const std::string src = (kData / "ontario" / "popplaces.shp").string();
    for (std::size_t length : {std::size_t{64}, std::size_t{256}, std::size_t{300}, std::size_t{1500}}) {
        SCOPED_TRACE(length);
        fs::path folder = dir.Path(), first;
        while (folder.string().size() + 1 < length) {
            folder /= std::string(std::min<std::size_t>(length - folder.string().size() - 1, 200), 'd');
            if (first.empty()) first = folder;
        }
        ASSERT_EQ(folder.string().size(), length);
        {
            // Where the file system itself refuses the depth there is nothing
            // of the programs to test (lengths only grow from here).
            std::error_code ec;
            fs::create_directories(folder, ec);
            errno = 0;
            const bool made = !ec && std::ofstream(folder / "probe").good();
            if (!made) GTEST_SKIP() << "the file system takes no file " << length << " characters deep: " << (ec ? ec.message() : std::strerror(errno));
            fs::remove(folder / "probe", ec);
        }
        const fs::path kvo = folder / "kvo", shp = folder / "shp";
        // Messages with the long folder written as <folder>, so that a
        // failure shows its cause.
        const auto shown = [&folder](std::string text) {
            for (std::size_t at; (at = text.find(folder.string())) != std::string::npos;) text.replace(at, folder.string().size(), "<folder>");
            return text;
        };
        Result r = Exec({kShp2kvo, "-q", src, kvo.string()}, dir);
        ASSERT_EQ(r.status, 0) << shown(r.err);
        EXPECT_TRUE(fs::exists(kvo / "popplaces.kvo") && fs::exists(kvo / "popplaces.kvi") && fs::exists(kvo / "popplaces.prj"));
        // And read back from that folder.
        r = Exec({kKvo2shp, "-q", (kvo / "popplaces.kvo").string(), shp.string()}, dir);
        ASSERT_EQ(r.status, 0) << shown(r.err);
        EXPECT_EQ(Entries(shp), (std::vector<std::string>{"popplaces.cpg", "popplaces.dbf", "popplaces.prj", "popplaces.shp", "popplaces.shx"}));
        fs::remove_all(first);
    }
}

// Outputs that cannot be made: each program names the file and the system's
// cause (a target that is a folder; a folder the user may not write).
TEST(Kvo2shp, FailedSystemCallsGiveTheirOwnCause) {
    testsupport::TempDir dir;
    const std::string table = SmallTableWithLongProjection(dir);
    const std::string places = (kData / "ontario" / "popplaces.shp").string();
    const fs::path folders = dir.File("folders"), locked = dir.File("locked");
    fs::create_directories(folders / "popplaces.kvo");
    fs::create_directories(folders / "p.shp");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // writes every folder
    const struct {
        std::vector<std::string> args;
        std::string message;
        bool run;
    } cases[] = {
        {{kShp2kvo, "-q", "--overwrite", places, folders.string()},
         (folders / "popplaces.kvo").string() + ": Can't create output kvo file: Is a directory\n", true},
        {{kKvo2shp, "-q", "--overwrite", table, folders.string()}, (folders / "p.shp").string() + ": Is a directory\n", true},
        {{kShp2kvo, "-q", places, locked.string()}, (locked / "popplaces.kvo").string() + ": Can't create output kvo file: Permission denied\n", !root},
        {{kKvo2shp, "-q", table, locked.string()}, ": Permission denied\n", !root},
    };
    for (const auto& c : cases) {
        if (!c.run) continue;
        SCOPED_TRACE(c.message);
        const Result r = Exec(c.args, dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(Entries(locked), std::vector<std::string>{});
    EXPECT_EQ(Entries(folders), (std::vector<std::string>{"p.shp", "popplaces.kvo"}));
}

}  // namespace
