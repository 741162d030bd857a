// The weights work file ("WEI2", extension "wts"): a 40-byte header and one
// 64-byte record per street edge of a level, filled by the steps one after
// the other. `CWeightsFile` creates, reads (through a window of 10,000
// records), rewrites and appends records; `CWeightsBlockReader` serves the
// file in blocks of unpacked records oriented by their direction bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class CFile;

namespace netbuild {

constexpr std::uint32_t kWeightsTag = 0x32494557;  // "WEI2"
constexpr std::uint32_t kWeightsHeaderBytes = 40;
constexpr std::uint32_t kWeightRecordBytes = 64;

struct SWeightRecord {
    double length = 0, time = 0;
    std::uint32_t objectId = 0;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint32_t roadClass = 0, edgeValue = 0;
    std::uint8_t dataState = 0;
    std::uint8_t flags = 0;  // bit 2: read in stored order; bits 0-1: the edge code
    std::uint8_t sector1 = 0, sector2 = 0;
    std::uint16_t azimuth1 = 0, azimuth2 = 0;  // 0 .. 71, 72 none
    std::uint16_t valency1 = 0, valency2 = 0;
    std::uint16_t timeZone = 0;
    std::uint8_t timeDomains = 0;
    std::uint8_t flagByte = 8;
    bool operator==(const SWeightRecord&) const = default;
};

void EncodeWeightRecord(const SWeightRecord& r, BYTE* out);  // 64 bytes
SWeightRecord DecodeWeightRecord(const BYTE* in);

class CWeightsFile {
public:
    CWeightsFile();
    ~CWeightsFile();
    CWeightsFile(const CWeightsFile&) = delete;
    CWeightsFile& operator=(const CWeightsFile&) = delete;

    // The header (N records, word 3 = 6, the three values) and N blank
    // records (all zero but byte 59, 8).
    bool Create(const std::u16string& path, std::uint32_t count, double v1, double v2, double v3);
    // True when the tag is "WEI2" (the version word is not compared). Read
    // only with the window on; read and write with it off.
    bool OpenRead(const std::u16string& path);
    bool OpenReadWrite(const std::u16string& path);
    void Close();

    std::uint32_t GetRecordCount() const noexcept { return m_count; }
    std::uint32_t GetHeaderWord3() const noexcept { return m_word3; }
    double GetHeaderValue1() const noexcept { return m_values[0]; }
    double GetHeaderValue2() const noexcept { return m_values[1]; }
    double GetHeaderValue3() const noexcept { return m_values[2]; }
    // The window's first record and size (after a cached read).
    std::uint32_t WindowStart() const noexcept { return m_windowStart; }
    std::uint32_t WindowCount() const noexcept { return m_windowCount; }

    bool ReadRecord(std::uint32_t index, BYTE* out);
    bool WriteRecord(std::uint32_t index, const BYTE* in);
    // Records first .. first + n - 1 in one read, past the window.
    bool ReadRecords(std::uint32_t first, std::uint32_t n, BYTE* out);
    // Records first .. first + n - 1 in one write, as WriteRecord writes
    // each (files opened for writing read past the window).
    bool WriteRecords(std::uint32_t first, std::uint32_t n, const BYTE* in);
    bool AppendRecord(const BYTE* in);
    // n records (n x 64 bytes) appended in one write, the header once.
    bool AppendRecords(const BYTE* in, std::uint32_t n);
    bool ReadRecord(std::uint32_t index, SWeightRecord& out);
    bool WriteRecord(std::uint32_t index, const SWeightRecord& in);

private:
    bool Open(const std::u16string& path, bool write);
    void WriteHeader();
    static std::uint64_t Offset(std::uint32_t index) { return kWeightsHeaderBytes + std::uint64_t{index} * kWeightRecordBytes; }

    std::unique_ptr<CFile> m_file;
    std::uint32_t m_version = 0x01000000, m_count = 0, m_word3 = 6;
    double m_values[3] = {0, 0, 0};
    bool m_cached = true, m_loaded = false;
    std::uint32_t m_windowStart = 0, m_windowCount = 0;
    std::vector<BYTE> m_window;
};

// One record as the level compression reads it: oriented by the direction
// bit (start and end are the stored first and second end when it is 1, the
// other way round when 0), lengths and times as integers.
struct SWeightAttributes {
    std::uint8_t direction = 0, edgeCode = 0;
    std::uint32_t edgeValue = 0;
    std::uint8_t sectorStart = 0, sectorEnd = 0;
    std::uint32_t azimuthStart = 0, azimuthEnd = 0;
    std::uint32_t turnParticipation = 0;
    std::uint32_t length = 0, roadClass = 0, time = 0;
    std::int32_t xStart = 0, yStart = 0, xEnd = 0, yEnd = 0;
    std::uint32_t valencyStart = 0, valencyEnd = 0;
};

class CWeightsBlockReader {
public:
    CWeightsBlockReader();
    ~CWeightsBlockReader();
    // The file exception (not found) when the file cannot be opened, the
    // file exception (generic) when it is not "WEI2".
    void Open(const std::u16string& path);
    // Open, then the turn participation file; the engine error -16 when
    // that cannot be loaded.
    void OpenWithTurns(const std::u16string& path, const std::u16string& turnParticipationPath);
    void Close();
    void SetBlockSize(std::uint32_t records) { m_blockSize = records ? records : 1; }
    void SetScales(double length, double time) {
        m_lengthScale = length;
        m_timeScale = time;
    }
    // Turn participation types by record number (0 for the others).
    void SetTurnParticipation(std::vector<std::uint8_t> types) { m_turns = std::move(types); }
    std::uint32_t GetRecordCount() const noexcept { return m_count; }
    std::uint32_t GetBlockCount() const noexcept { return (m_count + m_blockSize - 1) / m_blockSize; }
    bool Locate(std::uint32_t record, std::uint32_t* block, std::uint32_t* index) const;
    const std::vector<SWeightAttributes>& GetBlock(std::uint32_t block);
    // The plain exception for an index outside the block in memory.
    void GetRecord(std::uint32_t index, SWeightAttributes& out) const;

private:
    std::unique_ptr<CFile> m_file;
    bool m_open = false;
    std::uint32_t m_count = 0, m_blockSize = 1000;
    std::int64_t m_block = -1;
    std::vector<SWeightAttributes> m_records;
    std::vector<std::uint8_t> m_turns;
    double m_lengthScale = 1, m_timeScale = 1;
};

}  // namespace netbuild
