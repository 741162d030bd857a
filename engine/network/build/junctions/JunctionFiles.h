// Junction work files: every end of every street edge as a 16-byte record
// in the file of the spatial block it lies in; the comparer that orders
// records by block, then by distance inside the block; the step that sorts
// each file in place so that the records of one position become neighbours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/steps/BuildStep.h"

class CFile;

namespace netbuild {

constexpr std::uint32_t kJunctionFileTag = 66679;
constexpr std::uint32_t kJunctionHeaderBytes = 80;
constexpr std::uint32_t kJunctionRecordBytes = 16;

struct SJunctionFileHeader {
    std::uint32_t tag = kJunctionFileTag;
    std::uint32_t count = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::int32_t xBlocks = 0, yBlocks = 0;  // only the low bytes are used
    std::int32_t fileIndex = 0;
    std::uint8_t sorted = 0;
    std::int32_t created = 0, sortedAt = 0;  // seconds since 1970
};

struct SJunctionRecord {
    std::int32_t x = 0, y = 0;  // scaled by the comparer
    std::int32_t level = 0;
    std::int32_t edge = 0;  // n at the edge's second end, -1 - n at its first
    bool operator==(const SJunctionRecord&) const = default;
};

// "<work folder>j_<1000 + index>.jnc".
std::u16string JunctionFileName(const std::u16string& workFolder, int index);

class CJunctionFile {
public:
    CJunctionFile();
    ~CJunctionFile();
    CJunctionFile(const CJunctionFile&) = delete;
    CJunctionFile& operator=(const CJunctionFile&) = delete;

    // Mode 1 reads (the tag must be there); mode 2 creates or truncates and
    // writes a fresh header (count 0, both times now); mode 3 reads and
    // rewrites an existing file in place (the tag must be there).
    bool Open(const std::u16string& path, int mode);
    // The header again and the file's length: the tag, a sorted flag of 0
    // or 1, the length 80 + 16 N, creation not after sorting.
    bool Validate();
    const SJunctionFileHeader& GetHeader() const noexcept { return m_header; }
    std::uint32_t GetCount() const noexcept { return m_header.count; }
    bool ReadRecord(std::uint32_t i, SJunctionRecord& out);
    // Records [first, first + out.size()) with one read.
    bool ReadRecords(std::uint32_t first, std::vector<SJunctionRecord>& out);
    // Appends go through a buffer written before any other file operation.
    bool AppendRecord(const SJunctionRecord& record);
    // All of them with one write.
    bool AppendRecords(const std::vector<SJunctionRecord>& records);
    bool WriteHeader(const SJunctionFileHeader& header);
    // The header and as many records as the file holds, with one write from
    // its start (mode 3; the count must stay).
    bool Rewrite(const SJunctionFileHeader& header, const std::vector<SJunctionRecord>& records);
    // A created file gets its header written once more.
    void Close();

private:
    bool Flush();

    std::unique_ptr<CFile> m_file;
    std::vector<std::uint8_t> m_pending;  // appended records not written yet
    SJunctionFileHeader m_header;
    std::u16string m_path;
    int m_mode = 0;
};

class CJuncComparer {
public:
    // Widens the box by 0.1 % each side (a box of no width or height by
    // one unit of its magnitude), finds the integer scale and the block
    // order. False, with code 25 (min above max) or 26 (no blocks, or more
    // than 10,000), when the grid cannot be made.
    bool Init(double xmin, double ymin, double xmax, double ymax, int xBlocks, int yBlocks);
    std::array<std::int32_t, 2> ToInt(double x, double y) const;
    std::array<double, 2> ToDouble(std::int32_t x, std::int32_t y) const;
    int GetFileCount() const noexcept { return std::min(m_xBlocks * m_yBlocks, 1024); }
    int GetFileIndex(const SJunctionRecord& r) const;
    // Block order, then the distance inside the block, then x and y (so the
    // records of one position stay together), then level, then edge.
    int Compare(const SJunctionRecord& a, const SJunctionRecord& b) const;
    // What Compare looks at first, computed once per record for a sort.
    struct SSortKey {
        int rank = 0;          // the block's position in the order
        double distance = 0;   // squared distance inside the block
    };
    SSortKey KeyOf(const SJunctionRecord& r) const;
    static int CompareKeyed(const SSortKey& ka, const SJunctionRecord& a, const SSortKey& kb, const SJunctionRecord& b);

    double Scale() const noexcept { return m_scale; }
    bool XOrigin() const noexcept { return m_xOrigin; }
    bool YOrigin() const noexcept { return m_yOrigin; }
    // The block's position in the order (column, row).
    int OrderOf(int column, int row) const { return m_rank[static_cast<std::size_t>(column + row * m_xBlocks)]; }
    std::array<double, 4> Box() const { return {m_xmin, m_ymin, m_xmax, m_ymax}; }

private:
    void ComputeScale();
    void BuildOrder();
    // The block of a scaled position, kept inside the grid.
    std::array<int, 2> BlockOf(const SJunctionRecord& r) const;

    double m_xmin = 0, m_ymin = 0, m_xmax = 0, m_ymax = 0;
    int m_xBlocks = 0, m_yBlocks = 0;
    std::int32_t m_llx = 0, m_lly = 0, m_urx = 0, m_ury = 0;
    bool m_xOrigin = false, m_yOrigin = false;
    double m_scale = 1, m_inverse = 1, m_xo = 0, m_yo = 0;
    std::vector<int> m_rank;     // position in the block order, by column + row x columns
    std::vector<int> m_fileMap;  // file index, by column + row x columns
};

class CJunctionSorter final : public CBuildStep {
public:
    void SetFiles(std::vector<std::u16string> paths) { m_paths = std::move(paths); }
    bool Begin() override;
    bool Process() override;
    bool End() override;
    bool SortFile(const std::u16string& path);

private:
    std::vector<std::u16string> m_paths;
};

// Sorts every junction file; code 213 when the step fails.
bool SortJunctionFiles(const std::vector<std::u16string>& paths, CBuildProgress* progress);

}  // namespace netbuild
