// shp2kvo's table sets (.kvo, .kvi, .prj) installed whole over an older set:
// a kill at any step of the install, or a failure of the write, leaves the
// older set or the newer one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "extractor/kvowriter/WriteSet.h"
#include "tests/support/FolderTree.h"
#include "tests/support/KilledInstall.h"
#include "tests/support/TempDir.h"
#include "tools/cli/EngineTable.h"
#include "tools/cli/TableSet.h"

namespace {

namespace fs = std::filesystem;

const std::string kShp2kvo = QUILLON_SHP2KVO;
const std::string kData = QUILLON_TEST_DATA_DIR;

// The points layer, and a copy of it without its projection.
struct Sources {
    std::string withProjection = kData + "/ontario/popplaces";
    std::string without;
    explicit Sources(const testsupport::TempDir& dir) : without(dir.File("plain/popplaces")) {
        fs::create_directories(dir.File("plain"));
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"}) fs::copy_file(withProjection + ext, without + ext);
    }
};

using Writer = void (*)(const std::string& source, const std::string& base, int rows);
void ThroughTableWriter(const std::string& source, const std::string& base, int rows) {
    shptable::Convert(source, base, 0x900, rows);
}
void ThroughEngineWriter(const std::string& source, const std::string& base, int rows) {
    enginetable::Write(shptable::Load(source, 0x900), base, rows);
}

// An output folder holding the older set "t", written through `write` from
// the layer with its projection.
struct OlderSet {
    testsupport::TempDir dir;
    const Sources sources{dir};
    const fs::path out = dir.File("out");
    const std::string base = (out / "t").string();
    explicit OlderSet(Writer write) {
        fs::create_directories(out);
        cli::WriteTableSet(base, [&](const std::string& staged) { write(sources.withProjection, staged, 256); });
    }
};

}  // namespace

// An older set with a projection replaced by a newer one without: killed at
// each step of the install, the folder holds, once the next write into it
// has finished or taken back the dead install, the older set byte for byte
// or the newer set whole (its table and index, no projection).
TEST(ShpToKvoTableSet, AKillAtAnyStepLeavesTheOlderOrTheNewerSetWhole) {
    for (const Writer write : {&ThroughTableWriter, &ThroughEngineWriter}) {
        SCOPED_TRACE(write == &ThroughTableWriter ? "table writer" : "engine writer");
        const OlderSet set(write);
        const fs::path& out = set.out;
        const std::string& base = set.base;
        const Sources& sources = set.sources;
        const auto older = testsupport::FolderTree(out);
        ASSERT_EQ(older.size(), 3u);
        ASSERT_TRUE(older.count("t.prj"));
        int olderSeen = 0, newerSeen = 0, step = 0;
        for (;; ++step) {
            SCOPED_TRACE(step);
            const int code = testsupport::RunKilledAtInstallStep(step, [&] {
                try {
                    cli::WriteTableSet(base, [&](const std::string& staged) { write(sources.without, staged, 16); });
                    return 0;
                } catch (const std::exception&) {
                    return 1;
                }
            });
            ASSERT_TRUE(code == 0 || code == 9) << code;
            kvodb_utils::RemoveFolderWriteLeftovers(win32::FromHostPath(out.string()).c_str());
            const auto now = testsupport::FolderTree(out);
            if (now == older) {
                ++olderSeen;
            } else {
                ASSERT_EQ(now.size(), 2u);
                ASSERT_TRUE(now.count("t.kvo") && now.count("t.kvi"));
                const shptable::ReadTableData t = shptable::ReadTable(base + ".kvo");
                EXPECT_EQ(t.blocks, (t.rows + 15) / 16);
                ++newerSeen;
            }
            fs::remove_all(out);
            fs::create_directories(out);
            for (const auto& [name, bytes] : older) std::ofstream(out / name, std::ios::binary) << bytes;
            if (code == 0) break;
        }
        EXPECT_GT(step, 4);
        EXPECT_GT(olderSeen, 0);
        EXPECT_GT(newerSeen, 0);
    }
}

// A write that fails after its files are made, and a folder standing where
// an entry of the set goes, keep the older set as it was.
TEST(ShpToKvoTableSet, AFailedWriteOrAFolderInTheSetKeepsTheOlderSet) {
    const OlderSet set(&ThroughEngineWriter);
    const fs::path& out = set.out;
    const std::string& base = set.base;
    const Sources& sources = set.sources;
    const auto older = testsupport::FolderTree(out);
    try {
        cli::WriteTableSet(base, [&](const std::string& staged) {
            ThroughEngineWriter(sources.without, staged, 16);
            throw shptable::Error(staged + ".prj: cannot be written");
        });
        ADD_FAILURE() << "no error";
    } catch (const shptable::Error& e) {
        EXPECT_EQ(std::string(e.what()), base + ".prj: cannot be written");  // named where it goes
    }
    EXPECT_EQ(testsupport::FolderTree(out), older);

    fs::remove(out / "t.kvi");
    fs::create_directory(out / "t.kvi");
    const auto withFolder = testsupport::FolderTree(out);
    try {
        cli::WriteTableSet(base, [&](const std::string& staged) { ThroughTableWriter(sources.without, staged, 16); });
        ADD_FAILURE() << "no error";
    } catch (const shptable::Error& e) {
        EXPECT_EQ(std::string(e.what()), (out / "t.kvi").string() + ": Is a directory");
    }
    EXPECT_EQ(testsupport::FolderTree(out), withFolder);
}

// shp2kvo --engine-writer over an older table: the projection's temporary
// in the output folder blocked (a folder in its place) once made the write
// fail after removing the table just written, the older one already gone.
TEST(ShpToKvoTableSet, TheEngineWriterCommandReplacesATableWhole) {
    testsupport::TempDir dir;
    const std::string out = dir.File("out"), source = kData + "/ontario/popplaces.shp";
    const std::string command = kShp2kvo + " --engine-writer -q --overwrite " + source + " " + out + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::create_directory(out + "/.popplaces.prj.part");
    const int st = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    for (const char* ext : {".kvo", ".kvi", ".prj"}) EXPECT_TRUE(fs::is_regular_file(out + "/popplaces" + ext)) << ext;
    EXPECT_GT(shptable::ReadTable(out + "/popplaces.kvo").rows, 0);
}
