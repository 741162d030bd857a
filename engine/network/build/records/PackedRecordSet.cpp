/*
 * Reads, edits and saves a file whose records are stored in blocks of packed columns: a base
 * column and one column per field. Opening reads only the layout, and a column is decoded when one
 * of its values is first set. Blocks being edited occupy a ring of 100 slots; a block pushed out
 * has its held columns encoded into a scratch file. A save writes a complete new file from the
 * original, the scratch file and the held values, closes the set, renames the new file into place
 * and opens it again.
 */
#include "engine/network/build/records/PackedRecordSet.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netbuild {

using decore::LoadUInt32;
using decore::StoreUInt32;

// A column of a block: where its stored words are, and its values while
// they are held (decoded, or filled with the field's default).
struct CPackedRecordSet::SColumn {
    // kFile and kScratch say which file the offset and length refer to. With kMemory no file holds
    // the column, and its words are in the encoded member.
    enum Source : BYTE { kNone, kFile, kScratch, kMemory };
    Source source = kNone;
    std::uint64_t offset = 0, length = 0;  // bytes
    bool held = false;
    std::vector<std::int32_t> values;
    // The stored words the held values came from: re-encoding takes their
    // coding settings.
    std::vector<std::uint32_t> stored;
    // The encoding of the held values (or, for kMemory, the column itself).
    std::vector<std::uint32_t> encoded;
    bool encodedValid = false;

    // A valid encoding takes precedence over the stored length, because it is what a save writes
    // for the column.
    std::uint64_t Bytes() const { return encodedValid ? std::uint64_t{4} * encoded.size() : length; }
    static SColumn Stored(Source source, std::uint64_t offset, std::uint64_t length) {
        SColumn c;
        c.source = source;
        c.offset = offset;
        c.length = length;
        return c;
    }
};

// The field list may be shorter than the set's: a field added later gets its column here only when
// CompleteColumns runs on the block. The ring flag is true while a ring slot holds this block's
// number.
struct CPackedRecordSet::SBlock {
    std::uint32_t count = 0;
    bool inRing = false;
    SColumn base;
    std::vector<SColumn> fields;
};

namespace {

// Limits how many blocks keep decoded columns between edits; Touch parks the block in a slot
// before giving the slot to another.
constexpr std::size_t kRingSize = 100;
constexpr std::uint32_t kStreamWords = 4096;
constexpr std::size_t kWriteBuffer = 4096;  // bytes, 1024 words
// CFile counts bytes in a 32-bit UINT, so ReadAt splits long reads: 2.5 GiB is read as 1, 1 and
// 0.5 GiB.
constexpr std::uint32_t kChunk = 1u << 30;

// Codes whose values are handled here as 4-byte integers. A field of another code is still copied
// through a save, but its values cannot be decoded or set.
bool HasWidth(std::uint32_t code) { return code == 1 || code == 3 || code == 11 || code == 13; }

// A bare file name gives ".", so its temporary file goes into the current directory.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string(u".") : path.substr(0, cut + 1);
}

// VT_I4, or VT_I2 sign-extended; CIMExceptionEx -16 for any other kind.
std::int32_t IntOf(const VARIANT& v) {
    if (v.vt == VT_I4) return v.lVal;
    if (v.vt == VT_I2) return v.iVal;
    ThrowIMException(-16, u"a value must be a 16-bit or 32-bit integer");
}

// UTF-8 never yields more UTF-16 units than it has bytes, so n + 1 units leave room for a
// terminator. The result ends at the first NUL, even when more bytes follow it.
std::u16string WideOf(const char* bytes, std::size_t n) {
    std::u16string out(n + 1, u'\0');
    if (n > 0 && Utf8ToWide(out.data(), static_cast<int32_t>(out.size()), bytes, static_cast<int32_t>(n)) !=
                     kConvertComplete)
        AfxThrowArchiveException(CArchiveException::badIndex);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

void ReadAt(CFile& file, std::uint64_t offset, void* buffer, std::uint64_t bytes) {
    file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
    BYTE* p = static_cast<BYTE*>(buffer);
    while (bytes > 0) {
        const UINT n = static_cast<UINT>(std::min<std::uint64_t>(bytes, kChunk));
        // A short read raises, so a caller never goes on with a partly filled buffer.
        if (file.Read(p, n) != n)
            AfxThrowArchiveException(CArchiveException::endOfFile, file.GetFilePath().c_str());
        p += n;
        bytes -= n;
    }
}

// Words through a memory bit stream, rewound for reading at word 0.
void LoadStream(CBitStream& s, const std::vector<std::uint32_t>& words) {
    s.OpenMemory(static_cast<UINT>(std::max<std::size_t>(4096, words.size() * 4)), kStreamWords);
    for (std::uint32_t w : words) s.WriteUInt32(w);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
}

// The words written to a memory bit stream.
std::vector<std::uint32_t> WordsOf(CBitStream& s) {
    // Finish gives the length in bytes, from which the word count follows. The stream has to be
    // finished before it is rewound and read back.
    const std::uint32_t bytes = s.Finish();
    std::vector<std::uint32_t> words(bytes / 4);
    s.RewindForRead();
    s.Seek(0);
    for (std::uint32_t& w : words) w = s.ReadUInt32();
    return words;
}

// Both passes of a column over its values; a pass that does not finish is
// the plain exception.
void RunPasses(packed::CPackedColumn& coder, const std::vector<std::int32_t>& values) {
    // The coder sees all the values once before it writes any, so both loops must pass the same
    // values in the same order.
    coder.BeginScan();
    for (std::int32_t v : values) coder.ScanInt(v);
    if (coder.EndScan() != 1) AfxThrowPlainException();
    coder.BeginWrite();
    for (std::int32_t v : values) coder.WriteInt(v);
    if (coder.EndWrite() == 0) AfxThrowPlainException();
}

// The base column of a new file for `records` records: a run of 32-bit
// zeros, a run of 8-bit zeros and a raw bit 1 per record.
std::vector<std::uint32_t> NewBaseColumn(std::uint32_t records) {
    return EncodeBaseColumn(std::vector<std::int32_t>(records, 0), std::vector<BYTE>(records, 0),
                            std::vector<BYTE>(records, 1));
}

// Buffered little-endian output with a 64-bit position.
class CSetWriter {
public:
    explicit CSetWriter(CFile& file) : m_file(file) { m_buffer.reserve(kWriteBuffer); }
    // Includes bytes still in the buffer, so this is where the next byte will land in the file,
    // which makes it usable for offsets before a flush.
    std::uint64_t Position() const { return m_position; }
    void Word(std::uint32_t w) {
        BYTE b[4];
        StoreUInt32(b, w);
        Bytes(b, 4);
    }
    void Words(const std::vector<std::uint32_t>& words) {
        for (std::uint32_t w : words) Word(w);
    }
    void Bytes(const void* data, std::size_t n) {
        const BYTE* p = static_cast<const BYTE*>(data);
        m_position += n;
        while (n > 0) {
            // The room is never 0, because a full buffer is flushed in the step that fills it.
            // Given 10,000 bytes, an empty buffer is written out twice at 4096 bytes and keeps the
            // remaining 1808.
            const std::size_t room = kWriteBuffer - m_buffer.size();
            const std::size_t k = std::min(room, n);
            m_buffer.insert(m_buffer.end(), p, p + k);
            p += k;
            n -= k;
            if (m_buffer.size() == kWriteBuffer) Flush();
        }
    }
    void Flush() {
        if (!m_buffer.empty()) m_file.Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        m_buffer.clear();
    }
    void SeekTo(std::uint64_t position) {
        // The buffered bytes belong at the old position, so they are written before the file
        // pointer moves.
        Flush();
        m_file.Seek(static_cast<LONGLONG>(position), CFile::begin);
        m_position = position;
    }

private:
    CFile& m_file;
    std::vector<BYTE> m_buffer;
    std::uint64_t m_position = 0;
};

}  // namespace

// Tries the first text of a CIMExceptionEx, then the MFC message, then a fixed sentence, so the
// result is never empty. The exception is not deleted here; that stays with the handler that
// caught it.
std::u16string ExceptionText(CException* e) {
    if (auto* im = dynamic_cast<CIMExceptionEx*>(e); im && im->Text1() && *im->Text1()) return im->Text1();
    WCHAR buffer[512] = {};
    if (e->GetErrorMessage(buffer, 512) && buffer[0]) return buffer;
    return u"the operation failed";
}

std::string FieldNameUtf8(const std::u16string& text) {
    // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units, so this size also leaves room for the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    if (!text.empty() && WideToUtf8(out.data(), static_cast<int32_t>(out.size()), text.c_str(),
                                    static_cast<int32_t>(text.size())) != kConvertComplete)
        AfxThrowNotSupportedException();
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// The three vectors must be of equal length, because the write loop runs over the values and uses
// the same index in the other two. Of each entry in the bits only the lowest bit is stored.
std::vector<std::uint32_t> EncodeBaseColumn(const std::vector<std::int32_t>& values, const std::vector<BYTE>& codes,
                                            const std::vector<BYTE>& bits) {
    CBitStream out(0);
    out.OpenMemory(4096, kStreamWords);
    packed::CPackedRunIntColumn valueColumn;
    valueColumn.Attach(packed::SRunIntParams{}, &out);
    packed::SRunDictParams codeParams;
    codeParams.keyMaxBytes = 1;
    packed::CPackedRunDictColumn codeColumn;
    codeColumn.Attach(codeParams, &out);
    valueColumn.BeginScan();
    for (std::int32_t v : values) valueColumn.ScanInt(v);
    if (valueColumn.EndScan() != 1) AfxThrowPlainException();
    codeColumn.BeginScan();
    for (const BYTE& c : codes) codeColumn.Scan({8, &c});
    if (codeColumn.EndScan() != 1) AfxThrowPlainException();
    // Both write passes open before the first record, since each record then puts its value, its
    // code and its raw bit into the one stream in turn.
    valueColumn.BeginWrite();
    codeColumn.BeginWrite();
    for (std::size_t r = 0; r < values.size(); ++r) {
        valueColumn.WriteInt(values[r]);
        codeColumn.Write({8, &codes[r]});
        out.WriteBit(bits[r] & 1);
    }
    if (valueColumn.EndWrite() == 0 || codeColumn.EndWrite() == 0) AfxThrowPlainException();
    return WordsOf(out);
}

// The file is made in the folder of the path it will replace, so the later move is a rename within
// one volume. MoveFileExW without the copy flag fails across volumes.
std::u16string MakeTempFileName(const std::u16string& path) {
    const std::u16string folder = FolderOf(path);
    std::u16string name;
    if (win32::TempFileName(folder, u"tmp", 0, name) == 0)
        ThrowIMException(-16, (u"cannot make a temporary file in " + folder).c_str());
    return name;
}

// Lack of memory and MFC exceptions become false, and the caller's pointer is then not assigned.
bool CreatePackedRecordSet(CMyUnkPtr<CPackedRecordSet>& out) {
    try {
        out = CMyUnkPtr<CPackedRecordSet>(new CPackedRecordSet);
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

CPackedRecordSet::CPackedRecordSet() = default;

// Values set but not saved are lost, as Close writes nothing back to the file.
CPackedRecordSet::~CPackedRecordSet() { Close(); }

bool CPackedRecordSet::Fail(const std::u16string& text) {
    m_error = text;
    return false;
}

bool CPackedRecordSet::Create(const std::u16string& path, std::uint32_t count, std::uint32_t perBlock) {
    if (m_open) return Fail(path + u": the record set is open already");
    if (perBlock == 0) return Fail(path + u": a block must hold at least one record");
    std::u16string temp;
    try {
        m_count = count;
        m_perBlock = perBlock;
        m_fields.clear();
        m_blocks.clear();
        // Rounds up in 64 bits, so the sum cannot overflow. Ten records at 4 a block give 3
        // blocks, the last with 2 records; 8 records give 2 full blocks; no records give no block.
        const std::uint64_t k = (std::uint64_t{count} + perBlock - 1) / perBlock;
        // Every block but the last has the same base column.
        std::vector<std::uint32_t> full, last;
        if (k > 0) full = NewBaseColumn(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, perBlock)));
        const std::uint32_t lastCount = k > 0 ? static_cast<std::uint32_t>(count - (k - 1) * perBlock) : 0;
        if (k > 0) last = lastCount == perBlock ? full : NewBaseColumn(lastCount);
        // Works out the file size before the blocks are created: 24 header bytes, k + 1 table
        // words, and for each block one offset word and its base column. A huge count with tiny
        // blocks is thus refused before memory is spent on a copy of the column per block.
        const std::uint64_t total =
            24 + 4 * (k + 1) + (k > 0 ? (k - 1) * (4 + 4 * full.size()) + 4 + 4 * last.size() : 0);
        if (total > kPackedSetLimit)
            ThrowIMException(-16, (path + u": a packed record set may not pass 4 GiB").c_str());
        m_blocks.resize(static_cast<std::size_t>(k));
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            SBlock& b = m_blocks[i];
            b.count = i + 1 == m_blocks.size() ? lastCount : perBlock;
            // Columns marked as in memory let WriteSet run although no file is open yet.
            b.base.source = SColumn::kMemory;
            b.base.encoded = i + 1 == m_blocks.size() ? last : full;
            b.base.encodedValid = true;
        }
        m_tableOffset = 24;
        temp = MakeTempFileName(path);
        WriteSet(path, temp);
        m_blocks.clear();
        if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
            ThrowIMException(-16, (path + u": cannot put the new file in place").c_str());
        // Tells the handler that the temporary file has been moved and nothing is left to delete.
        temp.clear();
    } catch (CException* e) {
        m_error = ExceptionText(e);
        e->Delete();
        m_blocks.clear();
        if (!temp.empty()) DeleteFileW(temp.c_str());
        return false;
    }
    return Open(path);
}

void CPackedRecordSet::OpenFile(const std::u16string& path) {
    // Others may read the file but not write it while the set is open, so the offsets taken from
    // it stay valid.
    m_file = std::make_unique<CFile>(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    m_fileLength = m_file->GetLength();
}

bool CPackedRecordSet::Open(const std::u16string& path) {
    if (m_open) return Fail(path + u": the record set is open already");
    m_path = path;
    try {
        OpenFile(path);
        ReadLayout();
        // A slot of -1 is free; any other value is a block number.
        m_ring.assign(kRingSize, -1);
        m_ringPos = 0;
        m_parked = 0;
        m_scratchPath = MakeTempFileName(path);
        m_scratch = std::make_unique<CFile>(m_scratchPath.c_str(), CFile::modeCreate | CFile::modeReadWrite |
                                                                       CFile::shareExclusive | CFile::typeBinary);
        m_scratchEnd = 0;
    } catch (CException* e) {
        m_error = path + u": " + ExceptionText(e);
        e->Delete();
        ReleaseAll();
        return false;
    }
    // Set last, so the set counts as open only once the layout, the ring and the scratch file are
    // ready. A failure before this point has gone through ReleaseAll.
    m_open = true;
    return true;
}

// Reads the header, the field descriptors, the block table and each block's column offsets, and
// leaves the column data on disk. Counts and offsets are checked before they size a buffer or
// steer a read, so a damaged file ends in an exception.
void CPackedRecordSet::ReadLayout() {
    const WCHAR* name = m_path.c_str();
    auto damaged = [&](const char16_t* what) {
        ThrowIMException(-16, (m_path + u": damaged packed record set (" + what + u")").c_str());
    };
    if (m_fileLength < 24) AfxThrowArchiveException(CArchiveException::endOfFile, name);
    BYTE head[24];
    ReadAt(*m_file, 0, head, 24);
    if (LoadUInt32(head) != kPackedSetTag || LoadUInt32(head + 4) != kPackedSetVersion)
        AfxThrowArchiveException(CArchiveException::badIndex, name);
    m_count = LoadUInt32(head + 8);
    m_perBlock = LoadUInt32(head + 12);
    if (m_perBlock == 0) damaged(u"0 records a block");
    m_tableOffset = LoadUInt32(head + 16);
    const std::uint32_t fieldCount = LoadUInt32(head + 20);
    if (m_tableOffset < 24 || m_tableOffset % 4 != 0 || m_tableOffset > m_fileLength) damaged(u"table offset");

    // Descriptors lie between the header and the table.
    std::vector<BYTE> d(m_tableOffset - 24);
    if (!d.empty()) ReadAt(*m_file, 24, d.data(), d.size());
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        if (d.size() - at < n) damaged(u"field descriptors");
        const BYTE* p = d.data() + at;
        at += n;
        return p;
    };
    // The shortest descriptor has 9 bytes: kind, name length, one name byte, four for the code,
    // data type and extra length. A count that cannot fit is refused before the loop starts.
    if (fieldCount > d.size() / 9) damaged(u"field count");
    m_fields.clear();
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
        CPackedFieldDef def;
        def.kind = *take(1);
        const BYTE length = *take(1);
        if (length == 0 || length == 255) damaged(u"field name");
        def.name = WideOf(reinterpret_cast<const char*>(take(length)), length);
        def.code = LoadUInt32(take(4));
        def.dataType = *take(1);
        const BYTE extra = *take(1);
        const BYTE* e = take(extra);
        def.extra.assign(e, e + extra);
        def.width = HasWidth(def.code) ? 4 : 0;
        m_fields.push_back(std::move(def));
    }

    const std::uint64_t k = (std::uint64_t{m_count} + m_perBlock - 1) / m_perBlock;
    // The table has one word more than there are blocks, the last being the end of the final
    // block. With 3 blocks and a table at byte 40, it ends at byte 56, and no block may start
    // before that.
    const std::uint64_t tableEnd = std::uint64_t{m_tableOffset} + 4 * (k + 1);
    if (tableEnd > m_fileLength) damaged(u"block table past the end of the file");
    std::vector<BYTE> t(static_cast<std::size_t>(4 * (k + 1)));
    ReadAt(*m_file, m_tableOffset, t.data(), t.size());
    std::vector<std::uint64_t> table(static_cast<std::size_t>(k + 1));
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = LoadUInt32(t.data() + 4 * i);
    const std::uint64_t headBytes = 4 * (std::uint64_t{fieldCount} + 1);
    if (table.back() > m_fileLength) damaged(u"end offset past the end of the file");
    m_blocks.clear();
    m_blocks.resize(static_cast<std::size_t>(k));
    std::vector<BYTE> h(static_cast<std::size_t>(headBytes));
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const std::uint64_t start = table[i], end = table[i + 1];
        // The end is the next block's start, so this check also keeps the blocks in ascending
        // order. Each must have room for at least its own offset words.
        if (start < tableEnd || start % 4 != 0 || end < start + headBytes) damaged(u"block offsets");
        ReadAt(*m_file, start, h.data(), h.size());
        SBlock& b = m_blocks[i];
        b.count = i + 1 == m_blocks.size() ? static_cast<std::uint32_t>(m_count - (k - 1) * m_perBlock) : m_perBlock;
        // The block's end is added as a last bound, so every column runs from its own bound to the
        // next one. Index 0 is the base column, which is why field j uses bounds j + 1 and j + 2.
        std::vector<std::uint64_t> bounds(fieldCount + 2);
        for (std::uint32_t j = 0; j <= fieldCount; ++j) bounds[j] = LoadUInt32(h.data() + 4 * j);
        bounds[fieldCount + 1] = end;
        if (bounds[0] != start + headBytes) damaged(u"base column offset");
        for (std::uint32_t j = 0; j <= fieldCount; ++j)
            if (bounds[j + 1] < bounds[j] || bounds[j + 1] > end || bounds[j] % 4 != 0) damaged(u"column offsets");
        // The base column holds a raw direction bit for every record.
        if ((bounds[1] - bounds[0]) * 8 < b.count) damaged(u"base column shorter than its records");
        b.base = SColumn::Stored(SColumn::kFile, bounds[0], bounds[1] - bounds[0]);
        b.fields.resize(fieldCount);
        for (std::uint32_t j = 0; j < fieldCount; ++j)
            b.fields[j] = SColumn::Stored(SColumn::kFile, bounds[j + 1], bounds[j + 2] - bounds[j + 1]);
    }
}

// Returns to what the file holds, dropping values that were not saved.
bool CPackedRecordSet::Reopen() {
    const std::u16string path = m_path;
    Close();
    return Open(path);
}

// Must not raise, since it cleans up after a failed Open and runs from the destructor through
// Close. The scratch file is open exclusively, so its handle goes before the delete. The path and
// the error text are kept for Reopen and for the caller.
void CPackedRecordSet::ReleaseAll() noexcept {
    m_fields.clear();
    m_blocks.clear();
    m_ring.clear();
    m_ringPos = 0;
    if (m_file) m_file->Abort();
    m_file.reset();
    if (m_scratch) m_scratch->Abort();
    m_scratch.reset();
    if (!m_scratchPath.empty()) DeleteFileW(m_scratchPath.c_str());
    m_scratchPath.clear();
    m_open = false;
}

// An error on one file does not stop the other from being closed, and everything is released
// either way. Closing a set that is not open returns true.
bool CPackedRecordSet::Close() {
    bool ok = true;
    for (std::unique_ptr<CFile>* f : {&m_file, &m_scratch}) {
        if (!*f) continue;
        try {
            (*f)->Close();
        } catch (CException* e) {
            m_error = m_path + u": " + ExceptionText(e);
            e->Delete();
            ok = false;
        }
    }
    ReleaseAll();
    return ok;
}

bool CPackedRecordSet::Save() { return SaveAs(m_path); }

bool CPackedRecordSet::SaveAs(const std::u16string& path) {
    if (!m_open) return Fail(path + u": the record set is not open");
    std::u16string temp;
    try {
        temp = MakeTempFileName(path);
        // Columns are still read from the original and the scratch file here, so this must finish
        // before Close. If it fails, the set stays open and the target file has not been touched.
        WriteSet(path, temp);
    } catch (CException* e) {
        m_error = ExceptionText(e);
        if (m_error.find(path) == std::u16string::npos) m_error = path + u": " + m_error;
        e->Delete();
        if (!temp.empty()) DeleteFileW(temp.c_str());
        return false;
    }
    // The new file is complete; the old one is closed (the rename needs
    // it) and replaced in one step.
    const std::u16string own = m_path;
    Close();
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        // The held values went with Close, so the set opened here shows its file as last saved.
        // Fail is called afterwards because a failing Open would put its own text in the error.
        Open(own);
        return Fail(path + u": cannot put the new file in place; the file is as it was");
    }
    return Open(path);
}

// Writes the whole set from front to back and fills in the block table at the end. The target path
// appears only in error texts; the data goes to the temporary file, which the caller renames or
// deletes.
void CPackedRecordSet::WriteSet(const std::u16string& target, const std::u16string& temp) {
    CFile file(temp.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
    try {
        CSetWriter w(file);
        std::vector<BYTE> descriptors;
        for (const CPackedFieldDef& def : m_fields) {
            const std::string name = FieldNameUtf8(def.name);
            if (name.empty() || name.size() + 1 > 255)
                ThrowIMException(-16, (target + u": field name too long: " + def.name).c_str());
            BYTE code[4];
            StoreUInt32(code, def.code);
            descriptors.push_back(def.kind);
            descriptors.push_back(static_cast<BYTE>(name.size()));
            descriptors.insert(descriptors.end(), name.begin(), name.end());
            descriptors.insert(descriptors.end(), code, code + 4);
            descriptors.push_back(def.dataType);
            descriptors.push_back(static_cast<BYTE>(def.extra.size()));
            descriptors.insert(descriptors.end(), def.extra.begin(), def.extra.end());
        }
        while (descriptors.size() % 4 != 0) descriptors.push_back(0);
        const std::uint64_t k = m_blocks.size();
        // The descriptors were padded to whole words, so the table offset is a multiple of 4, as
        // ReadLayout demands. One field with a 3-byte name and no extra bytes takes 11 bytes,
        // padded to 12, which puts the table at byte 36.
        const std::uint64_t tableOffset = 24 + descriptors.size();
        const std::uint64_t fieldCount = m_fields.size();
        auto tooLarge = [&] {
            ThrowIMException(-16,
                             (target + u": a packed record set may not pass 4 GiB (its offsets are 32 bits)").c_str());
        };
        if (tableOffset + 4 * (k + 1) > kPackedSetLimit) tooLarge();
        w.Word(kPackedSetTag);
        w.Word(kPackedSetVersion);
        w.Word(m_count);
        w.Word(m_perBlock);
        w.Word(static_cast<std::uint32_t>(tableOffset));
        w.Word(static_cast<std::uint32_t>(fieldCount));
        w.Bytes(descriptors.data(), descriptors.size());
        // Holds the place of the table until the block positions are known.
        for (std::uint64_t i = 0; i <= k; ++i) w.Word(0xFFFFFFFFu);

        std::vector<std::uint32_t> table;
        table.reserve(static_cast<std::size_t>(k + 1));
        for (SBlock& b : m_blocks) {
            const std::size_t had = b.fields.size();
            CompleteColumns(b);
            std::uint64_t bytes = 4 * (fieldCount + 1) + b.base.Bytes();
            for (std::size_t j = 0; j < b.fields.size(); ++j) {
                SColumn& c = b.fields[j];
                // The offset words come before the columns, so each column's size must be known
                // first. Held values without a valid encoding are therefore encoded now.
                if (c.held && !c.encodedValid) Encode(c, m_fields[j], b.count);
                bytes += c.Bytes();
            }
            // Checked before the block is written: nothing past the limit.
            if (w.Position() + bytes > kPackedSetLimit) tooLarge();
            const std::uint64_t start = w.Position();
            table.push_back(static_cast<std::uint32_t>(start));
            // Column offsets count from the start of the file. A block at byte 100 with one field
            // has two offset words, so its base column is at 108; if that takes 40 bytes, the
            // field's column is at 148.
            std::uint64_t at = start + 4 * (fieldCount + 1);
            w.Word(static_cast<std::uint32_t>(at));
            at += b.base.Bytes();
            for (const SColumn& c : b.fields) {
                w.Word(static_cast<std::uint32_t>(at));
                at += c.Bytes();
            }
            auto copy = [&](const SColumn& c) {
                // A column that was never decoded is copied word for word, without passing through
                // a coder.
                if (c.encodedValid) w.Words(c.encoded);
                else if (c.length > 0) w.Words(StoredWords(c));
            };
            copy(b.base);
            for (const SColumn& c : b.fields) copy(c);
            // Columns a block only got for this save hold the defaults; the
            // block gets them again when touched.
            if (!b.inRing) b.fields.resize(had);
            // Frees each encoding once its block is written, so a save does not pile up both forms
            // of all held columns. The values stay and are encoded again next time. Columns not
            // held are skipped, because for an in-memory column the encoding is the only copy.
            for (SColumn& c : b.fields) {
                if (!c.held) continue;
                c.encoded.clear();
                c.encoded.shrink_to_fit();
                c.encodedValid = false;
            }
        }
        table.push_back(static_cast<std::uint32_t>(w.Position()));
        // The position after the last block has just been added as the closing entry, so the list
        // fills exactly the words reserved for it.
        w.SeekTo(tableOffset);
        w.Words(table);
        w.Flush();
        file.Flush();
        // Flushing and closing inside the try block makes a late write error fail the save before
        // the old file is replaced.
        file.Close();
    } catch (CException*) {
        file.Abort();
        throw;
    }
}

// Fetches a column's words from wherever they are, without decoding them. A column of length 0
// gives an empty vector and causes no read.
std::vector<std::uint32_t> CPackedRecordSet::StoredWords(const SColumn& column) {
    if (column.source == SColumn::kMemory) return column.encoded;
    if (column.offset % 4 != 0 || column.length % 4 != 0)
        ThrowIMException(-16, (m_path + u": a column does not lie on word boundaries").c_str());
    CFile* file = column.source == SColumn::kScratch ? m_scratch.get() : m_file.get();
    if (!file) ThrowIMException(-16);
    std::vector<BYTE> bytes(static_cast<std::size_t>(column.length));
    if (!bytes.empty()) ReadAt(*file, column.offset, bytes.data(), bytes.size());
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadUInt32(bytes.data() + 4 * i);
    return words;
}

// Brings a block into the ring before its columns are decoded. Slots are reused in turn, so the
// block that entered first leaves first, however recently it was used. The old block is parked
// before its slot is overwritten, so an exception there leaves the slot as it was.
CPackedRecordSet::SBlock& CPackedRecordSet::Touch(std::uint32_t block) {
    SBlock& b = m_blocks[block];
    if (b.inRing) return b;
    const std::int64_t e = m_ring[m_ringPos];
    if (e >= 0) Park(static_cast<std::uint32_t>(e));
    m_ring[m_ringPos] = block;
    b.inRing = true;
    m_ringPos = (m_ringPos + 1) % kRingSize;
    return b;
}

// Moves a block's held columns to the end of the scratch file and frees their memory. Columns that
// were not held stay where they are. A block parked again gets new space, so the scratch file only
// grows until the set is closed.
void CPackedRecordSet::Park(std::uint32_t block) {
    SBlock& b = m_blocks[block];
    for (std::size_t j = 0; j < b.fields.size(); ++j) {
        SColumn& c = b.fields[j];
        if (!c.held) continue;
        if (!c.encodedValid) Encode(c, m_fields[j], b.count);
        m_scratch->Seek(static_cast<LONGLONG>(m_scratchEnd), CFile::begin);
        std::vector<BYTE> bytes(4 * c.encoded.size());
        for (std::size_t i = 0; i < c.encoded.size(); ++i) StoreUInt32(bytes.data() + 4 * i, c.encoded[i]);
        if (!bytes.empty()) m_scratch->Write(bytes.data(), static_cast<UINT>(bytes.size()));
        // Replacing the whole column drops its values and encoding and leaves just the place in
        // the scratch file. The next Decode reads it from there.
        c = SColumn::Stored(SColumn::kScratch, m_scratchEnd, bytes.size());
        m_scratchEnd += bytes.size();
    }
    b.inRing = false;
    ++m_parked;
}

// Gives the block a column of default values for each field added since the block was last
// completed, so AddFieldDef need not visit any block. Columns are matched to fields by position,
// so a block with more columns than the set has fields is an error.
void CPackedRecordSet::CompleteColumns(SBlock& block) {
    if (block.fields.size() > m_fields.size()) ThrowIMException(-16);
    while (block.fields.size() < m_fields.size()) {
        SColumn c;
        c.held = true;
        c.values.assign(block.count, m_fields[block.fields.size()].defaultValue);
        block.fields.push_back(std::move(c));
    }
}

// Makes the values of one column available in memory and does nothing if they already are, so
// earlier edits are not overwritten. The block must have been completed first, or the field index
// may lie past its columns.
void CPackedRecordSet::Decode(SBlock& block, std::size_t field) {
    SColumn& c = block.fields[field];
    if (c.held) return;
    const CPackedFieldDef& def = m_fields[field];
    if (def.width != 4) ThrowIMException(-16);
    if (c.source == SColumn::kNone) {
        c.values.assign(block.count, def.defaultValue);
        c.held = true;
        return;
    }
    std::vector<std::uint32_t> words = StoredWords(c);
    CBitStream s(0);
    LoadStream(s, words);
    std::unique_ptr<netcoders::CFieldCoder> decoder = netcoders::CreateFieldCoderByCode(def.code, nullptr);
    decoder->SetStream(&s);
    decoder->Begin();
    // At least 8 bytes, so the 4-byte copy below stays inside the buffer even if the decoder asks
    // for less.
    std::vector<BYTE> value(std::max<std::uint32_t>(8, decoder->GetMaxValueBytes()));
    std::vector<std::int32_t> values(block.count);
    for (std::int32_t& v : values) {
        // Cleared for each record, so bytes the decoder does not write are zero and not left over
        // from the record before.
        std::fill(value.begin(), value.end(), BYTE{0});
        netcoders::CCodedValue coded;
        coded.dest = value.data();
        decoder->Read(coded);
        std::memcpy(&v, value.data(), 4);
    }
    decoder->End();
    // The column changes only after every record has been read, so an exception while decoding
    // leaves it as it was stored. The stored words are kept because Encode takes the coding
    // settings from them.
    c.values = std::move(values);
    c.stored = std::move(words);
    c.held = true;
    c.encodedValid = false;
}

// Turns held values into the words of a packed column. A column that came from a file is coded
// with the settings in its stored words; a column filled with defaults has none, so its coder is
// set up from the field definition.
void CPackedRecordSet::Encode(SColumn& column, const CPackedFieldDef& def, std::uint32_t records) {
    if (column.values.size() != records || def.width != 4) ThrowIMException(-16);
    CBitStream out(0);
    out.OpenMemory(4096, kStreamWords);
    std::unique_ptr<packed::CPackedColumn> coder;
    if (!column.stored.empty()) {
        CBitStream source(0);
        LoadStream(source, column.stored);
        coder = packed::CreatePackedColumn(static_cast<int>(def.code), source, &out);
    } else if (def.code == 1) {
        auto c = std::make_unique<packed::CPackedIntColumn>();
        packed::CIntParams p;
        // A field marked constant gives the coder its default value as a special value of its own;
        // otherwise the default is not passed on.
        p.HasNull = def.constant;
        p.Null = static_cast<std::uint32_t>(def.defaultValue);
        c->Attach(p, &out);
        coder = std::move(c);
    } else if (def.code == 11) {
        auto c = std::make_unique<packed::CPackedRunIntColumn>();
        packed::SRunIntParams p;
        p.keyHasParameter = def.constant;
        p.keyParameter = static_cast<std::uint32_t>(def.defaultValue);
        c->Attach(p, &out);
        coder = std::move(c);
    } else if (def.code == 13) {
        auto c = std::make_unique<packed::CPackedRunDictColumn>();
        packed::SRunDictParams p;
        // Keys here are up to 4 bytes, enough for a whole integer, whereas the codes of the base
        // column use 1.
        p.keyMaxBytes = 4;
        c->Attach(p, &out);
        coder = std::move(c);
    } else {
        AfxThrowNotSupportedException();
    }
    RunPasses(*coder, column.values);
    column.encoded = WordsOf(out);
    column.encodedValid = true;
}

// Adds a field without touching any block; the default value reaches each block through
// CompleteColumns when it is next edited or saved. With reset, an existing field of the same name
// and the same stored properties is kept and all its records are set to the value.
bool CPackedRecordSet::AddFieldDef(CPackedFieldDef def, const VARIANT& defaultValue, int* index, bool reset) {
    try {
        if (def.name.empty() || FieldNameUtf8(def.name).size() > 254)
            ThrowIMException(-16, (m_path + u": a field name has 1 to 254 bytes").c_str());
        if (!HasWidth(def.code)) ThrowIMException(-16, (m_path + u": a field of this code holds no integers").c_str());
        def.width = 4;
        def.defaultValue = IntOf(defaultValue);
        for (std::size_t f = 0; f < m_fields.size(); ++f) {
            const CPackedFieldDef& old = m_fields[f];
            // Names are compared without regard to case, so "Length" and "LENGTH" are the same
            // field.
            if (WideStrCompareNoCase(old.name.c_str(), def.name.c_str()) != 0) continue;
            // The file keeps kind, code, data type and extra bytes of a field.
            if (!reset || old.kind != def.kind || old.code != def.code || old.dataType != def.dataType ||
                old.extra != def.extra)
                ThrowIMException(-16, (m_path + u": a field \"" + def.name + u"\" exists").c_str());
            if (index) *index = static_cast<int>(f);
            // Walks the records in order, so blocks are finished one after another. In a set of
            // more than 100 blocks, earlier ones are parked on the way.
            for (std::uint32_t r = 0; r < m_count; ++r)
                if (!SetValue(static_cast<int>(f), r, defaultValue)) return false;
            return true;
        }
        if (index) *index = static_cast<int>(m_fields.size());
        m_fields.push_back(std::move(def));
    } catch (CException* e) {
        m_error = ExceptionText(e);
        e->Delete();
        return false;
    }
    return true;
}

// Builds the definition and its extra bytes, leaving width and default value at 0 for AddFieldDef
// to fill in. Extra bytes are either a scale or the flag, never both.
bool CPackedRecordSet::MakeFieldDef(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType,
                                    bool flag, bool constant, const double* scale, CPackedFieldDef* def) {
    if (!m_open) return Fail(name + u": the record set is not open");
    *def = CPackedFieldDef{kind, name, code, dataType, {}, 0, 0, constant};
    if (scale) {
        // A scale needs data type 1, a code other than 71 and no flag; it is stored as the 8 bytes
        // of the double. The flag needs a data type other than 1 and is stored as the single byte
        // 2.
        if (dataType != 1 || code == 71 || flag) return Fail(m_path + u": field " + name + u" cannot take a scale");
        def->extra.resize(8);
        decore::StoreUInt64(def->extra.data(), std::bit_cast<std::uint64_t>(*scale));
    } else if (flag) {
        if (dataType == 1 || code == 71) return Fail(m_path + u": field " + name + u" cannot take the flag");
        def->extra = {2};
    }
    return true;
}

bool CPackedRecordSet::AddField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag,
                                bool constant, const VARIANT& defaultValue, int* index) {
    CPackedFieldDef def;
    return MakeFieldDef(kind, name, code, dataType, flag, constant, nullptr, &def) &&
           AddFieldDef(std::move(def), defaultValue, index);
}

bool CPackedRecordSet::AddScaledField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType,
                                      bool flag, bool constant, const VARIANT& defaultValue, double scale, int* index) {
    CPackedFieldDef def;
    return MakeFieldDef(kind, name, code, dataType, flag, constant, &scale, &def) &&
           AddFieldDef(std::move(def), defaultValue, index);
}

// Unlike AddField, accepts a field that is there already if its kind, code, data type and extra
// bytes agree, and then overwrites all its values. Other differences, such as in the constant
// setting, are not compared.
bool CPackedRecordSet::AddOrResetField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType,
                                       bool flag, bool constant, const VARIANT& defaultValue, int* index) {
    CPackedFieldDef def;
    return MakeFieldDef(kind, name, code, dataType, flag, constant, nullptr, &def) &&
           AddFieldDef(std::move(def), defaultValue, index, true);
}

bool CPackedRecordSet::AddOrResetScaledField(BYTE kind, const std::u16string& name, std::uint32_t code,
                                             BYTE dataType, bool flag, bool constant, const VARIANT& defaultValue,
                                             double scale, int* index) {
    CPackedFieldDef def;
    return MakeFieldDef(kind, name, code, dataType, flag, constant, &scale, &def) &&
           AddFieldDef(std::move(def), defaultValue, index, true);
}

// Sets one value in memory; the file changes only with a save. The field and the value are checked
// before the block is touched, so a bad argument does not push another block out of the ring.
bool CPackedRecordSet::SetValue(int field, std::uint32_t record, const VARIANT& value) {
    if (!m_open) return Fail(m_path + u": the record set is not open");
    if (record >= m_count) return Fail(m_path + u": record number out of range");
    try {
        if (field < 0 || static_cast<std::size_t>(field) >= m_fields.size()) ThrowIMException(-16);
        const CPackedFieldDef& def = m_fields[static_cast<std::size_t>(field)];
        if (def.width != 4) ThrowIMException(-16, (m_path + u": field " + def.name + u" holds no integers").c_str());
        const std::int32_t v = IntOf(value);
        // With 4 records a block, record 9 is in block 2 at place 1. The order of the next calls
        // matters: the block enters the ring, gets columns for newer fields, and only then can the
        // field's column be decoded.
        SBlock& b = Touch(record / m_perBlock);
        CompleteColumns(b);
        Decode(b, static_cast<std::size_t>(field));
        SColumn& c = b.fields[static_cast<std::size_t>(field)];
        c.values[record % m_perBlock] = v;
        // Any earlier encoding no longer matches the values, so the next save or parking must
        // encode the column again.
        c.encodedValid = false;
    } catch (CException* e) {
        m_error = ExceptionText(e);
        e->Delete();
        return false;
    }
    return true;
}

}  // namespace netbuild
