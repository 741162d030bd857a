// The user locales every table of the form routines runs under, set as the
// calling thread's locale for the scope.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

namespace formstest {

struct UserLocale {
    LCID lcid;
    const char* name;
};

inline const std::vector<UserLocale>& AllLocales() {
    static const std::vector<UserLocale> k = {
        {0x0409, "en-US"}, {0x0407, "de-DE"}, {0x040C, "fr-FR"}, {0x0401, "ar-SA"}, {0x041F, "tr-TR"}};
    return k;
}

class ScopedLocale {
public:
    explicit ScopedLocale(LCID lcid) : old_(GetThreadLocale()) { ok_ = SetThreadLocale(lcid) != FALSE; }
    ~ScopedLocale() { SetThreadLocale(old_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

private:
    LCID old_;
    bool ok_ = false;
};

// Sets (or, with null, removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { had_ ? ::setenv(name_.c_str(), old_.c_str(), 1) : ::unsetenv(name_.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const char* value) { value ? ::setenv(name_.c_str(), value, 1) : ::unsetenv(name_.c_str()); }

private:
    std::string name_, old_;
    bool had_ = false;
};

inline std::string U8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

}  // namespace formstest
