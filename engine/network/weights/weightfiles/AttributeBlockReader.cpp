/*
 * Serves one block of source records as floats and shapes. Setup stores the source, the field map
 * and the block number; Load then fetches the records, and until it has, GetValue and GetShape
 * find nothing. A caller's field number goes through the map to a source field, whose value
 * CFloatValueReceiver converts.
 */
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"

#include <charconv>
#include <numeric>
#include <string>
#include <vector>

#include "platform/mfc/exceptions.h"

namespace netweights {

void CFloatValueReceiver::VisitInt(const CIntFieldValue& v) {
    // Whole numbers are exact up to 16777216; 16777217 becomes 16777216.
    value = static_cast<float>(v.GetValue());
    hasValue = true;
}

void CFloatValueReceiver::VisitDouble(const CDoubleFieldValue& v) {
    value = static_cast<float>(v.GetValue());
    hasValue = true;
}

void CFloatValueReceiver::VisitText(const CTextFieldValue& v) {
    LPCWSTR text = nullptr;
    if (!v.GetText(text) || !text) return;
    std::string ascii;
    // A non-ASCII character becomes '?', which ends the number there.
    for (const char16_t* p = text; *p; ++p) ascii.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    const std::size_t start = ascii.find_first_not_of(" \t");
    double d = 0;
    if (start != std::string::npos) {
        const char* first = ascii.data() + start;
        if (*first == '+') ++first;
        // from_chars skips neither blanks nor a plus sign, hence the steps above. It ignores what
        // follows the number, so "+12.5 km" gives 12.5. Blank text or a number out of range gives
        // 0 and still counts as a value.
        if (std::from_chars(first, ascii.data() + ascii.size(), d).ec != std::errc()) d = 0;
    }
    value = static_cast<float>(d);
    hasValue = true;
}

void CAttributeBlockReader::Setup(const CMyUnkPtr<CAttributeSourceI>& source, const CMyUnkPtr<CLevelFieldMapI>& map,
                                  std::uint32_t block) {
    m_source = source;
    m_map = map;
    m_block = block;
    Unload();
}

void CAttributeBlockReader::Load() {
    if (!m_source) AfxThrowPlainException();
    std::vector<int> fields(static_cast<std::size_t>(std::max(0, m_source->GetFieldCount())));
    // Listing every field in order makes a place in the list equal to the source field index.
    std::iota(fields.begin(), fields.end(), 0);
    CMyUnkPtr<CRecordLookup> records;
    if (!m_source->LoadBlock(m_block, fields.data(), static_cast<int>(fields.size()), records) || !records)
        AfxThrowPlainException();
    m_records = std::move(records);
}

void CAttributeBlockReader::Unload() {
    m_records.Reset();
    // The memo number is wider than a record number, so -1 equals none of them.
    m_memoRecord = -1;
    m_memoShape.Reset();
}

std::uint32_t CAttributeBlockReader::GetFieldCount() const { return m_map ? m_map->GetCount() : 0; }

bool CAttributeBlockReader::GetFieldName(std::uint32_t i, char16_t* buffer, std::size_t size) const {
    if (i >= GetFieldCount()) return false;
    const std::u16string& name = m_map->GetName(i);
    // "SHAPE" needs a size of at least 6.
    if (size < name.size() + 1) return false;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    return true;
}

bool CAttributeBlockReader::GetRecord(std::uint32_t record, CRecordValues** out) {
    return m_records && m_records->Find(record, out, nullptr);
}

bool CAttributeBlockReader::GetValue(std::uint32_t record, std::uint32_t i, float* value) {
    if (i >= GetFieldCount()) return false;
    CRecordValues* values = nullptr;
    const int field = m_map->GetSourceField(i);
    // An entry without a source field, a block not loaded and an absent record all end here, with
    // value untouched.
    if (field < 0 || !GetRecord(record, &values) || !values) return false;
    const CFieldValue& v = values->Read(field);
    if (v.IsNull()) return false;
    CFloatValueReceiver receiver;
    v.Accept(receiver);
    if (!receiver.hasValue) return false;
    *value = receiver.value;
    return true;
}

bool CAttributeBlockReader::GetShape(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out) {
    if (m_memoRecord == static_cast<std::int64_t>(record) && m_memoShape) {
        out = m_memoShape;
        return true;
    }
    if (!m_map) return false;
    const int entry = m_map->Find(u"SHAPE");
    CRecordValues* values = nullptr;
    if (entry < 0 || !GetRecord(record, &values) || !values) return false;
    CMyUnkPtr<CShapeCursor> shape;
    if (!values->GetShape(m_map->GetSourceField(static_cast<std::uint32_t>(entry)), shape) || !shape) return false;
    // Set only on success, so a failed lookup is tried again next time.
    m_memoRecord = record;
    m_memoShape = shape;
    out = std::move(shape);
    return true;
}

}  // namespace netweights
