/*
 * Builds an index file in one pass over sorted entries, seeking back to fill in positions that
 * were not yet known when their slots were written. m_state admits the sections in order;
 * BeginBlock, AddEntry and EndBlock gather one block in m_block, while block positions and high
 * keys collect in vectors that WritePointers stores at the end. Bytes pass through m_out to a
 * temporary file that Close renames over the target. A failed writing step runs Abort, which
 * resets the object, so work must start again at Open.
 */
#include "engine/Bixx/ixx/IxxFileWriter.h"

#include <cstdio>
#include <cstring>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/win32/files.h"
#include "platform/win32/guid.h"

namespace kvo2x0ixx {

namespace {
const char kSource[] = "Bixx/IxxFileWriter";

// Bytes that hold v: 1 below 256, 2 below 65536, ... up to 8.
std::uint64_t BytesFor(std::uint64_t v) {
    // The b < 8 test comes first because a shift by 64 would be undefined. For 65536 the shifts by
    // 8 and 16 leave bits and the shift by 24 leaves none, so the result is 3.
    std::uint64_t b = 1;
    while (b < 8 && (v >> (8 * b)) != 0) ++b;
    return b;
}

// Takes over the reference its pointer already carries, without AddRef, and releases it on scope
// exit, also when Compress leaves by an exception.
template <class T>
struct Ref {
    T* p;
    explicit Ref(T* q) : p(q) {}
    ~Ref() {
        if (p) p->Release();
    }
};
}  // namespace

CIxxFileWriter::CIxxFileWriter() { Reset(); }

CIxxFileWriter::~CIxxFileWriter() {
    // A writer destroyed before Close gives up its file even if the pointers were written; the
    // target changes only through the rename in Close.
    if (m_opened) Abort();
    if (m_compressor != nullptr) m_compressor->Release();
}

// Flags, options, key mask, block count and compressor survive a reset, so a reused writer keeps
// them until they are set again. The GUIDs and the code page do not: the index gets a fresh GUID,
// the table GUID becomes zero.
void CIxxFileWriter::Reset() {
    m_opened = m_failed = false;
    m_state = kNew;
    m_tableGuid = GUID{};
    std::memset(&m_reserved, 0xFF, sizeof m_reserved);
    m_indexGuid = win32::NewGuid();
    m_codePage = 0;
    m_blockStarts.clear();
    m_highKeys.clear();
    m_block = Block{};
}

// The caller passes its own __LINE__, so the error names the place that found it. Abort runs
// before the throw, so the object is already reset when the exception arrives.
void CIxxFileWriter::Fail(int line, const char* message) {
    Abort();
    decore::ThrowMessage(decore::SourcePosition(kSource, line), message);
}

void CIxxFileWriter::Open(const WCHAR* path) {
    // Thrown directly rather than through Fail, which would abort and delete the file still being
    // written.
    if (m_opened) decore::ThrowMessage(decore::SourcePosition(kSource, __LINE__), "IxxWriter error: Writer not closed");
    m_target = path != nullptr ? path : u"";
    const std::size_t cut = m_target.find_last_of(u"\\/:");
    // Keeps the separator, so "C:\a\b.ixx" gives "C:\a\" and a bare file name gives an empty
    // folder. The temporary file thus shares the target's folder, and the final rename needs no
    // copy between volumes.
    const std::u16string folder = cut == std::u16string::npos ? std::u16string() : m_target.substr(0, cut + 1);
    const GUID g = win32::NewGuid();
    char name[40];
    std::snprintf(name, sizeof name, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    m_tempPath = folder;
    for (const char* c = name; *c != 0; ++c) m_tempPath += static_cast<char16_t>(*c);
    m_tempPath += u".ixx";
    // An existing target is held against other writers; a missing one is
    // not created, so that nothing passes for an index before Close.
    if (GetFileAttributesW(m_target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // Without FILE_SHARE_WRITE the open fails if another handle has write access, and it
        // blocks new writers while held. Readers are still admitted.
        m_lock = CreateFileW(m_target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_lock == INVALID_HANDLE_VALUE) Fail(__LINE__, "IxxWriter error: IXX file is locked");
    }
    if (!m_out.Create(m_tempPath)) Fail(__LINE__, "IxxWriter error: can't create IXX file");
    // With -1 here, the first block accepted by BeginBlock has to be number 0.
    m_lastBlock = -1;
    m_opened = true;
}

void CIxxFileWriter::SetFlags(std::uint32_t flags, std::uint32_t options) {
    m_flags = flags;
    m_options = options;
    // Keys are cut with this mask before they are compared or stored, so keys that differ only in
    // dropped bits count as one.
    m_mask = StoredKeyMask(flags);
    if (m_compressor != nullptr) m_compressor->Release();
    // Created even without kCompressed, because option bit 0 lets WriteValueList measure a
    // compressed size for uncompressed files too.
    m_compressor = kvodb_utils::CreateCdfCompressor((flags & kValues64) != 0 ? kNL64Kind : kNL32Kind, nullptr);
}

void CIxxFileWriter::WritePrefix() {
    if (m_state != kNew) Fail(__LINE__, "IxxWriter error: Section order is out of lane (Prefix)");
    try {
        m_out.Seek(0);
        m_out.Dword(kIxxMagic);
        m_out.Dword(kIxxVersion);
        m_out.Guid(m_indexGuid);
        m_out.Dword(m_codePage);
        // The fields before it take 4 + 4 + 16 + 4 bytes, so the slot lies at 28. It stays zero
        // until WritePointers fills in the directory position.
        m_slotPos = m_out.Position();
        const std::uint8_t zeros[kSlotBytes] = {};
        m_out.Bytes(zeros, kSlotBytes);
        m_out.Flush();
    } catch (...) {
        Abort();
        throw;
    }
    m_state = kPrefix;
}

void CIxxFileWriter::WriteHeader(IEncoder* encoder, ICracker* cracker) {
    if (m_state != kPrefix) Fail(__LINE__, "IxxWriter error: Section order is out of lane (Header)");
    try {
        m_headerPos = m_out.Position();
        m_out.Guid(m_tableGuid);
        m_out.Guid(m_reserved);
        if (encoder != nullptr) {
            // The encoder must know the code page before it writes its own block.
            encoder->SetCodePage(m_codePage);
            encoder->Write(&m_out);
        }
        if (cracker != nullptr) cracker->Write(&m_out);
        m_out.Vluint7(m_flags);
        m_out.Vluint7(m_blockCount);
        m_state = kHeaderBusy;
        m_blockStarts.assign(m_blockCount, 0);
        // Sized here because BeginBlock stores by block number. With a block count of 0 both stay
        // empty, and WritePointers may follow the header directly.
        m_highKeys.assign(m_blockCount, 0);
        m_dataPos = m_out.Position();
        m_out.Flush();
    } catch (const std::bad_alloc&) {
        Fail(__LINE__, "IxxWriter error: Memory allocation error (Header section)");
    } catch (...) {
        Abort();
        throw;
    }
    m_state = kHeaderDone;
}

// Opens block e.block and seeds it with the entry's key and value. Block numbers must rise by one
// without gaps; a block still open is ended first.
void CIxxFileWriter::BeginBlock(const IxxEntry& e) {
    if (m_state != kHeaderDone) Fail(__LINE__, "IxxWriter error: Section order is out of lane (Data)");
    if (e.block >= m_blockCount) Fail(__LINE__, "IxxWriter error: wrong High Key Block number");
    if (static_cast<std::int64_t>(e.block) != m_lastBlock + 1) Fail(__LINE__, "IxxWriter error: High Key Block(s) missed");
    try {
        m_lastBlock = e.block;
        if (m_block.open) EndBlock();
        Block& b = m_block;
        b = Block{};
        b.open = true;
        b.number = e.block;
        b.start = m_out.Position();
        m_highKeys[e.block] = e.high & m_mask;
        m_blockStarts[e.block] = b.start;
        // The key count precedes the keys in the file, so the caller must know the number of
        // distinct masked low keys in the block beforehand.
        m_out.Vluint7(e.keyCount);
        // Ten bytes are five 15-bit groups, 75 bits, enough for any 64-bit distance that EndBlock
        // puts here.
        b.slot = m_out.Position();
        const std::uint8_t zeros[kSlotBytes] = {};
        m_out.Bytes(zeros, kSlotBytes);
        b.valuesStart = m_out.Position();
        b.high = e.high & m_mask;
        b.current = e.low & m_mask;
        b.lastValue = e.value;
        b.keys.push_back(b.current);
        b.pending.push_back(e.value);
        b.count = 1;
    } catch (...) {
        Abort();
        throw;
    }
}

// Adds the entry to the open block, or ends the block and returns false when the masked high key
// changes; that entry has not been stored. Passing the entry that BeginBlock just took is
// harmless: its key and value equal the current ones, so nothing is added twice.
bool CIxxFileWriter::AddEntry(const IxxEntry& e) {
    if (m_state != kHeaderDone) Fail(__LINE__, "IxxWriter error: Section order is out of lane (Data)");
    if (e.block >= m_blockCount) Fail(__LINE__, "IxxWriter error: wrong High Key Block number");
    Block& b = m_block;
    // Tested before the block number, so the first entry of the next block yields false instead of
    // the "missed" error.
    if (b.open && (e.high & m_mask) != b.high) {
        EndBlock();
        return false;
    }
    if (static_cast<std::int64_t>(e.block) != m_lastBlock || !b.open)
        Fail(__LINE__, "IxxWriter error: High Key Block(s) missed");
    const std::uint64_t low = e.low & m_mask;
    try {
        // A new low key closes the count of the previous one. With per-key lists, entries (5,1),
        // (5,2), (9,4) reach key 9 with pending {1,2}: count 2 is stored, that list is written,
        // and pending becomes {4}. Without them, pending keeps growing into one list for the whole
        // block.
        if (low != b.current) {
            b.keys.push_back(low);
            b.current = low;
            b.counts.push_back(b.count);
            b.count = 0;
            if ((m_flags & kPerKeyLists) != 0) {
                b.offsets.push_back(m_out.Position() - b.start);
                WriteValueList(b.pending);
                b.pending.clear();
            }
            b.lastValue = e.value;
            b.pending.push_back(e.value);
            // Only a repeat directly after its equal is dropped, which is why values must arrive
            // sorted within a key.
            ++b.count;
        } else if (e.value != b.lastValue) {
            b.lastValue = e.value;
            b.pending.push_back(e.value);
            ++b.count;
        }
    } catch (...) {
        Abort();
        throw;
    }
    return true;
}

// Writes the last pending list, then the key, count and offset arrays and the block directory.
// Without an open block it does nothing, so calling it after AddEntry returned false is allowed.
void CIxxFileWriter::EndBlock() {
    Block& b = m_block;
    if (!b.open) return;
    try {
        // AddEntry records a key only when the next one arrives, so the last key's offset, list
        // and count are still due here.
        b.offsets.push_back(m_out.Position() - b.start);
        WriteValueList(b.pending);
        b.counts.push_back(b.count);
        b.keysPos = m_out.Position();
        WriteKeyArray(b.keys);
        b.countsPos = m_out.Position();
        WriteWordArray(b.counts);
        const bool perKey = (m_flags & kPerKeyLists) != 0;
        if (perKey) {
            b.offsetsPos = m_out.Position();
            WriteWordArray(b.offsets);
        }
        const std::uint64_t dir = m_out.Position();
        m_out.Vluint7(perKey ? 4 : 3);
        m_out.Vluint7(kEntryValues);
        m_out.Vluint15(b.valuesStart - b.start);
        m_out.Vluint7(kEntryKeys);
        m_out.Vluint15(b.keysPos - b.start);
        m_out.Vluint7(kEntryCounts);
        m_out.Vluint15(b.countsPos - b.start);
        if (perKey) {
            m_out.Vluint7(kEntryOffsets);
            m_out.Vluint15(b.offsetsPos - b.start);
        }
        const std::uint64_t end = m_out.Position();
        // The directory position is known only now. The distance goes into the slot reserved by
        // BeginBlock, whose unused bytes stay zero, and output then resumes at the end of the
        // block.
        m_out.Seek(b.slot);
        m_out.Vluint15(dir - b.start);
        m_out.Seek(end);
    } catch (...) {
        Abort();
        throw;
    }
    b = Block{};
}

std::uint32_t CIxxFileWriter::Compress(const std::vector<std::uint64_t>& values, bool write) {
    // An empty list has no image, so empty arrays take no bytes in the file.
    if (values.empty()) return 0;
    if (m_compressor == nullptr) decore::ThrowMessage(decore::SourcePosition(kSource, __LINE__), "writing file failed");
    Ref<kvodb_utils::CdfBufStream> stream(kvodb_utils::CdfBufStream::Create(false));
    if (stream.p == nullptr) throw std::bad_alloc();
    const int n = static_cast<int>(values.size());
    if ((m_flags & kValues64) != 0) {
        std::vector<std::int64_t> v(values.begin(), values.end());
        Ref<kvodb_utils::CTypeAccessor<std::int64_t>> a(kvodb_utils::CreateInt64Accessor(v.data(), n));
        m_compressor->Compress(a.p, false, stream.p);
    } else {
        std::vector<int> v(values.size());
        // Without kValues64 the compressor takes 32-bit values; StoredKeyMask has already cut
        // compressed keys to that width.
        for (std::size_t i = 0; i < values.size(); ++i) v[i] = static_cast<int>(static_cast<std::uint32_t>(values[i]));
        Ref<kvodb_utils::CTypeAccessor<int>> a(kvodb_utils::CreateIntAccessor(v.data(), n));
        m_compressor->Compress(a.p, false, stream.p);
    }
    stream.p->Finish();
    const std::uint32_t bytes = static_cast<std::uint32_t>(stream.p->GetLength());
    if (write) m_out.Bytes(stream.p->GetData(), bytes);
    return bytes;
}

void CIxxFileWriter::WriteKeyArray(const std::vector<std::uint64_t>& keys) {
    if ((m_flags & kCompressed) != 0) {
        Compress(keys, true);
        return;
    }
    switch (m_flags & kWidthMask) {
        case kWidth16: for (std::uint64_t k : keys) m_out.Word(static_cast<std::uint16_t>(k)); break;
        case kWidth32: for (std::uint64_t k : keys) m_out.Dword(static_cast<std::uint32_t>(k)); break;
        case kWidth64: for (std::uint64_t k : keys) m_out.Qword(k); break;
        // Reached when both width bits are set, a combination without a meaning in the format.
        default: Fail(__LINE__, "IxxWriter error: Unknown KeySize flags bits");
    }
}

void CIxxFileWriter::WriteWordArray(const std::vector<std::uint64_t>& words) {
    if ((m_flags & kCompressed) != 0) {
        Compress(words, true);
        return;
    }
    for (std::uint64_t w : words) m_out.Dword(static_cast<std::uint32_t>(w));
}

void CIxxFileWriter::WriteValueList(const std::vector<std::uint64_t>& values) {
    // A bitmap holds an ascending list without repeats; the one list of a
    // block without per-key lists is ascending only within each key.
    bool ascending = true;
    for (std::size_t i = 1; i < values.size() && ascending; ++i) ascending = values[i - 1] < values[i];
    if ((m_flags & kKindMarkers) == 0 || values.empty()) {
        if ((m_flags & kKindMarkers) != 0) m_out.Vluint7(kListWords);
        WriteWordArray(values);
        return;
    }
    const std::uint64_t first = values.front(), last = values.back();
    const std::uint64_t range = last - first;
    // The cost is what range, the bitmap's length in bits, must not exceed. With write false,
    // Compress only measures and leaves the file untouched.
    const std::uint64_t cost = (m_options & 1) != 0 ? static_cast<std::uint64_t>(Compress(values, false)) * 8
                                                    : BytesFor(last) * values.size() + 40;
    if (ascending && (range >> 32) == 0 && range <= cost) {
        m_out.Vluint7(kListBitmap);
        m_out.Vluint7(first);
        std::vector<std::uint8_t> bits(static_cast<std::size_t>((range + 7) / 8), 0);
        for (std::size_t i = 1; i < values.size(); ++i) {
            // The first value is stored as a number, so bit 0 means first + 1. For 10, 12, 19 the
            // range is 9, within the cost of 1 * 3 + 40 = 43; two bytes are written, with bit 1 of
            // byte 0 for 12 and bit 0 of byte 1 for 19. A single value needs no bitmap bytes.
            const std::uint64_t bit = values[i] - first - 1;
            bits[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        m_out.Bytes(bits.data(), bits.size());
        return;
    }
    m_out.Vluint7(kListWords);
    WriteWordArray(values);
}

void CIxxFileWriter::WriteDirectoryEntry(std::uint8_t letter, std::uint64_t position) {
    const GUID id = DirectoryId(letter);
    m_out.Guid(id);
    m_out.Vluint15(position);
}

void CIxxFileWriter::WritePointers() {
    // Requires the last block to be both written and ended, since its arrays and directory reach
    // the file in EndBlock.
    if (m_state != kHeaderDone || m_lastBlock + 1 != static_cast<std::int64_t>(m_blockCount) || m_block.open)
        Fail(__LINE__, "IxxWriter error: Section order is out of lane (Pointers)");
    try {
        const std::uint64_t d = m_out.Position();
        WriteKeyArray(m_highKeys);
        const std::uint64_t e = m_out.Position();
        WriteWordArray(m_blockStarts);
        const std::uint64_t dir = m_out.Position();
        m_out.Vluint7(4);
        WriteDirectoryEntry(kDirHeader, m_headerPos);
        WriteDirectoryEntry(kDirData, m_dataPos);
        WriteDirectoryEntry(kDirHighKeys, d);
        WriteDirectoryEntry(kDirPositions, e);
        m_out.Seek(m_slotPos);
        m_out.Vluint15(dir);
        // Needed because closing the output discards what is still buffered.
        m_out.Flush();
    } catch (...) {
        Abort();
        throw;
    }
    m_state = kFinished;
}

void CIxxFileWriter::Close() {
    // An unfinished file is dropped without an exception; the caller sees no error from Close
    // itself.
    if (m_state != kFinished) m_failed = true;
    if (m_state != kFinished || !m_opened || m_failed) {
        Abort();
        return;
    }
    if (m_lock != INVALID_HANDLE_VALUE) CloseHandle(m_lock);
    m_lock = INVALID_HANDLE_VALUE;
    m_out.Close();
    // One rename replaces the target; a failure keeps the old target.
    if (!MoveFileExW(m_tempPath.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The output is already closed, and Abort deletes only while it is open, so the temporary
        // file is removed here.
        DeleteFileW(m_tempPath.c_str());
        Reset();
        decore::ThrowMessage(decore::SourcePosition(kSource, __LINE__), "IxxWriter error: can't replace IXX file");
    }
    Reset();
}

// May run more than once for one error, as when EndBlock fails inside BeginBlock and both handlers
// call it; the later runs find nothing open.
void CIxxFileWriter::Abort() {
    if (m_lock != INVALID_HANDLE_VALUE) CloseHandle(m_lock);
    m_lock = INVALID_HANDLE_VALUE;
    m_block = Block{};
    m_failed = true;
    m_opened = false;
    // If Create failed because the name was taken, the output is not open and the existing file is
    // not deleted.
    if (m_out.IsOpen()) {
        m_out.Close();
        DeleteFileW(m_tempPath.c_str());
    }
    Reset();
}

}  // namespace kvo2x0ixx
