// Field formatters, string family: numbers and texts to wide texts.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"

namespace kvodb_utils {
namespace formatters {

namespace {

// UTF-16 units before the first zero unit among the first `units` at p.
std::size_t WideLength(const BYTE* p, std::size_t units) {
    std::size_t n = 0;
    // Four units a step: a zero unit sets the high bit of its lane.
    constexpr std::uint64_t kOnes = 0x0001000100010001u, kHighs = 0x8000800080008000u;
    for (; n + 4 <= units; n += 4) {
        std::uint64_t v;
        std::memcpy(&v, p + 2 * n, 8);
        if ((v - kOnes) & ~v & kHighs) break;
    }
    while (n < units && (p[2 * n] | p[2 * n + 1]) != 0) ++n;
    return n;
}

}  // namespace

bool CdfFormatter::AppendRowText(const BYTE* slot, int slotBytes, std::u16string& out) {
    const int cp = TextCodePage();
    const int w = CharWidth(cp);
    const std::size_t start = out.size();
    if (cp == static_cast<int>(kCodePageUtf16LE)) {
        // Stored as the wide text itself: copied up to its terminator.
        const std::size_t n = WideLength(slot, slotBytes > 0 ? static_cast<std::size_t>(slotBytes) / 2 : 0);
        out.resize(start + n);
        if (n) std::memcpy(out.data() + start, slot, 2 * n);
        return true;
    }
    const int bytes = CodePageTextBytes(slot, static_cast<std::uint32_t>(cp), slotBytes);
    if (bytes < w && slotBytes > 0 && bytes == 0) return true;  // empty text
    // Converted in place: at most one unit per byte, and the terminator.
    out.resize(start + static_cast<std::size_t>(bytes) + 2);
    const int got = CodePageToWide(slot, static_cast<std::uint32_t>(cp), out.data() + start, bytes, bytes + 2);
    out.resize(start + static_cast<std::size_t>(std::max(0, got / 2 - 1)));
    return true;
}

bool CdfFormatter::RowNarrow(const BYTE* slot, int slotBytes, std::string* out) {
    const int cp = m_codePage;
    const int w = CharWidth(cp);
    int limit = slotBytes;
    if (m_maxLength > 0 && w == 1) limit = std::min(limit, m_maxLength);
    const int bytes = CodePageTextBytes(slot, static_cast<std::uint32_t>(cp), limit);
    if (bytes == 0) return false;
    if (w == 1 && cp != static_cast<int>(kCodePageUtf8) && cp != static_cast<int>(kCodePageUtf7)) {
        out->assign(reinterpret_cast<const char*>(slot), static_cast<std::size_t>(bytes));
        return true;
    }
    std::vector<WCHAR> wide(static_cast<std::size_t>(bytes) + 2);
    CodePageToWide(slot, static_cast<std::uint32_t>(cp), wide.data(), bytes, static_cast<int>(wide.size()));
    std::vector<char> narrow(static_cast<std::size_t>(bytes) + 2);
    const int n = CodePageFromWide(wide.data(), 437, narrow.data(), static_cast<int>(narrow.size()));
    if (n <= 0) return false;
    out->assign(narrow.data(), static_cast<std::size_t>(n));
    return true;
}

bool TextRecord(const CDecodedBlock* in, int r, const BYTE** text, int* bytes) {
    const BYTE* base = in->values.GetData();
    const std::size_t size = in->values.GetSize();
    const std::size_t at = static_cast<std::size_t>(r) * sizeof(CDecodedBytesRecord);
    if (!base || at + sizeof(CDecodedBytesRecord) > size) return false;
    CDecodedBytesRecord rec;
    std::memcpy(&rec, base + at, sizeof rec);
    if (rec.length <= 0 || !rec.data || rec.data < base || rec.data > base + size ||
        static_cast<std::size_t>(rec.length) > static_cast<std::size_t>(base + size - rec.data))
        return false;
    *text = rec.data;
    *bytes = rec.length;
    return true;
}

namespace {

// Case modes of the flags bits 8-10: 1 upper, 2 lower, 3 first upper, 4
// words; applied to the units of s from start on.
void ApplyCase(std::u16string& s, std::size_t start, int mode) {
    if (mode < 1 || mode > 4) return;
    auto up = [](char16_t c) -> char16_t { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
    auto low = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    bool first = true;
    for (std::size_t i = start; i < s.size(); ++i) {
        switch (mode) {
            case 1: s[i] = up(s[i]); break;
            case 2: s[i] = low(s[i]); break;
            case 3: s[i] = i == start ? up(s[i]) : low(s[i]); break;
            default:
                s[i] = first ? up(s[i]) : low(s[i]);
                first = s[i] == u' ';
                break;
        }
    }
}

}  // namespace

bool CdfFormatter::FormatStrings(CDecodedBlock* in, CDecodedBlock* out) {
    const int rows = in->rowCount;
    const BYTE* src = in->values.GetData();
    const int stride = in->stride;
    const bool records = in->valueKind == 7;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const std::uint32_t valueBytes = static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(stride);
    if (rows > 0 && (stride <= 0 || in->values.GetSize() < valueBytes + (nulls && !records ? static_cast<std::uint32_t>(rows) : 0u)))
        return false;
    // Justified texts are padded to the maximum length, but never past what
    // a stored text of the field holds (its maximum size in characters).
    const int just = (m_flags >> 12) & 3;
    std::size_t padTo = 0;
    if (just && m_maxLength > 0 && m_text.maxSize > 0)
        padTo = std::min(static_cast<std::size_t>(m_maxLength),
                         static_cast<std::size_t>(m_text.maxSize) / static_cast<std::size_t>(CharWidth(TextCodePage())));
    if (static_cast<std::uint64_t>(rows) * (padTo + 1) * 2 > 0x7FFFFFFFu) return false;
    std::u16string& all = m_rowTexts;
    all.clear();
    m_rowSpans.assign(static_cast<std::size_t>(rows), {0u, 0u});
    m_rowNulls.assign(static_cast<std::size_t>(rows), 0);
    std::size_t longest = 0;
    const int caseMode = (m_flags >> 8) & 7;
    // Wide texts neither cased nor padded are copied from the decoded block
    // straight into the slots.
    const bool numbers = in->valueKind == 2 || in->valueKind == 3 || in->valueKind == 6 || in->valueKind == 12 || in->valueKind == 13;
    const bool direct = !numbers && caseMode == 0 && padTo == 0 && TextCodePage() == static_cast<int>(kCodePageUtf16LE);
    if (direct) m_rowSources.assign(static_cast<std::size_t>(rows), nullptr);
    for (int r = 0; r < rows; ++r) {
        const BYTE* v = src + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + m_offset;
        int avail = stride - m_offset;
        if (avail <= 0) return false;
        if (records && !TextRecord(in, r, &v, &avail)) {
            m_rowNulls[static_cast<std::size_t>(r)] = 1;
            continue;
        }
        if (!records && nulls) m_rowNulls[static_cast<std::size_t>(r)] = src[valueBytes + static_cast<std::size_t>(r)];
        if (direct) {
            std::size_t n = WideLength(v, static_cast<std::size_t>(avail) / 2);
            if (m_maxLength > 0) n = std::min(n, static_cast<std::size_t>(m_maxLength));
            m_rowSources[static_cast<std::size_t>(r)] = v;
            m_rowSpans[static_cast<std::size_t>(r)] = {0u, static_cast<std::uint32_t>(n)};
            longest = std::max(longest, n);
            continue;
        }
        const std::size_t start = all.size();
        char buf[64];
        int printed = -1;
        switch (in->valueKind) {
            case 2: case 12: case 13: {
                std::int32_t x;
                std::memcpy(&x, v, 4);
                printed = std::snprintf(buf, sizeof buf, "%d", x);
                break;
            }
            case 3: {
                std::int64_t x;
                std::memcpy(&x, v, 8);
                printed = std::snprintf(buf, sizeof buf, "%" PRId64, x);
                break;
            }
            case 6: {
                double x;
                std::memcpy(&x, v, 8);
                printed = std::snprintf(buf, sizeof buf, "%lf", x);
                break;
            }
            default: AppendRowText(v, avail, all); break;
        }
        if (printed >= 0) all.append(buf, buf + std::strlen(buf));
        if (m_maxLength > 0 && all.size() - start > static_cast<std::size_t>(m_maxLength))
            all.resize(start + static_cast<std::size_t>(m_maxLength));
        ApplyCase(all, start, caseMode);
        const std::size_t n = all.size() - start;
        if (n < padTo) {
            const std::size_t pad = padTo - n;
            if (just & 1) all.insert(start, pad, static_cast<char16_t>(m_text.before));
            else all.append(pad, static_cast<char16_t>(m_text.after));
        }
        if (all.size() > 0xFFFFFFFFu) return false;
        m_rowSpans[static_cast<std::size_t>(r)] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(all.size() - start)};
        longest = std::max(longest, all.size() - start);
    }
    const bool anyNull = std::find(m_rowNulls.begin(), m_rowNulls.end(), 1) != m_rowNulls.end();
    const std::size_t slot = (longest + 1) * 2;
    const std::size_t total = slot * static_cast<std::size_t>(rows) + (anyNull ? static_cast<std::size_t>(rows) : 0);
    if (total > 0x7FFFFFFFu) return false;
    decore::block_t values(static_cast<std::uint32_t>(total));
    BYTE* d = total ? values.GetWritableData() : nullptr;
    // Each slot: the text, then zeros to its end (the terminator among them).
    for (int r = 0; r < rows; ++r) {
        const auto [at, n] = m_rowSpans[static_cast<std::size_t>(r)];
        BYTE* s = d + slot * static_cast<std::size_t>(r);
        const void* text = direct ? static_cast<const void*>(m_rowSources[static_cast<std::size_t>(r)]) : all.data() + at;
        if (n) std::memcpy(s, text, std::size_t{n} * 2);
        std::memset(s + std::size_t{n} * 2, 0, slot - std::size_t{n} * 2);
    }
    if (anyNull) std::memcpy(d + slot * static_cast<std::size_t>(rows), m_rowNulls.data(), static_cast<std::size_t>(rows));
    if (d) values.EndWrite();
    out->flags = anyNull ? out->flags | kBlockHasNulls : out->flags & ~kBlockHasNulls;
    out->values = values;
    out->stride = static_cast<std::int32_t>(slot);
    return true;
}

}  // namespace formatters
}  // namespace kvodb_utils
