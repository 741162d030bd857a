// Per-thread text state: the locale record every locale-sensitive text
// operation of the engine works with, and the process-wide map that holds one
// record per thread.
//
// A thread's record is created on its first text operation from ICU's default
// locale (GetThreadTextState) or explicitly with CThreadStateMap::SetLocale.
// Only the owning thread reads its record. The record of a thread is removed
// when that thread ends, so a later thread that is given the same id starts
// from a fresh record instead of a dangling one.
#pragma once

#include "platform/win32/types.h"

#include <unicode/ucnv.h>
#include <unicode/unum.h>

#include <atomic>
#include <list>
#include <mutex>

struct CThreadState {
    DWORD threadId = 0;
    char localeName[143] = {};  // at most 142 characters
    char language[21] = {};     // at most 20
    char country[21] = {};      // at most 20
    char variant[101] = {};     // at most 100
    char codePageName[41] = {}; // at most 40
    UConverter* utf8Converter = nullptr;
    UConverter* codePageConverter = nullptr; // the thread's default converter
    UNumberFormat* numberFormat = nullptr;   // decimal style, for localeName
    char* strTokNext = nullptr;              // continuation of ThreadStrTok
    WCHAR* wcsTokNext = nullptr;             // continuation of ThreadWcsTok
};

class CThreadStateMap {
public:
    CThreadStateMap() = default;
    ~CThreadStateMap();
    CThreadStateMap(const CThreadStateMap&) = delete;
    CThreadStateMap& operator=(const CThreadStateMap&) = delete;

    // The record of the thread id; the pointer stays valid until the record
    // is removed (end of that thread, Remove or Clear).
    bool Find(DWORD threadId, CThreadState** record);
    bool GetCodePageConverter(DWORD threadId, UConverter** converter);

    // Creates or updates the record of the thread id. A null or empty code
    // page name selects the locale's default code page; a name ICU cannot
    // open falls back to it as well. False (and a record created here
    // removed again) when ICU fails. Never throws.
    bool SetLocale(DWORD threadId, const char* language, const char* country, const char* variant,
                   const char* codePageName);

    // Closes the ICU objects of one record and removes it; false when the
    // thread id has no record.
    bool Remove(DWORD threadId);

    // Closes the ICU objects of every record and removes all records.
    void Clear();

    // Moves on whenever a record is removed; a record pointer obtained under
    // an unchanged value is still valid.
    unsigned long long Generation() const noexcept { return generation_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::list<CThreadState> records_;
    std::atomic<unsigned long long> generation_{0};
};

// The process-wide map, created on first use; null once it has been
// destroyed at process exit.
CThreadStateMap* GetThreadStateMap();

// The calling thread's record, created from ICU's default locale on first use.
bool GetThreadTextState(CThreadState** record);
// The code-page converter of the calling thread's record.
bool GetThreadConverter(UConverter** converter);

// Fills a zero-filled record with ICU's default locale and its code page.
bool FillDefaultLocaleRecord(CThreadState* record);

// The code-page name for a locale: "windows-<ANSI code page>" when the
// platform knows the locale's ANSI code page and ICU can open that converter,
// else "windows-1252". Always true; out receives at most size - 1 bytes.
bool ChooseLocaleCodePage(const char* locale, char* out, size_t size);

// Length queries: the converted length in target units, terminator not
// counted. A source length of -1 means zero-terminated. False for a null
// source or an ICU error other than the overflow a length query reports.
bool Utf8ToWideLength(const char* source, int32_t* length, int32_t sourceLength);
bool WideToUtf8Length(const WCHAR* source, int32_t* length, int32_t sourceLength);
bool WideToUtf32Length(const WCHAR* source, int32_t* length, int32_t sourceLength);
bool Utf32ToWideLength(const UChar32* source, int32_t* length, int32_t sourceLength);
