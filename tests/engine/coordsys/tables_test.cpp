// The coordinate-system tables, row for row, against an independent copy of
// their rows and against PROJ's EPSG database.
#include "engine/coordsys/systems/CsTables.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using std::u16string;

namespace {

// A null name becomes an empty string, so a table row with no name compares equal to an expected
// u"" whether it stores null or an empty text.
u16string S(const WCHAR* s) { return s ? u16string(s) : u16string(); }
u16string S(const CWideString& s) { return s.GetString(); }

}  // namespace

TEST(CsTablesTest, PrimeMeridians) {
    // EPSG code, name and longitude; the last column is PROJ's proj.db
    // (prime_meridian table: sexagesimal DMS, Paris in grads), converted to
    // decimal degrees by hand.
    struct Row {
        // Sizing the array by the table's own count makes a surplus expected row a compile error,
        // and the row's position serves as the expected index.
        const char16_t* name;
        LONG epsg;
        double longitude;
        // The minutes are divided by 60.0 because 27 / 60 in integers would be 0. For western
        // longitudes the minus sign stands outside the brackets, so minutes and seconds count in
        // the same direction as the degrees. Paris comes from grads: 2.5969213 * 0.9 gives
        // 2.33722917 degrees.
        double proj;
    } rows[kPrimeMeridianCount] = {
        {u"Greenwich", 8901, 0.0, 0.0},
        {u"Lisbon", 8902, -9.13190611111111, -(9 + 7 / 60.0 + 54.862 / 3600)},
        {u"Paris", 8903, 2.33722916666666, 2.5969213 * 0.9},
        {u"Bogota", 8904, -74.0809166666667, -(74 + 4 / 60.0 + 51.3 / 3600)},
        {u"Madrid", 8905, -3.68793888888888, -(3 + 41 / 60.0 + 14.55 / 3600)},
        {u"Rome", 8906, 12.4523333333333, 12 + 27 / 60.0 + 8.4 / 3600},
        {u"Bern", 8907, 7.43958333333333, 7 + 26 / 60.0 + 22.5 / 3600},
        {u"Jakarta", 8908, 106.807719444444, 106 + 48 / 60.0 + 27.79 / 3600},
        {u"Ferro", 8909, -17.6666666666666, -(17 + 40 / 60.0)},
        {u"Brussels", 8910, 4.367975, 4 + 22 / 60.0 + 4.71 / 3600},
        {u"Stockholm", 8911, 18.0582777777777, 18 + 3 / 60.0 + 29.8 / 3600},
        {u"Athens", 8912, 23.7163375, 23 + 42 / 60.0 + 58.815 / 3600},
        {u"Oslo", 8913, 10.7229166666666, 10 + 43 / 60.0 + 22.5 / 3600},
    };
    const SPrimeMeridianRow* t = GetPrimeMeridianTable();
    for (int i = 0; i < kPrimeMeridianCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(S(t[i].wktName), rows[i].name);
        EXPECT_EQ(S(t[i].epsgName), rows[i].name);
        EXPECT_EQ(t[i].epsgCode, rows[i].epsg);
        EXPECT_EQ(t[i].index, i);
        // Exact equality works because the table and this copy hold the same decimal figure. The
        // PROJ column is computed from its parts and needs a tolerance. Madrid's two values differ
        // by 2.03 seconds, or 5.64e-4 degrees, which just fits within 6e-4.
        EXPECT_EQ(t[i].longitude, rows[i].longitude);
        // Madrid is the one meridian that EPSG has moved since (-3 41 16.58
        // became -3 41 14.55); Paris is defined in grads, the table rounds it
        // at 1e-14 of a second.
        EXPECT_NEAR(t[i].longitude, rows[i].proj, i == 4 ? 6e-4 : 5e-9);
        // The prime meridian's index is also the number of its description record; the other
        // tables keep that number in a text field of the row.
        EXPECT_EQ(S(GetDescriptionTexts(i).Get(0)), rows[i].name);
        // Reset for each row, so that an index left from the previous row cannot pass for a
        // result.
        LONG index = -1;
        EXPECT_TRUE(FindPrimeMeridianByName(rows[i].name, index));
        EXPECT_EQ(index, i);
    }
    // The 13 rows have indices 0 to 12, so 13 is the first one past the end and must give null.
    EXPECT_EQ(FindPrimeMeridianRow(13), nullptr);
}

TEST(CsTablesTest, ProjectionMethods) {
    struct Row {
        const char16_t* wkt;
        const char16_t* epsg;
        LONG code;
        // In these rows 4 goes with an EPSG code, while rows without a code have 0 or 2.
        ULONG flags;
        const char16_t* text;  // with the resource library missing
    } rows[kProjectionMethodCount] = {
        {u"Lambert_Conic_Conformal_1SP", u"Lambert Conic Conformal (1SP)", 9801, 4, u"Lambert Conic Conformal"},
        {u"Lambert_Conic_Conformal_2SP", u"Lambert Conic Conformal (2SP)", 9802, 4, u"Lambert Conic Conformal"},
        {u"Lambert_Conformal_Conic", u"", 0, 0, u"Lambert Conic Conformal"},
        {u"Hotine_Oblique_Mercator_EPSG", u"Hotine Oblique Mercator", 9812, 4, u"Hotine Oblique Mercator"},
        {u"Hotine_Oblique_Mercator_Azimuth_Natural_Origin", u"", 0, 0, u"Hotine Oblique Mercator"},
        {u"Hotine_Oblique_Mercator_Azimuth_Center", u"", 0, 0, u"Hotine Oblique Mercator"},
        {u"Hotine_Oblique_Mercator", u"", 0, 2, u"Hotine Oblique Mercator"},
        {u"Transverse_Mercator_EPSG", u"Transverse Mercator", 9807, 4, u"Transverse Mercator"},
        {u"Transverse_Mercator", u"", 0, 0, u"Transverse Mercator"},
        {u"American_Polyconic", u"American Polyconic", 9818, 4, u"Polyconic"},
        {u"Polyconic", u"", 0, 0, u"Polyconic"},
        {u"Robinson", u"", 0, 0, u"Robinson"},
        {u"Albers_Equal_Area_EPSG", u"Albers Equal Area", 9822, 4, u"Albers Equal Area Conic"},
        {u"Albers", u"", 0, 0, u"Albers Equal Area Conic"},
        {u"Equidistant_Cylindrical_EPSG", u"Equidistant Cylindrical", 9823, 4, u"Equidistant Cylindrical"},
        {u"Equidistant_Cylindrical", u"", 0, 0, u"Equidistant Cylindrical"},
        {u"Geographic", u"", 0, 2, u"Geographic"},
        {u"Unknown", u"", 0, 2, u"Unknown"},
        {u"Rubber_Transformation", u"", 0, 0, u"Average Polyconic"},
    };
    const SProjectionMethodRow* t = GetProjectionMethodTable();
    for (int i = 0; i < kProjectionMethodCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(S(t[i].wktName), rows[i].wkt);
        EXPECT_EQ(S(t[i].epsgName), rows[i].epsg);
        EXPECT_EQ(t[i].epsgCode, rows[i].code);
        // A method's id is its position in the table, so inserting a row in the middle would shift
        // the ids of the rows after it.
        EXPECT_EQ(t[i].id, i);
        EXPECT_EQ(t[i].flags, rows[i].flags);
        // The text field is a record number rather than a string, and several methods may point at
        // the same record. Slot 0 of the record holds the text compared here.
        EXPECT_EQ(S(GetDescriptionTexts(t[i].text).Get(0)), rows[i].text);
        LONG id = -1;
        // Finding each row again by its WKT name also proves that no other row answers to that
        // name first.
        EXPECT_TRUE(FindProjectionMethod(rows[i].wkt, id));
        EXPECT_EQ(id, i);
    }
    // Shared descriptions are one record.
    EXPECT_EQ(t[0].text, t[2].text);
    // These lines compare record numbers, which the string checks in the loop cannot do: two
    // records with equal words would pass there. Both Albers rows use one record, and Robinson,
    // just before them, has its own.
    EXPECT_EQ(t[12].text, t[13].text);
    EXPECT_NE(t[11].text, t[12].text);

    // One lookup serves both spellings and ignores case. "albers" is the WKT name of row 13, while
    // "Albers Equal Area" is the EPSG name of row 12, so similar names can lead to different
    // methods.
    LONG id = -1;
    EXPECT_TRUE(FindProjectionMethod(u"albers", id));
    EXPECT_EQ(id, 13);
    EXPECT_TRUE(FindProjectionMethod(u"Albers Equal Area", id));
    EXPECT_EQ(id, 12);
    EXPECT_TRUE(FindProjectionMethod(u"TRANSVERSE MERCATOR", id));
    EXPECT_EQ(id, 7);
    // Part of a name is not enough, although several methods contain this word. The empty name is
    // a miss too, even though many rows have an empty EPSG name; the datum and spheroid lookups
    // behave differently, as NameLookups shows.
    EXPECT_FALSE(FindProjectionMethod(u"Mercator", id));
    EXPECT_FALSE(FindProjectionMethod(u"", id));

    // EPSG method names of PROJ's proj.db (conversion_method): two names
    // have changed since the table was written.
    struct Epsg {
        LONG code;
        const char16_t* proj;
    } epsg[] = {{9801, u"Lambert Conic Conformal (1SP)"}, {9802, u"Lambert Conic Conformal (2SP)"},
                {9807, u"Transverse Mercator"},           {9818, u"American Polyconic"},
                {9822, u"Albers Equal Area"},             {9812, u"Hotine Oblique Mercator (variant A)"},
                {9823, u"Equidistant Cylindrical (Spherical)"}};
    for (const Epsg& e : epsg) {
        for (int i = 0; i < kProjectionMethodCount; ++i) {
            if (t[i].epsgCode != e.code) continue;
            const u16string ours = S(t[i].epsgName);
            // PROJ's name is cut to the length of the table's name before comparing. "Hotine
            // Oblique Mercator (variant A)" therefore passes on its first 23 characters, while
            // names that have not changed are compared whole.
            EXPECT_EQ(u16string(e.proj).substr(0, ours.size()), ours) << e.code;
        }
    }
}

TEST(CsTablesTest, ProjectionParameters) {
    struct Row {
        const char16_t* wkt;
        const char16_t* epsg;  // also PROJ's proj.db name of the code
        LONG code;
        // Here the rows with an EPSG code have flags 3 or 4. Those without one have 0, except
        // Prime_Meridian with 2.
        ULONG flags;
        const char16_t* text;
    } rows[kProjParamCount] = {
        {u"False_Easting", u"False easting", 8806, 3, u"False Easting (Meters)"},
        {u"False_Northing", u"False northing", 8807, 3, u"False Northing (Meters)"},
        {u"Central_Meridian", u"", 0, 0, u"Central Meridian"},
        {u"Central_Parallel", u"", 0, 0, u"Central Parallel"},
        {u"Scale_Factor", u"", 0, 0, u"Scale Factor"},
        {u"Scale_Factor_At_Natural_Origin", u"Scale factor at natural origin", 8805, 4, u"Scale Factor"},
        {u"Scale_Factor_On_Initial_Line", u"Scale factor on initial line", 8815, 4, u"Scale Factor"},
        {u"Longitude_Of_Origin", u"", 0, 0, u"Longitude of Origin"},
        {u"Latitude_Of_Origin", u"", 0, 0, u"Latitude of Origin"},
        {u"Longitude_Of_Center", u"Longitude of projection centre", 8812, 3, u"Longitude of Projection Center"},
        {u"Latitude_Of_Center", u"Latitude of projection centre", 8811, 3, u"Latitude of Projection Center"},
        {u"Azimuth", u"Azimuth of initial line", 8813, 3, u"Azimuth of Initial Line"},
        {u"Standard_Parallel_1", u"", 0, 0, u"Standard Parallel 1"},
        {u"Standard_Parallel_2", u"", 0, 0, u"Standard Parallel 2"},
        {u"Standard_Parallel_1_EPSG", u"Latitude of 1st standard parallel", 8823, 4, u"Standard Parallel 1"},
        {u"Standard_Parallel_2_EPSG", u"Latitude of 2nd standard parallel", 8824, 4, u"Standard Parallel 2"},
        {u"Longitude_Of_Natural_Origin", u"Longitude of natural origin", 8802, 4, u"Longitude of Origin"},
        {u"Latitude_Of_Natural_Origin", u"Latitude of natural origin", 8801, 4, u"Latitude of Origin"},
        {u"Angle_From_Rectified_To_Skew_Grid", u"Angle from Rectified to Skew Grid", 8814, 4,
         u"Angle From Rectified to Skew Grid"},
        {u"Latitude_Of_False_Origin", u"Latitude of false origin", 8821, 4, u"Latitude of False Origin"},
        {u"Longitude_Of_False_Origin", u"Longitude of false origin", 8822, 4, u"Longitude of False Origin"},
        {u"Easting_At_False_Origin", u"Easting at false origin", 8826, 4, u"Easting at False Origin"},
        {u"Northing_At_False_Origin", u"Northing at false origin", 8827, 4, u"Northing at False Origin"},
        {u"Central_Meridian_1", u"", 0, 0, u"Central Meridian of First CS"},
        {u"Latitude_Origin_1", u"", 0, 0, u"Latitude Origin of First CS"},
        {u"False_Easting_1", u"", 0, 0, u"False Easting of First CS (Meters)"},
        {u"False_Northing_1", u"", 0, 0, u"False Northing of First CS (Meters)"},
        {u"Central_Meridian_2", u"", 0, 0, u"Central Meridian of Second CS"},
        {u"Latitude_Origin_2", u"", 0, 0, u"Latitude Origin of Second CS"},
        {u"False_Easting_2", u"", 0, 0, u"False Easting of Second CS (Meters)"},
        {u"False_Northing_2", u"", 0, 0, u"False Northing of Second CS (Meters)"},
        {u"Central_Meridian_3", u"", 0, 0, u"Central Meridian of Third CS"},
        {u"Latitude_Origin_3", u"", 0, 0, u"Latitude Origin of Third CS"},
        {u"False_Easting_3", u"", 0, 0, u"False Easting of Third CS (Meters)"},
        {u"False_Northing_3", u"", 0, 0, u"False Northing of Third CS (Meters)"},
        {u"Central_Meridian_4", u"", 0, 0, u"Central meridian of fourth CS"},
        {u"Latitude_Origin_4", u"", 0, 0, u"Latitude Origin of Fourth CS"},
        {u"False_Easting_4", u"", 0, 0, u"False Easting of Fourth CS (Meters)"},
        {u"False_Northing_4", u"", 0, 0, u"False northing of fourth CS (Meters)"},
        {u"Prime_Meridian", u"", 0, 2, u"Prime Meridian"},
    };
    const SProjParamRow* t = GetProjParamTable();
    for (int i = 0; i < kProjParamCount; ++i) {
        SCOPED_TRACE(i);
        // The ids match the positions for rows 0 to 38 only. The last row, Prime_Meridian, sits at
        // position 39 but has id 32000, so an id must go through FindProjParamRow and not be used
        // as an array index.
        const LONG id = i < 39 ? i : 32000;
        EXPECT_EQ(S(t[i].wktName), rows[i].wkt);
        EXPECT_EQ(S(t[i].epsgName), rows[i].epsg);
        EXPECT_EQ(t[i].epsgCode, rows[i].code);
        EXPECT_EQ(t[i].id, id);
        EXPECT_EQ(t[i].reserved, 0);
        EXPECT_EQ(t[i].flags, rows[i].flags);
        EXPECT_EQ(S(GetDescriptionTexts(t[i].text).Get(0)), rows[i].text);
        // Comparing addresses requires the lookup to return the table's own row and not a copy.
        EXPECT_EQ(FindProjParamRow(id), &t[i]);
        LONG found = -1;
        EXPECT_TRUE(FindProjParamByName(rows[i].wkt, ParamNameKind::Wkt, found));
        EXPECT_EQ(found, id);
        // The EPSG lookup must succeed exactly for the rows that have a code. The others pass an
        // empty name here, so this also checks that an empty name finds nothing.
        EXPECT_EQ(FindProjParamByName(rows[i].epsg, ParamNameKind::Epsg, found), rows[i].code != 0);
    }
    LONG found = -1;
    // The spelling with a space is the EPSG name. The kind Any accepts it, whereas Wkt looks only
    // for "False_Easting", and the underscore makes that a different name.
    EXPECT_TRUE(FindProjParamByName(u"false easting", ParamNameKind::Any, found));
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(FindProjParamByName(u"false easting", ParamNameKind::Wkt, found));
    // 39 is a valid position but not a valid id, and 32001 is one past the highest id.
    EXPECT_EQ(FindProjParamRow(39), nullptr);
    EXPECT_EQ(FindProjParamRow(32001), nullptr);
}

TEST(CsTablesTest, DatumsAndSpheroids) {
    struct DatumRow {
        // Datum ids run from 0 to 6 and then from 32000 to 32002, so they are written out instead
        // of being taken from the position.
        LONG id;
        const char16_t* epsg;
        const char16_t* wkt;
        LONG code;  // also PROJ's proj.db geodetic_datum code for the EPSG name
        // This is the id of a row in the spheroid table below, not an EPSG code. The order differs
        // between the tables: datum 2 (WGS 84) uses spheroid 3, and datum 3 uses spheroid 2. The
        // three SPHERE datums all share spheroid 32000.
        LONG spheroid;
        const char16_t* text1;
        const char16_t* text2;
    } datums[kDatumCount] = {
        {0, u"North American Datum 1927", u"D_North_American_1927", 6267, 0, u"North American Datum 1927", u"NAD27"},
        {1, u"North American Datum 1983", u"D_North_American_1983", 6269, 1, u"North American Datum 1983", u"NAD83"},
        {2, u"World Geodetic System 1984", u"D_WGS_1984", 6326, 3, u"World Geodetic System 1984", u"WGS84"},
        {3, u"", u"D_North_American_1983_Pelvims1", 0, 2, u"North American Datum 1983", u"NAD83"},
        {4, u"Old Hawaiian", u"D_Old_Hawaiian", 6135, 0, u"Old Hawaiian", u"Old Hawaiian"},
        {5, u"", u"D_North_American_1927_BM3", 0, 4, u"North American Datum 1927", u"NAD27"},
        {6, u"", u"D_North_American_1983_BM3", 0, 5, u"North American Datum 1983", u"NAD83"},
        {32000, u"", u"D_North_American_1927_SPHERE", 0, 32000, u"North American Datum 1927", u"NAD27"},
        {32001, u"", u"D_North_American_1983_SPHERE", 0, 32000, u"North American Datum 1983", u"NAD83"},
        {32002, u"", u"D_WGS_1984_SPHERE", 0, 32000, u"World Geodetic System 1984", u"WGS84"},
    };
    const SDatumRow* d = GetDatumTable();
    for (int i = 0; i < kDatumCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i].id, datums[i].id);
        EXPECT_EQ(S(d[i].epsgName), datums[i].epsg);
        EXPECT_EQ(S(d[i].wktName), datums[i].wkt);
        EXPECT_EQ(d[i].epsgCode, datums[i].code);
        EXPECT_EQ(d[i].spheroidId, datums[i].spheroid);
        EXPECT_EQ(S(GetDescriptionTexts(d[i].text).Get(0)), datums[i].text1);
        // Slot 1 holds the second text, a short form such as NAD27 where there is one; Old
        // Hawaiian repeats its full name.
        EXPECT_EQ(S(GetDescriptionTexts(d[i].text).Get(1)), datums[i].text2);
        LONG id = -1;
        EXPECT_TRUE(FindDatumByName(datums[i].wkt, id));
        EXPECT_EQ(id, datums[i].id);
    }
    // Rows 3 and 32000-32002 share their description with rows 1 and 0-2;
    // rows 5 and 6 have their own.
    EXPECT_EQ(d[3].text, d[1].text);
    // Index 7 is a position; the row there has id 32000.
    EXPECT_EQ(d[7].text, d[0].text);
    // Rows 5 and 0 show the same words, so the text checks above cannot tell their records apart;
    // only the record numbers differ.
    EXPECT_NE(d[5].text, d[0].text);
    EXPECT_NE(d[6].text, d[1].text);

    struct SpheroidRow {
        LONG id;
        double axis;
        // Written as the inverse because that is the usual published figure, while the table
        // stores the flattening itself.
        double inverseFlattening;  // 0: a sphere
        const char16_t* epsg;
        const char16_t* wkt;
        LONG code;
        const char16_t* text1;
        // PROJ's proj.db ellipsoid table (Clarke 1866: from its semi-minor
        // axis 6356583.8); 0 where EPSG has no such ellipsoid.
        double projInverseFlattening;
    } spheroids[kSpheroidCount] = {
        {0, 6378206.4, 294.9786982, u"Clarke 1866", u"Clarke_1866", 7008, u"Clarke 1866",
         6378206.4 / (6378206.4 - 6356583.8)},
        {1, 6378137.0, 298.257222101, u"GRS 1980", u"GRS_1980", 7019, u"Geodetic Reference System 1980", 298.257222101},
        {2, 6378260.2421499, 298.2572201434, u"", u"GRS_1980_Pelvims1", 0, u"Geodetic Reference System Pelvin IMS 1.0", 0},
        {3, 6378137.0, 298.257223563, u"WGS 84", u"WGS_1984", 7030, u"World Geodetic System 1984", 298.257223563},
        {4, 6378274.642304, 294.9786982, u"", u"Clarke_1866_BM3", 0, u"Clarke 1866", 0},
        {5, 6378205.2415615, 298.257222101, u"", u"GRS_1980_BM3", 0, u"Geodetic Reference System 1980", 0},
        {32000, 6378137.0, 0, u"", u"GRS_1980_SPHERE", 0, u"GRS 1980 Sphere", 0},
    };
    const SSpheroidRow* s = GetSpheroidTable();
    for (int i = 0; i < kSpheroidCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].id, spheroids[i].id);
        EXPECT_EQ(s[i].semiMajorAxis, spheroids[i].axis);
        // The sphere needs its own branch, since 1.0 / 0 would give infinity where the table holds
        // 0. For the others the equality can be exact because the expected side performs the same
        // division on the same figure.
        EXPECT_EQ(s[i].flattening, spheroids[i].inverseFlattening == 0 ? 0.0 : 1.0 / spheroids[i].inverseFlattening);
        // Zero marks a spheroid without an EPSG counterpart, which has nothing to compare with.
        // For Clarke 1866 the reference is a / (a - b): 6378206.4 / 21622.6 gives about
        // 294.9786982.
        if (spheroids[i].projInverseFlattening != 0) {
            EXPECT_NEAR(1.0 / s[i].flattening, spheroids[i].projInverseFlattening, 1e-7);
        }
        EXPECT_EQ(S(s[i].epsgName), spheroids[i].epsg);
        EXPECT_EQ(S(s[i].wktName), spheroids[i].wkt);
        EXPECT_EQ(s[i].epsgCode, spheroids[i].code);
        EXPECT_EQ(S(GetDescriptionTexts(s[i].text).Get(0)), spheroids[i].text1);
        LONG id = -1;
        EXPECT_TRUE(FindSpheroidByName(spheroids[i].wkt, id));
        EXPECT_EQ(id, spheroids[i].id);
    }
}

TEST(CsTablesTest, NameLookups) {
    // An empty name is a hit here, so a caller that must reject a missing name has to test for it
    // first. The answer does not follow the table's order: the first datum with an empty EPSG name
    // is id 3, yet 5 is expected, and among the spheroids it is id 2, yet 4 is expected. A change
    // to how the lookup lists its rows can alter these two results.
    struct Case {
        const char16_t* name;
        bool datum;
        bool found;
        LONG id;
    } cases[] = {
        {u"d_wgs_1984", true, true, 2},
        {u"D_WGS_1984_SPHERE", true, true, 32002},
        {u"WORLD GEODETIC SYSTEM 1984", true, true, 2},
        {u"Old Hawaiian", true, true, 4},
        {u"D_Unknown", true, false, 0},
        // The empty name: one fixed answer, the first row listed under it.
        {u"", true, true, 5},
        {u"WGS 84", false, true, 3},
        {u"WGS_1984", false, true, 3},
        {u"grs_1980_sphere", false, true, 32000},
        {u"", false, true, 4},
        {u"Bessel_1841", false, false, 0},
    };
    for (const Case& c : cases) {
        LONG id = -1;
        const bool found = c.datum ? FindDatumByName(c.name, id) : FindSpheroidByName(c.name, id);
        // The message shows the length of the name because a UTF-16 string cannot be written to a
        // standard narrow stream.
        EXPECT_EQ(found, c.found) << S(c.name).size();
        // After a miss only the return value counts; nothing is required of id.
        if (c.found) {
            EXPECT_EQ(id, c.id);
        }
    }
}

TEST(CsTablesTest, DescriptionRecordsFromMissingResources) {
    // No resource library named Tavrin is installed: every text is empty.
    const CDescriptionTexts texts = CDescriptionTexts::FromResources(133, 134, 0, 145);
    // Four resource numbers fill slots 0 to 3, and a number whose text cannot be loaded leaves its
    // slot empty instead of failing.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(texts.Get(i).IsEmpty()) << i;
    // Slot 4 lies past the last one and must read as empty too.
    EXPECT_TRUE(texts.Get(4).IsEmpty());
    const CDescriptionTexts withFallback = CDescriptionTexts::FromResource(145, u"Robinson");
    // With a fallback given, slot 0 takes that text when the resource is missing, and the
    // remaining slots stay empty. The description texts expected in the table tests above likewise
    // assume that the library is absent.
    EXPECT_EQ(S(withFallback.Get(0)), u"Robinson");
    EXPECT_TRUE(withFallback.Get(1).IsEmpty());
}

TEST(CsTablesTest, ClassRecordMakesOneInstance) {
    // Static locals can be used in the lambda without a capture, so it can still convert to a
    // plain function pointer.
    static int made = 0;
    static int value = 7;
    CClassRecord<int> record([]() -> int* {
        ++made;
        return &value;
    });
    EXPECT_EQ(record.Instance(), &value);
    EXPECT_EQ(record.Instance(), &value);
    // The maker returns the same address however often it runs, so the two pointer checks would
    // pass even if it ran twice. Only the counter proves that the second call reused the stored
    // instance.
    EXPECT_EQ(made, 1);
}
