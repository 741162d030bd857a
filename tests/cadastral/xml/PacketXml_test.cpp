/*
 * Writes jobs as packet XML and reads packets back, checking written bytes, stored values and the
 * wording of refusals. Packet() writes with the spatial reference held in owner.reference. Read()
 * resets the job and replaces that reference with the one found in the packet, or with none, so a
 * test must call Project() before it writes again after reading a packet without one. The round
 * trips also pass through the text job reader and writer, and later tests append packets and use
 * files and streams.
 */
#include "cadastral/xml/PacketXml.h"
#include "cadastral/xml/PacketInput.h"

#include <gtest/gtest.h>

#include <string>

#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "cadastral/textjob/Units.h"
#include "platform/com/stream.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

class PacketXmlTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ResetJobToDefaults(&job);
    }
    // The packet of the job, with the owner's spatial reference.
    std::string Packet() {
        std::string bytes;
        std::u16string error;
        // EXPECT and not ASSERT, because ASSERT returns from the function without a value and does
        // not compile in one that returns a string.
        EXPECT_EQ(PacketXmlBytes(&job, owner.reference.GetInterfacePtr(), bytes, &error), S_OK)
            << std::string(error.begin(), error.end());
        return bytes;
    }
    // Opens a packet as the packet object does: a reset job first.
    HRESULT Read(const std::string& bytes, std::u16string* error = nullptr) {
        ResetJobToDefaults(&job);
        std::u16string e;
        IUnknown* reference = nullptr;
        const HRESULT hr = ReadPacketXmlBytes(&job, bytes, u"in.xml", &reference, e);
        // Cleared first, so that a packet without a spatial reference does not leave the one of an
        // earlier read in place.
        owner.reference = nullptr;
        if (reference) {
            owner.reference = _com_ptr_t<IHostSpatialReference>(reference);
            // The reader hands out a reference that the caller owns. The smart pointer above took
            // a count of its own, so this one is given back.
            reference->Release();
        }
        // Copied on success too, so a test can check that a good read leaves no message.
        if (error) *error = e;
        return hr;
    }
    int OpenText(const std::string& name) {
        std::u16string wkt;
        // The projection has to be set before the job is opened, as the next Packet() writes with
        // it.
        if (ReadJobProjection(&job, dir.Win(name), wkt) > 0) Project(std::string(wkt.begin(), wkt.end()));
        TextJobReport report;
        return OpenTextJob(&job, dir.Win(name), 0, &report);
    }
    // A minimal packet with these points.
    static std::string WithPoints(const std::string& points, const std::string& more = "") {
        // The units element is needed, since a packet without one is refused. What is passed in
        // more follows the points, so its plans and control points can refer to them.
        return "<?xml version='1.0'?>\n<morv:TovelPacketData xmlns:morv=\"urn:x\"><units><distanceUnits>Meter"
               "</distanceUnits></units><points>" +
               points + "</points>" + more + "</morv:TovelPacketData>";
    }
    // Cuts each unit to one byte, so it serves only for texts in plain ASCII.
    static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
    // The packet without its closure values (a text job keeps none) and the
    // points' layers (a packet's points come without one, and the text job
    // reader gives such points the default layer).
    static std::string Comparable(const std::string& x) {
        std::string out;
        std::size_t at = 0;
        while (at < x.size()) {
            std::size_t end = x.find('\n', at);
            // A last line without a line feed runs to the end of the text, which also ends the
            // loop.
            end = end == std::string::npos ? x.size() : end + 1;
            const std::string line = x.substr(at, end - at);
            // The open "<misclose" takes out both the distance and the ratio of a closure.
            if (line.find("<misclose") == std::string::npos && line.find("\t\t\t<layer>") == std::string::npos)
                out.append(x, at, end - at);
            at = end;
        }
        return out;
    }
    // Two long texts: the first line where they part.
    static std::string FirstDifference(const std::string& a, const std::string& b) {
        std::size_t i = 0, line = 1, start = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) {
            if (a[i] == '\n') ++line, start = i + 1;
            ++i;
        }
        if (i == a.size() && i == b.size()) return {};
        // One start serves both texts, because they are the same up to i. For the same reason it
        // is never past the end of either, and substr cannot throw.
        return "line " + std::to_string(line) + ": <" + a.substr(start, 120) + "> vs <" + b.substr(start, 120) + ">";
    }

    testsupport::TempDir dir{"cadastral-xml"};
};

TEST_F(PacketXmlTest, GeneratedJobsRoundTripThroughThePacket) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 3 + seed;
        o.linePointsLast = true;  // the packet holds line points after the lines
        JobGenerator g(o);
        dir.Write("in.acs", g.Generate());
        ASSERT_EQ(OpenText("in.acs"), 0) << seed;
        // Once through the packet: the job then holds only what a packet
        // carries both ways (points keep no layer of their own).
        ASSERT_EQ(Read(Packet()), S_OK) << seed;
        const std::string first = Packet();
        ASSERT_FALSE(first.empty());
        // This text is written from the job that gave the packet in first, so both describe the
        // same state and can each be compared after a further trip.
        ASSERT_EQ(SaveTextJob(&job, dir.Win("mid.acs"), 0, nullptr), 0);
        const std::string viaText = dir.Read("mid.acs");
        // xml -> acs -> xml gives the same bytes.
        ResetJobToDefaults(&job);
        ASSERT_EQ(OpenText("mid.acs"), 0);
        // A text job keeps no closure records (nor, for bearing plans, the
        // backsight bearing that a figure sets): each parcel's figure is
        // computed as the packet reader computes it, and the closure values
        // are left out of the comparison.
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) ComputePlanFigure(&job, p, Vec2{0.0, 0.0});
        EXPECT_EQ(FirstDifference(Comparable(Packet()), Comparable(first)), "") << "seed " << seed;
        // acs -> xml -> acs gives the same file.
        ASSERT_EQ(Read(Packet()), S_OK);
        ASSERT_EQ(SaveTextJob(&job, dir.Win("again.acs"), 0, nullptr), 0);
        EXPECT_EQ(FirstDifference(dir.Read("again.acs"), viaText), "") << "seed " << seed;
        // The comparisons above only show that the forms agree with each other. A value changed in
        // the first pass would be the same in all of them, so the coordinates are also held
        // against the generator.
        for (const GeneratedPoint& p : g.Points()) {
            PointRecord* r = GetPoint(&job, p.number);
            ASSERT_NE(r, nullptr);
            EXPECT_NEAR(r->x, p.x, 1e-6);
            EXPECT_NEAR(r->y, p.y, 1e-6);
        }
    }
}


// A hand-made job, written as the element tables and whitespace rules say.
TEST_F(PacketXmlTest, GoldenPacket) {
    Project("PROJCS[\"GDA94 / MGA zone 56\",GEOGCS[\"GDA94\",DATUM[\"Geocentric_Datum_of_Australia_1994\","
            "SPHEROID[\"GRS 1980\",6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
            "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",153],"
            "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",10000000],"
            "UNIT[\"metre\",1]]");
    job.adjustmentOptions()->Dist_Test = 0.0;  // a tolerance of 0 is not written
    // The default classes are removed so that the expected text needs just one accuracy element.
    FreeAccuracyClasses(&job);
    AccuracyClass c;
    InitAccuracyClass(c);
    c.category = 1;
    c.flags = accuracyflag::kDefault;
    c.bearingSD = 5.0;
    c.distanceSD = 0.01;
    c.ppm = 10.0;
    c.description = DupText(u"Class one");
    ASSERT_NE(AddAccuracyClass(&job, c), nullptr);
    // The job keeps its own copy of the class, so the text made here is still the test's to free.
    FreeText(c.description);

    // A plan without parcels must still be written, with an empty parcels element. AppendPlan
    // hands the record over to the job, so it is not deleted here.
    PlanRecord* empty = new PlanRecord;
    InitPlanRecord(*empty);
    empty->name = DupText(u"DP 1");
    // Stored day first and written year first, as 2005-12-25.
    empty->surveyDate = DupText(u"25-12-2005");
    AppendPlan(&job, empty);
    PlanRecord* plan = new PlanRecord;
    InitPlanRecord(*plan);
    plan->name = DupText(u"DP 2");
    // A grid factor of 1 changes nothing and leaves no element in the expected text.
    plan->combinedGridFactor = 1.0;
    // A plan or point is written with a locked element only when it is not locked, whereas the
    // parcel below has its element written as true.
    plan->flags &= ~planflag::kLocked;
    AppendPlan(&job, plan);
    ParcelRecord parcel;
    parcel.name = DupText(u"1");
    // The store makes its own record with its own name, so the local name is freed right after.
    ParcelRecord* p = StoreParcelCopy(parcel);
    FreeText(parcel.name);
    ASSERT_NE(p, nullptr);
    p->plan = plan;
    AppendParcel(&job, p);
    LineRecord line;
    line.from = 3;
    line.to = 1;
    // Held in radians and written in degrees, here 90.000000.
    line.bearing = kPi / 2;
    line.distance = -0.00001;  // rounds to zero: no sign
    line.category = 0;
    ASSERT_NE(AppendLineCopy(p, line), nullptr);
    SetMiscloseFreer(FreeMiscloseRecords);  // the parcel is freed with its record
    p->misclose = new MiscloseRecord;
    // The plain quotient would be 40 / 0.0005 = 80000, but the writer gives this record a ratio of
    // 100000 and also stores it.
    p->misclose->distance = 0.0005;
    p->misclose->perimeter = 40.0;

    // Put in before point 1, to show that the packet lists points by number and not in the order
    // they were added. The pointer is used again after the second Put, so a record must not move
    // when another is added. No height is given, so point 3 has no z element.
    PointRecord* a = Put(3, 300.0, 30.0);
    Put(1, 100.0, 10.0, 1.5);
    a->legalStartDate = DupText(u"05-11-2003");
    a->flags &= ~pointflag::kLocked;

    const std::string sr = [&] {
        _com_ptr_t<IHostSpatialReferenceExport> x(owner.reference);
        LONG n = 0;
        // With a null buffer the call only gives the length needed. That length counts the closing
        // null, which the resize below takes off again.
        x->ExportToBuffer(&n, nullptr);
        std::u16string t(n, u'\0');
        x->ExportToBuffer(&n, t.data());
        t.resize(n - 1);
        return Narrow(t);
    }();
    // The text is compared byte for byte, so the tabs, the blank line before the end of the points
    // and the elements without content are all part of the form. The unit and category names come
    // from the tables, so the test follows them if they change.
    const std::string expected =
        "<?xml version='1.0'?>\n"
        "<morv:TovelPacketData xmlns:morv=\"urn:quillon:cadastral-packet:1.0\">"
        "\n\t<units>"
        "\n\t\t<distanceUnits>Meter</distanceUnits>"
        "\n\t\t<areaUnits>Square meter</areaUnits>"
        "\n\t\t<angleUnits>Degree</angleUnits>"
        "\n\t\t<directionUnits>Degree</directionUnits>"
        "\n\t\t<directionFormat>north azimuth</directionFormat>"
        "\n\t</units>"
        "\n\t<jobParameters>"
        "\n\t\t<version>1.0</version>"
        "\n\t\t<voskSpatialReference>" + sr + "</voskSpatialReference>"
        "\n\t\t<angleTolerance>1.666667</angleTolerance>"
        "\n\t\t<linePointTolerance>0.200</linePointTolerance>"
        "\n\t\t<straightLineTolerance>0.100</straightLineTolerance>"
        "\n\t\t<forceLinePointTolerance>0.100</forceLinePointTolerance>"
        "\n\t\t<closePointTolerance>0.200</closePointTolerance>"
        "\n\t</jobParameters>"
        "\n\t<accuracies>"
        "\n\t\t<accuracy>"
        "\n\t\t\t<category>1</category>"
        "\n\t\t\t<default>true</default>"
        "\n\t\t\t<brgSD>5.000000</brgSD>"
        "\n\t\t\t<distSD>0.010000</distSD>"
        "\n\t\t\t<pPM>10.000000</pPM>"
        "\n\t\t\t<description>Class one</description>"
        "\n\t\t</accuracy>"
        "\n\t</accuracies>"
        "\n\t<plans>"
        "\n\t\t<plan>"
        "\n\t\t\t<name>DP 1</name>"
        "\n\t\t\t<surveyDate>2005-12-25</surveyDate>"
        "\n\t\t\t<distanceUnits>" + Narrow(LinearUnitName(u'M')) + "</distanceUnits>"
        "\n\t\t\t<oID>-1</oID>"
        "\n\t\t\t<parcels>"
        "\n\t\t\t</parcels>"
        "\n\t\t</plan>"
        "\n\t\t<plan>"
        "\n\t\t\t<name>DP 2</name>"
        "\n\t\t\t<distanceUnits>" + Narrow(LinearUnitName(u'M')) + "</distanceUnits>"
        "\n\t\t\t<oID>-1</oID>"
        "\n\t\t\t<locked>false</locked>"
        "\n\t\t\t<parcels>"
        "\n\t\t\t\t<parcel>"
        "\n\t\t\t\t\t<name>1</name>"
        "\n\t\t\t\t\t<miscloseDistance>0.0005</miscloseDistance>"
        "\n\t\t\t\t\t<miscloseRatio>100000.000</miscloseRatio>"
        "\n\t\t\t\t\t<locked>true</locked>"
        "\n\t\t\t\t\t<oID>-1</oID>"
        "\n\t\t\t\t\t<lines>"
        "\n\t\t\t\t\t\t<line>"
        "\n\t\t\t\t\t\t\t<fromPoint>3</fromPoint>"
        "\n\t\t\t\t\t\t\t<toPoint>1</toPoint>"
        "\n\t\t\t\t\t\t\t<bearing>90.000000</bearing>"
        "\n\t\t\t\t\t\t\t<distance>0.0000</distance>"
        "\n\t\t\t\t\t\t\t<category>" + Narrow(LineCategoryName(0)) + "</category>"
        "\n\t\t\t\t\t\t\t<oID>-1</oID>"
        "\n\t\t\t\t\t\t</line>"
        "\n\t\t\t\t\t</lines>"
        "\n\t\t\t\t</parcel>"
        "\n\t\t\t</parcels>"
        "\n\t\t</plan>"
        "\n\t</plans>"
        "\n\t<points>"
        "\n\t\t<point>"
        "\n\t\t\t<pointNo>1</pointNo>"
        "\n\t\t\t<oID>-1</oID>"
        "\n\t\t\t<x>100.000000</x>"
        "\n\t\t\t<y>10.000000</y>"
        "\n\t\t\t<z>1.500000</z>"
        "\n\t\t</point>"
        "\n\t\t<point>"
        "\n\t\t\t<pointNo>3</pointNo>"
        "\n\t\t\t<oID>-1</oID>"
        "\n\t\t\t<x>300.000000</x>"
        "\n\t\t\t<y>30.000000</y>"
        "\n\t\t\t<legalStartDate>2003-11-05</legalStartDate>"
        "\n\t\t\t<locked>false</locked>"
        "\n\t\t</point>"
        "\n\n\t</points>"
        "\n\t<controlPoints>"
        "\n\t</controlPoints>"
        "\n</morv:TovelPacketData>";
    const std::string got = Packet();
    EXPECT_EQ(FirstDifference(got, expected), "");
    // The ratio the writer recomputed stays in the job.
    EXPECT_EQ(p->misclose->ratio, 100000.0);
    // And it reads back: the stored date kept in the form read.
    ASSERT_EQ(Read(got), S_OK);
    EXPECT_TRUE(TextEquals(GetPoint(&job, 3)->legalStartDate, u"2003-11-05"));
    // The packet holds Ang_Test divided by 3600, with six decimals. What comes back is therefore
    // 1.666667 * 3600 = 6000.0012 and not the exact value of before.
    EXPECT_NEAR(job.adjustmentOptions()->Ang_Test, 1.666667 * 3600.0, 1e-9);
}

TEST_F(PacketXmlTest, UnitsBothWays) {
    struct Case {
        // A factor gets a name only when it fits the table closely, and is otherwise written as
        // Meter. 0.30480061 is about 4e-10 away from the US foot, and that is already too far.
        double factor;
        const char* distance;
        const char* area;
    } written[] = {{0.3048, "Foot", "Square meter"},
                   {0.30480061, "Meter", "Square meter"},
                   {0.30480060960121924, "Foot_US", "Square meter"},
                   {0.201168, "Link", "Square meter"}};
    // A packet needs a spatial reference to be written; a plain local grid is enough here.
    Project("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]");
    for (const Case& c : written) {
        job.units()->distanceFactor = c.factor;
        const std::string x = Packet();
        EXPECT_NE(x.find(std::string("<distanceUnits>") + c.distance + "<"), std::string::npos) << c.factor;
        EXPECT_NE(x.find(std::string("<areaUnits>") + c.area + "<"), std::string::npos) << c.factor;
    }
    job.units()->distanceFactor = 1.0;
    job.units()->areaFactor = 0.3048;  // written with a linear factor's name, read back to it
    EXPECT_NE(Packet().find("<areaUnits>Square foot<"), std::string::npos);
    ASSERT_EQ(Read(Packet()), S_OK);
    // Exact equality holds because the name is looked up in the table, with no number passing
    // through text.
    EXPECT_EQ(job.units()->areaFactor, 0.3048);

    struct Read_ {
        // The names are taken in any case, as METRE and LINK show, but must otherwise be in the
        // table: Feet is refused although Foot is a unit. The factor of a refused case is not
        // compared.
        const char* units;
        HRESULT hr;
        const char16_t* message;
        double factor;
    } reads[] = {
        {"<distanceUnits>METRE</distanceUnits>", S_OK, u"", 1.0},
        {"<distanceUnits>Foot_US</distanceUnits>", S_OK, u"", 0.30480060960121924},
        {"<distanceUnits>LINK</distanceUnits>", S_OK, u"", 0.201168},
        {"<distanceUnits>Feet</distanceUnits>", E_FAIL, u"Bad Units/distanceUnits value Feet", 0},
        {"<areaUnits>Acre</areaUnits>", E_FAIL, u"Bad Units/areaUnits value Acre", 0},
        {"<angleUnits>Grad</angleUnits>", E_FAIL, u"Bad Units/angularUnits value Grad", 0},
        {"<directionUnits>Grad</directionUnits>", E_FAIL, u"Bad Units/directionUnits value Grad", 0},
        {"<directionFormat>quadrant</directionFormat>", E_FAIL, u"Bad Units/directionFomat value quadrant", 0},
    };
    for (const Read_& r : reads) {
        std::u16string error;
        // The name of the root element is not checked, so a short one will do.
        const std::string x = std::string("<?xml version='1.0'?><r><units>") + r.units + "</units></r>";
        EXPECT_EQ(Read(x, &error), r.hr) << r.units;
        EXPECT_EQ(error, r.message) << r.units;
        if (r.hr == S_OK) {
            EXPECT_EQ(job.units()->distanceFactor, r.factor) << r.units;
        }
    }
    std::u16string error;
    // The units element itself is required, but it may be empty, as the next read shows.
    EXPECT_EQ(Read("<r><jobParameters/></r>", &error), E_FAIL);
    EXPECT_EQ(error, u"No Units found in xml file");
    EXPECT_EQ(Read("<r><units/></r>", &error), S_OK);  // no jobParameters: opens
    EXPECT_EQ(Read("<r><units/><jobParameters><angleTolerance>1.5</angleTolerance></jobParameters></r>"), S_OK);
    // Stored as 3600 times the value in the packet: 1.5 * 3600 = 5400. The packet written below
    // divides by it again.
    EXPECT_EQ(job.adjustmentOptions()->Ang_Test, 5400.0);
    Project("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]");
    EXPECT_NE(Packet().find("<angleTolerance>1.500000</angleTolerance>"), std::string::npos);
}

TEST_F(PacketXmlTest, RefusedElements) {
    // A coordinate that is missing and one that is not a number give the same message. Point 0 has
    // good fields and fails only when it is to be stored.
    struct Case {
        std::string body;
        const char16_t* message;
    } cases[] = {
        {"<point><x>1</x><y>2</y></point>", u"Point requires a point number."},
        {"<point><pointNo>7</pointNo><x>1</x></point>", u"Point 7 has bad co-ordinates, it may be corrupt"},
        {"<point><pointNo>7</pointNo><x>1</x><y>abc</y></point>", u"Point 7 has bad co-ordinates, it may be corrupt"},
        {"<point><pointNo>7</pointNo><x>1</x><y>2</y><type>6</type></point>", u"Illegal XML point type, value=6"},
        {"<point><pointNo>0</pointNo><x>1</x><y>2</y></point>",
         u"Unable to insert point 0 attributes into internal data structures."},
    };
    for (const Case& c : cases) {
        std::u16string error;
        EXPECT_EQ(Read(WithPoints(c.body), &error), E_FAIL) << c.body;
        EXPECT_EQ(error, c.message) << c.body;
    }
    // Where a number was not given, the message shows -1 in its place. The end point of the joined
    // parcel also appears as -1, because no point 99 was read; lines of parcels that are not
    // joined may name points the packet does not hold. A radius makes the line a curve, which then
    // needs its centre point.
    struct Other {
        std::string more;
        const char16_t* message;
    } others[] = {
        {"<controlPoints><controlPoint><pointNo>4</pointNo><y>1</y><name>A</name></controlPoint></controlPoints>",
         u"Control point requires a point number."},
        {"<controlPoints><controlPoint><pointNo>4</pointNo><x>1</x><y>1</y></controlPoint></controlPoints>",
         u"Control Point 4 has bad name, it may be corrupt"},
        {"<controlPoints><controlPoint><pointNo>4</pointNo><x>90000000</x><y>1</y><name>A</name></controlPoint>"
         "</controlPoints>",
         u"Point 4 has bad co-ordinates, it may be corrupt."},
        {"<layers><layer><group>g</group></layer></layers>", u"Layer requires a name."},
        {"<layers><layer><name>L</name><color>zz</color></layer></layers>", u"Illegal color value"},
        {"<layers><layer><name>L</name><thickness>-1</thickness></layer></layers>",
         u"Layer Thickness cannot have value \"BYLAYER\"."},
        {"<layers><layer><name>L</name><fontSize>-1</fontSize></layer></layers>",
         u"Layer FontSize cannot have value \"BYLAYER\"."},
        {"<plans><plan><description>d</description></plan></plans>", u"Error reading on plan name."},
        {"<plans><plan><name>DP9</name><parcels><parcel><type>1</type></parcel></parcels></plan></plans>",
         u"Error reading on parcel name on plan DP9."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><lines><line><fromPoint>1</fromPoint>"
         "<toPoint>2</toPoint><distance>3</distance></line></lines></parcel></parcels></plan></plans>",
         u"Bad or missing Bearing in parcel 5, for line 1-2."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><lines><line><fromPoint>1</fromPoint>"
         "<toPoint>2</toPoint><bearing>3</bearing></line></lines></parcel></parcels></plan></plans>",
         u"Bad or missing Distance in parcel 5, for line 1-2."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><lines><line><fromPoint>1</fromPoint>"
         "<toPoint>2</toPoint><bearing>3</bearing><distance>4</distance><radius>9</radius></line></lines></parcel>"
         "</parcels></plan></plans>",
         u"Bad or missing Center Point in parcel 5, for line 1-2."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><lines><line><toPoint>2</toPoint></line>"
         "</lines></parcel></parcels></plan></plans>",
         u"Bad start point (-1) in parcel 5."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><joined>true</joined><lines><line>"
         "<fromPoint>1</fromPoint><toPoint>99</toPoint></line></lines></parcel></parcels></plan></plans>",
         u"Bad end point (-1) in parcel 5."},
        {"<plans><plan><name>P</name><parcels><parcel><name>5</name><linePoints><linePoint><fromPoint>1</fromPoint>"
         "<toPoint>2</toPoint></linePoint></linePoints></parcel></parcels></plan></plans>",
         u"Bad or missing Line point (-1) in parcel 5, for line 1-2."},
    };
    for (const Other& c : others) {
        std::u16string error;
        // The packet has one good point, so that the element under test is the only cause of the
        // refusal.
        EXPECT_EQ(Read(WithPoints("<point><pointNo>1</pointNo><x>1</x><y>1</y></point>", c.more), &error), E_FAIL)
            << c.more;
        EXPECT_EQ(error, c.message) << c.more;
    }
}

TEST_F(PacketXmlTest, ParseErrorsAndUnsafeDocuments) {
    std::u16string error;
    EXPECT_EQ(Read("<r><units></r>", &error), E_FAIL);
    EXPECT_NE(error.find(u"\nError on line 1, position "), std::u16string::npos) << Narrow(error);
    EXPECT_NE(error.find(u" in \"in.xml\".\n"), std::u16string::npos) << Narrow(error);
    // The message has an upper limit, however long the text it reports on.
    EXPECT_LE(error.size(), 500u);
    // A document type is refused; its entities are never looked up.
    const std::string files = dir.File("secret");
    // If the entity were replaced by this file, the reader would find the unit Feet, refuse it,
    // and name it in the message. That the word is absent shows that the file was not brought in.
    dir.Write("secret", "<units><distanceUnits>Feet</distanceUnits></units>");
    EXPECT_EQ(Read("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + files + "\">]><r>&x;</r>", &error), E_FAIL);
    EXPECT_EQ(error.find(u"Feet"), std::u16string::npos);
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    // Each of the nine entities b to j stands for ten of the one before, and a is ten characters
    // long, so j would grow to 10 * 10^9 = 10^10 characters. The test can only end quickly if
    // nothing is expanded.
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string refs;
        // The sum c - 1 is an int, and the cast makes a letter of it again.
        for (int i = 0; i < 10; ++i) refs += std::string("&") + char(c - 1) + ";";
        bomb += std::string("<!ENTITY ") + c + " \"" + refs + "\">";
    }
    EXPECT_EQ(Read(bomb + "]><r>&j;</r>", &error), E_FAIL);
    // Texts longer than their room are refused, not cut.
    EXPECT_EQ(Read(WithPoints("", "<layers><layer><name>" + std::string(200, 'L') + "</name></layer></layers>"), &error),
              E_FAIL);
}

// The first error's line and position, counted from 1; one document after
// another keeps no earlier error's place.
TEST_F(PacketXmlTest, ParseErrorsGiveTheirLineAndPosition) {
    struct Case {
        std::string document;
        // A tab counts as one position. In the first case the name in the end tag is the 13th
        // character; in the third, the position is the one just behind "&bad;", which ends at 20.
        uint64_t line, position;
    } cases[] = {
        {"<r><units></r>", 1, 13},
        {"<r>\n\t<units>\n\t</r>", 3, 4},  // the name of the end tag that does not match
        {"<?xml version='1.0'?>\n<r>\n<points><point>&bad;</point></points></r>", 3, 21},
        {"<r>\n<units/>\n</r>\n<r/>", 4, 1},  // a second root
    };
    for (const Case& c : cases) {
        xml::PacketDocument document;
        std::u16string error;
        EXPECT_EQ(document.Parse(c.document, u"p.xml", error), E_FAIL) << c.document;
        // The document keeps the place of the error, and the message is built from the same two
        // numbers.
        EXPECT_EQ(document.errorCode, 1);
        EXPECT_EQ(document.errorLine, c.line) << c.document;
        EXPECT_EQ(document.errorColumn, c.position) << c.document;
        EXPECT_NE(error.find(MessageString(13067, {static_cast<int>(c.line), static_cast<int>(c.position), u"p.xml"})),
                  std::u16string::npos)
            << Narrow(error);
        std::u16string again;
        EXPECT_EQ(document.Parse("<r><units/></r>", u"p.xml", again), S_OK);
        // Lines are counted from 1, so 0 means that no error is held.
        EXPECT_EQ(document.errorLine, 0u);
        EXPECT_EQ(document.errorCode, 0);
    }
}

TEST_F(PacketXmlTest, ExtendedAttributes) {
    // The type may be a name in any case or a number, and 8 is VT_BSTR. The entries T and t are
    // therefore one attribute of one type, and the second value replaces the first.
    const std::string x = WithPoints(
        "<point><pointNo>1</pointNo><x>1</x><y>1</y><extendedAttributes>"
        "<extendedAttribute><name>N</name><type>VT_NULL</type></extendedAttribute>"
        "<extendedAttribute><name>T</name><value>a</value><type>8</type></extendedAttribute>"
        "<extendedAttribute><name>t</name><value>b</value><type>vt_bstr</type></extendedAttribute>"
        "</extendedAttributes></point>");
    ASSERT_EQ(Read(x), S_OK);
    const ExtAttribute* a = GetPoint(&job, 1)->extAttributes;
    ASSERT_NE(a, nullptr);
    // VT_NULL has the number 1. An attribute without a value holds an empty text and not a null
    // pointer.
    EXPECT_EQ(a->type, 1);
    EXPECT_TRUE(TextEquals(a->value, u""));
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->next->type, 8);
    EXPECT_TRUE(TextEquals(a->next->value, u"b"));
    EXPECT_EQ(a->next->next, nullptr);
    a->next->type = 6;  // not a packet type: written as VT_NULL
    Project("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]");
    const std::string out = Packet();
    // The closing tag stands at three tabs, two fewer than the elements inside it, and that is
    // part of the written form.
    EXPECT_NE(out.find("<name>T</name>\n\t\t\t\t\t<value>b</value>\n\t\t\t\t\t<type>VT_NULL</type>\n\t\t\t</extendedAttribute>"
                       "\n\t\t</extendedAttributes>"),
              std::string::npos)
        << out;
    // The same name with another type cannot replace the first entry, and here it fails the whole
    // read.
    EXPECT_EQ(Read(WithPoints("<point><pointNo>1</pointNo><x>1</x><y>1</y><extendedAttributes>"
                              "<extendedAttribute><name>T</name><value>a</value><type>VT_BSTR</type></extendedAttribute>"
                              "<extendedAttribute><name>T</name><value>1</value><type>VT_I4</type></extendedAttribute>"
                              "</extendedAttributes></point>")),
              E_FAIL);
}

TEST_F(PacketXmlTest, Appending) {
    // Point 5 is an ordinary point and point 6 a construction point; the calls below differ in
    // which of them they take.
    const std::string file = WithPoints(
        "<point><pointNo>5</pointNo><oID>77</oID><x>5</x><y>5</y></point>"
        "<point><pointNo>6</pointNo><oID>78</oID><x>6</x><y>6</y><category>construction</category></point>");
    std::u16string error;
    // Into an empty job: every point, their oID ignored.
    ASSERT_EQ(AppendPacketXmlBytes(&job, file, u"a.xml", false, error, true), S_OK);
    EXPECT_NE(GetPoint(&job, 5), nullptr);
    // -1 stands for no object id. In the next case, with points already in the job, the id 78 of
    // point 6 is kept.
    EXPECT_EQ(GetPoint(&job, 5)->objectId, -1);
    // Into a job with points: only construction points.
    ResetJobToDefaults(&job);
    Put(1, 1, 1);
    ASSERT_EQ(AppendPacketXmlBytes(&job, file, u"a.xml", false, error, false), S_OK);
    EXPECT_EQ(GetPoint(&job, 5), nullptr);
    ASSERT_NE(GetPoint(&job, 6), nullptr);
    EXPECT_EQ(GetPoint(&job, 6)->objectId, 78);
    // A joined parcel in the job refuses a file with construction points.
    ParcelRecord parcel;
    parcel.name = DupText(u"J");
    ParcelRecord* p = StoreParcelCopy(parcel);
    FreeText(parcel.name);
    p->flags |= parcelflag::kJoined;
    AppendParcel(&job, p);
    // Taken before the refused call, so that the checks after it can show the job unchanged.
    const int32_t after = PointNumberAfterLast(&job);
    EXPECT_EQ(AppendPacketXmlBytes(&job, file, u"a.xml", false, error, false), E_FAIL);
    EXPECT_EQ(error, MessageString(1002));
    EXPECT_EQ(PointNumberAfterLast(&job), after);  // nothing taken
    EXPECT_EQ(GetPoint(&job, 5), nullptr);
    EXPECT_EQ(LastParcel(), p);
    const std::string plain = WithPoints("<point><pointNo>8</pointNo><x>8</x><y>8</y></point>");
    // The same joined parcel does not stand in the way of a file that has no construction points.
    EXPECT_EQ(AppendPacketXmlBytes(&job, plain, u"a.xml", false, error, false), S_OK);
    // An appended joined parcel takes its numbers as written and is locked.
    const std::string plans =
        WithPoints("", "<plans><plan><name>P</name><parcels><parcel><name>9</name><joined>true</joined>"
                       "<locked>false</locked><lines><line><fromPoint>1</fromPoint><toPoint>99</toPoint>"
                       "<bearing>0</bearing><distance>1</distance></line></lines></parcel></parcels></plan></plans>");
    // A full read refuses a joined parcel whose line ends at a point that does not exist, but
    // appending takes the line with its 99. The file says that the parcel is not locked, and it is
    // locked all the same.
    ASSERT_EQ(AppendPacketXmlBytes(&job, plans, u"a.xml", false, error, false), S_OK);
    ParcelRecord* last = LastParcel();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->flags & parcelflag::kLocked);
    EXPECT_EQ(last->lines->to, 99);
}

TEST_F(PacketXmlTest, SavingWithoutSpatialReferenceKeepsTheOldFile) {
    dir.Write("job.xml", "old");
    std::u16string error;
    const std::u16string path = dir.Win("job.xml");
    // The null reference fails the save before the file is replaced, so the old content is still
    // there.
    EXPECT_EQ(WritePacketXml(&path, nullptr, &job, nullptr, &error), E_FAIL);
    EXPECT_EQ(dir.Read("job.xml"), "old");
    Project("LOCAL_CS[\"grid\",UNIT[\"metre\",1]]");
    ASSERT_EQ(WritePacketXml(&path, nullptr, &job, owner.reference.GetInterfacePtr(), &error), S_OK);
    EXPECT_EQ(dir.Read("job.xml"), Packet());
    // Through streams both ways.
    IStream* raw = nullptr;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &raw), S_OK);
    // The false keeps the smart pointer from adding a count: it takes over the one that came with
    // the new stream, which is released once.
    _com_ptr_t<IStream> stream(raw, false);
    // The target is either a path or a stream, and the other one is null.
    ASSERT_EQ(WritePacketXml(nullptr, stream, &job, owner.reference.GetInterfacePtr(), &error), S_OK);
    std::string bytes;
    ASSERT_EQ(com::MemoryStreamBytes(stream, bytes), S_OK);
    EXPECT_EQ(bytes, Packet());
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end of the stream, and a read from there would find
    // nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    IUnknown* reference = nullptr;
    EXPECT_EQ(ReadPacketXml(&job, nullptr, stream, &reference, error), S_OK);
    ASSERT_NE(reference, nullptr);
    // As with Read() above, the reference handed out belongs to the caller.
    reference->Release();
    // A line without a bearing fails the save, naming it.
    PlanRecord* plan = new PlanRecord;
    InitPlanRecord(*plan);
    plan->name = DupText(u"DP");
    AppendPlan(&job, plan);
    ParcelRecord parcel;
    parcel.name = DupText(u"7");
    ParcelRecord* p = StoreParcelCopy(parcel);
    FreeText(parcel.name);
    p->plan = plan;
    AppendParcel(&job, p);
    // The bearing is left unset while the points and the distance are given, so it is the only
    // thing that can fail the save.
    LineRecord line;
    line.from = 1;
    line.to = 2;
    line.distance = 3.0;
    AppendLineCopy(p, line);
    // One line that cannot be written fails the whole packet, and the message gives its two points
    // and its parcel so that it can be found.
    EXPECT_EQ(WritePacketXml(&path, nullptr, &job, owner.reference.GetInterfacePtr(), &error), E_FAIL);
    EXPECT_EQ(error, u"The line 1-2 of parcel 7 has no bearing and cannot be written.");
}

}  // namespace
}  // namespace cadastral::test
