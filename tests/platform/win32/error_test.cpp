/*
 * Checks how Win32 error codes turn into text, first through win32::ErrorText, which hands back a
 * finished sentence, then through FormatMessageW, which fills a buffer of the caller. The second
 * test also fixes which flags, codes and sizes are refused and which last error tells them apart.
 */
#include "platform/win32/error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorText, TheSystemTextOfEachCode) {
    // The expected texts end without the line break that the raw system message carries. A code
    // with no system text, here 4242, still yields a readable sentence with its number.
    const std::pair<DWORD, const char16_t*> cases[] = {
        {ERROR_SUCCESS, u"The operation completed successfully."},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
        {ERROR_ACCESS_DENIED, u"Access is denied."},
        {ERROR_BUFFER_OVERFLOW, u"The file name is too long."},
        {ERROR_DISK_FULL, u"There is not enough space on the disk."},
        {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
        {ERROR_DIRECTORY, u"The directory name is invalid."},
        {ERROR_CANT_RESOLVE_FILENAME, u"The name of the file cannot be resolved by the system."},
        {4242, u"Unknown error 4242."},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(win32::ErrorText(code), text) << code;
}

TEST(FormatMessageW, SystemMessagesIntoTheCallersBuffer) {
    WCHAR buffer[64];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // The count leaves out the terminator: 17 characters plus CR and LF give 19. The width mask
    // drops the line break, so 17 remain.
    EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 64, nullptr), 19u);
    EXPECT_EQ(std::u16string(buffer), u"Access is denied.\r\n");
    EXPECT_EQ(FormatMessageW(flags | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 64, nullptr),
              17u);
    EXPECT_EQ(std::u16string(buffer), u"Access is denied.");
    struct Refusal {
        DWORD flags, code, size;
        DWORD error;
    } refusals[] = {
        {flags, 4242, 64, ERROR_MR_MID_NOT_FOUND},
        {flags, ERROR_ACCESS_DENIED, 19, ERROR_INSUFFICIENT_BUFFER},  // no room for the terminator
        {FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_ACCESS_DENIED, 64, ERROR_INVALID_PARAMETER},
        {flags | 0x100u, ERROR_ACCESS_DENIED, 64, ERROR_INVALID_PARAMETER},  // FORMAT_MESSAGE_ALLOCATE_BUFFER
        {flags | 40u, ERROR_ACCESS_DENIED, 64, ERROR_INVALID_PARAMETER},     // a line width
    };
    for (const Refusal& r : refusals) {
        // Cleared so that the code checked below must stem from this call.
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(r.flags, nullptr, r.code, 0, buffer, r.size, nullptr), 0u) << r.code;
        EXPECT_EQ(GetLastError(), r.error) << r.code;
    }
    EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, nullptr, 64, nullptr), 0u);
}

}  // namespace
