/*
 * Translates units, formats, line types and categories between names and codes, turns angles and
 * areas into display text, and chooses the accuracy class of a parcel or line. The translations
 * search constant tables and fall back to a fixed entry on unknown input, so a caller that must
 * detect bad codes asks the matching check function first. The accuracy part works on a linked
 * list owned by the job, whose order matters because the first fitting class wins. A line's class
 * is settled from its own value first and from its parcel, plan, survey date and the default class
 * after that.
 */
#include "cadastral/textjob/Units.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

namespace {
// Both factors are stored, each the inverse of the other, so a changed row needs both updated.
struct Linear {
    const char16_t* name;
    char16_t letter;
    int32_t code;
    double metres;      // metres per unit
    double fromMetres;  // units per metre
};
// Row 0 must stay the metre, since lookups fall back to it. Searches take the first match, so the
// letter M yields "Meter", while "Metre" is there only to be accepted as a spelling.
constexpr Linear kLinear[] = {
    {u"Meter", u'M', 9001, 1.0, 1.0},
    {u"Metre", u'M', 9001, 1.0, 1.0},
    {u"Foot", u'F', 9002, 0.3048, 3.280839895013123},
    {u"Link", u'L', 109004, 0.201168, 4.970969537898672},
    {u"Foot_US", u'U', 9003, 0.30480060960121924, 3.280833333333333},
    {u"Link_US", u'I', 9034, 0.2011684023368047, 4.9709596042821875},
    {u"Chain", u'C', 109003, 20.1168, 0.049709695378986715},
    {u"Chain_US", u'A', 9033, 20.11684023368047, 0.04970959604282188},
    {u"Rod", u'R', 109010, 5.0292, 0.19883878151594686},
    {u"Rod_US", u'O', 109011, 5.029210058420118, 0.19883838383838381},
};

struct Named {
    const char16_t* name;
    int32_t code;
};
// In these tables the first row with a code supplies the name written out; a second row with the
// same code, such as "Square Metre", only adds a spelling for reading.
constexpr Named kAngular[] = {{u"Radian", 9101}, {u"Degree", 2}, {u"DMS", 3}, {u"Gradian", 9105}, {u"Gon", 9106}};
constexpr Named kDirection[] = {{u"North Azimuth", 1}, {u"South Azimuth", 2}, {u"Polar", 3}, {u"Quadrant", 4}};
constexpr Named kArea[] = {{u"Square Meter", 2}, {u"Square Metre", 2},      {u"Hectare", 3},
                           {u"Acre", 4},         {u"SquareRods", 5},        {u"Roods", 6},
                           {u"Perches", 7},      {u"SquareFoot", 8},        {u"SquareUSFoot", 9},
                           {u"Quarter Sections", 10}, {u"Sections", 11}, {u"Acres, Roods and Perches", 0},
                           {u"Metric Area", 1}};
constexpr Named kValueTypes[] = {{u"VT_NULL", 1}, {u"VT_I2", 2},   {u"VT_I4", 3},  {u"VT_R4", 4},
                                 {u"VT_R8", 5},   {u"VT_DATE", 7}, {u"VT_BSTR", 8}};
// The position is the stored index, so entries must not be reordered. The bounds 17 and 18 are
// written out in the functions below and have to follow a change in length.
constexpr const char16_t* kLineTypes[] = {
    u"BearingAndDistance", u"AngleAndDistance", u"ChordBearingAndDeltaAndRadius", u"DeltaAndRadius",
    u"ChordBearingAndChordLengthAndRadius", u"ChordLengthAndRadius", u"ChordBearingAndArcLengthAndRadius",
    u"ArcLengthAndRadius", u"ChordBearingAndDeltaAndArcLength", u"DeltaAndArcLength",
    u"RadialBearingAndDeltaAndRadius", u"RadialBearingAndChordLengthAndRadius",
    u"RadialBearingAndArcLengthAndRadius", u"RadialBearingAndDeltaAndArcLength",
    u"TangentBearingAndDeltaAndRadius", u"TangentBearingAndChordLengthAndRadius",
    u"TangentBearingAndArcLengthAndRadius", u"TangentBearingAndDeltaAndArcLength"};
// Here too the position is the stored value, with 6 and 7 as the written bounds. LineAccuracyClass
// depends on 2 being Precise and 3 being Connection.
constexpr const char16_t* kCategories[] = {u"Boundary", u"Dependent", u"Precise", u"Connection",
                                           u"Radial",   u"Road",      u"OriginConnection"};

// Returns a pointer into the constant table, which stays valid for the whole run, or null when
// nothing matches. The callers turn null into their fallback.
template <std::size_t N>
const Named* ByCode(const Named (&table)[N], int32_t code) {
    for (const Named& n : table)
        if (n.code == code) return &n;
    return nullptr;
}
template <std::size_t N>
const Named* ByName(const Named (&table)[N], const char16_t* name) {
    for (const Named& n : table)
        if (TextEqualsNoCase(n.name, name)) return &n;
    return nullptr;
}
const Linear& LinearByLetter(char16_t letter) {
    for (const Linear& l : kLinear)
        if (l.letter == letter) return l;
    return kLinear[0];
}
std::u16string Widen(const char* s) { return std::u16string(s, s + std::strlen(s)); }
}  // namespace

const char16_t* LinearUnitName(char16_t letter) { return LinearByLetter(letter).name; }
char16_t LinearUnitLetter(const char16_t* name) {
    for (const Linear& l : kLinear)
        if (TextEqualsNoCase(l.name, name)) return l.letter;
    return kLinear[0].letter;
}
int32_t LinearUnitCode(char16_t letter) { return LinearByLetter(letter).code; }
// An unknown code comes back as M and can't be told from a real metre code; IsBadLinearUnitCode
// makes that distinction.
char16_t LinearUnitFromCode(int32_t code) {
    for (const Linear& l : kLinear)
        if (l.code == code) return l.letter;
    return kLinear[0].letter;
}
int IsBadLinearUnitCode(int32_t code) {
    for (const Linear& l : kLinear)
        if (l.code == code) return 0;
    return 1;
}
double MetresPerUnit(char16_t letter) { return LinearByLetter(letter).metres; }
// With code 9002, 100 metres become about 328.084 feet. A value with an unknown code is returned
// as it is, still in metres.
double ConvertFromMetres(double value, int32_t code) {
    for (const Linear& l : kLinear)
        if (l.code == code) return value * l.fromMetres;
    return value;
}

const char16_t* AngularUnitName(int32_t code) {
    const Named* n = ByCode(kAngular, code);
    return n ? n->name : u"Degree";
}
int32_t AngularUnitCode(const char16_t* name) {
    const Named* n = ByName(kAngular, name);
    return n ? n->code : 2;
}
int IsBadAngularUnitCode(int32_t code) { return ByCode(kAngular, code) ? 0 : 1; }
const char16_t* DirectionFormatName(int32_t code) {
    const Named* n = ByCode(kDirection, code);
    return n ? n->name : u"North Azimuth";
}
int32_t DirectionFormatCode(const char16_t* name) {
    const Named* n = ByName(kDirection, name);
    return n ? n->code : 1;
}
int IsBadDirectionFormatCode(int32_t code) { return ByCode(kDirection, code) ? 0 : 1; }
const char16_t* AreaUnitName(int32_t code) {
    const Named* n = ByCode(kArea, code);
    return n ? n->name : u"Square Meter";
}
int32_t AreaUnitCode(const char16_t* name) {
    const Named* n = ByName(kArea, name);
    return n ? n->code : 9;
}
int IsBadAreaUnitCode(int32_t code) { return ByCode(kArea, code) ? 0 : 1; }

// Accepts a type name or its number, but the number must be in the table: "VT_BSTR" and "8" both
// give 8, while "6" has no row and gives 1, as does null.
int32_t ValueTypeFromText(const char16_t* text) {
    if (text == nullptr) return 1;
    if (const Named* n = ByName(kValueTypes, text)) return n->code;
    int32_t v = 0;
    if (ReadWholeNumberText(text, v) && ByCode(kValueTypes, v)) return v;
    return 1;
}

const char16_t* LineTypeName(int32_t index) { return kLineTypes[(index < 0 || index > 17) ? 0 : index]; }
// An unknown name gives 0, the same as the first type, so the result alone doesn't show that the
// name was found.
int32_t LineTypeIndex(const char16_t* name) {
    for (int32_t i = 0; i < 18; ++i)
        if (TextEqualsNoCase(kLineTypes[i], name)) return i;
    return 0;
}
int IsBadLineType(int32_t index) { return (index < 0 || index > 17) ? 1 : 0; }
const char16_t* LineCategoryName(int32_t index) { return kCategories[(index < 0 || index > 6) ? 0 : index]; }
int32_t LineCategoryIndex(const char16_t* name) {
    for (int32_t i = 0; i < 7; ++i)
        if (TextEqualsNoCase(kCategories[i], name)) return i;
    return 0;
}
int IsBadLineCategory(int32_t index) { return (index < 0 || index > 6) ? 1 : 0; }

// The quadrant form is cut to ten characters, so the buffer needs room for at least eleven, and
// decimals has no effect on it. The other formats are all written as the angle stands, with no
// conversion between them.
char16_t* DirectionText(double angle, int32_t format, char16_t* buffer, int decimals) {
    if (format == 4) {
        FormatQuadrantBearing(angle, buffer);
        buffer[10] = 0;
        return buffer;
    }
    return FormatDms(angle, buffer, decimals);
}

namespace {
// The two constants agree: 160 square rods of 25.29285264 make one acre of 4046.8564224 square
// metres.
constexpr double kSquareMetresPerAcre = 4046.8564224;
constexpr double kSquareMetresPerRod = 25.29285264;

std::u16string TrimLeading(std::u16string t) {
    std::size_t b = t.find_first_not_of(u' ');
    return b == std::u16string::npos ? std::u16string() : t.substr(b);
}

// The width pads on the left, and cut then drops characters on the right without rounding.
// Magnitudes from 1e25 up are replaced by 1e15, which bounds the length of the text.
std::u16string Field(double v, int width, int decimals, std::size_t cut) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, std::fabs(v) >= 1e25 ? 1e15 : v);
    std::u16string t = Widen(buf);
    if (t.size() > cut) t.resize(cut);
    return t;
}

std::u16string MetricArea(double a) {
    if (a < 10000) {
        // Fewer decimals are shown as the area grows: 523.46 gets one and reads "523.5 sqm".
        int d = a < 1 ? 4 : a < 10 ? 3 : a < 100 ? 2 : a < 1000 ? 1 : 0;
        return TrimLeading(Field(a, 8, d, 8) + u" sqm");
    }
    double h = a * 0.0001;
    // From 100000 hectares, which is 1000 square kilometres, the larger unit is used.
    if (h >= 100000) return TrimLeading(Field(h * 0.01, 10, 3, 10) + u" sq km");
    // Between 1000 and 10000 hectares the cut of 9 takes away the third decimal: 12345670 square
    // metres are 1234.567 ha, padded to ten characters, and read "1234.56 ha".
    return TrimLeading(Field(h, 10, 3, (h > 1000 && h < 10000) ? 9 : 10) + u" ha");
}

std::u16string AcresRoodsPerches(double squareMetres) {
    double acres = squareMetres / kSquareMetresPerAcre;
    char buf[128];
    // An acre has 4 roods and a rood 40 perches, and each remainder is carried into the next
    // smaller unit. 5000 square metres are 1.2355 acres, which leaves 0.942 roods and so 37.68
    // perches: "1a 0r 37.68p". From 32000 acres the text changes to square miles of 640 acres,
    // starting at 50.
    if (acres < 32000) {
        double whole = std::floor(acres);
        double roods = (acres - whole) * 4;
        double wholeRoods = std::floor(roods);
        double perches = (roods - wholeRoods) * 40;
        std::snprintf(buf, sizeof buf, "%6.0fa%2.0fr%6.2fp", whole, wholeRoods, perches);
    } else {
        std::snprintf(buf, sizeof buf, "%8.2f sq miles", acres * 0.0015625);
    }
    return TrimLeading(Widen(buf));
}

// The format must hold exactly one conversion for a double, since the value is the only argument
// passed.
std::u16string Formatted(const char* format, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, std::fabs(v) >= 1e25 ? 1e15 : v);
    return Widen(buf);
}
}  // namespace

std::u16string AreaText(double m2, int32_t areaUnitCode, int32_t) {
    // An infinite or NaN area is shown as zero.
    if (!std::isfinite(m2)) m2 = 0.0;
    switch (areaUnitCode) {
        case 0:
        case 6: return AcresRoodsPerches(m2);
        case 2: return Formatted("%.3f Sqm", m2);
        case 3: return Formatted("%.4f Ha", m2 * 0.0001);
        case 4: return Formatted("%.3f Acres", m2 / kSquareMetresPerAcre);
        case 5: return Formatted("%.3f Sq Rods", m2 / kSquareMetresPerRod);
        case 7: return Formatted("%.3f Perches", m2 / kSquareMetresPerRod);
        // The international and the US survey foot share one label but not the factor: 10000
        // square metres read 107639.104 here and 107638.674 with code 9.
        case 8: return Formatted("%.3f Sq Ft", m2 * 10.763910416709722);
        case 9: return Formatted("%.3f Sq Ft", m2 * 10.763867361111108);
        case 10: return Formatted("%.4f Qtr Sections", m2 / (160 * kSquareMetresPerAcre));
        case 11: return Formatted("%.4f Sections", m2 / (640 * kSquareMetresPerAcre));
        // Takes in code 1, the metric area, along with unknown codes.
        default: return MetricArea(m2);
    }
}

// The three precision values start as kUnset, not zero, so a missing value can be told from a real
// 0.
void InitAccuracyClass(AccuracyClass& c) {
    c = AccuracyClass{};
    c.bearingSD = c.distanceSD = c.ppm = kUnset;
}

// The list gets its own copy of the record and description, so the caller keeps ownership of what
// it passed. If either allocation fails, null is returned and the list is unchanged.
AccuracyClass* AddAccuracyClass(CadastralJob* job, const AccuracyClass& c) {
    if (job == nullptr) return nullptr;
    AccuracyClass* copy = new (std::nothrow) AccuracyClass(c);
    if (copy == nullptr) return nullptr;
    copy->next = nullptr;
    copy->description = DupText(c.description);
    if (c.description && !copy->description) {
        delete copy;
        return nullptr;
    }
    // Treating the list head as the first link lets an empty list and a filled one share the same
    // append. Adding at the tail keeps the order in which the classes were given.
    AccuracyClass** tail = reinterpret_cast<AccuracyClass**>(&job->lists[listkind::kAccuracyClasses]);
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    return copy;
}

void FreeAccuracyClasses(CadastralJob* job) {
    if (job == nullptr) return;
    AccuracyClass* c = job->accuracyClasses();
    while (c != nullptr) {
        // Read before the delete, because the link lies inside the record being freed.
        AccuracyClass* next = c->next;
        FreeText(c->description);
        delete c;
        c = next;
    }
    job->lists[listkind::kAccuracyClasses] = nullptr;
}

void SetDefaultAccuracyClasses(CadastralJob* job) {
    FreeAccuracyClasses(job);
    // The year ranges of the fifth and sixth rows overlap in 1799 and 1800. ClassOfYear takes the
    // first match in list order, so both years give class 5.
    struct Row {
        double brg, dist, ppm;
        int32_t from, to;
        uint32_t flags;
    } rows[] = {{5, 0.001, 5, 0, 0, 0},          {30, 0.01, 25, 1981, 2050, 0},
                {60, 0.02, 50, 1908, 1980, accuracyflag::kDefault}, {120, 0.05, 125, 1881, 1907, 0},
                {300, 0.2, 125, 1799, 1880, accuracyflag::kCompiled}, {3600, 1.0, 1000, 1700, 1800, 0},
                {6000, 10.0, 5000, 0, 0, 0}};
    for (int i = 0; i < 7; ++i) {
        AccuracyClass c;
        InitAccuracyClass(c);
        char16_t name[40];
        char narrow[40];
        std::snprintf(narrow, sizeof narrow, "Accuracy Class %d", i + 1);
        CopyTextBounded(name, 40, Widen(narrow).c_str());
        c.category = i + 1;
        // Points at the local array, which is enough because AddAccuracyClass duplicates the text
        // before the array goes out of scope.
        c.description = name;
        c.bearingSD = rows[i].brg;
        c.distanceSD = rows[i].dist;
        c.ppm = rows[i].ppm;
        c.startYear = rows[i].from;
        c.endYear = rows[i].to;
        c.flags = rows[i].flags;
        AddAccuracyClass(job, c);
    }
}

// An exact number wins even when a default class stands earlier in the list, hence the two walks.
// With the default set, number 9 finds no class of its own and returns class 3.
AccuracyClass* FindAccuracyClass(CadastralJob* job, int32_t number) {
    if (job == nullptr) return nullptr;
    for (AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next)
        if (c->category == number) return c;
    for (AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next)
        if (c->flags & accuracyflag::kDefault) return c;
    return nullptr;
}

int32_t PlanYear(const char16_t* date) {
    std::size_t n = TextLength(date);
    if (n < 4) return 0;
    // A dash in fifth place marks a date that begins with the year, so "1987-05-12" gives 1987.
    // Otherwise the last four characters are tried, as in "12/05/1987". Text that is too short or
    // not a number gives 0.
    std::u16string year = (n > 4 && date[4] == u'-') ? std::u16string(date, 4) : std::u16string(date + n - 4, 4);
    int32_t v = 0;
    return ReadWholeNumberText(year.c_str(), v) ? v : 0;
}

namespace {
AccuracyClass* ClassOfYear(CadastralJob* job, int32_t year) {
    for (AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next)
        if (c->startYear <= year && year <= c->endYear) return c;
    return nullptr;
}
}  // namespace

int32_t ParcelAccuracyClass(CadastralJob* job, const ParcelRecord* parcel, const char16_t* surveyDate) {
    if (job == nullptr || parcel == nullptr) return 0;
    // The parcel's own class goes before everything else. A compiled parcel then takes the first
    // compiled class, and if the job has none the search carries on with the plan, the survey date
    // and the default.
    if (parcel->accuracy > 0) return parcel->accuracy;
    if (parcel->flags & parcelflag::kCompiled)
        for (AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next)
            if (c->flags & accuracyflag::kCompiled) return c->category;
    if (parcel->plan != nullptr && parcel->plan->accuracy > 0) return parcel->plan->accuracy;
    if (surveyDate != nullptr)
        if (AccuracyClass* c = ClassOfYear(job, PlanYear(surveyDate))) return c->category;
    for (AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next)
        if (c->flags & accuracyflag::kDefault) return c->category;
    return 0;
}

int32_t LineAccuracyClass(CadastralJob* job, const ParcelRecord* parcel, const LineRecord* line,
                          const char16_t* surveyDate) {
    if (line != nullptr && line->accuracy > 0) return line->accuracy;
    // Precise and Connection lines of a compiled parcel skip the parcel's class and go by the
    // survey year, or 3 if no range fits. With the default classes, no class set on line or parcel
    // and a survey of 1995, such a line gets 2 while a Boundary line of the same parcel gets the
    // compiled class 5.
    if (job != nullptr && parcel != nullptr && line != nullptr && (parcel->flags & parcelflag::kCompiled) &&
        (line->category == 2 || line->category == 3)) {
        AccuracyClass* c = ClassOfYear(job, PlanYear(surveyDate));
        return c ? c->category : 3;
    }
    return ParcelAccuracyClass(job, parcel, surveyDate);
}

}  // namespace cadastral
