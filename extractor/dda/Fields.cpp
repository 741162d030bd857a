#include "extractor/dda/Fields.h"

#include "extractor/dda/Messages.h"

namespace dda {

void DDAFieldBase::Clone(IDDAClone* source) {
    auto* other = dynamic_cast<DDAFieldBase*>(source);
    if (!other || other == this) return;
    m_name = other->m_name;
    m_type = other->m_type;
    m_length = other->m_length;
    m_precision = other->m_precision;
    m_scale = other->m_scale;
    m_geometryDef = other->m_geometryDef;
}

IDDAField* DDAFields::GetField(int index) {
    if (index < 0 || index >= GetFieldCount()) return nullptr;
    return m_fields[index].AddRefGet();
}

int DDAFields::FindField(const WCHAR* name, bool caseSensitive) {
    decore::str_t wanted(name ? name : u"");
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (wanted.Compare(m_fields[i]->GetName(), caseSensitive) == 0) return i;
    }
    return -1;
}

namespace {

void Rename(IDDAField* field, const decore::str_t& name) {
    if (auto* edit = dynamic_cast<IDDAFieldEdit*>(field)) edit->SetName(name.w_str());
}

}  // namespace

void DDAFields::NormalizeNames() {
    const int n = GetFieldCount();
    // Reserved names.
    for (int i = 0; i < n; ++i) {
        decore::str_t name(m_fields[i]->GetName());
        if (name.Compare(u"OBJECTID", false) != 0 && name.Compare(u"FID", false) != 0) continue;
        for (int k = 0;; ++k) {
            decore::str_t candidate = name + u"_" + FormatInteger(k);
            if (FindField(candidate.w_str(), false) < 0) {
                Rename(m_fields[i].get(), candidate);
                break;
            }
        }
    }
    // Dots.
    for (int i = 0; i < n; ++i) {
        decore::str_t name(m_fields[i]->GetName());
        if (name.replace(u'.', u'_') > 0) Rename(m_fields[i].get(), name);
    }
    // Duplicates: a later equal name gets its distance in the list appended.
    for (int i = 0; i < n; ++i) {
        decore::str_t name(m_fields[i]->GetName());
        for (int j = i + 1; j < n; ++j) {
            if (name.Compare(m_fields[j]->GetName(), false) == 0)
                Rename(m_fields[j].get(), decore::str_t(m_fields[j]->GetName()) + FormatInteger(j - i));
        }
    }
    // The forward-only pass can leave a renamed field equal to an earlier
    // one (A1, A, A: the third becomes A1 again); number such names on until
    // every name is unique.
    for (int j = 1; j < n; ++j) {
        decore::str_t base(m_fields[j]->GetName());
        decore::str_t name = base;
        for (int k = 1;; ++k) {
            bool clash = false;
            for (int i = 0; i < j && !clash; ++i)
                clash = name.Compare(m_fields[i]->GetName(), false) == 0;
            if (!clash) break;
            name = base + FormatInteger(k);
        }
        if (name.Compare(base, true) != 0) Rename(m_fields[j].get(), name);
    }
}

}  // namespace dda

namespace dda {

int ToDDAFieldType(int hostType) {
    switch (hostType) {
        case 0:
        case 1:
            return kFieldInteger;
        case 2:
        case 3:
            return kFieldDouble;
        case 4:
            return kFieldString;
        case 5:
            return kFieldDate;
        case 6:
            return kFieldOID;
        case 7:
            return kFieldShape;
        default:
            return kFieldUnsupported;
    }
}

}  // namespace dda
