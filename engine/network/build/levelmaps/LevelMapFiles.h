// The map files that tie a level to the one above it, little-endian:
//
//   ".ilm" "HMAP": tag, N, B = (N + 1999) / 2000, 2000, 24, 24 + 8 B; B
//          index entries {first key, byte position}; N entries of 20 bytes
//          {edge, handle, from %, to % (float), direction byte, 3 zero}.
//   ".lsm" "SMAP": tag, N, H; N entries as above (the flag is "same
//          direction") sorted by handle, then from; H first positions.
//   ".lm"  "LMAP": tag, N, the N edge numbers taken over, ascending.
//   ".xts" "EXIT": tag, J, (J + 7) / 8 bytes, bit j mod 8 of byte j / 8.
//   ".ulj" 0x89291296, 0x01000000, N, N junction numbers of the level below.
//
// Each writer writes under a temporary name and renames on success; a file
// that would pass 4 GiB, or any other failure, raises CIMExceptionEx -16
// naming the file, and the target is left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;

namespace netbuild {

constexpr std::uint32_t kInterLevelMapTag = 0x50414D48;  // "HMAP"
constexpr std::uint32_t kSegmentMapTag = 0x50414D53;     // "SMAP"
constexpr std::uint32_t kLevelMapTag = 0x50414D4C;       // "LMAP"
constexpr std::uint32_t kExitMapTag = 0x54495845;        // "EXIT"
constexpr std::uint32_t kJunctionListTag = 0x89291296;
constexpr std::uint32_t kJunctionListVersion = 0x01000000;
constexpr std::uint32_t kInterLevelMapBlock = 2000;

struct SInterLevelMapEntry {
    std::uint32_t edge = 0;
    std::uint32_t handle = 0;
    float from = 0;
    float to = 0;
    std::uint8_t direction = 0;
};
using SSegmentMapEntry = SInterLevelMapEntry;

// Entry i belongs to candidate edge i; finished maps have ascending edges.
void WriteInterLevelMap(const std::u16string& path, const std::vector<SInterLevelMapEntry>& entries);
// The entries as stored. Missing: file exception (not found); wrong tag:
// (generic); entries past the file's end: (end of file).
std::vector<SInterLevelMapEntry> ReadInterLevelMap(const std::u16string& path);
// Sorts by handle, then from; every handle 0 .. H - 1 must own an entry.
void WriteSegmentMap(const std::u16string& path, std::vector<SSegmentMapEntry> entries);
void WriteLevelMap(const std::u16string& path, const std::vector<std::uint32_t>& edges);
// Junctions at or past `junctions` are refused.
void WriteExitMap(const std::u16string& path, std::uint32_t junctions, const std::vector<std::uint32_t>& exits);

// The "LMAP" file read one entry at a time from where its header starts.
class CLevelMapReader {
public:
    // Reads the header at the file's position; false when the tag is wrong
    // or the list does not fit the file.
    bool Load(CFile* file);
    std::uint32_t GetCount() const { return m_count; }
    // Position of the edge in the ascending list, or -1.
    std::int64_t Find(std::uint32_t edge) const;

private:
    std::uint32_t Entry(std::uint32_t k) const;

    CFile* m_file = nullptr;
    std::uint64_t m_base = 0;
    std::uint32_t m_count = 0;
};

class CJunctionListFile {
public:
    CJunctionListFile();
    ~CJunctionListFile();
    CJunctionListFile(const CJunctionListFile&) = delete;
    CJunctionListFile& operator=(const CJunctionListFile&) = delete;

    // True on success; a file error leaves no file and answers false.
    static bool Write(const std::u16string& path, const std::vector<std::uint32_t>& list);
    // A wrong tag or version or a short file: CIMExceptionEx -16 naming it.
    void Read(const std::u16string& path);
    void Close();
    bool IsOpen() const { return m_open; }
    const std::vector<std::uint32_t>& List() const { return m_list; }

private:
    std::unique_ptr<CFile> m_file;
    bool m_open = false;
    std::vector<std::uint32_t> m_list;
};

// The "SMAP" file's reader: the pieces of one level n+1 edge (a handle)
// that overlap a stretch of it, in order along the handle or against it.
class CSegmentMapReader {
public:
    struct SPiece {
        std::uint32_t edge = 0;
        std::uint32_t reversed = 0;  // 1 when the edge runs against the handle
        float start = 0, end = 100;  // percent of the edge
    };

    CSegmentMapReader();
    ~CSegmentMapReader();
    CSegmentMapReader(const CSegmentMapReader&) = delete;
    CSegmentMapReader& operator=(const CSegmentMapReader&) = delete;

    // Missing: file exception (not found); wrong tag: (generic); an index
    // that does not fit the file or does not rise: (end of file).
    void Open(const std::u16string& path);
    std::uint32_t GetHandleCount() const { return m_handles; }
    std::uint32_t GetEntryCount() const { return m_entries; }
    // The stretch from .. to percent of the handle; a handle past the
    // count raises the static exception.
    void Start(std::uint32_t handle, float from, float to, bool reversed);
    // The next piece and the part of the stretch it covers; false past the
    // handle's last (first, reversed) entry.
    bool Next(SPiece& piece, float* share);

private:
    std::unique_ptr<CFile> m_file;
    std::uint32_t m_entries = 0, m_handles = 0;
    std::vector<std::uint32_t> m_index;  // H + 1 positions, the last N
    std::vector<SSegmentMapEntry> m_current;
    // Entries read ahead: m_windowCount of them from entry m_windowFirst.
    std::vector<std::uint8_t> m_window;
    std::uint32_t m_windowFirst = 0, m_windowCount = 0;
    float m_from = 0, m_to = 100;
    std::int64_t m_lo = 0, m_hi = 100000, m_cursor = 0;
    bool m_reversed = false;
};

// The "HMAP" file's reader: one block converted in memory at a time, each
// fraction f as min(100 000 000, trunc(1 000 000 f)), negatives and NaN 0.
class CInterLevelMapReader {
public:
    struct SRecord {
        std::uint32_t key, value, first, second;
        std::uint8_t flags;
    };

    CInterLevelMapReader();
    ~CInterLevelMapReader();
    CInterLevelMapReader(const CInterLevelMapReader&) = delete;
    CInterLevelMapReader& operator=(const CInterLevelMapReader&) = delete;

    // Missing: file exception (not found); wrong tag: (generic); an index
    // or entries past the file's end: (end of file).
    void Open(const std::u16string& path);
    void Close();
    std::uint32_t GetRecordCount() const { return m_head[1]; }
    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(m_keys.size()); }
    std::uint32_t GetRecordsPerBlock() const { return m_head[3]; }
    // Static exception when `b` is past the index.
    const std::vector<SRecord>& GetBlock(std::uint32_t b);
    bool Find(std::uint32_t key, std::uint32_t* value, std::uint8_t* flags, std::uint32_t* first,
              std::uint32_t* second);

    static std::uint32_t ConvertFraction(float f);

private:
    std::unique_ptr<CFile> m_file;
    std::uint32_t m_head[5] = {};
    std::vector<std::uint32_t> m_keys, m_positions;
    std::int64_t m_current = -1;
    std::vector<SRecord> m_records;
};

}  // namespace netbuild
