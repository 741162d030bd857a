/*
 * Ties a job's points to control coordinates and keeps the control records in step with text
 * files. ComputeControlTransformation gathers the tied pairs, fits a similarity while rejecting
 * outliers, and leaves residuals and statuses in the control records. Its parameters then go to
 * ApplyControlTransformation, which moves the points, while WriteTransformationResults lists the
 * stored residuals, so the fit must come first. The [CONTROL] functions write and read the records
 * as attribute lines, and UpdateControlFromMasterFile overwrites coordinates of controls whose
 * names match lines of a master file.
 */
#include "cadastral/textjob/ControlSection.h"

#include <cmath>
#include <vector>

#include "cadastral/store/AdjustmentOptions.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Points.h"
#include "cadastral/textjob/Reader.h"
#include "cadastral/textjob/Units.h"

namespace cadastral {

namespace {
void AppendLine(Mstr* listing, const std::u16string& text) {
    if (listing != nullptr) mstr_append_format(listing, u"%s\n", text.c_str());
}

// Squared distance from target t to source s carried through p, whose first three values give x
// and last three give y.
double SquaredResidual(const double* t, const double* s, const double p[6]) {
    double x = p[0] * s[0] + p[1] * s[1] + p[2];
    double y = p[3] * s[0] + p[4] * s[1] + p[5];
    return (t[0] - x) * (t[0] - x) + (t[1] - y) * (t[1] - y);
}

// A control with a lotPlan can take part in the fit when active, but it never counts as held, so
// no point is placed exactly on it.
bool HeldByPoint(const ControlPointRecord* c) {
    return (c->flags & controlflag::kActive) != 0 && c->lotPlan == nullptr;
}
}  // namespace

// Least-squares fit of shift, turn and one common scale over the pairs marked kPairUsed. Returns
// 0, or 1 with params zeroed for fewer than two pairs, or 2 with params untouched when the used
// sources coincide.
int FitControlSimilarity(const double* targets, const double* sources, int count, double params[6],
                         const char* use) {
    double sx = 0, sy = 0, tx = 0, ty = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (use[i] != kPairUsed) continue;
        sx += sources[2 * i];
        sy += sources[2 * i + 1];
        tx += targets[2 * i];
        ty += targets[2 * i + 1];
        ++n;
    }
    if (n < 2) {
        for (int i = 0; i < 6; ++i) params[i] = 0.0;
        return 1;
    }
    // Working from the two centroids removes the shift from the sums, so turn and scale can be
    // solved first and the shift derived from them afterwards.
    sx /= n, sy /= n, tx /= n, ty /= n;
    double s = 0, pu = 0, qv = 0, qu = 0, pv = 0;
    for (int i = 0; i < count; ++i) {
        if (use[i] != kPairUsed) continue;
        double u = sources[2 * i] - sx, v = sources[2 * i + 1] - sy;
        double p = targets[2 * i] - tx, q = targets[2 * i + 1] - ty;
        s += u * u + v * v;
        pu += p * u, qv += q * v, qu += q * u, pv += p * v;
    }
    // s is the spread of the sources about their centroid and the divisor below.
    if (s == 0.0) return 2;
    // a and b are scale times cosine and sine of the turn. Sources (0,0), (2,0) with targets
    // (1,1), (1,5) give s = 2, a = 0, b = 2: a quarter turn at scale 2 with shift (1,1).
    double a = (pu + qv) / s, b = (qu - pv) / s;
    params[0] = a;
    params[1] = -b;
    params[2] = tx - (params[1] * sy + a * sx);
    params[3] = b;
    params[4] = a;
    params[5] = ty - (params[3] * sx + params[4] * sy);
    return 0;
}

// Drops at most one pair per round, the one with the largest residual, and marks it in use for the
// caller. Each further round has one used pair fewer, so the loop ends.
int FitControlSimilarityRejectingOutliers(const double* targets, const double* sources, int count,
                                          double params[6], char* use) {
    for (;;) {
        int answer = FitControlSimilarity(targets, sources, count, params, use);
        if (answer != 0) return answer;
        int inUse = 0, worst = -1;
        double worstR = -1.0;
        for (int i = 0; i < count; ++i) {
            if (use[i] != kPairUsed) continue;
            ++inUse;
            double r = SquaredResidual(&targets[2 * i], &sources[2 * i], params);
            if (r > worstR) worstR = r, worst = i;
        }
        // With five pairs in use one may still be dropped, leaving four; with fewer, the current
        // fit is final.
        if (inUse < 5) return 0;
        // The worst pair is taken out before judging it, because its own pull on the fit would
        // hide part of its error.
        use[worst] = kPairRejected;
        answer = FitControlSimilarity(targets, sources, count, params, use);
        if (answer != 0) return answer;
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            if (use[i] == kPairUsed) sum += SquaredResidual(&targets[2 * i], &sources[2 * i], params);
        double r = SquaredResidual(&targets[2 * worst], &sources[2 * worst], params);
        // Both tests are on squared distances. With r = 0.04 and sum = 0.01, r exceeds 0.025 and
        // 0.005, so the pair stays out. The fixed floor keeps small deviations in when the other
        // pairs fit almost perfectly.
        if (r > 2.5 * sum && r > 0.005) continue;
        // The pair is put back and the fit repeated, since params still hold the result without
        // it.
        use[worst] = kPairUsed;
        return FitControlSimilarity(targets, sources, count, params, use);
    }
}

// Tells whether a control has a usable point. A control with a lotPlan needs the named parcel to
// exist and be joined; if no such parcel is found, the control is removed from the job. Callers
// must therefore save next before the call and not touch the control after a false answer.
bool IsControlTied(CadastralJob* job, ControlPointRecord* control) {
    if (control == nullptr) return false;
    if (control->lotPlan == nullptr) return control->number != kNone;
    if (control->number == kNone) return false;
    std::u16string text(control->lotPlan);
    // Splitting at the last slash lets the lot contain slashes: "1/2/DP5" gives lot "1/2" and plan
    // "DP5". Without a slash the plan is empty.
    std::size_t slash = text.rfind(u'/');
    std::u16string lot = slash == std::u16string::npos ? text : text.substr(0, slash);
    std::u16string plan = slash == std::u16string::npos ? std::u16string() : text.substr(slash + 1);
    for (ParcelRecord* p = job ? job->parcels() : nullptr; p != nullptr; p = p->next)
        if (p->plan != nullptr && TextEquals(p->name, lot.c_str()) && TextEquals(p->plan->name, plan.c_str()))
            return (p->flags & parcelflag::kJoined) != 0;
    RemoveControlPoint(job, control);
    return false;
}

// Returns 0 on success, 1 for too many pairs, 2 for no job, too few active pairs or no possible
// fit, and 3 when a tied control names a point that is not there. params changes only on 0.
int ComputeControlTransformation(CadastralJob* job, double params[6], Mstr* listing) {
    if (job == nullptr) return 2;
    std::vector<ControlPointRecord*> pairs;
    std::vector<double> targets, sources;
    std::vector<char> use;
    int active = 0;
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr;) {
        ControlPointRecord* next = c->next;  // the tie test may remove c
        if (IsControlTied(job, c) && c->number != kNone) {
            PointRecord* p = GetPoint(job, c->number);
            if (p == nullptr) {
                AppendLine(listing, MessageString(13025, {c->name, c->number}));
                return 3;
            }
            // Inactive controls count towards this limit too, since they are also stored as pairs.
            if (static_cast<int>(pairs.size()) == kMaxControlPairs) {
                AppendLine(listing, MessageString(13010, {kMaxControlPairs}));
                return 1;
            }
            pairs.push_back(c);
            // Control coordinates are the targets and job coordinates the sources; pair i sits at
            // 2 * i and 2 * i + 1 in both lists, in step with pairs and use.
            targets.insert(targets.end(), {c->x, c->y});
            sources.insert(sources.end(), {p->x, p->y});
            bool on = (c->flags & controlflag::kActive) != 0;
            // An inactive control has no influence on the fit but stays in the list, so that it
            // still gets a residual and a status.
            use.push_back(on ? kPairUsed : kPairInactive);
            active += on ? 1 : 0;
        }
        c = next;
    }
    if (active < 2) {
        AppendLine(listing, MessageString(13011, {active}));
        return 2;
    }
    // The fit works on a copy because it can overwrite its parameters before failing.
    double fitted[6] = {params[0], params[1], params[2], params[3], params[4], params[5]};
    if (FitControlSimilarityRejectingOutliers(targets.data(), sources.data(), static_cast<int>(pairs.size()), fitted,
                                              use.data()) != 0) {
        // Sources that all coincide give no transformation.
        AppendLine(listing, MessageString(13011, {active}));
        return 2;
    }
    for (int i = 0; i < 6; ++i) params[i] = fitted[i];
    // Residuals are control minus transformed point, stored for rejected and inactive pairs as
    // well. Controls that are not among the pairs keep their earlier work1, work2 and value2.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double* s = &sources[2 * i];
        pairs[i]->work1 = pairs[i]->x - (params[0] * s[0] + params[1] * s[1] + params[2]);
        pairs[i]->work2 = pairs[i]->y - (params[3] * s[0] + params[4] * s[1] + params[5]);
        pairs[i]->value2 = use[i] == kPairUsed       ? controlstatus::kUsed
                           : use[i] == kPairInactive ? controlstatus::kInactive
                                                     : controlstatus::kRejected;
    }
    return 0;
}

// Uses the parameters as given and does not test them, so call it only after
// ComputeControlTransformation has returned 0.
void ApplyControlTransformation(CadastralJob* job, const double params[6]) {
    if (job == nullptr) return;
    std::vector<int32_t> numbers;
    int32_t n = 0;
    // The numbers are collected first so that no coordinates are changed while the used points are
    // being walked.
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) numbers.push_back(n);
    for (int32_t number : numbers) {
        PointRecord* p = GetPoint(job, number);
        // Points lacking x or y stay as they are; the others keep their height.
        if (!IsSet(p->x) || !IsSet(p->y)) continue;
        double x = params[0] * p->x + params[1] * p->y + params[2];
        double y = params[3] * p->x + params[4] * p->y + params[5];
        SetPointCoordinates(job, number, x, y, p->z);
    }
    // Held points are then set exactly onto their control coordinates, which removes the residual
    // the fit left there. This must follow the general move, which would otherwise shift them
    // again. The control's height is taken only if it is set.
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr;) {
        ControlPointRecord* next = c->next;
        if (HeldByPoint(c) && IsControlTied(job, c)) {
            if (PointRecord* p = GetPoint(job, c->number))
                SetPointCoordinates(job, c->number, c->x, c->y, IsSet(c->z) ? c->z : p->z);
        }
        c = next;
    }
}

// With fewer than two held controls nothing is listed and their number is returned; otherwise the
// answer is -1.
int WriteTransformationResults(CadastralJob* job, const AdjustmentOptions& options, Mstr* listing) {
    if (job == nullptr) return 0;
    int held = 0;
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) held += HeldByPoint(c) ? 1 : 0;
    if (held < 2) return held;
    for (unsigned id : {13012u, 13013u, 13014u}) AppendLine(listing, MessageString(id));
    const int32_t unit = options.DistanceUnits;
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
        if ((c->flags & controlflag::kExcludedFromListing) != 0 || c->number == kNone) continue;
        Mstr* line = mstr_new();
        if (line == nullptr) return -1;
        const char16_t* name = c->name != nullptr ? c->name : u"";
        double x = ConvertFromMetres(c->x, unit), y = ConvertFromMetres(c->y, unit);
        // Controls without both residuals get blanks instead, which keeps the name in its column.
        if (IsSet(c->work1) && IsSet(c->work2))
            mstr_append_format(line, u"%5d %12.3f%12.3f %9.3f %9.3f   %s", c->number, x, y,
                               ConvertFromMetres(c->work1, unit), ConvertFromMetres(c->work2, unit), name);
        else
            mstr_append_format(line, u"%5d %12.3f%12.3f                       %s", c->number, x, y, name);
        // The mark replaces the first character of the five-wide number field: point 12 shows as
        // "#  12".
        if (HeldByPoint(c) && line->text != nullptr && line->length > 0) line->text[0] = u'#';
        if (line->text != nullptr) AppendLine(listing, line->text);
        mstr_free(&line);
    }
    return -1;
}

// ---- [CONTROL] section ---------------------------------------------------------

bool WriteControlSection(Mstr* out, int32_t offset) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[CONTROL]\n");
    for (ControlPointRecord* c = job ? job->controlPoints() : nullptr; c != nullptr; c = c->next) {
        mstr_append_format(out, u"PT=%d,X=%.6f,Y=%.6f", c->number + offset, c->x, c->y);
        if (IsSet(c->z)) mstr_append_format(out, u",Z=%.6f", c->z);
        mstr_append(out, u",");
        // NAME is written even when empty, because ReadControlRecord adds no control for a line
        // without it.
        mstr_append_quoted(out, u"NAME", c->name != nullptr ? c->name : u"");
        const std::pair<const char16_t*, const char16_t*> texts[] = {
            {u"XYACC", c->accuracyXY}, {u"ZACC", c->accuracyZ}, {u"LOTPLANID", c->lotPlan}};
        for (const auto& [key, value] : texts) {
            if (value == nullptr) continue;
            mstr_append(out, u",");
            mstr_append_quoted(out, key, value);
        }
        // Only departures from the reader's defaults are written: a line without ACTIVE reads as
        // inactive, and one without the lock attribute as locked. Change these two tests together
        // with the starting flags in ReadControlRecord.
        if ((c->flags & controlflag::kActive) != 0) mstr_append(out, u",ACTIVE=Y");
        if ((c->flags & controlflag::kLocked) == 0) mstr_append(out, u",Locked=\"No\"");
        if (mstr_append(out, u"\n") == nullptr) return false;
    }
    return mstr_append(out, u"\n") != nullptr;
}

// Returns 0 when the line was accepted and 1 on an error. Unknown attributes are passed over.
int ReadControlRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ControlPointRecord c;
    c.flags = (c.flags | controlflag::kLocked) & ~controlflag::kActive;
    std::u16string name, lotPlan, accuracyXY, accuracyZ;
    bool hasName = false, hasLotPlan = false, hasXY = false, hasZ = false, hasX = false, hasY = false;
    int failed = 0, count = 0;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        ++count;
        const char16_t* text = nullptr;
        // The helpers count failures instead of leaving, so the remaining attributes of the line
        // are still read before it is refused.
        auto readText = [&](std::u16string& into, bool& has) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else into = text, has = true;
        };
        auto readFlag = [&](uint32_t mask) {
            int flag = 0;
            if (ReadBoolAttribute(r, flag, a, 0)) return void(++failed);
            c.flags = flag ? (c.flags | mask) : (c.flags & ~mask);
        };
        if (AttributeIs(a, u"PT")) {
            failed += ReadIntAttribute(r, c.number, a, kNone);
        } else if (AttributeIs(a, u"X")) {
            failed += ReadRealAttribute(r, c.x, a, 0.0);
            hasX = true;
        } else if (AttributeIs(a, u"Y")) {
            failed += ReadRealAttribute(r, c.y, a, 0.0);
            hasY = true;
        } else if (AttributeIs(a, u"Z")) {
            failed += ReadRealAttribute(r, c.z, a, 0.0);
        } else if (AttributeIs(a, u"NAME")) {
            readText(name, hasName);
        } else if (AttributeIs(a, u"LOTPLANID")) {
            readText(lotPlan, hasLotPlan);
        } else if (AttributeIs(a, u"XYACC")) {
            readText(accuracyXY, hasXY);
        } else if (AttributeIs(a, u"ZACC")) {
            readText(accuracyZ, hasZ);
        } else if (AttributeIs(a, u"ACTIVE")) {
            readFlag(controlflag::kActive);
        } else if (AttributeIs(a, u"LOCKED")) {
            readFlag(controlflag::kLocked);
        }
    }
    if (failed != 0) return 1;
    // hasX and hasY record presence only; a coordinate that was present but unreadable has already
    // been refused by the failure count.
    if (count == 0 || !hasX || !hasY) {
        AddReadError(r, u"Point requires X and Y co-ordinates.");
        return 1;
    }
    // A line without NAME is skipped without an error and adds nothing.
    if (!hasName) return 0;
    // The record borrows the buffers of the local strings, so these must not change before
    // AddControlPoint is called, and c must not outlive this function.
    c.name = const_cast<char16_t*>(name.c_str());
    c.lotPlan = hasLotPlan ? const_cast<char16_t*>(lotPlan.c_str()) : nullptr;
    c.accuracyXY = hasXY ? const_cast<char16_t*>(accuracyXY.c_str()) : nullptr;
    c.accuracyZ = hasZ ? const_cast<char16_t*>(accuracyZ.c_str()) : nullptr;
    return AddControlPoint(job, &c) != nullptr ? 0 : 1;
}

// ---- Master control file -------------------------------------------------------

MasterFileKind MasterFileKindOfPath(const std::u16string& path) {
    std::size_t dot = path.rfind(u'.');
    std::size_t slash = path.find_last_of(u"/\\");
    // A dot before the last slash belongs to a folder, so "jobs.csv/master" has no kind.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return MasterFileKind::None;
    std::u16string ext;
    for (char16_t c : path.substr(dot)) ext.push_back(c >= u'a' && c <= u'z' ? c - 32 : c);
    if (ext == u".T27") return MasterFileKind::T27;
    if (ext == u".RES") return MasterFileKind::Res;
    if (ext == u".GMA") return MasterFileKind::Gma;
    if (ext == u".FIN") return MasterFileKind::Fin;
    if (ext == u".RPT") return MasterFileKind::Rpt;
    if (ext == u".CSV") return MasterFileKind::Csv;
    return MasterFileKind::None;
}

namespace {
std::u16string Trimmed(std::u16string s) {
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
    std::size_t k = 0;
    while (k < s.size() && (s[k] == u' ' || s[k] == u'\t')) ++k;
    return s.substr(k);
}
// The test is needed because substr throws when it starts past the end. A short line thus gives a
// short or empty field, and NumberField decides whether that is allowed.
std::u16string Piece(const std::u16string& line, std::size_t at, std::size_t width) {
    return at >= line.size() ? std::u16string() : line.substr(at, width);
}
// A number field; an empty one reads as emptyValue when that is allowed.
bool NumberField(const std::u16string& field, double& value, bool emptyAllowed, double emptyValue = 0.0) {
    std::u16string t = Trimmed(field);
    if (t.empty()) {
        value = emptyValue;
        return emptyAllowed;
    }
    return ReadNumberText(t.c_str(), value);
}
// Comma-separated fields, double quotes around a field allowed.
std::vector<std::u16string> CsvFields(const std::u16string& line, std::size_t most) {
    std::vector<std::u16string> fields(1);
    bool quoted = false;
    for (char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            if (fields.size() == most) break;
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    for (auto& f : fields) f = Trimmed(f);
    return fields;
}
// Gives exactly width characters, cutting or filling with blanks, so names can be compared without
// regard to trailing blanks.
std::u16string Padded(const std::u16string& s, std::size_t width) {
    std::u16string out = s.substr(0, std::min(s.size(), width));
    out.resize(width, u' ');
    return out;
}
}  // namespace

// Returns 1 for a control, 0 for a line to skip and -1 for one that cannot be read; out may be
// partly filled on -1. nameLength limits the name in some formats and is changed by the Rpt
// format, so pass a fresh copy for each line.
int ParseMasterControlLine(MasterFileKind kind, const std::u16string& line, int& nameLength,
                           MasterControlLine& out) {
    out = MasterControlLine{};
    const std::size_t length = static_cast<std::size_t>(nameLength);
    switch (kind) {
    case MasterFileKind::T27:
        // Thirty-one characters reach the end of the y field (19 + 12); height and name may be
        // missing.
        if (line.size() < 31) return -1;
        out.name = Piece(line, 41, std::min<std::size_t>(length, 10));
        if (!NumberField(Piece(line, 7, 12), out.x, false) || !NumberField(Piece(line, 19, 12), out.y, false))
            return -1;
        // The height field stops where the name starts.
        if (line.size() > 31 && !NumberField(Piece(line, 31, 10), out.z, true)) return -1;
        return 1;
    case MasterFileKind::Res:
        out.name = Piece(line, 6, length);
        if (!NumberField(Piece(line, 47, 12), out.x, false) || !NumberField(Piece(line, 59, 12), out.y, false) ||
            !NumberField(Piece(line, 72, 12), out.z, false))
            return -1;
        return 1;
    case MasterFileKind::Gma:
        // Only lines starting with "@#" hold a control; the others are skipped, not reported.
        if (line.size() < 2 || line[0] != u'@' || line[1] != u'#') return 0;
        out.name = Piece(line, 2, length);
        if (!NumberField(Piece(line, 22, 12), out.x, false) || !NumberField(Piece(line, 36, 14), out.y, false) ||
            !NumberField(Piece(line, 54, 11), out.z, false))
            return -1;
        return 1;
    case MasterFileKind::Fin: {
        // The numbers are the second and third words and the name stands in quotes. In 7 1000.5
        // 2000.25 'PM 12' the blanks at 1, 8 and 16 enclose x and y. Two blanks in a row make an
        // empty number and the line fails.
        std::size_t quote = line.find_first_of(u"\"'");
        std::size_t b1 = line.find(u' ');
        std::size_t b2 = b1 == std::u16string::npos ? b1 : line.find(u' ', b1 + 1);
        std::size_t b3 = b2 == std::u16string::npos ? b2 : line.find(u' ', b2 + 1);
        if (quote == std::u16string::npos || b2 == std::u16string::npos) return -1;
        std::u16string name = line.substr(quote + 1);
        // The name ends at the same kind of quote that opened it, so it may contain the other
        // kind; without a closing quote it runs to the end of the line.
        std::size_t close = name.find(line[quote]);
        if (close != std::u16string::npos) name.resize(close);
        out.name = name.substr(0, std::min(name.size(), length));
        std::u16string y = b3 == std::u16string::npos ? line.substr(b2 + 1) : line.substr(b2 + 1, b3 - b2 - 1);
        if (!NumberField(line.substr(b1 + 1, b2 - b1 - 1), out.x, false) || !NumberField(y, out.y, false))
            return -1;
        return 1;
    }
    case MasterFileKind::Rpt: {
        if (line.empty() || line[0] != u'|' || line.size() < 7 || line[2] == u'p' || line[6] == u' ') return 0;
        std::size_t first = 1;
        while (first <= 12 && first < line.size() && line[first] == u' ') ++first;
        if (first > 12) return -1;
        out.name = Piece(line, first, 13 - first);
        // The name field ends at column 12, so its width depends on where the name starts. A start
        // at column 5 gives 8, which the caller then uses when comparing names.
        nameLength = static_cast<int>(13 - first);
        if (!NumberField(Piece(line, 20, 12), out.x, false) || !NumberField(Piece(line, 36, 12), out.y, false) ||
            !NumberField(Piece(line, 52, 12), out.z, true))
            return -1;
        return 1;
    }
    case MasterFileKind::Csv: {
        std::vector<std::u16string> f = CsvFields(line, 10);
        if (f[0] == u"Name") return 0;
        if (f.size() < 3) return -1;
        out.name = f[0].substr(0, std::min<std::size_t>(f[0].size(), 20));
        // A zero x or y counts as missing here, and a zero or empty height further down becomes
        // kUnset.
        if (!NumberField(f[1], out.x, false) || !NumberField(f[2], out.y, false) || out.x == 0.0 || out.y == 0.0)
            return -1;
        if (f.size() > 3) {
            if (!NumberField(f[3], out.z, true)) return -1;
            if (out.z == 0.0) out.z = kUnset;
        }
        if (f.size() > 4) {
            out.hasAccuracy = true;
            out.accuracyXY = f[4];
            if (f.size() > 5) out.accuracyZ = f[5];
        }
        return 1;
    }
    case MasterFileKind::None:
        break;
    }
    return -1;
}

// Does nothing without a current job, a known file kind, a name length of 1 to 20 or a readable
// file. Each of the four reports may be null, which leaves that report out.
void UpdateControlFromMasterFile(const std::u16string& path, int nameLength, Mstr* errors, Mstr* notInJob,
                                 Mstr* missing, Mstr* updated) {
    CadastralJob* job = CurrentJob();
    MasterFileKind kind = MasterFileKindOfPath(path);
    if (job == nullptr || kind == MasterFileKind::None || nameLength < 1 || nameLength > 20) return;
    std::u16string content;
    if (!ReadFileChars(path, content)) return;
    // Clearing the marks first lets the last loop tell the controls updated in this run from the
    // rest.
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) c->flags &= ~controlflag::kUpdated;
    double xMin, yMin, xMax, yMax;
    PointsExtent(xMin, yMin, xMax, yMax);
    // Tested before the margin is applied, because subtracting 50 would alter the unset value that
    // marks a job without an extent.
    const bool window = IsSet(xMin);
    xMin -= 50.0, yMin -= 50.0, xMax += 50.0, yMax += 50.0;
    auto emptyReport = [](Mstr* m) { return m != nullptr && m->length == 0; };
    long lineNumber = 0;
    for (const std::u16string& line : ReadPlainLines(content)) {
        ++lineNumber;
        int length = nameLength;
        MasterControlLine parsed;
        int answer = ParseMasterControlLine(kind, line, length, parsed);
        if (answer == 0) continue;
        if (answer < 0) {
            // A report gets its heading just before its first entry, so one without entries stays
            // empty.
            if (emptyReport(errors)) mstr_append(errors, MessageString(13015).c_str());
            if (errors != nullptr) mstr_append(errors, MessageString(13016, {static_cast<int>(lineNumber), line}).c_str());
            continue;
        }
        const std::size_t width = static_cast<std::size_t>(length);
        // Names are compared over the first width characters only: with length 4, "PM12" in the
        // file matches "PM1234" in the job. The first matching control is taken, and if several
        // lines match the same control, the last one stands.
        const std::u16string key = Padded(Padded(parsed.name, 20), width);
        ControlPointRecord* match = nullptr;
        for (ControlPointRecord* c = job->controlPoints(); c != nullptr && match == nullptr; c = c->next)
            if (Padded(Padded(c->name != nullptr ? c->name : u"", 20), width) == key) match = c;
        if (match != nullptr) {
            match->x = parsed.x;
            match->y = parsed.y;
            match->z = parsed.z;
            // The old accuracies are dropped even when the line has none, so that they do not
            // remain beside coordinates they did not come from.
            FreeText(match->accuracyXY);
            FreeText(match->accuracyZ);
            if (!parsed.accuracyXY.empty()) match->accuracyXY = DupText(parsed.accuracyXY);
            if (!parsed.accuracyZ.empty()) match->accuracyZ = DupText(parsed.accuracyZ);
            match->flags |= controlflag::kUpdated;
        } else if (window && parsed.x > xMin && parsed.x < xMax && parsed.y > yMin && parsed.y < yMax &&
                   notInJob != nullptr) {
            if (notInJob->length == 0) mstr_append(notInJob, MessageString(13017).c_str());
            std::u16string name = Trimmed(parsed.name.substr(0, std::min<std::size_t>(parsed.name.size(), 20)));
            Mstr* x = mstr_new();
            Mstr* y = mstr_new();
            if (x != nullptr && y != nullptr) {
                mstr_append_format(x, u"%.3f", parsed.x);
                mstr_append_format(y, u"%.3f", parsed.y);
                mstr_append(notInJob, MessageString(13018, {name, x->text, y->text}).c_str());
            }
            mstr_free(&x);
            mstr_free(&y);
        }
    }
    // Each control ends in exactly one group, missing or updated, according to its mark.
    for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
        const char16_t* name = c->name != nullptr ? c->name : u"";
        if ((c->flags & controlflag::kUpdated) == 0) {
            if (emptyReport(missing)) mstr_append(missing, MessageString(13020).c_str());
            if (missing != nullptr) mstr_append(missing, MessageString(13021, {name, c->number}).c_str());
        } else {
            if (emptyReport(updated)) mstr_append(updated, MessageString(13022).c_str());
            if (updated != nullptr) mstr_append(updated, MessageString(13023, {name, c->number}).c_str());
        }
    }
}

}  // namespace cadastral
