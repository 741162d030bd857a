/*
 * Converts text between UTF-16 and code pages, UTF-8 or UTF-32. The bounded conversions share one
 * frame that clears the destination, reserves its terminator and sorts the outcome into complete,
 * truncated or failed. A CCodePageConverter works with a converter it opened itself or, without
 * one, with that of the thread it was created on; it keeps a pointer to that thread's record and
 * looks it up again once the map's generation has changed.
 */
#include "engine/core/text/CodePageConverter.h"

#include <cstring>

#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/win32/threads.h"

#include <unicode/ustring.h>

namespace {

template <class T>
int32_t TextLength(const T* text) {
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The bounded-conversion frame of the header: convert(out, outCapacity,
// sourceLength, status) converts into outCapacity elements.
template <class Out, class In, class Convert>
int Bounded(Out* destination, int32_t capacity, const In* source, int32_t length, Convert convert) {
    // Clearing comes before the argument checks, so a null source still leaves an empty text.
    if (destination != nullptr && capacity > 0) std::memset(destination, 0, sizeof(Out) * static_cast<size_t>(capacity));
    if (destination == nullptr || source == nullptr || capacity <= 0) return kConvertFailed;
    if (length < 0) length = TextLength(source);
    UErrorCode status = U_ZERO_ERROR;
    // One element is held back for the terminator: with capacity 4, "abc" is complete and "abcd"
    // is truncated to "abc".
    convert(destination, capacity - 1, length, &status);
    if (U_SUCCESS(status)) {
        // Filling all capacity - 1 elements is only a warning to ICU, so the zero is set here.
        destination[capacity - 1] = 0;
        return kConvertComplete;
    }
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        destination[capacity - 1] = 0;
        return kConvertTruncated;
    }
    const int32_t marked = capacity < length ? capacity : length;
    for (int32_t i = 0; i < marked; ++i) destination[i] = static_cast<Out>('?');
    const int32_t end = (capacity < length + 1 ? capacity : length + 1) - 1;
    destination[end] = 0;
    return kConvertFailed;
}

// A text that did not fit becomes a run of '?' as long as what was written.
template <class T>
void MarkTruncated(T* destination) {
    // Relies on the terminator Bounded has set.
    for (T* p = destination; *p != 0; ++p) *p = static_cast<T>('?');
}

// With the stop callbacks an unmappable character is an error instead of a silent substitute, so
// the conversion reports failure.
UConverter* OpenStrict(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status) || c == nullptr) {
        if (c) ucnv_close(c);
        return nullptr;
    }
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(c);
        return nullptr;
    }
    return c;
}

struct ConverterCloser {
    UConverter* c;
    ~ConverterCloser() {
        if (c) ucnv_close(c);
    }
};

}  // namespace

// ---- CCodePageConverter ----------------------------------------------------------

CCodePageConverter::CCodePageConverter() : m_threadId(GetCurrentThreadId()) {
    // The generation is read before the record is fetched. A removal in between leaves an outdated
    // number here, and State then looks the record up again.
    if (CThreadStateMap* map = GetThreadStateMap()) m_generation = map->Generation();
    if (!GetThreadTextState(&m_state)) m_state = nullptr;
}

CThreadState* CCodePageConverter::State() const {
    CThreadStateMap* map = GetThreadStateMap();
    if (!map) return nullptr;  // the records are gone with the map
    const unsigned long long generation = map->Generation();
    if (generation != m_generation) {
        m_generation = generation;
        m_state = nullptr;
        // Only the owning thread may have its record created anew. On another thread
        // GetThreadTextState would return that thread's record, so the map is searched by id
        // instead.
        if (m_threadId == GetCurrentThreadId()) {
            if (!GetThreadTextState(&m_state)) m_state = nullptr;
        } else if (!map->Find(m_threadId, &m_state)) {
            m_state = nullptr;
        }
    }
    return m_state;
}

CCodePageConverter::~CCodePageConverter() { CloseOwn(); }

// Puts the object back on the thread's converter, since Converter and GetCodePageName fall back
// once these pointers are null.
void CCodePageConverter::CloseOwn() {
    if (m_converter) ucnv_close(m_converter);
    m_converter = nullptr;
    m_name[0] = 0;
    m_nameInUse = nullptr;
}

// The result is borrowed, either from this object or from the thread's record, and callers must
// not close it.
UConverter* CCodePageConverter::Converter() const {
    if (m_converter) return m_converter;
    CThreadState* state = State();
    return state ? state->codePageConverter : nullptr;
}

const char* CCodePageConverter::GetCodePageName() const {
    if (m_nameInUse) return m_nameInUse;
    CThreadState* state = State();
    return state ? state->codePageName : "";
}

bool CCodePageConverter::SetCodePage(const char* name) {
    if (name == nullptr || *name == 0) {
        CloseOwn();
        return true;
    }
    // Keeps the open converter when only the case of the name differs.
    if (m_converter && NarrowStrCompareNoCase(name, m_name) == 0) return true;
    return Open(name);
}

bool CCodePageConverter::Open(const char* name) {
    // The old converter goes first, so after a failed Open the object uses the thread's converter,
    // not the previous one.
    CloseOwn();
    // The length is checked here because the strcpy below writes into the fixed m_name.
    if (name == nullptr || std::strlen(name) > static_cast<size_t>(kMaxNameLength)) return false;
    m_converter = OpenStrict(name);
    if (!m_converter) return false;
    std::strcpy(m_name, name);
    m_nameInUse = m_name;
    return true;
}

bool CCodePageConverter::GetByteLength(const WCHAR* text, int32_t* length, int32_t units) {
    UConverter* c = Converter();
    if (text == nullptr || length == nullptr || c == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, nullptr, 0, text, units, &status);
    // Overflow is expected with a capacity of 0, and n is then the full length in bytes. On
    // failure *length stays untouched.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return false;
    *length = n;
    return true;
}

bool CCodePageConverter::GetWideLength(const char* text, int32_t* length, int32_t bytes) {
    UConverter* c = Converter();
    if (text == nullptr || length == nullptr || c == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, nullptr, 0, text, bytes, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return false;
    *length = n;
    return true;
}

int CCodePageConverter::ConvertToBytes(char* destination, int32_t capacity, const WCHAR* source, int32_t length) {
    UConverter* c = Converter();
    if (c == nullptr) source = nullptr;  // no converter: fails as a null source does
    return Bounded(destination, capacity, source, length, [&](char* out, int32_t cap, int32_t n, UErrorCode* st) {
        ucnv_fromUChars(c, out, cap, source, n, st);
    });
}

int CCodePageConverter::ConvertToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length) {
    UConverter* c = Converter();
    // Bounded returns on the null source before it calls the lambda, so ICU is not given a null
    // converter.
    if (c == nullptr) source = nullptr;
    return Bounded(destination, capacity, source, length, [&](WCHAR* out, int32_t cap, int32_t n, UErrorCode* st) {
        ucnv_toUChars(c, out, cap, source, n, st);
    });
}

bool CCodePageConverter::ToBytes(char* destination, int32_t capacity, const WCHAR* source, int32_t length) {
    if (destination == nullptr) return false;
    const int r = ConvertToBytes(destination, capacity, source, length);
    if (r == kConvertTruncated) MarkTruncated(destination);
    return r == kConvertComplete;
}

bool CCodePageConverter::ToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length) {
    if (destination == nullptr) return false;
    const int r = ConvertToWide(destination, capacity, source, length);
    if (r == kConvertTruncated) MarkTruncated(destination);
    return r == kConvertComplete;
}

char* CCodePageConverter::ToBytesText(char* destination, int32_t capacity, const WCHAR* source, int32_t length) {
    ToBytes(destination, capacity, source, length);
    // The result code is dropped, so a failure shows only in the text, as a run of '?' or an empty
    // string.
    return destination;
}

WCHAR* CCodePageConverter::ToWideText(WCHAR* destination, int32_t capacity, const char* source, int32_t length) {
    ToWide(destination, capacity, source, length);
    return destination;
}

// ---- UTF-8 / UTF-32 ----------------------------------------------------------------

int Utf8ToWide(WCHAR* destination, int32_t capacity, const char* source, int32_t length) {
    // Malformed UTF-8 is an error to ICU here, so Bounded answers it with '?' marks and
    // kConvertFailed.
    return Bounded(destination, capacity, source, length, [&](WCHAR* out, int32_t cap, int32_t n, UErrorCode* st) {
        int32_t written = 0;
        u_strFromUTF8(out, cap, &written, source, n, st);
    });
}

int WideToUtf8(char* destination, int32_t capacity, const WCHAR* source, int32_t length) {
    // Capacity counts bytes: the euro sign takes three, so it needs capacity 4.
    return Bounded(destination, capacity, source, length, [&](char* out, int32_t cap, int32_t n, UErrorCode* st) {
        int32_t written = 0;
        u_strToUTF8(out, cap, &written, source, n, st);
    });
}

int WideToUtf32(UChar32* destination, int32_t capacity, const WCHAR* source, int32_t length) {
    // A surrogate pair becomes one element, so the source's unit count plus one is enough
    // capacity.
    return Bounded(destination, capacity, source, length, [&](UChar32* out, int32_t cap, int32_t n, UErrorCode* st) {
        int32_t written = 0;
        u_strToUTF32(out, cap, &written, source, n, st);
    });
}

int Utf32ToWide(WCHAR* destination, int32_t capacity, const UChar32* source, int32_t length) {
    // A code point above U+FFFF takes two units, so U+1F600 alone needs capacity 3.
    return Bounded(destination, capacity, source, length, [&](WCHAR* out, int32_t cap, int32_t n, UErrorCode* st) {
        int32_t written = 0;
        u_strFromUTF32(out, cap, &written, source, n, st);
    });
}

// ---- Code-page facts ----------------------------------------------------------------

int GetCodePageMaxCharSize(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    // A null name would make ucnv_open choose ICU's default converter, so it is kept from the call
    // and answered with 4.
    ConverterCloser c{name ? ucnv_open(name, &status) : nullptr};
    if (U_FAILURE(status) || c.c == nullptr) return 4;
    // ICU counts bytes per UTF-16 unit, so UTF-8 gives 3 and not 4.
    return ucnv_getMaxCharSize(c.c);
}

int GetCodePageMinCharSize(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterCloser c{name ? ucnv_open(name, &status) : nullptr};
    // An unknown name gives 4 here as well, so minimum and maximum agree for it.
    if (U_FAILURE(status) || c.c == nullptr) return 4;
    return ucnv_getMinCharSize(c.c);
}

WCHAR GetLocaleDecimalSeparator() { return GetThreadDecimalSeparator(); }
