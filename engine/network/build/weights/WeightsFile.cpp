/*
 * Stores weight records as fixed 64-byte slots behind a 40-byte header, so a record's number alone
 * gives its place in the file. EncodeWeightRecord and DecodeWeightRecord define the byte layout
 * that both classes rely on. CWeightsFile reports failures as false and works in two modes:
 * read-only files go through a window in memory, writable ones go straight to the file.
 * CWeightsBlockReader raises exceptions instead and turns whole blocks into oriented, integer
 * attributes, keeping one block at a time.
 */
#include "engine/network/build/weights/WeightsFile.h"

#include <algorithm>
#include <cmath>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

using namespace decore;

constexpr std::uint32_t kWindow = 10000;

// Scales, rounds halves up and clamps to 1 .. 4294967295. With scale 10, 12.34 gives 123.9 and so
// 123, while 0.04 gives 0.9, truncated to 0 and raised to 1, so a length or time does not come out
// as zero. The range is tested on the double because converting a value too large for the integer
// type is undefined.
std::uint32_t Rounded(double v, double scale) {
    const double t = std::trunc(v * scale + 0.5);
    const std::uint32_t r = t <= 0 ? 0 : t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
    return r == 0 ? 1 : r;
}

}  // namespace

// Each field is stored at a fixed offset, independent of the padding of SWeightRecord. Bytes 60-63
// have no field and are left zero. An offset changed here must change in DecodeWeightRecord too,
// and bytes 52-55 are also written directly by ComputeStaticValencies.
void EncodeWeightRecord(const SWeightRecord& r, BYTE* p) {
    std::fill(p, p + kWeightRecordBytes, BYTE{0});
    StoreDouble(p, r.length);
    StoreDouble(p + 8, r.time);
    StoreUInt32(p + 16, r.objectId);
    StoreInt32(p + 20, r.x1);
    StoreInt32(p + 24, r.y1);
    StoreInt32(p + 28, r.x2);
    StoreInt32(p + 32, r.y2);
    StoreUInt32(p + 36, r.roadClass);
    StoreUInt32(p + 40, r.edgeValue);
    p[44] = r.dataState;
    p[45] = r.flags;
    p[46] = r.sector1;
    p[47] = r.sector2;
    StoreUInt16(p + 48, r.azimuth1);
    StoreUInt16(p + 50, r.azimuth2);
    StoreUInt16(p + 52, r.valency1);
    StoreUInt16(p + 54, r.valency2);
    StoreUInt16(p + 56, r.timeZone);
    p[58] = r.timeDomains;
    p[59] = r.flagByte;
}

// Bytes 60-63 are not read, so decoding a record and encoding it again sets them to zero.
SWeightRecord DecodeWeightRecord(const BYTE* p) {
    SWeightRecord r;
    r.length = LoadDouble(p);
    r.time = LoadDouble(p + 8);
    r.objectId = LoadUInt32(p + 16);
    r.x1 = LoadInt32(p + 20);
    r.y1 = LoadInt32(p + 24);
    r.x2 = LoadInt32(p + 28);
    r.y2 = LoadInt32(p + 32);
    r.roadClass = LoadUInt32(p + 36);
    r.edgeValue = LoadUInt32(p + 40);
    r.dataState = p[44];
    r.flags = p[45];
    r.sector1 = p[46];
    r.sector2 = p[47];
    r.azimuth1 = LoadUInt16(p + 48);
    r.azimuth2 = LoadUInt16(p + 50);
    r.valency1 = LoadUInt16(p + 52);
    r.valency2 = LoadUInt16(p + 54);
    r.timeZone = LoadUInt16(p + 56);
    r.timeDomains = p[58];
    r.flagByte = p[59];
    return r;
}

// ---- CWeightsFile --------------------------------------------------------------

CWeightsFile::CWeightsFile() = default;
CWeightsFile::~CWeightsFile() { Close(); }

// Writes the header from the members and leaves the position at byte 40, directly at record 0;
// Create relies on that for its blank records. File exceptions pass to the caller, which must have
// a file open.
void CWeightsFile::WriteHeader() {
    BYTE h[kWeightsHeaderBytes];
    StoreUInt32(h, kWeightsTag);
    StoreUInt32(h + 4, m_version);
    StoreUInt32(h + 8, m_count);
    StoreUInt32(h + 12, m_word3);
    for (int i = 0; i < 3; ++i) StoreDouble(h + 16 + 8 * i, m_values[i]);
    m_file->SeekToBegin();
    m_file->Write(h, kWeightsHeaderBytes);
}

// The header already promises all the records before they are written. With a count of 10000 the
// blanks go out in batches of 4096, 4096 and 1808; a count of 0 leaves just the header.
bool CWeightsFile::Create(const std::u16string& path, std::uint32_t count, double v1, double v2, double v3) {
    Close();
    m_version = 0x01000000;
    m_count = count;
    m_word3 = 6;
    m_values[0] = v1;
    m_values[1] = v2;
    m_values[2] = v3;
    try {
        auto file = std::make_unique<CFile>();
        CFileException error;
        if (!file->Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary, &error)) return false;
        m_file = std::move(file);
        // A new file is writable, so reads must bypass the window, which would not see later
        // writes.
        m_cached = false;
        WriteHeader();
        // Blank records, a batch at a time.
        BYTE blank[kWeightRecordBytes];
        EncodeWeightRecord(SWeightRecord{}, blank);
        std::vector<BYTE> batch(std::size_t{kWeightRecordBytes} * 4096);
        for (std::size_t i = 0; i < 4096; ++i) std::copy(blank, blank + kWeightRecordBytes, batch.begin() + static_cast<std::ptrdiff_t>(i * kWeightRecordBytes));
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t n = std::min<std::uint32_t>(4096, count - done);
            m_file->Write(batch.data(), n * kWeightRecordBytes);
            done += n;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The file moves into m_file after the tag has been accepted, so a failed open leaves the object
// closed. The record count is taken from the header as it stands, without a look at the file
// length.
bool CWeightsFile::Open(const std::u16string& path, bool write) {
    Close();
    try {
        auto file = std::make_unique<CFile>();
        CFileException error;
        const UINT flags = (write ? CFile::modeReadWrite : CFile::modeRead | CFile::shareDenyWrite) | CFile::typeBinary;
        if (!file->Open(path.c_str(), flags, &error)) return false;
        BYTE h[kWeightsHeaderBytes];
        if (file->Read(h, kWeightsHeaderBytes) != kWeightsHeaderBytes || LoadUInt32(h) != kWeightsTag) return false;
        m_version = LoadUInt32(h + 4);
        m_count = LoadUInt32(h + 8);
        m_word3 = LoadUInt32(h + 12);
        for (int i = 0; i < 3; ++i) m_values[i] = LoadDouble(h + 16 + 8 * i);
        m_file = std::move(file);
        // The window is used for read-only files, where writers are denied and the records in
        // memory cannot go stale.
        m_cached = !write;
        m_loaded = false;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CWeightsFile::OpenRead(const std::u16string& path) { return Open(path, false); }
bool CWeightsFile::OpenReadWrite(const std::u16string& path) { return Open(path, true); }

// Lets no class-library exception out, since the destructor calls it too. The record count and
// header values keep their last state after closing; the window is marked empty, because its
// records belong to the old file.
void CWeightsFile::Close() {
    if (m_file) {
        try {
            m_file->Close();
        } catch (CException* e) {
            e->Delete();
            m_file->Abort();
        }
    }
    m_file.reset();
    m_loaded = false;
    m_windowStart = m_windowCount = 0;
}

// Without the window, an index past the end shows up as a short read and gives false. With it, the
// index is tested against the window after loading.
bool CWeightsFile::ReadRecord(std::uint32_t index, BYTE* out) {
    if (!m_file) return false;
    try {
        if (!m_cached) {
            m_file->Seek(static_cast<LONGLONG>(Offset(index)), CFile::begin);
            return m_file->Read(out, kWeightRecordBytes) == kWeightRecordBytes;
        }
        if (!m_loaded || index < m_windowStart || index >= m_windowStart + m_windowCount) {
            std::uint32_t start = index;
            // Near the end the window slides back so that it stays full. With 25000 records, index
            // 12000 loads 12000 .. 21999, but index 18000 loads 15000 .. 24999. A file of 3000
            // records is loaded whole from 0. The sum is taken in 64 bits so that a large index
            // cannot wrap.
            if (std::uint64_t{index} + kWindow > m_count) start = m_count > kWindow ? m_count - kWindow : 0;
            const std::uint32_t n = std::min(kWindow, m_count - std::min(start, m_count));
            m_window.resize(std::size_t{n} * kWeightRecordBytes);
            m_file->Seek(static_cast<LONGLONG>(Offset(start)), CFile::begin);
            if (n > 0 && m_file->Read(m_window.data(), static_cast<UINT>(m_window.size())) != m_window.size()) return false;
            m_windowStart = start;
            m_windowCount = n;
            m_loaded = true;
        }
        // An index at or past the record count is still outside the window just loaded, and so is
        // any index in an empty file.
        if (index < m_windowStart || index >= m_windowStart + m_windowCount) return false;
        const BYTE* at = m_window.data() + std::size_t{index - m_windowStart} * kWeightRecordBytes;
        std::copy(at, at + kWeightRecordBytes, out);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Overwrites a slot in place; neither the record count nor the header changes, and the index is
// not compared with the count.
bool CWeightsFile::WriteRecord(std::uint32_t index, const BYTE* in) {
    if (!m_file) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(Offset(index)), CFile::begin);
        m_file->Write(in, kWeightRecordBytes);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CWeightsFile::ReadRecords(std::uint32_t first, std::uint32_t n, BYTE* out) {
    // Written as a subtraction because first + n could wrap; first is tested beforehand, so
    // m_count - first cannot.
    if (!m_file || first > m_count || n > m_count - first) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(Offset(first)), CFile::begin);
        for (std::uint32_t done = 0; done < n;) {
            // A piece is at most 1048576 records, or 64 MiB. The byte count is a 32-bit product,
            // which would wrap to 0 at 67108864 records if they were read in one go.
            const std::uint32_t piece = std::min<std::uint32_t>(n - done, 1u << 20);
            if (m_file->Read(out + std::size_t{done} * kWeightRecordBytes, piece * kWeightRecordBytes) !=
                piece * kWeightRecordBytes)
                return false;
            done += piece;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CWeightsFile::WriteRecords(std::uint32_t first, std::uint32_t n, const BYTE* in) {
    if (!m_file) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(Offset(first)), CFile::begin);
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t piece = std::min<std::uint32_t>(n - done, 1u << 20);
            m_file->Write(in + std::size_t{done} * kWeightRecordBytes, piece * kWeightRecordBytes);
            done += piece;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The record goes to the physical end of the file, so it becomes record number m_count if the file
// holds exactly the records its header counts. The header follows the record, so the count on disk
// does not run ahead of the data.
bool CWeightsFile::AppendRecord(const BYTE* in) {
    if (!m_file) return false;
    try {
        m_file->SeekToEnd();
        m_file->Write(in, kWeightRecordBytes);
        ++m_count;
        WriteHeader();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CWeightsFile::AppendRecords(const BYTE* in, std::uint32_t n) {
    // The new total must still fit the 32-bit count in the header.
    if (!m_file || n > 0xFFFFFFFFu - m_count) return false;
    if (n == 0) return true;
    try {
        m_file->SeekToEnd();
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t piece = std::min<std::uint32_t>(n - done, 1u << 20);
            m_file->Write(in + std::size_t{done} * kWeightRecordBytes, piece * kWeightRecordBytes);
            done += piece;
        }
        m_count += n;
        WriteHeader();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CWeightsFile::ReadRecord(std::uint32_t index, SWeightRecord& out) {
    BYTE b[kWeightRecordBytes];
    if (!ReadRecord(index, b)) return false;
    out = DecodeWeightRecord(b);
    return true;
}

bool CWeightsFile::WriteRecord(std::uint32_t index, const SWeightRecord& in) {
    BYTE b[kWeightRecordBytes];
    EncodeWeightRecord(in, b);
    return WriteRecord(index, b);
}

// ---- CWeightsBlockReader -------------------------------------------------------

CWeightsBlockReader::CWeightsBlockReader() = default;

// Does not call Close, which lets a failed close raise its exception; here that exception must be
// caught, as it may not leave a destructor.
CWeightsBlockReader::~CWeightsBlockReader() {
    if (!m_file) return;
    try {
        m_file->Close();
    } catch (CException* e) {
        e->Delete();
        m_file->Abort();
    }
}

// Sets the block size back to 1000, so SetBlockSize has to come after this call. The scales and
// turn types are not touched.
void CWeightsBlockReader::Open(const std::u16string& path) {
    Close();
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &error))
        AfxThrowFileException(CFileException::fileNotFound, -1, path.c_str());
    BYTE h[kWeightsHeaderBytes];
    if (file->Read(h, kWeightsHeaderBytes) != kWeightsHeaderBytes || LoadUInt32(h) != kWeightsTag)
        AfxThrowFileException(CFileException::generic, -1, path.c_str());
    m_count = LoadUInt32(h + 8);
    m_file = std::move(file);
    m_open = true;
    m_blockSize = 1000;
    m_block = -1;
}

// Spreads the sparse entries into an array with one element per record, so GetBlock can look them
// up by number. Entries beyond the record count are dropped, and for a repeated record the last
// one counts.
void CWeightsBlockReader::OpenWithTurns(const std::u16string& path, const std::u16string& turnParticipationPath) {
    Open(path);
    CTurnParticipationMap map;
    if (!map.Load(turnParticipationPath)) ThrowIMException(-16);
    std::vector<std::uint8_t> types(m_count, 0);
    for (const STurnParticipation& e : map.Entries())
        if (e.record < m_count) types[e.record] = e.bits;
    m_turns = std::move(types);
}

void CWeightsBlockReader::Close() {
    if (m_file) m_file->Close();
    m_file.reset();
    m_open = false;
    m_block = -1;
    m_records.clear();
}

// Splits a record number for GetBlock and GetRecord: with blocks of 1000, record 2345 is index 345
// of block 2. The outputs are left alone when the result is false.
bool CWeightsBlockReader::Locate(std::uint32_t record, std::uint32_t* block, std::uint32_t* index) const {
    if (record >= m_count) return false;
    *block = record / m_blockSize;
    *index = record % m_blockSize;
    return true;
}

// The reference is to the reader's single block and its contents change when another block is
// loaded. With 2500 records in blocks of 1000, block 2 has 500 entries and block 3 is empty. If
// reading fails, the block held before remains current.
const std::vector<SWeightAttributes>& CWeightsBlockReader::GetBlock(std::uint32_t block) {
    // A block in memory is returned as it was decoded, so block size, scales and turn types have
    // to be set before it is first asked for.
    if (static_cast<std::int64_t>(block) == m_block) return m_records;
    if (!m_file) AfxThrowPlainException();
    const std::uint64_t first = std::uint64_t{block} * m_blockSize;
    const std::uint32_t n =
        first >= m_count ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(m_blockSize, m_count - first));
    std::vector<BYTE> bytes(std::size_t{n} * kWeightRecordBytes);
    m_file->Seek(static_cast<LONGLONG>(kWeightsHeaderBytes + first * kWeightRecordBytes), CFile::begin);
    if (n > 0 && m_file->Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        AfxThrowFileException(CFileException::endOfFile);
    m_records.assign(n, SWeightAttributes{});
    for (std::uint32_t k = 0; k < n; ++k) {
        const SWeightRecord r = DecodeWeightRecord(bytes.data() + std::size_t{k} * kWeightRecordBytes);
        SWeightAttributes& a = m_records[k];
        // Bit 2 decides the orientation of all paired fields together. Flags 6 give direction 1
        // and edge code 2 with the start taken from x1, y1; flags 1 give direction 0 and edge code
        // 1 with the start taken from x2, y2. Swapping some pairs but not others would mix the two
        // ends.
        const bool stored = (r.flags & 4) != 0;
        a.direction = stored ? 1 : 0;
        a.edgeCode = r.flags & 3;
        a.edgeValue = r.edgeValue;
        a.sectorStart = stored ? r.sector1 : r.sector2;
        a.sectorEnd = stored ? r.sector2 : r.sector1;
        a.azimuthStart = stored ? r.azimuth1 : r.azimuth2;
        a.azimuthEnd = stored ? r.azimuth2 : r.azimuth1;
        const std::uint64_t number = first + k;
        a.turnParticipation = number < m_turns.size() ? m_turns[static_cast<std::size_t>(number)] : 0;
        a.length = Rounded(r.length, m_lengthScale);
        a.roadClass = r.roadClass;
        a.time = Rounded(r.time, m_timeScale);
        a.xStart = stored ? r.x1 : r.x2;
        a.yStart = stored ? r.y1 : r.y2;
        a.xEnd = stored ? r.x2 : r.x1;
        a.yEnd = stored ? r.y2 : r.y1;
        a.valencyStart = stored ? r.valency1 : r.valency2;
        a.valencyEnd = stored ? r.valency2 : r.valency1;
    }
    m_block = block;
    return m_records;
}

// The index counts within the current block, not within the file, so GetBlock must have loaded the
// block first.
void CWeightsBlockReader::GetRecord(std::uint32_t index, SWeightAttributes& out) const {
    if (m_block < 0 || index >= m_records.size()) AfxThrowPlainException();
    out = m_records[index];
}

}  // namespace netbuild
