/*
 * Serves fields, shapes and record ids of one table block whose values are stored by column, and
 * wraps them in record lookups that hand out typed values. The maker builds a block, whose Init
 * ties it to a column layout, either the table's or its own. Columns are decoded when a field of
 * theirs is first located, not at Init. A lookup's Find positions a reader on a record, and the
 * reader's Read then locates the bytes through the block and converts them with the field's value
 * source. Readers outlive lookups: they go back unbound to the layout, which hands them to later
 * lookups.
 */
#include "engine/network/weights/coding/TableBlock.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

// ---- blocks ----------------------------------------------------------------

bool CColumnTableBlock::Init(std::uint32_t block, std::uint32_t rows, CIMErrorInfo* error) {
    // Guarded turns a thrown exception into a filled error and false. m_ready then stays false,
    // and LocateFieldValue and GetShape refuse every request.
    m_ready = Guarded(
        [&] {
            m_block = block;
            const CFieldDictionary& d = *m_source.dictionary;
            // The table's layout when its maker made one, else this block's own.
            m_layout.Reset();
            // The cast gives null both for no layout and for a layout of another type, so either
            // case falls through to a layout of the block's own.
            if (auto* layout = dynamic_cast<CColumnLayout*>(m_source.layout.Object()))
                m_layout.Attach(layout, m_source.layout.Get());
            else
                CreateCounted<CColumnLayout>(m_layout, d, m_source.v9);
            m_fieldCount = d.GetLogicalFieldCount();
            // Later methods check a field number against m_fieldCount only and then index
            // m_fieldColumns with it, so the two sizes must agree. A negative field count is
            // compared as 0.
            if (m_layout->FieldColumns().size() != static_cast<std::size_t>(std::max(0, m_fieldCount)))
                AfxThrowNotSupportedException();
            // This points into the layout's own array, so it is good only as long as m_layout is
            // held and its field columns are not rebuilt.
            m_fieldColumns = m_layout->FieldColumns().data();
            m_objectIdField = m_layout->ObjectIdField();
            m_positions.emplace(*m_source.blocks);
            m_columns.SetV9(m_source.v9);
            m_columns.SetPool(m_layout->Pool());
            m_columns.Init(block, m_layout->Forms(), *m_positions, *m_source.stream, rows, &m_member, m_layout->Cache());
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
    return m_ready;
}

CColumnTableBlock::~CColumnTableBlock() {
    // The layout (held below) outlives this call; nothing holds a cursor
    // of the block's shapes any longer.
    m_columns.GiveBack();
}

// Answers false, never an exception from decoding, for a field out of range, a field without a
// column (a negative column number) or a column that can't be decoded. The pointer handed out is
// the one Locate gives; no bytes are copied here.
bool CColumnTableBlock::LocateFieldValue(std::uint32_t record, int field, const BYTE** start, std::uint32_t* length) {
    if (!m_ready || field < 0 || field >= m_fieldCount) return false;
    const int c = m_fieldColumns[field];
    if (c < 0) return false;
    const std::uint32_t column = static_cast<std::uint32_t>(c);
    if (!m_columns.IsDecoded(column)) {
        const bool decoded = Guarded(
            [&] {
                m_columns.DecodeColumn(column);
                return true;
            },
            [](CException*) { return false; });
        if (!decoded) return false;
    }
    // Locals take the result so that start and length stay untouched when Locate fails. For a
    // fixed column the length is then cut to the field's width: n = 8 with a width of 4 gives 4,
    // while a width of 0, or a variable column, keeps 8.
    const BYTE* s = nullptr;
    std::uint32_t n = 0;
    if (!m_columns.Locate(record, column, &s, &n)) return false;
    // A fixed column's value holds the field's bytes from its start.
    const std::uint32_t width = m_source.dictionary->GetValueWidth(field);
    *start = s;
    *length = m_columns.IsVariable(column) || width == 0 ? n : std::min(width, n);
    return true;
}

// Without a numbering in the source, or for a row past the last, the answer is false; Read turns
// that into an exception for an object id slot.
bool CColumnTableBlock::GetRecordId(std::uint32_t record, std::uint32_t* id) const {
    return m_source.numbering && record < m_columns.Rows() && m_source.numbering->ToRecord(m_block, record, id);
}

// The source stays the dictionary's, so callers must not free it, and SetTextColumn acts on that
// object itself, not on a copy. Null comes back for a field out of range or a source that is not a
// CValueSource.
CValueSource* CColumnTableBlock::ReadingSourceOf(int field) {
    if (field < 0 || field >= m_fieldCount) return nullptr;
    const CFieldDictionary& d = *m_source.dictionary;
    auto* source = dynamic_cast<CValueSource*>(d.GetValueSource(field));
    // A text coding's column holds the text itself.
    const int column = m_fieldColumns[field];
    if (auto* text = dynamic_cast<CTextValueSource*>(source);
        text && column >= 0 && m_columns.IsVariable(static_cast<std::uint32_t>(column)))
        text->SetTextColumn();
    return source;
}

bool CColumnTableBlock::GetShape(std::uint32_t record, int field, CMyUnkPtr<CShapeCursor>& out) {
    if (!m_ready || field < 0 || field >= m_fieldCount) return false;
    const int c = m_fieldColumns[field];
    if (c < 0 || !m_columns.IsShapeColumn(static_cast<std::uint32_t>(c))) return false;
    // A loaded column hands out views of its arrays, which throws nothing.
    if (m_columns.IsLoadedShapes(static_cast<std::uint32_t>(c))) return m_columns.GetShape(record, static_cast<std::uint32_t>(c), out);
    return Guarded([&] { return m_columns.GetShape(record, static_cast<std::uint32_t>(c), out); },
                   [](CException*) { return false; });
}

// The lookup is built in a local pointer and moved to out only once its Init accepts the fields,
// so a failure leaves out as it was and releases the lookup.
bool CColumnTableBlock::CreateRecordLookup(const int* fields, int count, CMyUnkPtr<CRecordLookup>& out,
                                           CIMErrorInfo* error) {
    return Guarded(
        [&] {
            CMyUnkPtr<CRecordLookup> made;
            CColumnRecordLookup* lookup = CreateCounted<CColumnRecordLookup>(made, *this, &m_member);
            if (!lookup->Init(fields, count, error)) return false;
            out = std::move(made);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CColumnBlockMaker::MakeLayout(const CTableBlockSource& source, CMyUnkPtr<CTableBlockLayout>& out) const {
    if (!source.dictionary) return false;
    return Guarded(
        [&] {
            // The decoded budget is passed only here, for the layout that blocks of the table
            // share; the one a block makes for itself in Init goes without this argument.
            CreateCounted<CColumnLayout>(out, *source.dictionary, source.v9, CColumnLayout::kDecodedBudget);
            return true;
        },
        [](CException*) { return false; });
}

bool CColumnBlockMaker::MakeBlock(const CTableBlockSource& source, std::uint32_t block, std::uint32_t rows,
                                  CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error) const {
    return Guarded(
        [&] {
            CMyUnkPtr<CTableBlock> made;
            CColumnTableBlock* b = CreateCounted<CColumnTableBlock>(made, source);
            // Init has already reported its own failure to error, so this only passes the false
            // on; the handler below covers what is thrown while creating the block.
            if (!b->Init(block, rows, error)) return false;
            out = std::move(made);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

const CTableBlockMaker& ColumnBlockMaker() {
    static const CColumnBlockMaker maker;
    return maker;
}

// Reuses a spare reader of the layout where there is one, which saves making its value holders
// again. The reader keeps the address of fields, so that vector must outlive the binding.
std::unique_ptr<CRecordValueReader> CColumnTableBlock::TakeReader(const std::vector<int>& fields) {
    // Only readers go to the layout's spares.
    std::unique_ptr<CRecordValueReader> r(m_layout ? static_cast<CRecordValueReader*>(m_layout->TakeReader().release())
                                                   : nullptr);
    if (!r) return std::make_unique<CRecordValueReader>(*this, fields);
    r->Bind(*this, fields);
    return r;
}

// ---- record value readers ----------------------------------------------------

void CRecordValueReader::Bind(CColumnTableBlock& block, const std::vector<int>& fields) {
    m_block = &block;
    m_fields = &fields;
    m_record = -1;
    // Slots hold value holders and source pointers chosen by field list, dictionary and text mode,
    // so they can be kept only when all three are the same. The list is compared with the copy in
    // m_slotFields, as the vector bound before may be gone by now.
    if (fields == m_slotFields && &block.Dictionary() == m_dictionary && block.TextMode() == m_textMode &&
        m_slots.size() == fields.size())
        return;
    m_slots.clear();
    m_slots.resize(fields.size());
    m_slotFields = fields;
    m_dictionary = &block.Dictionary();
    m_textMode = block.TextMode();
}

// Drops what ties the reader to a block but keeps the slots for the next Bind, which must come
// before any further reading.
void CRecordValueReader::Unbind() {
    // Only a slot resolved to the shape kind is sure to have a CShapeHolderValue; an unresolved
    // one may have no holder at all.
    for (Slot& s : m_slots)
        if (s.kind == kValueKindFixedPoint) static_cast<CShapeHolderValue&>(*s.holder).Cursor().Reset();
    m_block = nullptr;
    m_fields = nullptr;
    m_record = -1;
}

CRecordValueReader::Slot& CRecordValueReader::SlotOf(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_slots.size()) ThrowIMException(-16);
    Slot& s = m_slots[static_cast<std::size_t>(i)];
    // A kind of -2 marks a slot not resolved yet. The kind is set last below, so if resolving
    // throws, the slot keeps its -2 and the next call starts over.
    if (s.kind != -2) return s;
    const int field = (*m_fields)[static_cast<std::size_t>(i)];
    // Object ids come from the block's numbering, not from column bytes, so this slot gets an
    // integer holder and no value source.
    if (field == m_block->ObjectIdField()) {
        s.holder = std::make_unique<CIntFieldValue>();
        s.kind = kObjectIdSlot;
        return s;
    }
    const CFieldDictionary& d = m_block->Dictionary();
    const int kind = d.LogicalAt(field).kind;
    switch (kind) {
        case kValueKindText:
            // The choice is stored in the slot because Read casts the holder by it; Bind discards
            // the slots when the text mode changes, which keeps the two in step.
            s.textBuffer = (m_block->TextMode() & kShortTextMode) != 0;
            if (s.textBuffer) s.holder = std::make_unique<CStringBufferFieldValue>();
            else s.holder = std::make_unique<CStringFieldValue>();
            break;
        case kValueKindInt:
        case kValueKindTextInt: s.holder = std::make_unique<CIntFieldValue>(); break;
        case kValueKindDouble:
        case kValueKindTextDecimal: s.holder = std::make_unique<CDoubleFieldValue>(); break;
        case kValueKindFixedPoint: s.holder = std::make_unique<CShapeHolderValue>(); break;
        case kValueKindDate: s.holder = std::make_unique<CDateFieldValue>(); break;
        default: AfxThrowArchiveException(5, d.GetName(field).GetString());
    }
    s.source = m_block->ReadingSourceOf(field);
    s.kind = kind;
    return s;
}

// The reference returned is to the slot's own holder: reading the same field again, for this or
// another record, overwrites it. Reading before Position raises the engine exception -16.
const CFieldValue& CRecordValueReader::Read(int i) {
    Slot& s = SlotOf(i);
    if (m_record < 0) ThrowIMException(-16);
    const int field = (*m_fields)[static_cast<std::size_t>(i)];
    const std::uint32_t record = static_cast<std::uint32_t>(m_record);
    if (s.kind == kObjectIdSlot) {
        std::uint32_t id = 0;
        if (!m_block->GetRecordId(record, &id)) AfxThrowNotSupportedException();
        static_cast<CIntFieldValue&>(*s.holder).SetValue(static_cast<LONG>(id));
        return *s.holder;
    }
    if (s.kind == kValueKindFixedPoint) {
        auto& shape = static_cast<CShapeHolderValue&>(*s.holder);
        // Emptied first, so that the previous record's shape can't remain when GetShape supplies
        // none. Its result is not tested: unlike the other kinds, a shape that can't be had raises
        // nothing here.
        shape.Cursor().Reset();
        m_block->GetShape(record, field, shape.Cursor());
        return shape;
    }
    const BYTE* raw = nullptr;
    std::uint32_t size = 0;
    if (!s.source || !m_block->LocateFieldValue(record, field, &raw, &size)) AfxThrowNotSupportedException();
    // A null row of its column reads as a value of no bytes: null numbers.
    const bool isNull = m_block->IsNullValue(record, field);
    const int n = isNull ? 0 : static_cast<int>(size);
    bool ok = false;
    switch (s.kind) {
        case kValueKindText:
            if (s.textBuffer) {
                auto& buffer = static_cast<CStringBufferFieldValue&>(*s.holder);
                ok = s.source->GetTextBuffer(raw, n, buffer);
                // Converting no bytes is not relied on to tell a null text from an empty one, so
                // nullness is set afterwards, here and in the string branch.
                if (isNull) buffer.Clear();
            } else {
                ok = s.source->GetText(raw, n, static_cast<CStringFieldValue&>(*s.holder));
                if (isNull) static_cast<CStringFieldValue&>(*s.holder).SetNull();
            }
            break;
        case kValueKindInt:
        case kValueKindTextInt: ok = s.source->GetInt(raw, n, static_cast<CIntFieldValue&>(*s.holder)); break;
        case kValueKindDouble:
        case kValueKindTextDecimal: ok = s.source->GetDouble(raw, n, static_cast<CDoubleFieldValue&>(*s.holder)); break;
        default: ok = s.source->GetDate(raw, n, static_cast<CDateFieldValue&>(*s.holder)); break;
    }
    if (!ok) AfxThrowArchiveException(5, m_block->Dictionary().GetName(field).GetString());
    return *s.holder;
}

// Hands the shape straight to the caller's cursor and leaves the slot's holder alone, so it does
// not disturb a value got from Read.
bool CRecordValueReader::GetShape(int i, CMyUnkPtr<CShapeCursor>& out) {
    Slot& s = SlotOf(i);
    if (s.kind != kValueKindFixedPoint || m_record < 0) return false;
    return m_block->GetShape(static_cast<std::uint32_t>(m_record), (*m_fields)[static_cast<std::size_t>(i)], out);
}

// ---- record lookups -------------------------------------------------------------

CColumnRecordLookup::CColumnRecordLookup(CColumnTableBlock& block, CMyUnknownI* blockMember)
    : m_member(this, blockMember, FALSE), m_block(&block), m_layout(block.Layout()) {}

CColumnRecordLookup::~CColumnRecordLookup() {
    // The block may be gone already: nothing of it is read here.
    auto give = [&](std::unique_ptr<CRecordValueReader>& r) {
        if (!r || !m_layout) return;
        // Unbinding must come before the reader is given away, or the spare would keep pointers to
        // this block and to m_fields, which dies with the lookup.
        r->Unbind();
        m_layout->GiveReader(std::move(r));
    };
    for (auto& r : m_readers) give(r);
    give(m_temporary);
}

bool CColumnRecordLookup::Init(const int* fields, int count, CIMErrorInfo* error) {
    // A negative count gives an empty list. Readers keep the address of m_fields, so it must not
    // change once Find has taken one.
    m_fields.assign(fields, fields + std::max(0, count));
    for (int f : m_fields) {
        // Checked once here, since SlotOf passes these numbers to the dictionary without a range
        // test.
        if (f < 0 || f >= m_block->FieldCount()) {
            FillErrorRecord(error, -9, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

std::uint32_t CColumnRecordLookup::GetCount() { return m_block->GetRowCount(); }

// The lookup owns the reader it hands out. A reader in m_readers keeps its record once positioned,
// while the temporary one moves with each record that finds no place. With two places, finding 7,
// 9 and 4 puts 7 and 9 in m_readers and 4 in the temporary; finding 9 again returns its reader as
// it is, and finding 5 moves the temporary off 4, so values read for 4 no longer hold.
bool CColumnRecordLookup::Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo* error) {
    if (record >= m_block->GetRowCount()) {
        FillErrorRecord(error, -9, nullptr, nullptr);
        return false;
    }
    for (auto& r : m_readers) {
        if (r && r->Positioned() == record) {
            *out = r.get();
            return true;
        }
    }
    return Guarded(
        [&] {
            // Readers are made as records come.
            for (auto& r : m_readers) {
                if (!r) r = m_block->TakeReader(m_fields);
                // A negative position means the reader is still free; positioned ones are passed
                // over, not reused, since callers may hold them.
                if (r->Positioned() < 0) {
                    r->Position(record);
                    *out = r.get();
                    return true;
                }
            }
            // The temporary reader is kept for the next such record, with
            // its value holders.
            if (!m_temporary) m_temporary = m_block->TakeReader(m_fields);
            m_temporary->Position(record);
            *out = m_temporary.get();
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

}  // namespace netcoders
