/*
 * Builds datums either from a row of the datum table or from a caller's description. Both routes
 * pass through SetFromDescription, which fills the object as a free datum; SetByCode then adds the
 * table names and the known flag on top. SetByName looks the name up first and picks the route
 * from the result. The Create functions work on a fresh object and hand it over only once it is
 * complete, so an exception leaves the caller's pointer as it was.
 */
#include "engine/coordsys/systems/Datum.h"

#include "engine/coordsys/systems/CsTables.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

bool SameText(const CWideString& a, const CWideString& b) { return a.CompareNoCase(b.GetString()) == 0; }

}  // namespace

const CWideString& CDatum::GetText(int i) const {
    // Static because the result is returned by reference and must outlive the call.
    static const CWideString empty;
    return i >= 0 && i < 4 ? m_texts[i] : empty;
}

bool CDatum::GetCode(LONG& code) const {
    if (!m_known) return false;
    code = m_code;
    return true;
}

bool CDatum::SetSpheroid(const CSpheroid& spheroid) {
    // m_known is set only together with the identifier of a row that was found, so this lookup is
    // not tested for null.
    if (m_known) return spheroid.IsId(FindDatumRow(m_code)->spheroidId);
    CMyUnkPtr<CSpheroid> copy;
    CIMErrorInfo errors;
    if (!spheroid.Clone(copy, &errors)) return false;
    m_spheroid = std::move(copy);
    return true;
}

bool CDatum::IsEqual(const CDatum& other) const {
    if (!SameText(m_name, other.m_name) || !SameText(m_epsgName, other.m_epsgName) ||
        !SameText(m_wktName, other.m_wktName))
        return false;
    // Two datums without a spheroid count as equal, one with and one without do not. Past this
    // line both pointers can be dereferenced.
    if (m_spheroid.IsEmpty() || other.m_spheroid.IsEmpty()) return m_spheroid.IsEmpty() && other.m_spheroid.IsEmpty();
    return m_spheroid->IsEqual(*other.m_spheroid);
}

bool CDatum::Clone(CMyUnkPtr<CDatum>& out, CIMErrorInfo* errors) const {
    return Guarded(
        [&] {
            CMyUnkPtr<CDatum> copy(new CDatum);
            if (m_known) {
                copy->SetByCode(m_code);
            } else {
                SDatumDescription d;
                d.name = m_name;
                for (int i = 0; i < 4; ++i) d.texts[i] = m_texts[i];
                d.spheroid = m_spheroid;
                // Free datums are allowed here so that a name the table does not list is accepted
                // again.
                copy->SetByName(d, true);
            }
            out = std::move(copy);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, errors);
            return false;
        });
}

void CDatum::SetFromDescription(const SDatumDescription& description) {
    if (description.spheroid.IsEmpty()) ThrowIMException(-9);
    // The clone is made before any member changes, so a failure leaves the datum as it was.
    CMyUnkPtr<CSpheroid> spheroid;
    CIMErrorInfo errors;
    if (!description.spheroid->Clone(spheroid, &errors)) ThrowIMException(errors.Code(), errors.Text1(), errors.Text2());
    for (int i = 0; i < 4; ++i) m_texts[i] = description.texts[i];
    m_name = description.name;
    m_epsgName.Empty();
    m_wktName.Empty();
    m_spheroid = std::move(spheroid);
    m_known = false;
}

void CDatum::SetByCode(LONG code) {
    const SDatumRow* row = FindDatumRow(code);
    if (!row) ThrowIMException(-9);
    SDatumDescription d;
    d.name = row->wktName;
    const CDescriptionTexts& texts = GetDescriptionTexts(row->text);
    for (int i = 0; i < 4; ++i) d.texts[i] = texts.Get(i);
    CreateSpheroidById(d.spheroid, row->spheroidId);
    // Has to run before the assignments below, since it empties both table names and clears
    // m_known.
    SetFromDescription(d);
    m_epsgName = row->epsgName;
    m_wktName = row->wktName;
    m_known = true;
    m_code = row->id;
}

void CDatum::SetByName(const SDatumDescription& description, bool allowFree) {
    LONG code = 0;
    if (FindDatumByName(description.name.GetString(), code)) {
        const SDatumRow* row = FindDatumRow(code);
        const CWideString epsgName(row->epsgName), wktName(row->wktName);
        // An empty EPSG name in the row is not counted as a match.
        const bool nameMatches = (!epsgName.IsEmpty() && SameText(epsgName, description.name)) ||
                                 SameText(wktName, description.name);
        if (!description.spheroid.IsEmpty() && description.spheroid->IsId(row->spheroidId) && nameMatches) {
            SetByCode(code);
            return;
        }
        ThrowIMException(-9);
    }
    if (!allowFree) ThrowIMException(-9);
    SetFromDescription(description);
}

void CreateDatumByCode(CMyUnkPtr<CDatum>& out, LONG code) {
    CMyUnkPtr<CDatum> d(new CDatum);
    d->SetByCode(code);
    out = std::move(d);
}

void CreateDatumByName(CMyUnkPtr<CDatum>& out, const SDatumDescription& description, bool allowFree) {
    CMyUnkPtr<CDatum> d(new CDatum);
    d->SetByName(description, allowFree);
    out = std::move(d);
}

void CreateDatumFromWkt(CMyUnkPtr<CDatum>& out, const CCoordSys& coordSys, bool allowFree) {
    SDatumDescription d;
    if (!coordSys.GetDatumName(d.name)) ThrowIMException(-9);
    d.texts[0] = d.name;
    // The spheroid must exist before the datum is made: SetByName compares it with the row's, and
    // SetFromDescription refuses a description without one.
    CreateSpheroidFromCoordSys(d.spheroid, coordSys, allowFree ? 1 : 0);
    CreateDatumByName(out, d, allowFree);
}
