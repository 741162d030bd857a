// The spatial block grid of a full extraction: a loose quadtree over integer
// boxes whose nodes become the output blocks. The boxes live in a temporary
// record file; the tree holds record numbers only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dda {

struct IntBox {
    std::uint32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool Inverted() const { return x2 < x1 || y2 < y1; }
};

inline constexpr std::uint32_t kGridMax = 0xF0000000u;

// Box n at byte 16 * n, four little-endian 32-bit values; read back through
// a window of records. Input/output failures raise std::runtime_error.
class BoxRecordFile {
public:
    // Creates a new temporary file in folder (a Windows path text).
    BoxRecordFile(const std::u16string& folder, std::uint32_t windowCapacity);
    ~BoxRecordFile();
    BoxRecordFile(const BoxRecordFile&) = delete;
    BoxRecordFile& operator=(const BoxRecordFile&) = delete;

    void Append(const IntBox& box);
    // Reads the boxes of the record numbers (sorted first unless sorted is
    // set); false at the first number not below the count.
    bool ReadRecords(IntBox* out, std::uint32_t* records, std::uint32_t count, bool sorted);
    std::uint32_t Count() const { return m_count; }
    const std::u16string& Path() const { return m_path; }

private:
    // Reads the boxes from record to last (at most a window's capacity).
    void FillWindow(std::uint32_t record, std::uint32_t last);

    std::u16string m_path;
    std::uint32_t m_count = 0;
    std::FILE* m_file = nullptr;
    std::uint32_t m_windowCapacity;
    std::vector<unsigned char> m_window;
    std::uint32_t m_windowStart = 0;
    std::uint32_t m_windowLength = 0;
};

class SpatialBlockGrid {
public:
    SpatialBlockGrid(const IntBox& box, BoxRecordFile* file, std::uint32_t capacity, int depth, float looseness,
                     SpatialBlockGrid* parent);
    SpatialBlockGrid(const SpatialBlockGrid&) = delete;
    SpatialBlockGrid& operator=(const SpatialBlockGrid&) = delete;

    // Files the box under the next record number and appends it to the file.
    bool Add(const IntBox& box);
    int CountBlocks() const;
    // Block order: children 0..3 before their parent, the root last.
    SpatialBlockGrid* First();
    SpatialBlockGrid* Next(SpatialBlockGrid* node);
    // The node's record numbers in the order taken; null when it holds none.
    const std::vector<std::uint32_t>* GetRecords(const SpatialBlockGrid* node) const;

    const IntBox& LooseBox() const { return m_loose; }
    SpatialBlockGrid* Child(int k) const { return m_children[k].get(); }

private:
    bool Fits(const IntBox& box) const;
    bool Insert(const IntBox& box, std::uint32_t record);
    void Split();

    IntBox m_box;
    IntBox m_loose;
    std::array<std::unique_ptr<SpatialBlockGrid>, 4> m_children;
    bool m_split = false;
    std::uint32_t m_capacity;
    int m_depth;
    float m_looseness;
    std::vector<std::uint32_t> m_records;
    BoxRecordFile* m_file;
    SpatialBlockGrid* m_parent;
};

}  // namespace dda
