/*
 * Gives record-by-record access to a table through one of two back ends: a compressed table
 * (m_table, m_kvo, m_cursor) or another source table (m_source). Opening fills the field names and
 * the record count, Seek loads the block that holds a record and selects its row, and the value
 * getters then fetch a field through Value and convert it. Exceptions raised while a getter reads
 * are caught there and become false, in most cases with a reported message, whereas opening and
 * seeking raise. Select works on the whole compressed table and does not depend on the current
 * record.
 */
#include "engine/network/build/sources/SourceTableReader.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/values/FieldValueText.h"
#include "engine/core/values/FixedNumber.h"
#include "engine/core/values/Int64Visitor.h"
#include "engine/core/values/RunVisitor.h"
#include "engine/network/build/sources/TableOpener.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/QueryCache.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/Selections.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/index/QueryEvaluator.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

CSourceTableReader::CSourceTableReader() = default;
CSourceTableReader::~CSourceTableReader() = default;

void CSourceTableReader::Open(const std::u16string& path, const std::u16string& shapeField) {
    OpenTable(path, true, shapeField);
}

void CSourceTableReader::OpenAttributes(const std::u16string& path) {
    Close();
    // A registered table or a dBASE table goes through the opener; a
    // compressed table file is read directly, as the streets table is.
    CMyUnkPtr<ISourceTable> source;
    const CMyUnkPtr<ITableResolver> resolver = BuildTableResolver();
    // A resolver that reports success but gives no source is treated like a miss, and the path is
    // then tried as a file.
    if (!(resolver && resolver->Find(path, source) && source)) {
        if (IsCompressedTablePath(path)) {
            // OpenTable sets up the whole reader for the other back end, so nothing below may run
            // after it. No shape field is needed for attributes.
            OpenTable(path, false, std::u16string());
            return;
        }
        // The registered tables have already been tried above, so the opener gets an empty
        // resolver.
        if (!CTableOpener(ValueSourceMaker(), CMyUnkPtr<ITableResolver>()).Open(path, source))
            AfxThrowArchiveException(CArchiveException::badIndex);
    }
    const int fields = source->GetFieldCount();
    for (int i = 0; i < fields; ++i) {
        CMyUnkPtr<CSourceField> field;
        if (!source->GetField(i, field)) AfxThrowNotSupportedException();
        m_names.push_back(field->Name());
        // m_fields lists every field number in order, so a field's position in a loaded row equals
        // its number.
        m_fields.push_back(i);
    }
    // The record count: the last block's first record and its rows.
    std::uint32_t count = 0;
    // Example: if the last block starts at record 200 and holds 37 rows, the count is 237. A table
    // without blocks or without fields counts as empty.
    if (const std::uint32_t blocks = source->GetBlockCount(); blocks && fields) {
        CMyUnkPtr<CSourceBlock> last;
        if (!source->ToRecordNumber(blocks - 1, 0, &count) ||
            !source->ReadBlock(blocks - 1, m_fields.data(), fields, last))
            AfxThrowNotSupportedException();
        count += last->GetRecordCount();
    }
    m_path = path;
    // Assigned only after everything that can raise, so a failed open leaves no source behind.
    m_source = std::move(source);
    m_count = count;
}

// Releases from the inside out: the value and row before their block, the lookup before its block,
// and the block and cursor before the table. The two raw pointers, m_values and m_kvo, are cleared
// together with the objects they point into.
void CSourceTableReader::Close() {
    m_value.Reset();
    m_row.Reset();
    m_sourceBlock.Reset();
    m_source.Reset();
    m_values = nullptr;
    m_lookup.Reset();
    m_block.Reset();
    m_cursor.Reset();
    m_kvo = nullptr;
    m_table.Reset();
    // -1 means that no block is loaded, so the next Seek has to read one.
    m_blockNumber = -1;
    m_count = 0;
    m_names.clear();
    m_fields.clear();
    m_shape = -1;
    m_scale = 1;
    m_xOffset = m_yOffset = 0;
    std::fill(std::begin(m_range), std::end(m_range), 0);
}

// Returns the field of the current row from whichever back end is open. For a source table the
// value is held in m_value, so the reference ends with the next call or Seek; callers must finish
// with one value before fetching another.
const CFieldValue& CSourceTableReader::Value(int field) {
    if (m_values) return m_values->Read(field);
    m_value.Reset();
    if (!m_row || !m_row->GetValue(static_cast<std::uint32_t>(field), m_value) || !m_value)
        AfxThrowNotSupportedException();
    return *m_value;
}

// Opens a compressed table, with or without a shape field. With one, the field's grid scale,
// offsets and coordinate range are loaded as well, and a missing or unsuitable field raises.
void CSourceTableReader::OpenTable(const std::u16string& path, bool withShape, const std::u16string& shapeField) {
    Close();
    CSourceTableFactory factory(ValueSourceMaker());
    CIMErrorInfo error;
    CMyUnkPtr<CRoutingTableBase> table;
    if (!factory.OpenAndRun(path.c_str(), table, &error)) AfxThrowArchiveException(CArchiveException::badIndex);
    // Only this table class offers the dictionary and block records the reader uses, so any other
    // kind is refused.
    auto* kvo = dynamic_cast<CRoutingKvoTable*>(table.Object());
    if (!kvo) AfxThrowArchiveException(CArchiveException::badIndex);
    const CFieldDictionary& d = kvo->Dictionary();
    m_names.clear();
    m_fields.clear();
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        m_names.emplace_back(d.GetName(i).GetString());
        m_fields.push_back(i);
    }
    m_path = path;
    m_table = std::move(table);
    // A plain pointer to the object m_table now owns, valid until m_table is reset.
    m_kvo = kvo;
    m_shape = -1;
    if (!withShape) {
        m_scale = 1;
        m_xOffset = m_yOffset = 0;
        std::fill(std::begin(m_range), std::end(m_range), 0);
    } else if (shapeField.empty()) {
        // With no name given, the first fixed-point field is taken as the shape.
        for (int i = 0; i < d.GetLogicalFieldCount() && m_shape < 0; ++i)
            if (d.IsFixedPoint(i)) m_shape = i;
    } else {
        // Searches m_names, which is why the names are filled in before this point.
        m_shape = FindField(shapeField);
    }
    if (withShape) {
        // Catches a name that was not found (-1) as well as a field that holds no fixed-point
        // shape.
        if (m_shape < 0 || !d.IsFixedPoint(m_shape)) AfxThrowNotSupportedException();
        double origin[2] = {0, 0};
        if (!d.GetFixedScale(m_shape, origin, &m_scale) || !d.GetFixedRange(m_shape, m_range))
            AfxThrowNotSupportedException();
        m_xOffset = origin[0];
        m_yOffset = origin[1];
        // An upper end of 1000 in the dictionary becomes 999, the last grid value inside the
        // range.
        m_range[2] -= 1;  // the dictionary's upper ends are exclusive
        m_range[3] -= 1;
    }
    if (!m_table->CreateCursor(100, m_cursor)) AfxThrowNotSupportedException();
    m_count = m_kvo->GetRecordCount();
    m_block.Reset();
    m_lookup.Reset();
    m_values = nullptr;
    m_blockNumber = -1;
}

// Ignores case and returns the first match. An empty name or an unknown one gives -1, which the
// getters by name turn into false.
int CSourceTableReader::FindField(const std::u16string& name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (WideStrCompareNoCase(m_names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Only a compressed table has a dictionary to ask; a source table or a field number out of range
// gives kValueKindKept.
int CSourceTableReader::FieldKind(int field) const {
    if (!m_kvo || field < 0 || field >= static_cast<int>(m_fields.size())) return kValueKindKept;
    return m_kvo->Dictionary().LogicalAt(field).kind;
}

// Turns the inclusive grid range into real coordinates: a range of 0 to 999 with scale 0.5 and
// offset 100 gives 100 to 599.5. A table opened without a shape gives zeros.
void CSourceTableReader::GetExtent(double out[4]) const {
    out[0] = m_range[0] * m_scale + m_xOffset;
    out[1] = m_range[1] * m_scale + m_yOffset;
    out[2] = m_range[2] * m_scale + m_xOffset;
    out[3] = m_range[3] * m_scale + m_yOffset;
}

std::uint32_t CSourceTableReader::GetBlockCount() const {
    if (m_source) return m_source->GetBlockCount();
    return m_kvo ? m_kvo->Records().GetBlockCount() : 0;
}

// Lets a caller group records by block before reading them. The offset inside the block is worked
// out too but not passed on.
bool CSourceTableReader::GetBlockOfRecord(std::uint32_t record, std::uint32_t* block) const {
    std::uint32_t offset = 0;
    if (m_source) return record < m_count && m_source->ToBlockOffset(record, block, &offset);
    if (!m_kvo) return false;
    return m_kvo->Records().Locate(record, block, &offset);
}

// Makes a record current and raises if it does not exist. The block is read only when it differs
// from the loaded one, so visiting records in ascending order reads each block once, while jumping
// between blocks reads them again each time.
void CSourceTableReader::Seek(std::uint32_t record) {
    if (m_source) {
        std::uint32_t block = 0, row = 0;
        if (record >= m_count || !m_source->ToBlockOffset(record, &block, &row)) AfxThrowNotSupportedException();
        // The old row and value are released before the block they came from may be replaced.
        m_value.Reset();
        m_row.Reset();
        if (m_blockNumber != block) {
            m_sourceBlock.Reset();
            // Cleared before the read, so that after a failure the old number cannot pass for a
            // loaded block.
            m_blockNumber = -1;
            if (!m_source->ReadBlock(block, m_fields.data(), static_cast<int>(m_fields.size()), m_sourceBlock))
                AfxThrowNotSupportedException();
            m_blockNumber = block;
        }
        if (!m_sourceBlock->GetRecord(row, m_row)) AfxThrowNotSupportedException();
        m_record = record;
        return;
    }
    std::uint32_t block = 0, row = 0;
    if (!m_kvo || !m_kvo->Records().Locate(record, &block, &row)) AfxThrowNotSupportedException();
    if (m_blockNumber != block) {
        // m_values points into the lookup and the lookup was made from the block, so they are
        // dropped in that order.
        m_values = nullptr;
        m_lookup.Reset();
        m_block.Reset();
        m_blockNumber = -1;
        CIMErrorInfo error;
        if (!m_cursor->GetBlock(block, m_block, &error)) AfxThrowNotSupportedException();
        // The lookup covers all fields in dictionary order, so Value can use a field number
        // directly as a position in the row.
        if (!m_block->CreateRecordLookup(m_fields.data(), static_cast<int>(m_fields.size()), m_lookup, &error))
            AfxThrowNotSupportedException();
        m_blockNumber = block;
    }
    CIMErrorInfo error;
    // Cleared first, so a failed Find cannot leave the previous record's values readable.
    m_values = nullptr;
    if (!m_lookup->Find(row, &m_values, &error)) AfxThrowNotSupportedException();
    m_record = record;
}

namespace {

// The scan of a filter over one field (of the records listed, or of all):
// the filter's answer depends on that field's value alone, so each distinct
// text (or null) is tested once and the records sharing it take the same
// answer. Unset when the filter names other than one field or a value is
// not text; raises what reading raises.
std::optional<std::vector<std::uint32_t>> ScanByValue(CRoutingTableBase& table, const std::u16string& expression,
                                                      const std::vector<std::uint32_t>* within) {
    CConditionScanner scanner;
    scanner.Prepare(table, expression.c_str());
    // An empty result sends the caller to the general evaluator instead.
    if (scanner.UsedFields().size() != 1) return std::nullopt;
    const int field = scanner.UsedFields()[0];
    CMyUnkPtr<CRecordNumberView> numbers;
    CMyUnkPtr<CTableCursor> cursor;
    if (!table.GetRecordNumbers(numbers) || !table.CreateCursor(2, cursor)) return std::nullopt;
    CMyUnkPtr<CTableBlock> block;
    CMyUnkPtr<CRecordLookup> lookup;
    // No block is loaded yet; the first located record forces a read.
    std::uint32_t loaded = ~0u;
    // The transparent hash lets the map be searched with a string_view, so a std::u16string is
    // built only for a text not seen before.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view v) const noexcept { return std::hash<std::u16string_view>{}(v); }
    };
    std::unordered_map<std::u16string, bool, TextHash, std::equal_to<>> answers;
    // -1 until a null has been met, then 0 or 1 for the filter's answer to null.
    int nullAnswer = -1;
    std::vector<std::uint32_t> out;
    const std::uint32_t count = within ? static_cast<std::uint32_t>(within->size()) : table.GetRecordCount();
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t r = within ? (*within)[k] : k;
        std::uint32_t b = 0, offset = 0;
        // A record number that lies in no block is skipped, not treated as a failure.
        if (!numbers->Locate(r, &b, &offset)) continue;
        if (b != loaded) {
            CIMErrorInfo error;
            lookup.Reset();
            block.Reset();
            // The lookup holds just the filter's one field, which is why it is read at position 0
            // below.
            if (!cursor->GetBlock(b, block, &error) || !block->CreateRecordLookup(&field, 1, lookup, &error))
                return std::nullopt;
            loaded = b;
        }
        CRecordValues* values = nullptr;
        CIMErrorInfo error;
        if (!lookup->Find(offset, &values, &error)) return std::nullopt;
        const CFieldValue& value = values->Read(0);
        bool holds = false;
        if (value.IsNull()) {
            if (nullAnswer < 0) nullAnswer = scanner.Test(b, offset) ? 1 : 0;
            holds = nullAnswer == 1;
        } else {
            const auto* text = dynamic_cast<const CTextFieldValue*>(&value);
            LPCWSTR chars = nullptr;
            // One value that is not text gives up the whole scan, and the matches collected so far
            // are dropped.
            if (!text || !text->GetText(chars) || !chars) return std::nullopt;
            const std::u16string_view key(chars);
            auto it = answers.find(key);
            // For the values "A", "B", "A" the filter runs twice; the third record takes its
            // answer from the map.
            if (it == answers.end()) it = answers.emplace(std::u16string(key), scanner.Test(b, offset)).first;
            holds = it->second;
        }
        // Matches keep the order in which they were visited: ascending for a full scan, the order
        // of the list when one is given.
        if (holds) out.push_back(r);
    }
    return out;
}

}  // namespace

// Collects the numbers of the records that meet the filter. It first decides whether a scan by
// distinct value may answer, and otherwise, or when that scan gives up, asks the table's
// evaluator. False means no answer could be had; a filter that matches nothing gives true and an
// empty list.
bool CSourceTableReader::Select(const std::u16string& expression, std::vector<std::uint32_t>& out,
                                const std::vector<std::uint32_t>* within) const {
    out.clear();
    // Filters run on compressed tables only; a reader holding a source table returns false.
    if (!m_table) return false;
    CMyUnkPtr<CQueryEvaluator> evaluator;
    if (!m_table->GetQueryEvaluator(evaluator)) return false;
    // A filter only a scan can answer: neither a registered query nor a
    // comparison an attribute index may answer.
    CMyUnkPtr<CQueryCache> cache;
    CMyUnkPtr<IRegisteredQuery> registered;
    CMyUnkPtr<CAttributeIndexCatalog> catalog;
    CWideString field, text;
    // An equality filter is left to the evaluator only if the table has at least one attribute
    // index.
    const bool indexed = m_table->GetIndexCatalog(catalog) && catalog && catalog->GetCount() > 0;
    const bool scanned = !(m_table->CreateQueryCache(cache) && cache->FindSelection(expression.c_str(), registered)) &&
                         !(indexed && SplitEqualityFilter(expression.c_str(), field, text) && !text.IsEmpty());
    if (scanned) {
        try {
            // An empty optional falls through to the evaluator with out still empty.
            if (auto records = ScanByValue(*m_table, expression, within)) {
                out = std::move(*records);
                return true;
            }
        } catch (CException* e) {
            // MFC exceptions caught by pointer are freed with Delete. A read error ends the
            // selection; the evaluator is not tried after it.
            e->Delete();
            return false;
        }
    }
    CMyUnkPtr<IRecordIterator> records;
    bool exact = false;
    CIMErrorInfo error;
    if (!evaluator->Evaluate(expression.c_str(), true, records, &exact, &error) || records.IsEmpty()) return false;
    std::uint32_t r = 0;
    for (records->Reset(); records->Next(&r);) out.push_back(r);
    // Callers get ascending record numbers from this path too; the check saves a sort when the
    // iterator already delivers them so.
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return true;
}

// Extracts the text through a fixed buffer of 1024 characters. A value that cannot be extracted is
// reported with its field name.
bool CSourceTableReader::TextOf(int field, const CFieldValue& v, std::u16string& out) {
    WCHAR buffer[1024];
    CTextExtractor text;
    if (!text.Extract(v, buffer, 1024)) {
        ReportCode(234, m_names[static_cast<std::size_t>(field)].c_str());
        return false;
    }
    out = buffer;
    return true;
}

// The visitor yields 64 bits and the result is cut to 32. When the value has no integer form, *out
// is left as it was.
bool CSourceTableReader::IntOf(const CFieldValue& v, std::int32_t* out) {
    LONGLONG value = 0;
    CInt64ValueVisitor toInt;
    if (!RunVisitor(toInt, v, value)) return false;
    *out = static_cast<std::int32_t>(value);
    return true;
}

// Tries the numeric value classes in turn. Only the fixed-point case sets *scale, so callers put 0
// there first. Any other class, such as text, gives false without a message.
bool CSourceTableReader::DoubleOf(const CFieldValue& v, double* out, int* scale) {
    if (const auto* d = dynamic_cast<const CDoubleFieldValue*>(&v)) {
        *out = d->GetValue();
        return true;
    }
    if (const auto* f = dynamic_cast<const CFixedFieldValue*>(&v)) {
        CFixedNumber n;
        if (!n.Set(f->GetValue(), f->GetScale())) return false;
        *out = static_cast<double>(n.ToDouble());
        *scale = static_cast<int>(f->GetScale());
        return true;
    }
    if (const auto* i = dynamic_cast<const CIntFieldValue*>(&v)) {
        *out = i->GetValue();
        return true;
    }
    if (const auto* k = dynamic_cast<const CKind5FieldValue*>(&v)) {
        *out = k->GetValue();
        return true;
    }
    return false;
}

// Null and empty text both give true with an empty string; ReadText is the one that tells them
// apart. A missing record or a bad field number gives false without a message.
bool CSourceTableReader::GetValueText(int field, std::u16string& out) {
    out.clear();
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        const CFieldValue& v = Value(field);
        if (v.IsNull()) return true;
        return TextOf(field, v, out);
    } catch (CException* e) {
        // Execution goes on to the report below, so a read that raised is logged once and gives
        // false.
        e->Delete();
    }
    ReportCode(234, m_names[static_cast<std::size_t>(field)].c_str());
    return false;
}

bool CSourceTableReader::ReadText(int field, std::u16string& out, bool* null) {
    out.clear();
    *null = false;
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        const CFieldValue& v = Value(field);
        *null = v.IsNull();
        // A null is a successful read: *null is set and out stays empty.
        return *null || TextOf(field, v, out);
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(234, m_names[static_cast<std::size_t>(field)].c_str());
    return false;
}

// False also covers a value that could not be read, so it does not prove that a value is there.
bool CSourceTableReader::IsNullValue(int field) {
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        return Value(field).IsNull();
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

// Finds the field by name and converts with a visitor into a growing string instead of TextOf's
// fixed buffer. Null gives true and empty text. The message names the record as well as the field.
bool CSourceTableReader::GetString(const std::u16string& name, std::u16string& out) {
    out.clear();
    const int field = FindField(name);
    if (!HasRecord() || field < 0) return false;
    try {
        const CFieldValue& v = Value(field);
        if (v.IsNull()) return true;
        CWideString text;
        CToTextVisitor toText;
        if (!RunVisitor(toText, v, text)) return false;
        out = text.GetString();
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(85, name.c_str(), static_cast<int>(m_record));
    return false;
}

bool CSourceTableReader::GetInt(const std::u16string& name, std::int32_t* out) {
    const int field = FindField(name);
    if (!HasRecord() || field < 0) return false;
    try {
        // A conversion that merely fails gives false silently; only a raised exception reaches the
        // report below.
        return IntOf(Value(field), out);
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(87, name.c_str(), static_cast<int>(m_record));
    return false;
}

// Works by field number, which spares the name search on each record. For a null it returns true
// and leaves *out unset, so the caller must look at *null first.
bool CSourceTableReader::ReadInt(int field, std::int32_t* out, bool* null) {
    *null = false;
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        const CFieldValue& v = Value(field);
        *null = v.IsNull();
        return *null || IntOf(v, out);
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(87, m_names[static_cast<std::size_t>(field)].c_str(), static_cast<int>(m_record));
    return false;
}

// The scale is zeroed up front because DoubleOf sets it for fixed-point values only; 0 thus also
// stands for a value that carries no scale.
bool CSourceTableReader::GetDouble(const std::u16string& name, double* out, int* scale) {
    *scale = 0;
    const int field = FindField(name);
    if (!HasRecord() || field < 0) return false;
    try {
        return DoubleOf(Value(field), out, scale);
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(87, name.c_str(), static_cast<int>(m_record));
    return false;
}

bool CSourceTableReader::ReadDouble(int field, double* out, int* scale, bool* null) {
    *scale = 0;
    *null = false;
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        const CFieldValue& v = Value(field);
        *null = v.IsNull();
        // As in ReadInt, a null counts as success and leaves *out untouched.
        return *null || DoubleOf(v, out, scale);
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(87, m_names[static_cast<std::size_t>(field)].c_str(), static_cast<int>(m_record));
    return false;
}

// Finds how many decimals the current value has, from the value itself if it is fixed-point and
// otherwise from the field's declaration. False means no scale is known, and no message is
// reported.
bool CSourceTableReader::GetFixedScale(int field, int* scale) {
    if (!HasRecord() || field < 0 || field >= static_cast<int>(m_fields.size())) return false;
    try {
        const CFieldValue& v = Value(field);
        if (const auto* f = dynamic_cast<const CFixedFieldValue*>(&v)) {
            *scale = static_cast<int>(f->GetScale());
            return true;
        }
        // A decimal number of a field with declared decimals (a dBASE
        // N 8.2 column, stored as a floating-point number or as its text).
        const auto* source = dynamic_cast<const CDoubleValueSource*>(m_kvo ? m_kvo->Dictionary().GetValueSource(field) : nullptr);
        // A source table has no dictionary, so source is null there. The declared decimals count
        // only if the value at hand really is a double.
        if (source && source->Decimals() > 0 && dynamic_cast<const CDoubleFieldValue*>(&v)) {
            *scale = source->Decimals();
            return true;
        }
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

// Reads the current record's shape as x, y grid integers, not yet scaled. Only shapes with exactly
// one part are accepted.
bool CSourceTableReader::ReadShape(std::vector<std::int32_t>& xy) {
    xy.clear();
    // Set by Seek on a compressed table only, so before a Seek, or on a source table, this returns
    // false.
    if (!m_values) return false;
    CMyUnkPtr<CShapeCursor> shape;
    if (!m_values->GetShape(m_shape, shape)) {
        ReportCode(232, static_cast<int>(m_record));
        return false;
    }
    std::uint32_t n = 0;
    if (shape->GetPartCount() != 1 || !shape->GetPartSize(0, &n)) {
        ReportCode(83);
        return false;
    }
    // Two integers per point: 3 points need 6. A part with no points succeeds and leaves xy empty,
    // so a caller that needs a line must check the size.
    xy.resize(2 * static_cast<std::size_t>(n));
    if (n && !shape->GetPartPoints(0, n, xy.data())) {
        ReportCode(83);
        return false;
    }
    return true;
}

}  // namespace netbuild
