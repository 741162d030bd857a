/*
 * Starts a helper program that records its arguments in the file named by ARGV_RECORD, then
 * compares the record with what was passed; a second test covers a program that does not exist.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "launcher/start/StartProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Each argument arrives as it was given: nothing is run by a shell.
TEST(StartProgram, ArgumentsReachTheProgramUnchanged) {
    testsupport::TempDir dir("start-program");
    const std::string record = dir.File("argv"), marker = dir.File("pwned");
    ::setenv("ARGV_RECORD", record.c_str(), 1);
    const std::u16string command = u"Open(\"/data/$(touch x) `id`; a b.lyr\")";
    std::vector<std::string> args = launcher::DdeStartArguments(command);
    ASSERT_EQ(args, (std::vector<std::string>{"/dde", "Open(\"/data/$(touch x) `id`; a b.lyr\")"}));
    // If a shell saw either of these two arguments, it would create the marker file.
    args.push_back("; touch " + marker);
    args.push_back("$(touch " + marker + ")");
    std::string error;
    const auto pid = launcher::StartProgram(QUILLON_TEST_HELPER_DIR "/argv_recorder", args, &error);
    ASSERT_TRUE(pid) << error;
    int status = 0;
    // The record is complete only after the helper has exited, so the wait comes before the
    // reading.
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    ::unsetenv("ARGV_RECORD");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(record);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "/dde\nOpen(\"/data/$(touch x) `id`; a b.lyr\")\n; touch " + marker + "\n$(touch " + marker + ")\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(StartProgram, AMissingProgramIsAnError) {
    std::string error;
    EXPECT_FALSE(launcher::StartProgram("/nonexistent/Dorvane", {"/dde"}, &error));
    // The failure to execute is reported by StartProgram itself, as the path followed by the
    // system's error text.
    EXPECT_EQ(error, "/nonexistent/Dorvane: No such file or directory");
}

}  // namespace
