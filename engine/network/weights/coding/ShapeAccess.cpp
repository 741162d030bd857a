/*
 * Serves the shapes of a column, points or lines, record by record through cursors, in two forms.
 * The loaded store decodes every record in Open into one set of arrays, which other stores can
 * take over through Arrays and OpenFrom; its line cursors are given pointers into those arrays.
 * The separated accessor keeps its decoder open on the stream and decodes a record when it is
 * selected, holding one decoded record at a time. In both, Open must succeed before GetCursor can
 * deliver anything, and a failure after decoding has begun closes the object again.
 * CreateShapeAccess picks the form from the type of the decoder made for the column.
 */
#include "engine/network/weights/coding/ShapeAccess.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/network/weights/coding/ShapeDecoders.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

[[noreturn]] void Damaged(const CBitStream& stream) { ThrowDamaged(stream); }

// Hands a cursor out with one reference.
void HandOut(CShapeRecordCursor* cursor, CMyUnkPtr<CShapeCursor>& out) {
    out.Reset();
    out.Attach(cursor, cursor->GetCountedMember());
}

}  // namespace

namespace {

// The decoder of a legacy code, else of a kind.
std::unique_ptr<CFieldCoder> MakeShapeCoder(std::uint32_t code, const GUID& kind, CBitStream* separate) {
    return code ? CreateFieldCoderByCode(code, separate) : CreateFieldCoderByGuid(kind, separate);
}

}  // namespace

CShapeAccess::~CShapeAccess() = default;

// Prefers a free pooled cursor, then grows the pool up to poolSize, and past that makes a cursor
// the pool does not own. With a size of 2 and both cursors in use, a third request takes the last
// way. The result is a bare pointer, so the caller has to pass it to HandOut.
CShapeRecordCursor* CShapeAccess::TakeCursor(std::size_t poolSize) {
    for (auto& c : m_pool)
        if (!c->InUse()) return c.get();
    if (m_pool.size() < poolSize) {
        m_pool.push_back(std::make_unique<CShapeRecordCursor>(m_owner, true));
        return m_pool.back().get();
    }
    return new CShapeRecordCursor(m_owner, false);
}

bool CShapeAccess::CursorHeld() const {
    return std::any_of(m_pool.begin(), m_pool.end(), [](const auto& c) { return c->InUse(); });
}

void CShapeAccess::DropCursors() {
    // Cursors still held keep their object: only free ones go.
    std::erase_if(m_pool, [](const std::unique_ptr<CShapeRecordCursor>& c) { return !c->InUse(); });
}

// ---- the loaded store ---------------------------------------------------------

CShapeStore::CShapeStore(std::unique_ptr<CFieldCoder> coder, CMyUnknownI* owner) : CShapeArrayStore(owner) {
    TakeCoder(std::move(coder));
}

// Only notes the coding. The decoder is made by the first Open, so a store that is filled through
// OpenFrom alone never creates one.
CShapeStore::CShapeStore(const CColumnSpec& spec, CMyUnknownI* owner)
    : CShapeArrayStore(owner), m_code(spec.code), m_kind(spec.guid) {}

// Accepts just the five point and line decoders that Open can dispatch to. The type test comes
// before the move into m_coder, so a rejected decoder is destroyed with the argument and never
// becomes the store's.
void CShapeStore::TakeCoder(std::unique_ptr<CFieldCoder> coder) {
    CFieldCoder* c = coder.get();
    m_points = dynamic_cast<CPointFieldCoder*>(c) || dynamic_cast<CPointFieldCoderV1*>(c);
    if (!m_points && !dynamic_cast<CLineFieldCoder*>(c) && !dynamic_cast<CLineFieldCoderV1*>(c) &&
        !dynamic_cast<CPlainLineFieldCoderV1*>(c))
        AfxThrowNotSupportedException();
    m_coder = std::move(coder);
}

CShapeStore::~CShapeStore() = default;

// Clearing a vector keeps its capacity, so arrays that are reused for the next load need not
// allocate again for columns of similar size.
void CShapeArrays::Clear() {
    count = 0;
    points = allNull = singlePart = false;
    xy.clear();
    starts.clear();
    partStarts.clear();
    boxes.clear();
    null.clear();
}

// Leaves m_a empty and writable. Arrays that must stay untouched are replaced by the spare if
// there is one, else by new ones; otherwise m_a itself is emptied, or swapped for the spare when
// it has no storage yet.
void CShapeArrayStore::FreshArrays() {
    // Arrays shared with the cache, or seen by a cursor still held, are
    // never written again.
    if (m_a.use_count() != 1 || CursorHeld()) m_a = m_spare ? std::move(m_spare) : std::make_shared<CShapeArrays>();
    else if (m_spare && m_a->xy.capacity() == 0) m_a = std::move(m_spare);
    m_a->Clear();
}

void CShapeArrayStore::Close() {
    m_loaded = m_allNull = m_singlePart = false;
    m_count = 0;
    FreshArrays();
    DropCursors();
}

// Copies the store's summary into the arrays, so that they describe themselves to a store that
// receives them in OpenFrom. It runs last in Open, which keeps Arrays from giving out a
// half-filled set.
void CShapeArrayStore::MarkLoaded() {
    m_a->count = m_count;
    m_a->points = m_points;
    m_a->allNull = m_allNull;
    m_a->singlePart = m_singlePart;
    m_loaded = true;
}

// The returned pointer raises the use count, and that is how FreshArrays later notices that the
// arrays are shared. Before a load, and after an Open with no records, the answer is null.
std::shared_ptr<const CShapeArrays> CShapeArrayStore::Arrays() const {
    if (!m_loaded) return nullptr;
    return m_a;
}

// Takes over another store's finished arrays without decoding. The argument must not be null, and
// its summary fields are read before it is moved from.
void CShapeArrayStore::OpenFrom(std::shared_ptr<const CShapeArrays> arrays) {
    // As Close, without new arrays of its own.
    DropCursors();
    m_count = arrays->count;
    m_points = arrays->points;
    m_allNull = arrays->allNull;
    m_singlePart = arrays->singlePart;
    // Shared, never written again: a new Open starts new arrays. The
    // store's own arrays are kept for that.
    if (m_a.use_count() == 1 && !CursorHeld() && !m_spare) m_spare = std::move(m_a);
    m_a = std::const_pointer_cast<CShapeArrays>(std::move(arrays));
    m_loaded = true;
}

// The flags are made at the first null, so an empty vector means that no single record is marked.
// m_count must already be set, since it gives their size.
void CShapeArrayStore::SetNull(std::uint32_t record) {
    if (m_a->null.empty()) m_a->null.assign(m_count, false);
    m_a->null[record] = true;
}

// Fills xy with two integers per record, x at 2r and y at 2r + 1. Null records keep their slot, so
// the index never shifts. An all-null column stores no points at all, yet End still has to confirm
// the close of the column.
template <class Coder>
void CShapeStore::LoadPoints(Coder& coder, std::uint32_t records) {
    coder.Begin();
    m_allNull = coder.AllNull();
    if (!m_allNull) {
        // Comes before the resize, so that a record count is held against the stream before memory
        // is sized from it.
        RequireBits(*coder.Stream(), records, 1);
        m_a->xy.resize(2 * static_cast<std::size_t>(records));
        for (std::uint32_t r = 0; r < records; ++r) {
            CPointValue p;
            CCodedValue v;
            v.dest = &p;
            coder.Read(v);
            if (v.isNull) SetNull(r);
            m_a->xy[2 * r] = p.x;
            m_a->xy[2 * r + 1] = p.y;
        }
    }
    if (!coder.End()) Damaged(*coder.Stream());
}

// Decodes all line records in one call into arrays sized from the totals in the column's head.
// With one part per record, starts holds point starts; otherwise it holds indexes into partStarts,
// which in turn holds the point starts.
template <class Coder>
void CShapeStore::LoadLines(Coder& coder, std::uint32_t records) {
    coder.Begin();
    m_allNull = coder.AllNull();
    if (!m_allNull) {
        coder.ExpectRecords(records);
        CBitStream& s = *coder.Stream();
        m_singlePart = coder.SinglePart();
        const std::uint32_t total = coder.TotalPoints(), most = coder.MaxPoints();
        const std::uint32_t maxParts = m_singlePart ? 1 : coder.MaxParts();
        // A column that is not all null needs at least one point and one part, so a zero here
        // counts as damage.
        if (total == 0 || most == 0 || maxParts == 0) Damaged(s);
        // Every point costs at least two bits.
        RequireBits(s, total, 2);
        RequireBits(s, records, 1);
        // Records are decoded in place; room for the largest one is kept
        // after the points used. The decoder writes every point below the
        // end kept.
        m_a->xy.clear();
        // With 10 points in all and 4 in the largest record this makes 2 * (10 + 4) + 2 = 30
        // integers. The surplus is cut off after decoding.
        m_a->xy.resize(2 * (static_cast<std::size_t>(total) + most) + 2);
        m_a->starts.assign(static_cast<std::size_t>(records) + 1, 0);
        m_a->boxes.assign(4 * static_cast<std::size_t>(records), 0);
        if (!m_singlePart) m_a->partStarts.assign(1, 0);
        // Nothing else reads the stream until the last record: one window
        // for all of them.
        CLineBlock block;
        // The block takes raw pointers into the vectors, so xy, boxes and starts must have their
        // final size by now and must not be resized until decoding is done. partStarts is passed
        // as a vector because the number of parts is not known beforehand.
        block.xy = m_a->xy.data();
        block.boxes = m_a->boxes.data();
        block.starts = m_a->starts.data();
        block.partStarts = &m_a->partStarts;
        block.nulls = &m_nulls;
        m_nulls.clear();
        CBitReadWindow window(s);
        coder.ReadLinesAt(records, block, window);
        window.Close();
        // The decoder lists the null records by number; they become flags only here, so a column
        // without nulls allocates none.
        for (const std::uint32_t r : m_nulls) SetNull(r);
        m_a->xy.resize(2 * static_cast<std::size_t>(block.points));
    }
    if (!coder.End()) Damaged(*coder.Stream());
}

// Loads the whole column or nothing: an exception empties the store again and goes on to the
// caller. With no records the store stays unloaded, and GetCursor answers false. The decoder is
// kept for later calls, while the stream is set anew on each.
void CShapeStore::Open(std::uint32_t records, CBitStream& stream) {
    Close();
    if (records == 0) return;
    if (!m_coder) TakeCoder(MakeShapeCoder(m_code, m_kind, nullptr));
    m_count = records;
    CFieldCoder* c = m_coder.get();
    c->SetStream(&stream);
    try {
        // The last branch casts to a reference without a test, because TakeCoder has let in no
        // type beyond the five named here.
        if (auto* p = dynamic_cast<CPointFieldCoder*>(c)) LoadPoints(*p, records);
        else if (auto* p1 = dynamic_cast<CPointFieldCoderV1*>(c)) LoadPoints(*p1, records);
        else if (auto* l = dynamic_cast<CLineFieldCoder*>(c)) LoadLines(*l, records);
        else if (auto* l1 = dynamic_cast<CLineFieldCoderV1*>(c)) LoadLines(*l1, records);
        else LoadLines(dynamic_cast<CPlainLineFieldCoderV1&>(*c), records);
    } catch (...) {
        Close();
        throw;
    }
    MarkLoaded();
}

// Records past the end count as null, so after Close, with a count of 0, every record does.
// GetCursor relies on this test to keep from indexing the arrays of an all-null column, which are
// empty.
bool CShapeArrayStore::IsNull(std::uint32_t record) const {
    return record >= m_count || m_allNull || (!m_a->null.empty() && m_a->null[record]);
}

bool CShapeArrayStore::GetCursor(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) {
    if (!m_loaded || IsNull(record)) return false;
    // A cursor of the pool that only out holds is set to the record in place.
    CShapeRecordCursor* c = nullptr;
    for (auto& p : m_pool) {
        if (out.Get() == p->GetCountedMember()) {
            // A count of 1 means that out is the sole holder. With a second holder the cursor must
            // not change under it, so another one is taken.
            if (p->GetCountedMember()->GetCount() == 1) c = p.get();
            break;
        }
    }
    const bool inPlace = c != nullptr;
    if (!inPlace) c = TakeCursor(kPoolSize);
    c->Record() = record;
    if (m_points) {
        c->SetPoint(m_a->xy[2 * record], m_a->xy[2 * record + 1]);
        // A reused cursor may still carry boxes from an earlier record; points have none.
        c->SetColumnBoxes(nullptr, 0);
        // In place, out already owns its reference, so handing the cursor out again is skipped.
        if (!inPlace) HandOut(c, out);
        return true;
    }
    if (m_singlePart) {
        // A single part: the record's two point starts are its part starts.
        c->SetLine(&m_a->boxes[4 * static_cast<std::size_t>(record)], m_a->xy.data(), &m_a->starts[record], 1);
    } else {
        // With starts of 0, 2, 3, record 0 has parts 0 and 1, and record 1 has the single part 2:
        // its part starts begin at partStarts[2] and its part count is 3 - 2 = 1.
        const std::uint32_t first = m_a->starts[record];
        c->SetLine(&m_a->boxes[4 * static_cast<std::size_t>(record)], m_a->xy.data(), &m_a->partStarts[first],
                   m_a->starts[record + 1] - first);
    }
    c->SetColumnBoxes(m_a->boxes.data(), m_count);
    if (!inPlace) HandOut(c, out);
    return true;
}

// ---- the on-demand accessor ---------------------------------------------------

namespace {

struct LineLimits {
    std::uint32_t maxParts = 1, maxPoints = 0;
};

// Reads the limits that size the decode buffers. The part limit is at least 1 even if the decoder
// reports 0, so the buffer of part sizes is never empty.
LineLimits LimitsOf(CFieldCoder& inner) {
    LineLimits l;
    auto take = [&](auto* c) {
        l.maxParts = c->SinglePart() ? 1 : std::max<std::uint32_t>(1, c->MaxParts());
        l.maxPoints = c->MaxPoints();
    };
    if (auto* a = dynamic_cast<CLineFieldCoder*>(&inner)) take(a);
    else if (auto* b = dynamic_cast<CLineFieldCoderV1*>(&inner)) take(b);
    else if (auto* c = dynamic_cast<CPlainLineFieldCoderV1*>(&inner)) take(c);
    else AfxThrowNotSupportedException();
    return l;
}

}  // namespace

CSeparatedShapeAccess::CSeparatedShapeAccess(std::unique_ptr<CFieldCoder> coder, std::uint32_t minPoints,
                                             bool adjustBoxes, CMyUnknownI* owner)
    : CShapeAccess(owner), m_coder(std::move(coder)), m_minPoints(minPoints), m_adjust(adjustBoxes) {
    // A second view of the object that m_coder owns; it must not be deleted or outlive it.
    m_separated = dynamic_cast<CSeparatedFieldCoder*>(m_coder.get());
    if (!m_separated) AfxThrowNotSupportedException();
}

// The handler drops an exception raised by End, since none may leave a destructor.
CSeparatedShapeAccess::~CSeparatedShapeAccess() {
    if (m_open) {
        Guarded([&] { m_coder->End(); }, [](CException*) {});
    }
}

void CSeparatedShapeAccess::Close() {
    if (m_open) {
        m_open = false;
        Guarded([&] { m_coder->End(); }, [](CException*) {});
    }
    m_count = 0;
    m_current = -1;
    m_sizes = {};
    m_xy = {};
    m_boxes = {};
    m_known = {};
    DropCursors();
}

// Prepares the decoder and the buffers but decodes no record. m_open is set only after Begin
// returns, so End is never called for a Begin that threw. m_count comes last, and until then
// Select refuses every record.
void CSeparatedShapeAccess::Open(std::uint32_t records, CBitStream& stream) {
    Close();
    m_separated->Attach(&stream);
    m_coder->SetStream(&stream);
    m_coder->Begin();
    m_open = true;
    try {
        if (m_separated->GetRecordCount() != records) AfxThrowNotSupportedException();
        const LineLimits limits = LimitsOf(m_separated->Inner());
        m_sizes.assign(limits.maxParts, 0);
        m_xy.assign(2 * static_cast<std::size_t>(limits.maxPoints) + 2, 0);
        m_boxes.assign(4 * static_cast<std::size_t>(records), 0);
        m_known.assign(records, false);
        for (std::uint32_t r = 0; r < records; ++r) {
            std::int32_t* box = &m_boxes[4 * static_cast<std::size_t>(r)];
            // The first record without a stored box ends the loop. Boxes left unknown are filled
            // in by Select when their record is decoded.
            if (!m_separated->GetBox(r, box)) break;
            if (m_adjust) {
                // A stored maximum of 10 becomes 11, one past the last coordinate.
                ++box[2];
                ++box[3];
            }
            m_known[r] = true;
        }
        m_count = records;
    } catch (...) {
        Close();
        throw;
    }
}

// Decodes a record into the shared buffers and answers whether it holds a shape. The last result
// is remembered, null or not, so asking again for the same record costs no decoding. An exception
// or counts out of range answer false.
bool CSeparatedShapeAccess::Select(std::uint32_t record) {
    if (!m_open || record >= m_count) return false;
    if (m_current == record) return !m_currentNull;
    // The buffers are about to be overwritten, so the old record is forgotten first. A failed
    // decode then leaves nothing selected, and the next call tries again.
    m_current = -1;
    // Undoes the sizing in Open: for at most 5 points m_xy has 12 integers, and 12 / 2 - 1 gives 5
    // again.
    const LineLimits limits{static_cast<std::uint32_t>(m_sizes.size()),
                            static_cast<std::uint32_t>(m_xy.size() / 2 - 1)};
    return Guarded(
        [&] {
            CLineValue line;
            line.partSizes = m_sizes.data();
            line.xy = m_xy.data();
            CCodedValue v;
            v.dest = &line;
            m_separated->ReadAt(record, v);
            m_currentNull = v.isNull || line.isNull;
            if (!m_currentNull) {
                if (line.points < m_minPoints || line.points > limits.maxPoints || line.parts < 1 ||
                    line.parts > limits.maxParts)
                    return false;
                if (!m_known[record]) {
                    std::int32_t* box = &m_boxes[4 * static_cast<std::size_t>(record)];
                    box[0] = line.xmin;
                    box[1] = line.ymin;
                    box[2] = line.xmax;
                    box[3] = line.ymax;
                    m_known[record] = true;
                }
            }
            m_parts = line.parts;
            m_pointCount = line.points;
            m_current = record;
            return !m_currentNull;
        },
        [](CException*) { return false; });
}

// Decodes the record to find out, which changes the selected record although the method is const.
// A record that cannot be decoded is reported as null. A GetCursor for the same record right
// afterwards reuses the decoded data.
bool CSeparatedShapeAccess::IsNull(std::uint32_t record) const {
    if (record >= m_count) return true;
    return const_cast<CSeparatedShapeAccess*>(this)->Select(record) ? false : true;
}

bool CSeparatedShapeAccess::GetCursor(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) {
    // A view already holding the record is handed out again.
    for (auto& c : m_pool) {
        if (c->Record() == record) {
            HandOut(c.get(), out);
            return true;
        }
    }
    // Must come before CopyLine, which takes the points, part sizes and counts that Select leaves
    // in the members.
    if (!Select(record)) return false;
    CShapeRecordCursor* c = TakeCursor(2);
    c->Record() = record;
    c->CopyLine(&m_boxes[4 * static_cast<std::size_t>(record)], m_xy.data(), m_sizes.data(), m_parts, m_pointCount);
    HandOut(c, out);
    return true;
}

// ---- choosing the form ----------------------------------------------------------

namespace {

bool IsSeparatedCode(std::uint32_t code) { return code == 272 || code == 273 || code == 372 || code == 373; }

const char* KindName(const CColumnSpec& spec) {
    if (spec.code) return FieldCoderKindName(spec.code);
    if (spec.hasGuid) return FieldCoderKindName(spec.guid);
    return nullptr;
}

}  // namespace

// A nonzero code decides by its number alone: 72 and 272 are shapes, 74 is not. Without a code,
// the kind's name must match one of the four names exactly, including case.
bool IsShapeCoding(const CColumnSpec& spec) {
    if (spec.code) return (spec.code >= 71 && spec.code <= 73) || IsSeparatedCode(spec.code);
    const char* n = KindName(spec);
    if (!n) return false;
    for (const char* shape : {"Point", "Line", "SepLine", "BBox"})
        if (std::strcmp(n, shape) == 0) return true;
    return false;
}

// A column with neither code nor kind gets the empty store. Otherwise the type of the decoder
// decides, not the code.
std::unique_ptr<CShapeAccess> CreateShapeAccess(const CColumnSpec& spec, CBitStream* separate, CMyUnknownI* owner) {
    if (!spec.code && !spec.hasGuid) return std::make_unique<CEmptyShapeStore>(owner);
    std::unique_ptr<CFieldCoder> coder = MakeShapeCoder(spec.code, spec.guid, separate);
    if (dynamic_cast<CSeparatedFieldCoder*>(coder.get())) {
        // Codes 273 and 373 hold polygons; the legacy codes' boxes are kept
        // as stored, the kinds' maxima made exclusive.
        const std::uint32_t minPoints = (spec.code == 273 || spec.code == 373) ? 3 : 2;
        // For code 273 this passes a minimum of 3 points and leaves the boxes alone; for a kind,
        // whose code is 0, it passes 2 and has the maxima raised.
        return std::make_unique<CSeparatedShapeAccess>(std::move(coder), minPoints, spec.code == 0, owner);
    }
    return std::make_unique<CShapeStore>(std::move(coder), owner);
}

}  // namespace netcoders
