// The records of a cadastral job: plain structures chained in singly linked
// lists, their texts owned (see Text.h) and freed with them.
#pragma once

#include <cstdint>

namespace cadastral {

// A real without value.
inline constexpr double kUnset = 123456789.0;
inline bool IsSet(double v) { return v != kUnset; }
// No point, record or database identifier.
inline constexpr int32_t kNone = -1;
// No parcel or line type.
inline constexpr int32_t kNoType = 0x7FFFFFFF;

// Colour values.
inline constexpr uint32_t kColourByLayer = 0xFC000000u;
inline constexpr uint32_t kColourByString = 0xFB000000u;
inline constexpr uint32_t kColourFreshFill = 0xFE000000u;

// Value-type codes of extended attributes (automation variant types).
enum ExtAttType : int32_t {
    kExtNull = 1,
    kExtI2 = 2,
    kExtI4 = 3,
    kExtR4 = 4,
    kExtR8 = 5,
    kExtDate = 7,
    kExtText = 8,
};

struct ExtAttribute {
    char16_t* name = nullptr;
    char16_t* value = nullptr;  // never null in a stored attribute
    int32_t type = kExtText;
    ExtAttribute* next = nullptr;
};

struct SymbolRecord {
    char16_t* name = nullptr;
    SymbolRecord* next = nullptr;
};

struct LayerRecord;

// Point flag bits and fields.
namespace pointflag {
inline constexpr uint32_t kNotContourable = 1u << 2;
inline constexpr uint32_t kInUse = 1u << 3;
inline constexpr int kShowSymbolShift = 4;
inline constexpr int kShowNumberShift = 6;
inline constexpr int kShowHeightShift = 8;
inline constexpr int kHeightDecimalsShift = 10;  // 3 bits, 7 = by layer
inline constexpr int kShowCodeShift = 13;
inline constexpr uint32_t kMark = 1u << 15;
inline constexpr int kHeightModeShift = 21;  // 2 bits
inline constexpr uint32_t kLocked = 1u << 23;
inline constexpr uint32_t kHistorical = 1u << 24;
inline constexpr uint32_t kCentrePoint = 1u << 25;
inline constexpr uint32_t kFresh = 0x00A05EA0u;
}  // namespace pointflag

struct PointRecord {
    int32_t number = kNone;
    double x = kUnset, y = kUnset;
    double z = kUnset;
    double z2 = kUnset;
    SymbolRecord* symbol = nullptr;
    uint32_t symbolColour = kColourByLayer;
    double symbolSize = -1.0, symbolAngle = -1.0, fontSize = -1.0, textAngle = -1.0;
    int32_t type = 0;
    uint32_t flags = pointflag::kFresh;
    PointRecord* next = nullptr;      // x order (or the copy list's link)
    PointRecord* previous = nullptr;  // x order
    LayerRecord* layer = nullptr;
    ExtAttribute* extAttributes = nullptr;
    char16_t* code = nullptr;
    char16_t* remark = nullptr;
    char16_t* name = nullptr;
    int32_t objectId = kNone;
    int32_t category = 0;
    double maxShiftEast = kUnset, maxShiftNorth = kUnset;
    char16_t* legalStartDate = nullptr;
    char16_t* legalEndDate = nullptr;
    char16_t* extraText = nullptr;
    // Place among points of equal x in the x order (later stored sorts
    // first); kept by the point table.
    uint64_t xOrderTicket = 0;
    double xOrderKey = 0.0;  // the x the record is filed under

    bool InUse() const { return (flags & pointflag::kInUse) != 0; }
};

// Parcel flag bits.
namespace parcelflag {
inline constexpr uint32_t kJoined = 1u << 0;
inline constexpr uint32_t kHistorical = 1u << 3;
inline constexpr uint32_t kCompiled = 1u << 4;
inline constexpr uint32_t kOldMark = 1u << 7;
inline constexpr uint32_t kLocked = 1u << 9;
inline constexpr uint32_t kUnclosed = 1u << 10;
inline constexpr uint32_t kConstruction = 1u << 12;
}  // namespace parcelflag

namespace lineflag {
inline constexpr uint32_t kLinePoint = 1u << 0;
inline constexpr uint32_t kChain = 1u << 2;  // work mark of the curve-centre mean
}

struct LineRecord {
    int32_t type = kNoType;
    int32_t from = kNone, to = kNone;
    double bearing = kUnset;
    double distance = kUnset;
    double internalAngle = kUnset;
    double radius = kUnset;
    int32_t centrePoint = kNone;
    int32_t accuracy = 0;
    int32_t linePoint = kNone;
    int32_t referenceObject = kNone;
    uint32_t flags = 0;
    int32_t sourceId = kNone;
    int32_t mergeMarker = 0;
    int32_t category = 0;
    int32_t lineParameters = 0;
    double arcLength = kUnset;
    double radialBearing = kUnset;
    double tangentBearing = kUnset;
    double delta = kUnset;
    ExtAttribute* extAttributes = nullptr;
    LineRecord* next = nullptr;
};

// A closure record of a parcel figure; its fields come with the figure code.
struct MiscloseRecord;

struct PlanRecord;

struct ParcelRecord {
    int32_t objectId = kNone;
    char16_t* name = nullptr;
    char16_t* userId = nullptr;
    double centroidX = kUnset, centroidY = kUnset;
    char16_t* statedArea = nullptr;
    int32_t type = kNoType;
    int32_t accuracy = 0;
    uint32_t flags = parcelflag::kLocked;
    double startBearing = kUnset, closingAngle = kUnset, closingBearing = kUnset;
    double scale = 1.0;
    double rotation = kUnset;
    double backsightBearing = kUnset;
    int32_t assocEntity = 0;
    int32_t groupId = 0;
    int32_t sourceId = kNone;
    char16_t* legalStartDate = nullptr;
    char16_t* legalEndDate = nullptr;
    ExtAttribute* extAttributes = nullptr;
    MiscloseRecord* misclose = nullptr;
    PointRecord* pointCopies = nullptr;
    ParcelRecord* next = nullptr;
    PlanRecord* plan = nullptr;
    LineRecord* lines = nullptr;
};

namespace planflag {
inline constexpr uint32_t kTrueMid = 1u << 0;
inline constexpr uint32_t kLocked = 1u << 1;
inline constexpr uint32_t kInternalAngles = 1u << 2;
inline constexpr uint32_t kGroundDistance = 1u << 3;
inline constexpr uint32_t kOldMark = 1u << 4;
}  // namespace planflag

struct PlanRecord {
    int32_t objectId = kNone;
    char16_t* name = nullptr;
    char16_t* surveyDate = nullptr;
    char16_t* lodgedDate = nullptr;
    char16_t* approvedDate = nullptr;
    char16_t* surveyor = nullptr;
    char16_t* company = nullptr;
    char16_t* description = nullptr;
    char16_t distanceUnit = u'M';
    int32_t angleUnit = 2;
    int32_t directionFormat = 0;
    int32_t areaUnit = 8;
    int32_t lineParameters = 0;
    int32_t sourceId = kNone;
    int32_t accuracy = -1;
    uint32_t flags = planflag::kLocked | planflag::kGroundDistance;
    double combinedGridFactor = 1.0;
    int32_t parcelCount = 0;
    ExtAttribute* extAttributes = nullptr;
    PlanRecord* next = nullptr;
};

namespace controlflag {
inline constexpr uint32_t kActive = 1u << 1;
inline constexpr uint32_t kLocked = 1u << 3;
}  // namespace controlflag

struct ControlPointRecord {
    int32_t number = kNone;
    double x = kUnset, y = kUnset, z = kUnset;
    uint32_t flags = (1u << 2) | (1u << 3);
    char16_t* name = nullptr;
    char16_t* lotPlan = nullptr;
    int32_t value1 = 0;
    double work1 = kUnset, work2 = kUnset;
    int32_t value2 = 1;
    char16_t* accuracyXY = nullptr;
    char16_t* accuracyZ = nullptr;
    int32_t type = kNoType;
    char16_t* surveyDate = nullptr;
    int32_t objectId = kNone;
    int32_t value3 = 0;
    ControlPointRecord* next = nullptr;
};

namespace accuracyflag {
inline constexpr uint32_t kDefault = 1u << 0;
inline constexpr uint32_t kCompiled = 1u << 1;
}  // namespace accuracyflag

struct AccuracyClass {
    int32_t category = 0;
    char16_t* description = nullptr;
    double bearingSD = 0.0;  // seconds
    double distanceSD = 0.0;
    double ppm = 0.0;
    int32_t startYear = 0, endYear = 0;
    uint32_t flags = 0;
    AccuracyClass* next = nullptr;
};

// Layer flag bits.
namespace layerflag {
inline constexpr uint32_t kOwnAttribute = 1u << 0;
inline constexpr uint32_t kVisible = 1u << 1;
inline constexpr uint32_t kLocked = 1u << 2;
inline constexpr uint32_t kShowSymbol = 1u << 3;
inline constexpr uint32_t kShowNumber = 1u << 4;
inline constexpr uint32_t kShowHeight = 1u << 5;
inline constexpr int kHeightDecimalsShift = 6;  // 3 bits
inline constexpr uint32_t kShowCode = 1u << 9;
inline constexpr uint32_t kSelectedForWriting = 1u << 21;
}  // namespace layerflag

struct LayerRecord {
    char16_t* name = nullptr;
    uint32_t colour = 0;
    int32_t style = 0;
    double thickness = 0.0;
    char16_t* fontName = nullptr;
    double fontSize = 0.0;
    SymbolRecord* symbol = nullptr;
    double symbolSize = 0.0;
    double symbolAngle = 0.0;
    uint32_t flags = 0;
    char16_t* group = nullptr;
    char16_t* extraText = nullptr;
    LayerRecord* next = nullptr;
};

// Records of the [TEXT] and [STRINGS] sections; defined with those sections.
struct TextRecord;
struct StringRecord;

struct Message {
    int32_t ordinal = 0;
    char16_t* text = nullptr;
    int32_t kind = 0;
    int32_t objectKind = 0;  // 1 parcel, 2 point, 0 none
    intptr_t object = 0;     // a parcel record or a point number
    int32_t pointA = 0, pointB = 0;
    Message* next = nullptr;
};

struct UnitsRecord {
    double distanceFactor = 1.0;
    double areaFactor = 1.0;
    int32_t angleUnit = 0;
    int32_t direction = 0;
};

}  // namespace cadastral
