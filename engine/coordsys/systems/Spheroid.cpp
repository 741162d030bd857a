/*
 * Fills and compares ellipsoids that come either from the spheroid table or from numbers given by
 * a caller. SetById copies a table row and marks the object known, SetFromValues checks and stores
 * free numbers, and SetByName chooses between them by looking the name up. The known flag then
 * governs the rest: it locks axis and flattening and decides whether the identifier counts. The
 * factories build a new object first and hand it over only once a setter has succeeded.
 */
#include "engine/coordsys/systems/Spheroid.h"

#include <cmath>

#include "engine/coordsys/systems/CsTables.h"
#include "engine/core/runtime/Exceptions.h"

const CWideString& CSpheroid::GetText(int i) const {
    static const CWideString empty;
    return i >= 0 && i < 4 ? m_texts[i] : empty;
}

bool CSpheroid::GetId(LONG& id) const {
    if (!m_known) return false;
    id = m_id;
    return true;
}

bool CSpheroid::SetSemiMajorAxis(double axis) {
    if (m_known) return axis == m_semiMajorAxis;
    // Written as a negated comparison so that NaN fails too; infinity passes it and is caught by
    // isfinite.
    if (!(axis > 0) || !std::isfinite(axis)) return false;
    m_semiMajorAxis = axis;
    return true;
}

bool CSpheroid::SetFlattening(double flattening) {
    if (m_known) return flattening == m_flattening;
    if (!(flattening >= 0) || !std::isfinite(flattening)) return false;
    m_flattening = flattening;
    return true;
}

bool CSpheroid::IsEqual(const CSpheroid& other) const {
    LONG id = 0;
    // An identifier on the other side settles it: a free spheroid is unequal to a table row even
    // when axis and flattening agree.
    if (other.GetId(id)) return IsId(id);
    if (m_known) return false;
    return m_semiMajorAxis == other.m_semiMajorAxis && m_flattening == other.m_flattening &&
           m_wktName.CompareNoCase(other.m_wktName.GetString()) == 0 &&
           m_epsgName.CompareNoCase(other.m_epsgName.GetString()) == 0 &&
           m_name.CompareNoCase(other.m_name.GetString()) == 0;
}

bool CSpheroid::Clone(CMyUnkPtr<CSpheroid>& out, CIMErrorInfo* errors) const {
    return Guarded(
        [&] {
            CMyUnkPtr<CSpheroid> copy(new CSpheroid);
            if (m_known) {
                copy->SetById(m_id);
            } else {
                SSpheroidDescription d;
                d.semiMajorAxis = m_semiMajorAxis;
                d.flattening = m_flattening;
                d.name = m_name;
                for (int i = 0; i < 4; ++i) d.texts[i] = m_texts[i];
                // allowFree must be 1, because a name absent from the table would otherwise throw
                // -9.
                copy->SetByName(d, 1);
            }
            out = std::move(copy);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, errors);
            return false;
        });
}

void CSpheroid::SetById(LONG id) {
    const SSpheroidRow* row = FindSpheroidRow(id);
    // Checked before the first assignment, so an unknown identifier leaves the object unchanged.
    if (!row) ThrowIMException(-9);
    const CDescriptionTexts& texts = GetDescriptionTexts(row->text);
    m_semiMajorAxis = row->semiMajorAxis;
    m_flattening = row->flattening;
    m_name = row->wktName;
    for (int i = 0; i < 4; ++i) m_texts[i] = texts.Get(i);
    m_epsgName = row->epsgName;
    m_wktName = row->wktName;
    m_id = row->id;
    m_known = true;
}

void CSpheroid::SetFromValues(const SSpheroidDescription& description) {
    if (!(description.flattening >= 0) || !(description.semiMajorAxis > 0) ||
        !std::isfinite(description.flattening) || !std::isfinite(description.semiMajorAxis))
        ThrowIMException(-9);
    for (int i = 0; i < 4; ++i) m_texts[i] = description.texts[i];
    m_name = description.name;
    // Names left from an earlier table row must go; m_id may stay, as GetId and IsId look at
    // m_known first.
    m_epsgName.Empty();
    m_wktName.Empty();
    m_semiMajorAxis = description.semiMajorAxis;
    m_flattening = description.flattening;
    m_known = false;
}

void CSpheroid::SetByName(const SSpheroidDescription& description, int allowFree) {
    LONG id = 0;
    // A table match wins over the description: its axis, flattening and texts are then ignored,
    // whatever allowFree is.
    if (FindSpheroidByName(description.name.GetString(), id))
        SetById(id);
    else if (allowFree == 1)
        SetFromValues(description);
    else
        ThrowIMException(-9);
}

void CreateSpheroidById(CMyUnkPtr<CSpheroid>& out, LONG id) {
    CMyUnkPtr<CSpheroid> s(new CSpheroid);
    s->SetById(id);
    out = std::move(s);
}

void CreateSpheroidFromDescription(CMyUnkPtr<CSpheroid>& out, const SSpheroidDescription& description, int allowFree) {
    CMyUnkPtr<CSpheroid> s(new CSpheroid);
    s->SetByName(description, allowFree);
    out = std::move(s);
}

void CreateSpheroidFromCoordSys(CMyUnkPtr<CSpheroid>& out, const CCoordSys& coordSys, int allowFree) {
    SSpheroidDescription d;
    if (!coordSys.GetSemiMajorAxis(d.semiMajorAxis) || !coordSys.GetFlattening(d.flattening) ||
        !coordSys.GetSpheroidName(d.name))
        ThrowIMException(-9);
    d.texts[0] = d.name;
    CreateSpheroidFromDescription(out, d, allowFree);
}
