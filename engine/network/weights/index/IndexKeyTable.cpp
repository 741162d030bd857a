/*
 * Decodes one index section into three parallel arrays and serves the record ids of a key from
 * them. Open reads the header and directory, then keys, counts and id blocks through
 * ReadIndexValues, and turns the counts into running sums that cut the flat id array into one
 * slice per key. GetList finds a key by binary search and hands out a CKeyIdList, which walks its
 * slice through the table. Until Open succeeds the table is empty and each lookup fails.
 */
#include "engine/network/weights/index/IndexKeyTable.h"

#include <algorithm>
#include <map>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace {

[[noreturn]] void Damaged() { AfxThrowArchiveException(CArchiveException::badIndex); }

// n plain or coded numbers of 32 bits (counts, positions).
std::vector<std::uint64_t> ReadWords(CBitStream& stream, std::uint32_t flags, std::size_t n) {
    // Width 1 keeps plain counts and positions at 32 bits even when the keys are 16 or 64 bits
    // wide.
    return ReadIndexValues(stream, flags, n, 1);
}

std::uint32_t ToId(std::uint64_t v) {
    if (v > 0xFFFFFFFFu) Damaged();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::uint64_t> ReadIndexValues(CBitStream& stream, std::uint32_t flags, std::size_t n,
                                           std::uint32_t width) {
    // The vector is sized before anything is read, so the caller must bound n first; Open does so
    // against the bits left.
    std::vector<std::uint64_t> out(n);
    if (flags & CIndexKeyTable::kCoded) {
        if (flags & CIndexKeyTable::kWide) {
            netcoders::CRawFieldCoder coder;
            coder.SetStream(&stream);
            coder.Begin();
            for (auto& v : out) {
                netcoders::CCodedValue value;
                value.dest = &v;
                coder.Read(value);
            }
            if (!coder.End()) Damaged();
        } else {
            netcoders::CPackedFieldCoder coder;
            coder.SetStream(&stream);
            coder.Begin();
            // The cast keeps the 32-bit pattern of a negative result: -1 becomes 4294967295
            // instead of being sign-extended to 64 bits.
            for (auto& v : out) v = static_cast<std::uint32_t>(netcoders::ReadInt32Value(coder));
            if (!coder.End()) Damaged();
        }
        return out;
    }
    for (auto& v : out) {
        if (width == 0) {
            v = stream.ReadBitsValue(16);
        } else if (width == 1) {
            v = stream.ReadUInt32();
        } else {
            // The low word needs its own statement, since C++ does not fix the order in which two
            // reads inside one expression run.
            const std::uint64_t low = stream.ReadUInt32();
            v = low | (std::uint64_t{stream.ReadUInt32()} << 32);
        }
    }
    return out;
}

bool CKeyIdList::Next(std::uint32_t* out) {
    if (m_index >= m_count) return false;
    *out = m_table->Id(m_first + m_index++);
    return true;
}

void CIndexKeyTable::Open(const std::uint32_t range[2], CBitStream& stream, std::uint32_t flags, std::uint32_t extra) {
    m_range[0] = range[0];
    m_range[1] = range[1];
    m_extra = extra;
    try {
        // Taken before the header is read, because every stored position counts from here.
        const std::uint32_t start = stream.GetBytePosition();
        const std::uint64_t bitsLeft = stream.GetBitsLeft();
        const std::uint64_t n = ReadVarUInt(stream, 7);
        const std::uint64_t dirPos = ReadVarUInt(stream, 15);
        const std::uint32_t width = (flags >> 2) & 3;
        if (width == 3) AfxThrowNotSupportedException();
        // Every key takes at least one bit of the section.
        if (n > bitsLeft || n > 0xFFFFFFFEu || dirPos > 0xFFFFFFFFu - start) Damaged();
        stream.Seek(start + static_cast<std::uint32_t>(dirPos));
        const std::uint64_t m = ReadVarUInt(stream, 7);
        if (m > stream.GetBitsLeft()) Damaged();
        std::map<std::uint64_t, std::uint64_t> directory;
        for (std::uint64_t i = 0; i < m; ++i) {
            const std::uint64_t id = ReadVarUInt(stream, 7);
            directory[id] = ReadVarUInt(stream, 15);
        }
        // Moves to the array with a directory id. The test before the addition stops a 32-bit
        // wrap: with start 100 the largest accepted position is 4294967195.
        auto seek = [&](std::uint64_t id) {
            auto it = directory.find(id);
            if (it == directory.end()) AfxThrowNotSupportedException();
            if (it->second > 0xFFFFFFFFu - start) Damaged();
            stream.Seek(start + static_cast<std::uint32_t>(it->second));
        };

        seek(71);
        std::vector<std::uint64_t> keys = ReadIndexValues(stream, flags, n, width);
        // GetList searches by halves, so keys must rise strictly; an equal neighbour is refused
        // too.
        for (std::size_t i = 1; i < keys.size(); ++i)
            if (keys[i] <= keys[i - 1]) Damaged();

        seek(72);
        const std::vector<std::uint64_t> counts = ReadWords(stream, flags, n);
        // Counts 2, 1, 3 give firsts 0, 2, 3, 6, so the second key owns ids [2, 3). The extra last
        // entry closes the slice of the last key.
        std::vector<std::uint32_t> firsts(n + 1, 0);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // A bit-per-candidate block stores its first id before counting, so it relies on at
            // least one id per key.
            if (counts[i] == 0) Damaged();
            total += counts[i];
            if (total > bitsLeft || total > 0xFFFFFFFFu) Damaged();
            firsts[i + 1] = static_cast<std::uint32_t>(total);
        }

        std::vector<std::uint64_t> blockPositions;
        if (flags & kBlockPerKey) {
            seek(73);
            blockPositions = ReadWords(stream, flags, n);
        } else {
            seek(70);
        }

        std::vector<std::uint32_t> ids;
        ids.reserve(total);
        // One id block over keys [from, to).
        auto readBlock = [&](std::size_t from, std::size_t to) {
            std::uint64_t kind = 1;
            if (flags & kBlockKinds) kind = ReadVarUInt(stream, 7);
            const std::uint32_t count = firsts[to] - firsts[from];
            if (kind == 1) {
                // settled: the index writer's word arrays (see IndexKeyTable.h).
                for (std::uint64_t v : ReadWords(stream, flags, count)) ids.push_back(ToId(v));
            } else if (kind == 4) {
                for (std::uint32_t i = 0; i < count; ++i) ids.push_back(stream.ReadUInt32());
            } else if (kind == 2) {
                // With first id 10, count 3 and bits 0, 1, 1 the ids are 10, 12, 13. Reading stops
                // at the last wanted id.
                std::uint64_t candidate = ReadVarUInt(stream, 7);
                ids.push_back(ToId(candidate));
                for (std::uint32_t got = 1; got < count;) {
                    ++candidate;
                    if (stream.ReadBitValue()) {
                        ids.push_back(ToId(candidate));
                        ++got;
                    }
                }
            } else {
                AfxThrowNotSupportedException();
            }
        };
        if (flags & kBlockPerKey) {
            // Blocks may lie anywhere in the section, but are read in key order so that the ids
            // line up with firsts.
            for (std::size_t k = 0; k < n; ++k) {
                if (blockPositions[k] > 0xFFFFFFFFu - start) Damaged();
                stream.Seek(start + static_cast<std::uint32_t>(blockPositions[k]));
                readBlock(k, k + 1);
            }
        } else if (n > 0) {
            readBlock(0, n);
        }
        // The members change only after the whole section has been read.
        m_keys.swap(keys);
        m_firsts.swap(firsts);
        m_ids.swap(ids);
    } catch (...) {
        // A failed Open also drops the contents of an earlier one, while m_range and m_extra keep
        // the new values.
        m_keys.clear();
        m_firsts.clear();
        m_ids.clear();
        throw;
    }
}

bool CIndexKeyTable::GetList(std::uint64_t key, CMyUnkPtr<CKeyIdList>& out, CIMErrorInfo* error) {
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    if (it == m_keys.end() || *it != key) {
        ReportErrorCode(error, -9);
        return false;
    }
    const std::size_t i = static_cast<std::size_t>(it - m_keys.begin());
    // The list stores positions, not ids, so Open must not run again while lists are in use: they
    // would index the new m_ids.
    CreateCounted<CKeyIdList>(out, CMyUnkPtr<CIndexKeyTable>(this), m_firsts[i], m_firsts[i + 1] - m_firsts[i]);
    return true;
}
