#include "regreset/sweep/Keysweep.h"

#include "platform/win32/error.h"
#include "platform/win32/paths.h"

namespace regreset {
namespace {

bool Missing(LSTATUS rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

void Report(std::string& errors, const char* what, const char16_t* key, LSTATUS rc) {
    std::string name, cause;
    win32::Utf8FromUtf16(key, name);
    win32::Utf8FromUtf16(win32::ErrorText(static_cast<DWORD>(rc)), cause);
    errors += std::string(what) + " HKEY_CURRENT_USER\\" + name + ": " + cause + "\n";
}

}  // namespace

int SweepAuthentication(std::string& errors) {
    bool failed = false;
    for (const char16_t* path : kSettingsKeys) {
        HKEY key = nullptr;
        LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, kSweepAccess, &key);
        if (rc != ERROR_SUCCESS) {
            if (!Missing(rc)) {
                Report(errors, "cannot open", path, rc);
                failed = true;
            }
            continue;
        }
        rc = RegDeleteValueW(key, kAuthenticationValue);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS && !Missing(rc)) {
            std::string value;
            win32::Utf8FromUtf16(kAuthenticationValue, value);
            Report(errors, ("cannot delete " + value + " from").c_str(), path, rc);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace regreset
