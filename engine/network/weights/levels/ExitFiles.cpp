/*
 * Opens and checks two kinds of exit file, a bit set and an exit map, and reads their blocks on
 * demand. Opening reads headers and tables; CreateBlock pairs a new block with a source that knows
 * where its data lies, and the block's Load reads it later. Sources share one file position or
 * stream, so each seeks again before reading. Load fills local storage first, so a failed one
 * leaves the block's contents as they were.
 */
#include "engine/network/weights/levels/ExitFiles.h"

#include <string>

#include "engine/core/io/Coding.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

using netcoders::CDeltaFieldCoder;
using netcoders::ReadInt32Value;

namespace {

[[noreturn]] void ThrowFile(CFile& file, int cause) {
    const std::u16string path = file.GetFilePath();
    AfxThrowFileException(cause, -1, path.c_str());
}

[[noreturn]] void ThrowArchive(const WCHAR* path) { AfxThrowArchiveException(5, path); }

}  // namespace

// ---- exit bit set ----------------------------------------------------------------

std::uint32_t CExitFileHeader::GetBlockSize(std::uint32_t b) const {
    // Each block but the last holds 200000 bits in 25000 bytes; the last holds the rest, rounded
    // up to whole bytes. With 450000 bits, block 2 takes (450000 - 400000 + 7) / 8 = 6250 bytes.
    if (b + 1 < GetBlockCount()) return 25000;
    return static_cast<std::uint32_t>((std::uint64_t{m_bits} - std::uint64_t{200000} * b + 7) / 8);
}

void CExitFileHeader::ReadHeader(CFile& file) {
    BYTE head[8];
    if (file.Read(head, 8) != 8) ThrowFile(file, CFileException::endOfFile);
    const std::uint32_t tag = decore::LoadUInt32(head), bits = decore::LoadUInt32(head + 4);
    if (tag != kTag) ThrowFile(file, CFileException::generic);
    // The sum is 64-bit, so a huge bit count cannot wrap: 200001 bits need 8 + 25001 = 25009
    // bytes. A rejected header leaves the members unchanged.
    if (8 + (std::uint64_t{bits} + 7) / 8 > file.GetLength()) ThrowFile(file, CFileException::endOfFile);
    m_tag = tag;
    m_bits = bits;
}

void CExitBlockSource::Bind(CCountedFile* file, std::uint32_t size) {
    m_file = CVirtualRef<CCountedFile>(file);
    // The current file position becomes the start of the block, so the caller must seek there
    // first, as ReadExitBlock does.
    m_position = file->file.GetPosition();
    m_size = size;
}

void CExitBlockSource::Read(BYTE* buffer) {
    CFile& f = m_file->file;
    f.Seek(static_cast<LONGLONG>(m_position), CFile::begin);
    if (f.Read(buffer, m_size) != m_size) ThrowFile(f, CFileException::endOfFile);
}

void CExitBitBlock::Load() {
    std::vector<BYTE> bytes(m_source->GetBitCount() / 8 + 1);
    m_source->Read(bytes.data());
    m_bytes = std::move(bytes);
}

void CExitBitFile::Open(const WCHAR* path) {
    Close();
    CVirtualRef<CCountedFile> f(new CCountedFile);
    CFileException error;
    if (!f->file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    m_header.ReadHeader(f->file);
    m_file = f;
}

CVirtualRef<CExitBlockSource> CExitBitFile::ReadExitBlock(std::uint32_t n) {
    CFile& f = m_file->file;
    if (n >= m_header.GetBlockCount()) {
        const std::u16string path = f.GetFilePath();
        ThrowArchive(path.c_str());
    }
    const std::uint32_t size = m_header.GetBlockSize(n);
    f.Seek(static_cast<LONGLONG>(m_header.GetBlockOffset(n)), CFile::begin);
    CVirtualRef<CExitBlockSource> source(new CExitBlockSource);
    source->Bind(m_file.Get(), size);
    return source;
}

CExitBitBlock* CExitBitFile::CreateBlock(std::uint32_t n) {
    CVirtualRef<CExitBlockSource> source = ReadExitBlock(n);
    auto* block = new CExitBitBlock;
    block->Attach(source.Get());
    return block;
}

// ---- exit map --------------------------------------------------------------------

bool CExitMapBlockSource::Decode(CExitMapRecord* out) {
    CBitStream& s = *m_stream;
    CDeltaFieldCoder keys, bases, positions;
    CDeltaFieldCoder* coders[] = {&keys, &bases, &positions};
    int begun = 0;
    bool ok = true;
    try {
        s.Seek(m_position);
        for (CDeltaFieldCoder* c : coders) {
            c->SetStream(&s);
            c->Begin();
            ++begun;
        }
        for (std::uint32_t i = 0; i < m_records; ++i) {
            CExitMapRecord& r = out[i];
            r.key = static_cast<std::uint32_t>(ReadInt32Value(keys));
            r.mappedBase = static_cast<std::uint32_t>(ReadInt32Value(bases));
            r.a = static_cast<std::uint32_t>(ReadInt32Value(positions));
            r.b = static_cast<std::uint32_t>(ReadInt32Value(positions));
            r.flag = static_cast<std::uint8_t>(s.ReadBitValue());
        }
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    // Only coders that completed Begin are ended, each in its own try, so one failing End does not
    // skip the others. End stands before ok because && would otherwise not call it after an
    // earlier failure.
    for (int k = 0; k < begun; ++k) {
        try {
            ok = coders[k]->End() && ok;
        } catch (CException* e) {
            e->Delete();
            ok = false;
        }
    }
    return ok;
}

void CExitMapBlock::Load() {
    std::vector<CExitMapRecord> records(m_source->GetRecordCount());
    if (!m_source->Decode(records.data())) throw new CException();
    m_scale = m_source->GetScale();
    m_records = std::move(records);
}

// The low bit of n is a direction and the rest is the key. The records must ascend by key for the
// binary search; a miss writes none of the outputs.
bool CExitMapBlock::Lookup(std::uint32_t n, std::uint32_t* mapped, double* first, double* second) const {
    const std::uint32_t key = n >> 1;
    std::uint32_t d = n & 1u;
    std::size_t lo = 0, hi = m_records.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (m_records[mid].key < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo == m_records.size() || m_records[lo].key != key) return false;
    const CExitMapRecord& r = m_records[lo];
    // Flag 0 reverses the direction. Take n = 11, so key 5 and d = 1, with mappedBase 20, a 250, b
    // 400 and scale 10: flag 0 gives mapped 40 and positions 25 and 40; another flag gives mapped
    // 41 and, measured from the other end, 60 and 75.
    if (r.flag == 0) d = 1 - d;
    *mapped = 2 * r.mappedBase + d;
    const double p = static_cast<double>(r.a) / m_scale, q = static_cast<double>(r.b) / m_scale;
    if (d == 0) {
        *first = p;
        *second = q;
    } else {
        *first = 100 - q;
        *second = 100 - p;
    }
    return true;
}

void CExitMapFile::Close() {
    m_open = false;
    m_keys.clear();
    m_positions.clear();
    m_stream.reset();
}

void CExitMapFile::Open(const WCHAR* path) {
    Close();
    try {
        m_stream = std::make_unique<CBitStream>(1);
        m_stream->Open(path, 1024);
        CBitStream& s = *m_stream;
        const std::uint64_t bytes = s.GetFileLength();
        if (bytes < 20) ThrowArchive(path);
        for (std::uint32_t& w : m_head) w = s.ReadUInt32();
        const std::uint32_t blocks = m_head[2], perBlock = m_head[3];
        if (m_head[0] != kTag || m_head[4] == 0) ThrowArchive(path);
        // The tables must fit the file; the records must fit the blocks.
        if (20 + 8 * std::uint64_t{blocks} + 4 > bytes) ThrowArchive(path);
        if (blocks > 0 && perBlock == 0) ThrowArchive(path);
        // The last block must hold from one to perBlock records: with 3 blocks of 100, counts from
        // 201 to 300 pass. Without blocks the count must be 0.
        if (std::uint64_t{m_head[1]} > std::uint64_t{blocks} * perBlock ||
            (blocks > 0 && std::uint64_t{m_head[1]} <= std::uint64_t{blocks - 1} * perBlock))
            ThrowArchive(path);
        m_keys.resize(std::size_t{blocks} + 1);
        for (std::uint32_t b = 0; b < blocks; ++b) m_keys[b] = s.ReadUInt32();
        // A key below the first stored one then falls into block 0, so FindBlock has no gap before
        // the table.
        if (blocks > 0) m_keys[0] = 0;
        m_keys[blocks] = 0xFFFFFFFF;
        m_positions.resize(std::size_t{blocks} + 1);
        for (std::uint32_t& p : m_positions) p = s.ReadUInt32();
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const std::uint64_t at = m_positions[b], end = m_positions[b + 1];
            // The last block holds the remainder, or a full perBlock when there is none: at 100
            // per block, 250 records leave 50 and 300 leave 100. OpenBlock uses the same rule.
            const std::uint32_t records = b + 1 < blocks || m_head[1] % perBlock == 0 ? perBlock : m_head[1] % perBlock;
            // Each record holds at least one bit.
            if (at < 20 + 8 * std::uint64_t{blocks} || end < at || end > bytes || (end - at) * 8 < records)
                ThrowArchive(path);
        }
        m_open = true;
    } catch (...) {
        Close();
        throw;
    }
}

CVirtualRef<CExitMapBlockSource> CExitMapFile::OpenBlock(std::uint32_t i) {
    if (!m_open || i >= m_head[2]) ThrowArchive(m_stream ? m_stream->GetPath() : u"");
    const std::uint32_t r = m_head[3];
    const std::uint32_t records = i + 1 < m_head[2] || m_head[1] % r == 0 ? r : m_head[1] % r;
    m_stream->Seek(m_positions[i]);
    // The source gets a plain pointer to the stream, so it must be decoded before Close or another
    // Open destroys that stream.
    return CVirtualRef<CExitMapBlockSource>(
        new CExitMapBlockSource(m_stream.get(), m_positions[i], records, m_head[4]));
}

CExitMapBlock* CExitMapFile::CreateBlock(std::uint32_t i) {
    CVirtualRef<CExitMapBlockSource> source = OpenBlock(i);
    auto* block = new CExitMapBlock;
    block->Attach(source.Get());
    return block;
}

int CExitMapFile::CompareKey(std::uint32_t key, std::uint32_t i) const {
    if (key < m_keys[i]) return -1;
    if (i + 1 < m_head[2] && key >= m_keys[i + 1]) return 1;
    return 0;
}

// Finds the block whose range covers the key; whether the key exists is left to the block's
// Lookup. With first keys 0, 500 and 900, key 700 matches block 1 and 950 moves on to block 2. A
// map without blocks gives 0, which OpenBlock rejects.
std::uint32_t CExitMapFile::FindBlock(std::uint32_t key) const {
    std::uint32_t lo = 0, hi = m_head[2];
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const int c = CompareKey(key, mid);
        if (c == 0) return mid;
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return 0;
}
