#include "cadastral/textjob/PlansSection.h"

#include <cstdio>
#include <new>
#include <vector>
#include <string>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/PointsSection.h"

namespace cadastral {

namespace {
char16_t* Dms(double angle, char16_t* buffer) { return FormatDms(angle, buffer, -1); }
}  // namespace

void WriteExtAttrLines(Mstr* out, const ExtAttribute* a) {
    for (; a != nullptr; a = a->next) {
        mstr_append(out, u",&\n\t");
        mstr_append_quoted(out, u"ExtAttName", a->name);
        mstr_append(out, u",");
        mstr_append_quoted(out, u"ExtAttValue", a->value);
        mstr_append_format(out, u",ExtAttType=%d", a->type);
    }
}

bool WritePlansSection(Mstr* out) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[PLANS]\n");
    // Every plan, used or not: the reader takes a plan without parcels.
    for (PlanRecord* p = job ? job->plans() : nullptr; p; p = p->next) {
        mstr_append_quoted(out, u"Name", p->name);
        struct Field {
            const char16_t* key;
            const char16_t* value;
        } fields[] = {{u"SurveyDate", p->surveyDate}, {u"LodgedDate", p->lodgedDate}, {u"ApprovedDate", p->approvedDate},
                      {u"Surveyor", p->surveyor},     {u"Company", p->company},       {u"Descr", p->description}};
        for (const Field& f : fields)
            if (f.value) mstr_append(out, u","), mstr_append_quoted(out, f.key, f.value);
        mstr_append_format(out, u",Units=%c", static_cast<int>(p->distanceUnit));
        if (p->sourceId >= 0) mstr_append_format(out, u",DBPlanid=%d", p->sourceId);
        if (p->flags & planflag::kTrueMid) mstr_append(out, u",TrueMid");
        if (p->flags & planflag::kInternalAngles) mstr_append(out, u",AngleMode=\"Y\"");
        WriteExtAttrLines(out, p->extAttributes);
        mstr_append(out, u"\n");
    }
    return mstr_append(out, u"\n") != nullptr;
}

bool WriteParcelsSection(Mstr* out) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[PARCELS]\n");
    char16_t b[32];
    for (ParcelRecord* q = job ? job->parcels() : nullptr; q; q = q->next) {
        mstr_append_quoted(out, u"Plan", q->plan ? q->plan->name : u"");
        mstr_append(out, u",");
        mstr_append_quoted(out, u"Lot", q->name ? q->name : u"");
        if (q->userId) mstr_append_format(out, u",UserId=%s", q->userId);
        if ((q->flags & parcelflag::kJoined) && IsSet(q->centroidX))
            mstr_append_format(out, u",CentroidX=%0.3f,CentroidY=%0.3f", q->centroidX, q->centroidY);
        if (q->statedArea) mstr_append(out, u","), mstr_append_quoted(out, u"Area", q->statedArea);
        if (q->type != kNoType) mstr_append_format(out, u",LotType=%d", q->type);
        if (q->accuracy >= 1) mstr_append_format(out, u",LotAccuracy=%d", q->accuracy);
        if (q->flags & parcelflag::kHistorical) mstr_append(out, u",Historical");
        if (q->flags & parcelflag::kCompiled) mstr_append(out, u",Compiled");
        if (q->flags & parcelflag::kJoined) mstr_append(out, u",Joined");
        if (!(q->flags & parcelflag::kLocked)) mstr_append(out, u",Locked=\"No\"");
        if (q->flags & parcelflag::kUnclosed) mstr_append(out, u",Unclosed=\"Yes\"");
        if (q->flags & parcelflag::kConstruction) mstr_append(out, u",Construction=\"Yes\"");
        if (q->assocEntity != 0) mstr_append_format(out, u",AssocEntity=%d", q->assocEntity);
        if (q->groupId > 0) mstr_append_format(out, u",Group=%d", q->groupId);
        if (q->sourceId >= 0) mstr_append_format(out, u",DBParcelid=%d", q->sourceId);
        bool internal = q->plan && (q->plan->flags & planflag::kInternalAngles);
        if (internal) {
            struct Angle {
                const char16_t* key;
                double value;
            } angles[] = {{u"StartBearing", q->startBearing},
                          {u"BacksightBrg", q->backsightBearing},
                          {u"ClosingAngle", q->closingAngle},
                          {u"ClosingBearing", q->closingBearing}};
            for (const Angle& a : angles)
                if (IsSet(a.value)) mstr_append_format(out, u",%s=%s", a.key, Dms(a.value, b));
        }
        if (IsSet(q->scale) && q->scale != 1.0) mstr_append_format(out, u",ParcelScale=%0.6f", q->scale);
        if (IsSet(q->rotation)) mstr_append_format(out, u",ParcelRotation=%s", Dms(q->rotation, b));
        WriteExtAttrLines(out, q->extAttributes);
        for (const LineRecord* l = q->lines; l; l = l->next) {
            bool point = (l->flags & lineflag::kLinePoint) != 0;
            if (l->from == -1 || l->to == -1) continue;
            if (!(point ? l->linePoint != -1 : (IsSet(l->bearing) && IsSet(l->distance)))) continue;
            mstr_append_format(out, u",&\n    From=%d,To=%d", l->from, l->to);
            if (!point) {
                mstr_append_format(out, u",Brg=%s,Dist=%0.4f", Dms(l->bearing, b), l->distance);
                if (l->centrePoint != -1) mstr_append_format(out, u",CentrePT=%d", l->centrePoint);
                if (IsSet(l->radius)) mstr_append_format(out, u",Radius=%0.4f", l->radius);
                if (IsSet(l->delta)) mstr_append_format(out, u",Delta=%0.4f", l->delta);
                if (l->type != kNoType) mstr_append_format(out, u",Type=%d", l->type);
                if (l->category != 0) mstr_append_format(out, u",Cat=%d", l->category);
                if (l->accuracy >= 1 && l->accuracy <= 7 && l->accuracy != q->accuracy)
                    mstr_append_format(out, u",LineAccuracy=%d", l->accuracy);
                if (IsSet(l->internalAngle) && internal) {
                    mstr_append_format(out, u",Angle=%s", FormatSignedDms(l->internalAngle, b, -1));
                    if (l->referenceObject > 0) mstr_append_format(out, u",RefPt=%d", l->referenceObject);
                }
            } else {
                mstr_append_format(out, u",Linepoint=%d", l->linePoint);
            }
            if (l->sourceId >= 0) mstr_append_format(out, u",DBLineid=%d", l->sourceId);
            WriteExtAttrLines(out, l->extAttributes);
        }
        mstr_append(out, u"\n");
    }
    return mstr_append(out, u"\n") != nullptr;
}

int ConvertDayMonthYear(std::u16string& t) {
    if (t.size() != 10 || t[2] != u'-' || t[5] != u'-') return 1;
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < u'0' || t[i] > u'9') return 0;
            v = v * 10 + (t[i] - u'0');
        }
        return v;
    };
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", number(6, 4), number(3, 2), number(0, 2));
    t.assign(buf, buf + 10);
    return 0;
}

const char16_t* ExtAttTypeName(int32_t code) {
    switch (code) {
        case 2: return u"VT_I2";
        case 3: return u"VT_I4";
        case 4: return u"VT_R4";
        case 5: return u"VT_R8";
        case 7: return u"VT_DATE";
        case 8: return u"VT_BSTR";
        default: return u"VT_NULL";
    }
}

int32_t CategoryOfLineType(int32_t t) {
    if (t == 995) return 2;
    if (t == 998) return 4;
    if (t == 22 || t == 996 || t == 999) return 3;
    if (t >= 20 && t <= 29) return 5;
    if (t >= 900 && t <= 994) return 1;
    return 0;
}
bool IsSpecialCategory(int32_t c) { return c >= 1 && c <= 4; }
bool IsConnectionCategory(int32_t c) { return c == 2 || c == 3; }

int32_t NextGroupId(CadastralJob* job) {
    int32_t most = 0;
    for (ParcelRecord* q = job ? job->parcels() : nullptr; q; q = q->next)
        if (q->groupId > most) most = q->groupId;
    return most + 1;
}

namespace {

bool ReadUnits(SectionReader& r, const Attribute& a, char16_t& unit) {
    char16_t c = a.value && a.value[0] ? a.value[0] : 0;
    if (c >= u'a' && c <= u'z') c -= 32;
    if (c == 0 || std::u16string_view(u"MFLU").find(c) == std::u16string_view::npos) {
        AddReadError(r, u"Bad Units value.");
        return false;
    }
    unit = c;
    return true;
}

void FreePlanTexts(PlanRecord& p) {
    for (char16_t** t : {&p.name, &p.surveyDate, &p.lodgedDate, &p.approvedDate, &p.surveyor, &p.company,
                         &p.description})
        FreeText(*t);
}

}  // namespace

int ReadPlanRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    PlanRecord plan;
    ExtAttribute* attributes = nullptr;
    PendingAttribute pending;
    int error = 0;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        error = 0;
        const char16_t* text = nullptr;
        auto setText = [&](char16_t*& field, bool date) {
            if (ReadTextAttribute(r, text, a)) return error = 1, void();
            std::u16string t(text);
            if (date) {
                while (!t.empty() && t.back() == u' ') t.pop_back();
                ConvertDayMonthYear(t);
            }
            FreeText(field);
            field = DupText(t);
        };
        int flag = 0;
        if (AttributeIs(a, u"NAME")) setText(plan.name, false);
        else if (AttributeIs(a, u"SURVEYDATE")) setText(plan.surveyDate, true);
        else if (AttributeIs(a, u"LODGEDDATE")) setText(plan.lodgedDate, true);
        else if (AttributeIs(a, u"APPROVEDDATE")) setText(plan.approvedDate, false);
        else if (AttributeIs(a, u"SURVEYOR")) setText(plan.surveyor, false);
        else if (AttributeIs(a, u"COMPANY")) setText(plan.company, false);
        else if (AttributeIs(a, u"DESCR")) setText(plan.description, false);
        else if (AttributeIs(a, u"UNITS")) error = ReadUnits(r, a, plan.distanceUnit) ? 0 : 1;
        else if (AttributeIs(a, u"DBPLANID")) error = ReadObjectIdAttribute(job, r, plan.sourceId, a, -1);
        else if (AttributeIs(a, u"TRUEMID")) {
            if (!(error = ReadBoolAttribute(r, flag, a, 0)))
                plan.flags = flag ? plan.flags | planflag::kTrueMid : plan.flags & ~planflag::kTrueMid;
        } else if (AttributeIs(a, u"ANGLEMODE")) {
            if (!(error = ReadBoolAttribute(r, flag, a, 0)))
                plan.flags = flag ? plan.flags | planflag::kInternalAngles : plan.flags & ~planflag::kInternalAngles;
        } else {
            pending.Take(r, a, attributes, error);
        }
    }
    auto refuse = [&]() {
        FreePlanTexts(plan);
        FreeExtAttributes(attributes);
        return 1;
    };
    if (plan.name == nullptr) {
        AddReadError(r, u"Plan must have a name.");
        return refuse();
    }
    if (error) return refuse();
    if (FindPlanByName(plan.name) != nullptr) {
        FreePlanTexts(plan);
        FreeExtAttributes(attributes);
        return 0;
    }
    PlanRecord* stored = new (std::nothrow) PlanRecord(plan);
    if (stored == nullptr) {
        AddReadError(r, u"Unable to insert plan into internal data structures.");
        return refuse();
    }
    stored->objectId = NextObjectId();
    stored->extAttributes = attributes;
    AppendPlan(job, stored);
    return 0;
}

int ReadParcelRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    ParcelRecord parcel;
    parcel.scale = 1.0;
    std::u16string planName, date, name, userId, area;
    bool hasPlan = false, hasName = false, hasUserId = false, hasArea = false;
    char16_t units = u'M';
    int trueMid = 0;
    LineRecord line;
    ExtAttribute* parcelAttributes = nullptr;
    ExtAttribute* lineAttributes = nullptr;
    bool afterFrom = false;
    PendingAttribute pending;
    bool recordError = false;
    std::vector<LineRecord*> lines;
    auto freeAll = [&]() {
        FreeExtAttributes(parcelAttributes);
        FreeExtAttributes(lineAttributes);
        for (LineRecord* l : lines) FreeLineRecord(l);
        lines.clear();
    };
    // Checks a line; true when it is to be kept (dropped quietly when a
    // plain line has nothing).
    auto check = [&](const LineRecord& l, bool& keep) {
        keep = false;
        bool point = (l.flags & lineflag::kLinePoint) != 0;
        bool ok = true;
        if (!point) {
            if (l.to == -1 && !IsSet(l.bearing) && !IsSet(l.distance)) return true;
            if (l.from == l.to) AddReadError(r, u"From Pt = To Pt (%d)", l.from), ok = false;
            if (l.to == -1) AddReadError(r, u"Missing To point, From Pt=%d", l.from), ok = false;
            if (!IsSet(l.bearing)) AddReadError(r, u"Bad Bearing, From Pt=%d", l.from), ok = false;
            if (!IsSet(l.distance)) AddReadError(r, u"Bad Distance(%f), From Pt=%d", l.distance, l.from), ok = false;
        } else if (l.to == -1 || l.linePoint == -1) {
            ok = false;
        }
        keep = ok;
        return ok;
    };
    auto keepLine = [&]() {
        LineRecord* copy = CopyLineRecord(line);
        if (copy == nullptr) return false;
        copy->extAttributes = lineAttributes;
        lineAttributes = nullptr;
        lines.push_back(copy);
        return true;
    };
    auto pointRule = [&](const Attribute& a, int32_t& out) {
        if ((parcel.flags & parcelflag::kJoined) && !r.merge) out = ReadExistingPointAttribute(job, r, a);
        else if (ReadIntAttribute(r, out, a, -1)) out = -1;
        return out == -1;
    };
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        int error = 0;
        const char16_t* text = nullptr;
        int flag = 0;
        int32_t v = 0;
        auto bit = [&](uint32_t mask) {
            if (!(error = ReadBoolAttribute(r, flag, a, 0))) parcel.flags = flag ? parcel.flags | mask : parcel.flags & ~mask;
        };
        if (AttributeIs(a, u"FROM")) {
            if (line.from != -1) {
                bool keep = false;
                if (!check(line, keep)) {
                    AddReadError(r, u"Error on parcel line at pt %d", line.from);
                    recordError = true;
                } else if (keep) {
                    keepLine();
                }
                FreeExtAttributes(lineAttributes);
            }
            line = LineRecord{};
            afterFrom = true;
            error = pointRule(a, line.from);
        } else if (AttributeIs(a, u"PLAN")) {
            if (!(error = ReadTextAttribute(r, text, a))) planName = text, hasPlan = true;
        } else if (AttributeIs(a, u"DATE")) {
            if (a.value == nullptr || TextLength(a.value) >= 100) AddReadError(r, u"Bad Date value."), error = 1;
            else {
                date = a.value;
                while (!date.empty() && date.back() == u' ') date.pop_back();
                ConvertDayMonthYear(date);
            }
        } else if (AttributeIs(a, u"UNITS")) {
            error = ReadUnits(r, a, units) ? 0 : 1;
        } else if (AttributeIs(a, u"LOT")) {
            if (!(error = ReadTextAttribute(r, text, a))) name = text, hasName = true;
        } else if (AttributeIs(a, u"LOCALITY") || AttributeIs(a, u"USERID")) {
            if (!(error = ReadTextAttribute(r, text, a))) userId = text, hasUserId = true;
        } else if (AttributeIs(a, u"LOTTYPE")) {
            if (!(error = ReadIntAttribute(r, v, a, 0))) {
                if (v < 0 || v > 999) AddReadError(r, u"Invalid Lot Type %d", v), error = 1;
                else parcel.type = v;
            }
        } else if (AttributeIs(a, u"LOTACCURACY")) {
            if (!(error = ReadIntAttribute(r, v, a, 0))) parcel.accuracy = (v < 0 || v > 7) ? 7 : v;
        } else if (AttributeIs(a, u"HISTORICAL")) bit(parcelflag::kHistorical);
        else if (AttributeIs(a, u"COMPILED")) bit(parcelflag::kCompiled);
        else if (AttributeIs(a, u"JOINED")) bit(parcelflag::kJoined);
        else if (AttributeIs(a, u"UNCLOSED")) bit(parcelflag::kUnclosed);
        else if (AttributeIs(a, u"LOCKED")) bit(parcelflag::kLocked);
        else if (AttributeIs(a, u"CONSTRUCTION")) bit(parcelflag::kConstruction);
        else if (AttributeIs(a, u"TRUEMID")) error = ReadBoolAttribute(r, trueMid, a, 0);
        else if (AttributeIs(a, u"AREA")) {
            if (!(error = ReadTextAttribute(r, text, a))) area = text, hasArea = true;
        } else if (AttributeIs(a, u"CENTROIDX")) error = ReadRealAttribute(r, parcel.centroidX, a, kUnset);
        else if (AttributeIs(a, u"CENTROIDY")) error = ReadRealAttribute(r, parcel.centroidY, a, kUnset);
        else if (AttributeIs(a, u"ASSOCENTITY")) error = ReadObjectIdAttribute(job, r, parcel.assocEntity, a, -1);
        else if (AttributeIs(a, u"GROUP")) error = ReadObjectIdAttribute(job, r, parcel.groupId, a, -1);
        else if (AttributeIs(a, u"DBPARCELID")) error = ReadObjectIdAttribute(job, r, parcel.sourceId, a, -1);
        else if (AttributeIs(a, u"STARTBEARING")) error = ReadBearingAttribute(r, parcel.startBearing, &a, kUnset);
        else if (AttributeIs(a, u"BACKSIGHTBRG")) error = ReadBearingAttribute(r, parcel.backsightBearing, &a, kUnset);
        else if (AttributeIs(a, u"CLOSINGANGLE")) error = ReadBearingAttribute(r, parcel.closingAngle, &a, kUnset);
        else if (AttributeIs(a, u"CLOSINGBEARING")) error = ReadBearingAttribute(r, parcel.closingBearing, &a, kUnset);
        else if (AttributeIs(a, u"PARCELROTATION")) error = ReadBearingAttribute(r, parcel.rotation, &a, kUnset);
        else if (AttributeIs(a, u"PARCELSCALE")) error = ReadRealAttribute(r, parcel.scale, a, kUnset);
        else if (AttributeIs(a, u"TO")) error = pointRule(a, line.to);
        else if (AttributeIs(a, u"BRG")) error = ReadBearingAttribute(r, line.bearing, &a, kUnset);
        else if (AttributeIs(a, u"DIST")) {
            error = ReadRealAttribute(r, line.distance, a, kUnset);
            if (!IsSet(line.distance)) error = 1;
        } else if (AttributeIs(a, u"TYPE")) {
            if (!(error = ReadIntAttribute(r, v, a, line.type))) {
                if (v < 0 || v > 999) AddReadError(r, u"Invalid Line Type %d", v), error = 1;
                else line.type = v;
            }
        } else if (AttributeIs(a, u"CAT")) {
            if (!(error = ReadIntAttribute(r, v, a, line.category))) {
                if (v < 0 || v > 6) AddReadError(r, u"Invalid Category %d", v), error = 1;
                else line.category = v;
            }
        } else if (AttributeIs(a, u"LINEACCURACY")) {
            if (!(error = ReadIntAttribute(r, v, a, 0))) {
                if (v < 0 || v > 7) AddReadError(r, u"Invalid Line Accuracy %d", v), error = 1;
                else line.accuracy = v;
            }
        } else if (AttributeIs(a, u"LINEPOINT")) {
            error = pointRule(a, line.linePoint);
            if (line.linePoint != -1) line.flags |= lineflag::kLinePoint;
        } else if (AttributeIs(a, u"ANGLE")) error = ReadAngleAttribute(r, line.internalAngle, &a, kUnset);
        else if (AttributeIs(a, u"REFPT")) error = pointRule(a, line.referenceObject);
        else if (AttributeIs(a, u"RADIUS")) error = ReadRealAttribute(r, line.radius, a, kUnset);
        else if (AttributeIs(a, u"DELTA")) error = ReadRealAttribute(r, line.delta, a, kUnset);
        else if (AttributeIs(a, u"DBLINEID")) error = ReadObjectIdAttribute(job, r, line.sourceId, a, 0);
        else if (AttributeIs(a, u"CENTREPT")) error = pointRule(a, line.centrePoint);
        else pending.Take(r, a, afterFrom ? lineAttributes : parcelAttributes, error);
        if (error) recordError = true;
    }
    if (!hasName) AddReadError(r, u"Parcel must have a lot number."), recordError = true;
    if (!hasPlan) AddReadError(r, u"Parcel must have a plan number."), recordError = true;
    if (line.from == -1) {
        if (recordError) return freeAll(), 1;
    } else {
        bool keep = false;
        bool ok = check(line, keep);
        if (!ok || recordError) {
            AddReadError(r, u"Error on parcel line at pt %d", line.from);
            AddReadError(r, u"Error is in parcel, on or above this line number");
            return freeAll(), 1;
        }
        if (keep) keepLine();
    }
    // Storing: the parcel, then its plan found or made.
    parcel.name = hasName ? name.data() : nullptr;
    parcel.userId = hasUserId ? userId.data() : nullptr;
    parcel.statedArea = hasArea ? area.data() : nullptr;
    ParcelRecord* stored = StoreParcelCopy(parcel);
    if (stored == nullptr) {
        AddReadError(r, u"Unable to insert parcel into internal data structures.");
        return freeAll(), 1;
    }
    PlanRecord* plan = FindPlanByName(planName.c_str());
    if (plan == nullptr) {
        plan = new (std::nothrow) PlanRecord;
        if (plan == nullptr || (plan->name = DupText(planName)) == nullptr) {
            delete plan;
            FreeParcelRecord(stored);
            AddReadError(r, u"Unable to insert parcel into internal data structures.");
            return freeAll(), 1;
        }
        plan->objectId = NextObjectId();
        plan->distanceUnit = units;
        if (trueMid) plan->flags |= planflag::kTrueMid;
        AppendPlan(job, plan);
    }
    if (plan->surveyDate == nullptr && !date.empty()) plan->surveyDate = DupText(date);
    stored->plan = plan;
    stored->extAttributes = parcelAttributes;
    parcelAttributes = nullptr;
    LineRecord** tail = &stored->lines;
    for (LineRecord* l : lines) {
        *tail = l;
        tail = &l->next;
    }
    lines.clear();
    if (r.parcelTail != nullptr && r.parcelTail->next == nullptr) r.parcelTail->next = stored;
    else AppendParcel(job, stored);
    r.parcelTail = stored;
    freeAll();
    return 0;
}

}  // namespace cadastral
