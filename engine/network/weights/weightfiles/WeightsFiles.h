// A level's weights files: the interfaces the weight evaluators read, one
// file of per-edge attributes in blocks of records and one block of it, and
// the opener that picks the reader by the file's tag ("WEIG": WeigFile.h,
// "WEI2": Wei2File.h).
//
// Attribute sectors are clock positions; a sector of 0 (no direction)
// reads as null, not as a bearing (settled: C2, see design/routing.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

class CException;

namespace netcoders {
struct SValueSteps;
}

namespace netweights {

constexpr std::uint32_t kWeigTag = 0x47494557;  // "WEIG"
constexpr std::uint32_t kWei2Tag = 0x32494557;  // "WEI2"

class CWeightsBlockI {
public:
    virtual ~CWeightsBlockI() = default;
    // GetValue with a null indicator (1 for a null value, whose value is 0).
    virtual bool GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) = 0;
    // False out of range, when the block cannot be decoded, and for a null.
    virtual bool GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) = 0;
    // GetValue of every slot of the block at once, decoded on the first
    // call and held by the block: *values and *ok (1 where GetValue
    // answers true) have *count entries, slot by slot; the slots are the
    // records from the block's first on. *ok is null when GetValue answers
    // true for every slot. False when the block offers no such array or
    // cannot be decoded (GetValue then answers alone).
    virtual bool GetPlainValues(std::uint32_t, const float**, const std::uint8_t**, std::uint32_t*) { return false; }
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Every indexed query answers false, its out value untouched, for an index
// not below the attribute (or block) count.
class CWeightsFileI {
public:
    virtual ~CWeightsFileI() = default;
    virtual std::uint32_t GetAttributeCount() const = 0;
    // Names compare ignoring case.
    virtual bool FindAttribute(const char16_t* name, std::uint32_t* index) const = 0;
    virtual bool GetAttributeKind(std::uint32_t index, BYTE* kind) const = 0;
    // The name is owned by the file.
    virtual bool GetAttributeName(std::uint32_t index, const char16_t** name) const = 0;
    virtual bool GetAttributeFlag(std::uint32_t index, int* flag) const = 0;
    virtual bool GetAttributeScale(std::uint32_t index, float* scale) const = 0;
    virtual std::uint32_t GetRecordCount() const = 0;
    virtual bool SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const = 0;
    // R when SplitRecord gives record / R and record % R; 0 when the file
    // does not say.
    virtual std::uint32_t GetRecordsPerBlock() const { return 0; }
    virtual std::uint32_t GetBlockCount() const = 0;
    // The archive exception (cause 5) for a block not below the count.
    virtual void OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
    // The column read whole last, of the block holding `record`, decoded
    // beside a caller's loop: BeginSteps readies steps (false: nothing to
    // step, and steps stay empty); the caller takes steps.Step() as it
    // goes, then EndSteps decodes the rest. The block's next OpenBlock then
    // answers the block with the column read, until ReleaseSteps.
    virtual bool BeginSteps(std::uint32_t, netcoders::SValueSteps&) { return false; }
    virtual void EndSteps(netcoders::SValueSteps&) {}
    virtual void ReleaseSteps() {}
};

// Opens path by its first four bytes. A file of another tag, or one whose
// header or block table does not fit it, is the engine error -11 with the
// path and what is wrong (the blocks themselves are read later).
void OpenWeightsFile(const std::u16string& path, CMyUnkPtr<CWeightsFileI>& out);

// Why a block table does not fit a weights file of `fileBytes` bytes, or
// null. The table has one offset a block and one past the last block; the
// blocks hold `perBlock` records each (the last one the rest of `records`),
// start at or after `first`, follow in order, end inside the file and have
// a direction bit for each record.
const char16_t* BlockTableFault(const std::vector<std::uint32_t>& offsets, std::uint64_t first,
                                std::uint64_t fileBytes, std::uint32_t perBlock, std::uint64_t records);

// Called inside the handler of `e`, a failure to open the level file
// `path`: the engine error -11 with the path and `fault` (what is wrong,
// or null when not known) in place of `e`. Memory exceptions and engine
// errors pass on unchanged.
[[noreturn]] void ThrowDamagedLevelFile(CException* e, const std::u16string& path, const char16_t* fault);

// Degrees of a clock-position sector of a "WEIG" file: 0..3 give
// (3 - s) * 30, larger ones (15 - s) * 30, so the none value 255 gives
// -7200.
inline float WeigSectorDegrees(std::uint32_t s) {
    return static_cast<float>(s <= 3 ? (3 - static_cast<int>(s)) * 30 : (15 - static_cast<int>(s)) * 30);
}

}  // namespace netweights
