// The "WEI2" weights file: a self-describing header of attributes and
// blocks of coded columns, decoded per column by the routing decoders.
//
//   0  tag "WEI2"            12 records per block R (never 0)
//   4  layout 0x10000 (rows) 16 byte position T of the block table
//      or 0x1000000 (columns) 20 attribute count, then the attributes
//   8  record count N         T  ceil(N / R) + 1 block positions
//
//   attribute: kind (8 bits), name length n (8), n bytes of UTF-8, type
//   code (32), unit code (8), extra length e (8), e bytes: three doubles
//   (type 71: X offset, Y offset, scale), a double scale (unit 1), a pair
//   bit with a 32-bit modulus when set, the attribute flag bit.
//
//   column-wise block: the position of the row part (the "BlockID" and
//   "Direction" columns and a direction bit per record), then one position
//   per further column that has a decoder.
//
// The attribute table begins with "BlockID" (type 11) and "Direction"
// (type 13, 8 bits); type 71 attributes give name + "X" / "Y", pair-coded
// ones (and type 22 in column-wise files) "From" / "To" + name. A table with
// "FromSector" / "ToSector" and no azimuths reads them as "FromAzimuth" /
// "ToAzimuth" at -30 s + 120 degrees, sector 0 as null. A value equal to
// its column's null parameter reads as null (both halves of a pair).
//
// A block decodes its parts at the first query that reads them: the row
// part (every column of a row-wise file) once, each further column of a
// column-wise file on its own. A damaged part makes that part's queries
// false; a damaged row part, every query from then on.
//
// Failures: the archive exception (cause 5) naming the file for a foreign
// tag or layout, short extra data, a damaged table and a block that is not
// in the file or has fewer bytes than an eighth of its records (each has a
// direction bit in the row part); the not-supported
// exception for a name that does not convert and for an undecodable column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/ExtRouteItems.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

namespace netweights {

class CWei2Block;

constexpr std::uint32_t kWei2Rows = 0x10000;
constexpr std::uint32_t kWei2Columns = 0x1000000;

struct SWeightAttribute {
    BYTE kind = 0;
    std::u16string name;
    std::uint32_t type = 0, size = 4, unit = 0;
    int flag = 0;
    bool hasScale = false;
    double scale = 1.0, offset = 0.0;
    bool pairCoded = false;
    std::uint32_t modulus = 0x7FFFFFFF;
    bool zeroIsNull = false;  // a sector read as a bearing
};

// The scale a unit code carries when the attribute gives none (0: none).
double UnitScale(std::uint32_t unit);

class CWeightAttributeTable {
public:
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_entries.size()); }
    const SWeightAttribute* Get(std::uint32_t i) const { return i < m_entries.size() ? &m_entries[i] : nullptr; }
    void Add(SWeightAttribute a) { m_entries.push_back(std::move(a)); }
    bool SetScaled(std::uint32_t i, const std::u16string& name, double scale, double offset);
    int Find(const char16_t* name) const;
    SWeightAttribute& At(std::uint32_t i) { return m_entries[i]; }

private:
    std::vector<SWeightAttribute> m_entries;
};

class CWei2File final : public CWeightsFileI {
public:
    CWei2File() = default;
    ~CWei2File() override;
    // Checks the header and the block table against the file's size; on
    // failure the exception passes on and Fault says what is wrong.
    void Open(const std::u16string& path);
    const char16_t* Fault() const { return m_fault; }

    std::uint32_t GetAttributeCount() const override { return m_table.GetCount(); }
    bool FindAttribute(const char16_t* name, std::uint32_t* index) const override;
    bool GetAttributeKind(std::uint32_t index, BYTE* kind) const override;
    bool GetAttributeName(std::uint32_t index, const char16_t** name) const override;
    bool GetAttributeFlag(std::uint32_t index, int* flag) const override;
    bool GetAttributeScale(std::uint32_t index, float* scale) const override;
    std::uint32_t GetRecordCount() const override { return m_count; }
    bool SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const override;
    std::uint32_t GetRecordsPerBlock() const override { return m_perBlock; }
    std::uint32_t GetBlockCount() const override { return static_cast<std::uint32_t>(m_offsets.size() - 1); }
    void OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    bool BeginSteps(std::uint32_t record, netcoders::SValueSteps& steps) override;
    void EndSteps(netcoders::SValueSteps& steps) override;
    void ReleaseSteps() override;

    const CWeightAttributeTable& Attributes() const { return m_table; }
    std::uint32_t Layout() const { return m_layout; }

private:
    friend class CWei2Block;
    void ReadAttribute();

    // Per column of a column-wise file: the integer decoder of the block
    // that last read the column whole, still begun, and the heads it was
    // begun from; a later block whose column starts with the same heads
    // takes it (its look-up table built once).
    struct SKeptColumn {
        std::unique_ptr<netcoders::CFieldCoder> decoder;
        CSectionHeads heads;
    };

    CMyUnkMember<CWei2File> m_member{this, FALSE};
    std::unique_ptr<CBitStream> m_stream;
    std::uint32_t m_layout = 0, m_count = 0, m_perBlock = 1;
    std::vector<std::uint32_t> m_offsets{0};
    CWeightAttributeTable m_table;
    std::vector<SKeptColumn> m_kept;
    const char16_t* m_fault = nullptr;
    // The column a block read whole last: BeginSteps steps it.
    static constexpr std::uint32_t kNoColumn = 0xFFFFFFFF;
    std::uint32_t m_lastWhole = kNoColumn;
    // Per block, the first of its block objects still alive: BeginSteps
    // steps no block that has one.
    std::vector<CWei2Block*> m_live;
    // The block BeginSteps made, its number, and whether its steps run.
    // It does not hold the file while the file holds it (OpenBlock hands
    // it out holding the file).
    CMyUnkPtr<CWeightsBlockI> m_stepped;
    CWei2Block* m_steppedBlock = nullptr;
    std::uint32_t m_steppedNumber = 0;
    bool m_stepping = false;
};

}  // namespace netweights
