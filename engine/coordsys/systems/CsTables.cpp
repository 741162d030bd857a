/*
 * Holds the fixed tables of prime meridians, projection methods, projection parameters, datums and
 * spheroids, and answers lookups in them by id or by name. The rows are constant data, while
 * lookups by name go through indexes that a start-up step builds and its stop drops, so outside
 * that span they find nothing. A name lookup yields an id, which the matching row finder turns
 * into a row; display texts are reached separately, by record number. The records are built on the
 * first request, and those backed by resources load their strings later still, when a text is
 * first read.
 */
#include "engine/coordsys/systems/CsTables.h"

#include <memory>
#include <vector>

#include "engine/core/runtime/Startup.h"
#include "engine/core/text/TextFunctions.h"

// ---- CDescriptionTexts ----

CDescriptionTexts::CDescriptionTexts(const WCHAR* t1, const WCHAR* t2, const WCHAR* t3, const WCHAR* t4)
    : m_texts{CWideString(t1), CWideString(t2), CWideString(t3), CWideString(t4)} {}

// Stores only the ids and clears the loaded flag, so building a record never touches the resource
// library; the first Get does the loading.
CDescriptionTexts CDescriptionTexts::FromResources(UINT id1, UINT id2, UINT id3, UINT id4) {
    CDescriptionTexts r;
    const UINT ids[4] = {id1, id2, id3, id4};
    for (int i = 0; i < 4; ++i) r.m_ids[i] = ids[i];
    r.m_loaded = false;
    return r;
}

// Only text 0 gets a fallback. With id 145 and "Robinson", Get(0) gives the resource string if it
// loads and is not empty, else "Robinson".
CDescriptionTexts CDescriptionTexts::FromResource(UINT id, const WCHAR* fallback) {
    CDescriptionTexts r = FromResources(id);
    r.m_fallbacks[0] = fallback;
    return r;
}

// Loads on first use although const, so the texts change under a const record. The reference
// points into the record, or to a shared empty string for an index outside 0 to 3, and is valid as
// long as the record is.
const CWideString& CDescriptionTexts::Get(int i) const {
    static const CWideString empty;
    if (i < 0 || i > 3) return empty;
    if (!m_loaded) {
        // All four texts are loaded together because a single flag covers them; loading just the
        // requested one would leave the others empty for good.
        for (int k = 0; k < 4; ++k) {
            // Id 0 means no resource. That case and a failed load both end in an empty text, which
            // lets the next line treat them, and a resource that is itself empty, in the same way.
            if (m_ids[k] == 0 || !LoadStringResource(m_texts[k], kResourceModule, m_ids[k])) m_texts[k].Empty();
            if (m_texts[k].IsEmpty()) m_texts[k] = m_fallbacks[k];
        }
        // Set even when nothing could be loaded: the library is tried once per record, and the
        // fallbacks then stay for the life of the record.
        m_loaded = true;
    }
    return m_texts[i];
}

namespace {

// ---- Description records ----
// Rows name their record by number; rows that share a description share the
// number.

enum : int {
    // These numbers are positions in the vector that BuildDescriptionRecords fills, so the two
    // lists must keep the same order and length. A record added to one alone shifts every later
    // text: rows would then show their neighbour's description.
    kTextGreenwich = 0,  // 0-12: the prime meridians, in row order
    // 13 is the number of prime meridian rows, which take records 0 to 12. A further meridian row
    // would push the Lambert text to 14, so this value has to grow with that table.
    kTextLambert = 13,
    kTextHotine,
    kTextTransverseMercator,
    kTextPolyconic,
    kTextRobinson,
    kTextAlbers,
    kTextEqDistCyl,
    kTextGeographic,
    kTextUnknown,
    kTextAveragePolyconic,
    kTextNad27,
    kTextNad83,
    kTextWgs84,
    kTextOldHawaiian,
    kTextNad27Bm3,
    kTextNad83Bm3,
    kTextFalseEasting,
    kTextFalseNorthing,
    kTextCentralMeridian,
    kTextCentralParallel,
    kTextScaleFactor,
    kTextLongitudeOfOrigin,
    kTextLatitudeOfOrigin,
    kTextLongitudeOfCenter,
    kTextLatitudeOfCenter,
    kTextAzimuth,
    kTextStandardParallel1,
    kTextStandardParallel2,
    kTextAngleRectifiedToSkew,
    kTextLatitudeOfFalseOrigin,
    kTextLongitudeOfFalseOrigin,
    kTextEastingAtFalseOrigin,
    kTextNorthingAtFalseOrigin,
    // The record is kTextFirstCs + 4 * system + parameter, both counted from 0, with the
    // parameters in the order meridian, latitude, easting, northing. False_Northing_3 is system 2,
    // parameter 3, hence offset 11.
    kTextFirstCs,  // 16 records: four parameters of each of four systems
    kTextPrimeMeridianParam = kTextFirstCs + 16,
    kTextClarke1866,
    kTextGrs80,
    kTextPelvims,
    kTextWgs84Spheroid,
    kTextClarke1866Bm3,
    kTextGrs80Bm3,
    kTextSphere,
    // One past the last record, 70 with the present list. It only sizes the reservation in
    // BuildDescriptionRecords; nothing compares it with the number of records really added.
    kTextRecordCount
};

std::vector<CDescriptionTexts> BuildDescriptionRecords();

// ---- Tables ----
// Frozen: identifiers and codes are stored with coordinate-system objects.

constexpr SPrimeMeridianRow kPrimeMeridians[kPrimeMeridianCount] = {
    {u"Greenwich", u"Greenwich", 8901, 0, 0.0},
    {u"Lisbon", u"Lisbon", 8902, 1, -9.13190611111111},
    {u"Paris", u"Paris", 8903, 2, 2.33722916666666},
    {u"Bogota", u"Bogota", 8904, 3, -74.0809166666667},
    {u"Madrid", u"Madrid", 8905, 4, -3.68793888888888},
    {u"Rome", u"Rome", 8906, 5, 12.4523333333333},
    {u"Bern", u"Bern", 8907, 6, 7.43958333333333},
    {u"Jakarta", u"Jakarta", 8908, 7, 106.807719444444},
    {u"Ferro", u"Ferro", 8909, 8, -17.6666666666666},
    {u"Brussels", u"Brussels", 8910, 9, 4.367975},
    {u"Stockholm", u"Stockholm", 8911, 10, 18.0582777777777},
    {u"Athens", u"Athens", 8912, 11, 23.7163375},
    {u"Oslo", u"Oslo", 8913, 12, 10.7229166666666},
};

// Ids equal row positions here. A method can have two rows, one per naming scheme, with different
// ids: "Transverse Mercator" is the EPSG name of id 7, "Transverse_Mercator" the WKT name of id 8.
// Such rows share a description record. Rows without an EPSG name have code 0.
constexpr SProjectionMethodRow kMethods[kProjectionMethodCount] = {
    {u"Lambert_Conic_Conformal_1SP", u"Lambert Conic Conformal (1SP)", 9801, 0, 4, kTextLambert},
    {u"Lambert_Conic_Conformal_2SP", u"Lambert Conic Conformal (2SP)", 9802, 1, 4, kTextLambert},
    {u"Lambert_Conformal_Conic", u"", 0, 2, 0, kTextLambert},
    {u"Hotine_Oblique_Mercator_EPSG", u"Hotine Oblique Mercator", 9812, 3, 4, kTextHotine},
    {u"Hotine_Oblique_Mercator_Azimuth_Natural_Origin", u"", 0, 4, 0, kTextHotine},
    {u"Hotine_Oblique_Mercator_Azimuth_Center", u"", 0, 5, 0, kTextHotine},
    {u"Hotine_Oblique_Mercator", u"", 0, 6, 2, kTextHotine},
    {u"Transverse_Mercator_EPSG", u"Transverse Mercator", 9807, 7, 4, kTextTransverseMercator},
    {u"Transverse_Mercator", u"", 0, 8, 0, kTextTransverseMercator},
    {u"American_Polyconic", u"American Polyconic", 9818, 9, 4, kTextPolyconic},
    {u"Polyconic", u"", 0, 10, 0, kTextPolyconic},
    {u"Robinson", u"", 0, 11, 0, kTextRobinson},
    {u"Albers_Equal_Area_EPSG", u"Albers Equal Area", 9822, 12, 4, kTextAlbers},
    {u"Albers", u"", 0, 13, 0, kTextAlbers},
    {u"Equidistant_Cylindrical_EPSG", u"Equidistant Cylindrical", 9823, 14, 4, kTextEqDistCyl},
    {u"Equidistant_Cylindrical", u"", 0, 15, 0, kTextEqDistCyl},
    {u"Geographic", u"", 0, 16, 2, kTextGeographic},
    {u"Unknown", u"", 0, 17, 2, kTextUnknown},
    {u"Rubber_Transformation", u"", 0, 18, 0, kTextAveragePolyconic},
};

// Ids follow the row position up to 38, then jump to 32000 for Prime_Meridian, so an id must not
// be used as an array index. Some parameters share one id between both naming schemes
// (False_Easting, 0), others do not: Standard_Parallel_1 is 12, its EPSG counterpart 14.
constexpr SProjParamRow kParams[kProjParamCount] = {
    {u"False_Easting", u"False easting", 8806, 0, 0, 3, kTextFalseEasting},
    {u"False_Northing", u"False northing", 8807, 1, 0, 3, kTextFalseNorthing},
    {u"Central_Meridian", u"", 0, 2, 0, 0, kTextCentralMeridian},
    {u"Central_Parallel", u"", 0, 3, 0, 0, kTextCentralParallel},
    {u"Scale_Factor", u"", 0, 4, 0, 0, kTextScaleFactor},
    {u"Scale_Factor_At_Natural_Origin", u"Scale factor at natural origin", 8805, 5, 0, 4, kTextScaleFactor},
    {u"Scale_Factor_On_Initial_Line", u"Scale factor on initial line", 8815, 6, 0, 4, kTextScaleFactor},
    {u"Longitude_Of_Origin", u"", 0, 7, 0, 0, kTextLongitudeOfOrigin},
    {u"Latitude_Of_Origin", u"", 0, 8, 0, 0, kTextLatitudeOfOrigin},
    {u"Longitude_Of_Center", u"Longitude of projection centre", 8812, 9, 0, 3, kTextLongitudeOfCenter},
    {u"Latitude_Of_Center", u"Latitude of projection centre", 8811, 10, 0, 3, kTextLatitudeOfCenter},
    {u"Azimuth", u"Azimuth of initial line", 8813, 11, 0, 3, kTextAzimuth},
    {u"Standard_Parallel_1", u"", 0, 12, 0, 0, kTextStandardParallel1},
    {u"Standard_Parallel_2", u"", 0, 13, 0, 0, kTextStandardParallel2},
    {u"Standard_Parallel_1_EPSG", u"Latitude of 1st standard parallel", 8823, 14, 0, 4, kTextStandardParallel1},
    {u"Standard_Parallel_2_EPSG", u"Latitude of 2nd standard parallel", 8824, 15, 0, 4, kTextStandardParallel2},
    {u"Longitude_Of_Natural_Origin", u"Longitude of natural origin", 8802, 16, 0, 4, kTextLongitudeOfOrigin},
    {u"Latitude_Of_Natural_Origin", u"Latitude of natural origin", 8801, 17, 0, 4, kTextLatitudeOfOrigin},
    {u"Angle_From_Rectified_To_Skew_Grid", u"Angle from Rectified to Skew Grid", 8814, 18, 0, 4,
     kTextAngleRectifiedToSkew},
    {u"Latitude_Of_False_Origin", u"Latitude of false origin", 8821, 19, 0, 4, kTextLatitudeOfFalseOrigin},
    {u"Longitude_Of_False_Origin", u"Longitude of false origin", 8822, 20, 0, 4, kTextLongitudeOfFalseOrigin},
    {u"Easting_At_False_Origin", u"Easting at false origin", 8826, 21, 0, 4, kTextEastingAtFalseOrigin},
    {u"Northing_At_False_Origin", u"Northing at false origin", 8827, 22, 0, 4, kTextNorthingAtFalseOrigin},
    {u"Central_Meridian_1", u"", 0, 23, 0, 0, kTextFirstCs + 0},
    {u"Latitude_Origin_1", u"", 0, 24, 0, 0, kTextFirstCs + 1},
    {u"False_Easting_1", u"", 0, 25, 0, 0, kTextFirstCs + 2},
    {u"False_Northing_1", u"", 0, 26, 0, 0, kTextFirstCs + 3},
    {u"Central_Meridian_2", u"", 0, 27, 0, 0, kTextFirstCs + 4},
    {u"Latitude_Origin_2", u"", 0, 28, 0, 0, kTextFirstCs + 5},
    {u"False_Easting_2", u"", 0, 29, 0, 0, kTextFirstCs + 6},
    {u"False_Northing_2", u"", 0, 30, 0, 0, kTextFirstCs + 7},
    {u"Central_Meridian_3", u"", 0, 31, 0, 0, kTextFirstCs + 8},
    {u"Latitude_Origin_3", u"", 0, 32, 0, 0, kTextFirstCs + 9},
    {u"False_Easting_3", u"", 0, 33, 0, 0, kTextFirstCs + 10},
    {u"False_Northing_3", u"", 0, 34, 0, 0, kTextFirstCs + 11},
    {u"Central_Meridian_4", u"", 0, 35, 0, 0, kTextFirstCs + 12},
    {u"Latitude_Origin_4", u"", 0, 36, 0, 0, kTextFirstCs + 13},
    {u"False_Easting_4", u"", 0, 37, 0, 0, kTextFirstCs + 14},
    {u"False_Northing_4", u"", 0, 38, 0, 0, kTextFirstCs + 15},
    {u"Prime_Meridian", u"", 0, 32000, 0, 2, kTextPrimeMeridianParam},
};

// The last column is the id of the datum's row in kSpheroids: Old Hawaiian has 0, Clarke 1866, and
// the three SPHERE datums have 32000, the row with flattening 0. Datum ids and spheroid ids are
// separate number ranges, so 32000 means a different thing in each.
constexpr SDatumRow kDatums[kDatumCount] = {
    {u"North American Datum 1927", u"D_North_American_1927", 6267, 0, kTextNad27, 0},
    {u"North American Datum 1983", u"D_North_American_1983", 6269, 1, kTextNad83, 1},
    {u"World Geodetic System 1984", u"D_WGS_1984", 6326, 2, kTextWgs84, 3},
    {u"", u"D_North_American_1983_Pelvims1", 0, 3, kTextNad83, 2},
    {u"Old Hawaiian", u"D_Old_Hawaiian", 6135, 4, kTextOldHawaiian, 0},
    {u"", u"D_North_American_1927_BM3", 0, 5, kTextNad27Bm3, 4},
    {u"", u"D_North_American_1983_BM3", 0, 6, kTextNad83Bm3, 5},
    {u"", u"D_North_American_1927_SPHERE", 0, 32000, kTextNad27, 32000},
    {u"", u"D_North_American_1983_SPHERE", 0, 32001, kTextNad83, 32000},
    {u"", u"D_WGS_1984_SPHERE", 0, 32002, kTextWgs84, 32000},
};

// Flattening: the nearest double to 1 / inverse flattening.
constexpr SSpheroidRow kSpheroids[kSpheroidCount] = {
    {6378206.4, 1.0 / 294.9786982, u"Clarke 1866", u"Clarke_1866", 7008, 0, kTextClarke1866},
    {6378137.0, 1.0 / 298.257222101, u"GRS 1980", u"GRS_1980", 7019, 1, kTextGrs80},
    {6378260.2421499, 1.0 / 298.2572201434, u"", u"GRS_1980_Pelvims1", 0, 2, kTextPelvims},
    {6378137.0, 1.0 / 298.257223563, u"WGS 84", u"WGS_1984", 7030, 3, kTextWgs84Spheroid},
    {6378274.642304, 1.0 / 294.9786982, u"", u"Clarke_1866_BM3", 0, 4, kTextClarke1866Bm3},
    {6378205.2415615, 1.0 / 298.257222101, u"", u"GRS_1980_BM3", 0, 5, kTextGrs80Bm3},
    {6378137.0, 0.0, u"", u"GRS_1980_SPHERE", 0, 32000, kTextSphere},
};

// Appends the records strictly in the order of the kText numbers; the position alone ties a text
// to its rows. The reservation avoids reallocation but would not reveal a missing or extra entry.
std::vector<CDescriptionTexts> BuildDescriptionRecords() {
    std::vector<CDescriptionTexts> r;
    r.reserve(kTextRecordCount);
    // Gives records 0 to 12, so a meridian's row index is also its record number.
    for (const SPrimeMeridianRow& row : kPrimeMeridians) r.emplace_back(row.wktName);
    // Texts of the resource library, with the texts this library shows when
    // that library is missing.
    auto res = [&r](UINT id, const WCHAR* fallback) { r.push_back(CDescriptionTexts::FromResource(id, fallback)); };
    // Record 13, kTextLambert; from here on each line adds the next number of the enum.
    r.emplace_back(u"Lambert Conic Conformal");
    r.emplace_back(u"Hotine Oblique Mercator");
    r.emplace_back(u"Transverse Mercator");
    r.emplace_back(u"Polyconic");
    res(145, u"Robinson");
    res(140, u"Albers Equal Area Conic");
    res(137, u"Equidistant Cylindrical");
    res(135, u"Geographic");
    res(136, u"Unknown");
    r.emplace_back(u"Average Polyconic");
    r.emplace_back(u"North American Datum 1927", u"NAD27");
    r.emplace_back(u"North American Datum 1983", u"NAD83");
    r.emplace_back(u"World Geodetic System 1984", u"WGS84");
    r.emplace_back(u"Old Hawaiian", u"Old Hawaiian");
    // Records 27 and 28, for the two BM3 datums, repeat the texts of 23 and 24. Their rows
    // therefore look the same as plain NAD27 and NAD83 on display and can be told apart only by id
    // or WKT name.
    r.emplace_back(u"North American Datum 1927", u"NAD27");
    r.emplace_back(u"North American Datum 1983", u"NAD83");
    r.emplace_back(u"False Easting (Meters)");
    r.emplace_back(u"False Northing (Meters)");
    res(143, u"Central Meridian");
    r.emplace_back(u"Central Parallel");
    r.emplace_back(u"Scale Factor");
    r.emplace_back(u"Longitude of Origin");
    res(144, u"Latitude of Origin");
    r.emplace_back(u"Longitude of Projection Center");
    r.emplace_back(u"Latitude of Projection Center");
    r.emplace_back(u"Azimuth of Initial Line");
    res(141, u"Standard Parallel 1");
    res(142, u"Standard Parallel 2");
    r.emplace_back(u"Angle From Rectified to Skew Grid");
    r.emplace_back(u"Latitude of False Origin");
    r.emplace_back(u"Longitude of False Origin");
    r.emplace_back(u"Easting at False Origin");
    r.emplace_back(u"Northing at False Origin");
    // Sixteen records, 46 to 61, matching parameter ids 23 to 38 in order.
    for (const WCHAR* t : {u"Central Meridian of First CS", u"Latitude Origin of First CS",
                           u"False Easting of First CS (Meters)", u"False Northing of First CS (Meters)",
                           u"Central Meridian of Second CS", u"Latitude Origin of Second CS",
                           u"False Easting of Second CS (Meters)", u"False Northing of Second CS (Meters)",
                           u"Central Meridian of Third CS", u"Latitude Origin of Third CS",
                           u"False Easting of Third CS (Meters)", u"False Northing of Third CS (Meters)",
                           u"Central meridian of fourth CS", u"Latitude Origin of Fourth CS",
                           u"False Easting of Fourth CS (Meters)", u"False northing of fourth CS (Meters)"})
        r.emplace_back(t);
    // Record 62, which must directly follow the block of sixteen, as its number is computed from
    // that block's start.
    r.emplace_back(u"Prime Meridian");
    res(134, u"Clarke 1866");
    r.emplace_back(u"Geodetic Reference System 1980", u"GRS80");
    r.emplace_back(u"Geodetic Reference System Pelvin IMS 1.0");
    r.emplace_back(u"World Geodetic System 1984", u"WGS84");
    // Record 67, for the BM3 variant, uses the same resource as record 63 but is a record of its
    // own and loads its own copy.
    res(134, u"Clarke 1866");
    r.emplace_back(u"Geodetic Reference System 1980", u"GRS80");
    res(133, u"GRS 1980 Sphere");
    return r;
}

// ---- Name indexes ----

struct CTableIndexes {
    // Holds the EPSG and WKT names together; the two are identical in each row, so every meridian
    // is entered twice with the same index.
    CNameIndex primeMeridians;
    // Kept apart from the EPSG names so that FindProjectionMethod can give WKT names precedence.
    CNameIndex methodWkt;
    CNameIndex methodEpsg;
    CNameIndex datums;
    CNameIndex paramWkt;
    CNameIndex paramEpsg;
    // The union of the two indexes above, for callers that do not know which scheme a name comes
    // from.
    CNameIndex paramAny;
    CNameIndex spheroids;
};

// Allocated by the start-up step: start-up runs before, and its stop after,
// the library's ordinary global objects.
constinit CTableIndexes* g_indexes = nullptr;

// Null before the start-up step has run and after its stop, which FindIn turns into "not found"
// instead of following a null pointer.
const CNameIndex* Index(CNameIndex CTableIndexes::*member) { return g_indexes ? &(g_indexes->*member) : nullptr; }

// Fills a private set first and publishes it only when every index is complete. An exception, such
// as running out of memory, destroys the partial set, leaves g_indexes as it was and is reported
// as false.
bool BuildIndexes() {
    try {
        auto built = std::make_unique<CTableIndexes>();
        CTableIndexes& x = *built;
        std::vector<CNameIndex::Entry> e;
        for (const SPrimeMeridianRow& row : kPrimeMeridians) {
            e.push_back({row.epsgName, row.index});
            e.push_back({row.wktName, row.index});
        }
        x.primeMeridians.Build(std::move(e));

        // A moved-from vector is valid but its content is unspecified; clearing it makes sure no
        // meridian names slip into the method index.
        e.clear();
        for (const SProjectionMethodRow& row : kMethods) e.push_back({row.wktName, row.id});
        x.methodWkt.Build(std::move(e));
        e.clear();
        // Rows without an EPSG name are left out, since an empty name is an ordinary key in these
        // indexes and a lookup of "" would otherwise match a method.
        for (const SProjectionMethodRow& row : kMethods)
            if (*row.epsgName) e.push_back({row.epsgName, row.id});
        x.methodEpsg.Build(std::move(e));

        // Written in this order, then sorted: the empty names of rows 5 and 6
        // stand in the index, and a lookup of "" gives the first, row 5.
        x.datums.Build({
            {u"North American Datum 1927", 0},
            {u"D_North_American_1927", 0},
            {u"North American Datum 1983", 1},
            {u"D_North_American_1983", 1},
            {u"World Geodetic System 1984", 2},
            {u"D_WGS_1984", 2},
            {u"D_North_American_1983_Pelvims1", 3},
            {u"Old Hawaiian", 4},
            {u"D_Old_Hawaiian", 4},
            {u"", 5},
            {u"D_North_American_1927_BM3", 5},
            {u"", 6},
            {u"D_North_American_1983_BM3", 6},
            {u"D_North_American_1927_SPHERE", 32000},
            {u"D_North_American_1983_SPHERE", 32001},
            {u"D_WGS_1984_SPHERE", 32002},
        });

        // One pass fills all three lists. The False_Easting row adds "False_Easting" to wkt and
        // any, and "False easting" to epsg and any, each with id 0; Scale_Factor, having no EPSG
        // name, goes to wkt and any only.
        std::vector<CNameIndex::Entry> wkt, epsg, any;
        for (const SProjParamRow& row : kParams) {
            wkt.push_back({row.wktName, row.id});
            any.push_back({row.wktName, row.id});
            if (*row.epsgName) {
                epsg.push_back({row.epsgName, row.id});
                any.push_back({row.epsgName, row.id});
            }
        }
        x.paramWkt.Build(std::move(wkt));
        x.paramEpsg.Build(std::move(epsg));
        x.paramAny.Build(std::move(any));

        // As for the datums: "" gives the first row listed under it, 4.
        x.spheroids.Build({
            {u"Clarke 1866", 0},
            {u"Clarke_1866", 0},
            {u"GRS 1980", 1},
            {u"GRS_1980", 1},
            {u"GRS_1980_Pelvims1", 2},
            {u"WGS 84", 3},
            {u"WGS_1984", 3},
            {u"", 4},
            {u"Clarke_1866_BM3", 4},
            {u"", 5},
            {u"GRS_1980_BM3", 5},
            {u"GRS_1980_SPHERE", 32000},
        });
        // The old set goes only after the last Build has succeeded, and neither this line nor the
        // next can throw, so a repeated run replaces the set whole. On the first run the pointer
        // is null and the delete does nothing.
        delete g_indexes;
        g_indexes = built.release();
        return true;
    } catch (...) {
        return false;
    }
}

// Resetting the pointer makes later lookups miss and keeps a new BuildIndexes from deleting the
// same set twice.
void DropIndexes() {
    delete g_indexes;
    g_indexes = nullptr;
}

bool FindIn(CNameIndex CTableIndexes::*member, const WCHAR* name, LONG& value) {
    const CNameIndex* index = Index(member);
    return index && index->Find(name, value);
}

// A linear scan, because the parameter, datum and spheroid ids jump to 32000 and cannot serve as
// positions. An id without a row, negative ones included, gives null.
template <class Row>
const Row* FindById(const Row* rows, int count, LONG id) {
    for (int i = 0; i < count; ++i)
        if (rows[i].id == id) return &rows[i];
    return nullptr;
}

}  // namespace

// Only lookups by name depend on this step; the table getters and the finders by id read constant
// arrays and work without it.
QUILLON_STARTUP_STEP(coordSysTables, StartupStage::CoordinateSystems, "coordinate-system name indexes",
                     &BuildIndexes, &DropIndexes);

// The five getters return the first row of a static array without its length; callers bound their
// loops with the matching count constant.
const SPrimeMeridianRow* GetPrimeMeridianTable() { return kPrimeMeridians; }
const SProjectionMethodRow* GetProjectionMethodTable() { return kMethods; }
const SProjParamRow* GetProjParamTable() { return kParams; }
const SDatumRow* GetDatumTable() { return kDatums; }
const SSpheroidRow* GetSpheroidTable() { return kSpheroids; }

// Meridian indexes have no gaps, so after the range check the index is the position: 12 gives
// Oslo, while -1 and 13 give null.
const SPrimeMeridianRow* FindPrimeMeridianRow(LONG index) {
    return index >= 0 && index < kPrimeMeridianCount ? &kPrimeMeridians[index] : nullptr;
}
const SProjectionMethodRow* FindProjectionMethodRow(LONG id) { return FindById(kMethods, kProjectionMethodCount, id); }
const SProjParamRow* FindProjParamRow(LONG id) { return FindById(kParams, kProjParamCount, id); }
// Id 32001, for example, finds the ninth row, D_North_American_1983_SPHERE.
const SDatumRow* FindDatumRow(LONG id) { return FindById(kDatums, kDatumCount, id); }
const SSpheroidRow* FindSpheroidRow(LONG id) { return FindById(kSpheroids, kSpheroidCount, id); }

// The vector is built once, on the first call, and never changes afterwards, so the references
// handed out stay valid until the statics are destroyed. A number out of range gives a record with
// empty texts, which spares callers a null check.
const CDescriptionTexts& GetDescriptionTexts(int record) {
    static const std::vector<CDescriptionTexts> records = BuildDescriptionRecords();
    static const CDescriptionTexts none(u"");
    return record >= 0 && record < static_cast<int>(records.size()) ? records[static_cast<size_t>(record)] : none;
}

// Asks the WKT index first, then the EPSG one, so a WKT match wins. Working through a local leaves
// id untouched when both fail.
bool FindProjectionMethod(const WCHAR* name, LONG& id) {
    LONG v = 0;
    // A WKT value at or beyond the row count is treated as a miss and falls through to the EPSG
    // names; the present ids, 0 to 18, all pass.
    if (FindIn(&CTableIndexes::methodWkt, name, v) && v < kProjectionMethodCount) {
        id = v;
        return true;
    }
    if (!FindIn(&CTableIndexes::methodEpsg, name, v)) return false;
    id = v;
    return true;
}

// Accepts EPSG and WKT names alike. The result is an id for FindDatumRow, not a position:
// D_WGS_1984_SPHERE gives 32002.
bool FindDatumByName(const WCHAR* name, LONG& id) { return FindIn(&CTableIndexes::datums, name, id); }
bool FindSpheroidByName(const WCHAR* name, LONG& id) { return FindIn(&CTableIndexes::spheroids, name, id); }
// The result can go straight to FindPrimeMeridianRow.
bool FindPrimeMeridianByName(const WCHAR* name, LONG& index) { return FindIn(&CTableIndexes::primeMeridians, name, index); }

// The kind limits which spelling counts: "False easting" is listed for Epsg but not for Wkt, where
// the name is "False_Easting".
bool FindProjParamByName(const WCHAR* name, ParamNameKind kind, LONG& id) {
    switch (kind) {
    case ParamNameKind::Wkt: return FindIn(&CTableIndexes::paramWkt, name, id);
    case ParamNameKind::Epsg: return FindIn(&CTableIndexes::paramEpsg, name, id);
    // Any kind other than Wkt and Epsg searches both sets of names.
    default: return FindIn(&CTableIndexes::paramAny, name, id);
    }
}
