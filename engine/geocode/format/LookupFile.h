// FILE FORMAT: the geocoding lookup-index file (settled: S1, see
// design/geocoding.md). One layout, two vocabularies:
//
//   builder name                          reader name
//   combination section                   index header section
//   key-field section; first, second      fields section; filter fields,
//     group; flag; main field               feature fields; required flag; key field
//   pair-list section, pair list,         alias maps section, alias map,
//     substitution patterns                 combination table
//   character-map section, CCharMap       diacritic map section, diacritic map
//   substitution-map section              conversion maps section
//   blocked record list                   string and integer storage
//   paired list                           OID posting structure
//   key tree                              B-tree
//   prefix trie                           prefix tree
//
// A bit stream of 32-bit little-endian words; values fill each word from bit
// 0 upward. W32 = 32 bits; VU(k) = groups of k bits, lowest first, each
// followed by a continuation bit (0 is k zero bits and a 0 bit). Every
// stored position is a byte offset and a multiple of 4: the writer pads the
// pending word with zero bits before it takes one.
//
//   byte 0   W32 position of the section directory (patched last)
//   byte 4   W32 0x49425832 ("2XBI")
//   byte 8   W32 0x00000300
//   byte 12  GUID of the data set: W32 Data1, 16 Data2, 16 Data3, 8 x 8 Data4
//   ...      storages, trees, postings; then the five sections
//   directory: VU(5) N, N x { GUID, VU(5) position }, ascending by the GUID's
//            16 bytes as stored (a GUID listed twice: the later one wins)
//
//   index header: VU(5) P_keys, P_rids, P_cids, P_fkeys, P_fvals, P_fcids;
//            VU(5) T, T x VU(5) token storage; VU(5) M, M x { VU(5) k,
//            k x { VU(5) field, VU(5) token-id storage }, VU(5) feature
//            position, filter base, posting position, filter number },
//            ascending by field list
//   fields:  W32 NF, W32 NT, W32 case flag, NF + NT x { text name, W32 0,
//            W32 required, W32 s, s x text source } (text: W32 L, L x 16 bits)
//   alias maps: W32 X (combination table or 0xFFFFFFFF: nothing more is
//            read), W32 Y (alias string storage), NT x W32 pair count;
//            combination table at X: W32 L, list l: W32 m, m x (l+1) W32
//   diacritic map: VU(8) n, n x { VU(8) plain, VU(8) with diacritic }; a
//            reader keeps at most 65536 pairs
//   conversion maps: W32 Y (string storage or 0xFFFFFFFF: nothing more),
//            NF + NT x VU(5) pair count
//   storage header (string and integer storages): W32 O (block-position
//            table, relative), W32 N (count), W32 S (per block)
//
// Reading checks every count, position and length against the file's size
// before it allocates or seeks; a damaged file fails with CLookupFileError
// naming the file and the structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/geocode/combinations/Combinations.h"
#include "engine/geocode/containers/SortedTree.h"
#include "platform/win32/types.h"

class CBitStream;

namespace geocode {

constexpr std::uint32_t kLookupMagic = 0x49425832;
constexpr std::uint32_t kLookupVersion = 0x00000300;
constexpr std::uint32_t kAbsentPosition = 0xFFFFFFFF;

// FILE FORMAT: section GUIDs.
extern const GUID kIndexHeaderSection;    // {BBE04653-49EE-4530-B60E-EE5D624D439D}
extern const GUID kFieldsSection;         // {13237720-E825-4A09-BD9C-DDA3F5824F8C}
extern const GUID kAliasMapsSection;      // {E6392375-E7F1-40BF-BE04-DEDFD9E9429A}
extern const GUID kDiacriticMapSection;   // {BB8E8011-D904-46A6-9D25-B0FFAF640392}
extern const GUID kConversionMapsSection; // {0234C90C-08E4-4678-A5EE-6D384CBCAFC6}

CGuidBytes GuidBytes(const GUID& g);
GUID GuidFromBytes(const CGuidBytes& b);
std::string GuidText(const GUID& g);

// A damaged or foreign lookup-index file: "<file>: <structure>: <cause>".
class CLookupFileError : public std::runtime_error {
public:
    CLookupFileError(const std::string& file, const std::string& structure, const std::string& cause)
        : std::runtime_error(file + ": " + structure + ": " + cause), m_structure(structure) {}
    const std::string& Structure() const { return m_structure; }

private:
    std::string m_structure;
};

class CWriterWords;

// Writes a lookup-index file into memory; positions are byte offsets. The
// words are held in blocks that Finish hands over one by one, so the file
// is not held twice.
class CLookupFileWriter {
public:
    CLookupFileWriter();
    ~CLookupFileWriter();
    CLookupFileWriter(const CLookupFileWriter&) = delete;
    CLookupFileWriter& operator=(const CLookupFileWriter&) = delete;

    void Bits(std::uint32_t value, std::uint32_t n);
    void U32(std::uint32_t value) { Words(&value, 1); }
    void Words(const std::uint32_t* words, std::size_t n);
    // n little-endian words from bytes.
    void WordBytes(const std::uint8_t* bytes, std::size_t n);
    void VU(std::uint64_t value, std::uint32_t k);
    void Guid(const GUID& g);
    void Text(const std::u16string& text);
    // Pads the pending word with zero bits; the byte position then.
    std::uint32_t Align();
    // Sets the word at an aligned byte position already written (applied by
    // Finish).
    void PatchU32(std::uint32_t position, std::uint32_t value) { m_patches.emplace_back(position, value); }
    std::uint64_t BitPosition() const { return m_bits; }
    CBitStream& Stream() { return *m_stream; }
    // Appends what code writes (the array codecs and byte blocks): code is
    // handed the file's stream and may only write bits to it.
    void Coded(const std::function<void(CBitStream&)>& code);

    // Word 0 as a placeholder, magic, version, the data set's GUID.
    void WriteHeader(const GUID& dataSet);
    // The bytes written (padded to a whole word); the writer takes no more.
    std::vector<std::uint8_t> Finish();
    // A whole file's bytes: Finish with word 0 set to the directory position.
    std::vector<std::uint8_t> FinishFile(std::uint32_t directoryPosition);

private:
    std::unique_ptr<CWriterWords> m_words;  // outlives the stream writing into it
    std::unique_ptr<CBitStream> m_stream;
    std::uint64_t m_bits = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_patches;
};

// Reads a lookup-index file through a bit stream, each read checked
// against the file's length.
class CLookupFileReader {
public:
    // The file at path (UTF-8), or bytes held in memory (name for messages).
    explicit CLookupFileReader(const std::string& path);
    CLookupFileReader(const std::uint8_t* data, std::size_t size, const std::string& name);
    ~CLookupFileReader();
    CLookupFileReader(const CLookupFileReader&) = delete;
    CLookupFileReader& operator=(const CLookupFileReader&) = delete;

    std::uint64_t Length() const { return m_length; }
    const std::string& Name() const { return m_name; }
    // Seeks to a word-aligned position that leaves at least minBytes.
    void Seek(std::uint64_t position, std::uint64_t minBytes, const char* structure);
    std::uint32_t Bits(std::uint32_t n, const char* structure);
    std::uint32_t U32(const char* structure) { return Bits(32, structure); }
    // A VU(k) of at most 32 bits.
    std::uint32_t VU(std::uint32_t k, const char* structure);
    GUID Guid(const char* structure);
    std::u16string Text(const char* structure);
    std::uint64_t BitsLeft() const { return m_length * 8 - m_bit; }
    std::uint64_t BytePosition() const { return m_bit / 8; }
    // Fails unless count items of at least bitsEach bits fit in the rest.
    void CheckCount(std::uint64_t count, std::uint64_t bitsEach, const char* structure) const;
    [[noreturn]] void Fail(const char* structure, const std::string& cause) const;
    // Runs code on the stream at the reader's position, which then follows
    // the stream. A codec's failure, or a read past the end, fails naming
    // the structure.
    void Coded(const char* structure, const std::function<void(CBitStream&)>& code);

private:
    void Open(const std::vector<std::uint8_t>* bytes, const std::string& path);

    std::unique_ptr<CBitStream> m_stream;
    std::string m_name;
    std::uint64_t m_length = 0;
    std::uint64_t m_streamBytes = 0;  // the length padded to whole words in memory
    std::uint64_t m_bit = 0;
};

// The section directory: GUID -> position, written in ascending byte order
// of the GUIDs whatever the order of registration.
class CLookupSectionDirectory {
public:
    // The position slot of g (inserted as 0 when missing).
    std::uint32_t& operator[](const GUID& g) { return m_map[GuidBytes(g)]; }
    // kAbsentPosition when g is not listed.
    std::uint32_t Find(const GUID& g) const;
    std::int32_t GetCount() const { return m_map.GetCount(); }
    const CSortedTree<CGuidBytes, std::uint32_t, CGuidBytesOrder>& Entries() const { return m_map; }

    void Write(CLookupFileWriter& w) const;
    void Read(CLookupFileReader& r, std::uint32_t position);

private:
    CSortedTree<CGuidBytes, std::uint32_t, CGuidBytesOrder> m_map;
};

// One entry of the index header: an ordered list of filter fields.
struct SIndexEntry {
    // {field number, token-id storage position} per key field.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;
    std::uint32_t featurePosition = 0;
    std::uint32_t filterBase = 0;
    std::uint32_t postingPosition = 0;
    std::uint32_t filterNumber = 0;
};

struct SIndexHeaderSection {
    std::uint32_t keys = 0, rids = 0, cids = 0, filterKeys = 0, filterValues = 0, filterCids = 0;
    std::vector<std::uint32_t> tokenStorages;
    // Keyed by the entry's field numbers, ascending (CompareSequences).
    CSortedTree<FieldList, SIndexEntry, CSequenceOrder> entries;

    // The entry of fields, inserted zeroed with the field numbers when missing.
    SIndexEntry& GetOrAddEntry(const FieldList& fields);
    void Write(CLookupFileWriter& w) const;
    void Read(CLookupFileReader& r, std::uint32_t position);
};

struct SLookupField {
    std::u16string name;
    std::uint32_t required = 0;
    std::vector<std::u16string> sources;
};

struct SFieldsSection {
    std::uint32_t caseFlag = 0;
    std::vector<SLookupField> filters;
    std::vector<SLookupField> features;

    void Write(CLookupFileWriter& w) const;
    void Read(CLookupFileReader& r, std::uint32_t position);
};

struct SAliasMapsSection {
    // kAbsentPosition: no alias maps (nothing more read).
    std::uint32_t combinationTable = kAbsentPosition;
    std::uint32_t stringStorage = kAbsentPosition;
    std::vector<std::uint32_t> pairCounts;  // one per feature field
    // Combination lists: list l holds combinations of l + 1 words, each word a
    // feature field number or kAbsentPosition.
    std::vector<std::vector<std::vector<std::uint32_t>>> combinations;

    bool HasMaps() const { return combinationTable != kAbsentPosition; }
    // The two position words and the counts; the position of the section.
    // The caller writes the table and the storage, then patches with Patch.
    void Write(CLookupFileWriter& w) const;
    void WriteCombinationTable(CLookupFileWriter& w) const;
    void Read(CLookupFileReader& r, std::uint32_t position, std::uint32_t featureCount);
};

struct SDiacriticPair {
    char16_t plain;
    char16_t marked;
};
void WriteDiacriticMap(CLookupFileWriter& w, const std::vector<SDiacriticPair>& pairs);
// At most 65536 pairs (a larger count is cut).
std::vector<SDiacriticPair> ReadDiacriticMap(CLookupFileReader& r, std::uint32_t position);

struct SConversionMapsSection {
    std::uint32_t stringStorage = kAbsentPosition;  // kAbsentPosition: no maps
    std::vector<std::uint32_t> pairCounts;          // one per field when present

    void Write(CLookupFileWriter& w, std::uint32_t fieldCount) const;
    void Read(CLookupFileReader& r, std::uint32_t position, std::uint32_t fieldCount);
};

// The three header words of a string or integer storage.
struct SStorageHeader {
    std::uint32_t tableOffset = 0;  // O, relative to the storage
    std::uint32_t count = 0;        // N
    std::uint32_t perBlock = 0;     // S or V
    std::uint32_t BlockCount() const {
        return perBlock ? static_cast<std::uint32_t>((static_cast<std::uint64_t>(count) + perBlock - 1) / perBlock) : 0;
    }
    // Block and slot of element i (requires i < count).
    std::uint32_t BlockOf(std::uint32_t i) const { return i / perBlock; }
    std::uint32_t SlotOf(std::uint32_t i) const { return i % perBlock; }
};
// Reads and checks a storage header at position (structure names it).
SStorageHeader ReadStorageHeader(CLookupFileReader& r, std::uint32_t position, const char* structure);

// A whole file's header, directory and sections.
struct SLookupFile {
    std::uint32_t directoryPosition = 0;
    GUID dataSet{};
    CLookupSectionDirectory directory;
    SIndexHeaderSection indexHeader;
    SFieldsSection fields;
    SAliasMapsSection aliasMaps;
    std::vector<SDiacriticPair> diacritics;
    SConversionMapsSection conversionMaps;
};

// Checks magic and version and reads the directory and the five sections
// (the optional three default to empty).
void ReadLookupFile(CLookupFileReader& r, SLookupFile& out);

// The storages a file's sections name, in file-independent order: key, RID
// and CID storages; with filter fields the filter key and filter CID
// storages and the token storages; the alias and conversion string storages
// when their sections have maps.
struct SNamedStorage {
    std::string name;
    std::uint32_t position = 0;
    bool texts = false;  // a string storage; else an integer storage
};
std::vector<SNamedStorage> ListStorages(const SLookupFile& file);

}  // namespace geocode
