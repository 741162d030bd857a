/*
 * Checks how compiled formula programs and libraries are written to disk and read back. The small
 * helpers build expected bytes by hand, so the layout is compared with something the writer did
 * not produce. One compiler saves and another loads and runs, and the results are compared as
 * text. The later tests feed shortened and altered bytes to the loader, first directly and then
 * through a library folder, and expect a status or a bounded run. Random edits use fixed seeds, so
 * a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/Bixx/vexlan/IxxCompiler.h"
#include "engine/Bixx/vexlan/VxlFiles.h"
#include "tests/engine/Bixx/vexlan/VexlanTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using vexlan_test::Describe;
using vexlan_test::Eval;

// A file that cannot be opened reads as empty, so the comparison in the caller fails instead of
// this helper throwing.
std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Lowest byte first, whatever the byte order of the host: 7 becomes 07 00 00 00.
void U32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Turns ASCII text into two-byte units, low byte first. Shorter text is filled with zero units and
// longer text is cut, so a field always takes 2 * units bytes.
void Units(std::vector<std::uint8_t>* out, const char* text, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        const char c = i < std::strlen(text) ? text[i] : 0;
        out->push_back(static_cast<std::uint8_t>(c));
        out->push_back(0);
    }
}

TEST(VexlanFiles, ProgramLayoutGolden) {
    testsupport::TempDir dir("vxlprog");
    CIxxCompiler c;
    ASSERT_EQ(c.Compile(u"7"), 0);
    ASSERT_EQ(c.SaveProgram(testsupport::Wide(dir.File("p.vxe"))), 0);
    // Header, version, 2 nodes, entry 0; the body (kind 1, position 1, no
    // parameters, frame 0, statement 1); the constant (kind 3, position 1,
    // integer 7).
    std::vector<std::uint8_t> want;
    Units(&want, "Vexlan ExeProg ", 16);
    Units(&want, "v4.1", 16);
    // Two text fields of 32 bytes and twelve words of 4 bytes make a file of 112 bytes.
    for (std::uint32_t v : {2u, 0u, 1u, 1u, 0u, 0u, 1u, 3u, 1u, 2u, 7u, 0u}) U32(&want, v);
    EXPECT_EQ(Bytes(dir.File("p.vxe")), want);

    TTVxlComp empty;
    // Nothing has been compiled here, so there is no program to write.
    EXPECT_EQ(empty.SaveProgram(testsupport::Wide(dir.File("none.vxe"))), kVxlSaveProgram);
}

TEST(VexlanFiles, SavedProgramsRunAlike) {
    testsupport::TempDir dir("vxlsave");
    const char16_t* programs[] = {
        u"var t; { t := 'abc' + 'd'; StrLeft(t, 1) + str(strlen(t)) }",
        u"proc f(n); if n <= 1 then return(1) else return(n * f(n - 1)); f(12)",
        u"proc inc(&v); v := v + 1; var a, i; { a := new(3); for (i := 0; i < 3; i := i + 1) { a[i] := i * i; inc(a[i]) }; a }",
        u"var x; { x := 0; repeat x := x + 1 until x = 4; while x < 9 do x := x * 2; iif(x > 7, null, 2.5) }",
        u"proc p; return(Soundex16('Tymczak')); call(@p)",
        u"HouseRange(1, 20, null, 3)",
    };
    int n = 0;
    for (const char16_t* source : programs) {
        // The second compiler never sees the source, so its result can come only from the file.
        // The first program gives str:ab4: StrLeft keeps one character more than asked, and the
        // whole text has 4.
        CIxxCompiler a, b;
        const std::string first = Eval(a, source);
        // Only a prefix test, since the results differ. Without it a program that no longer
        // compiles would show up later as a confusing save error.
        ASSERT_EQ(first.rfind("err", 0), std::string::npos) << first;
        const std::u16string path = testsupport::Wide(dir.File("p" + std::to_string(n++) + ".vxe"));
        ASSERT_EQ(a.SaveProgram(path), 0);
        ASSERT_EQ(b.LoadProgram(path), 0);
        ASSERT_EQ(b.Run(), 0);
        EXPECT_EQ(Describe(b.Result()), first) << vxl::Narrow(source);
        // A run must leave the loaded nodes as they were, or this second result would differ.
        ASSERT_EQ(b.Run(), 0);  // runs again alike
        EXPECT_EQ(Describe(b.Result()), first);
    }
    // Another version text is refused.
    CIxxCompiler a;
    ASSERT_EQ(a.Compile(u"1"), 0);
    ASSERT_EQ(a.SaveProgram(testsupport::Wide(dir.File("v.vxe"))), 0);
    auto bytes = Bytes(dir.File("v.vxe"));
    // The version field starts at byte 32, after 16 header units; the digit after the dot is its
    // unit 3, so its low byte is at 32 + 6.
    bytes[32 + 6] = '2';  // "v4.2"
    Put(dir.File("v.vxe"), bytes);
    EXPECT_EQ(a.LoadProgram(testsupport::Wide(dir.File("v.vxe"))), kVxlLoadProgram);
    EXPECT_EQ(a.LoadProgram(testsupport::Wide(dir.File("missing.vxe"))), kVxlLoadProgram);
}

TEST(VexlanFiles, DamagedAndMutatedProgramsAreRefusedCleanly) {
    testsupport::TempDir dir("vxlmut");
    CIxxCompiler c;
    // Covers recursion, a reference passed on through calls, arrays and text. Each level of f
    // overwrites a[1] with n * 2, so it goes 6, 4, 2, 0 and the result is str:x0.
    ASSERT_EQ(c.Compile(u"proc f(n, &r); { r := n * 2; if n > 0 then f(n - 1, r) }; var a, s; "
                        u"{ a := new(4); s := 'x'; f(3, a[1]); a[2] := StrSplit('a;b', ';'); s + str(a[1]) }"),
              0);
    ASSERT_EQ(c.Run(), 0);
    const std::string want = Describe(c.Result());
    ASSERT_EQ(c.SaveProgram(testsupport::Wide(dir.File("good.vxe"))), 0);
    const std::vector<std::uint8_t> good = Bytes(dir.File("good.vxe"));
    // Every shorter file is refused.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(TTVxlFiles::LoadProgramBytes(c, part), kVxlLoadProgram) << n;
        // A refused load must also drop the program held before. In the first round that is the
        // good one compiled above.
        EXPECT_EQ(c.NodeCount(), 0);
    }
    // Seeded mutations: refused, or loaded and run to an end without harm.
    std::mt19937 random(26);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The first 64 bytes hold header and version; leaving them intact lets the edits reach
            // the checks on the nodes instead of failing at the version text.
            const std::size_t at = 64 + random() % (bytes.size() - 64);
            switch (random() % 3) {
                case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
                case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                default: bytes[at] = static_cast<std::uint8_t>(bytes[at] + 1); break;
            }
        }
        if (TTVxlFiles::LoadProgramBytes(c, bytes) != 0) {
            ++refused;
            continue;
        }
        // An edit can turn a loop or a call endless, so a small budget keeps 3000 rounds short.
        // The status of the run is ignored because a run error is a valid outcome here.
        c.SetStepBudget(20000);
        c.Run();
        c.SetStepBudget(TTVxlComp::kDefaultSteps);
    }
    EXPECT_GT(refused, 0);
    // The same compiler has been through every round, so this shows that none of them left state
    // behind that changes a good program.
    ASSERT_EQ(c.LoadProgram(testsupport::Wide(dir.File("good.vxe"))), 0);
    ASSERT_EQ(c.Run(), 0);
    EXPECT_EQ(Describe(c.Result()), want);
}

TEST(VexlanFiles, LibrariesComeFromTheirFolderOnly) {
    testsupport::TempDir dir("vxllib");
    testsupport::TempDir other("vxlother");
    CIxxCompiler lib;
    ASSERT_EQ(lib.CompileLibrary(u"library geo; var g; proc twice(x); return(x * 2); private proc hidden; return(1); "
                                 u"g := 5",
                                 testsupport::Wide(dir.File("geo.vxl"))),
              0);
    // Header, version and the module name of 9 units.
    const auto bytes = Bytes(dir.File("geo.vxl"));
    std::vector<std::uint8_t> head;
    Units(&head, "Vexlan LibProg ", 16);
    Units(&head, "v4.1", 16);
    Units(&head, "geo", 9);
    U32(&head, 2);  // g and twice; hidden is private
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // An unnamed library takes "_" and its file name.
    ASSERT_EQ(lib.CompileLibrary(u"proc three; return(3); 0", testsupport::Wide(dir.File("util.vxl"))), 0);
    // The copy makes the outside paths below lead to a real library, so a refusal there cannot be
    // explained by a missing file.
    std::filesystem::copy_file(dir.File("geo.vxl"), other.File("geo.vxl"));

    CIxxCompiler c;
    c.SetLibraryFolder(testsupport::Wide(dir.File("")));
    EXPECT_EQ(Eval(c, u"uses \"geo.vxl\"; twice(g)"), "int:10");  // the library body ran first
    EXPECT_EQ(Eval(c, u"uses \"geo.vxl\", \"geo.vxl\"; geo.twice(4)"), "int:8");  // loaded once
    EXPECT_EQ(Eval(c, u"uses \"geo.vxl\"; hidden()"), "err:2");
    // An exported procedure can be called with or without its module name: 3 + 3.
    EXPECT_EQ(Eval(c, u"uses \"util.vxl\"; _util.three() + three()"), "int:6");
    // Paths that leave the folder are refused.
    const std::string escape = "../" + std::filesystem::path(other.File("")).parent_path().filename().string() + "/geo.vxl";
    for (const std::string& p : {escape, other.File("geo.vxl"), std::string("C:\\geo.vxl"), std::string("..\\geo.vxl"),
                                 std::string("missing.vxl")})
        EXPECT_EQ(Eval(c, u"uses \"" + vxl::Widen(p.c_str()) + u"\"; 1"), "err:32") << p;
    // The path through the link has no ".." and is not absolute, so a check of its text alone
    // would let it pass; the target has to be resolved.
    std::filesystem::create_directory_symlink(other.File(""), dir.File("link"));
    EXPECT_EQ(Eval(c, u"uses \"link/geo.vxl\"; 1"), "err:32");
    // Without a library folder nothing is loaded.
    CIxxCompiler bare;
    EXPECT_EQ(Eval(bare, u"uses \"geo.vxl\"; 1"), "err:32");

    // Damaged library files are refused cleanly.
    const auto good = Bytes(dir.File("geo.vxl"));
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> b = good;
        // Rounds below the file size cut the file to that many bytes, starting with an empty one.
        // Later rounds change one byte from offset 82 on, which is just past the 16 + 16 + 9 units
        // of header, version and module name.
        if (round < static_cast<int>(good.size())) {
            b.resize(static_cast<std::size_t>(round));
        } else {
            const std::size_t at = 82 + random() % (b.size() - 82);
            b[at] = static_cast<std::uint8_t>(random());
        }
        Put(dir.File("bad.vxl"), b);
        c.SetStepBudget(20000);
        const int status = c.Compile(u"uses \"bad.vxl\"; 1");
        // A changed byte may still give a loadable library, and then its body runs as well, within
        // the budget set above.
        if (status == 0) c.Run();
        else EXPECT_TRUE(status == kVxlLoadLibrary || status == kVxlLoadProgram || status == kVxlDuplicate) << status;
    }
}

}  // namespace
