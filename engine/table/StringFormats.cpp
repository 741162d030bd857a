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

bool CdfFormatter::RowText(const BYTE* slot, int slotBytes, std::u16string* out) {
    const int cp = TextCodePage();
    const int w = CharWidth(cp);
    if (cp == static_cast<int>(kCodePageUtf16LE)) {
        // Stored as the wide text itself: copied up to its terminator.
        std::size_t n = 0;
        const std::size_t units = slotBytes > 0 ? static_cast<std::size_t>(slotBytes) / 2 : 0;
        while (n < units && (slot[2 * n] | slot[2 * n + 1]) != 0) ++n;
        out->resize(n);
        if (n) std::memcpy(out->data(), slot, 2 * n);
        return true;
    }
    const int bytes = CodePageTextBytes(slot, static_cast<std::uint32_t>(cp), slotBytes);
    if (bytes < w && slotBytes > 0 && bytes == 0) {
        out->clear();
        return true;  // empty text
    }
    // Converted in place: at most one unit per byte, and the terminator.
    out->resize(static_cast<std::size_t>(bytes) + 2);
    const int got = CodePageToWide(slot, static_cast<std::uint32_t>(cp), out->data(), bytes, static_cast<int>(out->size()));
    out->resize(static_cast<std::size_t>(std::max(0, got / 2 - 1)));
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

// Case modes of the flags bits 8-10: 1 upper, 2 lower, 3 first upper, 4 words.
void ApplyCase(std::u16string& s, int mode) {
    auto up = [](char16_t c) -> char16_t { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
    auto low = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    bool start = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        switch (mode) {
            case 1: s[i] = up(s[i]); break;
            case 2: s[i] = low(s[i]); break;
            case 3: s[i] = i == 0 ? up(s[i]) : low(s[i]); break;
            case 4:
                s[i] = start ? up(s[i]) : low(s[i]);
                start = s[i] == u' ';
                break;
            default: return;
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
    std::vector<std::u16string> texts(static_cast<std::size_t>(rows));
    std::vector<BYTE> rowNull(static_cast<std::size_t>(rows), 0);
    std::size_t longest = 0;
    for (int r = 0; r < rows; ++r) {
        const BYTE* v = src + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + m_offset;
        int avail = stride - m_offset;
        if (avail <= 0) return false;
        if (records && !TextRecord(in, r, &v, &avail)) {
            rowNull[static_cast<std::size_t>(r)] = 1;
            continue;
        }
        if (!records && nulls) rowNull[static_cast<std::size_t>(r)] = src[valueBytes + static_cast<std::size_t>(r)];
        std::u16string& t = texts[static_cast<std::size_t>(r)];
        char buf[64];
        switch (in->valueKind) {
            case 2: case 12: case 13: {
                std::int32_t x;
                std::memcpy(&x, v, 4);
                std::snprintf(buf, sizeof buf, "%d", x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            case 3: {
                std::int64_t x;
                std::memcpy(&x, v, 8);
                std::snprintf(buf, sizeof buf, "%" PRId64, x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            case 6: {
                double x;
                std::memcpy(&x, v, 8);
                std::snprintf(buf, sizeof buf, "%lf", x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            default: RowText(v, avail, &t); break;
        }
        if (m_maxLength > 0 && t.size() > static_cast<std::size_t>(m_maxLength)) t.resize(static_cast<std::size_t>(m_maxLength));
        ApplyCase(t, (m_flags >> 8) & 7);
        if (t.size() < padTo) {
            const std::size_t pad = padTo - t.size();
            if (just & 1) t.insert(0, pad, static_cast<char16_t>(m_text.before));
            else t.append(pad, static_cast<char16_t>(m_text.after));
        }
        longest = std::max(longest, t.size());
    }
    const bool anyNull = std::find(rowNull.begin(), rowNull.end(), 1) != rowNull.end();
    const std::size_t slot = (longest + 1) * 2;
    const std::size_t total = slot * static_cast<std::size_t>(rows) + (anyNull ? static_cast<std::size_t>(rows) : 0);
    if (total > 0x7FFFFFFFu) return false;
    decore::block_t values(static_cast<std::uint32_t>(total));
    BYTE* d = total ? values.GetWritableData() : nullptr;
    if (d) std::memset(d, 0, total);
    for (int r = 0; r < rows; ++r)
        std::memcpy(d + slot * static_cast<std::size_t>(r), texts[static_cast<std::size_t>(r)].data(), texts[static_cast<std::size_t>(r)].size() * 2);
    if (anyNull) std::memcpy(d + slot * static_cast<std::size_t>(rows), rowNull.data(), static_cast<std::size_t>(rows));
    if (d) values.EndWrite();
    out->flags = anyNull ? out->flags | kBlockHasNulls : out->flags & ~kBlockHasNulls;
    out->values = values;
    out->stride = static_cast<std::int32_t>(slot);
    return true;
}

}  // namespace formatters
}  // namespace kvodb_utils
