// The "WEIG" weights file: per edge the edge value (its low 16 bits read as
// "BlockID"), the edge code and direction bit ("Direction") and, when the
// azimuth flag is set, the sectors at both ends.
//
//   0  tag "WEIG"              12 records per block R (never 0)
//   4  record total N          16 azimuth flag (non-zero: sectors stored)
//   8  a word of the weights   20 ceil(N / R) + 1 block positions
//      work file (not read)
//
//   block: the edge value column (code 11), the edge code column (code 13,
//   8 bits), with the flag the sector column (code 1, start and end per
//   record), then per record its values in that order and one raw bit, the
//   direction's high bit.
//
// Each block seeks to its own position before it decodes, so blocks of one
// file may be opened and read in any order. Failures: the archive
// exception (cause 5) naming the file for a foreign tag, a damaged table
// and a block index out of range; a block that cannot be decoded, lies
// outside the file or has fewer bits than records answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

namespace netweights {

constexpr std::uint8_t kWeigNoSector = 255;

class CWeigFile final : public CWeightsFileI {
public:
    CWeigFile() = default;
    ~CWeigFile() override;
    // Checks the header and the block table against the file's size; on
    // failure the exception passes on and Fault says what is wrong.
    void Open(const std::u16string& path);
    const char16_t* Fault() const { return m_fault; }

    std::uint32_t GetAttributeCount() const override { return m_azimuths ? 4 : 2; }
    bool FindAttribute(const char16_t* name, std::uint32_t* index) const override;
    bool GetAttributeKind(std::uint32_t index, BYTE* kind) const override;
    bool GetAttributeName(std::uint32_t index, const char16_t** name) const override;
    bool GetAttributeFlag(std::uint32_t index, int* flag) const override;
    bool GetAttributeScale(std::uint32_t index, float* scale) const override;
    // The record total of offset 4 (the word at offset 8 is the weights
    // work file's, not a count).
    std::uint32_t GetRecordCount() const override { return m_total; }
    bool SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const override;
    std::uint32_t GetRecordsPerBlock() const override { return m_perBlock; }
    std::uint32_t GetBlockCount() const override { return static_cast<std::uint32_t>(m_offsets.size() - 1); }
    void OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    friend class CWeigBlock;
    CMyUnkMember<CWeigFile> m_member{this, FALSE};
    std::unique_ptr<CBitStream> m_stream;
    std::uint32_t m_total = 0, m_word8 = 0, m_perBlock = 1;
    bool m_azimuths = false;
    std::vector<std::uint32_t> m_offsets{0};
    const char16_t* m_fault = nullptr;
};

}  // namespace netweights
