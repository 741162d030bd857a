/*
 * Replaces a file by writing the new contents to a temporary file beside it and renaming that over
 * the old one only after every write, the flush and the close have succeeded.
 */
#include "cadastral/store/FileReplace.h"

#include <algorithm>

#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace cadastral {

int WriteFileReplacing(const std::u16string& path, std::string_view bytes, std::u16string* error) {
    const std::u16string temporary = path + u".tmp~";
    auto fail = [&](const char16_t* what) {
        if (error) *error = std::u16string(what) + u": " + win32::ErrorText(GetLastError());
        return 1;
    };
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(u"cannot create a temporary file beside it");
    bool ok = true;
    // Writes in blocks of 65536 bytes: 70000 bytes go out as 65536 and then 4464. Empty input
    // skips the loop and gives an empty file.
    for (std::size_t at = 0; ok && at < bytes.size(); at += 65536) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(65536, bytes.size() - at)), wrote = 0;
        ok = WriteFile(h, bytes.data() + at, want, &wrote, nullptr) && wrote == want;
    }
    ok = ok && FlushFileBuffers(h);
    // CloseHandle stands first so that the handle is closed even after a failed write.
    ok = CloseHandle(h) && ok;
    if (!ok) {
        // Kept aside because DeleteFileW may change the last error that fail reports.
        const DWORD cause = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(cause);
        return fail(u"cannot be written");
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD cause = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(cause);
        return fail(u"cannot replace the old file");
    }
    return 0;
}

}  // namespace cadastral
