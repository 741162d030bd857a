/*
 * Drives the spatial reference factory and the geometry classes through their COM interfaces. The
 * fixture registers the classes and creates one factory. Its helpers then turn projection text
 * into a reference, turn a reference back into text, and compare two references through
 * IHostClone. The first two tests cover parsing, export, equality, units and refused input. The
 * last attaches references to points, an envelope and a polyline, projects them, and compares the
 * coordinates with fixed figures.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/detail/host.h"

namespace {

// Projection files of other public test data sets (r-cran-spdata world,
// r-cran-sf nc, python3-geopandas nybb), byte for byte.
const char kWgs84[] = R"prj(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])prj";
const char kNad27[] = R"prj(GEOGCS["GCS_North_American_1927",DATUM["D_North_American_1927",SPHEROID["Clarke_1866",6378206.4,294.9786982]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])prj";
// The linear unit is the US survey foot, so projected coordinates are feet and the unit factor is
// 0.3048006096012192 metres.
const char kNyFeet[] = R"prj(PROJCS["NAD_1983_StatePlane_New_York_Long_Island_FIPS_3104_Feet",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",984250.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-74.0],PARAMETER["Standard_Parallel_1",40.66666666666666],PARAMETER["Standard_Parallel_2",41.03333333333333],PARAMETER["Latitude_Of_Origin",40.16666666666666],UNIT["Foot_US",0.3048006096012192]])prj";

// Binary mode keeps line ends as stored, which the exact text comparisons need. A file that cannot
// be opened gives an empty string, not an error, so callers that depend on the content check for
// that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kLambertPath = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads.prj";

class SpatialReferenceTest : public ::testing::Test {
protected:
    // Registration has to come first, because CreateInstance finds the factory by its class
    // identifier.
    void SetUp() override {
        host::RegisterGeometryClasses();
        ASSERT_EQ(factory_.CreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, 7), S_OK);
    }

    // The count read must equal the full length in UTF-16 units, so a parser that stops early
    // fails here. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    _com_ptr_t<IHostSpatialReference> FromText(const std::string& text) {
        const std::u16string wide = win32::detail::Utf16FromUtf8(text);
        BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        _com_ptr_t<IHostSpatialReference> r;
        LONG read = 0;
        EXPECT_EQ(factory_->CreateFromText(b, &r, &read), S_OK);
        EXPECT_EQ(read, static_cast<LONG>(wide.size()));
        SysFreeString(b);
        return r;
    }

    // The reported size counts UTF-16 units including the terminating null: a text of 3 units
    // reports 4, fills a buffer of 4 and is cut back to 3. Size 0 means there is no text, and the
    // buffer call is skipped.
    static std::u16string Export(IHostSpatialReference* r) {
        _com_ptr_t<IHostSpatialReferenceExport> e(r);
        LONG size = 0;
        EXPECT_EQ(e->GetExportSize(&size), S_OK);
        std::u16string text(size > 0 ? size : 0, u'\0');
        if (size > 0) {
            EXPECT_EQ(e->ExportToBuffer(&size, text.data()), S_OK);
            text.resize(size - 1);
        }
        return text;
    }

    // Both sides are queried for IHostClone, where IsEqual lives. Starting eq at 0 makes a call
    // that sets nothing read as unequal.
    static bool Equal(IHostSpatialReference* a, IHostSpatialReference* b) {
        VARIANT_BOOL eq = 0;
        EXPECT_EQ(_com_ptr_t<IHostClone>(a)->IsEqual(_com_ptr_t<IHostClone>(b), &eq), S_OK);
        return eq == VARIANT_TRUE;
    }

    _com_ptr_t<IHostSpatialReferenceFactory> factory_;
};

TEST_F(SpatialReferenceTest, EveryProjectionFileRoundTripsAndComparesBySystem) {
    const std::string lambert = ReadFile(kLambertPath);
    ASSERT_FALSE(lambert.empty());
    const std::string texts[] = {lambert, kWgs84, kNad27, kNyFeet};
    for (std::size_t i = 0; i < 4; ++i) {
        auto a = FromText(texts[i]);
        ASSERT_TRUE(a) << i;
        EXPECT_EQ(Export(a), win32::detail::Utf16FromUtf8(texts[i])) << i;
        // The second reference is parsed afresh, so equality on the diagonal comes from content
        // and not from being the same object. Running both indexes over all four texts also checks
        // each pair in both orders.
        for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(Equal(a, FromText(texts[j])), i == j) << i << " " << j;
        EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(a));
    }
    // The same system in the other dialect of the text.
    auto ogc = FromText(R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])");
    // Names and number spelling differ (WGS 84 against GCS_WGS_1984, 6378137 against 6378137.0),
    // so a plain text comparison would fail here.
    EXPECT_TRUE(Equal(ogc, FromText(kWgs84)));

    // Every projection file of the base map, read from its file.
    for (const char* name : {"roads", "popplaces", "boundaries", "boundaries_l", "ontdrainage", "qcdrainage"}) {
        const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/" + name + ".prj";
        const std::u16string wide = win32::detail::Utf16FromUtf8(path);
        BSTR b = SysAllocString(wide.c_str());
        _com_ptr_t<IHostSpatialReference> r;
        ASSERT_EQ(factory_->CreateFromFile(b, &r), S_OK) << name;
        SysFreeString(b);
        EXPECT_EQ(Export(r), win32::detail::Utf16FromUtf8(ReadFile(path))) << name;
        double unit = 0;
        r->GetUnitFactor(&unit);
        // These files are in metres, so the factor is exactly 1 and needs no tolerance.
        EXPECT_EQ(unit, 1.0);
    }
    double feet = 0;
    FromText(kNyFeet)->GetUnitFactor(&feet);
    EXPECT_DOUBLE_EQ(feet, 0.3048006096012192);
}

TEST_F(SpatialReferenceTest, BadTextAndTheUnknownReference) {
    BSTR junk = SysAllocString(u"PROJCS[nonsense");
    _com_ptr_t<IHostSpatialReference> r;
    // The count pointer may be null. On refusal the out pointer stays empty.
    EXPECT_EQ(factory_->CreateFromText(junk, &r, nullptr), E_INVALIDARG);
    EXPECT_FALSE(r);
    SysFreeString(junk);
    BSTR missing = SysAllocString(u"\\no\\such\\file.prj");
    // This is the HRESULT form of the Win32 error 2, file not found. The cast is needed because
    // the literal is unsigned while HRESULT is signed.
    EXPECT_EQ(factory_->CreateFromFile(missing, &r), static_cast<HRESULT>(0x80070002));
    SysFreeString(missing);

    ASSERT_EQ(factory_->CreateUnknown(&r), S_OK);
    EXPECT_TRUE(_com_ptr_t<IHostUnknownCoordinateSystem>(r));
    // Takes the size 0 path of Export.
    EXPECT_EQ(Export(r), u"");
    _com_ptr_t<IHostSpatialReference> other;
    factory_->CreateUnknown(&other);
    EXPECT_TRUE(Equal(r, other));
    EXPECT_FALSE(Equal(r, FromText(kWgs84)));
}

// Figures from cs2cs (PROJ 9.1) with the same projection texts.
TEST_F(SpatialReferenceTest, PointsAndEnvelopesMatchCs2cs) {
    const std::string lambert = ReadFile(kLambertPath);
    // x and y are in the source system, ex and ey in the target. The tolerance follows the
    // target's unit: 1e-6 for metres or feet, 1e-11 for degrees.
    struct Case {
        const char* from;
        std::string to;
        double x, y, ex, ey, tol;
    } cases[] = {
        {kWgs84, lambert, -75.6972, 45.4215, 1510614.978201613, -169810.950384545, 1e-6},
        {kWgs84, lambert, -73.5673, 45.5017, 1668280.958407037, -107991.689117302, 1e-6},
        {kWgs84, lambert, -73.9857, 40.7484, 1812886.516834421, -631958.257583676, 1e-6},
        {kNad27, kWgs84, -79.0, 35.5, -78.999750063548, 35.500096187115, 1e-11},
        {kWgs84, kNyFeet, -73.9857, 40.7484, 988212.237182985, 211939.278568309, 1e-6},
        {kWgs84, kNyFeet, -74.0445, 40.6892, 971909.004806022, 190373.715115973, 1e-6},
    };
    host::RegisterGeometryClasses();
    for (const Case& c : cases) {
        _com_ptr_t<IHostPoint> p;
        ASSERT_EQ(p.CreateInstance(CLSID_Point), S_OK);
        p->PutCoords(c.x, c.y);
        // Without a source reference the point would count as unknown and Project would leave it
        // in place.
        p->PutSpatialReference(FromText(c.from));
        auto to = FromText(c.to);
        ASSERT_EQ(p->Project(to), S_OK);
        double x, y;
        p->QueryCoords(&x, &y);
        EXPECT_NEAR(x, c.ex, c.tol);
        EXPECT_NEAR(y, c.ey, c.tol);
        // Project must also replace the point's own reference, or a second projection would start
        // from the wrong system.
        _com_ptr_t<IHostSpatialReference> now;
        p->GetSpatialReference(&now);
        EXPECT_TRUE(Equal(now, to));
    }

    // A NAD27 box: its corners are its extremes in WGS 84.
    _com_ptr_t<IHostEnvelope> env;
    ASSERT_EQ(env.CreateInstance(CLSID_Envelope), S_OK);
    // The order is xmin, ymin, xmax, ymax.
    env->PutCoords(-79.0, 35.5, -76.5, 36.2);
    env->PutSpatialReference(FromText(kNad27));
    ASSERT_EQ(env->Project(FromText(kWgs84)), S_OK);
    double a, b, c, d;
    env->QueryCoords(&a, &b, &c, &d);
    EXPECT_NEAR(a, -78.999750063548, 1e-11);
    // The corner (-79, 35.5) alone maps to y 35.500096187115, as in the table above. The lower
    // value here comes from another corner, so projecting only two opposite corners would give the
    // wrong box.
    EXPECT_NEAR(b, 35.500090219836, 1e-11);
    EXPECT_NEAR(c, -76.499671180965, 1e-11);
    EXPECT_NEAR(d, 36.200082388335, 1e-11);

    // A polyline keeps its type; the unknown reference on either side moves nothing.
    _com_ptr_t<IHostPointCollection> line;
    ASSERT_EQ(line.CreateInstance(CLSID_Polyline), S_OK);
    for (double x : {-75.6972, -73.5673}) {
        _com_ptr_t<IHostPoint> p;
        p.CreateInstance(CLSID_Point);
        p->PutCoords(x, 45.4215);
        line->AddPoint(p, nullptr, nullptr);
    }
    // Another interface of the same polyline: what is projected through g is read back through
    // line.
    _com_ptr_t<IHostGeometry> g(line);
    _com_ptr_t<IHostSpatialReference> unknown;
    factory_->CreateUnknown(&unknown);
    ASSERT_EQ(g->Project(FromText(lambert)), S_OK);  // from the unknown: no move
    _com_ptr_t<IHostPoint> first;
    line->GetPoint(0, &first);
    double fx = 0;
    first->GetX(&fx);
    EXPECT_EQ(fx, -75.6972);
    // Setting the reference only labels the coordinates. The next projection gives the right
    // metres only if they are still the untouched degrees.
    g->PutSpatialReference(FromText(kWgs84));
    ASSERT_EQ(g->Project(FromText(lambert)), S_OK);
    // Fetched again after each projection, so the check does not depend on an earlier point
    // following the line.
    line->GetPoint(0, &first);
    first->GetX(&fx);
    EXPECT_NEAR(fx, 1510614.978201613, 1e-6);
    LONG type = 0;
    g->GetGeometryType(&type);
    EXPECT_EQ(type, host::kPolyline);
    ASSERT_EQ(g->Project(unknown), S_OK);
    line->GetPoint(0, &first);
    first->GetX(&fx);
    EXPECT_NEAR(fx, 1510614.978201613, 1e-6);
}

}  // namespace
