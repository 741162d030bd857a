// Reader of compressed table files (.kvo / .kvr) and their extent companion
// (.kvi).
//
// Table file:
//   0   dword  magic "KVO2" (0x4B564F32) or "CDF2" (0x43444632)
//   4   dword  version: (version & 0xFF00) is 0x200 (V2) or 0x900 (V9)
//   8   GUID   table id
//   24  dword  code-page id of names and texts
//   28  vluint15 directory offset
//   directory: vluint7 n, n x {GUID section id, vluint15 offset}
//     {0x14} blocks, {0x15} physical fields, {0x16} logical fields
//   physical: vluint7 P, P x {GUID id, GUID compression kind, vluint7 param}
//   logical:  vluint7 L, L x {GUID id, vluint7 k, k name bytes, GUID type,
//             vluint7 m, m specInfo bytes}
//   blocks:   vluint7 B, B x {GUID id, vluint7 rows, P x {vluint15 offset,
//             vluint15 size}}
//
// Companion (.kvi):
//   0 dword magic "KVI2"/"KVI9" | 4 dword version 0x200/0x900 | 8 20 bytes
//   | 28 vluint15 directory offset; sections {0x31} identity: GUID table id
//   (or 16 x 0xFF), 16 bytes, vluint7 block count, vluint7 E; {0x35} E
//   logical field ids; {0x36} E vluint15 offsets of the extent records.
//   Extent record: 3 doubles origin x, origin y, grid size; per block
//   vluint7 kind, kind 2: 4 x int32 xmin ymin xmax ymax, kind 6: 4 x int64.
//   A grid value n stands for origin + n x grid size.
//
// Every count and offset read from a file is checked against the file's
// length before it is used. Errors are narrow texts (const char*); Open turns
// them into decore::Exception after closing the table.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/text/str_t.h"
#include "engine/table/Formatters.h"
#include "engine/table/PortableFileReader.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// The table information record.
struct CIndexParamSet {
    GUID tableGuid{};
    decore::str_t tableName;
    std::int32_t physicalFieldCount = 0;
    std::int32_t logicalFieldCount = 0;
    std::int32_t reserved = 0;
    std::int32_t rowCount = 0;
    std::int32_t blockCount = 0;
    std::uint32_t version = 0;
    std::uint32_t magic = 0;
    std::uint32_t codePage = 0;
    decore::str_t projectionPath;
    decore::str_t extentPath;
};

struct CPhysicalFieldDescriptor {
    GUID id{};
    GUID compressionKind{};
    std::int32_t parameter = 0;
};

struct CBlockDescriptor {
    GUID id{};
    std::int32_t rowCount = 0;
};

// Receives the field's extent record: a 16-byte head left alone, then the
// origin and the grid size.
struct CFieldExtent {
    BYTE head[16] = {};
    double originX = 0.0;
    double originY = 0.0;
    double gridSize = 0.0;
};

// One block's box in grid units of the field's extent record.
struct CBlockExtent {
    std::int32_t kind = 0;
    std::int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct CMiniBlockBuffer {
    std::int32_t capacity = 0;
    BYTE* buffer = nullptr;
};

struct CMiniBlockRequest {
    std::int32_t physical = 0;
    std::int32_t block = 0;
    CMiniBlockBuffer data;
};

class CTableDriver {
public:
    // Paths may be null or empty: the companions are derived from the table
    // path (base + ".proj", base + ".kvi").
    virtual void Open(const WCHAR* path, const WCHAR* projectionPath, const WCHAR* extentPath) = 0;
    virtual ~CTableDriver() = default;
    virtual void Close() = 0;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual const WCHAR* GetFilePath() = 0;
    virtual void GetTableInfo(CIndexParamSet* info) = 0;
    virtual void SetTableInfo(const CIndexParamSet& info) = 0;
    virtual void LoadPhysicalFields() = 0;
    virtual void LoadPhysicalFieldOffsets() = 0;
    virtual void GetPhysicalField(int index, CPhysicalFieldDescriptor* out) = 0;
    virtual int FindPhysicalField(const GUID& id) = 0;
    virtual int GetLogicalFieldPhysicalField(int logical, CPhysicalFieldDescriptor* out) = 0;
    virtual void LoadLogicalFields() = 0;
    virtual void LoadLogicalFieldOffsets() = 0;
    virtual int GetLogicalFieldSpecInfoSize(int index) = 0;
    virtual int GetLogicalField(int index, CLogicalFieldDescription* info) = 0;
    virtual int GetLogicalFieldType(int index) = 0;
    virtual int GetLogicalFieldName(int index, WCHAR* buffer, int bufferBytes) = 0;
    virtual int GetLogicalFieldRecordSize(int index) = 0;
    virtual void ReadLogicalFieldRecord(int index, BYTE* buffer, int capacity) = 0;
    virtual int FindLogicalField(const GUID& id) = 0;
    virtual void LoadBlocks() = 0;
    virtual void GetBlock(int index, CBlockDescriptor* out) = 0;
    virtual int FindBlock(const GUID& id) = 0;
    virtual bool HasExtent(int logical) = 0;
    virtual void GetFieldExtent(int logical, CFieldExtent* out) = 0;
    virtual void GetBlockExtent(int logical, int block, CBlockExtent* out) = 0;
    virtual std::int64_t GetMiniBlockSize(int physical, int block) = 0;
    virtual void ReadMiniBlock(int physical, int block, CMiniBlockBuffer* data) = 0;
    virtual void ReadMiniBlock(CMiniBlockRequest* request) = 0;
};

// A closed driver with one reference; null when out of memory.
CTableDriver* CreateTableDriver();

// One logical field's description as the driver gives it, with the spec
// bytes that desc.specInfo points to (so it is neither copied nor moved).
class CLogicalField {
public:
    CLogicalField(CTableDriver& driver, int index)
        : m_spec(static_cast<std::size_t>(driver.GetLogicalFieldSpecInfoSize(index)) + 1) {
        desc.specInfo = m_spec.data();
        desc.specInfoCapacity = static_cast<int>(m_spec.size());
        driver.GetLogicalField(index, &desc);
    }
    CLogicalField(const CLogicalField&) = delete;
    CLogicalField& operator=(const CLogicalField&) = delete;

    CLogicalFieldDescription desc;

private:
    std::vector<BYTE> m_spec;
};

}  // namespace kvodb_utils
