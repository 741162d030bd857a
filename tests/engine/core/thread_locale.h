// Pins the calling thread's text locale for one test and drops the record
// afterwards, so the next test starts from the default locale again.
#pragma once

#include "engine/core/runtime/ThreadState.h"
#include "platform/win32/threads.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

class ScopedThreadLocale {
public:
    ScopedThreadLocale(const char* language, const char* country, const char* codePage = nullptr) {
        GetThreadStateMap()->Remove(GetCurrentThreadId());
        ok_ = GetThreadStateMap()->SetLocale(GetCurrentThreadId(), language, country, "", codePage);
        EXPECT_TRUE(ok_) << language << "_" << country;
    }
    ~ScopedThreadLocale() { GetThreadStateMap()->Remove(GetCurrentThreadId()); }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

private:
    bool ok_ = false;
};

// The pinned locales of the text tests, with the facts the goldens use.
struct PinnedLocale {
    const char* language;
    const char* country;
    char16_t decimal;  // decimal separator
};

inline const PinnedLocale kPinnedLocales[] = {
    {"en", "US", u'.'},
    {"de", "DE", u','},
    {"ru", "RU", u','},
};

inline std::string LocaleName(const ::testing::TestParamInfo<PinnedLocale>& info) {
    return std::string(info.param.language) + "_" + info.param.country;
}

// Test parameters print as their names (test lists and CTest names carry
// them), never as raw bytes.
inline void PrintTo(const PinnedLocale& locale, std::ostream* os) { *os << locale.language << "_" << locale.country; }

// Replaces '.' in a golden by the locale's decimal separator.
inline std::u16string WithSeparator(std::u16string text, char16_t sep) {
    for (char16_t& c : text)
        if (c == u'.') c = sep;
    return text;
}
