// Cancelled Create Mobile Basemap runs, on the Ontario document and on a
// document over world layers (a layer of each repeated so that its table
// takes a while): after SIGINT at several moments the outputs are the older
// ones, or new whole tables where a table was finished before the cancel,
// no temporary is left and the summary names no table the cancel kept;
// after SIGKILL a rerun removes every temporary the killed run left.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"
#include "tools/mobiletools/MobileTools.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = QUILLON_TEST_DATA_DIR;

using mobiletools::testing::Read;

// Writes the shapefile's records `copies` times into target (.shp, .shx, .dbf).
void Repeat(const fs::path& source, const fs::path& target, int copies) {
    SHPHandle in = SHPOpen(source.c_str(), "rb");
    DBFHandle inDbf = DBFOpen(fs::path(source).replace_extension(".dbf").c_str(), "rb");
    ASSERT_TRUE(in && inDbf);
    int count = 0, type = 0;
    SHPGetInfo(in, &count, &type, nullptr, nullptr);
    SHPHandle out = SHPCreate(target.c_str(), type);
    DBFHandle outDbf = DBFCloneEmpty(inDbf, fs::path(target).replace_extension(".dbf").c_str());
    ASSERT_TRUE(out && outDbf);
    const int fields = DBFGetFieldCount(inDbf);
    for (int c = 0; c < copies; ++c)
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(in, i);
            const int row = SHPWriteObject(out, -1, o);
            SHPDestroyObject(o);
            for (int f = 0; f < fields; ++f) {
                if (DBFIsAttributeNULL(inDbf, i, f)) DBFWriteNULLAttribute(outDbf, row, f);
                else DBFWriteStringAttribute(outDbf, row, f, DBFReadStringAttribute(inDbf, i, f));
            }
        }
    SHPClose(out);
    DBFClose(outDbf);
    SHPClose(in);
    DBFClose(inDbf);
}

// The files of a folder but its hidden ones, by name, with their contents.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            out[e.path().filename().string()] = Read(e.path());
    return out;
}

// Temporaries of a run below a folder: hidden files and folders.
std::set<std::string> Temporaries(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// The folder and the stages in it, and in them, where a run writes its
// output sets (hidden ".<name>_<GUID>.stage" folders).
std::vector<fs::path> WrittenFolders(const fs::path& folder) {
    std::vector<fs::path> out{folder};
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::error_code ec;
        for (fs::directory_iterator it(out[i], ec), end; !ec && it != end; it.increment(ec)) {
            const std::string n = it->path().filename().string();
            if (n[0] == '.' && n.size() > 6 && n.compare(n.size() - 6, 6, ".stage") == 0) out.push_back(it->path());
        }
    }
    return out;
}

// The tables being put in place in the folder: "<name>" of every hidden
// ".<name>.kvo_<GUID>.kvo-tmp".
std::set<std::string> TablesInProgress(const fs::path& written) {
    std::set<std::string> out;
    std::error_code ec;
    for (const fs::path& folder : WrittenFolders(written))
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        const std::size_t at = n.find(".kvo_");
        if (n[0] == '.' && at != std::string::npos && n.size() > 8 && n.compare(n.size() - 8, 8, ".kvo-tmp") == 0)
            out.insert(n.substr(1, at - 1));
    }
    return out;
}

// The size of the table's temporary in the folder, or -1.
std::intmax_t TemporarySize(const fs::path& written, const std::string& table) {
    std::error_code ec;
    for (const fs::path& folder : WrittenFolders(written))
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("." + table + ".kvo_", 0) == 0 && n.size() > 8 && n.compare(n.size() - 8, 8, ".kvo-tmp") == 0)
            return static_cast<std::intmax_t>(fs::file_size(it->path(), ec));
    }
    return -1;
}

bool FirstPassRunning(const fs::path& written) {
    std::error_code ec;
    for (const fs::path& folder : WrittenFolders(written))
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".kvo_extract_", 0) == 0 && !fs::is_empty(it->path(), ec)) return true;
    return false;
}

// A moment of a run: the first pass of the first table, the second pass of
// the n-th table seen in it, or the second pass of the repeated table once
// its temporary holds a fraction of the older table's size.
struct Moment {
    bool secondPass;
    int table;        // 1 the first table seen in that pass, 0 the repeated one
    double fraction;  // of the older table's size written
};

std::string Name(const Moment& m) {
    return std::to_string(m.secondPass) + " " + std::to_string(m.table) + " " + std::to_string(m.fraction);
}

struct Document {
    const char* name;
    const char* folder;    // its data folder beside mapdocs/
    const char* repeated;  // the data set whose records are repeated
    int copies;            // so many times
    std::vector<std::string> tables;
};
void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

class CancelledRun : public ::testing::TestWithParam<Document> {
protected:
    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        root_ = scratch_.Path();
        // The document and its data where the document looks for them.
        fs::create_directories(root_ / "mapdocs");
        fs::copy(kData / GetParam().folder, root_ / GetParam().folder, fs::copy_options::recursive);
        const fs::path repeated = fs::path(GetParam().folder) / (std::string(GetParam().repeated) + ".shp");
        for (const char* ext : {".shp", ".shx", ".dbf"}) fs::remove(fs::path(root_ / repeated).replace_extension(ext));
        Repeat(kData / repeated, root_ / repeated, GetParam().copies);
        document_ = root_ / "mapdocs" / GetParam().name;
        fs::copy_file(kData / "mapdocs" / GetParam().name, document_);
        fs::create_directories(out_ = root_ / "work" / "out");
    }

    std::vector<std::string> Args() const {
        return {"run", "CreateMobileBasemap", "in_map_document=" + document_.string(), "out_folder=" + out_.string(),
                "--overwrite"};
    }

    // Starts the program on the document (its output to a file of root_).
    pid_t Spawn() const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen((root_ / "child.txt").c_str(), "w", stdout);
            std::freopen((root_ / "child.txt").c_str(), "w", stderr);
            std::vector<std::string> args = Args();
            std::vector<char*> argv{const_cast<char*>(MOBILETOOLS_PROGRAM)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(MOBILETOOLS_PROGRAM, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // A whole run of the program: its exit code.
    int Program() const {
        int status = 0;
        ::waitpid(Spawn(), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Starts the program and sends it sig at the moment (the folder is polled
    // meanwhile); false when the run ended before. status: the wait status.
    bool Interrupt(const Moment& m, int sig, int* status) {
        const pid_t pid = Spawn();
        const std::string repeated = GetParam().repeated;
        const double size = m.fraction * static_cast<double>(older_.at(repeated + ".kvo").size());
        std::set<std::string> seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        bool sent = false;
        while (!sent && std::chrono::steady_clock::now() < until) {
            bool now = false;
            if (!m.secondPass) {
                now = FirstPassRunning(out_);
            } else if (m.table > 0) {
                for (const auto& t : TablesInProgress(out_)) seen.insert(t);
                now = static_cast<int>(seen.size()) >= m.table;
            } else {
                now = static_cast<double>(TemporarySize(out_, repeated)) >= size;
            }
            if (now) {
                ::kill(pid, sig);
                sent = true;
            } else if (::waitpid(pid, status, WNOHANG) == pid) {
                return false;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (!sent) ::kill(pid, SIGKILL);
        ::waitpid(pid, status, 0);
        return sent;
    }

    // The whole older outputs: every table holds its rows.
    void WriteOlderOutputs() {
        ASSERT_EQ(Program(), mobiletools::kExitOk) << Read(root_ / "child.txt");
        Remember();
        for (const auto& t : GetParam().tables) ASSERT_TRUE(older_.count(t + ".kvo")) << t;
        ASSERT_TRUE(Temporaries(root_ / "work").empty());
    }

    // The outputs as they are now become the older ones.
    void Remember() {
        older_ = Contents(out_);
        for (const auto& t : GetParam().tables) fs::remove(root_ / ("older_" + t + ".kvo"));
    }

    // Every output is the older one, except whole new tables (with their
    // index and projection) that were finished before the cancel, of as
    // many rows; the tables of `kept` are the older ones.
    void ExpectOlderOrWhole(const std::set<std::string>& kept) {
        const auto now = Contents(out_);
        std::set<std::string> names, olderNames;
        for (const auto& [n, bytes] : now) names.insert(n);
        for (const auto& [n, bytes] : older_) olderNames.insert(n);
        EXPECT_EQ(names, olderNames);
        for (const auto& t : GetParam().tables) {
            SCOPED_TRACE(t);
            const std::string kvo = t + ".kvo";
            if (kept.count(t) || now.at(kvo) == older_.at(kvo)) {
                EXPECT_TRUE(now.at(kvo) == older_.at(kvo)) << "not the older table";
                EXPECT_TRUE(now.at(t + ".kvi") == older_.at(t + ".kvi")) << "not the older index";
                continue;
            }
            EXPECT_EQ(shptable::ReadTable((out_ / kvo).string()).rows, OlderRows(t));
        }
        for (const auto& [n, bytes] : now)
            if (n.find(".prj") != std::string::npos) {
                EXPECT_TRUE(bytes == older_.at(n)) << n;
            }
    }
    // The rows of the older table (read from a copy beside the work folder).
    int OlderRows(const std::string& table) {
        const fs::path p = root_ / ("older_" + table + ".kvo");
        if (!fs::exists(p)) std::ofstream(p, std::ios::binary) << older_.at(table + ".kvo");
        return shptable::ReadTable(p.string()).rows;
    }

    testsupport::TempDir scratch_{"mobiletools_cancel"};
    fs::path root_, document_, out_;
    std::map<std::string, std::string> older_;
};

TEST_P(CancelledRun, SigintKeepsTheOlderOutputs) {
    WriteOlderOutputs();
    for (Moment m : {Moment{false, 1, 0}, Moment{true, 1, 0}, Moment{true, 2, 0}, Moment{true, 0, 0.25},
                     Moment{true, 0, 0.75}}) {
        SCOPED_TRACE(Name(m));
        int status = 0;
        ASSERT_TRUE(Interrupt(m, SIGINT, &status)) << "the run ended before the moment";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), mobiletools::kExitCancelled);
        ExpectOlderOrWhole({});
        const auto left = Temporaries(root_ / "work");
        EXPECT_TRUE(left.empty()) << *left.begin();
        // The summary names none of the tables the cancel kept.
        const std::string summary = Read(root_ / "child.txt");
        const auto now = Contents(out_);
        for (const auto& t : GetParam().tables) {
            if (now.at(t + ".kvo") == older_.at(t + ".kvo")) {
                EXPECT_EQ(summary.find("/" + t + ".kvo"), std::string::npos) << summary;
            }
        }
        Remember();
    }
}

TEST_P(CancelledRun, SigkillThenARerunLeavesNoTemporary) {
    WriteOlderOutputs();
    for (Moment m : {Moment{false, 1, 0}, Moment{true, 0, 0.25}}) {
        SCOPED_TRACE(Name(m));
        int status = 0;
        ASSERT_TRUE(Interrupt(m, SIGKILL, &status)) << "the run ended before the moment";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(Temporaries(root_ / "work").empty()) << "a killed run leaves its temporaries";
        // The table being put together is the older one.
        ExpectOlderOrWhole(m.secondPass ? std::set<std::string>{GetParam().repeated} : std::set<std::string>{});

        // The rerun removes them and writes whole outputs.
        EXPECT_EQ(Program(), mobiletools::kExitOk) << Read(root_ / "child.txt");
        const auto left = Temporaries(root_ / "work");
        EXPECT_TRUE(left.empty()) << *left.begin();
        ExpectOlderOrWhole({});
        Remember();
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, CancelledRun,
                         ::testing::Values(Document{"ontario.dyx", "ontario", "roads", 20,
                                                    {"boundaries", "ontdrainage", "popplaces", "qcdrainage", "roads"}},
                                           Document{"world.dyx", "shapefiles", "world", 100, {"naturalearth_cities", "nc", "world"}}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
