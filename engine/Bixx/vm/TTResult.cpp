/*
 * Carries out ownership, conversion and storage for the value cell. Replacing a value goes through
 * Clear, which releases owned text or array blocks by the type code and leaves integer 0 for the
 * setter to overwrite. The conversions work out the new value from the old slot before storing it
 * through those setters. Write and Read share one layout led by the type code.
 */
#include "engine/Bixx/vm/TTResult.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/io/Coding.h"

namespace {

// Null gives an owned empty text, so a string cell always has a terminated buffer to scan and
// delete.
char16_t* CopyText(const char16_t* text) {
    std::size_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    auto* copy = new char16_t[n + 1];
    if (n > 0) std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

// On a shortage neither the cursor nor the count moves, and v keeps its old value.
bool TakeLE(const std::uint8_t** cursor, std::size_t* remaining, int bytes, std::uint64_t* v) {
    if (*remaining < static_cast<std::size_t>(bytes)) return false;
    *v = decore::LoadUIntN(*cursor, bytes);
    *cursor += bytes;
    *remaining -= static_cast<std::size_t>(bytes);
    return true;
}

// Leading blanks, an optional sign, digits; 0 when none; kept within the
// 32-bit range.
std::int64_t WideToLong(const char16_t* s) {
    while (*s == u' ' || *s == u'\t' || *s == u'\n' || *s == u'\r' || *s == u'\v' || *s == u'\f') ++s;
    bool negative = false;
    if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
    std::int64_t v = 0;
    // Capping at 2147483648 after each digit keeps long input from overflowing, and the one step
    // beyond INT_MAX lets "-2147483648" come out exactly.
    for (; *s >= u'0' && *s <= u'9'; ++s) v = std::min<std::int64_t>(v * 10 + (*s - u'0'), std::int64_t{INT_MAX} + 1);
    v = negative ? -v : v;
    return std::max<std::int64_t>(INT_MIN, std::min<std::int64_t>(INT_MAX, v));
}

thread_local std::vector<TTResult*>* t_deferredArrays = nullptr;

}  // namespace

void TTResult::DeferArrayRelease(std::vector<TTResult*>* holder) noexcept { t_deferredArrays = holder; }

TTResult* TTResult::NewArray(std::int64_t n) {
    TTResult* block = new TTResult[static_cast<std::size_t>(n) + 1];
    // A fresh cell is already integer 0, so storing the count needs no type change.
    block[0].m_int = n;
    return block;
}

void TTResult::SetArray(std::int64_t n) {
    Clear();
    m_array = NewArray(n < 0 ? 0 : n);
    m_type = kArray;
}

void TTResult::Clear() {
    if (m_type == kString) delete[] m_text;
    if (m_type == kArray) {
        // The block is handed over whole, count and elements intact; the holder must release it
        // with delete[] from cell 0.
        if (t_deferredArrays != nullptr) t_deferredArrays->push_back(m_array);
        else delete[] m_array;
    }
    m_type = kInt;
    m_int = 0;
}

void TTResult::SetString(const char16_t* text) {
    char16_t* copy = CopyText(text);  // text may be this cell's own
    Clear();
    m_type = kString;
    m_text = copy;
}

int TTResult::Assign(const TTResult& source) {
    if (&source == this) return 0;
    if (source.m_type == kNone) return kTypeMismatch;
    switch (source.m_type) {
        case kString: SetString(source.m_text); break;
        case kArray: {
            // The copy is finished before Clear because source may be an element of this cell's
            // own array, which Clear could free.
            TTResult* block = NewArray(source.m_array[0].m_int);
            for (std::int64_t i = 1; i <= source.m_array[0].m_int; ++i) block[i].Assign(source.m_array[i]);
            Clear();
            m_type = kArray;
            m_array = block;
            break;
        }
        // SetBool stores 1 for true; the second store restores the raw number, so a boolean
        // holding 5 still converts to integer 5.
        case kBool: SetBool(source.m_bool != 0), m_bool = source.m_bool; break;
        case kRef: SetRef(source.m_ref); break;
        case kNull: SetNull(); break;
        case kReal: SetReal(source.m_real); break;
        default: SetInt(source.m_int); break;
    }
    return 0;
}

int TTResult::ToReal() {
    switch (m_type) {
        case kBool: SetReal(static_cast<double>(m_bool)); return 0;
        case kInt: SetReal(static_cast<double>(m_int)); return 0;
        case kReal: return 0;
        case kString: {
            std::string narrow;
            // A unit outside ASCII becomes '?', which ends the number: atof reads the leading part
            // and gives 0 when there is none.
            for (const char16_t* p = m_text; *p != 0; ++p) narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
            SetReal(std::atof(narrow.c_str()));
            return 0;
        }
        default: return kTypeMismatch;
    }
}

int TTResult::ToInteger() {
    switch (m_type) {
        case kBool: SetInt(m_bool); return 0;
        case kInt: return 0;
        case kReal: {
            // Truncated toward zero; of that, the low 32 bits sign-extended.
            const double t = std::isfinite(m_real) ? std::fmod(std::trunc(m_real), 4294967296.0) : 0.0;
            // 4294967297.0 becomes 1 and 3000000000.0 becomes -1294967296; infinities and NaN
            // become 0.
            SetInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t))));
            return 0;
        }
        // Text saturates where a real wraps: "3000000000" gives 2147483647.
        case kString: SetInt(WideToLong(m_text)); return 0;
        default: return kTypeMismatch;
    }
}

int TTResult::ToString() {
    char text[64];
    switch (m_type) {
        case kBool: std::snprintf(text, sizeof text, "%s", m_bool != 0 ? "TRUE" : "FALSE"); break;
        case kInt: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(m_int)); break;
        // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
        case kReal: std::snprintf(text, sizeof text, "%g", m_real); break;
        case kString: return 0;
        default: return kTypeMismatch;
    }
    std::u16string wide(text, text + std::strlen(text));
    SetString(wide.c_str());
    return 0;
}

int TTResult::Write(std::vector<std::uint8_t>* out) const {
    decore::AppendUIntN(*out, static_cast<std::uint32_t>(m_type), 4);
    switch (m_type) {
        case kBool: decore::AppendUIntN(*out, static_cast<std::uint32_t>(m_bool), 4); return 8;
        case kInt: decore::AppendUIntN(*out, static_cast<std::uint64_t>(m_int), 8); return 12;
        case kReal: {
            decore::AppendUIntN(*out, std::bit_cast<std::uint64_t>(m_real), 8);
            return 12;
        }
        case kString: {
            std::size_t n = 0;
            while (m_text[n] != 0) ++n;
            // The length counts bytes, not units: "ab" stores 4 and takes 12 bytes in all.
            decore::AppendUIntN(*out, static_cast<std::uint32_t>(2 * n), 4);
            for (std::size_t i = 0; i < n; ++i) decore::AppendUIntN(*out, m_text[i], 2);
            return static_cast<int>(8 + 2 * n);
        }
        default: return -1;
    }
}

int TTResult::Read(const std::uint8_t** cursor, std::size_t* remaining) {
    std::uint64_t v = 0;
    if (!TakeLE(cursor, remaining, 4, &v)) return SetNull(), -1;
    const auto type = static_cast<Type>(static_cast<std::int32_t>(v));
    switch (type) {
        case kBool:
            if (!TakeLE(cursor, remaining, 4, &v)) return SetNull(), -1;
            SetBool(v != 0);
            m_bool = static_cast<std::int32_t>(v);
            return 8;
        case kInt:
            if (!TakeLE(cursor, remaining, 8, &v)) return SetNull(), -1;
            SetInt(static_cast<std::int64_t>(v));
            return 12;
        case kReal: {
            if (!TakeLE(cursor, remaining, 8, &v)) return SetNull(), -1;
            SetReal(std::bit_cast<double>(v));
            return 12;
        }
        case kString: {
            // Checking the length against the bytes left comes before the allocation, so a corrupt
            // length cannot request a huge text, and the unit reads below cannot run short.
            if (!TakeLE(cursor, remaining, 4, &v) || v > *remaining || v % 2 != 0) return SetNull(), -1;
            std::u16string text(static_cast<std::size_t>(v / 2), u'\0');
            for (char16_t& c : text) {
                std::uint64_t unit = 0;
                TakeLE(cursor, remaining, 2, &unit);
                c = static_cast<char16_t>(unit);
            }
            // The text is cut at its first zero unit, but the cursor and the returned size still
            // cover all v bytes, keeping the next value aligned.
            SetString(text.c_str());
            return static_cast<int>(8 + v);
        }
        default:
            // Kept without a value: a stored null reads back as null. The
            // owning types cannot come from a file.
            Clear();
            // References, arrays and unknown codes all become null.
            if (type == kNull || type == kNone) m_type = type;
            else if (type != kInt) m_type = kNull;
            // A stored null also returns -1, with its 4 type bytes consumed, so the result alone
            // does not tell it from truncated input.
            return -1;
    }
}
