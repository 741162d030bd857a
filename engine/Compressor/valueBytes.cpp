/*
 * Gathers the values of a column as pointer, byte size and null mark, whatever shape the accessor
 * has. Typed arrays and viewable records are referenced in place, so those pointers depend on the
 * accessor's memory. Other records are copied into m_store, and their pointers hold only until the
 * next Collect. m_offsets tells the two cases apart while records are walked.
 */
#include "engine/Compressor/valueBytes.h"

#include <algorithm>
#include <cstdio>

namespace kvodb_utils {

namespace {
// The offset of a value whose bytes the accessor holds.
constexpr std::uint64_t kInPlace = ~std::uint64_t{0};
}  // namespace

// Tries the string array, then the blob array, then walks the records. A null accessor counts as
// an empty column and gives true. The old results are cleared first, so a false return leaves no
// values behind.
bool CValueCollector::Collect(ICdfDataAccessor* values, bool guidWide) {
    m_values.clear();
    m_store.clear();
    m_offsets.clear();
    if (!values) return true;
    const int n = std::max(0, values->GetCount());
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::str_t>*>(values)) {
        const decore::str_t* arr = typed->GetArray();
        if (!arr) return false;
        // The null flags are one byte per value, right behind the n array elements, so n must be
        // the true element count of the array for this address to be right.
        const std::uint8_t* flags = typed->HasNullFlags() ? reinterpret_cast<const std::uint8_t*>(arr + n) : nullptr;
        m_values.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            CValueBytes& v = m_values[static_cast<std::size_t>(i)];
            v.null = flags && flags[i];
            if (v.null) continue;
            v.data = reinterpret_cast<const std::uint8_t*>(arr[i].w_str());
            // The length counts 2-byte characters: 5 characters give 10 bytes.
            v.size = static_cast<std::uint32_t>(arr[i].length()) * 2;
        }
        return true;
    }
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::blob_t>*>(values)) {
        const decore::blob_t* arr = typed->GetArray();
        if (!arr) return false;
        const std::uint8_t* flags = typed->HasNullFlags() ? reinterpret_cast<const std::uint8_t*>(arr + n) : nullptr;
        m_values.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            CValueBytes& v = m_values[static_cast<std::size_t>(i)];
            v.null = flags && flags[i];
            if (v.null) continue;
            v.data = arr[i].GetData();
            v.size = arr[i].GetSize();
        }
        return true;
    }
    // Walked records: the bytes the accessor shows are taken where they
    // are, the others copied, their pointers resolved at the end.
    m_values.resize(static_cast<std::size_t>(n));
    m_offsets.assign(static_cast<std::size_t>(n), kInPlace);
    values->Rewind();
    CdfValue rec;
    for (int i = 0; i < n; ++i) {
        CValueBytes& v = m_values[static_cast<std::size_t>(i)];
        CdfValueKind kind = CdfValueKind::None;
        // The view is written straight into the entry. When it is refused the accessor has not
        // been advanced, so GetValue below reads the same row.
        if (values->ViewValue(kind, v.data, v.size)) {
            values->Next();
            if (kind == CdfValueKind::None) {
                // Drops any pointer or size the view may have left, so a null entry has neither.
                v = CValueBytes{};
                v.null = true;
            }
            continue;
        }
        rec.kind = CdfValueKind::None;
        const bool got = values->GetValue(&rec);
        values->Next();
        // An offset is kept instead of a pointer, because later inserts can reallocate m_store. If
        // the first copied row takes 10 bytes, the next one gets offset 10.
        m_offsets[static_cast<std::size_t>(i)] = m_store.size();
        if (!got) {
            v.null = true;
            continue;
        }
        switch (rec.kind) {
            case CdfValueKind::WideString: {
                const auto* p = reinterpret_cast<const std::uint8_t*>(rec.text.w_str());
                v.size = static_cast<std::uint32_t>(rec.text.length()) * 2;
                m_store.insert(m_store.end(), p, p + v.size);
                break;
            }
            case CdfValueKind::Bytes: {
                const std::uint8_t* p = rec.bytes.GetData();
                v.size = rec.bytes.GetSize();
                // An empty block adds no bytes but stays a non-null value of size 0.
                if (v.size) m_store.insert(m_store.end(), p, p + v.size);
                break;
            }
            case CdfValueKind::Guid: {
                char hex[40];
                const GUID& g = rec.guid;
                // The digits are 8 + 4 + 4 + 16 = 32, plus the terminator, which fits the 40
                // bytes; only the 32 digits are copied.
                std::snprintf(hex, sizeof hex, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
                              static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1],
                              g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
                for (int k = 0; k < 32; ++k) {
                    m_store.push_back(static_cast<std::uint8_t>(hex[k]));
                    // The zero high byte follows the digit, low byte first: the digit a becomes
                    // the bytes 61 00 in hexadecimal.
                    if (guidWide) m_store.push_back(0);
                }
                v.size = guidWide ? 64 : 32;
                break;
            }
            // The row already has an offset by now; the null mark keeps the last loop from giving
            // it a pointer.
            default: v.null = true; break;
        }
    }
    for (int i = 0; i < n; ++i) {
        CValueBytes& v = m_values[static_cast<std::size_t>(i)];
        const std::uint64_t at = m_offsets[static_cast<std::size_t>(i)];
        // m_store has stopped growing, so addresses into it are stable from here on.
        if (!v.null && at != kInPlace) v.data = m_store.data() + at;
    }
    return true;
}

}  // namespace kvodb_utils
