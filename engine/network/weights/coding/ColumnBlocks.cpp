/*
 * Turns the stored columns of a table block into memory buffers, one column at a time and only
 * when a caller asks. A column is first sorted into a form (shape, variable or fixed), and that
 * form decides which branch of DecodeColumn handles it. There the column comes from the cache if
 * possible; otherwise its position is looked up, the stream is moved and a decoder or shape store
 * fills the buffers. The layout holds the forms, cache and pool that successive blocks share,
 * while the table holds the state of one block. Init must run before any decode, and GiveBack
 * returns decoders and stores to the pool for later blocks.
 */
#include "engine/network/weights/coding/ColumnBlocks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/V9Columns.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

// Symbol and word kinds give values of varying length.
bool IsVariableKind(const char* name) {
    // A kind without a name counts as fixed.
    if (!name) return false;
    std::string n = name;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return n.find("symbol") != std::string::npos || n.find("word") != std::string::npos;
}

}  // namespace

// The match goes through the value source's GUID, not through the index GetPhysicalFieldOf
// returns, which serves only as a test that a physical field exists. The first physical column
// whose id compares equal wins.
int PhysicalColumnOf(const CFieldDictionary& dictionary, int field) {
    if (field < 0 || field >= dictionary.GetLogicalFieldCount()) return -1;
    const CFieldSource* source = dictionary.GetValueSource(field);
    if (!source || dictionary.GetPhysicalFieldOf(field) < 0) return -1;
    GUID id{};
    source->GetParamsId(&id);
    for (int i = 0; i < dictionary.GetPhysicalFieldCount(); ++i)
        if (CompareGuidText(dictionary.PhysicalAt(i).id, id) == 0) return i;
    return -1;
}

// Classifies each column once, so that decoding needs no further look at the coding. With v9 the
// form follows from the GUID alone; otherwise shape codings are tested first and the decoder's
// kind name decides between variable and fixed.
std::vector<CColumnForm> ColumnFormsOf(const std::vector<CColumnSpec>& columns, const std::vector<bool>& emptyShapes,
                                       bool v9) {
    std::vector<CColumnForm> forms(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        CColumnForm& f = forms[i];
        f.spec = columns[i];
        // emptyShapes may be shorter than columns, even empty as in the Init overload without a
        // dictionary; columns past its end count as not flagged.
        const bool emptyShape = i < emptyShapes.size() && emptyShapes[i];
        if (v9) {
            // settled: the table format's own codings hold for V9 columns
            const V9ColumnForm form = f.spec.hasGuid ? V9FormOf(f.spec.guid) : V9ColumnForm::Fixed;
            f.shapeCoding = form == V9ColumnForm::Shapes;
            // A V9 column that has a GUID ignores the empty shape flag: its coding alone says
            // whether it holds shapes.
            f.shapeColumn = f.shapeCoding || (!f.spec.hasGuid && emptyShape);
            f.variable = form == V9ColumnForm::Texts;
            continue;
        }
        f.shapeCoding = IsShapeCoding(f.spec);
        f.shapeColumn = f.shapeCoding || emptyShape;
        // A legacy code takes precedence over a GUID, in the same order as MakeCoder, so the form
        // matches the decoder made later. With neither, the null name makes the column fixed, and
        // it is refused only when decoded.
        f.variable = !f.shapeColumn && IsVariableKind(f.spec.code      ? FieldCoderKindName(f.spec.code)
                                                      : f.spec.hasGuid ? FieldCoderKindName(f.spec.guid)
                                                                       : nullptr);
    }
    return forms;
}

namespace {

// The dictionary's physical columns, and which of them belong to shape
// fields without a coding.
std::vector<CColumnForm> DictionaryForms(const CFieldDictionary& dictionary, bool v9) {
    // A negative count is raised to 0 first, since the cast to size_t would turn it into a huge
    // length.
    std::vector<CColumnSpec> columns(static_cast<std::size_t>(std::max(0, dictionary.GetPhysicalFieldCount())));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int k = static_cast<int>(i);
        columns[i].size = static_cast<std::uint32_t>(dictionary.GetPhysicalFieldSize(k));
        columns[i].hasGuid = dictionary.HasCompressionId(k);
        if (columns[i].hasGuid) columns[i].guid = dictionary.PhysicalAt(k).compression;
    }
    std::vector<bool> emptyShapes(columns.size(), false);
    for (int f = 0; f < dictionary.GetLogicalFieldCount(); ++f) {
        if (!dictionary.IsFixedPoint(f)) continue;
        const int c = PhysicalColumnOf(dictionary, f);
        // Several logical fields may lead to one column; the flag is only ever set, so their order
        // doesn't matter.
        if (c >= 0 && !columns[static_cast<std::size_t>(c)].hasGuid) emptyShapes[static_cast<std::size_t>(c)] = true;
    }
    return ColumnFormsOf(columns, emptyShapes, v9);
}

}  // namespace

// Null means no slot was made for this pair yet, while a slot holding -1 means the column isn't
// cached. The pointer is good only until m_slots grows.
std::int32_t* CDecodedColumnCache::Slot(std::uint32_t block, std::uint32_t column) {
    if (block >= m_slots.size() || column >= m_slots[block].size()) return nullptr;
    return &m_slots[block][column];
}

// Takes an entry out of the use list; a missing neighbour means that m_first or m_last must move
// instead. With the order 5, 2, 7, unlinking 7 sets 2's next to -1 and m_last to 2.
void CDecodedColumnCache::Unlink(std::int32_t e) {
    Entry& x = m_entries[static_cast<std::size_t>(e)];
    (x.prev >= 0 ? m_entries[static_cast<std::size_t>(x.prev)].next : m_first) = x.next;
    (x.next >= 0 ? m_entries[static_cast<std::size_t>(x.next)].prev : m_last) = x.prev;
    x.prev = x.next = -1;
}

// The entry must not be linked when this is called, as its old neighbours aren't repaired here.
void CDecodedColumnCache::PushFront(std::int32_t e) {
    Entry& x = m_entries[static_cast<std::size_t>(e)];
    x.prev = -1;
    x.next = m_first;
    if (m_first >= 0) m_entries[static_cast<std::size_t>(m_first)].prev = e;
    m_first = e;
    // An entry put into an empty list is both first and last.
    if (m_last < 0) m_last = e;
}

// A hit moves the entry to the front, which is what makes m_last the least recently used. The
// caller gets a shared reference, so the column outlives its eviction for as long as it is held.
std::shared_ptr<const CDecodedColumn> CDecodedColumnCache::Find(std::uint32_t block, std::uint32_t column) {
    const std::int32_t* slot = Slot(block, column);
    if (!slot || *slot < 0) return nullptr;
    const std::int32_t e = *slot;
    if (e != m_first) {
        Unlink(e);
        PushFront(e);
    }
    ++m_hits;
    return m_entries[static_cast<std::size_t>(e)].decoded;
}

void CDecodedColumnCache::Add(std::uint32_t block, std::uint32_t column, std::shared_ptr<const CDecodedColumn> decoded) {
    // Measured once and stored in the entry, so that eviction subtracts exactly what was added.
    const std::size_t bytes = decoded->Bytes();
    // Refusing an oversized column up front also keeps the loop below from emptying the cache for
    // nothing.
    if (bytes > m_budget || block >= kMaxBlocks) return;
    // A column already cached keeps its entry and its place in the use order; the new copy isn't
    // stored.
    if (const std::int32_t* slot = Slot(block, column); slot && *slot >= 0) return;
    // Evicts from the old end until the newcomer fits. With a budget of 100 and entries of 40
    // (oldest), 30 and 20, adding 35 gives 125, so the 40 goes and the total becomes 85.
    while (m_bytes + bytes > m_budget && m_last >= 0) {
        const std::int32_t e = m_last;
        Entry& old = m_entries[static_cast<std::size_t>(e)];
        Unlink(e);
        *Slot(old.block, old.column) = -1;
        m_bytes -= old.bytes;
        --m_count;
        // The reference is moved, not copied, so KeepSpare sees a use count of 1 when the cache
        // was the only holder.
        KeepSpare(std::move(old.decoded), old.bytes);
        // Unlink has cleared next, which now serves as the free list's link.
        old.next = m_free;
        m_free = e;
    }
    // Slot lists grow only as far as the highest block and column added; new slots start at -1,
    // since 0 is a valid entry index.
    if (block >= m_slots.size()) m_slots.resize(std::size_t{block} + 1);
    std::vector<std::int32_t>& columns = m_slots[block];
    if (column >= columns.size()) columns.resize(std::size_t{column} + 1, -1);
    std::int32_t e = m_free;
    if (e >= 0) {
        m_free = m_entries[static_cast<std::size_t>(e)].next;
    } else {
        // Growing m_entries may move its elements, which is why entries link by index and the
        // reference x is taken only afterwards.
        e = static_cast<std::int32_t>(m_entries.size());
        m_entries.emplace_back();
    }
    Entry& x = m_entries[static_cast<std::size_t>(e)];
    x.block = block;
    x.column = column;
    x.decoded = std::move(decoded);
    x.bytes = bytes;
    PushFront(e);
    columns[column] = e;
    m_bytes += bytes;
    ++m_count;
}

void CDecodedColumnCache::KeepSpare(std::shared_ptr<const CDecodedColumn> decoded, std::size_t bytes) {
    // Only what nobody else holds: made writable, it is filled afresh.
    if (!decoded || decoded.use_count() != 1 || bytes > SpareLimit()) return;
    // For a shape column only the arrays are worth keeping. They have their own count because an
    // open store can still share them even when nobody else holds the CDecodedColumn around them.
    if (decoded->arrays) {
        if (decoded->arrays.use_count() == 1 && m_spareArrays.size() < kSpares)
            m_spareArrays.push_back(std::const_pointer_cast<CShapeArrays>(decoded->arrays));
    } else if (m_spareValues.size() < kSpares) {
        m_spareValues.push_back(std::const_pointer_cast<CDecodedColumn>(std::move(decoded)));
    }
}

namespace {

// The last of a list of spares taken off it; null when none.
template <class Ptr>
Ptr TakeLast(std::vector<Ptr>* list) {
    // Accepting a null list lets the pool pass on the result of a failed column lookup directly.
    if (!list || list->empty()) return nullptr;
    Ptr p = std::move(list->back());
    list->pop_back();
    return p;
}

}  // namespace

std::shared_ptr<CShapeArrays> CDecodedColumnCache::TakeSpareArrays() { return TakeLast(&m_spareArrays); }

std::shared_ptr<CDecodedColumn> CDecodedColumnCache::TakeSpareValues() { return TakeLast(&m_spareValues); }

// Takes pass make = false so that asking for an unknown column doesn't grow the pool. The pointer
// returned lasts only until a later call grows m_columns.
CColumnPool::Spares* CColumnPool::Of(std::uint32_t column, bool make) {
    if (column >= m_columns.size()) {
        if (!make) return nullptr;
        m_columns.resize(std::size_t{column} + 1);
    }
    return &m_columns[column];
}

std::unique_ptr<CFieldCoder> CColumnPool::TakeCoder(std::uint32_t column) {
    Spares* s = Of(column, false);
    return TakeLast(s ? &s->coders : nullptr);
}

void CColumnPool::GiveCoder(std::uint32_t column, std::unique_ptr<CFieldCoder> coder) {
    if (!coder) return;
    Spares* s = Of(column, true);
    // Beyond kPerColumn the decoder isn't stored and is destroyed with the parameter.
    if (s->coders.size() < kPerColumn) s->coders.push_back(std::move(coder));
}

std::unique_ptr<CShapeStore> CColumnPool::TakeStore(std::uint32_t column) {
    Spares* s = Of(column, false);
    return TakeLast(s ? &s->stores : nullptr);
}

void CColumnPool::GiveStore(std::uint32_t column, std::unique_ptr<CShapeStore> store) {
    if (!store) return;
    // Closing comes first, so that the cursor count below is read from a closed store and no open
    // store enters the pool.
    store->Close();
    // A store whose cursors are still held keeps its block.
    if (store->PoolCount() != 0) return;
    Spares* s = Of(column, true);
    if (s->stores.size() < kPerColumn) s->stores.push_back(std::move(store));
}

CColumnLayout::CColumnLayout(const CFieldDictionary& dictionary, bool v9, std::size_t budget)
    : m_forms(DictionaryForms(dictionary, v9)) {
    const int fields = dictionary.GetLogicalFieldCount();
    m_fieldColumns.assign(static_cast<std::size_t>(std::max(0, fields)), -1);
    for (int f = 0; f < fields; ++f) m_fieldColumns[static_cast<std::size_t>(f)] = PhysicalColumnOf(dictionary, f);
    // -1 marks a table without an object id field.
    if (!dictionary.GetObjectIdField(&m_objectIdField)) m_objectIdField = -1;
    if (budget > 0) m_cache.emplace(budget);
}

std::unique_ptr<CRecordValues> CColumnLayout::TakeReader() {
    if (m_spareReaders.empty()) return nullptr;
    std::unique_ptr<CRecordValues> r = std::move(m_spareReaders.back());
    m_spareReaders.pop_back();
    return r;
}

void CColumnLayout::GiveReader(std::unique_ptr<CRecordValues> reader) {
    if (reader && m_spareReaders.size() < kSpareReaders) m_spareReaders.push_back(std::move(reader));
}

void CColumnTable::Init(std::uint32_t block, std::vector<CColumnSpec> columns, CColumnPositions& positions,
                        CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner) {
    // Without a dictionary nothing tells which columns belong to shape fields, so no column is
    // flagged as an empty shape.
    Init(block, ColumnFormsOf(columns, {}, m_v9), positions, stream, rows, owner);
}

void CColumnTable::Init(std::uint32_t block, const CFieldDictionary& dictionary, CColumnPositions& positions,
                        CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner) {
    Init(block, DictionaryForms(dictionary, m_v9), positions, stream, rows, owner);
}

// Sets up the block without reading the stream. The positions, stream, owner and cache are kept as
// plain pointers, so they must stay alive while columns are decoded.
void CColumnTable::Init(std::uint32_t block, const std::vector<CColumnForm>& forms, CColumnPositions& positions,
                        CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner, CDecodedColumnCache* cache) {
    if (forms.empty()) AfxThrowNotSupportedException();
    m_cache = cache;
    m_block = block;
    // Each block has its own first column, so the remembered start must not carry over.
    m_blockStart.reset();
    m_positions = &positions;
    m_stream = &stream;
    m_owner = owner;
    m_rows = rows;
    // Columns are set up again in place: a column of the same coding keeps
    // its decoder.
    const std::size_t before = m_columns.size();
    m_columns.resize(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        Column& c = m_columns[i];
        const CColumnForm& f = forms[i];
        // This has to be worked out before c.spec is overwritten below. Size is left out of the
        // comparison, as the decoder is made from the code or GUID alone.
        const bool same = i < before && c.spec.code == f.spec.code && c.spec.hasGuid == f.spec.hasGuid &&
                          (!f.spec.hasGuid || CompareGuidText(c.spec.guid, f.spec.guid) == 0);
        c.shape.reset();
        c.decoded = false;
        c.loadedShapes = false;
        c.values.reset();
        c.spec = f.spec;
        // Starts again from the stored size, because decoding an earlier block may have raised it.
        c.size = c.spec.size;
        c.shapeCoding = f.shapeCoding;
        c.shapeColumn = f.shapeColumn;
        c.variable = f.variable;
        if (m_v9) {
            // V9 columns use no CFieldCoder, and their shape stores are made here rather than on
            // first use.
            c.coder.reset();
            if (c.shapeCoding) c.shape = std::make_unique<CV9ShapeStore>(c.spec.guid, owner);
            else if (c.shapeColumn) c.shape = std::make_unique<CEmptyShapeStore>(owner);
            continue;
        }
        if (!same || c.shapeColumn) c.coder.reset();
    }
}

std::unique_ptr<CFieldCoder> CColumnTable::MakeCoder(std::uint32_t column) const {
    const CColumnSpec& spec = m_columns[column].spec;
    if (spec.code) return CreateFieldCoderByCode(spec.code, m_stream);
    if (!spec.hasGuid) AfxThrowNotSupportedException();
    return CreateFieldCoderByGuid(spec.guid, m_stream);
}

// Tries the cheapest source first: an already decoded column, then the cache, then the stream. The
// decoded flag is set only after a branch has succeeded, so a column whose decoding threw can be
// tried again.
void CColumnTable::DecodeColumn(std::uint32_t column) {
    if (column >= m_columns.size()) AfxThrowNotSupportedException();
    Column& c = m_columns[column];
    if (c.decoded) return;
    // A cache hit needs neither a position nor the stream.
    if (m_cache && TakeCached(c, column)) return;
    std::uint32_t position = 0;
    if (!m_positions->GetColumnPosition(m_block, column, &position)) AfxThrowNotSupportedException();
    if (m_v9) {
        DecodeV9Column(c, column, position);
        if (m_cache) KeepDecoded(c, column);
        return;
    }
    if (c.shapeColumn) {
        // A store left by an earlier step is used first, then a pooled one, then a new one.
        if (!c.shape) c.shape = PooledStore(column);
        if (!c.shape) c.shape = CreateShapeAccess(c.spec, m_stream, m_owner);
        if (m_cache)
            if (auto* store = dynamic_cast<CShapeArrayStore*>(c.shape.get()); store && store->WantsSpare())
                store->GiveSpare(m_cache->TakeSpareArrays());
        SeekColumn(position);
        c.shape->Open(m_rows, *m_stream);
        c.decoded = true;
        c.loadedShapes = dynamic_cast<CShapeArrayStore*>(c.shape.get()) != nullptr;
        if (m_cache) KeepDecoded(c, column);
        return;
    }
    if (!c.coder && m_pool) c.coder = m_pool->TakeCoder(column);
    if (!c.coder) c.coder = MakeCoder(column);
    CFieldCoder* coder = c.coder.get();
    CBitStream& s = *m_stream;
    SeekColumn(position);
    // The decoder may come from the pool or an earlier block, so it is bound to the current stream
    // before Begin.
    coder->SetStream(&s);
    // The room of a column the cache let go is filled again.
    std::shared_ptr<CDecodedColumn> values = m_cache ? m_cache->TakeSpareValues() : nullptr;
    if (!values) values = std::make_shared<CDecodedColumn>();
    // The vectors are moved out and cleared, which keeps their capacity for reuse. If decoding
    // throws they are dropped, and no half-filled buffer reaches the column or the cache.
    std::vector<BYTE> data = std::move(values->data);
    std::vector<std::uint32_t> offsets = std::move(values->offsets);
    std::vector<bool> nulls = std::move(values->nulls);
    data.clear();
    offsets.clear();
    nulls.clear();
    bool begun = false;
    try {
        coder->Begin();
        begun = true;
        const std::uint32_t largest = coder->GetMaxValueBytes();
        if (!c.variable) {
            // A fixed column holds the decoder's whole value.
            const std::uint32_t size = std::max(c.size, largest);
            // The buffer, sized from the stored value size and row count,
            // is checked against the stream before it is made.
            RequireValueSize(s, static_cast<std::uint64_t>(m_rows) * size);
            // Locate steps through the buffer by c.size, so it must equal the size given to
            // ReadMany, even where that is wider than the column's stored size.
            c.size = size;
            // Eight spare bytes exist only during the read: 100 rows of 4 bytes get 408, cut to
            // 400 afterwards.
            data.assign(static_cast<std::size_t>(m_rows) * size + 8, 0);
            coder->ReadMany(data.data(), m_rows, size);
            data.resize(static_cast<std::size_t>(m_rows) * size);
        } else {
            offsets.resize(m_rows);
            // Values are decoded in place.
            data.resize(static_cast<std::size_t>(largest) + 16);
            coder->ReadTexts(data, offsets.data(), m_rows, &nulls);
            // The last running end offset is the total used. Texts of 2, 0 and 3 bytes give
            // offsets 2, 2, 5 and a buffer of 9; without rows there is no last offset and 0 is
            // used.
            const std::size_t used = m_rows ? offsets[m_rows - 1] : 0;
            data.resize(used + 4, 0);
            // CDecodedColumn::Bytes counts size, not capacity, so excess room would escape the
            // cache's budget.
            data.shrink_to_fit();
        }
        // Cleared before End is called, so that the handler doesn't end the decoder a second time
        // if End throws or refuses.
        begun = false;
        if (!coder->End()) ThrowDamaged(s);
    } catch (...) {
        // Ends a decoder that was interrupted after Begin. A CException from this second step is
        // deleted, so the first failure is the one passed on.
        if (begun) {
            try {
                coder->End();
            } catch (CException* e) {
                e->Delete();
            }
        }
        throw;
    }
    values->size = c.size;
    values->data = std::move(data);
    values->offsets = std::move(offsets);
    values->nulls = std::move(nulls);
    c.values = std::move(values);
    c.decoded = true;
    if (m_cache) KeepDecoded(c, column);
}

void CColumnTable::SeekColumn(std::uint32_t position) {
    // A position the stream already holds needs no buffering from the block's start.
    if (m_stream->Holds(position)) return m_stream->Seek(position);
    if (!m_blockStart) {
        std::uint32_t first = UINT32_MAX, p = 0;
        for (std::uint32_t i = 0; i < m_columns.size(); ++i)
            if (m_positions->GetColumnPosition(m_block, i, &p)) first = std::min(first, p);
        m_blockStart = first;
    }
    // With columns at 1000, 1400 and 2100, a seek to 1400 passes 1000 as the start. The min keeps
    // the start from lying after the position, also when no column gave one and m_blockStart is
    // UINT32_MAX.
    m_stream->Seek(position, std::min(*m_blockStart, position));
}

std::unique_ptr<CShapeAccess> CColumnTable::PooledStore(std::uint32_t column) {
    if (!m_pool) return nullptr;
    std::unique_ptr<CShapeStore> store = m_pool->TakeStore(column);
    // A store that refuses the new owner is dropped, and the caller makes a fresh one.
    if (store && !store->SetOwner(m_owner)) store.reset();
    return store;
}

void CColumnTable::GiveBack() {
    if (!m_pool) return;
    for (std::uint32_t i = 0; i < m_columns.size(); ++i) {
        Column& c = m_columns[i];
        m_pool->GiveCoder(i, std::move(c.coder));
        // Only CShapeStore objects can be pooled; other shape accesses are destroyed by the reset
        // below. The type is tested before release, so ownership is given up only when the pool's
        // pointer takes it over.
        if (dynamic_cast<CShapeStore*>(c.shape.get()))
            m_pool->GiveStore(i, std::unique_ptr<CShapeStore>(static_cast<CShapeStore*>(c.shape.release())));
        c.shape.reset();
        c.values.reset();
        c.decoded = c.loadedShapes = false;
    }
}

const CDecodedColumn& CColumnTable::Values(std::uint32_t c) const {
    // One shared empty column stands in for columns without buffers, so Buffer and Offsets can
    // return references before decoding and for shape columns.
    static const CDecodedColumn none;
    const Column& col = m_columns.at(c);
    return col.values ? *col.values : none;
}

bool CColumnTable::TakeCached(Column& c, std::uint32_t column) {
    const std::shared_ptr<const CDecodedColumn> d = m_cache->Find(m_block, column);
    // An entry of the other sort, arrays for a value column or the reverse, is ignored and the
    // column is decoded normally.
    if (!d || (d->arrays != nullptr) != c.shapeColumn) return false;
    if (d->arrays) {
        // Cached arrays come from a loaded store: another, whose decoder
        // is made only if it comes to decode.
        if (!c.shape) c.shape = PooledStore(column);
        if (!c.shape) c.shape = std::make_unique<CShapeStore>(c.spec, m_owner);
        auto* store = dynamic_cast<CShapeArrayStore*>(c.shape.get());
        // On a different row count the store stays in c.shape, and DecodeColumn goes on to open
        // that same store from the stream.
        if (!store || d->arrays->count != m_rows) return false;
        store->OpenFrom(d->arrays);
        c.loadedShapes = true;
    } else {
        // The size travels with the cached values, since decoding may have made it larger than the
        // one in the spec.
        c.size = d->size;
        c.values = d;
    }
    c.decoded = true;
    return true;
}

// Loaded shape columns and value columns are kept; shapes read on demand
// are not.
void CColumnTable::KeepDecoded(const Column& c, std::uint32_t column) {
    if (!c.shapeColumn) {
        if (c.values) m_cache->Add(m_block, column, c.values);
        return;
    }
    const auto* store = dynamic_cast<const CShapeArrayStore*>(c.shape.get());
    if (!store) return;
    // A new CDecodedColumn wraps the arrays, which stay shared with the open store, so caching
    // copies no shape data.
    auto d = std::make_shared<CDecodedColumn>();
    d->arrays = store->Arrays();
    if (d->arrays) m_cache->Add(m_block, column, std::move(d));
}

// Unlike the other path, this one needs the column's byte count, because the V9 decoders are told
// how much to read.
void CColumnTable::DecodeV9Column(Column& c, std::uint32_t column, std::uint32_t position) {
    std::uint32_t size = 0;
    if (!m_positions->GetColumnSize(m_block, column, &size)) AfxThrowNotSupportedException();
    m_stream->Seek(position);
    if (c.shape) {
        if (auto* store = dynamic_cast<CV9ShapeStore*>(c.shape.get())) store->SetColumnBytes(size);
        c.shape->Open(m_rows, *m_stream);
        c.decoded = true;
        return;
    }
    if (!c.spec.hasGuid) AfxThrowNotSupportedException();
    CV9Column decoded;
    // The qualifier is required: inside this member function the plain name would find the member
    // and hide the free function.
    netcoders::DecodeV9Column(c.spec.guid, *m_stream, size, m_rows, decoded);
    c.size = decoded.size;
    auto values = std::make_shared<CDecodedColumn>();
    values->size = decoded.size;
    values->data = std::move(decoded.data);
    values->offsets = std::move(decoded.offsets);
    values->nulls = std::move(decoded.nulls);
    c.values = std::move(values);
    c.decoded = true;
}

bool CColumnTable::GetShape(std::uint32_t r, std::uint32_t c, CMyUnkPtr<CShapeCursor>& out) {
    // The bounds and kind are checked before decoding, so a wrong request costs no read.
    if (c >= m_columns.size() || r >= m_rows || !m_columns[c].shapeColumn) return false;
    DecodeColumn(c);
    return m_columns[c].shape->GetCursor(r, out);
}

// Drops the decoded contents but keeps the decoders and shape objects, so a later DecodeColumn can
// fill them again. Values that the cache also holds stay alive there.
void CColumnTable::Free() {
    for (Column& c : m_columns) {
        if (c.shape) c.shape->Close();
        c.values.reset();
        c.decoded = c.loadedShapes = false;
    }
}

}  // namespace netcoders
