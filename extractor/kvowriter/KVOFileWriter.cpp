/*
 * Streams a Kvo table and an optional spatial index into temporary files that replace the targets
 * when the write is closed; a lookup at the end turns a pair of field type names into a formatter.
 * Physical fields, logical fields and mini-blocks go straight into the table file, each kind as
 * one unbroken section, while blocks wait in memory and mini-block positions wait in a third
 * temporary file until the block section can be written. close() ends what is still running,
 * writes the directory, fills in the headers and commits. Failures while sections are written
 * reset the writer, but index failures just drop the index.
 */
#include "extractor/kvowriter/KVOFileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/core/values/Guid.h"
#include "engine/table/PortableFileReader.h"
#include "extractor/kvowriter/LogicalTypes.h"
#include "extractor/kvowriter/WriteSet.h"
#include "platform/win32/crt.h"
#include "platform/win32/guid.h"

namespace kvodb_utils {
namespace {

constexpr int kSectionCount = 7;
// These numbers index m_sections. The counts in m_declared and m_written are numbered separately
// from 0, so the physical fields are entry 2 in the one and entry 0 in the others.
constexpr int kPhys = 2, kLog = 3, kBlocks = 4, kMini = 5;
constexpr std::uint32_t kNotStarted = 0, kInProgress = 1, kDone = 2;
// The low two bits of a section's entry hold its state and the next bit its GUID mode. An entry of
// 6 is a finished section with own GUIDs: 6 & 3 is 2 and 6 & 4 is not zero.
constexpr std::uint32_t kStateMask = 3, kOwnGuids = 4;
// The header's fixed part is 4 + 4 + 16 + 4 = 28 bytes, which leaves 8 bytes for the directory
// offset before section data starts at 36.
constexpr std::uint64_t kTableDataStart = 36;
// The index has the same 36 bytes first, then two GUIDs that reach byte 68, then two counts that
// must fit in the 16 bytes before 84.
constexpr std::uint64_t kIndexDataStart = 84;

// Results of open.
constexpr int kOpenFailed = 1, kNotClosed = 4, kNoTemporary = 6, kOtherFailure = 7;

// A zero GUID stands for "not set" in this writer: close() replaces a zero table or index GUID
// with a new one, and an extent with a zero GUID is resolved through its logical field index.
bool IsNull(const GUID& g) {
    static const GUID zero{};
    return std::memcmp(&g, &zero, sizeof g) == 0;
}
bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Compares the serialized little-endian bytes, not the struct in memory. SortNow sorts by the same
// bytes, and the binary search in Find works only while the two orders agree.
bool Less(const GUID& a, const GUID& b) {
    BYTE x[16], y[16];
    WriteGuidLE(a, x);
    WriteGuidLE(b, y);
    return std::memcmp(x, y, 16) < 0;
}
// Directory entries name a section by a GUID whose first member is the section number and whose
// remaining bytes are zero.
GUID SectionId(std::uint32_t n) {
    GUID g{};
    g.Data1 = n;
    return g;
}
GUID AllFF() {
    GUID g;
    std::memset(&g, 0xFF, sizeof g);
    return g;
}

// Whether files can be made in the folder of a path.
// The length of a path's folder part, its final separator included.
std::size_t FolderLength(const std::u16string& path) {
    // A colon counts as a separator, so "C:roads.kvo" has a folder part of length 2. A bare file
    // name gives 0.
    const std::size_t slash = path.find_last_of(u"\\/:");
    return slash == std::u16string::npos ? 0 : slash + 1;
}

bool FolderWritable(const WCHAR* path) {
    std::u16string folder(path);
    folder.resize(FolderLength(folder));
    // A bare file name has no folder part, so the current folder is tested instead.
    if (folder.empty()) folder = u".";
    return _waccess(folder.c_str(), 2) == 0;
}

// GUIDs of one section with an index sorted by GUID bytes, made when a
// GUID is first looked up after a change (writers that address by index
// never sort).
struct GuidSet {
    // Positions here are the field or block indices used by the rest of the writer and stay in
    // order of arrival; sorting touches only the index beside them.
    std::vector<GUID> guids;
    std::vector<int> sorted;
    // Set by whoever changes guids. Until the next Find the contents of sorted may be stale or of
    // the wrong length.
    bool resort = false;
    int lastFound = -1;

    // Only marks the index as stale; the sorting itself waits for the next Find.
    void Sort() {
        resort = true;
        lastFound = -1;
    }
    void SortNow() {
        // Sorted by the GUIDs' little-endian bytes, each made once.
        std::vector<std::array<BYTE, 16>> keys(guids.size());
        for (std::size_t i = 0; i < guids.size(); ++i) WriteGuidLE(guids[i], keys[i].data());
        sorted.resize(guids.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<int>(i);
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
        resort = false;
        lastFound = -1;
    }
    // Returns the position of g among the first count GUIDs, or -1. The bound matters where the
    // vector is longer than the part in use, as with physical fields that are prepared but not yet
    // written.
    int Find(const GUID& g, int count) {
        if (resort) SortNow();
        // Callers tend to ask for the same GUID again or for the next one in order, so those two
        // are tried before the binary search. After a sort lastFound is -1, which makes position 0
        // the first guess.
        for (int c : {lastFound, lastFound + 1})
            if (c >= 0 && c < count && Same(guids[static_cast<std::size_t>(c)], g)) return lastFound = c;
        auto it = std::lower_bound(sorted.begin(), sorted.end(), g, [&](int i, const GUID& key) { return Less(guids[static_cast<std::size_t>(i)], key); });
        if (it != sorted.end() && *it < count && Same(guids[static_cast<std::size_t>(*it)], g)) return lastFound = *it;
        return -1;
    }
};

// An extent is known by its logical field's GUID or, if it was begun by index before the logical
// section ended, by logicalIndex with a zero GUID. The dataOffset is set when its first box
// arrives, and since index data starts at 84, a value of 0 means that nothing was written.
struct Extent {
    GUID logical{};
    std::uint64_t dataOffset = 0;
    double originX = 0, originY = 0, scale = 0;
    int logicalIndex = -1;
    int boxes = 0;
};

// Where one mini-block of the block being filled lies in the table file; the position is absolute,
// not relative to the section.
struct MiniRecord {
    int field;
    std::uint32_t size;
    std::uint64_t position;
};

// State falls into settings made by the caller, progress of the sections, and the temporary files.
// Reset clears the counts, GUIDs and GUID modes, so these last for one write, while the version
// and the committed flags survive it.
class CKVOFileWriter final : public IKVOFileWriter {
public:
    CKVOFileWriter() { Reset(); }
    ~CKVOFileWriter() override { abort(); }

    int open(const WCHAR* path, bool withoutSpatialIndex) override;
    void openFiles(const WCHAR* path, bool withoutSpatialIndex) override;
    void close() override;
    void abort() override;
    long AddRef() override { return ++m_refs; }
    long Release() override {
        // The count is read into a local first because the object may be gone after the delete.
        const long n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    void setVersion(int version) override { m_version = version; }
    void setTableGuid(const GUID& g) override { m_tableGuid = g; }
    void setIndexGuid(const GUID& g) override { m_indexGuid = g; }
    void setCodePage(int codePage) override { m_codePage = codePage; }
    void setRandomGuids() override { SetModes(false); }
    void setRandomGuids(int section) override { SetMode(section, false); }
    void setOwnGuids() override { SetModes(true); }
    void setOwnGuids(int section) override { SetMode(section, true); }
    void setPhysFieldNumber(int count) override;
    void addPhysField(const GUID& id, const CPhysFieldDescriptor& d) override { AddPhys(&id, d); }
    void addPhysField(const CPhysFieldDescriptor& d) override { AddPhys(nullptr, d); }
    void setLogFieldNumber(int count) override;
    void addLogField(const GUID& logical, const CLogFieldDescription& d) override { AddLog(&logical, nullptr, -1, d, false); }
    void addLogField(const CLogFieldDescription& d) override { AddLog(nullptr, nullptr, -1, d, false); }
    void addLogFieldRecord(const BYTE* bytes, int size) override;
    void addLogField(const GUID& logical, const GUID& physical, const CLogFieldDescription& d) override {
        AddLog(&logical, &physical, -1, d, true);
    }
    void addLogFieldByPhysGuid(const GUID& physical, const CLogFieldDescription& d) override {
        AddLog(nullptr, &physical, -1, d, true);
    }
    void addLogField(const GUID& logical, int physicalIndex, const CLogFieldDescription& d) override {
        AddLog(&logical, nullptr, physicalIndex, d, true);
    }
    void addLogField(int physicalIndex, const CLogFieldDescription& d) override { AddLog(nullptr, nullptr, physicalIndex, d, true); }
    void setBlocksNumber(int count) override;
    void addBlock(const GUID& id, std::uint32_t value) override { AddBlock(&id, value); }
    void addBlock(std::uint32_t value) override { AddBlock(nullptr, value); }
    // Both GUIDs are resolved before WriteMini runs, so the lookups see the sections as they stand
    // before the mini-block section is begun. An unknown GUID becomes -1 and fails WriteMini's
    // range check.
    void writeMiniblock(const GUID& block, const GUID& field, const void* data, std::uint32_t size) override {
        WriteMini(FindBlockIndex(block), FindPhysIndex(field), data, size);
    }
    void writeMiniblock(const GUID& block, int field, const void* data, std::uint32_t size) override {
        WriteMini(FindBlockIndex(block), field, data, size);
    }
    void writeMiniblock(int block, const GUID& field, const void* data, std::uint32_t size) override {
        WriteMini(block, FindPhysIndex(field), data, size);
    }
    void writeMiniblock(int block, int field, const void* data, std::uint32_t size) override { WriteMini(block, field, data, size); }
    void setExtCount(int count) override { m_extCount = count; }
    void addExtent(int logicalIndex, double originX, double originY, double scale) override;
    void addExtent(const GUID& logical, double originX, double originY, double scale) override;
    void addBlockExtent(int extent, int kind, double xmin, double ymin, double xmax, double ymax) override {
        const double v[4] = {xmin, ymin, xmax, ymax};
        // Adding 4 sets the bit that selects 64-bit box values: a kind of 2 becomes 6, and AddBox
        // then stores four 8-byte values. The integer overloads pass the kind as it is, so 2
        // stores four 4-byte values.
        AddBox(extent, kind + 4, v, nullptr);
    }
    void addBlockExtent(const GUID& logical, int kind, double xmin, double ymin, double xmax, double ymax) override {
        const double v[4] = {xmin, ymin, xmax, ymax};
        AddBox(ExtentOfGuid(logical), kind + 4, v, nullptr);
    }
    void addBlockExtent(int extent, int kind, const std::int32_t* values) override { AddBox(extent, kind, nullptr, values); }
    void addBlockExtent(const GUID& logical, int kind, const std::int32_t* values) override {
        AddBox(ExtentOfGuid(logical), kind, nullptr, values);
    }
    void addBlockExtentByLogIndex(int logicalIndex, int kind, double xmin, double ymin, double xmax, double ymax) override {
        const double v[4] = {xmin, ymin, xmax, ymax};
        AddBox(ExtentOfLogIndex(logicalIndex), kind + 4, v, nullptr);
    }
    void addBlockExtentByLogIndex(int logicalIndex, int kind, const std::int32_t* values) override {
        AddBox(ExtentOfLogIndex(logicalIndex), kind, nullptr, values);
    }
    void dropSpatialIndex() override {
        m_index.discard();
        m_indexOpen = false;
    }
    bool isTableCommitted() override { return m_tableCommitted; }
    bool isIndexCommitted() override { return m_indexCommitted; }

private:
    // Discards the temporaries and resets the writer before throwing, so the caller cannot go on
    // with this write. The code is kept for open(), which returns it in place of the exception.
    [[noreturn]] void Fail(const char* message, int code = kOtherFailure) {
        abort();
        m_failCode = code;
        throw message;
    }
    template <class... A>
    [[noreturn]] void FailF(const char* format, A... args) {
        // The thrown pointer refers to m_message inside the writer. It is valid while the writer
        // lives and until the next formatted failure overwrites it; longer text is cut to 159
        // characters.
        std::snprintf(m_message, sizeof m_message, format, args...);
        abort();
        m_failCode = kOtherFailure;
        throw static_cast<const char*>(m_message);
    }
    // Spatial index failures: the index is dropped, the table goes on.
    [[noreturn]] void FailIndex(const char* message) {
        // With m_indexOpen cleared, later extent calls throw at their first check and change
        // nothing in the table.
        dropSpatialIndex();
        throw message;
    }
    void Reset();
    GUID Fresh();
    std::uint32_t State(int s) const { return m_sections[s] & kStateMask; }
    void SetState(int s, std::uint32_t st) { m_sections[s] = (m_sections[s] & ~kStateMask) | st; }
    bool Own(int s) const { return (m_sections[s] & kOwnGuids) != 0; }
    void SetModes(bool own);
    void SetMode(int section, bool own);
    void MakeCurrent(int section);
    void EndSection(int section);
    void EndBlocks();
    void MaybeWriteBlockSection();
    void AddPhys(const GUID* id, const CPhysFieldDescriptor& d);
    void AddLog(const GUID* logical, const GUID* physical, int physicalIndex, const CLogFieldDescription& d, bool patch);
    void CheckBinding(const GUID& logicalType, const GUID& physical, const std::vector<BYTE>& spec);
    void WriteLogRecord(const GUID& id, const CLogFieldDescription& d, const BYTE* spec, int specLength);
    void AddBlock(const GUID* id, std::uint32_t value);
    void WriteMini(int block, int field, const void* data, std::uint32_t size);
    int FindPhysIndex(const GUID& g);
    int FindBlockIndex(const GUID& g);
    void PrepareExtents();
    int ExtentOfGuid(const GUID& logical);
    int ExtentOfLogIndex(int logicalIndex);
    void AddBox(int extent, int kind, const double* dv, const std::int32_t* iv);
    void FinishIndex();
    void WriteHeaders();
    void Commit();

    long m_refs = 1;
    bool m_companion = false;
    decore::str_t m_target, m_indexPath, m_tmpTable, m_tmpIndex, m_tmpPositions;
    int m_version = 0x200;
    int m_current = 0;
    std::uint32_t m_sections[kSectionCount] = {};
    // What was promised against what has arrived. Fields and blocks are refused beyond the
    // declared count, and a section can end only when the two are equal.
    int m_declared[3] = {};  // physical, logical, blocks
    int m_written[3] = {};
    bool m_open = false;
    CPortableFileWriter m_table, m_index, m_positions;
    GUID m_tableGuid{}, m_indexGuid{};
    int m_codePage = 0;
    // Absolute file positions noted as the sections are begun and copied into the directory by
    // close().
    std::uint64_t m_offsets[4] = {};  // physical, logical, blocks, mini-blocks
    std::uint64_t m_directory = 0;
    GuidSet m_phys;
    std::vector<GUID> m_logGuids;
    // Length of m_logGuids, fixed when the logical section begins; a count declared later may not
    // exceed it.
    int m_logPrepared = 0;
    GuidSet m_blocks;
    std::vector<std::uint32_t> m_blockValues;
    int m_blocksPrepared = 0;
    bool m_blockSectionWritten = false;
    std::uint32_t m_miniWritten = 0;
    // The one block that mini-blocks are accepted for. It moves on when the block has a mini-block
    // for each physical field.
    int m_fillBlock = 0;
    std::vector<MiniRecord> m_mini;
    int m_extCount = 0;
    // Extents begun so far, which is also the number of leading entries of m_extents in use.
    int m_extBegun = 0;
    int m_extCurrent = -1;
    std::vector<Extent> m_extents;
    bool m_extPrepared = false;
    bool m_withoutIndex = false;
    bool m_indexOpen = false;
    bool m_tableCommitted = false, m_indexCommitted = false;
    // A file descriptor, or -1 when the target did not exist. It must be closed before the commit
    // replaces the target.
    int m_placeholder = -1;  // an existing target, held open while writing
    decore::str_t m_setPrefix;
    int m_lock = -1;  // lock of the write's temporaries
    int m_failCode = kOtherFailure;
    std::vector<GUID> m_physKinds;  // coding of each physical field, by index
    char m_message[160] = {};
};

// Leaves files, lock and descriptor alone, so it is used after abort() or close() has dealt with
// them. openFiles does not call it, and so a version, GUIDs, modes and field counts set before
// opening still apply to the new file.
void CKVOFileWriter::Reset() {
    m_open = false;
    for (std::uint32_t& s : m_sections) s = 0;
    for (int i = 0; i < 3; ++i) m_declared[i] = m_written[i] = 0;
    m_current = 0;
    m_tableGuid = m_indexGuid = GUID{};
    m_codePage = 0;
    for (std::uint64_t& o : m_offsets) o = 0;
    m_directory = 0;
    m_phys = GuidSet{};
    m_physKinds.clear();
    m_logGuids.clear();
    m_logPrepared = 0;
    m_blocks = GuidSet{};
    m_blockValues.clear();
    m_blocksPrepared = 0;
    m_blockSectionWritten = false;
    m_miniWritten = 0;
    m_fillBlock = 0;
    m_mini.clear();
    m_extCount = m_extBegun = 0;
    m_extCurrent = -1;
    m_extents.clear();
    m_extPrepared = false;
}

GUID CKVOFileWriter::Fresh() { return win32::NewGuid(); }

int CKVOFileWriter::open(const WCHAR* path, bool withoutSpatialIndex) {
    // Opening twice gives up the unfinished write as well as refusing the new one.
    if (m_open) {
        abort();
        return kNotClosed;
    }
    if (!path || !*path) return kOpenFailed;
    // Nothing appears under the target's name before the commit: an existing
    // target is opened to see that it may be replaced, a new one is not made.
    const int fd = _wopen(path, _O_RDWR | _O_BINARY);
    // Two cases fail here: the target exists but cannot be opened for writing, or it does not
    // exist and its folder refuses new files. A missing target in a writable folder passes with fd
    // at -1.
    if (fd < 0 && (_waccess(path, 0) == 0 || !FolderWritable(path))) return kOpenFailed;
    m_placeholder = fd;
    RemoveWriteLeftovers(path);
    try {
        openFiles(path, withoutSpatialIndex);
    } catch (const char*) {
        return m_failCode;
    } catch (...) {
        abort();
        return kOtherFailure;
    }
    return 0;
}

void CKVOFileWriter::openFiles(const WCHAR* path, bool withoutSpatialIndex) {
    if (m_open) Fail("Writer not closed", kNotClosed);
    m_withoutIndex = withoutSpatialIndex;
    // Cleared here and not in Reset, so that the caller can still ask about the last write after
    // close() has reset the writer.
    m_tableCommitted = m_indexCommitted = false;
    if (!path) Fail("can't create KVO file", kNoTemporary);
    // Split by hand: paths of any length.
    const std::u16string whole(path);
    const std::size_t dot = whole.find_last_of(u'.');
    // A dot inside the folder part is no extension. For "data.v1/roads" the dot is at 4 and the
    // folder part is 8 long, so nothing is cut and the target becomes "data.v1/roads.kvo".
    const std::size_t cut = dot == std::u16string::npos || dot < FolderLength(whole) ? whole.size() : dot;
    const decore::str_t base(whole.substr(0, cut).c_str());
    decore::str_t extension = whole.substr(cut).c_str();
    m_companion = extension.Compare(u".kvr", false) == 0;
    m_target = base;
    // Extensions other than the companion's are replaced: "roads.dat" is written as "roads.kvo",
    // with "roads.kvi" as its index.
    m_target += m_companion ? u".kvr" : u".kvo";
    m_indexPath = base;
    m_indexPath += u".kvi";
    char text[40];
    GuidToText(Fresh(), text, sizeof text);
    // The fresh GUID gives this write its own prefix, shared by its three temporary files and its
    // lock.
    m_setPrefix = WriteSetPrefix(path, text);
    m_lock = LockWriteSet(m_setPrefix);
    if (m_lock < 0) Fail("can't create KVO file", kNoTemporary);
    m_tmpTable = m_setPrefix;
    m_tmpTable += u".kvo-tmp";
    m_tmpIndex = m_setPrefix;
    m_tmpIndex += u".kvi-tmp";
    m_tmpPositions = m_setPrefix;
    m_tmpPositions += u".mbpos-tmp";
    if (!m_table.open(m_target, m_tmpTable)) Fail("can't create KVO file", kNoTemporary);
    // Leaves room for the header, which is written last because it holds the position of the
    // directory.
    m_table.seek(kTableDataStart);
    m_open = true;
    m_indexOpen = false;
    // An index that cannot be opened is not an error. The table is written without it, and extent
    // calls then throw.
    if (!withoutSpatialIndex && m_index.open(m_indexPath, m_tmpIndex)) {
        m_index.seek(kIndexDataStart);
        m_indexOpen = true;
    }
    // An extent count set before opening is lost here, unlike the field and block counts, so
    // setExtCount belongs after the open.
    m_extCount = m_extBegun = 0;
    m_extCurrent = -1;
    m_extents.clear();
    m_extPrepared = false;
}

// May be called at any point, also twice or on a writer that was never opened; the destructor
// relies on that. Targets keep their content because the data so far is in temporaries.
void CKVOFileWriter::abort() {
    if (m_placeholder >= 0) {
        _close(m_placeholder);
        m_placeholder = -1;
    }
    m_table.discard();
    m_index.discard();
    m_positions.discard();
    m_indexOpen = false;
    UnlockWriteSet(m_lock, m_setPrefix);
    m_lock = -1;
    Reset();
}

void CKVOFileWriter::SetModes(bool own) {
    const char* const kRandom[] = {"can't change \"own guids\" mode for physFields section",
                                   "can't change \"own guids\" mode for logFields section",
                                   "can't change \"own guids\" mode for blocks section"};
    const char* const kOwn[] = {"can't change \"random guids\" mode for physFields section",
                                "can't change \"random guids\" mode for logFields section",
                                "can't change \"random guids\" mode for blocks section"};
    const int checked[] = {kPhys, kLog, kBlocks};
    // The three sections are checked before any flag changes. GUIDs already streamed in one mode
    // could not be brought into line with the other.
    for (int i = 0; i < 3; ++i)
        if (State(checked[i]) != kNotStarted) Fail(own ? kOwn[i] : kRandom[i]);
    // The flag is set on the unused entries too, which has no effect since their mode is not asked
    // for.
    for (std::uint32_t& s : m_sections) s = own ? s | kOwnGuids : s & ~kOwnGuids;
}

void CKVOFileWriter::SetMode(int section, bool own) {
    if (section < 0 || section >= kSectionCount) FailF("bad section id %d", section);
    if (State(section) != kNotStarted)
        Fail(own ? "can't change \"random\" guids mode for given section" : "can't change \"own guids\" mode for given section");
    m_sections[section] = own ? m_sections[section] | kOwnGuids : m_sections[section] & ~kOwnGuids;
}

// Ends the section being streamed and begins another. A finished section is refused, so the fields
// or mini-blocks of one kind must arrive in one run; coming back to physical fields after a
// logical field, for example, fails.
void CKVOFileWriter::MakeCurrent(int section) {
    if (m_current == section) return;
    // This must come before the new offset is taken below: ending a section may append the block
    // section, and the new one has to start after it.
    if (m_current != 0) EndSection(m_current);
    m_current = 0;
    switch (section) {
        case kPhys:
            if (State(kPhys) == kDone) Fail("physFields section is already processed");
            if (m_declared[0] == 0) Fail("physFields number is not specified");
            m_offsets[0] = m_table.position();
            // The count is streamed ahead of the fields and not patched later, which is why
            // EndSection insists that the declared number was written.
            m_table.writeVluint7(static_cast<std::uint64_t>(m_declared[0]));
            break;
        case kLog:
            if (State(kLog) == kDone) Fail("logFields section is already processed");
            if (m_declared[1] == 0) Fail("logFields number is not specified");
            m_offsets[1] = m_table.position();
            m_table.writeVluint7(static_cast<std::uint64_t>(m_declared[1]));
            m_logPrepared = m_declared[1];
            m_logGuids.assign(static_cast<std::size_t>(m_logPrepared), GUID{});
            // In random mode the GUIDs exist before the fields arrive, so addLogField can take the
            // one at the next position when the caller gives none.
            if (!Own(kLog))
                for (GUID& g : m_logGuids) g = Fresh();
            break;
        case kMini:
            if (State(kMini) == kDone) Fail("miniBlocksSection is already processed");
            // The counts are enough here. Mini-blocks may be written before the physical fields or
            // blocks themselves, as long as they are addressed by index.
            if (m_declared[0] == 0) Fail("can't write miniblocks: physFieldCount is undefined");
            if (m_declared[2] == 0) Fail("can't write miniblocks: blockCount is undefined");
            m_offsets[3] = m_table.position();
            m_fillBlock = 0;
            m_mini.clear();
            m_miniWritten = 0;
            break;
        default: break;
    }
    SetState(section, kInProgress);
    m_current = section;
}

void CKVOFileWriter::EndSection(int section) {
    // Cleared first, since MaybeWriteBlockSection below does nothing while a section is current.
    if (m_current == section) m_current = 0;
    switch (section) {
        case kPhys:
            if (m_written[0] == 0) Fail("No physical fields are written");
            if (m_declared[0] != m_written[0])
                FailF("incorrect forward declaration of physFieldCount %d (%d)", m_declared[0], m_written[0]);
            SetState(kPhys, kDone);
            // With own GUIDs, AddPhys fills the slots without marking the index stale, so it is
            // marked once here.
            if (Own(kPhys)) m_phys.Sort();
            break;
        case kLog:
            if (m_written[1] == 0) Fail("No logical fields are written");
            if (m_declared[1] != m_written[1])
                FailF("incorrect forward declaration of logFieldCount %d (%d)", m_declared[1], m_written[1]);
            SetState(kLog, kDone);
            break;
        case kMini: {
            // One mini-block is due for each pair of block and physical field: 3 blocks and 2
            // fields make 6.
            const std::uint32_t expected = static_cast<std::uint32_t>(m_declared[2]) * static_cast<std::uint32_t>(m_declared[0]);
            if (m_miniWritten != expected) FailF("some miniblocks not written %u(%u)", m_miniWritten, expected);
            SetState(kMini, kDone);
            break;
        }
        default: return;
    }
    // Whichever of the physical, mini-block and block sections ends last triggers the block
    // section from here or from EndBlocks.
    MaybeWriteBlockSection();
}

void CKVOFileWriter::setPhysFieldNumber(int count) {
    if (State(kPhys) == kDone) return;
    if (count <= 0) Fail("nonpositive number of physical fields");
    // The number cannot be changed once given, because slots and GUIDs are laid out for it at
    // once.
    if (m_declared[0] != 0) Fail("number of physical fields is already specified");
    m_declared[0] = count;
    m_phys.guids.assign(static_cast<std::size_t>(count), GUID{});
    if (!Own(kPhys))
        for (GUID& g : m_phys.guids) g = Fresh();
    m_phys.Sort();
}

void CKVOFileWriter::AddPhys(const GUID* id, const CPhysFieldDescriptor& d) {
    if (!id && Own(kPhys)) Fail("can't add physField: no guid");
    MakeCurrent(kPhys);
    if (m_declared[0] == 0) Fail("can't add physField: count is not specified");
    if (m_written[0] >= m_declared[0]) Fail("can't add physField: bad forward declaration");
    GUID& slot = m_phys.guids[static_cast<std::size_t>(m_written[0])];
    if (id) {
        // In random mode a caller's GUID may still replace the prepared one. The lookup index may
        // already have been built from the old value, so it has to be rebuilt.
        if (!Own(kPhys) && !Same(slot, *id)) m_phys.resort = true;
        slot = *id;
    }
    m_table.writeGuid(slot);
    m_table.writeGuid(d.compressionKind);
    m_physKinds.resize(static_cast<std::size_t>(m_declared[0]));
    // Remembered for CheckBinding, which needs the coding of the physical field behind a logical
    // one.
    m_physKinds[static_cast<std::size_t>(m_written[0])] = d.compressionKind;
    // The parameter is sign-extended: a negative number takes ten bytes.
    m_table.writeVluint7(static_cast<std::uint64_t>(static_cast<std::int64_t>(d.parameter)));
    ++m_written[0];
}

int CKVOFileWriter::FindPhysIndex(const GUID& g) {
    // With own GUIDs the slots are filled as the fields arrive, so a lookup has to wait until the
    // section has ended. That happens when another streamed section begins. Addressing by index
    // has no such condition.
    if (Own(kPhys) && State(kPhys) != kDone) Fail("can't find phys field in OWN_GUIDS scheme");
    return m_phys.Find(g, m_declared[0]);
}

int CKVOFileWriter::FindBlockIndex(const GUID& g) {
    if (Own(kBlocks) && State(kBlocks) != kDone) Fail("can't find block in OWN_GUIDS scheme");
    return m_blocks.Find(g, static_cast<int>(m_blocks.guids.size()));
}

void CKVOFileWriter::setLogFieldNumber(int count) {
    if (State(kLog) == kDone) return;
    if (count <= 0) Fail("nonpositive number of logical fields");
    if (State(kLog) == kInProgress && (m_written[1] > count || count > m_logPrepared)) Fail("bad logFieldNumber declaration");
    m_declared[1] = count;
}

// A formatter reads its bytes at the binding offset of each decoded value:
// the offset and the width it reads must lie inside the value of its
// physical field's coding (a coding of values of varying size takes offset 0
// only).
void CKVOFileWriter::CheckBinding(const GUID& logicalType, const GUID& physical, const std::vector<BYTE>& spec) {
    std::uint64_t offset = 0;
    try {
        std::uint32_t used = 0;
        // The field description starts with a vluint7 of flags, then 16 bytes of GUID, then, if
        // bit 0 is set, a vluint7 with the binding offset. With one byte of flags the GUID takes
        // bytes 1 to 16 and the offset starts at 17.
        const std::uint64_t flags = DecodeVluint7(spec.data(), static_cast<std::uint32_t>(spec.size()), &used);
        const std::uint32_t at = used + 16;
        if ((flags & 1) && spec.size() > at) offset = DecodeVluint7(spec.data() + at, static_cast<std::uint32_t>(spec.size() - at), &used);
        else if (flags & 1) throw "readVluint7: end of file";
    } catch (const char*) {
        Fail("can't add log field: bad specInfo");
    }
    // The search covers the physical fields written so far, since only their codings are known. A
    // logical field that comes before its physical field therefore passes unchecked, as does a
    // binding offset of 0.
    const int p = m_phys.Find(physical, m_written[0]);
    if (offset == 0 || p < 0) return;
    const int width = LogicalTypeValueWidth(LogicalTypeOf(logicalType));
    const int room = static_cast<std::size_t>(p) < m_physKinds.size() ? CodingValueWidth(m_physKinds[static_cast<std::size_t>(p)]) : 0;
    if (width == 0 || room == 0 || offset > static_cast<std::uint64_t>(room - width))
        FailF("can't add log field: binding offset %llu does not fit the physical field", static_cast<unsigned long long>(offset));
}

// The record is the GUID, the name's length and bytes, the logical type's GUID, then the length
// and bytes of the field description. The description passed in d.spec is not used, because AddLog
// may have patched its copy.
void CKVOFileWriter::WriteLogRecord(const GUID& id, const CLogFieldDescription& d, const BYTE* spec, int specLength) {
    if (d.nameLength < 0 || specLength < 0 || (d.nameLength > 0 && !d.name) || (specLength > 0 && !spec))
        Fail("can't add log field: bad description");
    m_table.writeGuid(id);
    m_table.writeVluint7(static_cast<std::uint64_t>(d.nameLength));
    m_table.write(d.name, static_cast<std::uint32_t>(d.nameLength));
    m_table.writeGuid(d.logicalType);
    m_table.writeVluint7(static_cast<std::uint64_t>(specLength));
    m_table.write(spec, static_cast<std::uint32_t>(specLength));
    // Keeps the GUID that was really written, so extents begun by field index resolve to it even
    // when the caller replaced the prepared one.
    m_logGuids[static_cast<std::size_t>(m_written[1])] = id;
    ++m_written[1];
}

// The patch flag tells where the physical GUID comes from. Without it the GUID is already inside
// the caller's description; with it the GUID is given directly or looked up by index and written
// into the description.
void CKVOFileWriter::AddLog(const GUID* logical, const GUID* physical, int physicalIndex, const CLogFieldDescription& d,
                            bool patch) {
    MakeCurrent(kLog);
    if (m_written[1] >= m_declared[1]) Fail("can't add logField: bad forward declaration");
    GUID id;
    if (logical) id = *logical;
    else {
        if (Own(kLog)) Fail("can't add log field: no logField guid");
        id = m_logGuids[static_cast<std::size_t>(m_written[1])];
    }
    // Works on a copy, so patching leaves the caller's bytes alone. A negative length is taken as
    // empty.
    std::vector<BYTE> spec(d.spec, d.spec + std::max(0, d.specLength));
    // In random mode the writer makes the physical GUIDs itself, so a description with a GUID
    // already inside is accepted only in own mode.
    if (!patch && !Own(kPhys)) Fail(logical ? "can't add log field: no phys guid" : "can't add log field: no guid in specInfo");
    // The physical field's GUID follows the leading vluint7 of the field description.
    std::uint32_t lead = 0;
    try {
        DecodeVluint7(spec.data(), static_cast<std::uint32_t>(spec.size()), &lead);
    } catch (const char*) {
        Fail("can't add log field: bad specInfo");
    }
    if (patch && spec.size() < lead + 16u) Fail("can't add log field: bad specInfo");
    GUID phys{};
    if (!patch) {
        if (spec.size() < lead + 16u) Fail("can't add log field: bad specInfo");
        phys = ReadGuidLE(spec.data() + lead);
    } else if (physical) {
        phys = *physical;
    } else {
        if (physicalIndex < 0 || physicalIndex >= m_declared[0]) Fail("can't add log field: bad physField index");
        // In own mode a slot is still zero until its field has been added. In random mode it has
        // been filled since the count was declared.
        if (Own(kPhys) && State(kPhys) != kDone) Fail("can't add log field: no physField guid");
        phys = m_phys.guids[static_cast<std::size_t>(physicalIndex)];
    }
    // The GUID goes right after the flags, over the 16 bytes whose presence was checked above.
    if (patch) WriteGuidLE(phys, spec.data() + lead);
    CheckBinding(d.logicalType, phys, spec);
    WriteLogRecord(id, d, spec.data(), static_cast<int>(spec.size()));
}

// Takes a record already encoded in the layout of WriteLogRecord and copies it through. Beyond the
// minimum size its content is not examined; the first 16 bytes are taken as the field's GUID.
void CKVOFileWriter::addLogFieldRecord(const BYTE* bytes, int size) {
    MakeCurrent(kLog);
    if (m_written[1] >= m_declared[1]) Fail("can't add logField: bad forward declaration");
    if (!bytes || size < 16) Fail("can't add log field: bad description");
    m_table.write(bytes, static_cast<std::uint32_t>(size));
    m_logGuids[static_cast<std::size_t>(m_written[1])] = ReadGuidLE(bytes);
    ++m_written[1];
}

void CKVOFileWriter::setBlocksNumber(int count) {
    if (State(kBlocks) == kDone) return;
    if (count <= 0) Fail("nonpositive number of blocks");
    // While blocks are arriving the bound can come down to the number already written, or go up
    // again to the number declared at the start. With 100 declared and 7 written, 7 to 100 is
    // accepted.
    if (State(kBlocks) == kInProgress && (m_written[2] > count || count > m_blocksPrepared)) Fail("bad blocksNumber declaration");
    m_declared[2] = count;
    // This is how a writer that declared a generous bound ends the section: it states the true
    // count once its last block is in.
    if (State(kBlocks) == kInProgress && m_written[2] == count) EndBlocks();
}

void CKVOFileWriter::AddBlock(const GUID* id, std::uint32_t value) {
    if (!id && Own(kBlocks)) Fail("can't add block: no guid");
    if (State(kBlocks) == kDone) Fail("blocks section is already processed");
    if (State(kBlocks) == kNotStarted) {
        if (m_declared[2] == 0) Fail("blocks number is not specified");
        m_blocksPrepared = m_declared[2];
        m_blocks.guids.clear();
        m_blockValues.clear();
        m_blocks.Sort();
        SetState(kBlocks, kInProgress);
    }
    if (m_written[2] >= m_declared[2]) Fail("can't add block: bad forward declaration");
    // The declared count is a bound that a writer may set far above the
    // blocks it writes: each block's identity is made as it comes.
    m_blocks.guids.push_back(id ? *id : Own(kBlocks) ? GUID{} : Fresh());
    // Adding a block makes the index stale; it is rebuilt at the next lookup by GUID, so adding
    // blocks costs no sorting.
    m_blocks.resort = true;
    m_blockValues.push_back(value);
    ++m_written[2];
    // Reaching the declared count ends the section without a further call.
    if (m_written[2] == m_declared[2]) EndBlocks();
}

void CKVOFileWriter::EndBlocks() {
    if (m_written[2] == 0) Fail("No blocks are written");
    // close() also comes here for blocks still in progress, so a bound left above the true count
    // fails the write.
    if (m_declared[2] != m_written[2]) FailF("incorrect forward declaration of blocksCount %d (%d)", m_declared[2], m_written[2]);
    m_blocks.guids.resize(static_cast<std::size_t>(m_written[2]));
    m_blockValues.resize(static_cast<std::size_t>(m_written[2]));
    SetState(kBlocks, kDone);
    m_blocks.Sort();
    MaybeWriteBlockSection();
}

// Blocks must come in order 0, 1, 2 and so on, while the fields within a block may come in any
// order but not twice. Data goes into the table at once; positions are collected until the block
// is complete.
void CKVOFileWriter::WriteMini(int block, int field, const void* data, std::uint32_t size) {
    MakeCurrent(kMini);
    if (field < 0 || field >= m_declared[0]) FailF("can't write miniblock: physFieldIdx is out of range %d(%d)", field, m_declared[0]);
    if (block < 0 || block >= m_declared[2]) FailF("can't write miniblock: blockIdx is out of range %d(%d)", block, m_declared[2]);
    if (block != m_fillBlock) Fail("bad miniblock sequence");
    for (const MiniRecord& r : m_mini)
        if (r.field == field) Fail("bad miniblock sequence");
    if (size > 0 && !data) Fail("can't write miniblock: no data");
    m_mini.push_back({field, size, m_table.position()});
    m_table.write(data, size);
    ++m_miniWritten;
    if (static_cast<int>(m_mini.size()) == m_declared[0]) {
        // Positions are stored in field order whatever the order of writing. If field 1 was
        // written before field 0, the entry for field 0 still comes first.
        std::sort(m_mini.begin(), m_mini.end(), [](const MiniRecord& a, const MiniRecord& b) { return a.field < b.field; });
        std::vector<BYTE> bytes;
        BYTE tmp[10];
        for (const MiniRecord& r : m_mini) {
            bytes.insert(bytes.end(), tmp, tmp + EncodeVluint15(r.position, tmp));
            bytes.insert(bytes.end(), tmp, tmp + EncodeVluint15(r.size, tmp));
        }
        if (!m_positions.isOpen() && !m_positions.open(decore::str_t(), m_tmpPositions)) Fail("can't create positions file");
        // The length ahead of the entries lets MaybeWriteBlockSection copy them as one piece
        // without decoding them.
        m_positions.writeDword(static_cast<std::uint32_t>(bytes.size()));
        m_positions.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        m_mini.clear();
        ++m_fillBlock;
    }
}

void CKVOFileWriter::MaybeWriteBlockSection() {
    // Never inside a streamed section: the block section would split it.
    if (m_current != 0) return;
    // Needs the blocks' GUIDs and values as well as the positions of their mini-blocks, so it
    // waits for the three sections and runs once. The logical section plays no part.
    if (m_blockSectionWritten || State(kBlocks) != kDone || State(kPhys) != kDone || State(kMini) != kDone) return;
    m_positions.flush();
    // The positions file is closed for writing so that the same file can be opened by the reader
    // below.
    m_positions.close();
    CPortableFileReader reader;
    reader.open(m_tmpPositions.w_str());
    if (!reader.isOpen()) Fail("can't open positions file");
    m_offsets[2] = m_table.position();
    // This count is taken from the blocks that arrived, so a declared bound that was lowered later
    // leaves no trace in the file.
    m_table.writeVluint7(m_blocks.guids.size());
    std::vector<BYTE> record;
    try {
        for (std::size_t b = 0; b < m_blocks.guids.size(); ++b) {
            m_table.writeGuid(m_blocks.guids[b]);
            m_table.writeVluint7(m_blockValues[b]);
            std::uint32_t length = 0;
            reader.readDword(&length);
            record.resize(length);
            reader.readBytes(record.data(), length);
            m_table.write(record.data(), length);
        }
    } catch (const char* message) {
        // The reader is closed before Fail, because Fail discards the positions file that the
        // reader holds open.
        reader.close();
        Fail(message);
    }
    reader.close();
    m_positions.discard();
    m_blockSectionWritten = true;
}

// ---- Spatial index ----

void CKVOFileWriter::PrepareExtents() {
    // The extent count is fixed by the first extent. A different count set afterwards does not
    // resize the list and makes FinishIndex fail.
    if (m_extPrepared) return;
    m_extents.assign(static_cast<std::size_t>(std::max(0, m_extCount)), Extent{});
    m_extPrepared = true;
}

void CKVOFileWriter::addExtent(int logicalIndex, double originX, double originY, double scale) {
    if (!m_indexOpen) throw "kvi file is not opened";
    if (logicalIndex < 0 || logicalIndex >= m_declared[1]) FailIndex("incorrect logIdx while creating kvi file");
    // Once the logical section has ended the GUID is final, so the extent is stored by GUID and
    // its logicalIndex stays -1. Before that only the index is kept and resolved later.
    if (State(kLog) == kDone) {
        addExtent(m_logGuids[static_cast<std::size_t>(logicalIndex)], originX, originY, scale);
        return;
    }
    PrepareExtents();
    if (m_extBegun >= static_cast<int>(m_extents.size())) FailIndex("incorrect forward declaration of \"extCount\"");
    // The negated comparison also rejects NaN. The scale must be positive and finite because its
    // reciprocal is stored.
    if (!(scale > 0.0) || !std::isfinite(scale)) FailIndex("bad extent scale");
    Extent& e = m_extents[static_cast<std::size_t>(m_extBegun++)];
    e = Extent{};
    e.logicalIndex = logicalIndex;
    e.originX = originX;
    e.originY = originY;
    e.scale = scale;
}

void CKVOFileWriter::addExtent(const GUID& logical, double originX, double originY, double scale) {
    if (!m_indexOpen) throw "kvi file is not opened";
    PrepareExtents();
    if (m_extBegun >= static_cast<int>(m_extents.size())) FailIndex("incorrect forward declaration of \"extCount\"");
    if (!(scale > 0.0) || !std::isfinite(scale)) FailIndex("bad extent scale");
    Extent& e = m_extents[static_cast<std::size_t>(m_extBegun++)];
    e = Extent{};
    e.logical = logical;
    e.originX = originX;
    e.originY = originY;
    e.scale = scale;
}

int CKVOFileWriter::ExtentOfGuid(const GUID& logical) {
    if (!m_indexOpen) throw "kvi file is not opened";
    for (int i = 0; i < m_extBegun; ++i) {
        const Extent& e = m_extents[static_cast<std::size_t>(i)];
        GUID g = e.logical;
        // A logical field's GUID is final once the field is written.
        if (IsNull(g) && e.logicalIndex >= 0 && e.logicalIndex < m_written[1]) g = m_logGuids[static_cast<std::size_t>(e.logicalIndex)];
        if (Same(g, logical)) return i;
    }
    FailIndex("extentDescriptor is not created");
}

int CKVOFileWriter::ExtentOfLogIndex(int logicalIndex) {
    if (!m_indexOpen) throw "kvi file is not opened";
    for (int i = 0; i < m_extBegun; ++i)
        if (m_extents[static_cast<std::size_t>(i)].logicalIndex == logicalIndex) return i;
    // Extents begun after the logical section ended carry no field index, so the search is
    // repeated with the field's GUID.
    if (State(kLog) == kDone && logicalIndex >= 0 && logicalIndex < m_written[1])
        return ExtentOfGuid(m_logGuids[static_cast<std::size_t>(logicalIndex)]);
    FailIndex("extentDescriptor is not created");
}

// Writes one box, with the values from dv or iv, whichever is not null. The boxes of an extent
// must follow each other, one per block, before another extent starts.
void CKVOFileWriter::AddBox(int extent, int kind, const double* dv, const std::int32_t* iv) {
    if (!m_indexOpen) throw "kvi file is not opened";
    if (extent < 0 || extent >= m_extBegun) FailIndex("bad extIdx while creating kvi file");
    Extent& e = m_extents[static_cast<std::size_t>(extent)];
    // The first box of an extent starts its data with origin and grid size. The extent before it
    // must already have a box for each declared block.
    if (e.boxes == 0 && m_extCurrent != extent) {
        if (m_extCurrent >= 0 && m_extents[static_cast<std::size_t>(m_extCurrent)].boxes != m_declared[2])
            FailIndex("previous extent descriptor is not completed");
        m_extCurrent = extent;
        e.dataOffset = m_index.position();
        m_index.writeDouble(e.originX);
        m_index.writeDouble(e.originY);
        // Stored as the grid size: a box value n stands for origin + n x grid.
        m_index.writeDouble(1.0 / e.scale);
    }
    // Going back to an earlier extent that has boxes skips the branch above and is refused here,
    // since the current extent is a different one.
    if (m_extCurrent != extent || e.boxes >= m_declared[2]) FailIndex("extra block extent or blockCount is not specified");
    // Cast to 32 bits unsigned first, so a negative kind takes at most five bytes and not the ten
    // of a sign-extended value.
    m_index.writeVluint7(static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)));
    // Other kinds are stored as the kind alone, without values.
    if ((kind & 3) == 2) {
        for (int k = 0; k < 4; ++k) {
            if (kind & 4) {
                // 64-bit grid values, truncated toward zero.
                const double v = dv ? dv[k] : static_cast<double>(iv[k]);
                // Converting a double outside the integer's range is undefined in C++, so values
                // near 2^63 and beyond, NaN and infinity are stopped before the cast.
                if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) FailIndex("bad block extent value");
                m_index.writeDdword(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
            } else {
                std::int32_t v;
                if (iv) v = iv[k];
                else {
                    if (!std::isfinite(dv[k]) || std::fabs(dv[k]) >= 2147483648.0) FailIndex("bad block extent value");
                    // Truncates toward zero as well: -1.7 becomes -1.
                    v = static_cast<std::int32_t>(dv[k]);
                }
                m_index.writeDword(static_cast<std::uint32_t>(v));
            }
        }
    }
    ++e.boxes;
}

void CKVOFileWriter::FinishIndex() {
    if (!m_indexOpen) return;
    // No extent count means that no index was wanted: the open index is dropped quietly and the
    // table is committed alone.
    if (m_extCount <= 0) {
        dropSpatialIndex();
        return;
    }
    PrepareExtents();
    // Failures from here on pass through close() before the headers and the commit, so no target
    // has been touched; the writer stays open without its index.
    if (m_extBegun != m_extCount) FailIndex("incorrect forward declaration of \"extCount\"");
    m_extents.resize(static_cast<std::size_t>(m_extBegun));
    bool any = false;
    for (const Extent& e : m_extents) any = any || e.boxes > 0;
    if (!any) FailIndex("no extents are written");
    for (const Extent& e : m_extents)
        if (e.boxes != m_written[2]) FailIndex("some extent descriptors are not completed");
    std::vector<const Extent*> order;
    for (const Extent& e : m_extents) order.push_back(&e);
    // Extents may receive their boxes in a different order from the one they were begun in. The
    // GUID list and the offset list below both follow this order, so their entries correspond.
    std::sort(order.begin(), order.end(), [](const Extent* a, const Extent* b) { return a->dataOffset < b->dataOffset; });
    const std::uint64_t blockGuids = m_index.position();
    for (const GUID& g : m_blocks.guids) m_index.writeGuid(g);
    const std::uint64_t extentGuids = m_index.position();
    for (const Extent* e : order) {
        GUID g = e->logical;
        if (IsNull(g)) {
            if (State(kLog) != kDone || e->logicalIndex < 0 || e->logicalIndex >= m_written[1])
                FailIndex("can not find logGuid while creating kvi file");
            g = m_logGuids[static_cast<std::size_t>(e->logicalIndex)];
        }
        m_index.writeGuid(g);
    }
    const std::uint64_t extentOffsets = m_index.position();
    for (const Extent* e : order) {
        if (e->dataOffset == 0) FailIndex("not all extents are written");
        m_index.writeVluint15(e->dataOffset);
    }
    const std::uint64_t directory = m_index.position();
    m_index.writeVluint7(5);
    const std::pair<std::uint32_t, std::uint64_t> entries[] = {
        {0x31, 36}, {0x32, order.front()->dataOffset}, {0x34, blockGuids}, {0x35, extentGuids}, {0x36, extentOffsets}};
    for (const auto& [n, offset] : entries) {
        m_index.writeGuid(SectionId(n));
        m_index.writeVluint15(offset);
    }
    // Header and index information.
    if (IsNull(m_indexGuid)) m_indexGuid = Fresh();
    // The directory's position is known only now, so the writer goes back to fill the space left
    // at opening.
    m_index.seek(0);
    m_index.writeDword(m_version == 0x200 ? 0x4B564932u : 0x4B564939u);
    m_index.writeDword(static_cast<std::uint32_t>(m_version));
    m_index.writeGuid(m_indexGuid);
    m_index.writeDword(static_cast<std::uint32_t>(m_codePage));
    m_index.writeVluint15(directory);
    while (m_index.position() < 36) m_index.writeByte(0);
    // A GUID made here stays in m_tableGuid, and WriteHeaders then uses the same one, which ties
    // the index to its table.
    if (IsNull(m_tableGuid)) m_tableGuid = Fresh();
    m_index.writeGuid(m_companion ? AllFF() : m_tableGuid);
    m_index.writeGuid(AllFF());
    m_index.writeVluint7(static_cast<std::uint64_t>(m_written[2]));
    m_index.writeVluint7(m_extents.size());
    // Counts that ran past byte 84 would have overwritten the start of the first extent's data.
    if (m_index.position() > kIndexDataStart) FailIndex("kvi index information too long");
    m_index.flush();
}

void CKVOFileWriter::WriteHeaders() {
    if (IsNull(m_tableGuid)) m_tableGuid = Fresh();
    m_table.seek(0);
    m_table.writeDword(m_version == 0x200 ? 0x4B564F32u : 0x43444632u);
    m_table.writeDword(static_cast<std::uint32_t>(m_version));
    m_table.writeGuid(m_tableGuid);
    m_table.writeDword(static_cast<std::uint32_t>(m_codePage));
    m_table.writeVluint15(m_directory);
    while (m_table.position() < kTableDataStart) m_table.writeByte(0);
    m_table.flush();
}

// Replaces the targets as a group. Both files are checked before a target is touched, then both
// targets are backed up, then both files are renamed; if a step fails, the old targets are
// restored.
void CKVOFileWriter::Commit() {
    CPortableFileWriter* files[2] = {&m_table, m_indexOpen ? &m_index : nullptr};
    const int n = files[1] ? 2 : 1;
    for (int i = 0; i < n; ++i)
        if (!files[i]->isPending()) Fail("Can not rename temporary file(s)");
    for (int i = 0; i < n; ++i)
        if (!files[i]->checkTarget()) Fail("Can not rename temporary file(s)");
    bool ok = true;
    // Stops at the first backup that fails, and no file is renamed in that case.
    for (int i = 0; i < n && ok; ++i) ok = files[i]->backupTarget();
    bool committed[2] = {false, false};
    if (ok)
        for (int i = 0; i < n; ++i) {
            committed[i] = files[i]->commit();
            ok = ok && committed[i];
        }
    if (ok) {
        // The call stands before "&& ok" so that the second backup is removed even when removing
        // the first one failed.
        for (int i = 0; i < n; ++i) ok = files[i]->removeBackup() && ok;
        // Set before the throw below. When only a backup could not be removed, the new files are
        // in place, and isTableCommitted() tells the caller so.
        m_tableCommitted = committed[0];
        m_indexCommitted = committed[1];
        if (!ok) throw "Can not rename temporary file(s)";
        return;
    }
    // Put every target back as it was: no new table beside an old index.
    for (int i = 0; i < n; ++i) files[i]->restoreTarget();
    m_tableCommitted = m_indexCommitted = false;
    // Thrown without Fail: the writer is not reset, and its temporaries wait for abort() or the
    // destructor.
    throw "Can not rename temporary file(s)";
}

// Sections are ended before the directory is written, since it needs their offsets, and the index
// is finished before the table's header. The files are closed before Commit renames them.
void CKVOFileWriter::close() {
    if (!m_open) {
        // Nothing was opened, but settings made in advance are cleared.
        abort();
        return;
    }
    if (m_placeholder >= 0) {
        _close(m_placeholder);
        m_placeholder = -1;
    }
    // Readers know these two versions only (the index's version must match exactly).
    if (m_version != 0x200 && m_version != 0x900) Fail("Bad version");
    if (m_current != 0) EndSection(m_current);
    if (State(kPhys) != kDone) Fail("No physical fields are written");
    if (State(kBlocks) == kInProgress) EndBlocks();
    if (State(kMini) == kInProgress) EndSection(kMini);
    // Covers the case where the last needed section ended while another was being streamed.
    MaybeWriteBlockSection();
    if (!m_blockSectionWritten) Fail(State(kMini) == kDone ? "No blocks are written" : "some miniblocks not written");
    if (State(kLog) == kNotStarted) {
        // Readers need the section: a table without logical fields gets
        // an empty one.
        m_offsets[1] = m_table.position();
        m_table.writeVluint7(0);
        SetState(kLog, kDone);
    }
    m_directory = m_table.position();
    m_table.writeVluint7(4);
    // Each entry pairs a section number with the offset noted for it: physical fields, logical
    // fields, blocks and mini-blocks.
    const std::pair<std::uint32_t, std::uint64_t> entries[] = {
        {0x15, m_offsets[0]}, {0x16, m_offsets[1]}, {0x14, m_offsets[2]}, {0x12, m_offsets[3]}};
    for (const auto& [n, offset] : entries) {
        m_table.writeGuid(SectionId(n));
        m_table.writeVluint15(offset);
    }
    FinishIndex();
    WriteHeaders();
    m_table.flush();
    m_table.close();
    if (m_indexOpen) {
        m_index.flush();
        m_index.close();
    }
    m_positions.discard();
    Commit();
    m_table.discard();
    m_index.discard();
    m_indexOpen = false;
    UnlockWriteSet(m_lock, m_setPrefix);
    m_lock = -1;
    const int version = m_version;
    Reset();
    m_version = version;
}

}  // namespace

// Returns null when memory runs out. The new writer starts with one reference that belongs to the
// caller, who gives it up with Release().
IKVOFileWriter* CreateKVOFileWriter() { return new (std::nothrow) CKVOFileWriter(); }

namespace {

// One pair of type names: '|' separates the spellings a name may take.
struct FieldTypeRow {
    const char* physical;
    const char* logical;
    // The formatter type for versions below 0x900 and for 0x900 and later. kNoLogicalType marks a
    // pair that the version does not support.
    LogicalType v2, v9;
    bool globalId;
};

using LT = LogicalType;
// An INTEGER column read as INT16, for example, gives I32I32 below version 0x900 and I32I16 from
// there on.
constexpr FieldTypeRow kFieldTypes[] = {
    {"INT64", "INT64", LT::I64I64, LT::I64I64, false},
    {"INT64", "STRING", LT::I64Str, LT::I64Str, false},
    {"INTEGER|INT32", "INT16", LT::I32I32, LT::I32I16, false},
    {"INTEGER|INT32", "INT32|INTEGER", LT::I32I32, LT::I32I32, false},
    {"INT32", "OID", LT::I32Oid, LT::I32Oid, false},
    {"INTEGER|INT32", "STRING", LT::I32Str, LT::I32Str, false},
    {"INTEGER|INT32", "DATETIME", LT::I32DateV2, kNoLogicalType, false},
    {"INTEGER|INT32", "RASTER", kNoLogicalType, LT::Raster, false},
    {"BLOB", "BLOB", kNoLogicalType, LT::StrBlob, false},
    {"STRING", "STRING", LT::StrStr, LT::StrStr, false},
    {"STRING", "GUID", LT::StrGuid, LT::StrGuid, false},
    {"STRING", "GlobalID", LT::StrGuid, LT::StrGuid, true},
    {"STRING", "BLOB", LT::StrBlob, LT::StrBlob, false},
    {"STRING", "INT16", LT::StrI32, LT::StrI16, false},
    {"STRING", "INT32|INTEGER", LT::StrI32, LT::StrI32, false},
    {"STRING", "INT64", LT::StrI64, LT::StrI64, false},
    {"STRING", "OID", LT::StrOid, LT::StrOid, false},
    {"STRING", "FLOAT32", LT::StrDbl, LT::StrFix, false},
    {"STRING", "FIXED|FLOAT64", LT::StrDbl, LT::StrDbl, false},
    {"STRING", "RASTER", kNoLogicalType, LT::Raster, false},
    {"FLOAT64|FIXED", "FLOAT64|FIXED", LT::DblDbl, LT::DblDbl, false},
    {"FLOAT64|FIXED", "STRING", LT::DblStr, LT::DblStr, false},
    {"FLOAT64|FIXED|DOUBLE", "FLOAT32", LT::DblDbl, LT::DblFix, false},
    {"DOUBLE", "FLOAT64|FIXED", LT::DblDbl, LT::DblDbl, false},
    {"SHAPE", "SHAPE", LT::Shape32, LT::Shape32, false},
    {"SHAPE64", "SHAPE64", LT::Shape64, LT::Shape64, false},
    {"DATETIME", "DATETIME", LT::TimeTime, LT::TimeTime, false},
};

// Compares whole spellings and minds case: "INT" does not match "INT32|INTEGER", since the lengths
// differ.
bool NameIn(const char* name, const char* spellings) {
    const std::size_t n = std::strlen(name);
    for (const char* p = spellings;;) {
        const char* bar = std::strchr(p, '|');
        const std::size_t len = bar ? static_cast<std::size_t>(bar - p) : std::strlen(p);
        if (len == n && std::strncmp(p, name, n) == 0) return true;
        if (!bar) return false;
        p = bar + 1;
    }
}

}  // namespace

// Returns null for null names, an unknown pair, or a pair the version does not support.
ICdfFormatter9x0* ParseFieldType(int version, const char* physicalName, const char* logicalName) {
    if (!physicalName || !logicalName) return nullptr;
    const bool v9 = version >= 0x900;
    for (const FieldTypeRow& row : kFieldTypes) {
        if (!NameIn(physicalName, row.physical) || !NameIn(logicalName, row.logical)) continue;
        const LogicalType t = v9 ? row.v9 : row.v2;
        // The first row that matches both names decides; later rows are not tried when it has no
        // type for this version.
        if (t == kNoLogicalType) return nullptr;
        ICdfFormatter9x0* f = CreateCdfFormatterByType(version, &LogicalTypeId(t), 0);
        // GlobalID shares the formatter type of GUID, and this flag is what sets the two apart.
        if (f && row.globalId) f->SetFamilyFlag(true);
        return f;
    }
    return nullptr;
}

}  // namespace kvodb_utils
