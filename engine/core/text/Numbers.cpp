/*
 * Writes numbers as UTF-16 text and reads them back, following the ICU number format and locale
 * name in the calling thread's record. The printf-style formatter scans each item, and its decimal
 * and floating items go through one shared renderer, which borrows a configured ICU format from a
 * per-thread cache. Parsing goes the other way: the locale's symbols are rewritten to their C
 * forms, wcstod reads the result, and the stopping place is mapped back to the caller's text. Both
 * directions share per-thread caches that are checked against the record on use, so a change of
 * locale takes effect at the next call. The short text forms at the end run the formatter and then
 * trim zeros in place.
 */
#include "engine/core/text/Numbers.h"

#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/threads.h"
#include "platform/win32/wcrt.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/ustdio.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Units in one item's buffer, terminator included. An item longer than 1023 units keeps its first
// 1023, and a buffer handed to FormatNumber must have this much room.
constexpr int32_t kItemRoom = 1024;

// Closes an ICU number format at scope end.
struct FormatCloser {
    UNumberFormat* f;
    ~FormatCloser() {
        if (f) unum_close(f);
    }
};

// The value of one numeric item: a double, or an integer printed exactly.
struct NumberValue {
    // Selects which of the three value members counts; the others keep their zero. Double is the
    // default, so callers with a double set only d.
    enum Kind { Double, Signed, Unsigned } kind = Double;
    double d = 0;
    long long i = 0;
    unsigned long long u = 0;

    bool Negative() const { return kind == Double ? d < 0 : (kind == Signed && i < 0); }
    double Magnitude() const {
        // The integer is cast before the absolute value is taken, as negating the smallest 64-bit
        // integer would overflow.
        return kind == Double ? std::fabs(d)
                              : (kind == Signed ? std::fabs(static_cast<double>(i)) : static_cast<double>(u));
    }
};

// Answers the symbol's length, or -1 when ICU fails or the symbol and its terminator do not fit in
// cap units. With cap 3, for example, symbols of up to two units pass. An empty symbol is a
// success with length 0, so callers that need text test for more than 0.
int32_t GetSymbol(const UNumberFormat* f, UNumberFormatSymbol which, UChar* out, int32_t cap) {
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = unum_getSymbol(f, which, out, cap, &st);
    if (U_FAILURE(st) || n >= cap) return -1;
    out[n] = 0;
    return n;
}

bool IsDigitUnit(WCHAR c) { return u_isdigit(c); }

// Working storage of n elements: on the stack up to N, else on the heap.
template <class T, size_t N>
class Scratch {
public:
    // The pointer stays good while the Scratch object lives and Get is not called again. Elements
    // on the stack start out uninitialized, so the caller has to write them before reading.
    T* Get(size_t n) {
        if (n <= N) return local_;
        heap_.resize(n);
        return heap_.data();
    }

private:
    T local_[N];
    std::vector<T> heap_;
};

// The symbols a parse swaps for their C forms, fetched once per parse.
struct ParseSymbols {
    UChar dec[8], plus[8], minus[8], expo[8];
    int32_t dl = 0, pl = 0, ml = 0, el = 0;

    bool Load(const UNumberFormat* format) {
        dl = GetSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, dec, 8);
        pl = GetSymbol(format, UNUM_PLUS_SIGN_SYMBOL, plus, 8);
        ml = GetSymbol(format, UNUM_MINUS_SIGN_SYMBOL, minus, 8);
        el = GetSymbol(format, UNUM_EXPONENTIAL_SYMBOL, expo, 8);
        // All four symbols are needed: one that is missing or longer than seven units fails the
        // whole load, and the lengths of the others may then already be set.
        return dl >= 0 && pl >= 0 && ml >= 0 && el >= 0;
    }
    // The unit GetThreadDecimalSeparator reports for the same format.
    WCHAR DecimalSeparator() const { return dl >= 1 && dl < 3 ? dec[0] : u'.'; }
};

// The symbols of the thread's number format, kept per thread: fetching them
// costs more than the parse. A record's format is replaced only together
// with its locale name, so format and name identify the symbols.
struct ThreadSymbols {
    const UNumberFormat* format = nullptr;
    char locale[sizeof CThreadState::localeName] = {};
    bool valid = false;  // all of `parse` could be had
    ParseSymbols parse;
    WCHAR decimalSeparator = u'.';
};

const ThreadSymbols& GetThreadSymbols(const CThreadState& st) {
    // The reference handed out points into this one record, so a later call on the same thread
    // after a locale change overwrites what it shows.
    thread_local ThreadSymbols cache;
    // Both keys are compared because a new format can be allocated at the address of one already
    // closed; the pointer alone would then keep the old locale's symbols.
    if (cache.format != st.numberFormat || std::strcmp(cache.locale, st.localeName) != 0) {
        cache.format = st.numberFormat;
        std::memcpy(cache.locale, st.localeName, sizeof cache.locale);
        cache.valid = st.numberFormat && cache.parse.Load(st.numberFormat);
        // Read separately from the parse symbols, so that the separator is still known when
        // another symbol made Load fail. Three units of room give the same limit as in
        // GetLocaleNumberSymbols.
        UChar sym[3];
        cache.decimalSeparator =
            st.numberFormat && GetSymbol(st.numberFormat, UNUM_DECIMAL_SEPARATOR_SYMBOL, sym, 3) >= 1 ? sym[0] : u'.';
    }
    return cache;
}

// Null when the thread has no number format or one of its symbols could not be loaded; callers
// then take their own fallback.
const ParseSymbols* ThreadParseSymbols(const CThreadState& st) {
    const ThreadSymbols& symbols = GetThreadSymbols(st);
    return symbols.valid ? &symbols.parse : nullptr;
}

// Formats of the numeric items, cloned from the thread's number format and
// kept per thread (built anew when the thread's locale changes). A few
// configured formats are kept, as setting an attribute rebuilds ICU's
// formatter: an item finds the format last used with its settings, else the
// oldest one is set up again.
class ItemFormats {
public:
    // One combination of attributes, compared as a whole to find a cached format. In a slot, -1
    // means that the attribute has not been set through Apply yet.
    struct Settings {
        bool scientific = false;
        WCHAR expSymbol = 0;
        int minFraction = -1, maxFraction = -1, width = -1, maxInt = -1, minInt = -1;
        bool operator==(const Settings&) const = default;
    };

    ~ItemFormats() { Close(); }

    // Has to run before Get. The cached formats carry the symbols of the format they were made
    // from, so a different source pointer or locale name closes them all.
    void Bind(const CThreadState& st) {
        if (source_ == st.numberFormat && locale_ == st.localeName) return;
        Close();
        source_ = st.numberFormat;
        locale_ = st.localeName;
    }

    // Looks for an exact match, then an empty slot, then the slot used longest ago. The result
    // stays owned by the cache and may be reconfigured or closed by a later Get or Bind, so
    // callers use it at once and do not keep it.
    UNumberFormat* Get(const Settings& want) {
        for (Slot& s : slots_) {
            if (s.f && s.set == want) {
                s.used = ++clock_;
                return s.f;
            }
        }
        Slot* victim = nullptr;
        for (Slot& s : slots_) {
            if (!s.f) {
                victim = &s;
                break;
            }
        }
        if (!victim) {
            // The clock grows with every use, so the smallest stamp marks the oldest slot. With
            // stamps 1 to 6, reusing the first slot makes its stamp 7, and the next new
            // combination takes over the slot stamped 2.
            victim = &slots_[0];
            for (Slot& s : slots_)
                if (s.used < victim->used) victim = &s;
        }
        // Reopened when the kind changes.
        if (victim->f && victim->set.scientific != want.scientific) {
            unum_close(victim->f);
            *victim = Slot();
        }
        // From here the slot has the wanted kind, so Apply only has to write the attributes that
        // differ from those the slot already has.
        if (!victim->f && !Open(*victim, want.scientific)) return nullptr;
        Apply(*victim, want);
        victim->used = ++clock_;
        return victim->f;
    }

private:
    struct Slot {
        UNumberFormat* f = nullptr;
        Settings set;
        unsigned long long used = 0;
    };

    bool Open(Slot& s, bool scientific) {
        UErrorCode status = U_ZERO_ERROR;
        if (scientific) {
            // The thread's format is not of the scientific kind, so this one is opened by locale
            // name instead of being cloned. The separator and signs are then copied over, so that
            // both kinds print the same ones.
            s.f = unum_open(UNUM_SCIENTIFIC, nullptr, 0, locale_.c_str(), nullptr, &status);
            if (U_SUCCESS(status) && s.f) {
                UChar sym[16];
                const UNumberFormatSymbol copied[] = {UNUM_DECIMAL_SEPARATOR_SYMBOL, UNUM_PLUS_SIGN_SYMBOL,
                                                      UNUM_MINUS_SIGN_SYMBOL};
                for (UNumberFormatSymbol c : copied) {
                    const int32_t n = GetSymbol(source_, c, sym, 16);
                    if (n >= 0) unum_setSymbol(s.f, c, sym, n, &status);
                }
            }
        } else {
            s.f = unum_clone(source_, &status);
        }
        // Also catches a symbol that could not be copied, as the loop shares this status. The slot
        // is emptied again, so that a later Get sees it as free and not as a half-configured
        // format.
        if (U_FAILURE(status) || !s.f) {
            if (s.f) unum_close(s.f);
            s = Slot();
            return false;
        }
        status = U_ZERO_ERROR;
        // Blanks fill an item that is shorter than its format width. The status is not looked at,
        // so a refusal here does not cost the caller the format.
        unum_setTextAttribute(s.f, UNUM_PADDING_CHARACTER, u" ", 1, &status);
        unum_setAttribute(s.f, UNUM_GROUPING_USED, 0);
        unum_setAttribute(s.f, UNUM_PARSE_INT_ONLY, 0);
        // Forgets the recorded values, so that the first Apply writes each requested attribute
        // instead of trusting what the clone inherited.
        s.set = Settings();
        s.set.scientific = scientific;
        return true;
    }

    static void Apply(Slot& s, const Settings& want) {
        UNumberFormat* f = s.f;
        auto set = [f](int& last, UNumberFormatAttribute a, int value) {
            // A negative value means no request, and a value equal to the recorded one is skipped
            // to spare the rebuild.
            if (value >= 0 && last != value) {
                unum_setAttribute(f, a, value);
                last = value;
            }
        };
        if (want.scientific && s.set.expSymbol != want.expSymbol) {
            UErrorCode status = U_ZERO_ERROR;
            unum_setSymbol(f, UNUM_EXPONENTIAL_SYMBOL, &want.expSymbol, 1, &status);
            s.set.expSymbol = want.expSymbol;
        }
        // The maximum first, so that the minimum never exceeds it.
        set(s.set.maxFraction, UNUM_MAX_FRACTION_DIGITS, want.maxFraction);
        set(s.set.minFraction, UNUM_MIN_FRACTION_DIGITS, want.minFraction);
        set(s.set.width, UNUM_FORMAT_WIDTH, want.width);
        set(s.set.maxInt, UNUM_MAX_INTEGER_DIGITS, want.maxInt);
        set(s.set.minInt, UNUM_MIN_INTEGER_DIGITS, want.minInt);
    }

    void Close() {
        for (Slot& s : slots_) {
            if (s.f) unum_close(s.f);
            s = Slot();
        }
    }

    // Borrowed from the thread's record and not closed here; scientific formats read their symbols
    // from it and the others are cloned from it.
    const UNumberFormat* source_ = nullptr;
    std::string locale_;
    Slot slots_[6];
    unsigned long long clock_ = 0;
};

// Freed when the thread ends, through the platform's thread-end notice, so
// that callbacks which still format numbers at that time find them (or
// build them again).
thread_local ItemFormats* t_itemFormats = nullptr;

void DropItemFormats(void*) {
    delete t_itemFormats;
    t_itemFormats = nullptr;
}

ItemFormats* ThreadItemFormats(const CThreadState& st) {
    if (!t_itemFormats) {
        auto* formats = new ItemFormats;
        // The cleanup is registered before the pointer is published. When that fails nothing is
        // kept, and FormatNumber leaves its item empty.
        if (!win32::AtThreadExit(&DropItemFormats, nullptr)) {
            delete formats;
            return nullptr;
        }
        t_itemFormats = formats;
    }
    // Done on each call, so that a locale change is noticed before a format is handed out.
    t_itemFormats->Bind(st);
    return t_itemFormats;
}

// Renders one number as the conversion letter asks (see FormatDoubleItem).
int FormatNumber(WCHAR* out, const NumberValue& v, int precision, int width, bool zero, WCHAR letter) {
    // Early returns thus leave an empty text. The answer is 2 when the thread has no record or
    // number format and 0 otherwise, even if ICU then fails to format the value.
    out[0] = 0;
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st) || !st->numberFormat) return 2;

    bool scientific = false;
    bool significant = false;
    WCHAR expSymbol = u'e';
    if (letter == u'e' || letter == u'E') {
        scientific = true;
        expSymbol = letter;
    } else if (letter == u'g' || letter == u'G') {
        expSymbol = letter == u'g' ? u'e' : u'E';
        // Chooses the form for 'g'. With the default of 6, 123456 takes the fixed form and 1234567
        // the scientific one, as it is not below 10^6. The bounds are strict, so 0.0001 itself is
        // scientific; zero is fixed by its own test because it would fail the lower bound.
        const int p = precision < 0 ? 6 : precision;
        const double m = v.Magnitude();
        if (m == 0 || (m > 0.0001 && m < std::pow(10.0, p)))
            significant = true;
        else
            scientific = true;
    }

    ItemFormats::Settings want;
    want.scientific = scientific;
    // Zero for the fixed form, so that the case of the letter does not split otherwise equal
    // settings over two cached formats.
    want.expSymbol = scientific ? expSymbol : 0;
    // ICU refuses more than 999 fraction digits (and would keep its old
    // setting); 999 already spells out every double.
    const int fraction = precision < 0 ? 6 : std::min(precision, 999);
    // Here trailing fraction zeros are not asked for: 1.5 under "%g" gives "1.5", while "%f" gives
    // "1.500000".
    if (significant) {
        want.minFraction = 0;
        want.maxFraction = fraction;
    } else {
        want.minFraction = want.maxFraction = fraction;
    }
    want.width = std::max(width, 0);
    if (scientific) {
        want.maxInt = 1;
        want.minInt = 1;
    } else {
        // Room the sign and the fraction leave for integer digits; the sign
        // is counted for every precision, so "%5d" of -42 is five wide.
        const int sign = v.Negative() ? 1 : 0;
        if (precision == 0 && width > 0)
            want.minInt = std::max(width - sign, 1);
        else if (width <= 0 || precision + 1 >= width)
            want.minInt = 1;
        else
            want.minInt = std::max(width - precision - 1 - sign, 1);
    }
    ItemFormats* formats = ThreadItemFormats(*st);
    UNumberFormat* f = formats ? formats->Get(want) : nullptr;
    if (!f) return 0;

    // One conversion for all three kinds, as it may have to run twice with different room. ICU has
    // no unsigned 64-bit call here, so such a value travels as a decimal string; as a signed
    // integer, 18446744073709551615 would print as -1. Its 20 digits fit the 24 bytes.
    auto format = [&](UChar* dest, int32_t cap, UErrorCode* code) -> int32_t {
        switch (v.kind) {
        case NumberValue::Double:
            return unum_formatDouble(f, v.d, dest, cap, nullptr, code);
        case NumberValue::Signed:
            return unum_formatInt64(f, v.i, dest, cap, nullptr, code);
        case NumberValue::Unsigned:
        default: {
            char digits[24];
            const int len = std::snprintf(digits, sizeof digits, "%llu", v.u);
            return unum_formatDecimal(f, digits, len, dest, cap, nullptr, code);
        }
        }
    };
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = format(out, kItemRoom, &status);
    // On overflow ICU still reports the full length, so n + 1 units are enough for the second
    // pass.
    if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
        // Longer than the room: the item keeps its beginning.
        std::vector<UChar> whole(static_cast<size_t>(n) + 1);
        status = U_ZERO_ERROR;
        n = format(whole.data(), n + 1, &status);
        if (U_SUCCESS(status)) {
            n = std::min(n, kItemRoom - 1);
            std::memcpy(out, whole.data(), static_cast<size_t>(n) * sizeof(UChar));
        }
    }
    if (U_FAILURE(status) || n < 0) n = 0;
    // A text of exactly 1024 units is only a warning to ICU and comes back without a terminator.
    // The minimum then puts the zero over the last unit instead of one past the end.
    out[std::min(n, kItemRoom - 1)] = 0;

    // With the '0' flag the padding zeros are what was asked for: "%05d" of 42 stays "00042". The
    // scientific form asks for a single integer digit, and its width is filled with blanks by ICU,
    // so it has nothing to convert.
    if (!zero && !scientific) {
        // Zeros that padded the integer digits become spaces; the minus sign
        // moves right to stand before the first digit kept.
        // The item's format is a clone of the thread's, so its symbols are
        // the thread's (kept per thread).
        const ParseSymbols* symbols = ThreadParseSymbols(*st);
        ParseSymbols own;
        if (!symbols) {
            // Fallback when the kept symbols did not all load: only the two needed here are read
            // from the item's format. A failed one has length -1, which the tests below treat as
            // no symbol.
            own.ml = GetSymbol(f, UNUM_MINUS_SIGN_SYMBOL, own.minus, 8);
            own.dl = GetSymbol(f, UNUM_DECIMAL_SEPARATOR_SYMBOL, own.dec, 8);
            symbols = &own;
        }
        const UChar* minus = symbols->minus;
        const int32_t ml = symbols->ml;
        const UChar* dec = symbols->dec;
        const int32_t dl = symbols->dl;
        int32_t i = 0;
        while (out[i] == u' ') ++i;
        int32_t minusAt = -1;
        if (ml > 0 && u_strncmp(out + i, minus, ml) == 0) {
            minusAt = i;
            i += ml;
        }
        int32_t j = i;
        // A zero is blanked only while another digit follows it, so one digit always remains
        // before the separator or the end: "0000" becomes three blanks and "0", and "000.50"
        // becomes two blanks and "0.50".
        while (out[j] == u'0' && out[j + 1] != 0 && IsDigitUnit(out[j + 1]) && out[j + 1] != u'.' &&
               out[j + 1] != u',' && !(dl > 0 && out[j + 1] == dec[0])) {
            out[j] = u' ';
            ++j;
        }
        // For -42 in "%5d" ICU gives "-0042", with minusAt 0, i 1 and j 3. Units 0 to 2 are
        // blanked and the sign is written at j - ml = 2, giving two blanks and "-42". As j is
        // beyond i, the sign always has room after its old start.
        if (minusAt >= 0 && j > i) {
            for (int32_t k = minusAt; k < j; ++k) out[k] = u' ';
            std::memcpy(out + j - ml, minus, static_cast<size_t>(ml) * sizeof(UChar));
        }
    }
    return 0;
}

// Appends n units without passing count.
struct Output {
    // Holds count units plus a terminator, which the owner writes at pos when the output is
    // finished.
    WCHAR* buffer;
    int count;
    int pos = 0;
    void Put(const WCHAR* s, int n) {
        while (n-- > 0 && pos < count) buffer[pos++] = *s++;
    }
    void Put(WCHAR c) {
        if (pos < count) buffer[pos++] = c;
    }
    bool Full() const { return pos >= count; }
};

// Consumes all the digits but stops adding them once the value reaches 100000000, so the result is
// at most 999999999 and fits an int. Without digits the answer is 0, which makes "%.f" mean
// precision 0.
int ReadDecimal(const WCHAR*& p) {
    long long v = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (v < 100000000LL) v = v * 10 + (*p - u'0');
        ++p;
    }
    return static_cast<int>(v);
}

std::u16string NarrowToWide(const char* s) {
    std::u16string r;
    UErrorCode st = U_ZERO_ERROR;
    UConverter* c = ucnv_open("", &st);
    if (U_FAILURE(st)) {
        // Without a converter the bytes are widened one by one; the step through unsigned char
        // keeps 0x80 and above from being sign-extended.
        for (; *s; ++s) r += static_cast<WCHAR>(static_cast<unsigned char>(*s));
        return r;
    }
    const int32_t len = static_cast<int32_t>(std::strlen(s));
    r.resize(static_cast<size_t>(len) * 2 + 1);
    st = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, r.data(), static_cast<int32_t>(r.size()), s, len, &st);
    ucnv_close(c);
    // A failed conversion gives an empty text, not the part converted so far.
    r.resize(U_FAILURE(st) ? 0 : static_cast<size_t>(n));
    return r;
}

void PutText(Output& out, const WCHAR* s, size_t len, int precision, int width) {
    // Precision counts UTF-16 units but does not split a surrogate pair. With precision 2, a text
    // of one letter and one pair is cut after the letter, since the pair would end at unit 3.
    if (precision >= 0 && len > static_cast<size_t>(precision)) {
        size_t cut = 0;
        while (cut < static_cast<size_t>(precision)) {
            const size_t w = (cut + 1 < len && U16_IS_LEAD(s[cut]) && U16_IS_TRAIL(s[cut + 1])) ? 2 : 1;
            if (cut + w > static_cast<size_t>(precision)) break;
            cut += w;
        }
        len = cut;
    }
    // Blanks go to the left, counted after the cut. The difference is taken in 64 bits, and the
    // loop ends once the buffer is full, so a huge width costs no more than the buffer's length.
    for (long long pad = static_cast<long long>(width) - static_cast<long long>(len); pad > 0 && !out.Full(); --pad)
        out.Put(u' ');
    out.Put(s, static_cast<int>(std::min<size_t>(len, 0x7FFFFFFF)));
}

}  // namespace

// On entry f stands just after the '%', on return just after the conversion letter. The argument
// list comes by pointer, so that values taken here for '*' are also consumed for the caller.
void ScanWideFormatSpec(const WCHAR*& f, va_list* args, WideFormatSpec& spec) {
    spec = WideFormatSpec();
    for (;; ++f) {
        // Accepted and dropped: blank, plus and minus have no effect on the item.
        if (*f == u' ' || *f == u'+' || *f == u'-') {
        } else if (*f == u'#') {
            ++spec.hashes;
        } else if (*f == u'0') {
            spec.zero = true;
        } else if (*f == u'*') {
            // A negative value is kept as it is; WideFormatV later turns widths below -1 into
            // their magnitude, with INT_MIN becoming INT_MAX because its negation does not fit an
            // int.
            spec.width = va_arg(*args, int);
            spec.starWidth = true;
        } else {
            break;
        }
    }
    // A leading zero has already been taken as a flag, so "%08.3f" gives zero set, width 8 and
    // precision 3.
    if (!spec.starWidth && *f >= u'0' && *f <= u'9') spec.width = ReadDecimal(f);
    if (*f == u'.') {
        ++f;
        if (*f == u'*') {
            spec.precision = va_arg(*args, int);
            ++f;
        } else {
            spec.precision = ReadDecimal(f);
        }
        // A negative precision from '*' counts as none given.
        if (spec.precision < 0) spec.precision = -1;
    }
    for (;;) {
        // Size prefixes may repeat and come in any order. The double 'l' is tested before the
        // single one, which would otherwise take its first letter and mark the item as wide.
        if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
            spec.i64 = true;
            f += 3;
        } else if (f[0] == u'l' && f[1] == u'l') {
            spec.i64 = true;  // C99 64-bit size, read as such
            f += 2;
        } else if (*f == u'h') {
            spec.narrow = true;
            ++f;
        } else if (*f == u'l') {
            spec.wide = true;
            ++f;
        } else if (*f == u'F' || *f == u'L' || *f == u'N') {
            ++f;
        } else {
            break;
        }
    }
    spec.conv = *f;
    // The terminator is not stepped over, so a format that ends inside an item leaves f on it and
    // conv at zero.
    if (spec.conv) ++f;
}

// The buffer needs kItemRoom units whatever the width, as the renderer formats with that capacity.
// The result is FormatNumber's: 2 without a thread record or number format, else 0.
int FormatDoubleItem(WCHAR* out, double value, int precision, int width, bool zero, WCHAR letter) {
    NumberValue v;
    v.d = value;
    return FormatNumber(out, v, precision, width, zero, letter);
}

int WideFormatV(WCHAR* buffer, int count, const WCHAR* format, va_list args) {
    CThreadState* st = nullptr;
    // The buffer is left untouched in this case, and the answer is not a length.
    if (!GetThreadTextState(&st)) return 65535;
    if (!buffer) return 0;
    // A zero count still writes the terminator, so a non-null buffer must hold at least one unit,
    // and count + 1 in general.
    if (count < 0) count = 0;
    Output out{buffer, count};
    WCHAR item[kItemRoom];
    // A local list, so that the scanner can take '*' values through a pointer.
    va_list ap;
    // The caller's own list is not advanced by this function.
    va_copy(ap, args);
    const WCHAR* f = format ? format : u"";
    while (*f && !out.Full()) {
        if (*f != u'%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        if (*f == u'%') {
            out.Put(u'%');
            ++f;
            continue;
        }
        WideFormatSpec spec;
        ScanWideFormatSpec(f, &ap, spec);
        const bool zero = spec.zero, i64 = spec.i64, narrow = spec.narrow, wide = spec.wide;
        // A '-' width from '*' only aligns, which is ignored.
        const int width = spec.width >= -1 ? spec.width : (spec.width == INT_MIN ? INT_MAX : -spec.width);
        const int precision = spec.precision;
        const WCHAR conv = spec.conv;
        if (!conv) break;
        switch (conv) {
        case u'c':
        case u'C': {
            const int a = va_arg(ap, int);
            // The defaults of the two letter pairs are opposite: 'c' is narrow and 'C' wide, while
            // 's' is wide and 'S' narrow. A prefix 'l' makes any of them wide, and 'h' makes 'C'
            // and 's' narrow when there is no 'l'.
            const bool asWide = wide || (conv == u'C' && !narrow);
            const WCHAR c = asWide ? static_cast<WCHAR>(a & 0xFFFF)
                                   : static_cast<WCHAR>(static_cast<std::int16_t>(static_cast<signed char>(a & 0xFF)));
            out.Put(c);
            break;
        }
        case u's':
        case u'S': {
            const bool asWide = wide || (conv == u's' && !narrow);
            if (asWide) {
                const WCHAR* s = va_arg(ap, const WCHAR*);
                if (!s) s = u"(null)";
                PutText(out, s, WideStrLen(s), precision, width);
            } else {
                const char* s = va_arg(ap, const char*);
                const std::u16string w = s ? NarrowToWide(s) : std::u16string(u"(null)");
                PutText(out, w.data(), w.size(), precision, width);
            }
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'g':
        case u'G': {
            NumberValue v;
            v.d = va_arg(ap, double);
            FormatNumber(item, v, precision, width, zero, conv);
            out.Put(item, static_cast<int>(WideStrLen(item)));
            break;
        }
        case u'd':
        case u'i':
        case u'u': {
            NumberValue v;
            if (conv == u'u') {
                v.kind = NumberValue::Unsigned;
                v.u = i64 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned int);
            } else {
                v.kind = NumberValue::Signed;
                v.i = i64 ? va_arg(ap, long long) : va_arg(ap, int);
            }
            // Integers use the fixed form without a fraction. They stay integers up to ICU, so
            // values beyond 2^53, which a double would round, keep all their digits.
            FormatNumber(item, v, 0, std::max(width, 1), zero, u'f');
            out.Put(item, static_cast<int>(WideStrLen(item)));
            break;
        }
        case u'x':
        case u'X':
        case u'o': {
            // The item is spelled again as a narrow pattern from the parsed values. The longest,
            // with flag, two ten-digit numbers, the point, "ll", the letter and the terminator,
            // takes 27 of the 32 bytes.
            char pattern[32];
            char* p = pattern;
            *p++ = '%';
            if (zero) *p++ = '0';
            if (width >= 0) p += std::snprintf(p, 12, "%d", width);
            if (precision >= 0) p += std::snprintf(p, 13, ".%d", precision);
            if (i64) {
                *p++ = 'l';
                *p++ = 'l';
            }
            *p++ = static_cast<char>(conv);
            *p = 0;
            int32_t n;
            if (i64)
                n = u_snprintf(item, kItemRoom - 1, pattern, va_arg(ap, long long));
            else
                n = u_snprintf(item, kItemRoom - 1, pattern, va_arg(ap, int));
            // The result can be negative on an error or larger than the room on truncation;
            // clamping makes it a valid index, with an error giving an empty item.
            item[static_cast<size_t>(std::clamp(n, 0, kItemRoom - 1))] = 0;
            out.Put(item, static_cast<int>(WideStrLen(item)));
            break;
        }
        case u'p': {
            const int32_t n = u_snprintf(item, kItemRoom - 1, "%p", va_arg(ap, void*));
            item[static_cast<size_t>(std::clamp(n, 0, kItemRoom - 1))] = 0;
            out.Put(item, static_cast<int>(WideStrLen(item)));
            break;
        }
        // The pointer is taken from the list to keep later arguments in step, but nothing is
        // stored through it.
        case u'n':
            (void)va_arg(ap, void*);
            break;
        default:
            break;
        }
    }
    va_end(ap);
    buffer[out.pos] = 0;
    return out.pos;
}

// ---- Integers ----------------------------------------------------------------------

LONGLONG WideStrToInt64(const WCHAR* text, bool* overflow) {
    if (overflow) *overflow = false;
    if (!text) return 0;
    while (*text && u_isspace(*text)) ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') {
        negative = *text == u'-';
        ++text;
    }
    // The negative side reaches one further, so "-9223372036854775808" is accepted while the same
    // digits without a sign overflow.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long value = 0;
    for (; *text; ++text) {
        // Decimal digits of other scripts count too, as long as one UTF-16 unit holds them.
        const int32_t digit = u_charDigitValue(*text);
        if (digit < 0 || digit > 9) break;
        // Tested before multiplying, so value itself never wraps. After 922337203685477580 a
        // positive number may still take a 7, since (limit - 7) / 10 equals it, but an 8 gives a
        // quotient one smaller and is refused. The result is then 0, not the nearest limit.
        if (value > (limit - static_cast<unsigned long long>(digit)) / 10) {
            if (overflow) *overflow = true;
            return 0;
        }
        value = value * 10 + static_cast<unsigned long long>(digit);
    }
    // Negating in unsigned arithmetic also handles 2^63, which has no positive signed form.
    return negative ? static_cast<LONGLONG>(0 - value) : static_cast<LONGLONG>(value);
}

// The flag, not the value's sign, decides on the minus: -1 in radix 16 without it gives sixteen
// 'f'. The longest result is a sign, 64 binary digits and the terminator, so out needs 66 units
// for radix 2.
WCHAR* Int64ToText(LONGLONG value, WCHAR* out, int radix, bool negative) {
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st)) {
        out[0] = u'0';
        out[1] = 0;
        return out;
    }
    if (radix < 2 || radix > 36) radix = 10;
    unsigned long long u = static_cast<unsigned long long>(value);
    WCHAR* p = out;
    if (negative) {
        *p++ = u'-';
        u = 0 - u;
    }
    WCHAR* first = p;
    // Runs at least once, so that zero gives "0". Digits come out lowest first and are reversed
    // from first on, which leaves the sign in front.
    do {
        const unsigned d = static_cast<unsigned>(u % static_cast<unsigned>(radix));
        *p++ = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + (d - 10));
        u /= static_cast<unsigned>(radix);
    } while (u != 0);
    *p = 0;
    std::reverse(first, p);
    return out;
}

WCHAR* Int64ToTextSigned(LONGLONG value, WCHAR* out, int radix) { return Int64ToText(value, out, radix, value < 0); }

// ---- Floating point parsing ------------------------------------------------------------

namespace {

bool SymbolAt(const WCHAR* text, int32_t i, int32_t len, const UChar* symbol, int32_t n) {
    // The bounds are checked before text is read, and a symbol of length 0 or -1 never matches; an
    // empty match would keep the parse loop from advancing.
    return n > 0 && i + n <= len && text[i] == symbol[0] && (n == 1 || u_strncmp(text + i, symbol, n) == 0);
}

double ParseWithSymbols(const WCHAR* text, int32_t len, int32_t* end, const ParseSymbols& sym) {
    // The C form of the text, and for each of its units the offset of the
    // original unit it came from. Each text unit gives at most one C unit.
    Scratch<WCHAR, 128> cBuffer;
    Scratch<int32_t, 128> originBuffer;
    WCHAR* c = cBuffer.Get(static_cast<size_t>(len) + 1);
    int32_t* origin = originBuffer.Get(static_cast<size_t>(len) + 1);
    size_t cn = 0;
    auto put = [&](WCHAR unit, int32_t from) {
        c[cn] = unit;
        origin[cn++] = from;
    };
    int32_t i = 0;
    while (i < len && u_isWhitespace(text[i])) ++i;
    if (SymbolAt(text, i, len, sym.plus, sym.pl)) {
        i += sym.pl;
    } else if (SymbolAt(text, i, len, sym.minus, sym.ml)) {
        put(u'-', i);
        i += sym.ml;
    }
    bool decDone = false, expDone = false;
    while (i < len) {
        // Only the first separator and the first exponent symbol are replaced. Other units are
        // copied unchanged, so a plain '.' also reaches wcstod as a decimal point when the locale
        // uses another sign.
        if (!decDone && SymbolAt(text, i, len, sym.dec, sym.dl)) {
            put(u'.', i);
            i += sym.dl;
            decDone = true;
        } else if (!expDone && SymbolAt(text, i, len, sym.expo, sym.el)) {
            put(u'E', i);
            i += sym.el;
            expDone = true;
        } else {
            // With an explicit length the text may contain a zero unit, which ends it here.
            if (text[i] == 0) break;
            put(text[i], i);
            ++i;
        }
    }
    // One extra origin for the case that everything was consumed, when used equals cn.
    origin[cn] = i;
    c[cn] = 0;
    WCHAR* stop = nullptr;
    const double value = wcstod(c, &stop);
    const size_t used = static_cast<size_t>(stop - c);
    // When no number was found the end is 0, even if blanks were skipped.
    if (end) *end = used == 0 ? 0 : origin[used];
    return value;
}

}  // namespace

double ParseLocaleDouble(const WCHAR* text, int32_t length, int32_t* end, const UNumberFormat* format) {
    if (end) *end = 0;
    if (!text || !format) return 0;
    const int32_t len = length < 0 ? static_cast<int32_t>(WideStrLen(text)) : length;
    // Loaded on each call, since the caller's format need not be the thread's and the kept symbols
    // would not fit it.
    ParseSymbols sym;
    if (!sym.Load(format)) return 0;  // the symbols could not be had
    return ParseWithSymbols(text, len, end, sym);
}

double WideStrToDoubleLocale(const WCHAR* text, int32_t* end) {
    if (end) *end = 0;
    CThreadState* st = nullptr;
    const ParseSymbols* symbols = GetThreadTextState(&st) ? ThreadParseSymbols(*st) : nullptr;
    if (!text || !symbols) return 0;
    return ParseWithSymbols(text, static_cast<int32_t>(WideStrLen(text)), end, *symbols);
}

double WideStrToDoubleEnd(const WCHAR* text, const WCHAR** end) {
    int32_t n = 0;
    const double v = WideStrToDoubleLocale(text, &n);
    if (end) *end = text ? text + n : text;
    return v;
}

namespace {

// Parses a copy in which the first '.' (or, with alsoComma, the first ','
// when there is no '.') stands for the locale's separator; true when the
// whole text was consumed.
bool ParseWhole(const WCHAR* text, bool alsoComma, double* value) {
    *value = 0;
    if (!text) return false;
    CThreadState* st = nullptr;
    // Without the locale's symbols nothing parses: only the empty text is whole.
    const ParseSymbols* symbols = GetThreadTextState(&st) ? ThreadParseSymbols(*st) : nullptr;
    if (!symbols) return *text == 0;
    const ParseSymbols& sym = *symbols;
    const WCHAR sep = sym.DecimalSeparator();
    const size_t len = WideStrLen(text);
    Scratch<WCHAR, 128> buffer;
    WCHAR* copy = buffer.Get(len + 1);
    // The terminator is copied too, as the test for a whole parse looks at the unit where parsing
    // stopped.
    std::memcpy(copy, text, (len + 1) * sizeof(WCHAR));
    if (sep != u'.' || alsoComma) {
        // With ',' as the separator "2.5" becomes "2,5", and with '.' and alsoComma "2,5" becomes
        // "2.5". In "1,234.5" the '.' is found first, so the comma stays, parsing stops there and
        // the text is not whole.
        WCHAR* at = std::find(copy, copy + len, u'.');
        if (at == copy + len && alsoComma) at = std::find(copy, copy + len, u',');
        if (at != copy + len && *at != sep) *at = sep;
    }
    int32_t used = 0;
    const double v = ParseWithSymbols(copy, static_cast<int32_t>(len), &used, sym);
    // Trailing blanks make the text not whole. An empty text passes with the value 0, because the
    // unit at 0 is already the terminator.
    if (copy[used] != 0) return false;
    *value = v;
    return true;
}

}  // namespace

double WideStrToDouble(const WCHAR* text) {
    double v;
    // Zero stands both for a parsed zero and for a text that did not parse; WideStrToDoubleBuf
    // tells them apart.
    return ParseWhole(text, false, &v) ? v : 0;
}

double WideStrToDoubleDot(const WCHAR* text) {
    double v;
    return ParseWhole(text, true, &v) ? v : 0;
}

bool WideStrToDoubleBuf(const WCHAR* text, double* value) {
    double v = 0;
    if (value) *value = 0;
    if (!text || WideStrLen(text) > 2047) return false;
    // The empty text, which ParseWhole accepts, is turned down here. On each failure with a
    // non-null value pointer, the value has been set to 0.
    const bool ok = ParseWhole(text, true, &v) && *text != 0;
    if (ok && value) *value = v;
    return ok;
}

// ---- Locale facts ------------------------------------------------------------------------

bool GetLocaleNumberSymbols(LocaleNumberSymbols* symbols) {
    if (!symbols) return false;
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st) || !st->numberFormat) return false;
    // Filled locally and copied only at the end, so a failure leaves the caller's structure as it
    // was.
    LocaleNumberSymbols r = {};
    if (GetSymbol(st->numberFormat, UNUM_DECIMAL_SEPARATOR_SYMBOL, r.decimalSeparator, 3) < 0 ||
        GetSymbol(st->numberFormat, UNUM_GROUPING_SEPARATOR_SYMBOL, r.groupingSeparator, 3) < 0)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* currency = unum_open(UNUM_CURRENCY, nullptr, 0, st->localeName, nullptr, &status);
    // Set up before the status is checked, so that the early return closes the format as well.
    FormatCloser closer{currency};
    if (U_FAILURE(status) || !currency) return false;
    r.currencyFractionDigits = static_cast<BYTE>(unum_getAttribute(currency, UNUM_FRACTION_DIGITS));
    *symbols = r;
    return true;
}

WCHAR GetThreadDecimalSeparator() {
    // The symbol GetLocaleNumberSymbols reports, read without opening its
    // currency format.
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st)) return u'.';
    return GetThreadSymbols(*st).decimalSeparator;
}

bool GetDefaultLocaleId(LCID* id) {
    CThreadState* st = nullptr;
    if (!id || !GetThreadTextState(&st)) return false;
    *id = uloc_getLCID(st->localeName);
    // An ICU answer of 0 means that the locale has no such identifier, and counts as a failure
    // although it has been stored.
    return *id != 0;
}

// The caller owns the result and closes it with unum_close; null on failure.
UNumberFormat* CreateIntegerFormat(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
    if (U_FAILURE(status)) {
        if (f) unum_close(f);
        return nullptr;
    }
    unum_setAttribute(f, UNUM_GROUPING_USED, 0);
    unum_setAttribute(f, UNUM_PARSE_INT_ONLY, 1);
    unum_setAttribute(f, UNUM_MIN_FRACTION_DIGITS, 0);
    return f;
}

// ---- Short text forms ---------------------------------------------------------------------

double RoundHalfAway(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

void FormatDoubleExp(WCHAR* out, size_t size, double x, int precision) {
    if (!out || size == 0) return;
    WCHAR scratch[24];
    // At most 15 fraction digits keep the longest form within the 23 units: sign, digit,
    // separator, 15 digits, letter, exponent sign and three exponent digits make exactly 23.
    WideFormat(scratch, 23, u"%.*e", std::min(precision, 15), x);
    scratch[23] = 0;
    TrimExponentZeros(scratch);
    // For 1500 with precision 4, "1.5000e3" becomes "1.5e3"; for 1 the exponent is already gone,
    // and "1.0000" becomes "1".
    TrimTrailingZeros(scratch);
    WideStrCopyN(out, scratch, size);
}

void FormatDoubleFixed(WCHAR* out, size_t size, double x, int precision) {
    if (!out || size == 0) return;
    const int count = static_cast<int>(std::min<size_t>(size - 1, 0x7FFFFFFE));
    // A negative precision asks for as many digits as possible; the renderer limits that to 999,
    // and the zeros it adds are trimmed below. Passing it on as negative would mean the default of
    // 6 instead.
    WideFormat(out, count, u"%.*f", precision < 0 ? 2147483647 : precision, x);
    out[size - 1] = 0;
    TrimTrailingZeros(out);
}

void FormatDoubleAuto(WCHAR* out, size_t size, double x, int precision) {
    const double m = std::fabs(x);
    // Zero falls below the lower bound and takes the exponential form, where trimming drops both
    // the exponent and the fraction and leaves "0".
    if (m >= 0.001 && m < 1e10)
        FormatDoubleFixed(out, size, x, precision);
    else
        FormatDoubleExp(out, size, x, precision);
}

// Shortens the exponent in place: "1.5e-007" becomes "1.5e-7" and "1.5e+000" becomes "1.5". Only
// the first 'e' or 'E' is looked at, and the text is left alone when no digit follows it.
void TrimExponentZeros(WCHAR* text) {
    if (!text) return;
    for (WCHAR* e = text; *e; ++e) {
        if (*e != u'e' && *e != u'E') continue;
        // The exponent's digits follow a sign, or (as ICU writes positive
        // exponents) follow the letter directly.
        WCHAR* digits = e + 1;
        if (*digits == u'+' || *digits == u'-') ++digits;
        if (!(*digits >= u'0' && *digits <= u'9')) return;
        WCHAR* d = digits;
        while (*d == u'0') ++d;
        if (!(*d >= u'0' && *d <= u'9')) {
            if (*d == 0) *e = 0;  // all zeros: the exponent goes
            return;
        }
        // The ranges overlap, hence memmove; the terminator moves along.
        std::memmove(digits, d, (WideStrLen(d) + 1) * sizeof(WCHAR));
        return;
    }
}

// Works on the part before an exponent: "2.500" becomes "2.5" and "3.000e5" becomes "3e5". The
// separator is the thread's current one, so the text must have been formatted under the same
// locale.
void TrimTrailingZeros(WCHAR* text) {
    if (!text) return;
    const WCHAR sep = GetThreadDecimalSeparator();
    size_t mantEnd = 0;
    while (text[mantEnd] && text[mantEnd] != u'e' && text[mantEnd] != u'E') ++mantEnd;
    size_t sepAt = mantEnd;
    for (size_t i = 0; i < mantEnd; ++i)
        if (text[i] == sep) {
            sepAt = i;
            break;
        }
    if (sepAt == mantEnd) return;  // no separator: untouched
    size_t keep = mantEnd;
    while (keep > sepAt + 1 && text[keep - 1] == u'0') --keep;
    if (keep == sepAt + 1) keep = sepAt;  // a bare separator goes too
    // Only a text that began with the separator gets here, such as ".000"; the zero is written
    // over that separator, so no extra room is needed.
    if (keep == 0) text[keep++] = u'0';
    else {
        bool onlyZeros = true;
        for (size_t i = 0; i < keep; ++i)
            if (text[i] != u'0') onlyZeros = false;
        // Several zeros left as the integer part shrink to one, so "00.00" becomes "0".
        if (onlyZeros) keep = 1;
    }
    // Closes the gap by moving the exponent, or just the terminator when there is none.
    if (keep != mantEnd) std::memmove(text + keep, text + mantEnd, (WideStrLen(text + mantEnd) + 1) * sizeof(WCHAR));
}
