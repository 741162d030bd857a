// The fixed vocabulary of the coordinate-system code: prime meridians,
// projection methods, projection parameters, datums and spheroids.
//
// Each row has its projection-file (WKT) name, its EPSG name and code where
// there is one, the identifier used everywhere else and a description record
// of display texts. Identifiers are stored with projection and datum objects
// and are frozen:
//   methods     0-18 (the projection objects' type code)
//   parameters  0-38 and 32000
//   datums      0-6 and 32000-32002
//   spheroids   0-5 and 32000
// Name lookups are case-insensitive (full case folding); the indexes are
// built when the library starts and only read afterwards.
#pragma once

#include "engine/coordsys/fields/NameIndex.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

// Four display texts (1 full name, 2 abbreviation, 3 and 4 further texts).
// A record made from string identifiers of the resource library "Tavrin"
// loads each text on first use (identifier 0, a missing library or a
// missing string: the empty text); with fallbacks given, an empty loaded
// text is replaced by its fallback.
class CDescriptionTexts {
public:
    static constexpr const WCHAR* kResourceModule = u"Tavrin";

    CDescriptionTexts(const WCHAR* t1, const WCHAR* t2 = u"", const WCHAR* t3 = u"", const WCHAR* t4 = u"");
    // From resource identifiers, without or with fallback texts.
    static CDescriptionTexts FromResources(UINT id1, UINT id2 = 0, UINT id3 = 0, UINT id4 = 0);
    static CDescriptionTexts FromResource(UINT id, const WCHAR* fallback);

    // Text i (0-3); the empty text for another index.
    const CWideString& Get(int i) const;

private:
    CDescriptionTexts() = default;

    UINT m_ids[4] = {};
    const WCHAR* m_fallbacks[4] = {u"", u"", u"", u""};
    mutable CWideString m_texts[4];
    mutable bool m_loaded = true;
};

// A registry record: a factory and the one instance it made. Instance calls
// the factory on first use and answers the same instance afterwards; the
// instance lives until unload.
template <class T>
class CClassRecord {
public:
    using Factory = T* (*)();
    explicit constexpr CClassRecord(Factory factory) noexcept : m_factory(factory) {}

    T* Instance() {
        if (!m_instance) m_instance = m_factory();
        return m_instance;
    }

private:
    Factory m_factory;
    T* m_instance = nullptr;
};

struct SPrimeMeridianRow {
    const WCHAR* wktName;
    const WCHAR* epsgName;
    LONG epsgCode;
    LONG index;
    double longitude;  // from Greenwich, decimal degrees
};

struct SProjectionMethodRow {
    const WCHAR* wktName;
    const WCHAR* epsgName;  // "" when none
    LONG epsgCode;          // 0 when none
    LONG id;
    ULONG flags;
    int text;  // description record
};

struct SProjParamRow {
    const WCHAR* wktName;
    const WCHAR* epsgName;
    LONG epsgCode;
    LONG id;
    LONG reserved;  // 0 in every row; a parameter value refuses another
    ULONG flags;
    int text;
};

struct SDatumRow {
    const WCHAR* epsgName;
    const WCHAR* wktName;
    LONG epsgCode;
    LONG id;
    int text;
    LONG spheroidId;
};

struct SSpheroidRow {
    double semiMajorAxis;  // metres
    double flattening;     // 0 for a sphere
    const WCHAR* epsgName;
    const WCHAR* wktName;
    LONG epsgCode;
    LONG id;
    int text;
};

inline constexpr int kPrimeMeridianCount = 13;
inline constexpr int kProjectionMethodCount = 19;
inline constexpr int kProjParamCount = 40;
inline constexpr int kDatumCount = 10;
inline constexpr int kSpheroidCount = 7;

// Method identifiers with maths of their own.
enum : LONG {
    kMethodRobinson = 11,
    kMethodAlbersEpsg = 12,
    kMethodAlbers = 13,
    kMethodEqDistCylEpsg = 14,
    kMethodEqDistCyl = 15,
    kMethodGeographic = 16,
    kMethodUnknown = 17,
};

// Rows in table order.
const SPrimeMeridianRow* GetPrimeMeridianTable();
const SProjectionMethodRow* GetProjectionMethodTable();
const SProjParamRow* GetProjParamTable();
const SDatumRow* GetDatumTable();
const SSpheroidRow* GetSpheroidTable();

// The row of an identifier (prime meridians by index); null when invalid.
const SPrimeMeridianRow* FindPrimeMeridianRow(LONG index);
const SProjectionMethodRow* FindProjectionMethodRow(LONG id);
const SProjParamRow* FindProjParamRow(LONG id);
const SDatumRow* FindDatumRow(LONG id);
const SSpheroidRow* FindSpheroidRow(LONG id);

// Description record r of the tables (rows hold its number).
const CDescriptionTexts& GetDescriptionTexts(int record);

// The method of a WKT name, else of an EPSG name; false when neither is
// known.
bool FindProjectionMethod(const WCHAR* name, LONG& id);
// Datum and spheroid identifiers of an EPSG or WKT name. The empty name
// names datum 5 and spheroid 4 (the first rows listed under it).
bool FindDatumByName(const WCHAR* name, LONG& id);
bool FindSpheroidByName(const WCHAR* name, LONG& id);
// Prime-meridian index of a name.
bool FindPrimeMeridianByName(const WCHAR* name, LONG& index);
// Parameter identifier of a WKT name, an EPSG name, or either.
enum class ParamNameKind { Wkt, Epsg, Any };
bool FindProjParamByName(const WCHAR* name, ParamNameKind kind, LONG& id);
