// CSpheroid: the ellipsoid of a datum, either a row of the spheroid table
// (known: identified by its identifier, never changed) or free (an axis and
// a flattening with a name).
#pragma once

#include "engine/coordsys/systems/CoordSys.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

// The input of the free forms.
struct SSpheroidDescription {
    double semiMajorAxis = 0;  // metres
    double flattening = 0;
    CWideString name;
    CWideString texts[4];
};

class CSpheroid {
public:
    CSpheroid() = default;
    CSpheroid(const CSpheroid&) = delete;
    CSpheroid& operator=(const CSpheroid&) = delete;
    virtual ~CSpheroid() = default;

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    // Description text i (0-3), name, EPSG name ("" for a free spheroid) and
    // WKT name.
    const CWideString& GetText(int i) const;
    const CWideString& GetName() const { return m_name; }
    const CWideString& GetEpsgName() const { return m_epsgName; }
    const CWideString& GetWktName() const { return m_wktName; }

    // False for a free spheroid.
    bool GetId(LONG& id) const;
    bool IsId(LONG id) const { return m_known && m_id == id; }
    bool IsKnown() const { return m_known; }

    double GetSemiMajorAxis() const { return m_semiMajorAxis; }
    double GetFlattening() const { return m_flattening; }
    // A known spheroid answers whether the value equals its own and never
    // changes; a free one stores an axis > 0 / a flattening >= 0.
    bool SetSemiMajorAxis(double axis);
    bool SetFlattening(double flattening);

    // The other's identifier decides when it has one; a known spheroid is
    // otherwise unequal; two free ones compare numbers exactly and names
    // ignoring case.
    bool IsEqual(const CSpheroid& other) const;
    // A new spheroid with the same row or values; a failure is reported to
    // the sink (may be null) and answers false.
    bool Clone(CMyUnkPtr<CSpheroid>& out, CIMErrorInfo* errors) const;

    // Throw CIMExceptionEx -9 on an invalid identifier, invalid numbers
    // (axis > 0 and flattening >= 0, both finite) or an unknown name without
    // free spheroids (allowFree exactly 1).
    void SetById(LONG id);
    void SetFromValues(const SSpheroidDescription& description);
    void SetByName(const SSpheroidDescription& description, int allowFree);

private:
    CMyUnkMember<CSpheroid> m_unk{this, FALSE};
    CWideString m_texts[4];
    CWideString m_name;
    CWideString m_epsgName;
    CWideString m_wktName;
    double m_semiMajorAxis = 0;
    double m_flattening = 0;
    bool m_known = false;
    LONG m_id = 0;
};

// Factories: a new spheroid with one reference; they throw as the setters do.
void CreateSpheroidById(CMyUnkPtr<CSpheroid>& out, LONG id);
void CreateSpheroidFromDescription(CMyUnkPtr<CSpheroid>& out, const SSpheroidDescription& description, int allowFree);
// From the axis, flattening and spheroid name of a description (each must be
// there, else -9); the name is also the first text.
void CreateSpheroidFromCoordSys(CMyUnkPtr<CSpheroid>& out, const CCoordSys& coordSys, int allowFree);
