/*
 * Reads a table file and its optional companion file of extents behind the CTableDriver interface.
 * Open checks the header, finds the three sections by their directory ids and sets the counts that
 * later calls rely on. Records have variable length, so access goes through one cursor per record
 * kind, unless a Load call has stored records or offsets beforehand. Mini-block data takes two
 * steps: GetMiniBlockSize locates the bytes, then ReadMiniBlock copies them. The calls share the
 * file position, cursors and search hints of one object, without locking.
 */
#include "engine/table/TableDriver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/RefCounted.h"
#include "engine/core/values/Guid.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/Formatters.h"
#include "platform/win32/crt.h"

namespace kvodb_utils {
namespace {

constexpr std::uint32_t kMagicKvo = 0x4B564F32;
constexpr std::uint32_t kMagicCdf = 0x43444632;
constexpr std::uint32_t kMagicKvi2 = 0x4B564932;
constexpr std::uint32_t kMagicKvi9 = 0x4B564939;

// Smallest encodings, used to bound counts by the bytes that remain.
constexpr std::uint64_t kMinPhysicalRecord = 33;
// A 16-byte id, a one-byte name length, a 16-byte type and a one-byte specInfo length, with both
// contents empty: 16 + 1 + 16 + 1 = 34.
constexpr std::uint64_t kMinLogicalRecord = 34;
// A 16-byte section id and an offset that takes at least two bytes.
constexpr std::uint64_t kMinDirectoryEntry = 18;
// Tables and companions up to this size are held in memory whole.
constexpr std::uint64_t kHeldFileBytes = std::uint64_t{1} << 20;

// Section number of a section id, or 0 when the id is not of the form
// {n-0-0-0...}.
std::uint32_t SectionNumber(const GUID& g) {
    // An id with anything set outside Data1 gives 0, which matches no case in the section
    // switches, so unknown sections are passed over rather than refused.
    if (g.Data2 || g.Data3) return 0;
    for (BYTE b : g.Data4)
        if (b) return 0;
    return g.Data1;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// ReadCompanion takes a table id of sixteen 0xFF bytes as a match for whichever table is open.
bool AllFF(const GUID& g) {
    const auto* p = reinterpret_cast<const BYTE*>(&g);
    for (std::size_t i = 0; i < sizeof(GUID); ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

const char* const kSource = "TableDriver";

// A physical field as held in memory. kindIndex is -1 when the kind GUID is not a known
// compression kind; the GUID itself is kept as read, so GetPhysicalField can still report it.
struct PhysRecord {
    GUID id;
    std::int32_t parameter;
    std::int32_t kindIndex;
    GUID kind;
};
// The fixed-size part of a logical field. Name and specInfo stay in the file and are reached
// through offset, which counts from m_logStart. typeIndex is negative for an unknown type.
struct LogRecord {
    GUID id;
    std::int32_t typeIndex;
    std::uint32_t offset;
    std::uint32_t lengths;  // specInfo length | record length << 16
};
// Unlike the offset in LogRecord, position is absolute, so SeekBlock uses it without adding the
// section start.
struct BlockRecord {
    GUID id;
    std::uint64_t position;
    std::int32_t rows;
};
struct MiniEntry {
    std::uint64_t position;
    std::uint64_t offset;
    std::uint64_t size;
};
// Ties a companion entry to a logical field number; offset is an absolute position in the
// companion. The id is not the first member here, so these records must not go through SortIndex
// and SearchIndex.
struct ExtentEntry {
    std::int32_t logical;
    std::uint32_t offset;
    GUID id;
};

// Sorted pointer index over records whose first member is a GUID.
template <class R>
void SortIndex(std::vector<R>& records, std::vector<const GUID*>& index) {
    // The index holds pointers into the storage of records. It must be built after the vector has
    // reached its final place and be rebuilt if that vector ever grows or is replaced, which is
    // why the Load methods move the cache into the member first.
    index.clear();
    for (const R& r : records) index.push_back(&r.id);
    // SearchIndex looks keys up with CompareGuidFile, so that order and this one have to agree.
    std::sort(index.begin(), index.end(), [](const GUID* a, const GUID* b) { return CompareGuidKeys(&a, &b) < 0; });
}

// Returns the record number in file order, not the place in the sorted index, or -1 when the key
// is absent.
template <class R>
int SearchIndex(const std::vector<R>& records, const std::vector<const GUID*>& index, const GUID& key) {
    const int i = FindGuid(key, index.data(), static_cast<int>(index.size()), [](const GUID* g) -> const GUID& { return *g; },
                           &CompareGuidFile);
    if (i < 0) return -1;
    // The pointer to the id is also the pointer to its record because id is the first member;
    // subtracting the start of the vector turns it into a record number. Moving id within
    // PhysRecord, LogRecord or BlockRecord would break this.
    return static_cast<int>(reinterpret_cast<const R*>(index[static_cast<std::size_t>(i)]) - records.data());
}

// Errors found here are thrown as plain text (const char*); Open turns those raised while it reads
// the header into exceptions. Indexes are zero-based and follow file order.
class CTableDriverImpl final : public decore::CRefCounted<CTableDriver> {
public:
    void Open(const WCHAR* path, const WCHAR* projectionPath, const WCHAR* extentPath) override;
    ~CTableDriverImpl() override { Close(); }
    // Closes the files but leaves counts, caches and table info in place until the next Open calls
    // Reset. GetTableInfo and HasExtent therefore still answer from the old table, while methods
    // that start with CheckOpen throw.
    void Close() override {
        m_file.close();
        m_ext.close();
    }
    const WCHAR* GetFilePath() override { return m_path.w_str(); }
    void GetTableInfo(CIndexParamSet* info) override {
        if (info) *info = m_info;
    }
    // Replaces the whole set, including codePage, which NameToWide uses to decode logical field
    // names from then on.
    void SetTableInfo(const CIndexParamSet& info) override { m_info = info; }
    void LoadPhysicalFields() override;
    void LoadPhysicalFieldOffsets() override;
    void GetPhysicalField(int index, CPhysicalFieldDescriptor* out) override;
    int FindPhysicalField(const GUID& id) override;
    int GetLogicalFieldPhysicalField(int logical, CPhysicalFieldDescriptor* out) override;
    void LoadLogicalFields() override;
    void LoadLogicalFieldOffsets() override;
    int GetLogicalFieldSpecInfoSize(int index) override;
    int GetLogicalField(int index, CLogicalFieldDescription* info) override;
    int GetLogicalFieldType(int index) override;
    int GetLogicalFieldName(int index, WCHAR* buffer, int bufferBytes) override;
    int GetLogicalFieldRecordSize(int index) override;
    void ReadLogicalFieldRecord(int index, BYTE* buffer, int capacity) override;
    int FindLogicalField(const GUID& id) override;
    void LoadBlocks() override;
    void GetBlock(int index, CBlockDescriptor* out) override;
    int FindBlock(const GUID& id) override;
    bool HasExtent(int logical) override;
    void GetFieldExtent(int logical, CFieldExtent* out) override;
    void GetBlockExtent(int logical, int block, CBlockExtent* out) override;
    std::int64_t GetMiniBlockSize(int physical, int block) override;
    void ReadMiniBlock(int physical, int block, CMiniBlockBuffer* data) override;
    void ReadMiniBlock(CMiniBlockRequest* request) override {
        if (!request) throw "NULL != pRequest";
        ReadMiniBlock(request->physical, request->block, &request->data);
    }

private:
    void Reset();
    void ReadHeader();
    void ReadCompanion();
    // Refuses a logical field whose binding offset does not fit in a row of
    // what its physical field's coding decodes.
    void CheckBindings();
    bool BindingFits(const GUID& type, const std::vector<BYTE>& spec, const std::vector<PhysRecord>& physical);
    // Reads a count and checks that count records of at least minRecord
    // bytes fit in what remains of the file.
    std::int32_t ReadCount(std::uint64_t minRecord, const char* what);
    void CheckOpen() const {
        if (!m_file.isOpen()) throw "table is not open";
    }

    // Sequential positioning: leaves the reader at record i.
    void SeekPhysical(int i);
    void SeekLogical(int i);
    void SeekBlock(int i);
    void SkipPhysical() {
        // The id and the compression kind, 16 bytes each; the parameter that follows has variable
        // length.
        m_file.seekBy(32);
        m_file.skipVluint7(1);
    }
    void SkipLogical();
    void SkipBlock() {
        m_file.seekBy(16);
        m_file.skipVluint7(1);
        // Two values, offset and size, for each physical field, so m_physCount must be known
        // before a block record can be skipped.
        m_file.skipVluint15(2 * m_physCount);
    }
    PhysRecord ReadPhysicalAt(int i);
    // The id of physical record i alone (the search needs no more).
    GUID ReadPhysicalIdAt(int i);
    // The logical record i: id, name bytes, type, specInfo bytes.
    struct LogicalData {
        GUID id{};
        std::vector<BYTE> name;
        GUID type{};
        std::uint32_t specOffset = 0;  // from the record start
        std::uint32_t specLength = 0;
        std::uint32_t recordLength = 0;
        std::uint64_t start = 0;
    };
    LogicalData ReadLogicalAt(int i, bool withSpec, std::vector<BYTE>* spec);
    BlockRecord ReadBlockAt(int i);
    void LoadMiniTable(int block);
    decore::str_t NameToWide(const std::vector<BYTE>& name) const;

    // Positions of one kind of record for sequential reading.
    struct Cursor {
        // Number of the record sought last; a negative value makes SeekSequential start from the
        // section start.
        int last = -2;
        std::uint64_t lastPos = 0;
        // End of that record. SeekSequential does not set it: whoever reads the record must store
        // it once the reader stands behind the last byte.
        std::uint64_t nextPos = 0;
    };

    CPortableFileReader m_file;
    CPortableFileReader m_ext;
    decore::str_t m_path;
    CIndexParamSet m_info;

    std::int32_t m_physCount = 0;
    std::uint64_t m_physStart = 0;
    Cursor m_physCursor;
    std::vector<PhysRecord> m_physCache;
    std::vector<const GUID*> m_physIndex;
    // Record starts relative to m_physStart. An empty vector means that they were not loaded, and
    // SeekPhysical then walks the records.
    std::vector<std::uint64_t> m_physOffsets;
    // Number of the last hit. Searches try it and its successor first, so looking up ids in file
    // order costs one or two comparisons each.
    int m_physFound = -1;

    std::int32_t m_logCount = 0;
    std::uint64_t m_logStart = 0;
    Cursor m_logCursor;
    std::vector<LogRecord> m_logCache;
    std::vector<const GUID*> m_logIndex;
    // Pairs of record offset and packed lengths, laid out like offset and lengths in LogRecord,
    // for callers that want quick seeks without the full cache.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_logOffsets;
    int m_logFound = -1;

    std::int32_t m_blockCount = 0;
    std::uint64_t m_blockStart = 0;
    Cursor m_blockCursor;
    std::vector<BlockRecord> m_blockCache;
    std::vector<const GUID*> m_blockIndex;
    int m_blockFound = -1;
    int m_currentBlock = -1;
    GUID m_currentBlockId{};

    std::vector<MiniEntry> m_mini;
    // The block whose offsets and sizes m_mini holds, or -1 when it holds none.
    int m_miniBlock = -1;
    // The mini-block that GetMiniBlockSize located last, with its checked offset and size;
    // ReadMiniBlock looks here first.
    int m_locPhysical = -1;
    int m_locBlock = -1;
    std::uint64_t m_locOffset = 0;
    std::uint64_t m_locSize = 0;

    std::vector<ExtentEntry> m_extents;
    // Together with m_extBlock this tells where m_ext stands: behind the extent of block
    // m_extBlock of this field, or before block 0 when m_extBlock is -1. Code that moves m_ext has
    // to keep both in step.
    int m_extField = -1;
    // The specInfo of the logical field read last (kept for its capacity).
    std::vector<BYTE> m_spec;
    int m_extBlock = -1;
};

// Drops what belongs to the previous table. The emptiness of the caches and offset lists decides
// how the Seek methods work, and a stale m_miniBlock or m_locBlock would hand out positions of the
// old file, so new state that depends on the table must be cleared here too.
void CTableDriverImpl::Reset() {
    m_physCount = m_logCount = m_blockCount = 0;
    m_physStart = m_logStart = m_blockStart = 0;
    m_physCursor = m_logCursor = m_blockCursor = Cursor{};
    m_physCache.clear();
    m_physIndex.clear();
    m_physOffsets.clear();
    m_logCache.clear();
    m_logIndex.clear();
    m_logOffsets.clear();
    m_blockCache.clear();
    m_blockIndex.clear();
    m_physFound = m_logFound = m_blockFound = -1;
    m_currentBlock = -1;
    m_currentBlockId = GUID{};
    m_mini.clear();
    m_miniBlock = -1;
    m_locPhysical = m_locBlock = -1;
    m_locOffset = m_locSize = 0;
    m_extents.clear();
    m_extField = -1;
    m_extBlock = -1;
    m_info = CIndexParamSet{};
}

// Dividing what remains, instead of multiplying the count, avoids overflow. With 330 bytes left
// and records of at least 33 bytes, a count of 10 passes and 11 throws, before memory is reserved
// for a false count. The reader is left at the first record.
std::int32_t CTableDriverImpl::ReadCount(std::uint64_t minRecord, const char* what) {
    const std::uint64_t n = m_file.readVluint7();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) || n > m_file.Remaining() / minRecord)
        throw what;
    return static_cast<std::int32_t>(n);
}

void CTableDriverImpl::ReadHeader() {
    std::uint32_t magic = 0, version = 0, codePage = 0;
    m_file.readDword(&magic);
    if (magic != kMagicKvo && magic != kMagicCdf) throw "Bad magic";
    m_file.readDword(&version);
    // Only the second-lowest byte decides, so 0x0201 passes as well as 0x0200. ReadCompanion is
    // stricter and compares the whole value.
    if ((version & 0xFF00) != 0x200 && (version & 0xFF00) != 0x900) throw "Bad version";
    m_file.readGuid(&m_info.tableGuid);
    m_file.readDword(&codePage);
    m_info.version = version;
    m_info.magic = magic;
    m_info.codePage = codePage;
    // The header ends with the position of the section directory.
    m_file.seekTo(m_file.readVluint15());

    const std::uint64_t entries = m_file.readVluint7();
    if (entries > m_file.Remaining() / kMinDirectoryEntry) throw "Bad section directory";
    std::uint64_t blocks = 0, physical = 0, logical = 0;
    // Stops once all three sections are known. An offset of 0 counts as not found, since 0 marks
    // the missing ones below.
    for (std::uint64_t i = 0; i < entries && !(blocks && physical && logical); ++i) {
        GUID id;
        m_file.readGuid(&id);
        const std::uint64_t offset = m_file.readVluint15();
        switch (SectionNumber(id)) {
            case 0x14: blocks = offset; break;
            case 0x15: physical = offset; break;
            case 0x16: logical = offset; break;
            default: break;
        }
    }
    if (!blocks) throw "Block section not found";
    if (!physical) throw "Physical fields descriptor section not found";
    if (!logical) throw "Logical fields descriptor section not found";

    m_file.seekTo(physical);
    m_physCount = ReadCount(kMinPhysicalRecord, "Bad physical fields count");
    m_physStart = m_file.Position();
    m_file.seekTo(logical);
    m_logCount = ReadCount(kMinLogicalRecord, "Bad logical fields count");
    m_logStart = m_file.Position();
    // Blocks come last because the size of their records depends on the number of physical fields:
    // 16 bytes of id, one for the row count and at least four per field, so 29 bytes for three
    // fields.
    m_file.seekTo(blocks);
    m_blockCount = ReadCount(17 + 4 * static_cast<std::uint64_t>(m_physCount), "Bad blocks count");
    m_blockStart = m_file.Position();

    // Walks the block records once to add up the rows. The sum is kept in 64 bits and tested after
    // each block, because rowCount is a 32-bit signed number.
    std::uint64_t rows = 0;
    for (int b = 0; b < m_blockCount; ++b) {
        m_file.seekBy(16);
        rows += m_file.readVluint7();
        if (rows > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) throw "Bad row count";
        m_file.skipVluint15(2 * m_physCount);
    }
    m_info.physicalFieldCount = m_physCount;
    m_info.logicalFieldCount = m_logCount;
    m_info.rowCount = static_cast<std::int32_t>(rows);
    m_info.blockCount = m_blockCount;
}

// The order matters: Reset clears m_info, ReadHeader fills the counts, version and code page that
// CheckBindings uses, and the companion is matched against the table id and logical fields last.
// Empty or null side paths are derived from the table path.
void CTableDriverImpl::Open(const WCHAR* path, const WCHAR* projectionPath, const WCHAR* extentPath) {
    // One object serves one table at a time; Close has to come before another Open.
    if (m_file.isOpen()) decore::ThrowMessage(DECORE_HERE(kSource), "Can not open file (driver is busy)");
    m_file.open(path);
    if (!m_file.isOpen()) throw "Can't open file";
    // A small table is read once: its descriptors and mini-blocks then cost
    // no calls to the system.
    m_file.HoldWhole(kHeldFileBytes);
    try {
        m_path = path;
        Reset();
        ReadHeader();
        CheckBindings();
        // The folder, name and extension of the path, of any length.
        const std::u16string full(path);
        const std::size_t slash = full.find_last_of(u"\\/");
        // The name starts after the last slash, or after the drive prefix in a path such as
        // C:sales.tbl, where it starts at index 2.
        const std::size_t nameStart = slash == std::u16string::npos ? (full.size() > 1 && full[1] == u':' ? 2 : 0)
                                                                    : slash + 1;
        std::size_t dot = full.rfind(u'.');
        // A dot in a folder name is not an extension: in a.b\table the dot is at 1 and the name
        // starts at 4, so the whole path is kept. For C:\data\sales.v2.tbl the name becomes
        // sales.v2 and the projection path C:\data\sales.v2.proj.
        if (dot == std::u16string::npos || dot < nameStart) dot = full.size();
        if (nameStart == full.size()) throw "Bad table path";
        m_info.tableName = full.substr(nameStart, dot - nameStart).c_str();
        const decore::str_t base(full.substr(0, dot).c_str());
        if (projectionPath && *projectionPath) m_info.projectionPath = projectionPath;
        else {
            m_info.projectionPath = base;
            m_info.projectionPath += u".proj";
        }
        if (extentPath && *extentPath) m_info.extentPath = extentPath;
        else {
            m_info.extentPath = base;
            m_info.extentPath += u".kvi";
        }
    } catch (const char* text) {
        // Closing first leaves the driver free for another Open; otherwise the next call would
        // find it busy.
        Close();
        decore::ThrowTextException(text, DECORE_HERE(kSource));
    }
    // The companion is optional. If it is absent, does not match or throws one of the two caught
    // kinds of error, the table still opens and simply has no extents.
    m_ext.open(m_info.extentPath.w_str());
    if (m_ext.isOpen()) {
        m_ext.HoldWhole(kHeldFileBytes);
        try {
            ReadCompanion();
        } catch (const char*) {
            m_extents.clear();
        } catch (const decore::Exception&) {
            m_extents.clear();
        }
        if (m_extents.empty()) m_ext.close();
    }
}

void CTableDriverImpl::CheckBindings() {
    // Records that do not read are left to the calls that read them: this
    // check refuses only bindings that read and do not fit.
    std::vector<PhysRecord> physical;
    std::vector<BYTE> spec;
    bool refused = false;
    try {
        physical.reserve(static_cast<std::size_t>(m_physCount));
        for (int i = 0; i < m_physCount; ++i) physical.push_back(ReadPhysicalAt(i));
        for (int f = 0; f < m_logCount && !refused; ++f) {
            const LogicalData d = ReadLogicalAt(f, true, &spec);
            refused = !BindingFits(d.type, spec, physical);
        }
    } catch (const char*) {
    }
    // A read that throws can leave a cursor naming a record whose end was never stored, so both
    // cursors start afresh instead of being continued.
    m_physCursor = m_logCursor = Cursor{};
    // Thrown outside the try block, because the handler above would swallow it.
    if (refused) throw "Bad field binding";
}

// Binds a temporary formatter to the specInfo, asks it for the physical field and tests the offset
// against that field's compression kind. Whatever cannot be judged counts as fitting: an unknown
// type, a failed bind, a physical id that is not in the table or an unknown kind.
bool CTableDriverImpl::BindingFits(const GUID& type, const std::vector<BYTE>& spec, const std::vector<PhysRecord>& physical) {
    ICdfFormatter9x0* formatter = CreateCdfFormatterByType(static_cast<int>(m_info.version), &type, static_cast<int>(m_info.codePage));
    if (!formatter) return true;  // unknown types are refused when a formatter is asked for
    bool fits = true;
    try {
        const BYTE* cursor = spec.data();
        std::uint32_t left = static_cast<std::uint32_t>(spec.size());
        formatter->Bind(&cursor, &left, nullptr);
        const GUID& id = *formatter->GetPhysicalField();
        for (const PhysRecord& p : physical) {
            if (!SameGuid(p.id, id) || p.kindIndex < 0) continue;
            fits = FormatterBindingFits(formatter, CompressionKindOf(static_cast<CdfKind>(p.kindIndex)));
            break;
        }
    } catch (const char*) {
        // A specInfo that does not bind is refused when a formatter is asked for.
    } catch (const decore::Exception&) {
    }
    // Placed after both handlers, so the formatter is released on the normal path and after either
    // kind of caught error.
    formatter->Release();
    return fits;
}

// Fills m_extents only when everything agrees. Each early return leaves it empty, which Open takes
// to mean that there is no usable companion.
void CTableDriverImpl::ReadCompanion() {
    m_extents.clear();
    std::uint32_t magic = 0, version = 0;
    m_ext.readDword(&magic);
    if (magic != kMagicKvi2 && magic != kMagicKvi9) return;
    m_ext.readDword(&version);
    if (version != 0x200 && version != 0x900) return;
    m_ext.seekBy(20);
    m_ext.seekTo(m_ext.readVluint15());
    const std::uint64_t entries = m_ext.readVluint7();
    if (entries > m_ext.Remaining() / kMinDirectoryEntry) return;
    std::uint64_t identity = 0, data = 0, ids = 0, offsets = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        GUID id;
        m_ext.readGuid(&id);
        const std::uint64_t offset = m_ext.readVluint15();
        switch (SectionNumber(id)) {
            case 0x31: identity = offset; break;
            case 0x32: data = offset; break;
            case 0x35: ids = offset; break;
            case 0x36: offsets = offset; break;
            default: break;
        }
    }
    // All four sections must be present, though data is not visited here: the offsets section
    // leads straight to the extents of each field.
    if (!identity || !data || !ids || !offsets) return;
    m_ext.seekTo(identity);
    GUID table;
    m_ext.readGuid(&table);
    if (!SameGuid(table, m_info.tableGuid) && !AllFF(table)) return;
    m_ext.seekBy(16);
    // Extents are stored per block, so a companion with another number of blocks cannot belong to
    // this state of the table.
    if (m_ext.readVluint7() != static_cast<std::uint64_t>(m_blockCount)) return;
    const std::uint64_t count = m_ext.readVluint7();
    // Bounds the count before the vector is allocated: each id takes 16 bytes, and there can be no
    // more entries than logical fields.
    if (count == 0 || count > m_ext.Length() / 16 || count > static_cast<std::uint64_t>(m_logCount)) return;
    std::vector<ExtentEntry> entriesRead(static_cast<std::size_t>(count));
    m_ext.seekTo(ids);
    for (ExtentEntry& e : entriesRead) {
        m_ext.readGuid(&e.id);
        e.logical = -1;
    }
    m_ext.seekTo(offsets);
    for (ExtentEntry& e : entriesRead) {
        const std::uint64_t off = m_ext.readVluint15();
        // Leaves room for the three doubles that GetFieldExtent reads. Subtracting after the first
        // test cannot wrap: with a length of 100, offset 76 passes and 77 does not.
        if (off > m_ext.Length() || m_ext.Length() - off < 24) return;
        e.offset = static_cast<std::uint32_t>(off);
    }
    // Match the entries with the logical fields one to one.
    std::uint64_t matches = 0;
    for (int f = 0; f < m_logCount; ++f) {
        const LogicalData d = ReadLogicalAt(f, false, nullptr);
        for (ExtentEntry& e : entriesRead) {
            if (!SameGuid(e.id, d.id)) continue;
            // Two logical fields with the same id would make the entry ambiguous, so the whole
            // companion is dropped.
            if (e.logical >= 0) return;
            e.logical = f;
            ++matches;
        }
    }
    // Fewer matches than entries means that some entry names a field this table does not have.
    if (matches != count) return;
    m_extents = std::move(entriesRead);
}

// ---- Sequential access ----

void CTableDriverImpl::SkipLogical() {
    m_file.seekBy(16);
    const std::uint64_t k = m_file.readVluint7();
    // Tested before the cast to a signed distance, so a huge length cannot turn into a backward
    // seek.
    if (k > m_file.Remaining()) throw "readBytes: end of file";
    m_file.seekBy(static_cast<std::int64_t>(k) + 16);
    const std::uint64_t m = m_file.readVluint7();
    if (m > m_file.Remaining()) throw "readBytes: end of file";
    m_file.seekBy(static_cast<std::int64_t>(m));
}

// Places the file at record i of a section that can be walked only forwards. If record 4 was last,
// asking for 7 starts at nextPos and skips 5 and 6; asking for 2 starts at the section start and
// skips 0 and 1; asking for 4 again returns to lastPos. The caller checks the range of i and
// updates nextPos after reading.
template <class Skip>
void SeekSequential(CPortableFileReader& file, int i, std::uint64_t sectionStart, int& last, std::uint64_t& lastPos,
                    std::uint64_t& nextPos, Skip&& skip) {
    if (i == last) {
        file.seekTo(lastPos);
        return;
    }
    int from;
    if (last >= 0 && i > last) {
        file.seekTo(nextPos);
        from = last + 1;
    } else {
        file.seekTo(sectionStart);
        from = 0;
    }
    for (int k = from; k < i; ++k) skip();
    last = i;
    lastPos = file.Position();
}

void CTableDriverImpl::SeekPhysical(int i) {
    // With loaded offsets the seek is direct. The cursor is updated all the same, so that it
    // describes the record the reader is at.
    if (!m_physOffsets.empty()) {
        m_file.seekTo(m_physStart + m_physOffsets[static_cast<std::size_t>(i)]);
        m_physCursor.last = i;
        m_physCursor.lastPos = m_file.Position();
        return;
    }
    SeekSequential(m_file, i, m_physStart, m_physCursor.last, m_physCursor.lastPos, m_physCursor.nextPos,
                   [&] { SkipPhysical(); });
}

void CTableDriverImpl::SeekLogical(int i) {
    if (!m_logOffsets.empty()) {
        m_file.seekTo(m_logStart + m_logOffsets[static_cast<std::size_t>(i)].first);
        m_logCursor.last = i;
        m_logCursor.lastPos = m_file.Position();
        return;
    }
    // The cache lacks names and specInfo, so reads still come here after LoadLogicalFields; its
    // stored offsets take the place of the walk.
    if (!m_logCache.empty()) {
        m_file.seekTo(m_logStart + m_logCache[static_cast<std::size_t>(i)].offset);
        m_logCursor.last = i;
        m_logCursor.lastPos = m_file.Position();
        return;
    }
    SeekSequential(m_file, i, m_logStart, m_logCursor.last, m_logCursor.lastPos, m_logCursor.nextPos, [&] { SkipLogical(); });
}

void CTableDriverImpl::SeekBlock(int i) {
    // Needed even when the blocks are cached, because LoadMiniTable reads the mini-block offsets
    // from the file.
    if (!m_blockCache.empty()) {
        m_file.seekTo(m_blockCache[static_cast<std::size_t>(i)].position);
        m_blockCursor.last = i;
        m_blockCursor.lastPos = m_file.Position();
        return;
    }
    SeekSequential(m_file, i, m_blockStart, m_blockCursor.last, m_blockCursor.lastPos, m_blockCursor.nextPos,
                   [&] { SkipBlock(); });
}

PhysRecord CTableDriverImpl::ReadPhysicalAt(int i) {
    SeekPhysical(i);
    PhysRecord r{};
    m_file.readGuid(&r.id);
    m_file.readGuid(&r.kind);
    r.parameter = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_file.readVluint7()));
    const CompressionKindInfo* info = FindCompressionKind(r.kind);
    r.kindIndex = info ? static_cast<std::int32_t>(info->kind) : -1;
    m_physCursor.nextPos = m_file.Position();
    return r;
}

GUID CTableDriverImpl::ReadPhysicalIdAt(int i) {
    SeekPhysical(i);
    GUID id;
    m_file.readGuid(&id);
    // The kind and parameter are not needed but must be passed over, so that nextPos marks the
    // true end of the record and the next step of a search can go on from there.
    m_file.seekBy(16);
    m_file.skipVluint7(1);
    m_physCursor.nextPos = m_file.Position();
    return id;
}

// Reads the record in one pass and leaves the reader behind it. With a 10-byte name and a 20-byte
// specInfo, whose lengths take one byte each, specOffset is 16 + 1 + 10 + 16 + 1 = 44 and
// recordLength is 64. Without withSpec the specInfo is skipped and the vector is left untouched.
CTableDriverImpl::LogicalData CTableDriverImpl::ReadLogicalAt(int i, bool withSpec, std::vector<BYTE>* spec) {
    SeekLogical(i);
    LogicalData d;
    d.start = m_file.Position();
    m_file.readGuid(&d.id);
    const std::uint64_t k = m_file.readVluint7();
    if (k > m_file.Remaining() || k > 0xFFFF) throw "Bad logical field record";
    d.name.resize(static_cast<std::size_t>(k));
    m_file.readBytes(d.name.data(), static_cast<std::uint32_t>(k));
    m_file.readGuid(&d.type);
    const std::uint64_t m = m_file.readVluint7();
    if (m > m_file.Remaining() || m > 0xFFFF) throw "Bad logical field record";
    d.specOffset = static_cast<std::uint32_t>(m_file.Position() - d.start);
    d.specLength = static_cast<std::uint32_t>(m);
    if (withSpec && spec) {
        spec->resize(static_cast<std::size_t>(m));
        m_file.readBytes(spec->data(), static_cast<std::uint32_t>(m));
    } else {
        m_file.seekBy(static_cast<std::int64_t>(m));
    }
    const std::uint64_t length = m_file.Position() - d.start;
    // The specInfo and record lengths are later packed into 16 bits each, so a longer record must
    // not get through.
    if (length > 0xFFFF) throw "Bad logical field record";
    d.recordLength = static_cast<std::uint32_t>(length);
    m_logCursor.nextPos = m_file.Position();
    return d;
}

BlockRecord CTableDriverImpl::ReadBlockAt(int i) {
    SeekBlock(i);
    BlockRecord r{};
    r.position = m_file.Position();
    m_file.readGuid(&r.id);
    r.rows = static_cast<std::int32_t>(m_file.readVluint7());
    m_file.skipVluint15(2 * m_physCount);
    m_blockCursor.nextPos = m_file.Position();
    return r;
}

// ---- Physical fields ----

void CTableDriverImpl::LoadPhysicalFields() {
    CheckOpen();
    // A second call does nothing, and neither does a call on a table without physical fields.
    if (!m_physCache.empty() || m_physCount == 0) return;
    std::vector<PhysRecord> cache;
    cache.reserve(static_cast<std::size_t>(m_physCount));
    m_physOffsets.clear();
    for (int i = 0; i < m_physCount; ++i) cache.push_back(ReadPhysicalAt(i));
    // The records are gathered in a local vector and moved here at the end, so a read that throws
    // does not leave a half-filled cache that would pass for a complete one.
    m_physCache = std::move(cache);
    SortIndex(m_physCache, m_physIndex);
    m_physCursor.last = -1;
}

void CTableDriverImpl::LoadPhysicalFieldOffsets() {
    CheckOpen();
    // The full cache makes offsets needless, so nothing is loaded when it exists.
    if (!m_physCache.empty() || !m_physOffsets.empty() || m_physCount == 0) return;
    std::vector<std::uint64_t> offsets;
    m_file.seekTo(m_physStart);
    for (int i = 0; i < m_physCount; ++i) {
        offsets.push_back(m_file.Position() - m_physStart);
        SkipPhysical();
    }
    m_physOffsets = std::move(offsets);
    m_physCursor.last = -1;
}

// A null out still checks the index and, without the cache, still reads the record.
void CTableDriverImpl::GetPhysicalField(int index, CPhysicalFieldDescriptor* out) {
    CheckOpen();
    if (index < 0 || index >= m_physCount) throw "bad physical field number";
    const PhysRecord r = m_physCache.empty() ? ReadPhysicalAt(index) : m_physCache[static_cast<std::size_t>(index)];
    if (out) {
        out->id = r.id;
        out->compressionKind = m_physCache.empty() ? r.kind : r.kind;
        out->parameter = r.parameter;
    }
}

// Returns the field number or -1. With the cache, the hint is tried first and then the sorted
// index; without it, the hint and then the records in file order.
int CTableDriverImpl::FindPhysicalField(const GUID& id) {
    CheckOpen();
    if (!m_physCache.empty()) {
        for (int c : {m_physFound, m_physFound + 1})
            if (c >= 0 && c < m_physCount && SameGuid(m_physCache[static_cast<std::size_t>(c)].id, id)) return m_physFound = c;
        const int i = SearchIndex(m_physCache, m_physIndex, id);
        if (i >= 0) m_physFound = i;
        return i;
    }
    const std::uint64_t saved = m_file.Position();
    int found = -1;
    for (int c : {m_physFound, m_physFound + 1}) {
        if (c >= 0 && c < m_physCount && SameGuid(ReadPhysicalIdAt(c), id)) {
            found = c;
            break;
        }
    }
    for (int i = 0; found < 0 && i < m_physCount; ++i)
        if (SameGuid(ReadPhysicalIdAt(i), id)) found = i;
    if (found >= 0) m_physFound = found;
    // Puts the reader back where it was before the search. The cursor needs no restoring, since it
    // carries its own positions.
    m_file.seekTo(saved);
    return found;
}

// Follows the binding stored in the specInfo: a number of variable length, then the 16-byte id of
// the physical field. Returns -1 for a bad index, a specInfo that is too short or an id that is
// not found, where GetLogicalField would throw for a bad index.
int CTableDriverImpl::GetLogicalFieldPhysicalField(int logical, CPhysicalFieldDescriptor* out) {
    CheckOpen();
    if (logical < 0 || logical >= m_logCount) return -1;
    std::vector<BYTE>& spec = m_spec;
    ReadLogicalAt(logical, true, &spec);
    const BYTE* p = spec.data();
    std::uint32_t left = static_cast<std::uint32_t>(spec.size());
    ReadVluint7(&p, &left);
    if (left < 16) return -1;
    const GUID physical = ReadGuidLE(p);
    const int index = FindPhysicalField(physical);
    if (index >= 0) GetPhysicalField(index, out);
    return index;
}

// ---- Logical fields ----

void CTableDriverImpl::LoadLogicalFields() {
    CheckOpen();
    if (!m_logCache.empty() || m_logCount == 0) return;
    std::vector<LogRecord> cache;
    cache.reserve(static_cast<std::size_t>(m_logCount));
    m_logOffsets.clear();
    for (int i = 0; i < m_logCount; ++i) {
        const LogicalData d = ReadLogicalAt(i, false, nullptr);
        // With a specInfo of 20 bytes in a record of 70, the packed value is 70 * 65536 + 20 =
        // 4587540; the low half gives back 20 and the high half 70.
        cache.push_back({d.id, FindLogicalType(d.type), static_cast<std::uint32_t>(d.start - m_logStart),
                         d.specLength | d.recordLength << 16});
    }
    m_logCache = std::move(cache);
    SortIndex(m_logCache, m_logIndex);
    m_logCursor.last = -1;
}

void CTableDriverImpl::LoadLogicalFieldOffsets() {
    CheckOpen();
    if (!m_logCache.empty() || !m_logOffsets.empty() || m_logCount == 0) return;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> offsets;
    for (int i = 0; i < m_logCount; ++i) {
        const LogicalData d = ReadLogicalAt(i, false, nullptr);
        offsets.emplace_back(static_cast<std::uint32_t>(d.start - m_logStart), d.specLength | d.recordLength << 16);
    }
    m_logOffsets = std::move(offsets);
    m_logCursor.last = -1;
}

int CTableDriverImpl::GetLogicalFieldSpecInfoSize(int index) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) throw "bad logical field number";
    if (!m_logCache.empty()) return static_cast<int>(m_logCache[static_cast<std::size_t>(index)].lengths & 0xFFFF);
    if (!m_logOffsets.empty()) return static_cast<int>(m_logOffsets[static_cast<std::size_t>(index)].second & 0xFFFF);
    return static_cast<int>(ReadLogicalAt(index, false, nullptr).specLength);
}

decore::str_t CTableDriverImpl::NameToWide(const std::vector<BYTE>& name) const {
    if (name.empty()) return decore::str_t();
    // One unit per byte of the name plus two spare ones, all zero at the start.
    std::vector<WCHAR> wide(name.size() + 2);
    CodePageToWide(name.data(), m_info.codePage, wide.data(), static_cast<int>(name.size()), static_cast<int>(wide.size()));
    return decore::str_t(wide.data());
}

// The caller provides the specInfo buffer and its capacity; GetLogicalFieldSpecInfoSize tells how
// much is needed. A 20-byte specInfo with a capacity of 16 throws, and by then id, name and type
// have already been written to info. Null is accepted for the buffer when the specInfo is empty.
int CTableDriverImpl::GetLogicalField(int index, CLogicalFieldDescription* info) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) throw "bad logical field number";
    if (!info) throw "NULL != pInfo";
    std::vector<BYTE>& spec = m_spec;
    const LogicalData d = ReadLogicalAt(index, true, &spec);
    info->id = d.id;
    info->name = NameToWide(d.name);
    info->logicalType = d.type;
    info->type = LogicalTypeCode(d.type);
    if (spec.size() > static_cast<std::size_t>(std::max(0, info->specInfoCapacity)) || (!info->specInfo && !spec.empty()))
        throw "insufficient space for logical field specInfo";
    if (!spec.empty()) std::memcpy(info->specInfo, spec.data(), spec.size());
    info->specInfoSize = static_cast<std::int32_t>(spec.size());
    return info->type;
}

int CTableDriverImpl::GetLogicalFieldType(int index) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) throw "bad logical field number";
    if (!m_logCache.empty()) {
        const int t = m_logCache[static_cast<std::size_t>(index)].typeIndex;
        // An unknown type was cached as a negative index, for which there is no GUID to look up,
        // so the code is 0.
        return t < 0 ? 0 : LogicalTypeCode(LogicalTypeGuid(t));
    }
    return LogicalTypeCode(ReadLogicalAt(index, false, nullptr).type);
}

int CTableDriverImpl::GetLogicalFieldName(int index, WCHAR* buffer, int bufferBytes) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) return -1;
    const LogicalData d = ReadLogicalAt(index, false, nullptr);
    const decore::str_t name = NameToWide(d.name);
    // Size in bytes with the terminator: a name of 5 units needs 12. The size is returned even
    // when nothing is copied, so a first call with a null buffer tells how much to allocate.
    const int needed = 2 * name.length() + 2;
    if (buffer && bufferBytes >= needed) std::memcpy(buffer, name.w_str(), static_cast<std::size_t>(needed));
    return needed;
}

int CTableDriverImpl::GetLogicalFieldRecordSize(int index) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) throw "bad logical field number";
    if (!m_logCache.empty()) return static_cast<int>(m_logCache[static_cast<std::size_t>(index)].lengths >> 16);
    if (!m_logOffsets.empty()) return static_cast<int>(m_logOffsets[static_cast<std::size_t>(index)].second >> 16);
    return static_cast<int>(ReadLogicalAt(index, false, nullptr).recordLength);
}

void CTableDriverImpl::ReadLogicalFieldRecord(int index, BYTE* buffer, int capacity) {
    CheckOpen();
    if (index < 0 || index >= m_logCount) throw "bad logical field number";
    const LogicalData d = ReadLogicalAt(index, false, nullptr);
    if (static_cast<int>(d.recordLength) > capacity || !buffer) throw "insufficient space for full logInfo";
    // ReadLogicalAt has just gone past the record to measure it, so the reader returns to its
    // start to copy the raw bytes.
    m_file.seekTo(d.start);
    m_file.readBytes(buffer, d.recordLength);
}

int CTableDriverImpl::FindLogicalField(const GUID& id) {
    CheckOpen();
    if (!m_logCache.empty()) {
        for (int c : {m_logFound, m_logFound + 1})
            if (c >= 0 && c < m_logCount && SameGuid(m_logCache[static_cast<std::size_t>(c)].id, id)) return m_logFound = c;
        const int i = SearchIndex(m_logCache, m_logIndex, id);
        if (i >= 0) m_logFound = i;
        return i;
    }
    // Without the cache each candidate is parsed from the file, and the position is put back
    // afterwards as in FindPhysicalField.
    const std::uint64_t saved = m_file.Position();
    int found = -1;
    for (int c : {m_logFound, m_logFound + 1})
        if (found < 0 && c >= 0 && c < m_logCount && SameGuid(ReadLogicalAt(c, false, nullptr).id, id)) found = c;
    for (int i = 0; found < 0 && i < m_logCount; ++i)
        if (SameGuid(ReadLogicalAt(i, false, nullptr).id, id)) found = i;
    if (found >= 0) m_logFound = found;
    m_file.seekTo(saved);
    return found;
}

// ---- Blocks ----

void CTableDriverImpl::LoadBlocks() {
    CheckOpen();
    if (!m_blockCache.empty() || m_blockCount == 0) return;
    std::vector<BlockRecord> cache;
    cache.reserve(static_cast<std::size_t>(m_blockCount));
    for (int i = 0; i < m_blockCount; ++i) cache.push_back(ReadBlockAt(i));
    m_blockCache = std::move(cache);
    SortIndex(m_blockCache, m_blockIndex);
    m_blockCursor.last = -1;
}

void CTableDriverImpl::GetBlock(int index, CBlockDescriptor* out) {
    CheckOpen();
    if (index < 0 || index >= m_blockCount) throw "bad block number";
    // The cached copy spares the file access; otherwise the block cursor makes reading blocks in
    // ascending order cheap.
    const BlockRecord r = m_blockCache.empty() ? ReadBlockAt(index) : m_blockCache[static_cast<std::size_t>(index)];
    m_currentBlock = index;
    m_currentBlockId = r.id;
    if (out) {
        out->id = r.id;
        out->rowCount = r.rows;
    }
}

int CTableDriverImpl::FindBlock(const GUID& id) {
    CheckOpen();
    int found = -1;
    if (!m_blockCache.empty()) {
        // Block 0 is tried as well, which helps a caller that starts again from the first block
        // after reaching the last.
        for (int c : {m_blockFound, m_blockFound + 1, 0})
            if (found < 0 && c >= 0 && c < m_blockCount && SameGuid(m_blockCache[static_cast<std::size_t>(c)].id, id)) found = c;
        if (found < 0) found = SearchIndex(m_blockCache, m_blockIndex, id);
    } else {
        const std::uint64_t saved = m_file.Position();
        for (int c : {m_blockFound, m_blockFound + 1, 0})
            if (found < 0 && c >= 0 && c < m_blockCount && SameGuid(ReadBlockAt(c).id, id)) found = c;
        for (int i = 0; found < 0 && i < m_blockCount; ++i)
            if (SameGuid(ReadBlockAt(i).id, id)) found = i;
        m_file.seekTo(saved);
    }
    if (found >= 0) {
        m_blockFound = found;
        m_currentBlock = found;
        m_currentBlockId = id;
    }
    return found;
}

void CTableDriverImpl::LoadMiniTable(int block) {
    if (m_miniBlock == block) return;
    // Cleared before the reading starts and set after m_mini is replaced, so an error in between
    // leaves no block marked as loaded.
    m_miniBlock = -1;
    SeekBlock(block);
    m_file.seekBy(16);
    m_file.skipVluint7(1);
    std::vector<MiniEntry> entries(static_cast<std::size_t>(m_physCount));
    // The offset and size pairs have variable length, so reaching one field means reading those
    // before it; the whole list is kept to serve the other fields of the block.
    for (MiniEntry& e : entries) {
        e.position = m_file.Position();
        e.offset = m_file.readVluint15();
        e.size = m_file.readVluint15();
    }
    // The reader now stands at the end of the block record, which lets the cursor go straight on
    // to the next block.
    m_blockCursor.nextPos = m_file.Position();
    m_mini = std::move(entries);
    m_miniBlock = block;
}

// Locates a mini-block and remembers it. This is the call that loads the offsets of a block, so it
// has to come before ReadMiniBlock for that block.
std::int64_t CTableDriverImpl::GetMiniBlockSize(int physical, int block) {
    CheckOpen();
    if (physical == m_locPhysical && block == m_locBlock) return static_cast<std::int64_t>(m_locSize);
    if (block < 0 || block >= m_blockCount) throw "bad block number";
    if (physical < 0 || physical >= m_physCount) throw "bad fisical field number";
    LoadMiniTable(block);
    const MiniEntry& e = m_mini[static_cast<std::size_t>(physical)];
    // The size is compared with what is left after the offset, since adding the two could
    // overflow: in a file of 1000 bytes, offset 900 allows a size of 100 but not 101. Sizes that
    // do not fit a signed 32-bit number are refused too.
    if (e.offset > m_file.Length() || e.size > m_file.Length() - e.offset || e.size > 0x7FFFFFFF)
        throw "MiniBlock lies outside the file";
    m_locPhysical = physical;
    m_locBlock = block;
    m_locOffset = e.offset;
    m_locSize = e.size;
    return static_cast<std::int64_t>(e.size);
}

// Serves the mini-block located last or another field of the block in m_mini; it does not load a
// block itself and throws for others. Copying stops at the capacity without an error, so a
// 250-byte mini-block read into 100 bytes gives its first 100.
void CTableDriverImpl::ReadMiniBlock(int physical, int block, CMiniBlockBuffer* data) {
    CheckOpen();
    if (!data) throw "NULL != pData";
    std::uint64_t offset, size;
    if (physical == m_locPhysical && block == m_locBlock) {
        offset = m_locOffset;
        size = m_locSize;
    } else if (block == m_miniBlock && physical >= 0 && physical < m_physCount) {
        const MiniEntry& e = m_mini[static_cast<std::size_t>(physical)];
        offset = e.offset;
        size = e.size;
        if (offset > m_file.Length() || size > m_file.Length() - offset) throw "MiniBlock lies outside the file";
    } else {
        throw "MiniBlockPhysData not found";
    }
    const std::uint64_t n = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(std::max(0, data->capacity)));
    // An empty mini-block or a capacity of zero ends here, before the buffer is tested, so null is
    // accepted in those cases.
    if (n == 0) return;
    if (!data->buffer) throw "NULL != pData";
    const std::uint64_t saved = m_file.Position();
    m_file.seekTo(offset);
    m_file.readBytes(data->buffer, static_cast<std::uint32_t>(n));
    m_file.seekTo(saved);
}

// ---- Extents ----

bool CTableDriverImpl::HasExtent(int logical) {
    for (const ExtentEntry& e : m_extents)
        if (e.logical == logical) return true;
    return false;
}

void CTableDriverImpl::GetFieldExtent(int logical, CFieldExtent* out) {
    const ExtentEntry* entry = nullptr;
    if (m_ext.isOpen())
        for (const ExtentEntry& e : m_extents)
            if (e.logical == logical) entry = &e;
    if (!entry) throw "Field has no extent";
    m_ext.seekTo(entry->offset);
    double v[3];
    for (double& d : v) m_ext.readDouble(&d);
    if (out) {
        out->originX = v[0];
        out->originY = v[1];
        out->gridSize = v[2];
    }
    // The reader now stands behind the three doubles, where the extent of block 0 begins, so
    // GetBlockExtent can go on from here without a seek.
    m_extField = logical;
    m_extBlock = -1;
}

// Extents have variable length and are read in block order. After block 4 of a field, asking for
// block 5 reads one record; asking for block 2, or for 4 again, starts over at block 0. Ascending
// order is therefore the cheap way to visit the blocks.
void CTableDriverImpl::GetBlockExtent(int logical, int block, CBlockExtent* out) {
    if (!m_ext.isOpen() || m_extents.empty()) throw "Field has no extent";
    CBlockExtent record;
    if (block < 0 || block >= m_blockCount) throw "bad block number";
    if (!(m_extField == logical && m_extBlock == block - 1)) {
        const ExtentEntry* entry = nullptr;
        for (const ExtentEntry& e : m_extents)
            if (e.logical == logical) entry = &e;
        if (!entry) throw "Field has no extent";
        // Steps over the three doubles that GetFieldExtent reads.
        m_ext.seekTo(static_cast<std::uint64_t>(entry->offset) + 24);
        m_extField = logical;
        m_extBlock = -1;
    }
    while (m_extBlock < block) {
        ++m_extBlock;
        record = CBlockExtent{};
        record.kind = static_cast<std::int32_t>(m_ext.readVluint7());
        // Kind 2 carries four 32-bit numbers and kind 6 four 64-bit ones. Other kinds are taken to
        // have no data after the kind, so the box keeps its default values.
        if (record.kind == 2) {
            std::uint32_t v[4];
            for (std::uint32_t& x : v) m_ext.readDword(&x);
            // Going through a signed 32-bit number keeps the sign: 0xFFFFFFFF becomes -1 and not
            // 4294967295.
            record.xmin = static_cast<std::int32_t>(v[0]);
            record.ymin = static_cast<std::int32_t>(v[1]);
            record.xmax = static_cast<std::int32_t>(v[2]);
            record.ymax = static_cast<std::int32_t>(v[3]);
        } else if (record.kind == 6) {
            std::uint64_t v[4];
            for (std::uint64_t& x : v) m_ext.readDdword(&x);
            record.xmin = static_cast<std::int64_t>(v[0]);
            record.ymin = static_cast<std::int64_t>(v[1]);
            record.xmax = static_cast<std::int64_t>(v[2]);
            record.ymax = static_cast<std::int64_t>(v[3]);
        }
    }
    if (out) *out = record;
}

}  // namespace

// Gives null when memory runs out instead of throwing, so the caller has to test the result.
CTableDriver* CreateTableDriver() { return new (std::nothrow) CTableDriverImpl(); }

}  // namespace kvodb_utils
