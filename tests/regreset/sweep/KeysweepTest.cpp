/*
 * Checks that the sweep deletes the authentication value from two keys under HKEY_CURRENT_USER and
 * leaves everything else, first by calling SweepAuthentication and then by running the program.
 * Each test makes a ScratchRegistry before it writes any key, and compares text dumps of the hive
 * taken after the sweep with an expected one. The store file is also read as raw bytes, to find
 * remains that a dump would not show. Failures are forced by putting a folder where the store's
 * temporary file belongs.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "regreset/sweep/Keysweep.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"

namespace {

const char16_t* const kQ4 = u"SOFTWARE\\Vosk\\Q4\\InternetTiledLayer\\Settings";
const char16_t* const kPlain = u"SOFTWARE\\Vosk\\InternetTiledLayer\\Settings";

void SetText(const char16_t* path, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "kept" gives 2 * 4 + 2 = 10.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(2 * text.size() + 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string Dump() { return testsupport::DumpRegistry(HKEY_CURRENT_USER, "HKCU"); }

std::string StoreBytes() {
    std::ifstream in(win32::testing::RegistryDirectory() + "/registry.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The UTF-16LE bytes of a text, as the store keeps them.
std::string Utf16Bytes(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        // Low byte first: 's' becomes 73 00 in hex.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Each key gets the value to be swept and one to keep. Both secrets begin with "secret-token", so
// a single search of the store covers the two.
void Seed() {
    SetText(kQ4, regreset::kAuthenticationValue, u"secret-token-q4");
    SetText(kQ4, u"Other", u"kept");
    SetText(kPlain, regreset::kAuthenticationValue, u"secret-token-plain");
    SetText(kPlain, u"Tiles", u"kept too");
}

// Emptying a key of the value does not remove the key. InternetTiledLayer stands before Q4
// although Seed writes Q4 first, so the text follows the dump's order and not that of creation.
const char* const kSweptDump =
    "[HKCU\\SOFTWARE]\n"
    "[HKCU\\SOFTWARE\\Vosk]\n"
    "[HKCU\\SOFTWARE\\Vosk\\InternetTiledLayer]\n"
    "[HKCU\\SOFTWARE\\Vosk\\InternetTiledLayer\\Settings]\n"
    "\"Tiles\" = \"kept too\"\n"
    "[HKCU\\SOFTWARE\\Vosk\\Q4]\n"
    "[HKCU\\SOFTWARE\\Vosk\\Q4\\InternetTiledLayer]\n"
    "[HKCU\\SOFTWARE\\Vosk\\Q4\\InternetTiledLayer\\Settings]\n"
    "\"Other\" = \"kept\"\n";

TEST(Keysweep, NeitherKeyChangesNothing) {
    testsupport::ScratchRegistry scratch;
    // Creates the parent key but neither swept one. Missing keys count as success, and the
    // unchanged dump shows that the sweep does not create them.
    SetText(u"SOFTWARE\\Vosk\\Other", u"Keep", u"x");
    const std::string before = Dump();
    std::string errors;
    EXPECT_EQ(regreset::SweepAuthentication(errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Dump(), before);
}

TEST(Keysweep, RemovesTheValueUnderBothKeysAndKeepsTheOthersTwice) {
    testsupport::ScratchRegistry scratch;
    Seed();
    std::string errors;
    EXPECT_EQ(regreset::SweepAuthentication(errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Dump(), kSweptDump);
    // No copy of the secret stays in the store file.
    const std::string bytes = StoreBytes();
    EXPECT_EQ(bytes.find(Utf16Bytes(u"secret-token")), std::string::npos);
    EXPECT_EQ(bytes.find(Utf16Bytes(regreset::kAuthenticationValue)), std::string::npos);
    // A second run changes nothing.
    EXPECT_EQ(regreset::SweepAuthentication(errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Dump(), kSweptDump);
}

TEST(Keysweep, OnlyOneKeyHoldingTheValue) {
    testsupport::ScratchRegistry scratch;
    SetText(kPlain, regreset::kAuthenticationValue, u"secret");
    std::string errors;
    EXPECT_EQ(regreset::SweepAuthentication(errors), 0);
    // The Settings key stays even with no values left in it, and the absent Q4 key does not keep
    // the other from being swept.
    EXPECT_EQ(Dump(),
              "[HKCU\\SOFTWARE]\n[HKCU\\SOFTWARE\\Vosk]\n[HKCU\\SOFTWARE\\Vosk\\InternetTiledLayer]\n"
              "[HKCU\\SOFTWARE\\Vosk\\InternetTiledLayer\\Settings]\n");
}

// A store that cannot be rewritten (its temporary file's place taken by a
// folder, which stops even a privileged writer): the deletion fails, is
// reported, and the value is still there.
TEST(Keysweep, AFailedDeletionIsReported) {
    testsupport::ScratchRegistry scratch;
    Seed();
    const std::string before = Dump();
    // Has to come after Seed, whose own writes need the store to be writable.
    std::filesystem::create_directory(win32::testing::RegistryDirectory() + "/registry.tmp");
    std::string errors;
    EXPECT_EQ(regreset::SweepAuthentication(errors), 1);
    EXPECT_NE(errors.find("cannot delete TeldraOnlineAuthenticationInfo from "
                          "HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Q4\\InternetTiledLayer\\Settings: "),
              std::string::npos)
        << errors;
    // The Q4 path has "Q4" after "Vosk" and cannot match this text, so the second key was tried
    // and reported despite the first failure.
    EXPECT_NE(errors.find("HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\InternetTiledLayer\\Settings: "), std::string::npos);
    EXPECT_EQ(Dump(), before);
}

// The program itself: exit codes and what it writes.
TEST(KeysweepProgram, ExitCodesAndOutput) {
    testsupport::ScratchRegistry scratch;
    testsupport::TempDir dir("keysweep-run");
    const std::string program = KEYSWEEP_PATH;

    Seed();
    testsupport::ToolRun run = testsupport::RunTool(program, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The program changed the store from another process; without the reload, Dump could show this
    // process's earlier state.
    win32::testing::ReloadRegistry();
    EXPECT_EQ(Dump(), kSweptDump);

    run = testsupport::RunTool(program, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    // Wrong arguments give status 2 and the usage on the error stream, while --help gives 0 and
    // the usage on standard output. Status 1 is kept for a failed deletion.
    run = testsupport::RunTool(program + " extra", dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage: keysweep"), std::string::npos);
    run = testsupport::RunTool(program + " --bogus", dir);
    EXPECT_EQ(run.status, 2);
    run = testsupport::RunTool(program + " --help", dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: keysweep"), std::string::npos);

    // Put back before the folder blocks the store, since the earlier runs removed the value.
    SetText(kQ4, regreset::kAuthenticationValue, u"again");
    std::filesystem::create_directory(win32::testing::RegistryDirectory() + "/registry.tmp");
    run = testsupport::RunTool(program, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("keysweep: cannot delete TeldraOnlineAuthenticationInfo from HKEY_CURRENT_USER\\SOFTWARE"
                           "\\Vosk\\Q4\\InternetTiledLayer\\Settings: "),
              std::string::npos)
        << run.err;
}

}  // namespace
