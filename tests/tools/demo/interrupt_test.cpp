// The front end interrupted while it writes a large table: by SIGINT or
// SIGTERM at several points, the write is abandoned and nothing is left but
// what was there before; killed outright, what it leaves is hidden and the
// next write removes it.
#include <gtest/gtest.h>

#include <shapefil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/table/TableTestUtil.h"

namespace {

namespace fs = std::filesystem;

// A line shapefile large enough for many blocks.
void MakeLarge(const std::string& base, int rows) {
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    DBFAddField(dbf, "NAME", FTString, 16, 0);
    std::vector<double> x(16), y(16);
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < 16; ++k) {
            x[static_cast<std::size_t>(k)] = (i % 1000) * 0.01 + k * 0.001;
            y[static_cast<std::size_t>(k)] = (i / 1000) * 0.01 + (k * 7 % 5) * 0.001;
        }
        SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 16, x.data(), y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, i, 0, i);
        DBFWriteStringAttribute(dbf, i, 1, ("road " + std::to_string(i % 97)).c_str());
    }
    SHPClose(shp);
    DBFClose(dbf);
}

std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

struct ChildRun {
    int status = -1;  // exit status, or 128 + signal when killed
    int ticks = 0;    // progress ticks seen
};

// Starts the front end; after `ticks` progress ticks ("...") sends `sig`
// (0: none) and waits for the end.
ChildRun Convert(const std::string& in, const std::string& out, int ticks, int sig) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::freopen("/dev/null", "w", stderr);
        ::execl(QUILLON_DEMO_PROGRAM, QUILLON_DEMO_PROGRAM, in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipefd[1]);
    ChildRun r;
    std::string seen;
    char c;
    bool sent = false;
    while (::read(pipefd[0], &c, 1) == 1) {
        seen += c;
        if (seen.size() >= 3 && seen.compare(seen.size() - 3, 3, "...") == 0) ++r.ticks;
        if (sig && !sent && r.ticks >= ticks) {
            ::kill(pid, sig);
            sent = true;
        }
    }
    ::close(pipefd[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

TEST(FrontEndInterrupted, LeavesNoPartialTableAndNoLeftovers) {
    testsupport::TempDir dir;
    const std::string in = dir.File("in"), out = dir.File("out");
    fs::create_directories(in);
    MakeLarge(in + "/roads", 30000);

    // Interrupted in a new folder: nothing at all remains.
    for (const auto& [ticks, sig] : std::vector<std::pair<int, int>>{{0, SIGINT}, {2, SIGTERM}, {5, SIGINT}, {9, SIGINT}}) {
        SCOPED_TRACE(testing::Message() << "tick " << ticks << " signal " << sig);
        fs::remove_all(out);
        const ChildRun r = Convert(in, out, ticks, sig);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_GE(r.ticks, ticks);
        EXPECT_EQ(Files(out), std::set<std::string>{});
    }

    // Over an existing table: the old table stays as it was.
    fs::remove_all(out);
    ASSERT_EQ(Convert(in, out, 0, 0).status, 0);
    const std::set<std::string> complete = Files(out);
    EXPECT_EQ(complete, (std::set<std::string>{"roads.kvo", "roads.kvi"}));
    const auto oldTable = tabletest::ReadFile(out + "/roads.kvo");
    EXPECT_EQ(Convert(in, out, 4, SIGINT).status, 128 + SIGINT);
    EXPECT_EQ(Files(out), complete);
    EXPECT_EQ(tabletest::ReadFile(out + "/roads.kvo"), oldTable);

    // Killed outright: only hidden temporaries remain, and the next write
    // removes them.
    EXPECT_EQ(Convert(in, out, 3, SIGKILL).status, 128 + SIGKILL);
    std::set<std::string> left = Files(out);
    for (const std::string& f : complete) left.erase(f);
    EXPECT_FALSE(left.empty());
    for (const std::string& f : left) {
        EXPECT_EQ(f[0], '.') << f;
        EXPECT_FALSE(f.ends_with(".kvo") || f.ends_with(".kvi")) << f;
    }
    EXPECT_EQ(tabletest::ReadFile(out + "/roads.kvo"), oldTable);
    EXPECT_EQ(Convert(in, out, 0, 0).status, 0);
    EXPECT_EQ(Files(out), complete);
}

}  // namespace
