#include "engine/network/build/levelmaps/LevelMapFiles.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

constexpr std::uint32_t kEntryBytes = 20;

void Entry(CLevelFileOutput& out, const SInterLevelMapEntry& e) {
    BYTE b[kEntryBytes] = {};
    decore::StoreUInt32(b, e.edge);
    decore::StoreUInt32(b + 4, e.handle);
    decore::StoreUInt32(b + 8, std::bit_cast<std::uint32_t>(e.from));
    decore::StoreUInt32(b + 12, std::bit_cast<std::uint32_t>(e.to));
    b[16] = e.direction;
    out.Bytes(b, kEntryBytes);
}

// Runs write on an output of path, committed when it returns.
template <class F>
void WriteFile(const std::u16string& path, F&& write) {
    WriteLevelFile(path, path, [&] {
        CLevelFileOutput out(path);
        write(out);
        out.Commit();
    });
}

void ReadExactly(CFile& file, void* buffer, std::uint32_t n) {
    if (file.Read(buffer, n) != n) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
}

std::u16string Number(std::uint32_t n) {
    const std::string text = std::to_string(n);
    return {text.begin(), text.end()};
}

}  // namespace

void WriteInterLevelMap(const std::u16string& path, const std::vector<SInterLevelMapEntry>& entries) {
    WriteFile(path, [&](CLevelFileOutput& out) {
        const std::uint64_t n = entries.size();
        const std::uint64_t blocks = (n + kInterLevelMapBlock - 1) / kInterLevelMapBlock;
        const std::uint64_t first = 24 + 8 * blocks;
        out.Reserve(first + kEntryBytes * n);
        out.Words({kInterLevelMapTag, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(blocks),
                   kInterLevelMapBlock, 24, static_cast<std::uint32_t>(first)});
        for (std::uint64_t b = 0; b < blocks; ++b) {
            out.Word(entries[b * kInterLevelMapBlock].edge);
            out.Word(static_cast<std::uint32_t>(first + std::uint64_t{kEntryBytes} * kInterLevelMapBlock * b));
        }
        for (const SInterLevelMapEntry& e : entries) Entry(out, e);
    });
}

std::vector<SInterLevelMapEntry> ReadInterLevelMap(const std::u16string& path) {
    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    BYTE head[24];
    ReadExactly(file, head, 24);
    if (decore::LoadUInt32(head) != kInterLevelMapTag)
        AfxThrowFileException(CFileException::generic, -1, path.c_str());
    const std::uint32_t n = decore::LoadUInt32(head + 4), first = decore::LoadUInt32(head + 20);
    if (first + std::uint64_t{kEntryBytes} * n > file.GetLength())
        AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    std::vector<BYTE> bytes(std::size_t{kEntryBytes} * n);
    file.Seek(first, CFile::begin);
    if (n) ReadExactly(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::vector<SInterLevelMapEntry> out(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const BYTE* b = bytes.data() + std::size_t{kEntryBytes} * i;
        out[i] = {decore::LoadUInt32(b), decore::LoadUInt32(b + 4), std::bit_cast<float>(decore::LoadUInt32(b + 8)),
                  std::bit_cast<float>(decore::LoadUInt32(b + 12)), b[16]};
    }
    return out;
}

void WriteSegmentMap(const std::u16string& path, std::vector<SSegmentMapEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const SSegmentMapEntry& a, const SSegmentMapEntry& b) {
        return a.handle != b.handle ? a.handle < b.handle : a.from < b.from;
    });
    std::vector<std::uint32_t> index;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t h = entries[i].handle;
        if (h > index.size())
            ThrowIMException(-16, (path + u": handle " + Number(static_cast<std::uint32_t>(index.size())) +
                                   u" owns no edge").c_str());
        if (h == index.size()) index.push_back(static_cast<std::uint32_t>(i));
    }
    WriteFile(path, [&](CLevelFileOutput& out) {
        out.Reserve(12 + std::uint64_t{kEntryBytes} * entries.size() + 4 * index.size());
        out.Words({kSegmentMapTag, static_cast<std::uint32_t>(entries.size()), static_cast<std::uint32_t>(index.size())});
        for (const SSegmentMapEntry& e : entries) Entry(out, e);
        out.Words(index);
    });
}

void WriteLevelMap(const std::u16string& path, const std::vector<std::uint32_t>& edges) {
    WriteFile(path, [&](CLevelFileOutput& out) {
        out.Reserve(8 + 4 * std::uint64_t{edges.size()});
        out.Words({kLevelMapTag, static_cast<std::uint32_t>(edges.size())});
        out.Words(edges);
    });
}

void WriteExitMap(const std::u16string& path, std::uint32_t junctions, const std::vector<std::uint32_t>& exits) {
    std::vector<BYTE> bits((std::uint64_t{junctions} + 7) / 8, 0);
    for (std::uint32_t j : exits) {
        if (j >= junctions)
            ThrowIMException(-16, (path + u": exit junction " + Number(j) +
                                   u" is not a junction of the level").c_str());
        bits[j / 8] = static_cast<BYTE>(bits[j / 8] | (1u << (j % 8)));
    }
    WriteFile(path, [&](CLevelFileOutput& out) {
        out.Words({kExitMapTag, junctions});
        out.Bytes(bits.data(), bits.size());
    });
}

// ---- level map reader ----------------------------------------------------------

bool CLevelMapReader::Load(CFile* file) {
    m_file = file;
    m_count = 0;
    m_base = file->GetPosition();
    BYTE head[8];
    if (file->Read(head, 8) != 8 || decore::LoadUInt32(head) != kLevelMapTag) return false;
    const std::uint32_t n = decore::LoadUInt32(head + 4);
    if (m_base + 8 + 4 * std::uint64_t{n} > file->GetLength()) return false;
    m_count = n;
    return true;
}

std::uint32_t CLevelMapReader::Entry(std::uint32_t k) const {
    BYTE b[4];
    m_file->Seek(static_cast<LONGLONG>(m_base + 8 + 4 * std::uint64_t{k}), CFile::begin);
    ReadExactly(*m_file, b, 4);
    return decore::LoadUInt32(b);
}

std::int64_t CLevelMapReader::Find(std::uint32_t edge) const {
    if (m_count == 0) return -1;
    std::uint32_t lo = 0, hi = m_count - 1;
    while (lo != hi && hi - lo != 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::uint32_t at = Entry(mid);
        if (edge < at)
            hi = mid;
        else if (edge == at)
            return mid;
        else
            lo = mid;
    }
    if (Entry(lo) == edge) return lo;
    if (Entry(hi) == edge) return hi;
    return -1;
}

// ---- junction list -------------------------------------------------------------

CJunctionListFile::CJunctionListFile() = default;
CJunctionListFile::~CJunctionListFile() { Close(); }

bool CJunctionListFile::Write(const std::u16string& path, const std::vector<std::uint32_t>& list) {
    try {
        WriteFile(path, [&](CLevelFileOutput& out) {
            out.Reserve(12 + 4 * std::uint64_t{list.size()});
            out.Words({kJunctionListTag, kJunctionListVersion, static_cast<std::uint32_t>(list.size())});
            out.Words(list);
        });
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

void CJunctionListFile::Read(const std::u16string& path) {
    Close();
    m_file = std::make_unique<CFile>(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    BYTE head[12];
    const auto bad = [&](const char16_t* cause) {
        Close();
        ThrowIMException(-16, (path + u": " + cause).c_str());
    };
    if (m_file->Read(head, 12) != 12) bad(u"not a junction list (short header)");
    if (decore::LoadUInt32(head) != kJunctionListTag || decore::LoadUInt32(head + 4) != kJunctionListVersion)
        bad(u"not a junction list (tag or version)");
    const std::uint32_t n = decore::LoadUInt32(head + 8);
    if (12 + 4 * std::uint64_t{n} > m_file->GetLength()) bad(u"the junction list is shorter than its count");
    std::vector<BYTE> bytes(4 * std::size_t{n});
    if (n && m_file->Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        bad(u"the junction list is shorter than its count");
    m_list.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) m_list[i] = decore::LoadUInt32(bytes.data() + 4 * i);
    m_open = true;
}

void CJunctionListFile::Close() {
    if (m_file) m_file->Abort();
    m_file.reset();
    m_list = {};
    m_open = false;
}

// ---- inter-level map reader ------------------------------------------------------

CSegmentMapReader::CSegmentMapReader() = default;
CSegmentMapReader::~CSegmentMapReader() = default;

void CSegmentMapReader::Open(const std::u16string& path) {
    m_file = std::make_unique<CFile>(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    m_index.clear();
    m_current.clear();
    m_window.clear();
    m_windowFirst = m_windowCount = 0;
    m_entries = m_handles = 0;
    BYTE head[12];
    ReadExactly(*m_file, head, 12);
    if (decore::LoadUInt32(head) != kSegmentMapTag) AfxThrowFileException(CFileException::generic, -1, path.c_str());
    const std::uint32_t n = decore::LoadUInt32(head + 4), h = decore::LoadUInt32(head + 8);
    const std::uint64_t at = 12 + std::uint64_t{kEntryBytes} * n;
    if (at + 4 * std::uint64_t{h} > m_file->GetLength())
        AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    m_file->Seek(at, CFile::begin);
    std::vector<BYTE> index(4 * std::size_t{h});
    if (h) ReadExactly(*m_file, index.data(), static_cast<std::uint32_t>(index.size()));
    m_index.resize(std::size_t{h} + 1);
    for (std::uint32_t k = 0; k < h; ++k) m_index[k] = decore::LoadUInt32(index.data() + 4 * k);
    m_index[h] = n;
    for (std::uint32_t k = 0; k < h; ++k)
        if (m_index[k] > m_index[k + 1]) AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    m_entries = n;
    m_handles = h;
}

void CSegmentMapReader::Start(std::uint32_t handle, float from, float to, bool reversed) {
    if (!m_file || handle >= m_handles) AfxThrowNotSupportedException();
    const std::uint32_t first = m_index[handle], count = m_index[handle + 1] - first;
    if (first < m_windowFirst || first + std::uint64_t{count} > std::uint64_t{m_windowFirst} + m_windowCount) {
        // Handles are mostly read in order: the entries from this one on.
        constexpr std::uint32_t kWindowEntries = 16384;
        const std::uint32_t take = std::max(count, std::min(kWindowEntries, m_entries - first));
        m_windowCount = 0;
        m_window.resize(std::size_t{kEntryBytes} * take);
        m_file->Seek(12 + std::uint64_t{kEntryBytes} * first, CFile::begin);
        if (take) ReadExactly(*m_file, m_window.data(), static_cast<std::uint32_t>(m_window.size()));
        m_windowFirst = first;
        m_windowCount = take;
    }
    const BYTE* bytes = m_window.data() + std::size_t{kEntryBytes} * (first - m_windowFirst);
    m_current.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const BYTE* b = bytes + std::size_t{kEntryBytes} * k;
        SSegmentMapEntry& e = m_current[k];
        e.edge = decore::LoadUInt32(b);
        e.handle = decore::LoadUInt32(b + 4);
        e.from = std::bit_cast<float>(decore::LoadUInt32(b + 8));
        e.to = std::bit_cast<float>(decore::LoadUInt32(b + 12));
        e.direction = b[16];
    }
    m_reversed = reversed;
    m_from = reversed ? 100 - to : from;
    m_to = reversed ? 100 - from : to;
    m_lo = static_cast<std::int64_t>(std::trunc(m_from * 1000.0f));
    m_hi = static_cast<std::int64_t>(std::trunc(m_to * 1000.0f));
    m_cursor = reversed ? static_cast<std::int64_t>(count) - 1 : 0;
}

bool CSegmentMapReader::Next(SPiece& piece, float* share) {
    while (m_cursor >= 0 && m_cursor < static_cast<std::int64_t>(m_current.size())) {
        const SSegmentMapEntry& e = m_current[static_cast<std::size_t>(m_cursor)];
        m_cursor += m_reversed ? -1 : 1;
        const auto a = static_cast<std::int64_t>(std::trunc(e.from * 1000.0f)),
                   b = static_cast<std::int64_t>(std::trunc(e.to * 1000.0f));
        if ((a < m_lo && b <= m_lo) || (a >= m_hi && b > m_hi)) continue;
        piece.edge = e.edge;
        piece.reversed = e.direction != 1 ? 1 : 0;
        const float span = e.to - e.from;
        float start = a < m_lo ? 100.0f * (m_from - e.from) / span : 0.0f;
        float end = b > m_hi ? 100.0f * (m_to - e.from) / span : 100.0f;
        if (m_reversed) {
            const float s = start;
            start = 100.0f - end;
            end = 100.0f - s;
        }
        piece.start = start;
        piece.end = end;
        const float covered = (b > m_hi ? m_to : e.to) - (a < m_lo ? m_from : e.from);
        *share = covered / (m_to - m_from);
        return true;
    }
    return false;
}

CInterLevelMapReader::CInterLevelMapReader() = default;
CInterLevelMapReader::~CInterLevelMapReader() { Close(); }

std::uint32_t CInterLevelMapReader::ConvertFraction(float f) {
    const float p = 1000000.0f * f;
    if (!(p > 0)) return 0;
    if (p >= 100000000.0f) return 100000000;
    return static_cast<std::uint32_t>(p);
}

void CInterLevelMapReader::Open(const std::u16string& path) {
    Close();
    m_file = std::make_unique<CFile>(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    try {
        BYTE head[24];
        ReadExactly(*m_file, head, 24);
        if (decore::LoadUInt32(head) != kInterLevelMapTag)
            AfxThrowFileException(CFileException::generic, -1, path.c_str());
        for (int i = 0; i < 4; ++i) m_head[i] = decore::LoadUInt32(head + 4 * i);
        m_head[4] = 1000000;
        const std::uint32_t blocks = m_head[2], at = decore::LoadUInt32(head + 16);
        const std::uint64_t length = m_file->GetLength();
        if (at + 8 * std::uint64_t{blocks} > length || (blocks && m_head[3] == 0) ||
            std::uint64_t{m_head[3]} * blocks < m_head[1] ||
            (blocks && std::uint64_t{m_head[3]} * (blocks - 1) >= m_head[1]))
            AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
        m_file->Seek(at, CFile::begin);
        std::vector<BYTE> index(8 * std::size_t{blocks});
        if (blocks) ReadExactly(*m_file, index.data(), static_cast<std::uint32_t>(index.size()));
        for (std::uint32_t b = 0; b < blocks; ++b) {
            m_keys.push_back(decore::LoadUInt32(index.data() + 8 * b));
            m_positions.push_back(decore::LoadUInt32(index.data() + 8 * b + 4));
            const std::uint32_t records = b + 1 < blocks ? m_head[3] : m_head[1] - (blocks - 1) * m_head[3];
            if (m_positions.back() + std::uint64_t{kEntryBytes} * records > length)
                AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
        }
    } catch (CException*) {
        Close();
        throw;
    }
}

void CInterLevelMapReader::Close() {
    if (m_file) m_file->Abort();
    m_file.reset();
    m_keys = {};
    m_positions = {};
    m_records = {};
    m_current = -1;
    std::fill(std::begin(m_head), std::end(m_head), 0u);
}

const std::vector<CInterLevelMapReader::SRecord>& CInterLevelMapReader::GetBlock(std::uint32_t b) {
    if (b >= m_keys.size()) AfxThrowPlainException();
    if (m_current == b) return m_records;
    const std::uint32_t blocks = GetBlockCount();
    const std::uint32_t n = b + 1 < blocks ? m_head[3] : m_head[1] - (blocks - 1) * m_head[3];
    std::vector<BYTE> bytes(std::size_t{kEntryBytes} * n);
    m_current = -1;
    m_file->Seek(m_positions[b], CFile::begin);
    if (n) ReadExactly(*m_file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    m_records.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const BYTE* p = bytes.data() + std::size_t{kEntryBytes} * i;
        m_records[i] = {decore::LoadUInt32(p), decore::LoadUInt32(p + 4),
                        ConvertFraction(std::bit_cast<float>(decore::LoadUInt32(p + 8))),
                        ConvertFraction(std::bit_cast<float>(decore::LoadUInt32(p + 12))), p[16]};
    }
    m_current = b;
    return m_records;
}

bool CInterLevelMapReader::Find(std::uint32_t key, std::uint32_t* value, std::uint8_t* flags, std::uint32_t* first,
                                std::uint32_t* second) {
    if (m_keys.empty()) return false;
    // The last block whose first key is at or below the key; block 0 from 0.
    const auto after = std::upper_bound(m_keys.begin() + 1, m_keys.end(), key);
    const auto& records = GetBlock(static_cast<std::uint32_t>(after - m_keys.begin() - 1));
    const auto it = std::lower_bound(records.begin(), records.end(), key,
                                     [](const SRecord& r, std::uint32_t k) { return r.key < k; });
    if (it == records.end() || it->key != key) return false;
    *value = it->value;
    *flags = it->flags;
    *first = it->first;
    *second = it->second;
    return true;
}

}  // namespace netbuild
