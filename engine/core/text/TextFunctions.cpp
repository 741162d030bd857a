/*
 * Text helpers on zero-terminated buffers, most of which walk a text character by character
 * through WideCharUnits, so that a surrogate pair is measured and copied as one step. Comparisons
 * hand the folding of case to ICU; narrow texts first pass through the calling thread's converter.
 * Message texts take a longer path: a per-thread item finds its block, the lazy text in it loads
 * the string resource once, and later calls return the stored text. Failures surface as false, -1
 * or an empty text, and resource exceptions are swallowed before they reach callers of the message
 * functions.
 */
#include "engine/core/text/TextFunctions.h"

#include "engine/core/runtime/ThreadData.h"
#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "platform/mfc/exceptions.h"
#include "platform/mirrowen/mirrowen.h"
#include "platform/win32/module.h"
#include "platform/win32/wcrt.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Narrow text in the thread's code page as UTF-16; false on a conversion error.
bool ToWide(UConverter* conv, const char* s, std::u16string& out) {
    // Two units per byte plus two leave room for the result and its terminator: 3 bytes give a
    // buffer of 8. A result that still did not fit would count as a failure.
    const int32_t len = static_cast<int32_t>(std::strlen(s));
    out.assign(static_cast<size_t>(len) * 2 + 2, u'\0');
    UErrorCode st = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), s, len, &st);
    ucnv_reset(conv);
    if (U_FAILURE(st)) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

// text[1] is read only after a high surrogate, so a terminator is never passed. An empty text also
// gives 1, which is why the loops here test for zero before they step.
int WideCharUnits(const WCHAR* text) { return (IsHigh(text[0]) && IsLow(text[1])) ? 2 : 1; }

bool GetWideEncodingName(WCHAR* buffer, size_t n) {
    WideStrCopyN2(buffer, u"UTF-16", n);
    return true;
}

// These classify a single unit. Half of a surrogate pair is neither letter nor digit, so
// characters beyond U+FFFF give false.
bool WideIsAlnum(WCHAR c) { return u_isalnum(c); }
bool WideIsAlpha(WCHAR c) { return u_isalpha(c); }
bool WideIsDigit(WCHAR c) { return u_isdigit(c); }
// One-to-one mapping: a letter whose upper case needs two characters, such as U+00DF, comes back
// unchanged.
WCHAR WideToUpperChar(WCHAR c) { return static_cast<WCHAR>(u_toupper(c)); }

const char* WideSkipSpacesN(const char* text, int* count) {
    if (!text || !count) return text;
    while (*count > 0 && *text == ' ') {
        ++text;
        --*count;
    }
    return text;
}

// With "ab  " and count 4, end stops at 2 and the text becomes "ab". If the last of the count
// units is not a space, the terminator goes to text[count], so that unit must be writable.
void WideTrimSpacesN(WCHAR* text, int count) {
    if (!text || count < 0) return;
    int end = 0;
    for (int i = 0; i < count && text[i]; ++i)
        if (text[i] != u' ') end = i + 1;
    text[end] = 0;
}

// Trims in place and returns a pointer into the same buffer; a caller that owns the memory must
// keep the original pointer.
WCHAR* WideStrTrim(WCHAR* text) {
    if (!text) return text;
    while (*text && WideIsSpace(*text)) text += WideCharUnits(text);
    size_t n = WideStrLen(text);
    while (n > 0 && WideIsSpace(text[n - 1])) --n;
    text[n] = 0;
    return text;
}

int WideStrNormCompare(const WCHAR* a, const WCHAR* b, int flags) {
    uint32_t options = U_COMPARE_IGNORE_CASE;
    // The orders differ only for surrogates: U+10000 sorts after U+FF5E by code point, but before
    // it by code unit, as D800 is less than FF5E.
    if ((flags & 0x6) == 0) options |= U_COMPARE_CODE_POINT_ORDER;
    UErrorCode st = U_ZERO_ERROR;
    const int32_t r = unorm_compare(a ? a : u"", -1, b ? b : u"", -1, options, &st);
    // A failure looks the same as "less than", so -1 is no proof of order.
    return U_FAILURE(st) ? -1 : r;
}

int NarrowStrCompareNoCase(const char* a, const char* b) {
    UConverter* conv = nullptr;
    if (!GetThreadConverter(&conv)) return -1;
    std::u16string wa, wb;
    if (!ToWide(conv, a ? a : "", wa) || !ToWide(conv, b ? b : "", wb)) return -1;
    return u_strcasecmp(wa.c_str(), wb.c_str(), U_FOLD_CASE_DEFAULT);
}

// For "A", a surrogate pair and "B", n = 2 gives 3 units. Zero or negative n gives 0.
int WideStrUnitsOfChars(const WCHAR* text, int n) {
    if (!text) return 0;
    int u = 0;
    for (int c = 0; c < n && text[u]; ++c) u += WideCharUnits(text + u);
    return u;
}

int WcsNCaseCompare(const WCHAR* a, const WCHAR* b, int n) {
    if (!a) a = u"";
    if (!b) b = u"";
    // Taking the smaller count makes a shorter text act as a prefix: "abc" and "ab" with n = 3 are
    // compared over 2 units and give 0.
    const int units = std::min(WideStrUnitsOfChars(a, n), WideStrUnitsOfChars(b, n));
    return u_strncasecmp(a, b, units, U_FOLD_CASE_DEFAULT);
}

WCHAR* WideStrCopyUnits(WCHAR* destination, const WCHAR* source, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (source[i] == 0) {
            destination[i] = 0;
            return destination;
        }
        const size_t w = static_cast<size_t>(WideCharUnits(source + i));
        // With n = 2 and "A" followed by a pair, i is 1 and 1 + 2 exceeds 2, so the pair is
        // dropped whole. Since i is below n, the terminator has room.
        if (i + w > n) {
            destination[i] = 0;
            return destination;
        }
        for (size_t k = 0; k < w; ++k) destination[i + k] = source[i + k];
        i += w;
    }
    return destination;
}

WCHAR* WideStrCopyN(WCHAR* destination, const WCHAR* source, size_t n) {
    if (n == 0) return nullptr;
    WideStrCopyUnits(destination, source ? source : u"", n - 1);
    // Needed when the copy filled all n - 1 units, as WideStrCopyUnits then writes no terminator.
    destination[n - 1] = 0;
    return destination;
}

WCHAR* WideStrCopyBounded(WCHAR* destination, const WCHAR* source, size_t n) {
    if (n == 0) return destination;
    size_t i = 0;
    if (source) {
        while (source[i]) {
            const size_t w = static_cast<size_t>(WideCharUnits(source + i));
            // One unit stays reserved for the terminator; n is at least 1 here, so n - 1 cannot
            // wrap.
            if (i + w > n - 1) break;
            for (size_t k = 0; k < w; ++k) destination[i + k] = source[i + k];
            i += w;
        }
    }
    destination[i] = 0;
    return destination;
}

WCHAR* WideStrCopyCount(WCHAR* destination, const WCHAR* source, size_t n) {
    if (n == 0) return destination;
    size_t i = 0;
    if (source) {
        for (size_t c = 0; c + 1 < n && source[i]; ++c) {
            const size_t w = static_cast<size_t>(WideCharUnits(source + i));
            for (size_t k = 0; k < w; ++k) destination[i + k] = source[i + k];
            i += w;
        }
    }
    destination[i] = 0;
    return destination;
}

// n limits the characters added, not the size of the destination, which must have room for its
// present text, up to 2n more units and a terminator.
WCHAR* WideStrAppendCount(WCHAR* destination, const WCHAR* source, size_t n) {
    if (n == 0 || !source) return destination;
    WCHAR* end = destination + WideStrLen(destination);
    size_t i = 0;
    for (size_t c = 0; c < n && source[i]; ++c) {
        const size_t w = static_cast<size_t>(WideCharUnits(source + i));
        for (size_t k = 0; k < w; ++k) end[i + k] = source[i + k];
        i += w;
    }
    end[i] = 0;
    return destination;
}

WCHAR* WideStrCopyN2(WCHAR* destination, const WCHAR* source, size_t n) {
    if (n == 0) return destination;
    // u_strncpy takes a signed 32-bit count; the cap keeps a larger size from turning negative in
    // the cast.
    u_strncpy(destination, source ? source : u"", static_cast<int32_t>(std::min<size_t>(n, 0x7FFFFFFF)));
    destination[n - 1] = 0;
    return destination;
}

char* NarrowStrCopyN(char* destination, const char* source, size_t n) {
    if (n == 0) return destination;
    // strncpy fills the rest of the n bytes with zeros, so n must not exceed the real buffer size
    // even for a short source.
    std::strncpy(destination, source ? source : "", n);
    destination[n - 1] = 0;
    return destination;
}

WCHAR* UIntToWide(WCHAR* buffer, UINT value) {
    WCHAR digits[11];
    int n = 0;
    // Digits come out lowest first, 407 as 7, 0, 4, and are reversed below. The loop body runs at
    // least once so that 0 gives "0".
    do {
        digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
    return buffer;
}

bool WideStrToIntStrict(const WCHAR* text, LONG* value) {
    if (!text) return false;
    WCHAR* end = nullptr;
    // wcstol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const LONG v = wcstol(text, &end, 10);
    // "12x" stops at the x and "2147483648" is out of range; both return false and leave *value
    // untouched.
    if (errno == ERANGE || (end && *end != 0)) return false;
    if (value) *value = v;
    return true;
}

int WideFormat(WCHAR* buffer, int count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = WideFormatV(buffer, count, format, args);
    va_end(args);
    return n;
}

// When the module cannot be found or loaded, out keeps its former text; a missing or empty string
// clears it.
bool LoadStringResource(CWideString& out, LPCWSTR moduleName, UINT id) {
    mirrowen::EnsureRegistered();
    HMODULE module = GetModuleHandleW(moduleName);
    if (!module) module = LoadLibraryW(moduleName);  // kept loaded
    if (!module) return false;
    try {
        std::vector<WCHAR> buffer(256);
        int n = 0;
        for (;;) {
            const int capacity = static_cast<int>(buffer.size());
            n = LoadStringW(module, id, buffer.data(), capacity);
            // A text that reaches the last two units may have been cut.
            if (n < capacity - 2) break;
            // LoadStringW cuts silently, so a result of 254 or more in 256 units is read again
            // with 512.
            buffer.resize(buffer.size() + 256);
        }
        if (n <= 0) {
            out.Empty();
            return false;
        }
        buffer[static_cast<size_t>(n)] = 0;
        out.AssignText(buffer.data());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void GetMessageLibraryText(UINT id, WCHAR* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    // Emptied first, so each later failure leaves a valid empty text.
    buffer[0] = 0;
    try {
        CWideString text;
        if (LoadStringResource(text, mirrowen::kModuleName, id)) WideStrCopyN(buffer, text.GetString(), capacity);
    } catch (CException* e) {
        // An MFC exception caught by pointer belongs to the handler, which must release it.
        e->Delete();
        buffer[0] = 0;
    } catch (const std::bad_alloc&) {
        buffer[0] = 0;
    }
}

void GetEngineMessageText(LONG code, WCHAR* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    buffer[0] = 0;
    if (code < 0) GetMessageLibraryText(mirrowen::EngineMessageId(code), buffer, capacity);
}

LPCWSTR CLazyMessageText::GetText(LPCWSTR moduleName, UINT id) {
    if (!loaded_) {
        // Set before the attempt, so a failed load is not repeated. Later calls ignore their
        // arguments and return the first outcome; the pointer refers to text_ and must not outlive
        // this object.
        loaded_ = true;
        try {
            ok_ = LoadStringResource(text_, moduleName, id);
        } catch (CException* e) {
            e->Delete();
            ok_ = false;
        }
        if (!ok_) text_ = CWideString();
    }
    return text_.GetString();
}

namespace {

// One lazily loaded text per thread, in the per-thread data blocks.
class CThreadMessageItem : public CThreadDataItem {
public:
    explicit CThreadMessageItem(UINT id) : id_(id) { Register(); }
    ~CThreadMessageItem() override { Unregister(); }

    bool Construct(void* data) override {
        // The block's storage comes from the thread data; this only constructs the object in it,
        // and Destroy runs the destructor without freeing memory. GetSize must match the type
        // built here.
        new (data) CLazyMessageText();
        return true;
    }
    void Destroy(void* data) override { static_cast<CLazyMessageText*>(data)->~CLazyMessageText(); }
    size_t GetSize() const override { return sizeof(CLazyMessageText); }

    LPCWSTR Text() {
        void* data = GetThreadData(this);
        // Without a block for this thread the result is an empty literal, so callers never get
        // null from this branch.
        return data ? static_cast<CLazyMessageText*>(data)->GetText(mirrowen::kModuleName, id_) : u"";
    }

private:
    UINT id_;
};

// A function-local static is built on first use, so the item exists whenever it is asked for, even
// during static initialization.
CThreadMessageItem& MessageItem134() {
    static CThreadMessageItem item(mirrowen::kFirstEllipsoidName);
    return item;
}
CThreadMessageItem& MessageItem133() {
    static CThreadMessageItem item(mirrowen::kGeodeticEllipsoidName);
    return item;
}

// Declared while the library loads, as every per-thread item is.
[[maybe_unused]] const bool g_itemsDeclared = (MessageItem134(), MessageItem133(), true);

}  // namespace

LPCWSTR GetThreadMessageText134() { return MessageItem134().Text(); }
LPCWSTR GetThreadMessageText133() { return MessageItem133().Text(); }
