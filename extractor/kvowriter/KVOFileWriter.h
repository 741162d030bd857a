// Writer of one Kvo table (.kvo, or .kvr for a companion table) and its
// spatial index (.kvi).
//
// Table file:
//   0   header (36 bytes, written at close): magic "KVO2" (version 0x200) or
//       "CDF2", version, table GUID, code page, vluint15 directory offset,
//       zeros to 36
//   36  sections in the order written: physical fields (0x15), mini-block
//       data (0x12), block section (0x14), logical fields (0x16)
//   end directory: vluint7 count, {GUID id, vluint15 offset}: 0x15, 0x16,
//       0x14, 0x12
// Spatial index (.kvi):
//   0   header: magic "KVI2" (version 0x200) or "KVI9", version, index
//       GUID, code page, vluint15 directory offset
//   36  index information: table GUID (16 x 0xFF for .kvr), 16 x 0xFF,
//       vluint7 block count, vluint7 extent count
//   84  extent data: per extent origin x, origin y, grid size (3 doubles),
//       then per block vluint7 kind, kind 2: 4 x int32, kind 6: 4 x int64
//       (xmin ymin xmax ymax in grid units from the origin); block GUIDs;
//       extent GUIDs; vluint15 extent offsets; directory of 5 entries
//       0x31, 0x32, 0x34, 0x35, 0x36
//
// Callers give an extent's scale (box units per coordinate unit); the file
// stores its reciprocal, the grid size, which is what readers use.
//
// Nothing appears under the target names before the commit: the table,
// index and positions files are written as hidden temporaries of the target's
// folder, held by a lock for the life of the write (WriteSet.h), and moved
// over the targets only by close. An aborted or interrupted write leaves the
// old files or none; the temporaries of a write that died are removed by the
// next open of the same target.
//
// Failures throw a narrow text (const char*). The writer's own checks abort
// first (every temporary file deleted, an existing table untouched); the
// spatial index's checks only drop the index.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/text/str_t.h"
#include "engine/table/Formatters.h"
#include "extractor/kvowriter/PortableFileWriter.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

struct CPhysFieldDescriptor {
    GUID compressionKind{};
    std::int32_t parameter = 0;
};

struct CLogFieldDescription {
    std::int32_t nameLength = 0;
    const BYTE* name = nullptr;
    GUID logicalType{};
    std::int32_t specLength = 0;
    const BYTE* spec = nullptr;
};

class IKVOFileWriter {
public:
    virtual ~IKVOFileWriter() = default;
    // 0 success, 1 target cannot be opened, 4 writer not closed, 6 temporary
    // table cannot be created, 7 other failure.
    virtual int open(const WCHAR* path, bool withoutSpatialIndex) = 0;
    virtual void openFiles(const WCHAR* path, bool withoutSpatialIndex) = 0;
    virtual void close() = 0;
    virtual void abort() = 0;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void setVersion(int version) = 0;
    virtual void setTableGuid(const GUID& g) = 0;
    virtual void setIndexGuid(const GUID& g) = 0;
    virtual void setCodePage(int codePage) = 0;
    virtual void setRandomGuids() = 0;
    virtual void setRandomGuids(int section) = 0;
    virtual void setOwnGuids() = 0;
    virtual void setOwnGuids(int section) = 0;
    virtual void setPhysFieldNumber(int count) = 0;
    virtual void addPhysField(const GUID& id, const CPhysFieldDescriptor& d) = 0;
    virtual void addPhysField(const CPhysFieldDescriptor& d) = 0;
    virtual void setLogFieldNumber(int count) = 0;
    virtual void addLogField(const GUID& logical, const CLogFieldDescription& d) = 0;
    virtual void addLogField(const CLogFieldDescription& d) = 0;
    virtual void addLogFieldRecord(const BYTE* bytes, int size) = 0;
    virtual void addLogField(const GUID& logical, const GUID& physical, const CLogFieldDescription& d) = 0;
    virtual void addLogFieldByPhysGuid(const GUID& physical, const CLogFieldDescription& d) = 0;
    virtual void addLogField(const GUID& logical, int physicalIndex, const CLogFieldDescription& d) = 0;
    virtual void addLogField(int physicalIndex, const CLogFieldDescription& d) = 0;
    virtual void setBlocksNumber(int count) = 0;
    virtual void addBlock(const GUID& id, std::uint32_t value) = 0;
    virtual void addBlock(std::uint32_t value) = 0;
    virtual void writeMiniblock(const GUID& block, const GUID& field, const void* data, std::uint32_t size) = 0;
    virtual void writeMiniblock(const GUID& block, int field, const void* data, std::uint32_t size) = 0;
    virtual void writeMiniblock(int block, const GUID& field, const void* data, std::uint32_t size) = 0;
    virtual void writeMiniblock(int block, int field, const void* data, std::uint32_t size) = 0;
    virtual void setExtCount(int count) = 0;
    virtual void addExtent(int logicalIndex, double originX, double originY, double scale) = 0;
    virtual void addExtent(const GUID& logical, double originX, double originY, double scale) = 0;
    virtual void addBlockExtent(int extent, int kind, double xmin, double ymin, double xmax, double ymax) = 0;
    virtual void addBlockExtent(const GUID& logical, int kind, double xmin, double ymin, double xmax, double ymax) = 0;
    virtual void addBlockExtent(int extent, int kind, const std::int32_t* values) = 0;
    virtual void addBlockExtent(const GUID& logical, int kind, const std::int32_t* values) = 0;
    virtual void addBlockExtentByLogIndex(int logicalIndex, int kind, double xmin, double ymin, double xmax, double ymax) = 0;
    virtual void addBlockExtentByLogIndex(int logicalIndex, int kind, const std::int32_t* values) = 0;
    virtual void dropSpatialIndex() = 0;
    virtual bool isTableCommitted() = 0;
    virtual bool isIndexCommitted() = 0;
};

// A new writer with one reference; null when out of memory.
IKVOFileWriter* CreateKVOFileWriter();

// Formatter of a (physical, logical) type-name pair, or null.
ICdfFormatter9x0* ParseFieldType(int version, const char* physicalName, const char* logicalName);

}  // namespace kvodb_utils
