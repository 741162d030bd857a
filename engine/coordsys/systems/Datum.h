// CDatum: the geodetic datum of a geographic system: a name, display texts
// and the spheroid it uses. Known datums are rows of the datum table
// (identified by their code); free datums come from a description. No datum
// shift is ever applied: a datum only names its spheroid.
#pragma once

#include "engine/coordsys/systems/CoordSys.h"
#include "engine/coordsys/systems/Spheroid.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

struct SDatumDescription {
    CWideString name;
    CWideString texts[4];
    CMyUnkPtr<CSpheroid> spheroid;
};

class CDatum {
public:
    CDatum() = default;
    CDatum(const CDatum&) = delete;
    CDatum& operator=(const CDatum&) = delete;
    virtual ~CDatum() = default;

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    const CWideString& GetText(int i) const;
    const CWideString& GetName() const { return m_name; }
    const CWideString& GetEpsgName() const { return m_epsgName; }
    const CWideString& GetWktName() const { return m_wktName; }

    // False for a free datum.
    bool GetCode(LONG& code) const;
    bool IsCode(LONG code) const { return m_known && m_code == code; }
    void GetSpheroid(CMyUnkPtr<CSpheroid>& out) const { out = m_spheroid; }
    // A known datum keeps its spheroid and answers whether the given one has
    // its row's spheroid identifier; a free one takes a clone of it (false
    // when that fails).
    bool SetSpheroid(const CSpheroid& spheroid);

    // Names (ignoring case) and spheroids equal.
    bool IsEqual(const CDatum& other) const;
    bool Clone(CMyUnkPtr<CDatum>& out, CIMErrorInfo* errors) const;

    // All throw CIMExceptionEx -9: an invalid code; a name of the table whose
    // row names another spheroid (free datums allowed or not); an unknown
    // name without free datums; a description without a spheroid.
    void SetByCode(LONG code);
    void SetByName(const SDatumDescription& description, bool allowFree);
    void SetFromDescription(const SDatumDescription& description);

private:
    CMyUnkMember<CDatum> m_unk{this, FALSE};
    CWideString m_texts[4];
    CWideString m_name;
    CWideString m_epsgName;
    CWideString m_wktName;
    CMyUnkPtr<CSpheroid> m_spheroid;
    bool m_known = false;
    LONG m_code = 0;
};

void CreateDatumByCode(CMyUnkPtr<CDatum>& out, LONG code);
void CreateDatumByName(CMyUnkPtr<CDatum>& out, const SDatumDescription& description, bool allowFree);
// From the DATUM element of a parsed description: its datum name (also the
// first text) and a spheroid made from its SPHEROID (by name, or free when
// allowed). Without a datum name: -9.
void CreateDatumFromWkt(CMyUnkPtr<CDatum>& out, const CCoordSys& coordSys, bool allowFree);
