/*
 * Sorts integer boxes into a quadtree of record numbers while the boxes themselves go to a
 * temporary file. Add takes the file's count as the new number, looks for a node through Insert
 * and then appends the box, so numbers and file positions stay in step. A full node splits,
 * reading its boxes back through the file's window to share them among four children. First and
 * Next walk the finished nodes and GetRecords gives their numbers. The grid does not own the file,
 * which must outlive its use here.
 */
#include "extractor/kvo/SpatialBlockGrid.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/core/geometry/shp.h"
#include "engine/core/io/TempFiles.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace dda {
namespace {

[[noreturn]] void Fail(const char* what, const std::u16string& path) {
    throw std::runtime_error(std::string(what) + " " + win32::HostPath(path) + ": " + std::strerror(errno));
}

}  // namespace

// ---- Box record file ----------------------------------------------------------

BoxRecordFile::BoxRecordFile(const std::u16string& folder, std::uint32_t windowCapacity)
    : m_windowCapacity(windowCapacity ? windowCapacity : 1), m_window(16 * size_t{m_windowCapacity}) {
    const decore::TempFile file = decore::CreateTempFile(win32::HostPath(folder), "");
    m_path = win32::FromHostPath(file.path);
    m_file = ::fdopen(file.fd, "w+b");
    if (!m_file) {
        ::close(file.fd);
        Fail("cannot open", m_path);
    }
}

BoxRecordFile::~BoxRecordFile() {
    if (m_file) std::fclose(m_file);
}

void BoxRecordFile::Append(const IntBox& box) {
    BYTE record[16];
    decore::StoreUInt32(record, box.x1);
    decore::StoreUInt32(record + 4, box.y1);
    decore::StoreUInt32(record + 8, box.x2);
    decore::StoreUInt32(record + 12, box.y2);
    if (std::fwrite(record, 1, 16, m_file) != 16) Fail("cannot write", m_path);
    ++m_count;
}

// Needs record < m_count and record <= last, or the unsigned differences wrap. Boxes are not
// rewritten once appended, so a filled window does not go stale.
void BoxRecordFile::FillWindow(std::uint32_t record, std::uint32_t last) {
    const std::uint32_t n = std::min({m_windowCapacity, m_count - record, last - record + 1});
    if (std::fflush(m_file) != 0 || std::fseek(m_file, static_cast<long>(16 * std::uint64_t{record}), SEEK_SET) != 0)
        Fail("cannot seek in", m_path);
    if (std::fread(m_window.data(), 16, n, m_file) != n) Fail("cannot read", m_path);
    // Append writes at the current position, so the stream has to stand at the end again.
    if (std::fseek(m_file, 0, SEEK_END) != 0) Fail("cannot seek in", m_path);
    m_windowStart = record;
    m_windowLength = n;
}

bool BoxRecordFile::ReadRecords(IntBox* out, std::uint32_t* records, std::uint32_t count, bool sorted) {
    // This reorders the caller's array: out[i] belongs to records[i] as it stands after the sort.
    if (!sorted) std::sort(records, records + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t r = records[i];
        if (r >= m_count) return false;
        if (r < m_windowStart || r >= m_windowStart + m_windowLength) {
            // The window reads as far as the records asked for that it can
            // hold: those of a block often lie far apart in the file.
            std::uint32_t* const end = records + count;
            // With a window of 100 and records 5, 40 and 300, the limit is 105 and beyond points
            // at 300, so records 5 to 40 are read and 300 gets a fill of its own.
            const std::uint64_t limit = std::uint64_t{r} + m_windowCapacity;
            const std::uint32_t* const beyond = std::lower_bound(records + i, end, limit, [](std::uint32_t v, std::uint64_t l) { return v < l; });
            FillWindow(r, std::min(*(beyond - 1), m_count - 1));
        }
        const BYTE* p = m_window.data() + 16 * size_t{r - m_windowStart};
        out[i] = {decore::LoadUInt32(p), decore::LoadUInt32(p + 4), decore::LoadUInt32(p + 8),
                  decore::LoadUInt32(p + 12)};
    }
    return true;
}

// ---- Grid -----------------------------------------------------------------------

SpatialBlockGrid::SpatialBlockGrid(const IntBox& box, BoxRecordFile* file, std::uint32_t capacity, int depth,
                                   float looseness, SpatialBlockGrid* parent)
    : m_box(box), m_capacity(capacity), m_depth(depth), m_looseness(looseness), m_file(file), m_parent(parent) {
    // The box grows by half of looseness times its size on each side: x from 100 to 300 with
    // looseness 0.5 becomes 50 to 350. The sums are doubles, so they can pass 0 or kGridMax before
    // low and high clamp them.
    const double dx = static_cast<double>(box.x2 - box.x1) * looseness * 0.5;
    const double dy = static_cast<double>(box.y2 - box.y1) * looseness * 0.5;
    auto low = [](double v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v); };
    auto high = [](double v) { return static_cast<std::uint32_t>(v > kGridMax ? kGridMax : v); };
    m_loose = {low(box.x1 - dx), low(box.y1 - dy), high(box.x2 + dx), high(box.y2 + dy)};
}

// An inverted box fits no node: it is the root's own, also when a split
// offers the root's records to the children again.
bool SpatialBlockGrid::Fits(const IntBox& b) const {
    return !b.Inverted() && m_loose.x1 <= b.x1 && m_loose.y1 <= b.y1 && b.x2 <= m_loose.x2 && b.y2 <= m_loose.y2;
}

// Children are tried before the node's own list, so a box sinks as deep as it fits. False can also
// mean that the node is full and cannot split; the caller then tries the next child or its own
// list.
bool SpatialBlockGrid::Insert(const IntBox& box, std::uint32_t record) {
    if (!Fits(box)) return false;
    if (m_split) {
        for (auto& child : m_children)
            if (child->Insert(box, record)) return true;
    }
    if (m_records.size() < m_capacity) {
        m_records.push_back(record);
        return true;
    }
    if (m_split || m_depth == 0) return false;
    Split();
    // The retry ends, because m_split is now set and a second failure returns false.
    return Insert(box, record);
}

void SpatialBlockGrid::Split() {
    // The children divide the loose box, not m_box, and loosen their part again. An odd width
    // leaves no gap: for x from 0 to 101, hw is 50 and the halves are 0 to 51 and 50 to 101.
    const std::uint32_t hw = (m_loose.x2 - m_loose.x1) / 2;
    const std::uint32_t hh = (m_loose.y2 - m_loose.y1) / 2;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t bx = k % 2, by = k < 2 ? 1 : 0;
        const IntBox box{m_loose.x1 + bx * hw, m_loose.y1 + by * hh, m_loose.x2 - (1 - bx) * hw,
                         m_loose.y2 - (1 - by) * hh};
        m_children[k] = std::make_unique<SpatialBlockGrid>(box, m_file, m_capacity, m_depth - 1, m_looseness, this);
    }
    m_split = true;
    std::vector<std::uint32_t> former;
    former.swap(m_records);
    std::vector<IntBox> boxes(former.size());
    // The numbers are passed as sorted because they were filed in ascending order. The record that
    // caused the split is not among them, as its box is not in the file yet.
    if (!m_file->ReadRecords(boxes.data(), former.data(), static_cast<std::uint32_t>(former.size()), true))
        throw std::runtime_error("spatial block grid: a record number past the box file");
    for (size_t i = 0; i < former.size(); ++i) {
        bool taken = false;
        for (auto& child : m_children)
            if ((taken = child->Insert(boxes[i], former[i]))) break;
        if (!taken) m_records.push_back(former[i]);
    }
}

bool SpatialBlockGrid::Add(const IntBox& box) {
    const std::uint32_t n = m_file->Count();
    // The root keeps what no node took, even beyond its capacity.
    if (box.Inverted() || !Insert(box, n)) m_records.push_back(n);
    m_file->Append(box);
    return true;
}

int SpatialBlockGrid::CountBlocks() const {
    int n = 1;
    if (m_split)
        for (const auto& child : m_children) n += child->CountBlocks();
    return n;
}

SpatialBlockGrid* SpatialBlockGrid::First() {
    SpatialBlockGrid* node = this;
    while (node->m_split) node = node->m_children[0].get();
    return node;
}

// After child 3 the loop finds no sibling and the parent follows. A root split once gives children
// 0, 1, 2, 3, the root, then null.
SpatialBlockGrid* SpatialBlockGrid::Next(SpatialBlockGrid* node) {
    if (!node || node == this || !node->m_parent) return nullptr;
    SpatialBlockGrid* parent = node->m_parent;
    for (int k = 0; k < 3; ++k) {
        if (parent->m_children[k].get() == node) return parent->m_children[k + 1]->First();
    }
    return parent;
}

const std::vector<std::uint32_t>* SpatialBlockGrid::GetRecords(const SpatialBlockGrid* node) const {
    return node && !node->m_records.empty() ? &node->m_records : nullptr;
}

}  // namespace dda
