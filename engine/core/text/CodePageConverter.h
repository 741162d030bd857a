// Conversion between UTF-16 and the byte texts of a named code page, and
// between UTF-16 and UTF-8 / UTF-32.
//
// Bounded conversions take (destination, capacity, source, source length or
// -1 for zero-terminated); capacity counts elements of the destination
// (bytes for byte texts, units for wide texts, code points for UTF-32). They
// zero the whole destination first, convert into capacity - 1 elements and
// answer one of:
//   kConvertComplete  the converted text, terminated;
//   kConvertTruncated the text did not fit: the first elements that fit,
//                     terminated;
//   kConvertFailed    null destination or source, capacity below 1, or a
//                     text that cannot be converted: the first
//                     min(capacity, source length) elements are '?',
//                     terminated at min(capacity, source length + 1) - 1.
// Nothing is written past the capacity, and a non-null destination of
// non-zero capacity is always terminated. Characters that the code page
// cannot represent, and byte sequences that are invalid in it, count as
// "cannot be converted" for converters opened here (never silently
// replaced).
#pragma once

#include <cstdint>

#include "engine/core/runtime/ThreadState.h"
#include "platform/win32/types.h"

#include <unicode/ucnv.h>

enum : int {
    kConvertFailed = 0,
    kConvertTruncated = 1,
    kConvertComplete = 2,
};

// Converts with its own ICU converter once a code page is set, else with the
// calling thread's default converter (ThreadState.h). The object belongs to
// the thread that constructed it.
class CCodePageConverter {
public:
    static constexpr int kMaxNameLength = 39;

    CCodePageConverter();
    ~CCodePageConverter();
    CCodePageConverter(const CCodePageConverter&) = delete;
    CCodePageConverter& operator=(const CCodePageConverter&) = delete;

    // Null or empty: back to the thread's default, true. The current own
    // name (in any letter case): kept, true. Otherwise Open.
    bool SetCodePage(const char* name);
    // Closes the own converter and opens the named one; false (the thread's
    // default then in use) when ICU cannot open it or the name is longer
    // than kMaxNameLength.
    bool Open(const char* name);
    // The code page in use: the own name, else the thread's; "" without
    // either.
    const char* GetCodePageName() const;
    bool HasOwnConverter() const { return m_converter != nullptr; }

    // Converted length, terminator not counted; false for a null text or a
    // conversion error.
    bool GetByteLength(const WCHAR* text, int32_t* length, int32_t units = -1);
    bool GetWideLength(const char* text, int32_t* length, int32_t bytes = -1);

    int ConvertToBytes(char* destination, int32_t capacity, const WCHAR* source, int32_t length = -1);
    int ConvertToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length = -1);

    // As Convert*, but a text that did not fit becomes, over the length
    // written, a run of '?'. True only for a complete conversion (false for
    // a null destination).
    bool ToBytes(char* destination, int32_t capacity, const WCHAR* source, int32_t length = -1);
    bool ToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length = -1);
    // The same, returning the destination.
    char* ToBytesText(char* destination, int32_t capacity, const WCHAR* source, int32_t length = -1);
    WCHAR* ToWideText(WCHAR* destination, int32_t capacity, const char* source, int32_t length = -1);

private:
    UConverter* Converter() const;
    // The creating thread's record; looked up again once a record was
    // removed (null when that thread's record is gone).
    CThreadState* State() const;
    void CloseOwn();

    UConverter* m_converter = nullptr;
    mutable CThreadState* m_state = nullptr;
    mutable unsigned long long m_generation = 0;  // of the map when m_state was found
    DWORD m_threadId = 0;
    char m_name[kMaxNameLength + 1] = {};
    const char* m_nameInUse = nullptr;
};

// UTF-8 and UTF-32 forms, with the bounded-conversion rules above.
int Utf8ToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length = -1);
int WideToUtf8(char* destination, int32_t capacity, const WCHAR* source, int32_t length = -1);
int WideToUtf32(UChar32* destination, int32_t capacity, const WCHAR* source, int32_t length = -1);
int Utf32ToWide(WCHAR* destination, int32_t capacity, const UChar32* source, int32_t length = -1);

// Largest and smallest byte count of one character of the code page; 4 when
// ICU cannot open it.
int GetCodePageMaxCharSize(const char* name);
int GetCodePageMinCharSize(const char* name);

// The decimal separator of the calling thread's locale; '.' when the locale
// gives none.
WCHAR GetLocaleDecimalSeparator();
