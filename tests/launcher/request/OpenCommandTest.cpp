/*
 * Checks the two gates a request passes: the parser that accepts an Open of an existing layer file
 * and rebuilds it, and the frame that carries a command as bytes. The parser tests work on real
 * files in a scratch folder, since the parser looks at the disk as well as at the text. The frame
 * tests need no files and cover partial, exact and impossible lengths.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "launcher/request/OpenCommand.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class OpenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"roads.lyr", "UPPER.LYR", "notes.txt", "a.lyr", "b.lyr"})
            std::ofstream(dir_.File(name)) << "x";
        fs::create_directory(dir_.File("folder"));
        // The link has a layer file's name but leads to a folder, so a check of the extension
        // alone would let it through.
        fs::create_directory_symlink(dir_.File("folder"), dir_.File("x.lyr"));
        // Has to exist for real: the paths with "sub/.." are resolved on disk, where a missing
        // folder makes them fail.
        fs::create_directory(dir_.File("sub"));
    }
    std::u16string Wide(const std::string& s) const { return win32::Utf16FromUtf8(s); }
    std::string At(const std::string& name) const { return dir_.File(name); }

    testsupport::TempDir dir_{"open-command"};
};

TEST_F(OpenCommand, AcceptsOpenOfAnExistingLayerFileInAnyCase) {
    struct Case {
        std::string command, path;
    } cases[] = {
        {"Open(\"" + At("roads.lyr") + "\")", At("roads.lyr")},
        {"open(\"" + At("UPPER.LYR") + "\")", At("UPPER.LYR")},
        {"OPEN(\"" + At("sub") + "/../roads.lyr\")", At("sub") + "/../roads.lyr"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto r = launcher::ParseOpenCommand(Wide(c.command), &error);
        ASSERT_TRUE(r) << c.command << ": " << error;
        // The path is kept as written: "sub/../roads.lyr" is not shortened.
        EXPECT_EQ(r->path, c.path);
        // Rebuilt, never forwarded as received.
        EXPECT_EQ(r->command, Wide("Open(\"" + c.path + "\")"));
    }
}

// Each must be refused: nothing of it may reach an application.
TEST_F(OpenCommand, RefusesEverythingElse) {
    const std::string roads = At("roads.lyr");
    // The null is added as a character of its own, so the text goes on behind it. The whole ends
    // in .lyr, but read as a C string the path would stop at a.lyr, which exists.
    const std::u16string nul = Wide("Open(\"" + At("a.lyr")) + u'\0' + Wide(".lyr\")");
    struct Case {
        std::u16string command;
        const char* why;
    } cases[] = {
        {Wide("Open(\"" + At("a.lyr") + "\")][X(\"" + At("b.lyr") + "\")"), "double quote"},
        {Wide("Open(\"" + At("a.lyr") + "\") Open(\"" + At("b.lyr") + "\")"), "double quote"},
        {Wide("Open(" + roads + ")"), "not an Open"},
        {Wide("Open(\"" + At("notes.txt") + "\")"), "not a layer file"},
        {Wide("Open(\"" + At("sub") + "/../notes.txt\")"), "not a layer file"},
        {Wide("Open(\"" + At("$(touch pwned).lyr") + "\")"), "No such file"},
        {Wide("Open(\"" + At("a.lyr;rm -rf ~;.lyr") + "\")"), "No such file"},
        {Wide("Open(\"" + At("a.lyr") + "\n" + At("b.lyr") + "\")"), "control character"},
        {nul, "control character"},
        {Wide("Open(\"" + At("a\"b.lyr") + "\")"), "double quote"},
        {Wide("Open(\"" + At("x.lyr") + "\")"), "not a regular file"},
        {Wide("Open(\"" + At("missing.lyr") + "\")"), "No such file"},
        {Wide("Open(\"/" + std::string(4990, 'a') + ".lyr\")"), "longer than"},
        {Wide(" Open(\"" + roads + "\")"), "not an Open"},
        {Wide("Open(\"" + roads + "\") "), "not an Open"},
        {Wide("Open(\"" + roads + "\"))"), "not an Open"},
        {Wide("Run(\"" + roads + "\")"), "not an Open"},
        {u"Open(\"\")", "no file"},
        {u"Open(\")", "not an Open"},
        {u"", "not an Open"},
        {u"Open(\"/tmp/\xD800.lyr\")", "not valid text"},
    };
    // The reason is compared too, so a command refused by the wrong check fails the test. The long
    // path, for instance, makes a command of 6 + 1 + 4990 + 4 + 2 = 5003 units and must be stopped
    // by its length, not by the missing file.
    for (const Case& c : cases) {
        std::string error;
        std::string shown;
        // For the messages below. The case with a lone surrogate has no proper UTF-8 form, so the
        // result of the conversion is not checked.
        win32::Utf8FromUtf16(c.command, shown);
        EXPECT_FALSE(launcher::ParseOpenCommand(c.command, &error)) << shown;
        EXPECT_NE(error.find(c.why), std::string::npos) << shown << ": " << error;
    }
}

// A frame is a 4-byte count, lowest byte first, and then 2 bytes for each UTF-16 unit. This
// command has 23 units, the ö being one of them, so its frame takes 4 + 46 = 50 bytes and starts
// with 23, 0.
TEST(RequestFrame, RoundTripAndLimits) {
    const std::u16string command = u"Open(\"/data/r\u00F6ads.lyr\")";
    std::vector<std::uint8_t> bytes = launcher::EncodeRequestFrame(command);
    ASSERT_EQ(bytes.size(), 4 + 2 * command.size());
    EXPECT_EQ(bytes[0], command.size());
    EXPECT_EQ(bytes[1], 0);
    // Incomplete frames wait for more.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // From no bytes at all to one short of the frame: no command, no error and nothing used,
        // so the reader keeps its bytes and tries again with more.
        const launcher::FrameResult r = launcher::DecodeRequestFrame(bytes.data(), n);
        EXPECT_FALSE(r.command);
        EXPECT_EQ(r.used, 0u);
        EXPECT_EQ(r.error, "");
    }
    bytes.push_back(7);  // the start of the next frame stays
    const launcher::FrameResult r = launcher::DecodeRequestFrame(bytes.data(), bytes.size());
    ASSERT_TRUE(r.command);
    EXPECT_EQ(*r.command, command);
    // 50 of the 51 bytes are used up.
    EXPECT_EQ(r.used, bytes.size() - 1);

    // Zero, one above the limit and the largest count are refused from the head alone, without
    // waiting for a body. The largest is also a trap for 32-bit arithmetic, where 4 + 2 *
    // 0xFFFFFFFF wraps round to 2.
    for (std::uint32_t n : {0u, static_cast<std::uint32_t>(launcher::kMaxCommandUnits + 1), 0xFFFFFFFFu}) {
        const std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        const launcher::FrameResult bad = launcher::DecodeRequestFrame(head, 4);
        EXPECT_FALSE(bad.command);
        EXPECT_NE(bad.error, "") << n;
    }
}

}  // namespace
