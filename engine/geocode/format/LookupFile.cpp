/*
 * Writes and reads the sections of a lookup-index file as a stream of bits. The writer sends bits
 * through a CBitStream into CWriterWords, which moves older blocks to a temporary stream, and
 * counts them in m_bits; finishing pads, flushes, detaches, collects the bytes and then applies
 * the patches. The reader keeps its own bit position and checks positions and counts against the
 * file length, with failures raised through Fail. ReadLookupFile goes from the header to the
 * directory and from there to the sections; the fields section comes before the alias and
 * conversion maps, because its field counts size them.
 */
#include "engine/geocode/format/LookupFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "engine/core/io/Coding.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/geocode/streams/ByteStreams.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace geocode {

const GUID kIndexHeaderSection = {0xBBE04653, 0x49EE, 0x4530, {0xB6, 0x0E, 0xEE, 0x5D, 0x62, 0x4D, 0x43, 0x9D}};
const GUID kFieldsSection = {0x13237720, 0xE825, 0x4A09, {0xBD, 0x9C, 0xDD, 0xA3, 0xF5, 0x82, 0x4F, 0x8C}};
const GUID kAliasMapsSection = {0xE6392375, 0xE7F1, 0x40BF, {0xBE, 0x04, 0xDE, 0xDF, 0xD9, 0xE9, 0x42, 0x9A}};
const GUID kDiacriticMapSection = {0xBB8E8011, 0xD904, 0x46A6, {0x9D, 0x25, 0xB0, 0xFF, 0xAF, 0x64, 0x03, 0x92}};
const GUID kConversionMapsSection = {0x0234C90C, 0x08E4, 0x4678, {0xA5, 0xEE, 0x6D, 0x38, 0x4C, 0xBC, 0xAF, 0xC6}};

namespace {
constexpr std::uint32_t kGrowBytes = 1 << 16;
constexpr std::uint32_t kWords = 1024;
// Smallest coded sizes, in bits, used to bound counts by the file.
constexpr std::uint64_t kMinVU5 = 6;
// A number coded by VU has at least one group and one continuation bit, hence 5 + 1 and 8 + 1
// bits.
constexpr std::uint64_t kMinVU8 = 9;
constexpr std::uint64_t kDiacriticPairs = 65536;
}  // namespace

// The three integer parts go lowest byte first and Data4 as it stands: Data1 = 0x12345678 starts
// with 78 56 34 12. The directory uses these bytes as its key, so the layout also decides the
// order in which its entries are written.
CGuidBytes GuidBytes(const GUID& g) {
    CGuidBytes b{};
    for (int i = 0; i < 4; ++i) b.bytes[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b.bytes[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b.bytes[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
    std::memcpy(b.bytes + 8, g.Data4, 8);
    return b;
}

// The exact inverse of GuidBytes; the parts are put together with OR, so g has to start at zero.
GUID GuidFromBytes(const CGuidBytes& b) {
    GUID g{};
    for (int i = 0; i < 4; ++i) g.Data1 |= static_cast<std::uint32_t>(b.bytes[i]) << (8 * i);
    g.Data2 = static_cast<std::uint16_t>(b.bytes[4] | (b.bytes[5] << 8));
    g.Data3 = static_cast<std::uint16_t>(b.bytes[6] | (b.bytes[7] << 8));
    std::memcpy(g.Data4, b.bytes + 8, 8);
    return g;
}

std::string GuidText(const GUID& g) {
    char s[40];
    // The text takes 38 characters and a terminator, which fits the buffer of 40.
    std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}

// ---- writer ----

// The words of a writer: a buffer of kBufferWords, and the words already
// written out of it in blocks of kBlockWords. All but the last kHeldBlocks
// blocks go to a temporary store (made when a file first grows past them),
// so a writer holds little more than those whatever the file's size. A
// writer of a few words (a block built apart) needs no block.
class CWriterWords final : public CWordBuffer {
public:
    // A block is 16384 words or 64 KiB, so the two held blocks take 128 KiB.
    static constexpr std::size_t kBlockWords = 1 << 14, kHeldBlocks = 2;
    static constexpr std::uint32_t kBufferWords = 256;

    CWriterWords() { SetSize(kBufferWords); }
    // A word already written out is taken back when the stream reopens it
    // (never as far back as the stored blocks).
    void StepBack(std::uint32_t n) override {
        // Words still in the buffer are dropped by moving the index; the blocks are not touched.
        if (n <= m_index) {
            m_index -= n;
            return;
        }
        const std::uint64_t back = n - m_index;
        if (back > m_written) CWordBuffer::StepBack(n);
        // Stored blocks have been released from memory and cannot be reopened, so the new end must
        // not fall below the first m_stored blocks.
        if (m_written - back < m_stored * kBlockWords)
            throw std::logic_error("a lookup-file writer stepped back into its stored words");
        // With 3 words in the buffer and n = 5, the buffer empties, m_written falls by 2 and
        // m_bufferStart by 8 bytes. Blocks that no longer hold a word are then removed, which
        // keeps the block count equal to m_written / kBlockWords rounded up; WriteOut relies on
        // that when it appends to the last block.
        m_index = 0;
        m_written -= back;
        m_bufferStart -= 4 * back;
        while (m_blocks.size() > (m_written + kBlockWords - 1) / kBlockWords) m_blocks.pop_back();
    }
    // All words in little-endian bytes, the blocks released as they are
    // copied (the writer's stream has flushed its last word).
    std::vector<std::uint8_t> Take() {
        // Without blocks, all words are still in the buffer and can be copied straight from it.
        if (m_blocks.empty()) {
            std::vector<std::uint8_t> out(4 * std::size_t(m_index));
            for (std::uint32_t i = 0; i < m_index; ++i) decore::StoreUInt32(out.data() + 4 * i, m_words[i]);
            m_bufferStart += 4ull * m_index;
            m_index = 0;
            return out;
        }
        // Moves the rest of the buffer into the blocks, so that the store followed by the held
        // blocks is the whole content in order.
        WriteOut();
        std::vector<std::uint8_t> out;
        out.reserve(static_cast<std::size_t>(4 * m_written));
        if (m_stored) {
            out.resize(4 * kBlockWords * m_stored);
            m_store->Seek(0, CByteStreamI::kBegin);
            // A read may return fewer bytes than asked for, so it is repeated, with at most 1 MiB
            // requested at a time. A read of 0 bytes raises an end-of-file exception; without that
            // test the loop would not end.
            for (std::size_t got = 0; got < out.size();) {
                const std::uint32_t n =
                    m_store->Read(out.data() + got, static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - got, 1 << 20)));
                if (n == 0) AfxThrowFileException(CFileException::endOfFile, -1, nullptr);
                got += n;
            }
            m_store.Reset();
        }
        for (std::size_t b = m_stored; b < m_blocks.size(); ++b) {
            // The last block may be partly filled: 40000 words are 16384 from the store, then held
            // blocks of 16384 and 7232 words.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockWords, m_written - b * kBlockWords));
            const std::size_t at = out.size();
            out.resize(at + 4 * n);
            for (std::size_t i = 0; i < n; ++i) decore::StoreUInt32(out.data() + at + 4 * i, m_blocks[b][i]);
            m_blocks[b].reset();
        }
        m_blocks.clear();
        m_stored = 0;
        m_written = 0;
        return out;
    }

protected:
    void WriteOut() override {
        for (std::uint32_t i = 0; i < m_index; ++i) {
            const std::size_t at = static_cast<std::size_t>(m_written % kBlockWords);
            // A multiple of kBlockWords means that the earlier blocks are full. Only then is a
            // block added and the store considered, so what goes to the store is a complete block.
            // The new block already counts as one of the held ones.
            if (at == 0) {
                m_blocks.emplace_back(new std::uint32_t[kBlockWords]);
                StoreOldBlocks();
            }
            m_blocks.back()[at] = m_words[i];
            ++m_written;
        }
        m_bufferStart += 4ull * m_index;
        m_index = 0;
    }

private:
    // Every whole block before the last kHeldBlocks to the store.
    void StoreOldBlocks() {
        while (m_blocks.size() > m_stored + kHeldBlocks) {
            // The store and the byte buffer are made on first need, so a small file creates no
            // temporary stream.
            if (!m_store) {
                m_store = CreateTempStream(kStoreWindow);
                m_bytes.resize(4 * kBlockWords);
            }
            const std::uint32_t* words = m_blocks[m_stored].get();
            for (std::size_t i = 0; i < kBlockWords; ++i) decore::StoreUInt32(m_bytes.data() + 4 * i, words[i]);
            m_store->Write(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()));
            // Only the memory is released. The empty slot stays in m_blocks, so block b still
            // begins at word b * kBlockWords.
            m_blocks[m_stored].reset();
            ++m_stored;
        }
    }

    static constexpr std::int32_t kStoreWindow = 0x10000;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;  // the first m_stored are in m_store
    std::size_t m_stored = 0;
    CMyUnkPtr<CByteStreamI> m_store;
    std::vector<std::uint8_t> m_bytes;  // one block's bytes on its way to the store
    std::uint64_t m_written = 0;  // words in the blocks
};

CLookupFileWriter::CLookupFileWriter()
    : m_words(std::make_unique<CWriterWords>()), m_stream(std::make_unique<CBitStream>(0)) {
    // The stream gets a plain pointer and m_words stays the owner; Finish detaches the stream
    // before it takes the words out.
    m_stream->AttachBuffer(m_words.get());
}

CLookupFileWriter::~CLookupFileWriter() = default;

// m_bits has to follow each write to the stream, because Align works out padding and positions
// from it alone.
void CLookupFileWriter::Bits(std::uint32_t value, std::uint32_t n) {
    m_stream->WriteBits(&value, n);
    m_bits += n;
}

void CLookupFileWriter::Words(const std::uint32_t* words, std::size_t n) {
    m_stream->WriteWords(words, n);
    m_bits += 32ull * n;
}

// n counts 32-bit words, not bytes: 4 * n bytes are read, in batches of up to 256 words, each
// taken as little-endian whatever the host.
void CLookupFileWriter::WordBytes(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t words[256];
    while (n > 0) {
        const std::size_t m = std::min<std::size_t>(n, std::size(words));
        for (std::size_t i = 0; i < m; ++i) words[i] = decore::LoadUInt32(bytes + 4 * i);
        Words(words, m);
        bytes += 4 * m;
        n -= m;
    }
}

// Groups of k bits go out lowest first, each followed by a bit that is 1 while more groups follow.
// With k = 5, 100 is written as 36 (group 4 plus the flag 32) and then 3, six bits each. Zero
// still takes one group, since the loop body runs before the test.
void CLookupFileWriter::VU(std::uint64_t value, std::uint32_t k) {
    // Each group and its continuation bit in one write.
    do {
        const auto group = static_cast<std::uint32_t>(value & ((1ull << k) - 1));
        value >>= k;
        // With k = 32 there is no room for the flag in a 32-bit value, and a shift by 32 would be
        // undefined, so that case takes two writes.
        if (k < 32) {
            Bits(group | (value != 0 ? 1u : 0u) << k, k + 1);
        } else {
            Bits(group, k);
            Bits(value != 0 ? 1 : 0, 1);
        }
    } while (value != 0);
}

void CLookupFileWriter::Guid(const GUID& g) {
    const CGuidBytes b = GuidBytes(g);
    for (std::uint8_t byte : b.bytes) Bits(byte, 8);
}

// The length counts UTF-16 units and no terminator is written. An odd length ends in the middle of
// a word, so Align is needed before anything that is to be found by position.
void CLookupFileWriter::Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) Bits(c, 16);
}

// The reader's Seek accepts only multiples of 4, so a structure reached by position must start at
// a value returned here. After 35 bits, 29 zero bits are added and the result is 8.
std::uint32_t CLookupFileWriter::Align() {
    const std::uint32_t pending = static_cast<std::uint32_t>(m_bits % 32);
    if (pending) Bits(0, 32 - pending);
    return static_cast<std::uint32_t>(m_bits / 8);
}

void CLookupFileWriter::Coded(const std::function<void(CBitStream&)>& code) {
    // The codes only append bits, so they write in place: the bits are the
    // same wherever they start.
    auto bitsWritten = [this] {
        // Takes the pending bits, rounded up to bytes, off the byte position and adds them back
        // exactly: byte position 5 with 5 pending bits gives (5 - 1) * 8 + 5 = 37.
        const std::uint32_t pending = m_stream->GetPendingBits();
        return (static_cast<std::uint64_t>(m_stream->GetBytePosition()) - (pending + 7) / 8) * 8 + pending;
    };
    const std::uint64_t before = bitsWritten();
    code(*m_stream);
    // The callback writes to the stream without going through Bits, so its length is added here;
    // otherwise the next Align would pad by the wrong amount.
    m_bits += bitsWritten() - before;
}

// Has to be the first write to the file: the leading zero holds the place of the directory
// position, which FinishFile puts into bytes 0 to 3. The whole header is 4 + 4 + 4 + 16 = 28
// bytes.
void CLookupFileWriter::WriteHeader(const GUID& dataSet) {
    U32(0);
    U32(kLookupMagic);
    U32(kLookupVersion);
    Guid(dataSet);
}

// The directory is found through the first word, but its position is known only once it is
// written, so the word is filled in the finished bytes, lowest byte first.
std::vector<std::uint8_t> CLookupFileWriter::FinishFile(std::uint32_t directoryPosition) {
    std::vector<std::uint8_t> out = Finish();
    for (int i = 0; i < 4 && out.size() >= 4; ++i) out[i] = static_cast<std::uint8_t>(directoryPosition >> (8 * i));
    return out;
}

std::vector<std::uint8_t> CLookupFileWriter::Finish() {
    // The order matters: padding completes the last word, flushing hands it to m_words, and only
    // after the stream is detached are the words taken out.
    const std::uint32_t end = Align();
    m_stream->FlushWord();
    m_stream->Detach();
    std::vector<std::uint8_t> out = m_words->Take();
    out.resize(end);
    // Patches are applied to the finished bytes because the words they change may long have left
    // the buffer for a block or the store. Each value is stored lowest byte first, and bytes at or
    // past the end are skipped.
    for (const auto& [at, value] : m_patches)
        for (std::uint32_t i = 0; i < 4 && at + i < end; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

// ---- reader ----

CLookupFileReader::CLookupFileReader(const std::string& path) : m_name(path) { Open(nullptr, path); }

// The bytes are copied into the stream, so the caller's data is not needed after construction;
// name serves only for error messages.
CLookupFileReader::CLookupFileReader(const std::uint8_t* data, std::size_t size, const std::string& name)
    : m_name(name) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    Open(&bytes, {});
}

CLookupFileReader::~CLookupFileReader() = default;

void CLookupFileReader::Open(const std::vector<std::uint8_t>* bytes, const std::string& path) {
    m_stream = std::make_unique<CBitStream>(bytes ? 0 : 1);
    if (bytes) {
        // Whole words under the stream: a trailing partial word reads as
        // zero bits but lies past Length().
        m_stream->OpenMemory(kGrowBytes, kWords);
        std::vector<std::uint8_t> padded(*bytes);
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        if (!padded.empty()) m_stream->WriteBits(padded.data(), static_cast<std::uint32_t>(padded.size() * 8));
        m_stream->Finish();
        m_stream->RewindForRead();
        // Two lengths are kept: 10 bytes give m_length = 10 and m_streamBytes = 12. The first is
        // the limit for reading, the second is what Coded needs to turn the stream's remaining
        // bits into a position.
        m_length = bytes->size();
        m_streamBytes = padded.size();
    } else {
        // UTF-16 never needs more units than UTF-8 needs bytes, so the path's size plus a
        // terminator is enough.
        std::vector<WCHAR> wide(path.size() + 1);
        Utf8ToWide(wide.data(), static_cast<std::int32_t>(wide.size()), path.c_str());
        // Opened once as a trial, so that a path that cannot be opened is reported through Fail
        // like other errors of the file.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) Fail("file", "cannot be opened");
        std::fclose(f);
        m_stream->Open(wide.data(), kWords);
        m_length = m_stream->GetFileLength();
        m_streamBytes = m_length;
    }
    // Positions in the file and in the stream's Seek are 32-bit byte offsets.
    if (m_length > 0xFFFFFFFFull) Fail("file", "larger than 4 GiB");
    m_bit = 0;
    if (m_length >= 4) m_stream->Seek(0);
}

// Throws on every call and so never returns; the checks in the readers depend on this and have no
// else branch.
void CLookupFileReader::Fail(const char* structure, const std::string& cause) const {
    throw CLookupFileError(m_name, structure, cause);
}

void CLookupFileReader::Seek(std::uint64_t position, std::uint64_t minBytes, const char* structure) {
    if (position % 4 != 0) Fail(structure, "position " + std::to_string(position) + " is not a multiple of 4");
    // The subtraction is reached only when position is within the file, so it cannot wrap, as
    // position + minBytes could.
    if (position > m_length || minBytes > m_length - position)
        Fail(structure, "position " + std::to_string(position) + " lies past the end of the file (" +
                            std::to_string(m_length) + " bytes)");
    m_stream->Seek(static_cast<std::uint32_t>(position));
    // The stream and m_bit must move together, since the later length checks go by m_bit.
    m_bit = position * 8;
}

std::uint32_t CLookupFileReader::Bits(std::uint32_t n, const char* structure) {
    // Tested before the read, so the zero bits that pad a partial last word are not returned as
    // data.
    if (n > BitsLeft()) Fail(structure, "truncated");
    std::uint32_t v = 0;
    m_stream->ReadBits(&v, n);
    m_bit += n;
    return v;
}

std::uint32_t CLookupFileReader::VU(std::uint32_t k, const char* structure) {
    std::uint64_t value = 0;
    std::uint32_t shift = 0;
    for (;;) {
        const std::uint32_t g = Bits(k, structure);
        // With k = 5 the seventh group stands at bit 30, so its value may be at most 3; a 4 there
        // would be 2 to the power 32 and is refused instead of being cut off.
        if (g != 0 && (shift >= 32 || (static_cast<std::uint64_t>(g) << shift) > 0xFFFFFFFFull))
            Fail(structure, "number of more than 32 bits");
        value |= static_cast<std::uint64_t>(g) << shift;
        if (!Bits(1, structure)) break;
        shift += k;
        if (shift > 64) Fail(structure, "number of more than 32 bits");
    }
    return static_cast<std::uint32_t>(value);
}

GUID CLookupFileReader::Guid(const char* structure) {
    CGuidBytes b{};
    for (auto& byte : b.bytes) byte = static_cast<std::uint8_t>(Bits(8, structure));
    return GuidFromBytes(b);
}

std::u16string CLookupFileReader::Text(const char* structure) {
    const std::uint32_t n = U32(structure);
    // Checked before the string is allocated, so a damaged length cannot ask for more memory than
    // the file's own size justifies.
    CheckCount(n, 16, structure);
    std::u16string s(n, u'\0');
    for (auto& c : s) c = static_cast<char16_t>(Bits(16, structure));
    return s;
}

void CLookupFileReader::Coded(const char* structure, const std::function<void(CBitStream&)>& code) {
    bool failed = false;
    try {
        code(*m_stream);
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers and have to be released with Delete. The failure
        // is only noted here, so that m_bit is brought up to date before Fail throws.
        e->Delete();
        failed = true;
    }
    // The callback moved the stream without Bits, so the position is worked out from its end: 12
    // stream bytes with 40 bits left give bit 56.
    const std::uint64_t left = m_stream->GetBitsLeft();
    const std::uint64_t end = m_streamBytes * 8;
    m_bit = left > end ? 0 : end - left;
    if (failed) Fail(structure, "damaged coding");
    // The stream may be longer than the data by its padding. With 10 bytes of data, a code that
    // ends at bit 88 has run past bit 80 and counts as truncated.
    if (m_bit > m_length * 8) Fail(structure, "truncated");
}

void CLookupFileReader::CheckCount(std::uint64_t count, std::uint64_t bitsEach, const char* structure) const {
    // Dividing the bits left avoids the overflow that count * bitsEach could have: 100 bits left
    // at 6 bits each allow a count of 16. A bitsEach of 0 turns the check off.
    if (bitsEach && count > BitsLeft() / bitsEach)
        Fail(structure, "count " + std::to_string(count) + " exceeds what the file holds");
}

// ---- directory ----

std::uint32_t CLookupSectionDirectory::Find(const GUID& g) const {
    // An absent section is an ordinary answer here; ReadLookupFile decides which sections a file
    // must have.
    auto it = m_map.Find(GuidBytes(g));
    return it == m_map.End() ? kAbsentPosition : it->second;
}

// Adds no padding itself, so the caller has to align first, or the Seek in Read will refuse the
// position. Entries go out in the map's order, not in the order they were added.
void CLookupSectionDirectory::Write(CLookupFileWriter& w) const {
    w.VU(static_cast<std::uint32_t>(m_map.GetCount()), 5);
    for (const auto& [guid, position] : m_map) {
        w.Guid(GuidFromBytes(guid));
        w.VU(position, 5);
    }
}

void CLookupSectionDirectory::Read(CLookupFileReader& r, std::uint32_t position) {
    static const char* const kWhat = "section directory";
    r.Seek(position, 1, kWhat);
    const std::uint32_t n = r.VU(5, kWhat);
    // An entry takes at least 134 bits: 128 for the GUID and 6 for the shortest position.
    r.CheckCount(n, 128 + kMinVU5, kWhat);
    m_map.RemoveAll();
    for (std::uint32_t i = 0; i < n; ++i) {
        const GUID g = r.Guid(kWhat);
        (*this)[g] = r.VU(5, kWhat);  // a GUID listed twice: the later wins
    }
}

// ---- index header ----

SIndexEntry& SIndexHeaderSection::GetOrAddEntry(const FieldList& list) {
    auto it = entries.Find(list);
    if (it == entries.End()) {
        SIndexEntry e;
        // The storage numbers of a new entry start at 0 and are left for the caller to set through
        // the returned reference.
        for (std::uint32_t f : list) e.fields.emplace_back(f, 0);
        it = entries.Insert(list, std::move(e));
    }
    return it->second;
}

// Read takes the same numbers in the same order, with no tags between them, so a change here needs
// the same change there.
void SIndexHeaderSection::Write(CLookupFileWriter& w) const {
    for (std::uint32_t p : {keys, rids, cids, filterKeys, filterValues, filterCids}) w.VU(p, 5);
    w.VU(tokenStorages.size(), 5);
    for (std::uint32_t p : tokenStorages) w.VU(p, 5);
    w.VU(static_cast<std::uint32_t>(entries.GetCount()), 5);
    for (const auto& [key, e] : entries) {
        w.VU(e.fields.size(), 5);
        for (const auto& [field, storage] : e.fields) {
            w.VU(field, 5);
            w.VU(storage, 5);
        }
        for (std::uint32_t v : {e.featurePosition, e.filterBase, e.postingPosition, e.filterNumber}) w.VU(v, 5);
    }
}

void SIndexHeaderSection::Read(CLookupFileReader& r, std::uint32_t position) {
    static const char* const kWhat = "index header section";
    r.Seek(position, 1, kWhat);
    // The same order as the list at the start of Write.
    std::uint32_t* slots[] = {&keys, &rids, &cids, &filterKeys, &filterValues, &filterCids};
    for (std::uint32_t* s : slots) *s = r.VU(5, kWhat);
    const std::uint32_t t = r.VU(5, kWhat);
    r.CheckCount(t, kMinVU5, kWhat);
    tokenStorages.resize(t);
    for (auto& p : tokenStorages) p = r.VU(5, kWhat);
    const std::uint32_t m = r.VU(5, kWhat);
    // Even an entry without fields has five numbers, its field count and the four that follow the
    // fields, so it takes at least 30 bits.
    r.CheckCount(m, 5 * kMinVU5, kWhat);
    entries.RemoveAll();
    for (std::uint32_t i = 0; i < m; ++i) {
        SIndexEntry e;
        const std::uint32_t k = r.VU(5, kWhat);
        r.CheckCount(k, 2 * kMinVU5, kWhat);
        FieldList key;
        for (std::uint32_t j = 0; j < k; ++j) {
            const std::uint32_t field = r.VU(5, kWhat);
            const std::uint32_t storage = r.VU(5, kWhat);
            e.fields.emplace_back(field, storage);
            key.push_back(field);
        }
        e.featurePosition = r.VU(5, kWhat);
        e.filterBase = r.VU(5, kWhat);
        e.postingPosition = r.VU(5, kWhat);
        e.filterNumber = r.VU(5, kWhat);
        // Insert keeps a repeated field list as a second entry behind the first, and Find then
        // returns the first, unlike the directory, where the later one replaces it.
        entries.Insert(key, std::move(e));
    }
}

// ---- fields ----

namespace {
void WriteField(CLookupFileWriter& w, const SLookupField& f) {
    w.Text(f.name);
    w.U32(0);
    w.U32(f.required);
    w.U32(static_cast<std::uint32_t>(f.sources.size()));
    for (const auto& s : f.sources) w.Text(s);
}

SLookupField ReadField(CLookupFileReader& r, const char* what) {
    SLookupField f;
    f.name = r.Text(what);
    // This word is written as 0; it is read and dropped only to reach the next one.
    r.U32(what);
    f.required = r.U32(what);
    const std::uint32_t s = r.U32(what);
    // Each source is a text and takes at least its 32-bit length.
    r.CheckCount(s, 32, what);
    for (std::uint32_t i = 0; i < s; ++i) f.sources.push_back(r.Text(what));
    return f;
}
}  // namespace

void SFieldsSection::Write(CLookupFileWriter& w) const {
    w.U32(static_cast<std::uint32_t>(filters.size()));
    w.U32(static_cast<std::uint32_t>(features.size()));
    w.U32(caseFlag);
    for (const auto& f : filters) WriteField(w, f);
    for (const auto& f : features) WriteField(w, f);
}

void SFieldsSection::Read(CLookupFileReader& r, std::uint32_t position) {
    static const char* const kWhat = "fields section";
    r.Seek(position, 12, kWhat);
    const std::uint32_t nf = r.U32(kWhat);
    const std::uint32_t nt = r.U32(kWhat);
    caseFlag = r.U32(kWhat);
    // The sum is formed in 64 bits so that two large counts cannot wrap to a small one. A field
    // takes at least four words: name length, the zero word, required and the source count.
    r.CheckCount(static_cast<std::uint64_t>(nf) + nt, 4 * 32, kWhat);
    filters.clear();
    features.clear();
    for (std::uint32_t i = 0; i < nf; ++i) filters.push_back(ReadField(r, kWhat));
    for (std::uint32_t i = 0; i < nt; ++i) features.push_back(ReadField(r, kWhat));
}

// ---- alias maps ----

void SAliasMapsSection::Write(CLookupFileWriter& w) const {
    // combinationTable must already hold the table's position, or the absent mark, in which case
    // Read stops after this word.
    w.U32(combinationTable);
    w.U32(stringStorage);
    for (std::uint32_t c : pairCounts) w.U32(c);
}

// The length of a combination is not written: Read takes each one in list l as l + 1 words, so the
// lists must be filled that way, single words in list 0 and pairs in list 1.
void SAliasMapsSection::WriteCombinationTable(CLookupFileWriter& w) const {
    w.U32(static_cast<std::uint32_t>(combinations.size()));
    for (const auto& list : combinations) {
        w.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& combination : list)
            for (std::uint32_t word : combination) w.U32(word);
    }
}

void SAliasMapsSection::Read(CLookupFileReader& r, std::uint32_t position, std::uint32_t featureCount) {
    static const char* const kWhat = "alias maps section";
    static const char* const kTable = "alias combination table";
    r.Seek(position, 4, kWhat);
    combinationTable = r.U32(kWhat);
    stringStorage = kAbsentPosition;
    pairCounts.clear();
    combinations.clear();
    // Leaves the absent mark and empty lists, so nothing of an earlier read remains.
    if (combinationTable == kAbsentPosition) return;
    stringStorage = r.U32(kWhat);
    r.CheckCount(featureCount, 32, kWhat);
    pairCounts.resize(featureCount);
    for (auto& c : pairCounts) c = r.U32(kWhat);
    // The table lies elsewhere in the file, so the pair counts, which follow the section's first
    // two words, have to be read before this jump.
    r.Seek(combinationTable, 4, kTable);
    const std::uint32_t lists = r.U32(kTable);
    r.CheckCount(lists, 32, kTable);
    combinations.resize(lists);
    for (std::uint32_t l = 0; l < lists; ++l) {
        const std::uint32_t m = r.U32(kTable);
        r.CheckCount(m, 32ull * (l + 1), kTable);
        auto& list = combinations[l];
        list.assign(m, std::vector<std::uint32_t>(l + 1));
        for (auto& combination : list)
            for (auto& word : combination) word = r.U32(kTable);
    }
}

// ---- diacritic map ----

void WriteDiacriticMap(CLookupFileWriter& w, const std::vector<SDiacriticPair>& pairs) {
    // Groups of 8 bits keep characters below 256 at 9 bits; the others take 18.
    w.VU(pairs.size(), 8);
    for (const auto& p : pairs) {
        w.VU(p.plain, 8);
        w.VU(p.marked, 8);
    }
}

std::vector<SDiacriticPair> ReadDiacriticMap(CLookupFileReader& r, std::uint32_t position) {
    static const char* const kWhat = "diacritic map section";
    r.Seek(position, 1, kWhat);
    std::uint32_t n = r.VU(8, kWhat);
    // A larger count is cut rather than refused: only the first 65536 pairs are read.
    if (n > kDiacriticPairs) n = static_cast<std::uint32_t>(kDiacriticPairs);
    r.CheckCount(n, 2 * kMinVU8, kWhat);
    std::vector<SDiacriticPair> pairs(n);
    for (auto& p : pairs) {
        p.plain = static_cast<char16_t>(r.VU(8, kWhat));
        p.marked = static_cast<char16_t>(r.VU(8, kWhat));
    }
    return pairs;
}

// ---- conversion maps ----

void SConversionMapsSection::Write(CLookupFileWriter& w, std::uint32_t fieldCount) const {
    w.U32(stringStorage);
    // The number of counts is not stored, so Read must be given the same fieldCount. Fields beyond
    // pairCounts are written as 0.
    for (std::uint32_t i = 0; i < fieldCount; ++i) w.VU(i < pairCounts.size() ? pairCounts[i] : 0, 5);
}

void SConversionMapsSection::Read(CLookupFileReader& r, std::uint32_t position, std::uint32_t fieldCount) {
    static const char* const kWhat = "conversion maps section";
    r.Seek(position, 4, kWhat);
    stringStorage = r.U32(kWhat);
    pairCounts.clear();
    if (stringStorage == kAbsentPosition) return;
    r.CheckCount(fieldCount, kMinVU5, kWhat);
    pairCounts.resize(fieldCount);
    for (auto& c : pairCounts) c = r.VU(5, kWhat);
}

// ---- storages ----

SStorageHeader ReadStorageHeader(CLookupFileReader& r, std::uint32_t position, const char* structure) {
    r.Seek(position, 12, structure);
    SStorageHeader h;
    h.tableOffset = r.U32(structure);
    h.count = r.U32(structure);
    h.perBlock = r.U32(structure);
    // An empty storage has no blocks, so its other two numbers are not checked.
    if (h.count > 0) {
        if (h.perBlock == 0) r.Fail(structure, "0 elements per block");
        // The offset counts from the start of the storage and must lie past its 12-byte header: a
        // storage at 100 with offset 40 has its table at 140. The sum is formed in 64 bits so that
        // it cannot wrap.
        if (h.tableOffset % 4 != 0 || h.tableOffset < 12 ||
            static_cast<std::uint64_t>(position) + h.tableOffset >= r.Length())
            r.Fail(structure, "block-position table offset " + std::to_string(h.tableOffset) + " is outside the file");
        // Each block needs at least a count in the table and one word.
        if (h.BlockCount() > (r.Length() - position) / 4)
            r.Fail(structure, std::to_string(h.BlockCount()) + " blocks exceed what the file holds");
    }
    return h;
}

// ---- the whole file ----

void ReadLookupFile(CLookupFileReader& r, SLookupFile& out) {
    static const char* const kWhat = "header";
    if (r.Length() % 4 != 0)
        r.Fail("file", "length " + std::to_string(r.Length()) + " is not a whole number of 32-bit words");
    r.Seek(0, 28, kWhat);
    out.directoryPosition = r.U32(kWhat);
    const std::uint32_t magic = r.U32(kWhat);
    // Checked before the version, so that a file of another kind is reported as such and not as an
    // unsupported version.
    if (magic != kLookupMagic) r.Fail(kWhat, "not a lookup-index file (magic word " + std::to_string(magic) + ")");
    const std::uint32_t version = r.U32(kWhat);
    if (version != kLookupVersion) {
        char v[16];
        std::snprintf(v, sizeof v, "0x%X", version);
        r.Fail(kWhat, std::string("version ") + v + " is not supported (0x300 is)");
    }
    out.dataSet = r.Guid(kWhat);
    out.directory.Read(r, out.directoryPosition);
    const std::uint32_t header = out.directory.Find(kIndexHeaderSection);
    const std::uint32_t fields = out.directory.Find(kFieldsSection);
    if (header == kAbsentPosition) r.Fail("section directory", "no index header section");
    if (fields == kAbsentPosition) r.Fail("section directory", "no fields section");
    out.indexHeader.Read(r, header);
    out.fields.Read(r, fields);
    const auto nf = static_cast<std::uint32_t>(out.fields.filters.size());
    const auto nt = static_cast<std::uint32_t>(out.fields.features.size());
    // The optional sections are reset first, so that an out used before keeps nothing when this
    // file lacks them.
    out.aliasMaps = SAliasMapsSection{};
    if (const std::uint32_t p = out.directory.Find(kAliasMapsSection); p != kAbsentPosition)
        out.aliasMaps.Read(r, p, nt);
    out.diacritics.clear();
    if (const std::uint32_t p = out.directory.Find(kDiacriticMapSection); p != kAbsentPosition)
        out.diacritics = ReadDiacriticMap(r, p);
    out.conversionMaps = SConversionMapsSection{};
    // The counts cover the filters and the features together, whereas the alias maps are sized by
    // the features alone.
    if (const std::uint32_t p = out.directory.Find(kConversionMapsSection); p != kAbsentPosition)
        out.conversionMaps.Read(r, p, nf + nt);
}

// Only lists names and positions and reads nothing. Key, RID and CID storages are listed in each
// case, the others only when the file's sections say they are there. Two token storages appear as
// "token storage 0" and "token storage 1".
std::vector<SNamedStorage> ListStorages(const SLookupFile& file) {
    const SIndexHeaderSection& h = file.indexHeader;
    std::vector<SNamedStorage> out = {
        {"key storage", h.keys, true}, {"RID storage", h.rids, false}, {"CID storage", h.cids, false}};
    if (!file.fields.filters.empty()) {
        out.push_back({"filter key storage", h.filterKeys, false});
        out.push_back({"filter CID storage", h.filterCids, false});
    }
    for (std::size_t i = 0; i < h.tokenStorages.size(); ++i)
        out.push_back({"token storage " + std::to_string(i), h.tokenStorages[i], true});
    if (file.aliasMaps.HasMaps()) out.push_back({"alias string storage", file.aliasMaps.stringStorage, true});
    if (file.conversionMaps.stringStorage != kAbsentPosition)
        out.push_back({"conversion string storage", file.conversionMaps.stringStorage, true});
    return out;
}

}  // namespace geocode
