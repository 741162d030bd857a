#include "cadastral/textjob/PointsSection.h"

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Layers.h"

namespace cadastral {

namespace {
uint32_t Field2(uint32_t flags, int shift) { return (flags >> shift) & 3u; }
void SetField2(uint32_t& flags, int shift, uint32_t v) { flags = (flags & ~(3u << shift)) | ((v & 3u) << shift); }
}  // namespace

const char16_t* DefaultPointLayerName(const PointRecord& r) { return IsSet(r.z) ? u"Topo Points" : u"Geom Points"; }

bool WritePointRecord(const PointRecord& r, Mstr* out) {
    const PointRecord fresh;
    mstr_append_format(out, u"PT=%d,X=%.6f,Y=%.6f", r.number, r.x, r.y);
    if (IsSet(r.z)) mstr_append_format(out, u",Z=%.6f", r.z);
    if (IsSet(r.z2)) mstr_append_format(out, u",Z2=%.6f", r.z2);
    if (r.code) mstr_append(out, u","), mstr_append_quoted(out, u"Code", r.code);
    if (r.layer != nullptr && (r.layer->group != nullptr || !TextEquals(r.layer->name, DefaultPointLayerName(r))))
        AppendLayerReference(out, r.layer);
    if (r.symbol && r.symbol->name) mstr_append(out, u","), mstr_append_quoted(out, u"Symbol", r.symbol->name);
    if (r.symbolColour != fresh.symbolColour)
        mstr_append(out, u","), mstr_append_quoted(out, u"SymbolColour", ColourText(r.symbolColour).c_str());
    if (r.symbolSize != -1.0) mstr_append_format(out, u",SymbolSize=%.2f", r.symbolSize);
    if (r.symbolAngle != -1.0) mstr_append_format(out, u",SymbolAngle=%.6f", r.symbolAngle);
    if (r.fontSize != -1.0) mstr_append_format(out, u",FontSize=%.2f", r.fontSize);
    if (r.textAngle != -1.0) mstr_append_format(out, u",TextAngle=%.6f", r.textAngle);
    if (r.type != 0) mstr_append_format(out, u",Type=%d", r.type);
    if (r.flags & pointflag::kNotContourable) mstr_append(out, u",Contourable=\"No\"");
    struct Show {
        int shift;
        const char16_t* name;
    } shows[] = {{pointflag::kShowSymbolShift, u"ShowPointSymbol"},
                 {pointflag::kShowNumberShift, u"ShowPointNumber"},
                 {pointflag::kShowHeightShift, u"ShowPointRL"}};
    for (const Show& s : shows) {
        uint32_t v = Field2(r.flags, s.shift);
        if (v != 2) mstr_append_format(out, u",%s=\"%s\"", s.name, YesNoText(static_cast<int>(v)));
    }
    uint32_t decimals = (r.flags >> pointflag::kHeightDecimalsShift) & 7u;
    if (decimals != 7) mstr_append_format(out, u",ShowPointRLDecimals=%d", static_cast<int>(decimals));
    uint32_t code = Field2(r.flags, pointflag::kShowCodeShift);
    if (code != 2) mstr_append_format(out, u",ShowPointCode=\"%s\"", YesNoText(static_cast<int>(code)));
    if (!(r.flags & pointflag::kLocked)) mstr_append(out, u",Locked=\"No\"");
    if (r.flags & pointflag::kCentrePoint) mstr_append(out, u",CentrePt=\"Yes\"");
    if (r.remark) mstr_append(out, u","), mstr_append_quoted(out, u"Remark", r.remark);
    if (r.name) mstr_append(out, u","), mstr_append_quoted(out, u"Name", r.name);
    if (r.objectId >= 0) mstr_append_format(out, u",DBPtno=%d", r.objectId);
    if (r.extraText) mstr_append(out, u","), mstr_append(out, r.extraText);
    for (const ExtAttribute* a = r.extAttributes; a != nullptr; a = a->next) {
        mstr_append(out, u",&\n\t");
        mstr_append_quoted(out, u"ExtAttName", a->name);
        mstr_append(out, u",");
        mstr_append_quoted(out, u"ExtAttValue", a->value);
        mstr_append_format(out, u",ExtAttType=%d", a->type);
    }
    return mstr_append(out, u"\n") != nullptr;
}

bool WritePointsSection(Mstr* out, int32_t offset, int markedOnly) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[POINTS]\n");
    int32_t n = 0;
    for (PointRecord* p = job ? NextUsedPointAfter(job, n) : nullptr; p != nullptr; p = NextUsedPointAfter(job, n)) {
        if (markedOnly && !(p->flags & pointflag::kMark)) continue;
        PointRecord copy = *p;
        copy.number += offset;
        if (!WritePointRecord(copy, out)) return false;
    }
    return mstr_append(out, u"\n") != nullptr;
}

int ReadPointRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    PointRecord p;
    SetField2(p.flags, pointflag::kHeightModeShift, r.wholeJob ? 1u : 0u);
    const bool wholeHeight = r.wholeJob != 0;
    std::u16string code, remark, name, pendingName, pendingValue, pendingType;
    bool hasCode = false, hasRemark = false, hasName = false;
    bool hasPendingName = false, hasPendingValue = false, hasPendingType = false;
    ExtAttribute* attributes = nullptr;
    int failed = 0;
    auto addPending = [&]() {
        if (hasPendingName && hasPendingValue && hasPendingType)
            SetExtendedAttribute(attributes, pendingName.c_str(), pendingValue.c_str(), pendingType.c_str());
        hasPendingName = hasPendingValue = hasPendingType = false;
    };
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        const char16_t* text = nullptr;
        int flag = 0;
        auto show = [&](int shift) {
            if (ReadBoolAttribute(r, flag, a, Field2(p.flags, shift) != 0)) return ++failed, void();
            SetField2(p.flags, shift, flag ? 1u : 0u);
        };
        if (AttributeIs(a, u"PT")) {
            int32_t v = -1;
            if (ReadIntAttribute(r, v, a, -1)) {
                ++failed;
                continue;
            }
            p.number = v + r.referenceOffset;
            if (PointExists(job, p.number)) {
                AddReadError(r, u"Point Number %d already exists.", p.number);
                ++failed;
            }
        } else if (AttributeIs(a, u"X")) {
            failed += ReadRealAttribute(r, p.x, a, kUnset);
        } else if (AttributeIs(a, u"Y")) {
            failed += ReadRealAttribute(r, p.y, a, kUnset);
        } else if (AttributeIs(a, u"Z")) {
            failed += ReadRealAttribute(r, wholeHeight ? p.z : p.z2, a, kUnset);
        } else if (AttributeIs(a, u"Z2")) {
            failed += ReadRealAttribute(r, p.z2, a, kUnset);
        } else if (AttributeIs(a, u"CODE")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else code = text, hasCode = true;
        } else if (AttributeIs(a, u"REMARK")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else remark = text, hasRemark = true;
        } else if (AttributeIs(a, u"NAME")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else name = text, hasName = true;
        } else if (AttributeIs(a, u"LAYER")) {
            int collect = r.collectErrors;
            r.collectErrors = 0;
            LayerRecord* layer = nullptr;
            int rc = ReadLayerAttribute(r, layer, a, nullptr);
            r.collectErrors = collect;
            if (rc != 0 || layer == nullptr) {
                AddReadError(r, u"Layer \"%s\" does not exist.", a.value ? a.value : u"");
                ++failed;
            } else {
                p.layer = layer;
            }
        } else if (AttributeIs(a, u"SYMBOLCOLOUR")) {
            failed += ReadColourAttribute(r, p.symbolColour, a, p.symbolColour);
        } else if (AttributeIs(a, u"SYMBOLSIZE")) {
            failed += ReadRealAttribute(r, p.symbolSize, a, p.symbolSize);
        } else if (AttributeIs(a, u"SYMBOLANGLE")) {
            failed += ReadRealAttribute(r, p.symbolAngle, a, p.symbolAngle);
        } else if (AttributeIs(a, u"FONTSIZE")) {
            failed += ReadRealAttribute(r, p.fontSize, a, p.fontSize);
        } else if (AttributeIs(a, u"TEXTANGLE")) {
            failed += ReadRealAttribute(r, p.textAngle, a, p.textAngle);
        } else if (AttributeIs(a, u"TYPE")) {
            int32_t t = p.type;
            if (ReadIntAttribute(r, t, a, p.type)) ++failed;
            else p.type = static_cast<int16_t>(t & 0xFFFF);
        } else if (AttributeIs(a, u"CONTOURABLE")) {
            if (ReadBoolAttribute(r, flag, a, !(p.flags & pointflag::kNotContourable))) ++failed;
            else p.flags = flag ? (p.flags & ~pointflag::kNotContourable) : (p.flags | pointflag::kNotContourable);
        } else if (AttributeIs(a, u"SHOWPOINTSYMBOL")) {
            show(pointflag::kShowSymbolShift);
        } else if (AttributeIs(a, u"SHOWPOINTNUMBER")) {
            show(pointflag::kShowNumberShift);
        } else if (AttributeIs(a, u"SHOWPOINTRL")) {
            show(pointflag::kShowHeightShift);
        } else if (AttributeIs(a, u"SHOWPOINTCODE")) {
            show(pointflag::kShowCodeShift);
        } else if (AttributeIs(a, u"SHOWPOINTRLDECIMALS")) {
            int32_t d = 0;
            if (ReadIntAttribute(r, d, a, (p.flags >> pointflag::kHeightDecimalsShift) & 7)) ++failed;
            else p.flags = (p.flags & ~(7u << pointflag::kHeightDecimalsShift)) |
                           ((static_cast<uint32_t>(d) & 7u) << pointflag::kHeightDecimalsShift);
        } else if (AttributeIs(a, u"DBPTNO")) {
            failed += ReadIntAttribute(r, p.objectId, a, -1);
        } else if (AttributeIs(a, u"LOCKED")) {
            if (ReadBoolAttribute(r, flag, a, 0)) ++failed;
            else p.flags = flag ? (p.flags | pointflag::kLocked) : (p.flags & ~pointflag::kLocked);
        } else if (AttributeIs(a, u"CENTREPT")) {
            if (ReadBoolAttribute(r, flag, a, 0)) ++failed;
            else p.flags = flag ? (p.flags | pointflag::kCentrePoint) : (p.flags & ~pointflag::kCentrePoint);
        } else if (AttributeIs(a, u"EXTATTNAME")) {
            if (hasPendingName && hasPendingValue && hasPendingType) addPending();
            if (ReadTextAttribute(r, text, a)) ++failed;
            else pendingName = text, hasPendingName = true;
        } else if (AttributeIs(a, u"EXTATTVALUE")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else pendingValue = text, hasPendingValue = true;
        } else if (AttributeIs(a, u"EXTATTTYPE")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else pendingType = text, hasPendingType = true;
        }
    }
    addPending();
    auto refuse = [&]() {
        FreeExtAttributes(attributes);
        return 1;
    };
    if (failed) return refuse();
    if (p.number == -1) {
        AddReadError(r, u"Point requires a point number.");
        return refuse();
    }
    if (CheckCoordinates(p.x, p.y) != 0) {
        AddReadError(r, u"Point %d has bad co-ordinates, it may be corrupt.", p.number);
        return refuse();
    }
    if (p.layer == nullptr) {
        const char16_t* layerName = DefaultPointLayerName(p);
        p.layer = FindOrMakeLayerInJob(job, layerName);
        if (p.layer == nullptr) {
            AddReadError(r,
                         IsSet(p.z) ? u"Unable to create default Topo point layer (%s)."
                                    : u"Unable to create default Geom point layer (%s).",
                         layerName);
            return refuse();
        }
    }
    if (p.type == 2 && !hasName) p.type = 0;
    p.flags |= pointflag::kInUse;
    p.code = hasCode ? code.data() : nullptr;
    p.remark = hasRemark ? remark.data() : nullptr;
    p.name = hasName ? name.data() : nullptr;
    p.extAttributes = attributes;
    PointRecord* stored = InsertPointInJob(job, p);
    FreeExtAttributes(attributes);
    if (stored == nullptr) {
        AddReadError(r,
                     u"Unable to insert point %d attributes into internal data structures.  Do you need to increase "
                     u"the maximum number of job points?",
                     p.number);
        return 1;
    }
    return 0;
}

int32_t ReadExistingPointAttribute(CadastralJob* job, SectionReader& r, const Attribute& a) {
    int32_t v = -1;
    if (ReadIntAttribute(r, v, a, -1) != 0) {
        AddReadError(r, u"Point Number %d does not exist.", v);
        return -1;
    }
    v += r.referenceOffset;
    if (!PointExists(job, v)) {
        AddReadError(r, u"Point Number %d does not exist.", v);
        return -1;
    }
    return v;
}

double GroundDistance(int32_t a, int32_t b, double* meanHeight) {
    PointRecord* pa = GetUsedPoint(a);
    PointRecord* pb = GetUsedPoint(b);
    if (pa == nullptr || pb == nullptr) return 0.0;
    Vec2 va{pa->x, pa->y}, vb{pb->x, pb->y}, u;
    double d = 0;
    BearingDistance(va, vb, u, d);
    if (!JobHasProjection()) return d;
    auto height = [](PointRecord* p) {
        if (IsSet(p->z)) return p->z;
        PointRecord* near = FindNearestPointWithHeight(p->x, p->y);
        return near != nullptr ? near->z : 0.0;
    };
    double h = (height(pa) + height(pb)) / 2;
    if (meanHeight) *meanHeight = h;
    return d / LineScaleFactor(va, vb) / HeightScaleFactor(va, h);
}

}  // namespace cadastral
