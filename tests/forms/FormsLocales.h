// The user locales every table of the form routines runs under, set as the
// calling thread's locale for the scope.
#pragma once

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

inline std::string U8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

}  // namespace formstest
