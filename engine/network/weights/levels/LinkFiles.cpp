/*
 * Reads link files and serves their 32-bit values a block at a time. Opening checks the header and
 * directory and keeps the block positions; a block reader later seeks to its position and decodes
 * the column into a cached block. A lookup splits the element number into block and position and
 * fetches the block through the level's loader. All readers of one file move the same stream, so
 * each read starts with its own seek.
 */
#include "engine/network/weights/levels/LinkFiles.h"

#include <algorithm>

#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

namespace {

[[noreturn]] void ThrowArchive(const CBitStream& s) { AfxThrowArchiveException(5, s.GetPath()); }

}  // namespace

void CLinkFile::Open(const WCHAR* path) {
    m_positions.clear();
    m_count = m_perBlock = 0;
    try {
        m_stream = std::make_unique<CBitStream>(1);
        m_stream->Open(path, 4096);
        CBitStream& s = *m_stream;
        const std::uint64_t bytes = s.GetFileLength();
        if (bytes < 20) ThrowArchive(s);
        const std::uint32_t tag = s.ReadUInt32(), version = s.ReadUInt32(), directory = s.ReadUInt32();
        if (tag != kTag || version != kVersion) ThrowArchive(s);
        // The sum is taken in 64 bits, so a directory position near 4294967295 cannot wrap and
        // pass. The 12 bytes are the three directory words read next.
        if (std::uint64_t{directory} + 12 > bytes || directory % 4 != 0) ThrowArchive(s);
        s.Seek(directory);
        const std::uint32_t n = s.ReadUInt32(), perBlock = s.ReadUInt32(), blocks = s.ReadUInt32();
        // The directory must fit the file and its blocks hold every value.
        if (std::uint64_t{directory} + 12 + 4 * std::uint64_t{blocks} > bytes) ThrowArchive(s);
        // With 10 values and 4 per block, two blocks hold 8 and are refused, while three hold 12
        // and pass. The perBlock test keeps a file with values from reaching SplitIndex with a
        // zero divisor.
        if (n > 0 && (perBlock == 0 || std::uint64_t{n} > std::uint64_t{perBlock} * blocks)) ThrowArchive(s);
        // The values size the blocks' arrays: at most one per bit of the
        // file, and 65,536 free (a constant column costs almost nothing).
        if (std::uint64_t{n} > bytes * 8 + 65536) ThrowArchive(s);
        std::vector<std::uint32_t> positions(blocks);
        for (std::uint32_t& p : positions) {
            p = s.ReadUInt32();
            if (p >= bytes || p % 4 != 0) ThrowArchive(s);
        }
        m_count = n;
        m_perBlock = perBlock;
        m_positions = std::move(positions);
    } catch (...) {
        // Catches exceptions of every type, so a failed allocation also leaves the object closed.
        // OpenBlock then throws for want of a stream.
        m_stream.reset();
        m_positions.clear();
        m_count = m_perBlock = 0;
        throw;
    }
}

std::uint32_t CLinkFile::GetBlockValueCount(std::uint32_t k) const {
    const std::uint64_t first = std::uint64_t{k} * m_perBlock;
    // For 10 values in blocks of 4, block 2 starts at 8 and holds 2; block 3 would start at 12 and
    // holds 0. Testing first against the count keeps the subtraction from wrapping.
    return first >= m_count ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(m_perBlock, m_count - first));
}

CVirtualRef<CLinkBlockReader> CLinkFile::OpenBlock(std::uint32_t k) {
    if (!m_stream) AfxThrowArchiveException(5);
    if (k >= GetBlockCount()) ThrowArchive(*m_stream);
    return CVirtualRef<CLinkBlockReader>(new CLinkBlockReader(this, m_positions[k], GetBlockValueCount(k)));
}

bool CLinkFile::SplitIndex(std::uint32_t n, std::uint32_t* block, std::uint32_t* position) const {
    if (m_perBlock == 0) return false;
    *block = n / m_perBlock;
    *position = n % m_perBlock;
    return true;
}

CLinkBlock* CLinkFile::CreateBlock(std::uint32_t k) {
    CVirtualRef<CLinkBlockReader> reader = OpenBlock(k);
    auto* block = new CLinkBlock;
    block->Attach(reader.Get());
    return block;
}

bool OpenLinkFile(CVirtualRef<CLinkFile>& out, const WCHAR* path) {
    CVirtualRef<CLinkFile> file(new CLinkFile);
    try {
        file->Open(path);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    out = file;
    return true;
}

bool CLinkBlockReader::ReadValues(std::uint32_t* out) {
    CBitStream& s = *m_file->m_stream;
    netcoders::CDeltaFieldCoder coder;
    coder.SetStream(&s);
    bool begun = false, ok = true;
    try {
        s.Seek(m_position);
        coder.Begin();
        begun = true;
        for (std::uint32_t i = 0; i < m_count; ++i) out[i] = static_cast<std::uint32_t>(netcoders::ReadInt32Value(coder));
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    // A coder that has begun is ended even after a failed value, which is why End stands before ok
    // in the condition. A failure in End also makes the block unreadable.
    if (begun) {
        try {
            ok = coder.End() && ok;
        } catch (CException* e) {
            e->Delete();
            ok = false;
        }
    }
    return ok;
}

void CLinkBlock::Load() {
    std::vector<std::uint32_t> values(m_reader->GetCount());
    // Decoding goes into a local array, so a failed read leaves the block's earlier contents
    // alone.
    if (!m_reader->ReadValues(values.data())) throw new CException();
    m_values = std::move(values);
}

bool CLinkLookup::Lookup(std::uint32_t n, std::uint32_t* value) const {
    std::uint32_t block = 0, position = 0;
    if (!m_file || n >= m_file->GetValueCount() || !m_file->SplitIndex(n, &block, &position)) return false;
    CVirtualRef<CLinkBlock> b = m_loader->LoadAs<CLinkBlock>(ELevelBlock::Links, block);
    if (!b || position >= b->GetCount()) return false;
    *value = b->Value(position);
    return true;
}
