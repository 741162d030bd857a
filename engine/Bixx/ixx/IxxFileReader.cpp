/*
 * An index file is opened, its directory and header are read, and searches return the sorted
 * record ids stored for a key. Open builds the encoder and cracker named in the header; Search
 * uses them to turn values into a high and a low key. The high key selects a block and the low key
 * an entry inside it, whose id list becomes the result that First and Next walk through. Block
 * tables are loaded by the first search, and an engine exception during a lookup is kept and
 * raised again until Close.
 */
#include "engine/Bixx/ixx/IxxFileReader.h"

#include <algorithm>
#include <cstring>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvo2x0ixx {

namespace {
const char kSource[] = "Bixx/IxxFileReader";

// A directory identifier as two numbers: its first and last 8 bytes.
std::pair<std::uint64_t, std::uint64_t> IdKey(const GUID& g) {
    std::uint64_t tail = 0;
    for (int i = 0; i < 8; ++i) tail |= static_cast<std::uint64_t>(g.Data4[i]) << (8 * i);
    return {static_cast<std::uint64_t>(g.Data1) | static_cast<std::uint64_t>(g.Data2) << 32 |
                static_cast<std::uint64_t>(g.Data3) << 48,
            tail};
}

std::uint64_t LittleEndian(const std::uint8_t* p, unsigned n) {
    return decore::LoadUIntN(p, static_cast<int>(n));
}

// Only ASCII letters are compared without case. Paths that differ in the case of other letters
// count as different, which merely makes Open close and reopen the file.
bool SamePath(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The file reader raises narrow texts; they leave this reader as engine
// exceptions with the same text.
template <class F>
auto Guarded(F&& body) -> decltype(body()) {
    // Only narrow texts are converted. Engine exceptions, such as those Fail raises inside the
    // body, pass through unchanged.
    try {
        return body();
    } catch (const char* text) {
        decore::ThrowMessage(decore::SourcePosition(kSource, __LINE__), text);
    }
}
}  // namespace

CIxxFileReader::~CIxxFileReader() {
    Close();
    m_directory.clear();
    m_file.close();
    // Close keeps the decompressor, so its reference is given back here.
    if (m_decompressor != nullptr) m_decompressor->Release();
}

long CIxxFileReader::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

void CIxxFileReader::Fail(int line, const char* message) {
    decore::ThrowMessage(decore::SourcePosition(kSource, line), message);
}

void CIxxFileReader::Damaged(int line) { Fail(line, "IxxReader: Damaged index file"); }

std::uint64_t CIxxFileReader::Position(std::uint8_t letter) const {
    auto it = m_directory.find(IdKey(DirectoryId(letter)));
    return it == m_directory.end() ? ~0ull : it->second;
}

// Reads the bytes from up to, but not including, to. The bounds are checked before memory is
// allocated, so a damaged offset cannot ask for a huge buffer; ~0, the mark of an absent section,
// fails here as well.
std::vector<std::uint8_t> CIxxFileReader::Range(std::uint64_t from, std::uint64_t to) {
    if (from > to || to > m_file.Length() || to - from > 0x7FFFFFFF) Damaged(__LINE__);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    m_file.seekTo(from);
    if (!bytes.empty()) m_file.readBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// Returns true or throws. The same path keeps the file open, but the directory and header are read
// again each time.
bool CIxxFileReader::Open(const WCHAR* path) {
    const std::u16string p = path != nullptr ? path : u"";
    if (!SamePath(p, m_path)) {
        Close();
        m_file.close();
    }
    // Until the new position is read, ~0 makes LoadPointers refuse to work with a directory that
    // is no longer valid.
    m_directoryPos = ~0ull;
    m_directory.clear();
    m_path = p;
    if (!m_file.isOpen()) m_file.open(p.c_str());
    if (!m_file.isOpen()) Fail(__LINE__, "IxxReader: can't open IXX file");
    Guarded([&] {
        m_file.seekTo(0);
        std::uint32_t magic = 0, version = 0;
        m_file.readDword(&magic);
        if (magic != kIxxMagic) Fail(__LINE__, "IxxReader: Wrong magic word");
        m_file.readDword(&version);
        m_file.readGuid(&m_indexGuid);
        m_file.readDword(&m_codePage);
        m_directoryPos = m_file.readVluint15();
        if (m_directoryPos == ~0ull) Fail(__LINE__, "IxxReader: Wrong position of Pointers section");
        if (m_directoryPos >= m_file.Length()) Damaged(__LINE__);
        m_file.seekTo(m_directoryPos);
        const std::uint64_t count = m_file.readVluint7();
        // Dividing the remaining bytes, instead of multiplying the count, keeps a huge count from
        // overflowing the test.
        if (count > m_file.Remaining() / 18) Damaged(__LINE__);  // 16-byte id and a word at least
        for (std::uint64_t i = 0; i < count; ++i) {
            GUID id;
            m_file.readGuid(&id);
            m_directory[IdKey(id)] = m_file.readVluint15();
        }
        const std::uint64_t header = Position(kDirHeader);
        if (header == ~0ull) Fail(__LINE__, "Ixxreader: Header section not found");
        if (header >= m_file.Length()) Damaged(__LINE__);
        // Gives back the encoder, cracker and block tables of an earlier Open before the pointers
        // are overwritten below.
        Close();
        m_file.seekTo(header);
        m_file.readGuid(&m_tableGuid);
        m_file.readGuid(&m_reserved);
        GUID classId;
        m_file.readGuid(&classId);
        m_encoder = CreateKeyEncoder(classId, m_codePage);
        if (m_encoder == nullptr) {
            Close();
            Fail(__LINE__, "IxxReader: Failed to create encoder");
        }
        // The header has no offsets for its parts: encoder, cracker, flags and block count follow
        // each other. Each Read must therefore consume exactly its own parameters, or everything
        // after it is misread.
        m_encoder->Read(&m_file);
        m_file.readGuid(&classId);
        m_cracker = CreateKeyCracker(classId);
        if (m_cracker == nullptr) {
            Close();
            Fail(__LINE__, "IxxReader: Failed to create cracker");
        }
        m_cracker->Read(&m_file);
        m_flags = static_cast<std::uint32_t>(m_file.readVluint7());
        m_blockCount = static_cast<std::uint32_t>(m_file.readVluint7());
        // The flags stand behind both objects in the file, so the key width can only be set now.
        m_encoder->SetFlags(m_flags);
        m_cracker->SetFlags(m_flags);
        switch (m_flags & kWidthMask) {
            case kWidth16: m_keyWidth = 2; break;
            case kWidth32: m_keyWidth = 4; break;
            case kWidth64: m_keyWidth = 8; break;
            default: Close(); Fail(__LINE__, "Ixxreader: Unknown key size");
        }
        // Every block takes more than 8 bytes of the file.
        if (m_blockCount > m_file.Length() / 8) Damaged(__LINE__);
        // The decompressor depends on the value width in the flags, so each Open replaces it.
        if (m_decompressor != nullptr) m_decompressor->Release();
        const GUID kind = (m_flags & kValues64) != 0 ? kNL64Kind : kNL32Kind;
        m_decompressor = kvodb_utils::CreateDecompressor(&kind, false);
    });
    return true;
}

bool CIxxFileReader::GetFieldId(GUID* out) {
    if (m_encoder == nullptr) return false;
    m_encoder->GetFieldId(out);
    return true;
}

// Unpacks n values, 4 or 8 bytes wide as kValues64 says. The count must come from the caller and
// is handed to the decompressor as the row count.
std::vector<std::uint64_t> CIxxFileReader::Decode(const std::vector<std::uint8_t>& bytes, std::uint64_t n) {
    if (n == 0) return {};
    // The codings spend at least one bit per value.
    if (m_decompressor == nullptr || bytes.empty() || n > bytes.size() * 8) Damaged(__LINE__);
    kvodb_utils::CDecodedBlock out;
    out.rowCount = static_cast<std::int32_t>(n);
    m_decompressor->SetSourceAndDecode(bytes.data(), static_cast<int>(bytes.size()), &out);
    const std::uint32_t stride = (m_flags & kValues64) != 0 ? 8 : 4;
    // The output must have the width the flags promise and hold all n values, because the loop
    // below reads n * stride bytes without further checks.
    if (out.stride != static_cast<std::int32_t>(stride) || out.values.GetSize() < n * stride) Damaged(__LINE__);
    std::vector<std::uint64_t> v(static_cast<std::size_t>(n));
    const BYTE* p = out.values.GetData();
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = LittleEndian(p + i * stride, stride);
    return v;
}

// Uncompressed keys take m_keyWidth bytes each, while WordArray always uses 4. Bytes beyond the n
// values are ignored, so a section may be longer than needed.
std::vector<std::uint64_t> CIxxFileReader::KeyArray(const std::vector<std::uint8_t>& bytes, std::uint64_t n) {
    if ((m_flags & kCompressed) != 0) return Decode(bytes, n);
    if (n > bytes.size() / m_keyWidth) Damaged(__LINE__);
    std::vector<std::uint64_t> v(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = LittleEndian(bytes.data() + i * m_keyWidth, m_keyWidth);
    return v;
}

std::vector<std::uint64_t> CIxxFileReader::WordArray(const std::vector<std::uint8_t>& bytes, std::uint64_t n) {
    if ((m_flags & kCompressed) != 0) return Decode(bytes, n);
    if (n > bytes.size() / 4) Damaged(__LINE__);
    std::vector<std::uint64_t> v(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = LittleEndian(bytes.data() + i * 4, 4);
    return v;
}

// Appends the n ids of one list to out. With kKindMarkers the list starts with its kind; without
// it the list is plain words.
void CIxxFileReader::ReadList(std::uint64_t from, std::uint64_t to, std::uint64_t n, std::vector<std::uint64_t>* out) {
    std::vector<std::uint8_t> bytes = Range(from, to);
    std::size_t at = 0;
    std::uint64_t kind = kListWords;
    if ((m_flags & kKindMarkers) != 0) {
        std::uint32_t used = 0;
        kind = kvodb_utils::DecodeVluint7(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &used);
        at = used;
    }
    if (kind == kListBitmap) {
        std::uint32_t used = 0;
        const std::uint64_t first = kvodb_utils::DecodeVluint7(bytes.data() + at, static_cast<std::uint32_t>(bytes.size() - at), &used);
        at += used;
        // Must come before the next test, where n - 1 would wrap for 0.
        if (n == 0) return;
        if (n - 1 > (bytes.size() - at) * 8) Fail(__LINE__, "readByte: end of file");
        out->push_back(first);
        for (std::uint64_t k = 0; out->size() < n; ++k) {
            if (at + k >= bytes.size()) Fail(__LINE__, "readByte: end of file");
            // Bit b of byte k stands for first + 8 * k + b + 1. With first = 100, the bytes 0x05
            // 0x80 and n = 4 give 100, 101, 103 and 116. The loop stops at n ids, so padding bits
            // are not looked at.
            for (unsigned bit = 0; bit < 8 && out->size() < n; ++bit)
                if ((bytes[at + k] >> bit & 1) != 0) out->push_back(first + 8 * k + bit + 1);
        }
        return;
    }
    if (kind != kListWords) Damaged(__LINE__);
    const std::vector<std::uint8_t> rest(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    std::vector<std::uint64_t> v = WordArray(rest, n);
    out->insert(out->end(), v.begin(), v.end());
}

// A section's length is not stored: the high keys end where the positions begin, and the positions
// end at the directory. The sections must lie in the file in that order.
void CIxxFileReader::LoadPointers() {
    if (m_pointersLoaded) return;
    if (m_directoryPos == ~0ull) Fail(__LINE__, "Pointers section not initialized");
    const std::uint64_t d = Position(kDirHighKeys), e = Position(kDirPositions);
    if (d != ~0ull) {  // else nothing is loaded: every search finds nothing
        if (e == ~0ull) Damaged(__LINE__);
        std::vector<std::uint64_t> highKeys = KeyArray(Range(d, e), m_blockCount);
        std::vector<std::uint64_t> blockStarts = WordArray(Range(e, m_directoryPos), m_blockCount);
        if (highKeys.size() != m_blockCount || blockStarts.size() != m_blockCount) Damaged(__LINE__);
        // The members are set only after both arrays have passed, and they stay parallel: entry i
        // of each belongs to block i.
        m_highKeys = std::move(highKeys);
        m_blockStarts = std::move(blockStarts);
    }
    m_pointersLoaded = true;
}

int CIxxFileReader::Search(const decore::gis_variant_t* values, int count) {
    m_result.clear();
    m_cursor = 0;
    if (m_encoder == nullptr) Fail(__LINE__, "IxxReader: Encoder not specified");
    if (m_cracker == nullptr) Fail(__LINE__, "IxxReader: Cracker not specified");
    std::uint64_t key = 0, high = 0, low = 0;
    decore::str_t error;
    // Any outcome other than kKey counts as nothing found, and the error text is dropped.
    if (m_encoder->Encode(values, count, &key, &error) != kKey) return 0;
    m_cracker->Crack(key, &high, &low);
    return SearchKey(high, low);
}

int CIxxFileReader::SearchKey(std::uint64_t high, std::uint64_t low) {
    m_result.clear();
    m_cursor = 0;
    // Keys are stored cut to the key width: look them up cut the same way.
    const std::uint64_t mask = StoredKeyMask(m_flags);
    high &= mask;
    low &= mask;
    // After a failed lookup, later searches raise the same exception without reading the file
    // again. Close clears it.
    if (m_damage) m_damage->Raise();
    try {
        return SearchBlock(high, low);
    } catch (const decore::Exception& e) {
        m_damage.emplace(e);
        throw;
    }
}

// A block starts with its key count and the distance to its own directory. In between lie the ids
// (f), low keys (g), counts (h) and optional list offsets (in), all given relative to the block
// start. Both key lookups are linear, so the keys need not be sorted.
int CIxxFileReader::SearchBlock(std::uint64_t high, std::uint64_t low) {
    return Guarded([&]() -> int {
        LoadPointers();
        const auto hit = std::find(m_highKeys.begin(), m_highKeys.end(), high);
        if (hit == m_highKeys.end()) return 0;
        const std::uint64_t start = m_blockStarts[static_cast<std::size_t>(hit - m_highKeys.begin())];
        // A start of 0xFFFFFFFF or beyond the file means nothing found, not damage.
        if (start == 0xFFFFFFFFu || start >= m_file.Length()) return 0;
        m_file.seekTo(start);
        const std::uint64_t keyCount = m_file.readVluint7();
        const std::uint64_t slot = m_file.readVluint15();
        if (slot > m_file.Length() - start) Damaged(__LINE__);
        const std::uint64_t dir = start + slot;
        m_file.seekTo(dir);
        const std::uint64_t entries = m_file.readVluint7();
        if (entries > 16) Damaged(__LINE__);
        std::uint64_t pos[4] = {~0ull, ~0ull, ~0ull, ~0ull};
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t id = m_file.readVluint7();
            const std::uint64_t offset = m_file.readVluint15();
            // An offset past the block directory becomes ~0 - 1, which fails the order tests
            // below. It thus counts as damage and is not mistaken for an absent section, which is
            // ~0. Unknown ids are ignored.
            if (id >= kEntryValues && id <= kEntryOffsets) pos[id - kEntryValues] = offset > dir - start ? ~0ull - 1 : start + offset;
        }
        const std::uint64_t f = pos[0], g = pos[1], h = pos[2], in = pos[3];
        // Each section ends where the next begins, so this order is what makes the ranges below
        // valid.
        if (f == ~0ull || g == ~0ull || h == ~0ull || !(f <= g && g <= h && h <= dir)) Damaged(__LINE__);
        if (in != ~0ull && !(h <= in && in <= dir)) Damaged(__LINE__);
        const std::vector<std::uint64_t> keys = KeyArray(Range(g, h), keyCount);
        const auto k = std::find(keys.begin(), keys.end(), low);
        if (k == keys.end()) return 0;
        const std::size_t j = static_cast<std::size_t>(k - keys.begin());
        const std::vector<std::uint64_t> counts = WordArray(Range(h, in != ~0ull ? in : dir), keyCount);
        const std::uint64_t n = counts[j];
        if (n == 0xFFFFFFFFu) return 0;
        std::vector<std::uint64_t> ids;
        if ((m_flags & kPerKeyLists) != 0) {
            if (in == ~0ull) return 0;
            const std::vector<std::uint64_t> offsets = WordArray(Range(in, dir), keyCount);
            const std::uint64_t from = start + offsets[j];
            // A list ends where the next key's list starts, and the last one at the low keys. With
            // offsets 10, 30, 50 and keys at 90, key 1 owns bytes 30 to 50 and key 2 owns 50 to
            // 90.
            const std::uint64_t to = j + 1 < offsets.size() ? start + offsets[j + 1] : g;
            if (!(f <= from && from <= to && to <= g)) Damaged(__LINE__);
            ReadList(from, to, n, &ids);
        } else {
            // All keys share one list, so the counts before key j tell where its ids begin. Counts
            // 3, 2, 4 and j = 2 give before = 5 and total = 9.
            std::uint64_t before = 0, total = 0;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                // Bounding each count by the bits in the file keeps the sums from wrapping.
                if (counts[i] > m_file.Length() * 8) Damaged(__LINE__);
                if (i < j) before += counts[i];
                total += counts[i];
            }
            // Plain 4-byte words can be addressed directly: in the example above, only bytes 20 to
            // 36 of the list are read.
            if ((m_flags & (kCompressed | kKindMarkers)) == 0) {
                if (4 * (before + n) > g - f) Damaged(__LINE__);
                ReadList(f + 4 * before, f + 4 * (before + n), n, &ids);
            } else {
                // One list for the whole block: read it whole and take the
                // key's part of it.
                ReadList(f, g, total, &ids);
                ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(before));
                ids.resize(static_cast<std::size_t>(n));
            }
        }
        m_result.reserve(ids.size());
        for (std::uint64_t id : ids) m_result.push_back(static_cast<std::uint32_t>(id));
        // Callers get the ids in ascending order; duplicates are kept.
        std::sort(m_result.begin(), m_result.end());
        return static_cast<int>(m_result.size());
    });
}

// Also rewinds, so a result can be walked again. Next works without First too, because each search
// sets the cursor to the start.
bool CIxxFileReader::First(std::uint32_t* id) {
    m_cursor = 0;
    if (m_result.empty()) return false;
    *id = m_result[0];
    m_cursor = 1;
    return true;
}

bool CIxxFileReader::Next(std::uint32_t* id) {
    if (m_cursor >= m_result.size()) return false;
    *id = m_result[m_cursor++];
    return true;
}

// Leaves the file, its directory and the decompressor alone, since Open calls this in the middle
// of reading the file. Calling it twice does no harm, as the pointers are cleared.
void CIxxFileReader::Close() {
    if (m_encoder != nullptr) m_encoder->Release();
    if (m_cracker != nullptr) m_cracker->Release();
    m_encoder = nullptr;
    m_cracker = nullptr;
    m_highKeys.clear();
    m_blockStarts.clear();
    m_pointersLoaded = false;
    m_damage.reset();
}

}  // namespace kvo2x0ixx
