/*
 * Writes and reads the job-wide settings of the text job file, finds a projection from its datum
 * and zone, resets a job and parses point ranges. WriteJobParameters and ReadJobParameters are
 * counterparts, except that datum and zone are written by the one and passed over by the other.
 * ReadJobProjection picks those two up in a reading pass of its own, in which ReadProjectionRecord
 * puts them into the buffers g_datum and g_zone. The buffers hold the texts of the latest pass
 * until the next one starts, and JobProjectionDatum and JobProjectionZone hand out pointers to
 * them.
 */
#include "cadastral/textjob/JobParameters.h"

#include <cstdio>
#include <cstring>

#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Units.h"

namespace cadastral {

// The section heading goes out before the options are checked, so a false for a missing job or
// missing options still leaves the heading in out. Otherwise the last append alone decides the
// result.
bool WriteJobParameters(Mstr* out) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[JOB PARAMETERS]\n");
    AdjustmentOptions* o = job ? job->adjustmentOptions() : nullptr;
    if (o == nullptr) return false;
    char16_t company[kCompanyNameRoom];
    CopyCompanyName(company, kCompanyNameRoom);
    mstr_append_quoted(out, u"Username", u"");
    mstr_append(out, u",");
    mstr_append_quoted(out, u"CompanyName", company);
    if (const char16_t* owner = OwnerText(job)) mstr_append(out, u","), mstr_append_quoted(out, u"Owner", owner);
    mstr_append(out, u"\n");
    std::u16string datum = GetJobDatumName();
    std::u16string zone = GetJobZoneName();
    mstr_append_quoted(out, u"Job_Datum", datum.c_str());
    mstr_append(out, u",");
    mstr_append_quoted(out, u"Job_Zone", zone.c_str());
    mstr_append(out, u",");
    mstr_append_quoted(out, u"Job_Units", job->unitsFlag ? u"USA" : u"Metric");
    mstr_append(out, u",");
    if (job->packetId) mstr_append_format(out, u"PacketId=%s,\n", job->packetId);
    mstr_append_format(out, u"Ang_Test=%.2f,Dist_Test=%.3f,", o->Ang_Test, o->Dist_Test);
    mstr_append_format(out, u"Linept_Tol=%.3f,Straight_Line_Tol=%.3f,\n", o->Linept_Tol, o->Straight_Line_Tol);
    mstr_append_format(out, u"Closept_Tol=%.3f,Force_Linept_Tol=%.3f,\n", o->Closept_Tol, o->Force_Linept_Tol);
    mstr_append_format(out, u"DisplayParams1=\"%d,%d,%d,%d,%d,%d,%d\", ", job->display[0], job->display[1],
                       job->display[2], job->display[3], job->display[4], job->display[5], job->display[6]);
    if (job->displayRange) mstr_append_quoted(out, u"DisplayParams2", job->displayRange);
    if (job->imageFile[0] != 0) {
        mstr_append(out, u",");
        mstr_append_quoted(out, u"Image_file", job->imageFile);
        mstr_append_format(out, u",Image_colour=%d", static_cast<int>(job->imageColour));
        mstr_append_format(out, u",Image_xoff=%d,Image_yoff=%d", static_cast<int>(job->imageOffsetX),
                           static_cast<int>(job->imageOffsetY));
        mstr_append_format(out, u",Image_scale=%.6f\n", job->imageScale);
        // The names count from 1 and the array from 0: Image_trans1 is imageTransform[0].
        // ReadJobParameters undoes the shift.
        for (int i = 0; i < 6; ++i) mstr_append_format(out, u"Image_trans%d=%.6f,", i + 1, job->imageTransform[i]);
        mstr_append(out, u"\n");
        mstr_append_format(out, u",Image_ratio=%.6f,Image_orient=%d\n", job->imageRatio, job->imageOrientation);
    }
    mstr_append(out, u"\n");
    // Written as it stands, since ReadJobParameters keeps it as ready name="value" text.
    if (job->keptProjection) mstr_append(out, job->keptProjection);
    return mstr_append(out, u"\n\n") != nullptr;
}

// Values go into the job as they are met, so a 1 for a later bad attribute does not undo the
// earlier ones. Names without a branch are passed over without an error.
int ReadJobParameters(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    if (job->adjustmentOptions() == nullptr) return 1;
    int failed = 0;
    std::u16string projection;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        const char16_t* text = nullptr;
        auto textOf = [&]() {
            if (ReadTextAttribute(r, text, a)) return ++failed, false;
            return true;
        };
        if (AttributeIs(a, u"USERNAME")) {
            // The value is checked for being readable text and then dropped.
            textOf();
        } else if (AttributeIs(a, u"COMPANYNAME")) {
            if (textOf() && !SetCompanyName(text)) {
                AddReadError(r, u"The company name is longer than %d characters.", 199);
                ++failed;
            }
        } else if (AttributeIs(a, u"OWNER")) {
            if (textOf()) SetOwnerText(job, text);
        } else if (AttributeIs(a, u"JOB_UNITS")) {
            // No value means metric. Otherwise the first three letters decide, with | 32 folding
            // ASCII capitals: "USA" and "Usa feet" give 1, "US" gives 0.
            if (a.value == nullptr) job->unitsFlag = 0;
            else if (textOf()) job->unitsFlag = (TextLength(text) >= 3 && (text[0] | 32) == u'u' &&
                                                 (text[1] | 32) == u's' && (text[2] | 32) == u'a')
                                                    ? 1
                                                    : 0;
        } else if (AttributeIs(a, u"PACKETID")) {
            if (textOf()) SetPacketId(job, text);
        } else if (AttributeIs(a, u"DISPLAYPARAMS1")) {
            if (textOf()) {
                int v[7];
                std::string narrow;
                // sscanf needs bytes; a character outside ASCII becomes '?', which is no digit and
                // so stops the parse.
                for (const char16_t* p = text; *p; ++p) narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
                int end = 0;
                // The seven numbers land in v first, so a text with fewer leaves the job's display
                // values untouched. %n does not count towards the result of 7.
                if (std::sscanf(narrow.c_str(), "%d,%d,%d,%d,%d,%d,%d%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                &v[6], &end) == 7)
                    for (int i = 0; i < 7; ++i) job->display[i] = v[i];
            }
        } else if (AttributeIs(a, u"DISPLAYPARAMS2")) {
            if (textOf()) SetDisplayRange(job, text);
        } else if (AttributeIs(a, u"IMAGE_FILE")) {
            if (textOf() && !SetImageFile(job, text)) {
                AddReadError(r, u"The image file name is longer than %d characters.", 511);
                ++failed;
            }
        } else if (AttributeIs(a, u"IMAGE_COLOUR")) {
            uint32_t c = 0;
            if (ReadColourAttribute(r, c, a, 0) == 0) job->imageColour = c;
            else ++failed;
        } else if (AttributeIs(a, u"IMAGE_XOFF") || AttributeIs(a, u"IMAGE_YOFF")) {
            int32_t v = 0;
            // A value that cannot be read leaves the field as it was and, unlike a bad colour,
            // does not fail the record.
            if (ReadIntAttribute(r, v, a, 0) == 0) (AttributeIs(a, u"IMAGE_XOFF") ? job->imageOffsetX : job->imageOffsetY) = v;
        } else if (AttributeIs(a, u"IMAGE_SCALE")) {
            double v = 1.0;
            if (ReadRealAttribute(r, v, a, 1.0) == 0) job->imageScale = v;
        } else if (AttributeIs(a, u"IMAGE_RATIO")) {
            double v = 1.0;
            if (ReadRealAttribute(r, v, a, 1.0) == 0) job->imageRatio = v;
        } else if (AttributeIs(a, u"IMAGE_ORIENT")) {
            int32_t v = 0;
            if (ReadIntAttribute(r, v, a, 0) == 0) job->imageOrientation = v;
        } else if (TextLength(a.name) == 12 && TextEqualsNoCase(std::u16string(a.name, 11).c_str(), u"IMAGE_TRANS") &&
                   a.name[11] >= u'1' && a.name[11] <= u'6') {
            double v = 1.0;
            if (ReadRealAttribute(r, v, a, 1.0) == 0) job->imageTransform[a.name[11] - u'1'] = v;
        } else if (AttributeIs(a, u"JOB_VOSK_PROJECTION")) {
            if (!projection.empty()) projection += u",";
            projection += std::u16string(a.name) + u"=\"" + (a.value ? a.value : u"") + u"\"";
        }
    }
    if (failed) return 1;
    if (!projection.empty()) {
        // A record that follows an earlier one is added on a new line, so the texts of several
        // records are kept in the order read. This point is reached without failures, so a bad
        // record adds nothing here.
        std::u16string kept = job->keptProjection ? std::u16string(job->keptProjection) + u"\n" + projection : projection;
        ReplaceText(job->keptProjection, kept.c_str());
    }
    return 0;
}

namespace {
// Room for the 19 and 50 characters that ReadProjectionRecord cuts to, plus the terminating zero.
char16_t g_datum[20];
char16_t g_zone[51];

bool StartsNoCase(const std::u16string& text, const char16_t* prefix) {
    std::size_t n = std::char_traits<char16_t>::length(prefix);
    return text.size() >= n && TextEqualsNoCase(text.substr(0, n).c_str(), prefix);
}

int ReadProjectionRecord(CadastralJob*, SectionReader& r) {
    int failed = 0;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        const char16_t* text = nullptr;
        if (AttributeIs(a, u"JOB_DATUM")) {
            if (ReadTextAttribute(r, text, a)) {
                ++failed;
                continue;
            }
            std::u16string d = std::u16string(text).substr(0, 19);
            if (TextEqualsNoCase(d.c_str(), u"None")) d.clear();
            // Short forms become the names whose first eight characters the grid table holds:
            // "GDA" and "gda94" turn into GDA_1994_MGA. Another text, such as "GDA2020", stays as
            // it is.
            if (TextEqualsNoCase(d.c_str(), u"GDA") || StartsNoCase(d, u"GDA94")) d = u"GDA_1994_MGA";
            else if (TextEqualsNoCase(d.c_str(), u"AGD") || StartsNoCase(d, u"AGD66")) d = u"AGD_1966_AMG";
            CopyTextBounded(g_datum, 20, d.c_str());
        } else if (AttributeIs(a, u"JOB_ZONE")) {
            if (ReadTextAttribute(r, text, a)) {
                ++failed;
                continue;
            }
            std::u16string z = std::u16string(text).substr(0, 50);
            if (TextEqualsNoCase(z.c_str(), u"None")) z.clear();
            // Both "55" and "Zone 55" become "Zone_55", so the number starts at index 5, where
            // ReadJobProjection looks for it.
            if (!z.empty() && z[0] >= u'0' && z[0] <= u'9') z = (u"Zone_" + z).substr(0, 50);
            else if (StartsNoCase(z, u"Zone ")) z[4] = u'_';
            CopyTextBounded(g_zone, 51, z.c_str());
        }
    }
    return failed ? 1 : 0;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

const char16_t* JobProjectionDatum() { return g_datum; }
const char16_t* JobProjectionZone() { return g_zone; }

// The datum and zone are read first; a numbered zone then goes through the table of Australian
// grids, and other zones through the two Florida planes. wkt is emptied at the start and filled
// just before a positive return.
int ReadJobProjection(CadastralJob* job, const std::u16string& path, std::u16string& wkt) {
    // Cleared here so that a file without these attributes cannot pick up the texts of an earlier
    // call.
    g_datum[0] = g_zone[0] = 0;
    wkt.clear();
    static const SectionEntry table[] = {{u"[JOB PARAMETERS]", ReadProjectionRecord}, {nullptr, nullptr}};
    SectionReader r;
    r.path = path;
    r.table = table;
    r.wholeJob = 1;
    r.collectErrors = 0;
    r.ownerWindow = job ? static_cast<HWND>(job->ownerWindow) : nullptr;
    if (ReadTextJobSections(job, r) != 0) return -1;
    std::u16string datum(g_datum), zone(g_zone);
    if (TextEqualsNoCase(datum.c_str(), u"None")) datum.clear();
    if (TextEqualsNoCase(zone.c_str(), u"None")) zone.clear();
    if (datum.empty() || zone.empty()) return -1;
    int32_t n = 0;
    bool haveNumber = false;
    if (zone.size() > 5) {
        int64_t v = 0;
        // Skips "Zone_". The bound in the loop keeps v below 10000, so a long run of digits cannot
        // overflow. For "Florida_West_902" index 5 is a letter, haveNumber stays false and the
        // state planes below get their turn.
        std::size_t i = 5;
        while (i < zone.size() && zone[i] >= u'0' && zone[i] <= u'9' && v < 1000) v = v * 10 + (zone[i++] - u'0');
        haveNumber = i > 5;
        n = static_cast<int32_t>(v);
    }
    char buf[1024];
    const char* tm =
        "PROJCS[\"%s_Zone_%d\",GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[%s]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\","
        "0.017453292519943295]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],PARAMETER["
        "\"False_Northing\",10000000],PARAMETER[\"Central_Meridian\",%d],PARAMETER[\"Scale_Factor\",0.9996],"
        "PARAMETER[\"Latitude_Of_Origin\",0],UNIT[\"Meter\",1]]";
    if (haveNumber && n >= 1 && n <= 100) {
        std::u16string head = datum.substr(0, 8);
        struct Grid {
            const char16_t* datum;
            const char* name;
            const char* geographic;
            const char* geodetic;
            const char* spheroid;
            int base;
        } grids[] = {
            {u"AGD_1966", "AGD_1966_AMG", "GCS_Australian_1966", "D_Australian_1966", "\"Australian\",6378160,298.25",
             20200},
            {u"AGD_1984", "AGD_1984_AMG", "GCS_Australian_1984", "D_Australian_1984", "\"Australian\",6378160,298.25",
             20300},
            {u"GDA_1994", "GDA_1994_MGA", "GCS_GDA_1994", "D_GDA_1994", "\"GRS_1980\",6378137,298.257222101", 28300},
        };
        for (const Grid& g : grids) {
            if (!TextEqualsNoCase(head.c_str(), g.datum)) continue;
            // Zones are six degrees wide: zone 55 has its central meridian at 6 * 55 - 183 = 147
            // and, with base 28300, returns 28355.
            std::snprintf(buf, sizeof buf, tm, g.name, n, g.geographic, g.geodetic, g.spheroid, 6 * n - 183);
            wkt = Widen(buf);
            return g.base + n;
        }
        return -1;
    }
    if (StartsNoCase(datum, u"NAD_1983")) {
        // rfind at position 0 is a prefix test, so more text may follow the name. Unlike the
        // datum, the zone is compared with regard to case.
        if (zone.rfind(u"Florida_West_902", 0) == 0) {
            wkt = Widen(
                "PROJCS[\"NAD_1983_StatePlane_Florida_West_FIPS_0902\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_"
                "North_American_1983\",SPHEROID[\"GRS_1980\",6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT["
                "\"Degree\",0.0174532925199432955]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\","
                "200000],PARAMETER[\"False_Northing\",0],PARAMETER[\"Central_Meridian\",-82],PARAMETER[\"Scale_"
                "Factor\",0.9999411764705882],PARAMETER[\"Latitude_Of_Origin\",24.33333333333333],UNIT[\"Meter\",1]]");
            return 1;
        }
        if (zone.rfind(u"Florida_North_903", 0) == 0) {
            wkt = Widen(
                "PROJCS[\"NAD_1983_StatePlane_Florida_North_FIPS_0903_Meter\",GEOGCS[\"GCS_North_American_1983\","
                "DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\","
                "0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_"
                "Easting\",600000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",-84.5],PARAMETER["
                "\"Standard_Parallel_1\",29.58333333333333],PARAMETER[\"Standard_Parallel_2\",30.75],PARAMETER["
                "\"Latitude_Of_Origin\",29.0],UNIT[\"Meter\",1.0]]");
            return 1;
        }
    }
    return -1;
}

void ResetJobToDefaults(CadastralJob* job) {
    {
        // RemoveAllPoints and NotifyJobChanged take no job argument, so the job has to be the
        // current one while they run.
        CurrentJobScope scope(job);
        ClearJob(job);
        RemoveAllPoints();
        NotifyJobChanged(0);
        // Set after the clearing and the notification, so that a mark left by either would be
        // wiped.
        job->modified = 0;
        job->loaded = 0;
        SetJobFolder(job, u".\\");
        const int32_t display[7] = {1, 1, 1, 0, 0, 1, 1};
        for (int i = 0; i < 7; ++i) job->display[i] = display[i];
        SetDisplayRange(job, u"");
        *SharedUnitsRecord() = UnitsRecord{};
        // The list entry points at the shared record just reset, not at a copy, so a change
        // through either is seen by both.
        job->lists[listkind::kUnits] = SharedUnitsRecord();
        SetDefaultAccuracyClasses(job);
    }
    job->tempObjectCounter = -2;
}

// "3-7,12" gives {3, 7} and {12, 12} and returns 2. The text is cut to 259 characters, and an
// empty item ends the parse, so "" returns 0 and "4,,9" yields the 4 alone. After -2, ranges may
// already hold the items before the bad one.
int ParsePointRanges(const char16_t* text, int32_t (*ranges)[2], int room) {
    if (text == nullptr) return -1;
    std::u16string t(text);
    if (t.size() > 259) t.resize(259);
    int32_t capacity = PointCapacity();
    int count = 0;
    std::size_t at = 0;
    while (at < t.size()) {
        std::size_t comma = t.find(u',', at);
        std::u16string item = t.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
        if (item.empty()) break;
        // Reads an optional minus and digits, and is false without a digit. The bound on v keeps
        // long digit runs far from the limit of int64_t, yet lets them grow beyond what the
        // capacity test accepts.
        auto number = [](const std::u16string& s, std::size_t from, int64_t& v) {
            v = 0;
            std::size_t i = from;
            bool neg = i < s.size() && s[i] == u'-';
            if (neg) ++i;
            std::size_t start = i;
            while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && v < 10000000000LL) v = v * 10 + (s[i++] - u'0');
            if (neg) v = -v;
            return i > start;
        };
        int64_t from = 0, to = 0;
        bool ok = number(item, 0, from);
        // The search starts at 1 so that a leading minus is not taken for the range dash; "-3" is
        // read as a number and rejected as below 1.
        std::size_t dash = item.find(u'-', 1);
        if (ok) {
            if (dash != std::u16string::npos) ok = number(item, dash + 1, to);
            else to = from;
        }
        if (!ok || from < 1 || from > capacity || to < 1 || to > capacity || from > to) return -2;
        if (count < room) {
            ranges[count][0] = static_cast<int32_t>(from);
            ranges[count][1] = static_cast<int32_t>(to);
            ++count;
        } else {
            // With ranges full, one more good item ends the parse; what follows it is not checked.
            return count;
        }
        if (comma == std::u16string::npos) break;
        at = comma + 1;
    }
    return count;
}

}  // namespace cadastral
