#include "extractor/kvo/Rows.h"

namespace dda {

bool DDAFeatureBase::IsNull(int index) { return InRange(index) && m_nulls[static_cast<std::size_t>(index)]; }

decore::gis_variant_t* DDAFeatureBase::GetValue(int index) {
    return InRange(index) ? &m_values[static_cast<std::size_t>(index)] : nullptr;
}

void DDAFeatureBase::SetFields(IDDAFields* fields) {
    m_fields = fields;
    const int count = fields ? fields->GetFieldCount() : 0;
    const std::size_t n = static_cast<std::size_t>(count > 0 ? count : 0);
    m_nulls.resize(n, false);
    m_values.resize(n);
}

void DDAFeatureBase::SetNull(int index, bool isNull) {
    if (InRange(index)) m_nulls[static_cast<std::size_t>(index)] = isNull;
}

void DDAFeatureBase::SetValue(int index, const decore::gis_variant_t& value) {
    if (InRange(index)) m_values[static_cast<std::size_t>(index)] = value;
}

IDDARow* RowCursorEdit::Next() {
    if (m_pos >= m_rows.size()) return nullptr;
    return m_rows[m_pos++].AddRefGet();
}

}  // namespace dda
