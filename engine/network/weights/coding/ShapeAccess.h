// Shape field access: per-record geometry of a table block's shape column.
//
// Three forms, chosen by the column's coding (CreateShapeAccess):
// - the separated kinds (codes 272, 273, 372, 373; kinds SepLine, BBox): an
//   on-demand accessor that reads one record at a time through its
//   separated decoder;
// - the other shape codings (codes 71-73; kinds Point, Line): a loaded store
//   that decodes the whole column at Open;
// - no coding: the empty store (every record null).
//
// Cursors hold a reference on the owner given at construction (the block),
// so a cursor keeps the column alive. The loaded store and the accessor keep
// their cursors for reuse (16 and 2 of them); when all are held a new one is
// made and deleted on its last release.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/runtime/UnsetAllocator.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace netcoders {

struct CColumnSpec;
class CSeparatedFieldCoder;

// One record's geometry: either views into a loaded store or the cursor's
// own copy of a record read on demand.
class CShapeRecordCursor final : public CShapeCursor {
public:
    CShapeRecordCursor(CMyUnknownI* owner, bool pooled) : m_member(this, owner, pooled ? TRUE : FALSE) {}
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    bool InUse() const { return m_member.GetCount() != 0; }

    // A line record over points xy with parts + 1 running part starts.
    void SetLine(const std::int32_t* box, const std::int32_t* xy, const std::uint32_t* starts, std::uint32_t parts) {
        m_type = 1;
        std::memcpy(m_box, box, sizeof m_box);
        m_xyView = xy;
        m_startView = starts;
        m_parts = parts;
    }
    void SetPoint(std::int32_t x, std::int32_t y) {
        m_type = 0;
        m_box[0] = x;
        m_box[1] = y;
        // The box ends one past the point, held at the coordinate range's end.
        m_box[2] = x == INT32_MAX ? x : x + 1;
        m_box[3] = y == INT32_MAX ? y : y + 1;
        m_point[0] = x;
        m_point[1] = y;
        m_xyView = m_point;
        m_single[0] = 0;
        m_single[1] = 1;
        m_startView = m_single;
        m_parts = 1;
    }
    // Copies a record read on demand into the cursor's own buffers.
    void CopyLine(const std::int32_t* box, const std::int32_t* xy, const std::uint32_t* sizes, std::uint32_t parts,
                  std::uint32_t points) {
        m_ownXy.assign(xy, xy + 2 * static_cast<std::size_t>(points));
        m_ownStarts.assign(static_cast<std::size_t>(parts) + 1, 0);
        for (std::uint32_t p = 0; p < parts; ++p) m_ownStarts[p + 1] = m_ownStarts[p] + (parts == 1 ? points : sizes[p]);
        SetLine(box, m_ownXy.data(), m_ownStarts.data(), parts);
    }
    std::int64_t& Record() { return m_record; }
    // The boxes of the column the cursor views (see GetColumnBoxes); none
    // by default.
    void SetColumnBoxes(const std::int32_t* boxes, std::uint32_t records) {
        m_columnBoxes = boxes;
        m_columnRecords = records;
    }
    const std::int32_t* GetColumnBoxes(std::uint32_t* records) override {
        *records = m_columnBoxes ? m_columnRecords : 0;
        return m_columnBoxes;
    }

    int GetShapeType() override { return m_type; }
    bool GetBox(std::int32_t box[4]) override {
        std::memcpy(box, m_box, sizeof m_box);
        return true;
    }
    bool GetMiddle(std::int32_t point[2]) override {
        if (m_type == 0) {
            point[0] = m_point[0];
            point[1] = m_point[1];
        } else {
            point[0] = static_cast<std::int32_t>((static_cast<std::int64_t>(m_box[0]) + m_box[2]) / 2);
            point[1] = static_cast<std::int32_t>((static_cast<std::int64_t>(m_box[1]) + m_box[3]) / 2);
        }
        return true;
    }
    int GetPartCount() override { return static_cast<int>(m_parts); }
    bool GetPartSize(int part, std::uint32_t* count) override {
        if (part < 0 || static_cast<std::uint32_t>(part) >= m_parts) return false;
        *count = m_startView[part + 1] - m_startView[part];
        return true;
    }
    bool GetPoint(int part, std::uint32_t index, std::int32_t point[2]) override {
        std::uint32_t n = 0;
        if (!GetPartSize(part, &n) || index >= n) return false;
        const std::int32_t* p = m_xyView + 2 * static_cast<std::size_t>(m_startView[part] + index);
        point[0] = p[0];
        point[1] = p[1];
        return true;
    }
    bool GetPartPoints(int part, std::uint32_t count, std::int32_t* points) override {
        return GetPartPointsRange(part, 0, count, points);
    }
    bool GetPartPointsRange(int part, std::uint32_t first, std::uint32_t count, std::int32_t* points) override {
        std::uint32_t n = 0;
        if (!GetPartSize(part, &n) || count < 1 || first > n || count > n - first) return false;
        std::memcpy(points, m_xyView + 2 * static_cast<std::size_t>(m_startView[part] + first),
                    sizeof(std::int32_t) * 2 * count);
        return true;
    }

private:
    CMyUnkMember<CShapeRecordCursor> m_member;
    int m_type = 1;
    std::int32_t m_box[4] = {};
    std::int32_t m_point[2] = {};
    std::uint32_t m_single[2] = {};
    const std::int32_t* m_xyView = nullptr;
    const std::uint32_t* m_startView = nullptr;
    std::uint32_t m_parts = 0;
    std::vector<std::int32_t> m_ownXy;
    std::vector<std::uint32_t> m_ownStarts;
    std::int64_t m_record = -1;
    const std::int32_t* m_columnBoxes = nullptr;
    std::uint32_t m_columnRecords = 0;
};


class CShapeAccess {
public:
    virtual ~CShapeAccess();
    // Reads the column of records values at the stream's position.
    virtual void Open(std::uint32_t records, CBitStream& stream) = 0;
    virtual bool IsAllNull() const = 0;
    // True also for a record at or past the count.
    virtual bool IsNull(std::uint32_t record) const = 0;
    // False for a null record or one at or past the count.
    virtual bool GetCursor(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) = 0;
    virtual void Close() = 0;
    std::uint32_t GetRecordCount() const { return m_count; }
    // Gives the access to another owner (the next block of a table); false
    // while it keeps cursors, which hold the old one.
    bool SetOwner(CMyUnknownI* owner) {
        if (!m_pool.empty()) return false;
        m_owner = owner;
        return true;
    }

protected:
    explicit CShapeAccess(CMyUnknownI* owner) : m_owner(owner) {}
    // A cursor of the pool not in use (made when the pool has fewer than
    // poolSize), else a new one outside the pool.
    CShapeRecordCursor* TakeCursor(std::size_t poolSize);
    void DropCursors();
    // Whether a cursor of the pool is held.
    bool CursorHeld() const;

    CMyUnknownI* m_owner;
    std::uint32_t m_count = 0;
    std::vector<std::unique_ptr<CShapeRecordCursor>> m_pool;
};

// Every record null; the count as opened.
class CEmptyShapeStore final : public CShapeAccess {
public:
    explicit CEmptyShapeStore(CMyUnknownI* owner = nullptr) : CShapeAccess(owner) {}
    void Open(std::uint32_t records, CBitStream&) override { m_count = records; }
    bool IsAllNull() const override { return true; }
    bool IsNull(std::uint32_t) const override { return true; }
    bool GetCursor(std::uint32_t, CMyUnkPtr<CShapeCursor>&) override { return false; }
    void Close() override { m_count = 0; }
};

// A loaded column's arrays.
struct CShapeArrays {
    std::uint32_t count = 0;
    bool points = false, allNull = false, singlePart = false;
    // (x, y) pairs: one a record (points) or every line's points.
    std::vector<std::int32_t, decore::UnsetAllocator<std::int32_t>> xy;
    std::vector<std::uint32_t> starts;      // records + 1: first point (single part) or first part
    std::vector<std::uint32_t> partStarts;  // parts + 1 running point offsets
    std::vector<std::int32_t> boxes;        // 4 per record (lines)
    std::vector<bool> null;                 // made at the first null record
    std::size_t Bytes() const {
        return 4 * (xy.size() + starts.size() + partStarts.size() + boxes.size()) + null.size() / 8 + sizeof *this;
    }
    // Empty, keeping the room of the arrays.
    void Clear();
};

// A whole column's shapes in memory: points one per record, lines by their
// part starts and boxes (maxima exclusive).
class CShapeArrayStore : public CShapeAccess {
public:
    static constexpr std::size_t kPoolSize = 16;
    bool IsAllNull() const override { return m_allNull; }
    bool IsNull(std::uint32_t record) const override;
    bool GetCursor(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) override;
    void Close() override;
    // The opened column's arrays (null when not opened), no longer written
    // by the store; and the column opened from such arrays instead of its
    // stream.
    std::shared_ptr<const CShapeArrays> Arrays() const;
    void OpenFrom(std::shared_ptr<const CShapeArrays> arrays);
    // Arrays nobody else holds, for the next Open to fill once its own are
    // shared (kept unless the store has such arrays already).
    void GiveSpare(std::shared_ptr<CShapeArrays> arrays) {
        if (!m_spare && arrays && arrays.use_count() == 1) m_spare = std::move(arrays);
    }
    // Whether the next Open would need new arrays, or room for its own.
    bool WantsSpare() const { return !m_spare && (m_a.use_count() != 1 || m_a->xy.capacity() == 0); }

    bool IsPoints() const { return m_points; }
    bool IsSinglePart() const { return m_singlePart; }
    std::size_t PoolCount() const { return m_pool.size(); }

protected:
    explicit CShapeArrayStore(CMyUnknownI* owner) : CShapeAccess(owner) {}
    void SetNull(std::uint32_t record);
    // Ends an Open that filled the arrays.
    void MarkLoaded();

    bool m_points = false;
    bool m_loaded = false, m_allNull = false, m_singlePart = false;
    std::shared_ptr<CShapeArrays> m_a = std::make_shared<CShapeArrays>();

private:
    // Empty arrays of the store's own: its arrays again unless others
    // hold them or they have no room and the spare has, else the spare or
    // new ones.
    void FreshArrays();

    std::shared_ptr<CShapeArrays> m_spare;
};

// The whole column in memory. Damaged counts (zero totals, a record past
// the maxima or the totals, a record without parts): the archive exception,
// cause 5, and the store is emptied.
class CShapeStore final : public CShapeArrayStore {
public:
    // The coder must be a point or line decoder (else not supported).
    CShapeStore(std::unique_ptr<CFieldCoder> coder, CMyUnknownI* owner = nullptr);
    // A store that is mostly opened from decoded arrays (OpenFrom): the
    // column's decoder is made at its first Open.
    CShapeStore(const CColumnSpec& spec, CMyUnknownI* owner);
    ~CShapeStore() override;
    void Open(std::uint32_t records, CBitStream& stream) override;

private:
    void TakeCoder(std::unique_ptr<CFieldCoder> coder);

    template <class Coder>
    void LoadLines(Coder& coder, std::uint32_t records);
    template <class Coder>
    void LoadPoints(Coder& coder, std::uint32_t records);

    std::unique_ptr<CFieldCoder> m_coder;
    std::vector<std::uint32_t> m_nulls;  // null records of a column of lines
    // The coding of the decoder not made yet: a code, else a kind.
    std::uint32_t m_code = 0;
    GUID m_kind{};
};

// One record at a time through a separated decoder. minPoints: the
// smallest point count a record may have (2 for lines, 3 for polygons).
class CSeparatedShapeAccess final : public CShapeAccess {
public:
    CSeparatedShapeAccess(std::unique_ptr<CFieldCoder> coder, std::uint32_t minPoints, bool adjustBoxes,
                          CMyUnknownI* owner = nullptr);
    ~CSeparatedShapeAccess() override;
    // records must equal the decoder's record count (else not supported).
    void Open(std::uint32_t records, CBitStream& stream) override;
    bool IsAllNull() const override { return false; }
    bool IsNull(std::uint32_t record) const override;
    bool GetCursor(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) override;
    void Close() override;

private:
    bool Select(std::uint32_t record);

    std::unique_ptr<CFieldCoder> m_coder;
    CSeparatedFieldCoder* m_separated;
    std::uint32_t m_minPoints;
    bool m_adjust;
    bool m_open = false;
    std::int64_t m_current = -1;
    bool m_currentNull = false;
    std::vector<std::uint32_t> m_sizes;
    std::vector<std::int32_t> m_xy;
    std::int32_t m_box[4] = {};
    std::uint32_t m_parts = 0, m_pointCount = 0;
    std::vector<std::int32_t> m_boxes;  // 4 per record, known when m_known
    std::vector<bool> m_known;
};

// The shape access of a column of the given coding (a legacy code, else the
// kind GUID; neither: the empty store).
std::unique_ptr<CShapeAccess> CreateShapeAccess(const CColumnSpec& spec, CBitStream* separate, CMyUnknownI* owner);
// Whether the coding is a shape coding.
bool IsShapeCoding(const CColumnSpec& spec);

}  // namespace netcoders
