/*
 * Adjusts the surveyed parcels of a job onto its control points by least squares and reports the
 * result. RunAdjustment saves the job's state, AdjustJob builds a workspace and a Run, and
 * Run::Execute takes the stages in order: check control and connectivity, choose the network
 * points, turn parcel lines into bearing and distance observations, solve, move the points, list
 * and summarise. The stages share tables indexed by point number and the workspace. RunAdjustment
 * then puts the old coordinates back and hands out the new ones as a snapshot, which
 * AcceptAdjustment or ApplyAdjustment later writes into the job.
 */
#include "cadastral/adjust/Adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "cadastral/adjust/ClosePoints.h"
#include "cadastral/adjust/JobEvents.h"
#include "cadastral/adjust/ListingPaths.h"
#include "cadastral/adjust/NormalEquations.h"
#include "cadastral/adjust/Observations.h"
#include "cadastral/adjust/ReportFile.h"
#include "cadastral/adjust/ResidualStatistics.h"
#include "cadastral/com/Packet.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/FigureFit.h"
#include "cadastral/geometry/JobBoundary.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/ControlSection.h"
#include "cadastral/textjob/Units.h"

namespace cadastral::adjust {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Earth radius of the ground distance's height term.
constexpr double kGroundRadius = 6378160.0;

// Brings an angle in radians into one turn from zero. std::fmod keeps the sign of its first
// argument, so a negative remainder is lifted by a full turn: minus a quarter turn comes back as
// three quarters of a turn.
double Normalised(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Texts of the run that the string table lacks.
const char16_t* OwnText(unsigned number) {
    // The placeholders are numbered inserts with an optional printf format between exclamation
    // marks, so "%1!7d!" sets the first insert as an integer seven wide. A number without a case
    // gives null, which sends Text to the string table.
    switch (number) {
        case 46: return u"Control Points                  = %1!7d!";
        case 47: return u"Parcels                         = %1!7d!";
        case 48: return u"Adjusted Points                 = %1!7d!";
        case 99: return u"              Arbitrary Grid";
        case 120: return u"High";
        case 123: return u"\"%1\" Line: %2!d!-%3!d! are too close, dist=%4";
        case 250: return u"Bearings                        = %1!7d!";
        case 251: return u"Distances                       = %1!7d!";
        case 252: return u"Unknowns                        = %1!7d!";
        case 253: return u"Redundancy                      = %1!7d!";
        case 254: return u"Bearings exceeding tolerance    = %1!7d!";
        case 255: return u"Distances exceeding tolerance   = %1!7d!";
        case 256: return u"Close points found              = %1!7d!";
        case 257: return u"Line point errors found         = %1!7d!";
        case 66: return u"%1 Line: %2!d!-%3!d! LinePoint=%4!d!, Offset=%5";
        case 67: return u"%1 Line: %2!d!-%3!d!, LinePoint=%4!d!, Not within Line";
        case 72: return u"\"%1\" Line: %2!d!-%3!d! LinePoint=%4!d! No matching brg/dist line";
        default: return nullptr;
    }
}

// Looks in OwnText first, so a number listed there is never looked up in the string table. A
// format that cannot be filled yields a fixed text instead of an error, because callers use the
// result directly as a message.
std::u16string Text(unsigned number, MessageInserts inserts = {}) {
    if (const char16_t* own = OwnText(number)) {
        std::u16string out;
        if (!win32::FormatInserts(own, inserts.begin(), inserts.size(), out)) return u"FormatMessage failed!";
        return out;
    }
    return MessageString(number, inserts);
}

// Formats one double, so the format must hold exactly one floating-point conversion. The result is
// cut at 63 characters and widened char by char, which is right for the plain ASCII that number
// formats give.
std::u16string Fixed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// A parcel is selected when it is joined to the job and not excluded from the adjustment. Selected
// parcels are checked and listed; observing them takes the stricter test in TakesPart.
bool Selected(const ParcelRecord* p) {
    return (p->flags & parcelflag::kJoined) != 0 && (p->flags & kParcelExcluded) == 0;
}
// A line point entry sits in the same list as the parcel's lines, but it says that the point
// linePoint lies on the line from-to. Walks over real lines therefore have to skip it.
bool IsLinePointEntry(const LineRecord* l) { return (l->flags & lineflag::kLinePoint) != 0; }
bool Unclosed(const ParcelRecord* p) { return (p->flags & parcelflag::kUnclosed) != 0; }
bool Historical(const ParcelRecord* p) { return (p->flags & parcelflag::kHistorical) != 0; }

const char16_t* Name(const char16_t* t) { return t ? t : u""; }

// One run on one job.
class Run {
public:
    // Run keeps references to the options, the workspace and the listing, so all three must
    // outlive it. The listing text grows in the caller's string.
    Run(CadastralJob* job, AdjustmentOptions& options, AdjustmentWorkspace& ws, std::u16string& listing)
        : job_(job), o_(options), ws_(ws), listing_(listing), events_(job) {}

    int Execute();
    AdjustmentFigures figures;

private:
    // ---- messages
    void Say(const std::u16string& text) { AddPlainMessage(job_, text.c_str(), 0); }
    // The parcel's address travels with the message as an integer, together with two point
    // numbers, so the record has to stay in place for as long as the message is used through it.
    void SayParcel(const std::u16string& text, const ParcelRecord* p, int32_t a, int32_t b) {
        AddMessage(job_, text.c_str(), 0, 1, reinterpret_cast<intptr_t>(p), a, b);
    }
    void SayPoint(const std::u16string& text, int32_t point) { AddMessage(job_, text.c_str(), 0, 2, point, 0, 0); }
    // Common exit of the failing stages. The failure text goes in at position 0 with a blank line
    // after it, ahead of the messages collected so far, and the listing is still written so that
    // the user can see how far the run came. An unwritable listing changes the return value from 1
    // to kListingNotWritten.
    int Fail() {
        InsertMessage(job_, Text(35).c_str(), 0, 0);
        InsertMessage(job_, u"", 0, 1);
        return WriteListing() != 0 ? kListingNotWritten : 1;
    }
    // The listing file, when a path was given for it; one that cannot be
    // written whole (it is then removed) is named in the message list.
    int WriteListing() {
        // No listing is wanted when the level is negative or the path is empty, and that counts as
        // success.
        if (o_.ListingLevel < 0 || o_.ListingTempPath[0] == 0 || WriteListingFile(job_, listing_) == 0) return 0;
        Say(u"The listing " + std::u16string(o_.ListingTempPath) + u" cannot be written");
        return 1;
    }
    std::u16string Label(const ParcelRecord* p) {
        char16_t label[kParcelLabelRoom];
        ParcelLabel(p, label, kParcelLabelRoom);
        return label;
    }
    // Lengths are held in metres throughout the run; they are converted to the user's distance
    // unit only here, on their way into a text.
    std::u16string Length(double metres, const char* format) {
        return Fixed(format, ConvertFromMetres(metres, o_.DistanceUnits));
    }
    // The angle is normalised first, so callers may pass sums, differences or atan2 results that
    // are negative or go beyond a full turn.
    std::u16string Bearing(double radians) {
        char16_t text[64] = {};
        DirectionText(Normalised(radians), o_.DirectionFormat, text, 0);
        return text;
    }
    std::u16string Angle(double radians) {
        char16_t text[64] = {};
        FormatSignedDms(radians, text, 0);
        return text;
    }

    // ---- the points
    bool ActiveControl(int32_t n) const { return n > 0 && n < static_cast<int32_t>(active_.size()) && active_[n]; }
    // Range test for status_, obs_ and lines_, which have equal sizes. Point numbers start at 1,
    // so index 0 is never a point.
    bool InTable(int32_t n) const { return n > 0 && n < static_cast<int32_t>(status_.size()); }
    // True for a point chosen by SelectNetwork, whether or not Number has already given it a
    // sequence number.
    bool Network(int32_t n) const { return InTable(n) && status_[n] != -1; }
    bool WellTied(int32_t n) const {
        return (obs_[n] > 1 && lines_[n] >= 1) || (obs_[n] > 0 && lines_[n] >= 3);
    }
    // Current position of a point, the control point's for an active one.
    bool Position(int32_t n, Vec2& at) {
        // An active control point answers with the control's coordinates even if the job's point
        // record differs, so observations are always computed against the held position. For other
        // points the result is false, and the output untouched, when the record is missing, unused
        // or without coordinates.
        if (ActiveControl(n)) {
            at = {control_[n]->x, control_[n]->y};
            return true;
        }
        const PointRecord* p = GetPoint(job_, n);
        if (p == nullptr || !p->InUse() || !IsSet(p->x) || !IsSet(p->y)) return false;
        at = {p->x, p->y};
        return true;
    }
    // Class 7 parcels are selected but give no observations. The test relies on PrepareParcels
    // having brought the class into 1 to 7 beforehand.
    bool TakesPart(const ParcelRecord* p) const {
        return Selected(p) && p->accuracy < 7 && (o_.IncludeHistorical != 0 || !Historical(p));
    }
    bool LineUsed(const ParcelRecord* p, const LineRecord* l) const;

    // ---- stages
    void CheckControl();
    int ControlTransformation();
    bool NamesParcel(const char16_t* lotPlan) const;
    int Connectivity();
    void HoldBoundary();
    int PrepareParcels();
    void SelectNetwork();
    void CheckDependentLines();
    int32_t ReportLinePoints(bool quiet);
    int ReduceParcels();
    int ReduceParcel(ParcelRecord* p);
    const AccuracyClass* ClassOf(const ParcelRecord* p, const LineRecord* line, double planLength);
    double PlanBearing(const ParcelRecord* p, int32_t a, int32_t b, Vec2 pa, Vec2 pb, double beta);
    int ObserveBearing(ParcelRecord* p, int32_t a, int32_t b, double beta, double rotation, double sigma);
    int Observe(ParcelRecord* p, const LineRecord* line, int32_t a, int32_t b, Vec2 sum, double rotation,
                bool& stop);
    int ObserveLinePoints(ParcelRecord* p, double rotation, bool& first);
    // Points that the forcing steps and the fitted positions may shift: active control never
    // moves.
    bool Movable(int32_t n) const { return InTable(n) && !ActiveControl(n) && GetPoint(job_, n) != nullptr; }
    void MoveOnto(int32_t n, Vec2 a, Vec2 b);
    void ForceLinePoints();
    void ForceStraightLines();
    double GroundDistance(Vec2 a, Vec2 b) const;
    // Gives a network point its sequence number the first time an observation uses it, and returns
    // n unchanged. A point outside the network (-1) and one already numbered are left alone, so
    // repeated calls do no harm. BuildAdjustmentPoints later takes only numbered points and active
    // control, so a point must be numbered before it is observed.
    int32_t Number(int32_t n) {
        if (InTable(n) && status_[n] == -2) status_[n] = ++sequence_;
        return n;
    }
    int BuildAdjustmentPoints();
    void ListCoordinates();
    void ListResiduals();
    void ReportSuspects();
    void Summary();

    CadastralJob* job_;
    AdjustmentOptions& o_;
    AdjustmentWorkspace& ws_;
    std::u16string& listing_;
    JobSolverEvents events_;

    // Both tables are indexed by point number. Where active_ is set, control_ holds the control
    // record that fixes the point; the records themselves belong to the job.
    std::vector<char> active_;
    std::vector<const ControlPointRecord*> control_;
    // status_ is -1 for a point outside the network, -2 for a network point not yet observed, and
    // above zero once Number has counted it. obs_ and lines_ are the tallies of observations and
    // line ends from which SelectNetwork derives the status.
    std::vector<int32_t> status_, obs_, lines_;
    // The points that Connectivity reached from the first selected parcel.
    std::vector<char> marked_;
    int32_t sequence_ = 0;
    int32_t closePoints_ = 0, linePointErrors_ = 0;
    int32_t parcels_ = 0;
    // Filled by ListCoordinates and read by Summary.
    CorrectionStatistics corrections_;
    // Filled by ListResiduals. ReportSuspects takes its limit from it and Summary prints it, so
    // both have to come after ListResiduals.
    ResidualStatistics residuals_;
};

// The transformation from the job onto its control. Control points whose
// lot/plan names no parcel are set aside for it (the transformation would
// drop them from the job) and put back in their places afterwards. Too few
// control points is no failure here: the boundary may still hold the
// network, and otherwise the solver names the point it cannot fix.
int Run::ControlTransformation() {
    ControlPointRecord** head = ControlPointListForChange(job_);
    // The second member is the last record kept before the one taken out, or null when nothing was
    // kept before it. Neighbouring records that are both set aside share the same predecessor.
    std::vector<std::pair<ControlPointRecord*, ControlPointRecord*>> aside;  // (record, the one before it)
    ControlPointRecord* before = nullptr;
    for (ControlPointRecord** link = head; *link != nullptr;) {
        ControlPointRecord* c = *link;
        if (c->lotPlan != nullptr && c->number != kNone && !NamesParcel(c->lotPlan)) {
            *link = c->next;
            aside.emplace_back(c, before);
            continue;
        }
        before = c;
        link = &c->next;
    }
    Mstr text;
    // The transformation is computed in a copy, so the options keep their old values unless the
    // computation succeeds.
    double t[6];
    std::copy(std::begin(o_.ControlTransform), std::end(o_.ControlTransform), t);
    const int rc = ComputeControlTransformation(job_, t, &text);
    const std::u16string message(text.text ? text.text : u"", text.length);
    delete[] text.text;
    // Going backwards restores the order of neighbours. With K, A, B in the list and A and B set
    // aside after K, B is put back behind K first and A then goes between them, giving K, A, B
    // again.
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
        ControlPointRecord** link = it->second != nullptr ? &it->second->next : head;
        it->first->next = *link;
        *link = it->first;
    }
    if (rc == 0) {
        std::copy(t, t + 6, o_.ControlTransform);
        return 0;
    }
    // Result 2 is accepted as no failure, and the options keep the transformation they had.
    if (rc == 2) return 0;
    listing_ += message;
    std::u16string line;
    // The message goes into the listing whole but into the message list line by line: carriage
    // returns are dropped, a line feed ends a line, and empty lines are left out. The last line
    // may lack a line feed and is sent after the loop.
    for (char16_t ch : message) {
        if (ch == u'\r') continue;
        if (ch == u'\n') {
            if (!line.empty()) Say(line);
            line.clear();
        } else {
            line.push_back(ch);
        }
    }
    if (!line.empty()) Say(line);
    return 1;
}

bool Run::NamesParcel(const char16_t* lotPlan) const {
    const std::u16string text(lotPlan);
    // The split is at the last slash, so a lot name may contain slashes itself: "12/3/DP100" gives
    // lot "12/3" and plan "DP100". Without a slash the whole text is the lot and the plan part is
    // empty. A parcel without a plan never matches.
    const std::size_t slash = text.rfind(u'/');
    const std::u16string lot = slash == std::u16string::npos ? text : text.substr(0, slash);
    const std::u16string plan = slash == std::u16string::npos ? std::u16string() : text.substr(slash + 1);
    for (const ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next)
        if (p->plan != nullptr && TextEquals(p->name, lot.c_str()) && TextEquals(p->plan->name, plan.c_str()))
            return true;
    return false;
}

// Builds active_ and control_ from the job's control list. A record without a valid point number
// is reported and skipped, while one that is inactive, excluded, out of range or without a point
// is skipped silently. None of these stops the run.
void Run::CheckControl() {
    const int32_t room = ws_.pointCount + 1;
    active_.assign(room, 0);
    control_.assign(room, nullptr);
    for (const ControlPointRecord* c = job_->controlPoints(); c != nullptr; c = c->next) {
        if (c->number == kNone || c->number <= 0) {
            SayPoint(Text(136, {Name(c->name)}), c->number);
            continue;
        }
        const bool on = (c->flags & controlflag::kActive) != 0 && (c->flags & adjustcontrol::kExcluded) == 0;
        if (!on || c->number >= room || GetPoint(job_, c->number) == nullptr) continue;
        // When two active records name the same point, the first in the list holds it. The clash
        // is reported unless one of them was added only to hold the boundary.
        if (active_[c->number]) {
            if ((c->flags & adjustcontrol::kBoundaryHold) == 0 &&
                (control_[c->number]->flags & adjustcontrol::kBoundaryHold) == 0)
                SayPoint(Text(128, {Name(control_[c->number]->name), Name(c->name), c->number}), c->number);
            continue;
        }
        active_[c->number] = 1;
        control_[c->number] = c;
    }
}

// Checks that the selected parcels form one connected figure. Marks spread along the lines from
// the first selected parcel until a whole pass changes nothing; a parcel that still has an
// unmarked line then hangs apart from the rest. Returns 1 for that, for a line with a missing
// point, and when no selected parcel has lines.
int Run::Connectivity() {
    marked_.assign(ws_.pointCount + 1, 0);
    std::vector<ParcelRecord*> open;
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next)
        if (Selected(p) && p->lines != nullptr) open.push_back(p);
    if (open.empty()) return 1;
    auto inRange = [&](int32_t n) { return n > 0 && n < static_cast<int32_t>(marked_.size()); };
    // All line ends are checked before the search starts, because the loops below index marked_
    // with them directly.
    for (ParcelRecord* p : open)
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (IsLinePointEntry(l)) continue;
            for (int32_t n : {l->from, l->to})
                if (!inRange(n) || GetPoint(job_, n) == nullptr) {
                    SayPoint(Text(13060, {n}), n);
                    return 1;
                }
        }
    marked_[open.front()->lines->from] = 1;
    bool changed = true;
    // One pass is not enough, since a parcel may come in the list before the neighbour that
    // connects it. If A touches B and B touches C but the order is A, C, B, the first pass marks A
    // and B and the second reaches C.
    while (changed && !open.empty()) {
        changed = false;
        for (std::size_t k = 0; k < open.size();) {
            bool all = true;
            for (const LineRecord* l = open[k]->lines; l != nullptr; l = l->next) {
                if (IsLinePointEntry(l)) continue;
                // Exactly one end reached means that the line carries the mark across. With both
                // ends unmarked there is nothing to spread yet, and the line waits for a later
                // pass.
                if (marked_[l->from] != marked_[l->to]) {
                    marked_[l->from] = marked_[l->to] = 1;
                    changed = true;
                }
                all = all && marked_[l->from];
            }
            // A fully marked parcel has nothing more to pass on, so it leaves the list and the
            // next one moves into position k. That is why k advances only in the other branch.
            if (all) open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
            else ++k;
        }
    }
    for (ParcelRecord* p : open)
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (!IsLinePointEntry(l) && !marked_[l->from] && !marked_[l->to]) {
                SayParcel(Text(13059, {Name(p->name), Name(p->plan ? p->plan->name : nullptr), l->from, l->to}), p,
                          l->from, l->to);
                return 1;
            }
    return 0;
}

// Holds the outline of the job by giving its points temporary control records at their current
// coordinates. An outline that cannot be traced is only reported, and the run goes on without
// these holds.
void Run::HoldBoundary() {
    if (o_.HoldBoundary == 0) return;
    std::vector<int32_t> boundary;
    StringRecord limit;
    const int traced = TraceJobBoundary(job_, &limit);
    // The point numbers are copied out first because the segments are freed before they are used.
    for (const StringSegment* s = limit.segments; s != nullptr; s = s->next) boundary.push_back(s->from);
    FreeStringSegments(limit.segments);
    if (traced != 0) {
        Say(Text(13051));
        return;
    }
    for (int32_t n : boundary) {
        if (n <= 0 || n >= static_cast<int32_t>(active_.size()) || ActiveControl(n)) continue;
        // Any control record for the point counts, even an inactive one, so the run never adds a
        // second record for a point that has one.
        bool has = false;
        for (const ControlPointRecord* c = job_->controlPoints(); c != nullptr && !has; c = c->next)
            has = c->number == n;
        Vec2 at;
        if (has || !Position(n, at)) continue;
        // The record goes into the job's own control list and is deleted by JobState::Restore. The
        // kBoundaryHold flag sets it apart from real control in the clash check and in the
        // coordinate listing.
        auto* c = new ControlPointRecord;
        c->number = n;
        c->x = at.x;
        c->y = at.y;
        c->flags = controlflag::kActive | adjustcontrol::kBoundaryHold;
        char16_t name[32];
        char text[32];
        // The name is the prefix PT with the point number, so point 17 becomes PT17. The loop
        // below widens it and copies the closing zero as well.
        std::snprintf(text, sizeof text, "PT%d", n);
        for (int i = 0;; ++i)
            if ((name[i] = static_cast<char16_t>(text[i])) == 0) break;
        c->name = DupText(name);
        // Appended at the end of the control list; the run's caller takes
        // these out again.
        ControlPointRecord** link = ControlPointListForChange(job_);
        while (*link != nullptr) link = &(*link)->next;
        *link = c;
        active_[n] = 1;
        control_[n] = c;
    }
}

int Run::PrepareParcels() {
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        // A class outside 1 to 7 is replaced by one worked out from the job and the plan's survey
        // date, or from no date without a plan. The change lasts for the run only, since JobState
        // holds the old value.
        if (p->accuracy < 1 || p->accuracy > 7)
            p->accuracy = ParcelAccuracyClass(job_, p, p->plan ? p->plan->surveyDate : nullptr);
        // Every parcel of the job needs a plan, including those not selected; the first one
        // without a plan ends the run.
        if (p->plan == nullptr) {
            Say(Text(119, {Name(p->name)}));
            return 1;
        }
    }
    return 0;
}

// Tells whether a line may contribute to the adjustment. With dependent data switched on, every
// real line does. Otherwise category 1 is left out, and category 4 counts only if the parcel has
// another line, not of category 1, whose referenceObject is the point where this line ends. All
// other categories count.
bool Run::LineUsed(const ParcelRecord* p, const LineRecord* l) const {
    if (IsLinePointEntry(l)) return false;
    if (o_.UseDependentData != 0) return true;
    if (l->category == 1) return false;
    if (l->category != 4) return true;
    for (const LineRecord* m = p->lines; m != nullptr; m = m->next)
        if (m != l && !IsLinePointEntry(m) && m->category != 1 && m->referenceObject == l->to) return true;
    return false;
}

// Chooses the points to be solved for. It tallies observations and line ends per point, adds the
// support of line points, takes off dangling lines, removes one end of very short lines, and
// finally sets status_ from WellTied. The order matters, because each step works on the counts
// left by the one before.
void Run::SelectNetwork() {
    const int32_t room = ws_.pointCount + 1;
    status_.assign(room, -1);
    obs_.assign(room, 0);
    lines_.assign(room, 0);
    // Control starts with four observations, so one line touching it is already enough to pass
    // WellTied.
    for (int32_t n = 1; n < room; ++n)
        if (ActiveControl(n)) obs_[n] = 4;
    struct Kept {
        const LineRecord* line;
        bool dropped;
    };
    std::vector<Kept> kept;
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!TakesPart(p)) continue;
        const LineRecord* previous = nullptr;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (!LineUsed(p, l) || !InTable(l->from) || !InTable(l->to)) continue;
            // A gap in the chain of an unclosed parcel starts a new piece. The start of that piece
            // has no line arriving at it, so it is credited with an observation here.
            if (Unclosed(p) && previous != nullptr && l->from != previous->to) ++obs_[l->from];
            if (l->category == 4 || l->category == 2) ++obs_[l->from];
            if ((l->category == 2 || l->category == 3) && ActiveControl(l->to)) ++obs_[l->from];
            ++lines_[l->to];
            ++lines_[l->from];
            // An ordinary line credits its end point only, while both ends get a line count. In a
            // closed parcel each corner is the end of one line, so it gets one observation and two
            // line ends per parcel.
            ++obs_[l->to];
            kept.push_back({l, false});
            previous = l;
        }
    }
    // The line points once every parcel's lines have counted (the order of
    // the parcels does not matter).
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!TakesPart(p)) continue;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (!IsLinePointEntry(l) || !InTable(l->linePoint) || !InTable(l->from) || !InTable(l->to)) continue;
            // A line point without any observation of its own gives no support to the line it lies
            // on. One that has some gains two, and each end of the line gains one.
            if (obs_[l->linePoint] <= 0) continue;
            ++obs_[l->from];
            ++obs_[l->to];
            obs_[l->linePoint] += 2;
        }
    }
    // Category 2 and 3 lines whose far end has no other support are taken off. Removing one can
    // leave the end of another such line just as bare, so the loop repeats until a pass drops
    // nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (Kept& k : kept) {
            const LineRecord* l = k.line;
            if (k.dropped || (l->category != 2 && l->category != 3)) continue;
            if (obs_[l->to] == 1 && lines_[l->to] < 2) {
                k.dropped = true;
                --obs_[l->to];
                --obs_[l->from];
                --lines_[l->to];
                changed = true;
            }
        }
    }
    for (const Kept& k : kept) {
        const LineRecord* l = k.line;
        // Two points closer than 0.25 m that are both well tied would make a very short line, so
        // the starting one is removed. Clearing its line count makes WellTied fail for it at once,
        // so a later short line sharing that point does not cost its other end as well.
        if (k.dropped || !IsSet(l->distance) || l->distance >= 0.25) continue;
        if (!ActiveControl(l->from) && !ActiveControl(l->to) && WellTied(l->from) && WellTied(l->to))
            lines_[l->from] = 0;
    }
    // A point whose line count was cleared also loses its observations, so that both tallies agree
    // before the status is set.
    for (int32_t n = 1; n < room; ++n) {
        if (lines_[n] == 0) obs_[n] = 0;
        status_[n] = WellTied(n) ? -2 : -1;
    }
}

// Looks for runs of consecutive category 1 lines that do not tie back into the parcel. It only
// reports and never fails the run.
void Run::CheckDependentLines() {
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!Selected(p) || p->lines == nullptr) continue;
        const int32_t firstCorner = p->lines->from;
        const LineRecord* first = nullptr;
        const LineRecord* last = nullptr;
        // A run ends where it began, where the parcel began, or where the
        // next line goes on.
        auto close = [&](const LineRecord* next) {
            if (first != nullptr && last->to != first->from && last->to != firstCorner &&
                (next == nullptr || next->from != last->to))
                SayParcel(Text(133, {Label(p), last->from}), p, last->from, last->to);
            first = last = nullptr;
        };
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            if (IsLinePointEntry(l)) continue;
            if (l->category != 1) {
                close(l);
                continue;
            }
            if (first == nullptr) {
                first = last = l;
                continue;
            }
            if (l->from != last->to) {
                SayParcel(Text(134, {Label(p), l->from}), p, l->from, l->to);
                first = last = nullptr;
                continue;
            }
            last = l;
        }
        // A run may reach the end of the line list, so it is closed there with no line following.
        close(nullptr);
    }
}

// Quiet: the same tests without messages (the check after forcing).
int32_t Run::ReportLinePoints(bool quiet) {
    const bool listed = o_.ListingLevel > 0 && !quiet;
    // With quiet set only the count is wanted; the tests and their order stay the same, so the
    // counts before and after forcing can be compared.
    auto say = [&](const std::u16string& text, const ParcelRecord* p, int32_t a, int32_t b) {
        if (!quiet) SayParcel(text, p, a, b);
    };
    const double tolerance = o_.Linept_Tol;
    if (listed) {
        Say(u"");
        const std::u16string heading = Text(63, {Fixed("%.3f", tolerance)});
        Say(heading);
        Say(std::u16string(heading.size(), u'='));
    }
    int32_t count = 0;
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!Selected(p)) continue;
        for (const LineRecord* e = p->lines; e != nullptr; e = e->next) {
            if (!IsLinePointEntry(e)) continue;
            Vec2 a, b, q;
            if (!Position(e->from, a) || !Position(e->to, b) || !Position(e->linePoint, q)) {
                say(Text(65, {Label(p), e->from, e->to, e->linePoint}), p, e->from, e->to);
                // Names the first of the three points without a position. The test order follows
                // the condition above, so linePoint is what remains when both ends are good.
                int32_t missing = !Position(e->from, a) ? e->from : !Position(e->to, b) ? e->to : e->linePoint;
                say(Text(71, {missing}), p, e->from, e->to);
                ++count;
                continue;
            }
            // The entry needs a real line of the same parcel between the same two points, in
            // either direction.
            bool line = false;
            for (const LineRecord* l = p->lines; l != nullptr && !line; l = l->next)
                line = !IsLinePointEntry(l) && ((l->from == e->from && l->to == e->to) ||
                                                (l->from == e->to && l->to == e->from));
            if (!line) {
                say(Text(72, {Name(p->name), e->from, e->to, e->linePoint}), p, e->from, e->to);
                ++count;
                continue;
            }
            const double d = PlaneDistance(a, b);
            if (d <= 0) continue;
            // u is the unit vector along the line and r leads from its start to the line point, so
            // the cross product is the sideways offset and the dot product the distance along. For
            // a line from (0,0) to (100,0) and a point at (99.97,0), the offset is 0 and along is
            // 99.97. That leaves 0.03 to the far end, which is under 0.05 and therefore counted.
            const Vec2 u{(b.x - a.x) / d, (b.y - a.y) / d};
            const Vec2 r{q.x - a.x, q.y - a.y};
            const double offset = std::fabs(CrossProduct(u, r)), along = DotProduct(u, r);
            if (offset >= tolerance) {
                say(Text(66, {Label(p), e->from, e->to, e->linePoint, Length(offset, "%7.3f")}), p, e->from,
                          e->to);
                ++count;
            } else if (along < 0 || along > d) {
                say(Text(67, {Label(p), e->from, e->to, e->linePoint}), p, e->from, e->to);
                ++count;
            } else if (along < 0.05) {
                say(Text(68, {Label(p), e->from, e->to, e->linePoint, Length(along, "%-5.3f")}), p, e->from,
                          e->to);
                ++count;
            } else if (d - along < 0.05) {
                say(Text(69, {Label(p), e->from, e->to, e->linePoint, Length(d - along, "%-5.3f")}), p,
                          e->from, e->to);
                ++count;
            }
        }
    }
    if (!quiet) Say(Text(70, {count}));
    return count;
}

// The plan bearing of a -> b, corrected to the grid on a true-mid plan of a
// projected job.
double Run::PlanBearing(const ParcelRecord* p, int32_t a, int32_t b, Vec2 pa, Vec2 pb, double beta) {
    const bool trueMid = p->plan != nullptr && (p->plan->flags & planflag::kTrueMid) != 0;
    if (!trueMid || JobHasProjection() == 0) return beta;
    const double grid = Normalised(AzimuthToGridBearing(pa, pb, beta));
    // The difference may jump by a full turn when the two bearings lie on either side of north.
    // From 359.99 to 0.01 degrees it is first -359.98 and becomes +0.02. Only the listed
    // correction uses it; the returned bearing is already normalised.
    double change = grid - beta;
    if (change > std::numbers::pi) change -= kTwoPi;
    if (change < -std::numbers::pi) change += kTwoPi;
    if (o_.ListingLevel >= 2)
        SayParcel(Text(131, {Label(p), a, b, Fixed("%.1f", change * kSecondsPerRadian)}), p, a, b);
    return grid;
}

// The accuracy class of a line of the parcel; none when the job has no
// record for it.
const AccuracyClass* Run::ClassOf(const ParcelRecord* p, const LineRecord* line, double planLength) {
    int32_t cls = p->accuracy;
    // The line's own class comes first. Next, a category 2 or 3 line of a compiled parcel gets a
    // class worked out for it. Otherwise the parcel's class holds, lowered by one for category 2
    // and for legs under one metre: a leg of 0.8 m in a class 3 parcel uses class 2. Class 1 is
    // never lowered.
    if (line->accuracy > 0) {
        cls = line->accuracy;
    } else if ((p->flags & parcelflag::kCompiled) != 0 && (line->category == 2 || line->category == 3)) {
        cls = LineAccuracyClass(job_, p, line, p->plan ? p->plan->surveyDate : nullptr);
    } else if ((line->category == 2 || planLength < 1.0) && cls > 1) {
        --cls;
    }
    return FindAccuracyClass(job_, cls);
}

// A bearing observation a -> b of plan bearing beta (already on the grid
// for a true-mid plan); the number of errors (0 or 1).
int Run::ObserveBearing(ParcelRecord* p, int32_t a, int32_t b, double beta, double rotation, double sigma) {
    const std::u16string label = Label(p);
    Vec2 pa, pb;
    Position(a, pa);
    Position(b, pb);
    const bool trueMid = p->plan != nullptr && (p->plan->flags & planflag::kTrueMid) != 0;
    // On a true-mid plan beta has already been turned to the grid, so the parcel's rotation must
    // not be added again. Other plans need the rotation to come from plan bearing to job bearing.
    double observed = trueMid ? beta : rotation + beta;
    if (JobHasProjection() != 0) {
        const double t = ArcToChordCorrection(pa.x, pa.y, pb.x, pb.y);
        observed += t;
        if (o_.ListingLevel >= 2) SayParcel(Text(129, {label, a, b, Fixed("%.1f", t * kSecondsPerRadian)}), p, a, b);
    }
    const LineEnds ends{a, b, pa.x, pa.y, pb.x, pb.y, ActiveControl(a), ActiveControl(b)};
    Linearised lin;
    if (LinearBearing(ends, observed, sigma, lin) != 0) {
        SayParcel(Text(123, {Name(p->name), a, b, Length(PlaneDistance(pa, pb), "%.3f")}), p, a, b);
        return 1;
    }
    const double vSeconds = lin.misclosure;
    // The misclosure is in seconds, and effect is the sideways shift it causes at the end of the
    // line: 60 seconds over 100 m come to about 0.029 m.
    const double effect = std::fabs(vSeconds / kSecondsPerRadian * lin.length);
    // Both limits must be passed, so a large angle on a very short line is not held against it.
    // With limits of 30 seconds and 0.05 m, 100 seconds over 200 m shift the end by 0.097 m: the
    // bearing is counted and reported, but kept. Rejection would need more than 90 seconds and
    // more than 0.15 m, and a rejected bearing counts as an error that ends the run after the
    // reduction.
    if (std::fabs(vSeconds) > o_.Ang_Test && effect > o_.Dist_Test) {
        ++figures.bearingsExceeding;
        const bool reject = std::fabs(vSeconds) > 3 * o_.Ang_Test && effect > 3 * o_.Dist_Test;
        SayParcel(Text(39, {reject ? u"## " : u"   ", label, a, b, Angle(vSeconds / kSecondsPerRadian),
                            Length(effect, "%.3f")}),
                  p, a, b);
        if (reject) return 1;
    }
    if (o_.ListingLevel >= 2) SayParcel(Text(132, {label, a, b, Fixed("%.6f", lin.eq.w)}), p, a, b);
    if (!ws_.AddObservation(lin.eq)) return 1;
    // Counted only after the workspace has taken the observation, because BuildAdjustmentPoints
    // derives the total from the bearing and distance counts.
    ++ws_.bearingCount;
    return 0;
}

// One bearing and one distance for the leg a -> b of the parcel.
int Run::Observe(ParcelRecord* p, const LineRecord* line, int32_t a, int32_t b, Vec2 sum, double rotation,
                 bool& stop) {
    const std::u16string label = Label(p);
    const double planLength = std::hypot(sum.x, sum.y);
    Vec2 pa, pb;
    Position(a, pa);
    Position(b, pb);
    // sum holds the leg's east and north components, so atan2 takes x first to give a bearing
    // clockwise from north. Lines of 30 m due east and 40 m due north add up to (30, 40): a leg of
    // 50 m at 36.87 degrees.
    const double beta = PlanBearing(p, a, b, pa, pb, Normalised(std::atan2(sum.x, sum.y)));
    const AccuracyClass* c = ClassOf(p, line, planLength);
    // Without a class record there are no standard deviations to weight with, so the flag tells
    // ReduceParcel to end its walk over this parcel.
    if (c == nullptr) {
        stop = true;
        return 1;
    }
    // A failed bearing does not return at once; the distance is still tested, so that one run
    // reports both problems.
    int errors = ObserveBearing(p, a, b, beta, rotation, c->bearingSD);

    // Distance.
    if (!IsSet(line->distance)) {
        SayParcel(Text(41, {label, a, b}), p, a, b);
        return errors + 1;
    }
    const LineEnds ends{a, b, pa.x, pa.y, pb.x, pb.y, ActiveControl(a), ActiveControl(b)};
    Linearised lin;
    // The plan length is a ground distance. It is reduced to the grid before it is compared with
    // the distance between the coordinates.
    const double reduced = ReducedLineDistance(pa, pb, planLength);
    if (o_.ListingLevel >= 2 && planLength > 0)
        SayParcel(Text(130, {label, a, b, Fixed("%.6f", reduced / planLength), Length(reduced, "%.3f")}), p, a, b);
    if (LinearDistance(ends, planLength, reduced, c->distanceSD, c->ppm, lin) != 0) {
        SayParcel(Text(42, {label, a, b}), p, a, b);
        return errors + 1;
    }
    const double v = lin.misclosure;
    // Works like the bearing test but with one limit: a misclosure above Dist_Test is reported and
    // kept, and one above three times the limit is rejected as an error.
    if (std::fabs(v) > o_.Dist_Test) {
        ++figures.distancesExceeding;
        const bool reject = std::fabs(v) > 3 * o_.Dist_Test;
        SayParcel(Text(43, {reject ? u"## " : u"   ", label, a, b, Length(v, "%.3f")}), p, a, b);
        if (reject) return errors + 1;
    }
    if (o_.ListingLevel >= 2) SayParcel(Text(132, {label, a, b, Fixed("%.6f", lin.eq.w)}), p, a, b);
    if (!ws_.AddObservation(lin.eq)) return errors + 1;
    ++ws_.distanceCount;
    return errors;
}

// The line points of the parcel on its plain lines (categories outside
// 1..4): a candidate line point between two network points is numbered, and
// a line point between network points gets the line's bearing from each end.
int Run::ObserveLinePoints(ParcelRecord* p, double rotation, bool& first) {
    int errors = 0;
    for (const LineRecord* e = p->lines; e != nullptr; e = e->next) {
        if (!IsLinePointEntry(e) || !InTable(e->linePoint)) continue;
        const int32_t a = e->from, b = e->to, q = e->linePoint;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) {
            // Only a plain line with a bearing can serve. The legs observed by the parcel walk
            // come from the same list, but here the line's bearing is also tied to the point lying
            // on it.
            if (IsLinePointEntry(l) || (l->category >= 1 && l->category <= 4) || !IsSet(l->bearing)) continue;
            const bool forward = l->from == a && l->to == b;
            if (!forward && !(l->from == b && l->to == a)) continue;
            if (!Network(a) || !Network(b)) continue;
            // Number changes nothing for a point outside the network, so the test that follows
            // still turns such a line point away.
            Number(q);
            if (!Network(q)) continue;
            Number(a);
            Number(b);
            Vec2 pa, pq, pb;
            if (!Position(a, pa) || !Position(q, pq) || !Position(b, pb)) continue;
            const double planLength = IsSet(l->distance) ? l->distance : PlaneDistance(pa, pb);
            const AccuracyClass* c = ClassOf(p, e, planLength);
            if (c == nullptr) {
                ++errors;
                continue;
            }
            // The stored bearing belongs to the line's own direction. When the entry names the
            // ends the other way round, it is turned by half a turn so that it runs from a to b.
            const double beta = Normalised(forward ? l->bearing : l->bearing + std::numbers::pi);
            // The parcel walk may have given no leg, in which case the parcel's orientation still
            // has to be opened before its first observation.
            if (first) {
                if (!ws_.AddOrientation(a, ws_.observationCount + 1)) return errors + 1;
                first = false;
            }
            // The line point gets two bearings, a to q and q to b, both with the direction of the
            // whole line. Together they hold it sideways without claiming a distance along the
            // line.
            errors += ObserveBearing(p, a, q, PlanBearing(p, a, q, pa, pq, beta), rotation, c->bearingSD);
            errors += ObserveBearing(p, q, b, PlanBearing(p, q, b, pq, pb, beta), rotation, c->bearingSD);
        }
    }
    return errors;
}

int Run::ReduceParcel(ParcelRecord* p) {
    // Rotation of the plan onto the job by the fit of its figure.
    ComputePlanFigureAtFirstCorner(p);
    PlaneTransform m;
    double residual = 0;
    if (p->pointCopies != nullptr && FitFigureToJob(job_, p->pointCopies, m, residual) == 0) {
        // The first column of the fit gives the scale, and the same column's direction is what the
        // rotation below measures between two actual points.
        p->scale = std::hypot(m.t[0], m.t[3]);
        const PointRecord* f = p->pointCopies;
        // The rotation needs two distinct points, so copies that coincide with the first one are
        // passed over.
        const PointRecord* g = f->next;
        while (g != nullptr && std::hypot(g->x - f->x, g->y - f->y) < 1e-9) g = g->next;
        if (g != nullptr) {
            // The rotation is the bearing between the two points in the job minus their bearing on
            // the plan: a side that runs due north on the plan and at 1.5 degrees in the job gives
            // 1.5 degrees.
            const Vec2 mf = ApplyTransform({f->x, f->y}, m), mg = ApplyTransform({g->x, g->y}, m);
            p->rotation =
                Normalised(std::atan2(mg.x - mf.x, mg.y - mf.y) - std::atan2(g->x - f->x, g->y - f->y));
        }
    }
    // When no fit was possible a rotation stored earlier still serves, and without one the plan is
    // taken as unrotated.
    const double rotation = IsSet(p->rotation) ? p->rotation : 0.0;

    // The walk goes over every plain line; a leg made only of lines that
    // take no part (dependent data left out) gives no observation.
    std::vector<const LineRecord*> legs;
    for (const LineRecord* l = p->lines; l != nullptr; l = l->next)
        if (!IsLinePointEntry(l)) legs.push_back(l);
    const std::size_t n = legs.size();
    if (n == 0) return 0;
    // The walk has to begin at a network point, because a leg can only be observed between two of
    // them. It then wraps round the list, so the lines before the start are taken last.
    std::size_t start = n;
    for (std::size_t k = 0; k < n && start == n; ++k)
        if (Network(legs[k]->from)) start = k;
    if (start == n) {
        SayParcel(Text(38, {Label(p)}), p, legs[0]->from, legs[0]->to);
        return 1;
    }
    int errors = 0;
    // first stays true until the parcel's orientation has been opened. idle means that no leg is
    // open and the walk waits for a network point, and used tells whether the open leg contains a
    // line that takes part.
    bool first = true, stop = false, idle = false, used = false;
    int32_t a = legs[start]->from, end = a;
    int32_t nodes = 1;
    Vec2 sum;
    std::vector<int32_t> loop;
    const LineRecord* lastLine = nullptr;
    for (std::size_t step = 0; step < n && !stop; ++step) {
        const LineRecord* l = legs[(start + step) % n];
        if (l->from != end) {
            if (l->category == 2 || l->category == 3) {
                // A line off the chain: its own leg when it starts at a network point.
                if (!LineUsed(p, l) || !Network(l->from) || !Network(l->to) || !IsSet(l->bearing) || !IsSet(l->distance)) continue;
                if (first) {
                    // The orientation is opened once per parcel, with the one-based number of the
                    // observation that comes next, so it has to precede the first Observe.
                    if (!ws_.AddOrientation(l->from, ws_.observationCount + 1)) return errors + 1;
                    first = false;
                }
                Number(l->from);
                Number(l->to);
                errors += Observe(p, l, l->from, l->to,
                                  {l->distance * std::sin(l->bearing), l->distance * std::cos(l->bearing)}, rotation,
                                  stop);
                continue;
            }
            // The chain broke in the middle of a leg, so its sum would not join its two points.
            // The parcel is given up at this place.
            if (!loop.empty()) {
                SayParcel(Text(37, {Label(p), l->from, l->to}), p, l->from, l->to);
                return errors + 1;
            }
            // No leg open: the walk goes on from the next line that starts
            // at a network point (a parcel whose closing line takes no part
            // is an open chain).
            if (!Network(l->from)) {
                idle = true;
                continue;
            }
            a = end = l->from;
            idle = false;
        } else if (idle) {
            if (!Network(l->from)) continue;
            a = end = l->from;
            idle = false;
        }
        // The sum cannot go on across a line without dimensions. The leg is dropped, the error
        // counted, and the walk resumes behind this line, waiting if its end is outside the
        // network.
        if (!IsSet(l->bearing) || !IsSet(l->distance)) {
            SayParcel(Text(41, {Label(p), l->from, l->to}), p, l->from, l->to);
            ++errors;
            sum = {};
            loop.clear();
            used = false;
            a = end = l->to;
            idle = !Network(end);
            continue;
        }
        sum.x += l->distance * std::sin(l->bearing);
        sum.y += l->distance * std::cos(l->bearing);
        used = used || LineUsed(p, l);
        loop.push_back(l->from);
        end = l->to;
        lastLine = l;
        // Points outside the network are passed through; the leg stays open and grows until a
        // network point is reached.
        if (!Network(end)) continue;
        // The leg came back to its own start without meeting another network point, so it ties
        // nothing. The points it ran through are listed with the error.
        if (end == a) {
            std::u16string text = Text(114, {Name(p->name), Name(p->plan ? p->plan->name : nullptr)});
            for (int32_t q : loop) text += Fixed(" %.0f", q);
            SayParcel(text, p, a, end);
            ++errors;
        } else if (used) {
            if (first) {
                if (!ws_.AddOrientation(a, ws_.observationCount + 1)) return errors + 1;
                first = false;
            }
            Number(a);
            Number(end);
            ++nodes;
            errors += Observe(p, lastLine, a, end, sum, rotation, stop);
        }
        loop.clear();
        sum = {};
        used = false;
        a = end;
    }
    // A single node means that no leg was observed along the chain. It becomes an error here only
    // if nothing else has been reported for the parcel yet.
    if (nodes < 2 && errors == 0) {
        SayParcel(Text(38, {Label(p)}), p, legs[0]->from, legs[0]->to);
        return 1;
    }
    if (!stop) errors += ObserveLinePoints(p, rotation, first);
    if (!first) ++parcels_;
    return errors + (stop ? 1 : 0);
}

int Run::ReduceParcels() {
    Say(u"");
    Say(Text(34));
    Say(u"============");
    std::vector<ParcelRecord*> order;
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next)
        if (Selected(p)) order.push_back(p);
    // Parcels are reduced from west to east by centroid, an unset one counting as 0. The stable
    // sort keeps list order for equal values, so the observations come in the same order on every
    // run.
    std::stable_sort(order.begin(), order.end(), [](const ParcelRecord* l, const ParcelRecord* r) {
        return (IsSet(l->centroidX) ? l->centroidX : 0.0) < (IsSet(r->centroidX) ? r->centroidX : 0.0);
    });
    int errors = 0;
    for (ParcelRecord* p : order) {
        if (!TakesPart(p)) continue;
        const int32_t before = ws_.observationCount;
        errors += ReduceParcel(p);
        (void)before;
    }
    return errors;
}

int Run::BuildAdjustmentPoints() {
    // The total is set from the two counters. Control is counted whether or not an observation
    // reached it, while other points enter only once Number has given them a sequence number.
    ws_.observationCount = ws_.bearingCount + ws_.distanceCount;
    ws_.controlCount = 0;
    for (int32_t n = 1; n <= ws_.pointCount; ++n) {
        if (ActiveControl(n)) ++ws_.controlCount;
        const bool reached = status_[n] > 0;
        if (!reached && !ActiveControl(n)) continue;
        // The last argument is 0 for a held point and 2 for a free one, in line with the pair of
        // solution values that ListCoordinates reads for a free point.
        if (!ws_.AddAdjustmentPoint(n, ActiveControl(n) ? 0 : 2)) return 1;
    }
    return 0;
}

void Run::ListCoordinates() {
    listing_ += u"\n";
    if (JobHasProjection() == 0) listing_ += Text(99);
    else listing_ += Text(100, {GetJobDatumName(), GetJobZoneName()});
    listing_ += u"\n\n";
    listing_ += Text(101);
    listing_ += u"\n";
    for (int32_t k = 0; k < ws_.cornerCount; ++k) {
        const int32_t n = ws_.adjustmentPoints[k];
        PointRecord* point = GetPoint(job_, n);
        if (point == nullptr) continue;
        std::u16string remark;
        if (ActiveControl(n)) {
            const ControlPointRecord* c = control_[n];
            // A boundary hold was made from the point's own coordinates, so there is nothing to
            // copy. A real control point passes its coordinates on to the job's point.
            if ((c->flags & adjustcontrol::kBoundaryHold) != 0) {
                remark = Text(13052);
            } else {
                point->x = c->x;
                point->y = c->y;
                remark = Text(102, {Name(c->name)});
            }
        } else if (ws_.columns[k] > 0) {
            // columns counts from 1 and 0 stands for no unknowns. Column 5 therefore means the
            // east value in rhs[4] and the north value in rhs[5].
            double cE = ws_.rhs[ws_.columns[k] - 1], cN = ws_.rhs[ws_.columns[k]];
            if (std::fabs(cE) > 0.0001) cE *= 0.1;
            if (std::fabs(cN) > 0.0001) cN *= 0.1;
            point->x += cE;
            point->y += cN;
            corrections_.Add(n, cE, cN);
            figures.corrections.push_back({n, {cE, cN}});
            char text[64];
            std::snprintf(text, sizeof text, "%8.3f%8.3f", ConvertFromMetres(cE, o_.DistanceUnits),
                          ConvertFromMetres(cN, o_.DistanceUnits));
            remark = Wide(text);
        } else {
            listing_ += Text(103, {n, 0});
            listing_ += u"\n";
        }
        char line[128];
        std::snprintf(line, sizeof line, " %6d  %10.3f  %11.3f    ", n, point->x, point->y);
        listing_ += Wide(line) + remark + u"\n";
        // The job is changed here, and all later stages work with the new positions. RunAdjustment
        // takes its second snapshot from them and then restores the old ones.
        SetPointCoordinates(job_, n, point->x, point->y, point->z);
    }
}

// Moves point n perpendicularly onto the line through a and b.
void Run::MoveOnto(int32_t n, Vec2 a, Vec2 b) {
    PointRecord* point = GetPoint(job_, n);
    const double d = PlaneDistance(a, b);
    if (point == nullptr || d <= 0) return;
    const Vec2 u{(b.x - a.x) / d, (b.y - a.y) / d};
    // The dot product keeps the position along the line and drops the sideways part: for a line
    // from (0,0) to (10,0), the point (4,0.03) goes to (4,0). The height stays as it was.
    const double along = DotProduct(u, {point->x - a.x, point->y - a.y});
    SetPointCoordinates(job_, n, a.x + along * u.x, a.y + along * u.y, point->z);
}

void Run::ForceLinePoints() {
    Say(u"================================");
    Say(Text(61));
    int32_t moved = 0;
    // A point is moved once at most. Were a second parcel to move it onto its own version of the
    // line, it would leave the first again.
    std::vector<char> done(status_.size(), 0);
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!TakesPart(p)) continue;
        for (const LineRecord* e = p->lines; e != nullptr; e = e->next) {
            if (!IsLinePointEntry(e) || !Movable(e->linePoint) || done[e->linePoint]) continue;
            Vec2 a, b, q;
            if (!Position(e->from, a) || !Position(e->to, b) || !Position(e->linePoint, q)) continue;
            const double d = PlaneDistance(a, b);
            if (d <= 0) continue;
            const double offset = std::fabs(CrossProduct({(b.x - a.x) / d, (b.y - a.y) / d}, {q.x - a.x, q.y - a.y}));
            // A point further off than the forcing tolerance stays where it is; it still appears
            // in the count that ReportLinePoints makes after forcing.
            if (offset >= o_.Force_Linept_Tol) continue;
            MoveOnto(e->linePoint, a, b);
            done[e->linePoint] = 1;
            ++moved;
            SayPoint(Text(60, {e->linePoint, Length(offset, "%7.2f"), e->from, e->to}), e->linePoint);
        }
    }
    Say(Text(36, {moved}));
}

// Runs of consecutive lines whose plan bearings agree within the straight
// line angle (or turn back along it) are one straight line: the points
// inside a run move onto the line through its ends.
void Run::ForceStraightLines() {
    double angle = o_.StraightLineAngle / kSecondsPerRadian;
    // The angle must lie between 0.00001 and 0.0018 radians, about 2 and 371 seconds; anything
    // else becomes 0.00001. A setting of 60 seconds is 0.00029 and is kept, while 1 second is too
    // small and is replaced.
    if (angle < 0.00001 || angle > 0.0018) angle = 0.00001;
    Say(Text(59));
    int32_t moved = 0;
    std::vector<char> done(status_.size(), 0);
    auto straight = [angle](const LineRecord* l, const LineRecord* m) {
        // Lines with a radius are arcs and never belong to a straight run, and the second line
        // must start where the first one ends.
        if (l->to != m->from || !IsSet(l->bearing) || !IsSet(m->bearing) || IsSet(l->radius) || IsSet(m->radius))
            return false;
        const double turn = Normalised(m->bearing - l->bearing);
        // The turn lies between zero and a full turn, so nearly no turn can show up at either end
        // of that range. The last test accepts a line that runs back along the one before it.
        return turn < angle || turn > kTwoPi - angle || std::fabs(turn - std::numbers::pi) < angle;
    };
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!TakesPart(p)) continue;
        std::vector<const LineRecord*> lines;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (!IsLinePointEntry(l)) lines.push_back(l);
        const std::size_t n = lines.size();
        if (n < 2) continue;
        // A closed figure's run may go over its first corner: start where a
        // run begins.
        const bool closed = !Unclosed(p) && lines.back()->to == lines.front()->from;
        std::size_t start = 0;
        if (closed) {
            while (start < n && straight(lines[(start + n - 1) % n], lines[start])) ++start;
            // Every join passed as straight, so no run has a beginning and there are no two ends
            // to draw a line through.
            if (start == n) continue;
        }
        for (std::size_t k = 0; k < n;) {
            std::size_t last = k;
            while (last + 1 < n && straight(lines[(start + last) % n], lines[(start + last + 1) % n])) ++last;
            // A run needs at least two lines, since only then is there a point between its ends.
            // Lines k to last form the run, and the points moved are the end points of all of them
            // but the last.
            if (last > k) {
                const LineRecord* head = lines[(start + k) % n];
                const LineRecord* tail = lines[(start + last) % n];
                Vec2 a, b;
                if (Position(head->from, a) && Position(tail->to, b) && PlaneDistance(a, b) > 0) {
                    const double d = PlaneDistance(a, b);
                    const Vec2 u{(b.x - a.x) / d, (b.y - a.y) / d};
                    for (std::size_t i = k; i < last; ++i) {
                        const int32_t q = lines[(start + i) % n]->to;
                        Vec2 at;
                        if (!Movable(q) || done[q] || !Position(q, at)) continue;
                        const double offset = std::fabs(CrossProduct(u, {at.x - a.x, at.y - a.y}));
                        // A point too far from the line is reported but not moved, so a bearing
                        // slip cannot pull a corner out of place.
                        if (offset > o_.Straight_Line_Tol) {
                            SayPoint(Text(64, {q, Length(offset, "%7.2f"), head->from, tail->to}), q);
                            continue;
                        }
                        MoveOnto(q, a, b);
                        done[q] = 1;
                        ++moved;
                        SayPoint(Text(60, {q, Length(offset, "%7.2f"), head->from, tail->to}), q);
                    }
                }
            }
            k = last + 1;
        }
    }
    Say(Text(36, {moved}));
}

// The ground distance between two grid positions: the grid distance over
// the point scale factor at the mid-point, raised to the mean height of the
// control points (weighted by 1 / max(distance, 1)^2) when they have heights.
double Run::GroundDistance(Vec2 a, Vec2 b) const {
    const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // Dividing by the scale factor takes the length from the grid to the ellipsoid. 100 m at a
    // factor of 0.9996 become 100.040 m, and a mean height of 500 m raises that to about 100.048
    // m.
    double g = PlaneDistance(a, b) / PointScaleFactor(mid);
    double sw = 0, swh = 0;
    for (const ControlPointRecord* c = job_->controlPoints(); c != nullptr; c = c->next) {
        // The heights the grid reduction takes (ReducedLineDistance).
        if (!IsSet(c->z) || !(c->z > 0.0) || !(c->z < 6000.0) || !IsSet(c->x) || !IsSet(c->y)) continue;
        // The floor of one metre keeps the weight finite when a control point lies at the
        // mid-point of the line.
        const double s = std::max(PlaneDistance({c->x, c->y}, mid), 1.0);
        sw += 1 / (s * s);
        swh += c->z / (s * s);
    }
    if (sw > 0) g *= (kGroundRadius + swh / sw) / kGroundRadius;
    return g;
}

// Writes the parcel pages of the listing and collects the residuals. Each parcel's plan figure is
// fitted to its adjusted corners, and what remains at the corners are the residuals. It also
// leaves the figures and fit flags that ReportSuspects uses and places corners outside the
// network, so it changes the job as well as the text.
void Run::ListResiduals() {
    listing_ += u"\f";
    int linesLeft = o_.LinesPerPage;
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!Selected(p) || p->lines == nullptr) continue;
        ComputePlanFigureAtFirstCorner(p);
        // The figure is fitted to the adjusted corners only.
        for (PointRecord* f = p->pointCopies; f != nullptr; f = f->next)
            if (!InTable(f->number) || !(status_[f->number] > 0 || ActiveControl(f->number)))
                f->flags &= ~figureflag::kFitPoint;
        PlaneTransform m;
        double scale = p->scale, rotation = IsSet(p->rotation) ? p->rotation : 0.0;
        const bool fitted = p->pointCopies != nullptr && FitFigureSimilarity(job_, p->pointCopies, m) == 0;
        if (fitted) {
            scale = std::hypot(m.t[0], m.t[3]);
            rotation = Normalised(std::atan2(-m.t[1], m.t[0]));
        } else {
            m = PlaneTransform{};
        }
        const double area = ParcelArea(p);
        // Five lines for the headings plus one per parcel line, capped at 20: a parcel of four
        // lines asks for 9. If the page has fewer left, a form feed starts a new one and the
        // parcel stays together.
        int needed = 5;
        for (const LineRecord* l = p->lines; l != nullptr && !IsLinePointEntry(l) && needed < 20; l = l->next)
            ++needed;
        if (linesLeft < needed) {
            listing_ += u"\f";
            linesLeft = o_.LinesPerPage;
        }
        linesLeft -= needed;
        listing_ += u"\n" + Text(104, {Name(p->plan ? p->plan->name : nullptr), Name(p->name)});
        if (scale == 0) listing_ += Text(106);
        else listing_ += Text(105, {Fixed("%8.6f", scale), Bearing(rotation), p->accuracy});
        listing_ += u"\n";
        const MiscloseRecord* c = p->misclose;
        if (c != nullptr && IsSet(c->distance) && IsSet(c->perimeter)) {
            // The closing ratio is perimeter over misclosure: 400 m with 0.02 m gives 1/20000. A
            // misclosure of zero is given a huge ratio instead of a division by zero, and ratios
            // from 100000 up are printed as a word.
            const double ratio = c->distance > 0 ? c->perimeter / c->distance : 1e300;
            const std::u16string ratioText = ratio >= 100000.0 ? Text(120) : Fixed("1/%.0f", ratio);
            std::u16string areaText;
            // An unclosed parcel encloses nothing, so its area text stays empty.
            if (!Unclosed(p))
                areaText = IsSet(area) ? AreaText(area, o_.AreaUnits, o_.DistanceUnits) : Text(118);
            listing_ += Text(121, {Bearing(IsSet(c->bearing) ? c->bearing : 0.0), Length(c->distance, "%.3f"),
                                   ratioText, areaText});
            listing_ += u"\n";
        }
        listing_ += u"\n" + Text(107) + u"\n";
        std::vector<const LineRecord*> chain;
        for (const LineRecord* l = p->lines; l != nullptr && !IsLinePointEntry(l); l = l->next) chain.push_back(l);
        auto adjustedPoint = [&](int32_t n) { return InTable(n) && (status_[n] > 0 || ActiveControl(n)); };
        // Adjusted minus fitted position of an adjusted point of the figure.
        auto shift = [&](int32_t n, Vec2& r) {
            const PointRecord* f = FindPointCopy(p->pointCopies, n);
            const PointRecord* q = GetPoint(job_, n);
            if (f == nullptr || q == nullptr) return false;
            const Vec2 at = ApplyTransform({f->x, f->y}, m);
            r = {q->x - at.x, q->y - at.y};
            return true;
        };
        // A point of an unclosed parcel's chain between adjusted points
        // follows their shifts in proportion to the plan distance along it.
        auto spread = [&](std::size_t k) {
            double back = 0, ahead = 0;
            Vec2 r1, r2;
            bool before = false, after = false;
            // Walks back from the end of line k to the nearest adjusted point, adding up plan
            // distances. A gap in the chain ends the search, since no distance runs across it. The
            // loop after it does the same forwards.
            for (std::size_t j = k + 1; j-- > 0;) {
                back += IsSet(chain[j]->distance) ? chain[j]->distance : 0;
                if (j < k && chain[j]->to != chain[j + 1]->from) break;
                if (adjustedPoint(chain[j]->from)) {
                    before = shift(chain[j]->from, r1);
                    break;
                }
            }
            for (std::size_t j = k + 1; j < chain.size(); ++j) {
                if (chain[j]->from != chain[j - 1]->to) break;
                ahead += IsSet(chain[j]->distance) ? chain[j]->distance : 0;
                if (adjustedPoint(chain[j]->to)) {
                    after = shift(chain[j]->to, r2);
                    break;
                }
            }
            if (before && after && back + ahead > 0) {
                // s is the share of the way already covered. With 30 m behind and 70 m ahead, and
                // shifts of 0.10 and 0.20 in one coordinate, the point gets 0.10 + 0.3 * 0.10 =
                // 0.13. With an adjusted point on one side only, its shift is used whole, and with
                // none there is no shift.
                const double s = back / (back + ahead);
                return Vec2{r1.x + (r2.x - r1.x) * s, r1.y + (r2.y - r1.y) * s};
            }
            return before ? r1 : after ? r2 : Vec2{};
        };
        // Points outside the network follow a fit held by adjusted corners.
        int held = 0;
        // Counts chain lines that end at adjusted points. At least two are required before the fit
        // may place other corners, because one point cannot fix the figure's rotation.
        for (const LineRecord* l : chain) held += adjustedPoint(l->to) ? 1 : 0;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            const LineRecord* l = chain[k];
            Vec2 fittedTo{};
            const PointRecord* f = FindPointCopy(p->pointCopies, l->to);
            const PointRecord* to = GetPoint(job_, l->to);
            const PointRecord* from = GetPoint(job_, l->from);
            if (f != nullptr) fittedTo = ApplyTransform({f->x, f->y}, m);
            else if (to != nullptr) fittedTo = {to->x, to->y};
            char part[160];
            std::snprintf(part, sizeof part, " %5d  ", l->from);
            std::u16string line = Wide(part) + Bearing(IsSet(l->bearing) ? l->bearing : 0.0);
            std::snprintf(part, sizeof part, " %10.3f %5d",
                          IsSet(l->distance) ? ConvertFromMetres(l->distance, o_.DistanceUnits) : 0.0, l->to);
            line += Wide(part);
            if (adjustedPoint(l->to) && to != nullptr) {
                const double dE = to->x - fittedTo.x, dN = to->y - fittedTo.y;
                std::snprintf(part, sizeof part, "%8.3f %8.3f", ConvertFromMetres(dE, o_.DistanceUnits),
                              ConvertFromMetres(dN, o_.DistanceUnits));
                line += Wide(part);
                // Residuals enter the statistics in metres; only the printed values are converted.
                residuals_.Add(dE, dN);
            } else {
                line += std::u16string(17, u' ');
                // A point outside the network takes its fitted position.
                if (fitted && held >= 2 && f != nullptr && Movable(l->to)) {
                    Vec2 at = fittedTo;
                    if (Unclosed(p) && l->category >= 1 && l->category <= 4) {
                        const Vec2 r = spread(k);
                        at = {at.x + r.x, at.y + r.y};
                    }
                    SetPointCoordinates(job_, l->to, at.x, at.y, to->z);
                    // The record is fetched again so that the ground distance of this line uses
                    // the new position. The next line, starting from this point, picks it up as
                    // well.
                    to = GetPoint(job_, l->to);
                }
            }
            if (from != nullptr && to != nullptr && IsSet(l->distance)) {
                const Vec2 a{from->x, from->y}, b{to->x, to->y};
                // The column compares the ground distance between final positions with the plan
                // distance, which is itself a ground measure, so the difference is free of
                // projection scale and height.
                const double g = GroundDistance(a, b);
                std::snprintf(part, sizeof part, "  %8.3f %8.3f", ConvertFromMetres(g - l->distance, o_.DistanceUnits),
                              ConvertFromMetres(g, o_.DistanceUnits));
                line += Wide(part);
            }
            if (l->accuracy > 0 && l->accuracy != p->accuracy) line += u" " + Text(127, {l->accuracy});
            listing_ += line + u"\n";
        }
    }
}

void Run::ReportSuspects() {
    // The limit is three standard deviations but never less than 0.03 m: a deviation of 0.004
    // would give 0.012 and is raised to 0.03, while 0.02 gives 0.06.
    const double limit = std::max(0.03, 3.0 * residuals_.standardDeviation());
    Say(u"");
    Say(Text(108));
    Say(u"========================");
    Say(Text(110));
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!Selected(p) || p->pointCopies == nullptr) continue;
        PlaneTransform m;
        if (FitFigureSimilarity(job_, p->pointCopies, m) != 0) continue;
        const MiscloseRecord* c = p->misclose;
        double mE = 0, mN = 0;
        // The parcel's misclosure is split into east and north parts for printing beside each
        // suspect; without one, zeros are printed.
        if (c != nullptr && IsSet(c->distance) && IsSet(c->bearing))
            mE = c->distance * std::sin(c->bearing), mN = c->distance * std::cos(c->bearing);
        const std::u16string plan = Name(p->plan ? p->plan->name : nullptr), lot = Name(p->name);
        for (const LineRecord* l = p->lines; l != nullptr && !IsLinePointEntry(l); l = l->next) {
            const PointRecord* f = FindPointCopy(p->pointCopies, l->to);
            const PointRecord* to = GetPoint(job_, l->to);
            // Only corners that took part in the solution can be suspect; corners placed by the
            // fit agree with it by construction.
            if (f == nullptr || to == nullptr || !InTable(l->to) || !(status_[l->to] > 0 || ActiveControl(l->to)))
                continue;
            const Vec2 at = ApplyTransform({f->x, f->y}, m);
            const double dE = to->x - at.x, dN = to->y - at.y;
            if (std::hypot(dE, dN) <= limit) continue;
            char text[200];
            std::snprintf(text, sizeof text, "/%s  %9.3f %9.3f  %5d  %8.3f  %8.3f", "", mE, mN, l->to, dE, dN);
            SayParcel(plan + u"/" + lot + Wide(text + 1), p, l->from, l->to);
        }
    }
    Say(u"");
    Say(Text(13055));
    for (ParcelRecord* p = job_->parcels(); p != nullptr; p = p->next) {
        if (!Selected(p)) continue;
        const std::u16string plan = Name(p->plan ? p->plan->name : nullptr), lot = Name(p->name);
        for (const LineRecord* l = p->lines; l != nullptr && !IsLinePointEntry(l); l = l->next) {
            const PointRecord* from = GetPoint(job_, l->from);
            const PointRecord* to = GetPoint(job_, l->to);
            if (from == nullptr || to == nullptr || !IsSet(l->distance)) continue;
            const Vec2 a{from->x, from->y}, b{to->x, to->y};
            const double g = GroundDistance(a, b);
            const double diff = g - l->distance;
            // This second list judges each line by its length, using the same limit as the corner
            // residuals.
            if (std::fabs(diff) <= limit) continue;
            char text[200];
            std::snprintf(text, sizeof text, "    %9.3f  %9.3f  %5d  %5d   %8.3f  %8.3f", 0.0, 0.0, l->from, l->to,
                          l->distance, diff);
            SayParcel(plan + u"/" + lot + Wide(text), p, l->from, l->to);
        }
    }
    bool headed = false;
    for (const ControlPointRecord* c = job_->controlPoints(); c != nullptr; c = c->next) {
        // Control that was not active did not hold the solution, so its distance from the adjusted
        // point is an independent check. The headings appear only when there is at least one such
        // point.
        if ((c->flags & controlflag::kActive) != 0) continue;
        const PointRecord* pt = GetPoint(job_, c->number);
        if (pt == nullptr || !IsSet(c->x) || !IsSet(c->y)) continue;
        if (!headed) {
            Say(u"");
            Say(Text(112));
            Say(u"========================================");
            Say(Text(113));
            headed = true;
        }
        const double dE = pt->x - c->x, dN = pt->y - c->y;
        char text[64];
        std::snprintf(text, sizeof text, "%5d  ", c->number);
        std::u16string line = Wide(text) + Bearing(std::atan2(dE, dN));
        std::snprintf(text, sizeof text, " %8.3f  ", ConvertFromMetres(std::hypot(dE, dN), o_.DistanceUnits));
        SayPoint(line + Wide(text) + Name(c->name), c->number);
    }
}

// Collects the closing report in a vector and then inserts it line by line from position 0, so it
// stands above the messages gathered during the run. It reads counts and statistics from earlier
// stages and so has to run last.
void Run::Summary() {
    std::vector<std::u16string> lines;
    lines.push_back(Text(30));
    lines.push_back(u"");
    lines.push_back(Text(240));
    lines.push_back(u"=======================");
    lines.push_back(Text(241, {LinearUnitName(LinearUnitFromCode(o_.DistanceUnits))}));
    if (JobHasProjection() != 0) {
        lines.push_back(Text(54, {GetJobDatumName(), GetJobZoneName()}));
        int32_t n = 0;
        const PointRecord* first = FirstUsedPoint(job_, n);
        if (first == nullptr || !IsSet(first->z)) lines.push_back(Text(122));
    } else {
        lines.push_back(Text(53));
        lines.push_back(u"");
    }
    lines.push_back(Text(242));
    lines.push_back(Text(268, {Angle(o_.Ang_Test / kSecondsPerRadian)}));
    lines.push_back(Text(269, {Length(o_.Dist_Test, "%4.2f")}));
    if (o_.ForceStraightLines == 1 || o_.ForceLinePoints == 1) {
        lines.push_back(Text(243));
        if (o_.ForceStraightLines == 1) lines.push_back(Text(75, {Fixed("%4.2f", o_.StraightLinePointTol)}));
        if (o_.ForceLinePoints == 1) lines.push_back(Text(62, {Fixed("%4.2f", o_.Linept_Tol)}));
    }
    auto yes = [&](int32_t v) { return Text(v ? 260 : 261); };
    lines.push_back(Text(244, {yes(o_.UseDependentData)}));
    lines.push_back(Text(266, {yes(o_.IncludeHistorical)}));
    lines.push_back(Text(267, {yes(o_.HoldBoundary)}));
    lines.push_back(Text(245, {std::u16string(o_.ListingPath)}));
    lines.push_back(u"");
    lines.push_back(Text(45));
    lines.push_back(u"==============================");
    // cornerCount includes the control points, so the term in brackets takes off two unknowns for
    // each free point, and parcelCount takes off one orientation per parcel. With 10 bearings, 10
    // distances, 6 corners of which 2 are control, and 2 parcels, the redundancy is 20 - 8 - 2 =
    // 10.
    const int32_t redundancy =
        ws_.bearingCount + ws_.distanceCount + 2 * (ws_.controlCount - ws_.cornerCount) - ws_.parcelCount;
    figures.redundancy = redundancy;
    for (auto [number, value] : {std::pair{46, ws_.controlCount}, {47, ws_.parcelCount}, {48, ws_.cornerCount},
                                 {250, ws_.bearingCount}, {251, ws_.distanceCount}, {252, ws_.matrixSize},
                                 {253, redundancy}, {254, figures.bearingsExceeding},
                                 {255, figures.distancesExceeding}, {256, closePoints_}, {257, linePointErrors_}})
        lines.push_back(Text(static_cast<unsigned>(number), {value}));
    lines.push_back(u"");
    auto units = [&](double v, const char* format) { return Length(v, format); };
    lines.push_back(Text(31, {units(corrections_.largestE(), "%8.3f"), units(corrections_.largestN(), "%8.3f"),
                              corrections_.largestPoint()}));
    if (auto mean = corrections_.mean())
        lines.push_back(Text(32, {units(mean->first, "%8.3f"), units(mean->second, "%8.3f")}));
    else
        lines.push_back(Text(32, {u"none", u"none"}));
    lines.push_back(Text(262, {units(residuals_.mean(), "%7.2f")}));
    lines.push_back(Text(263, {units(residuals_.standardDeviation(), "%7.2f")}));
    lines.push_back(Text(264, {units(residuals_.range(), "%7.2f")}));
    if (o_.ListingLevel >= 2) {
        lines.push_back(Text(50, {ws_.matrixSize}));
        lines.push_back(Text(51, {ws_.bandwidth}));
        lines.push_back(Text(52, {ws_.termCount}));
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        InsertMessage(job_, lines[k].c_str(), 0, static_cast<int32_t>(k));
}

int Run::Execute() {
    if (job_->units() == nullptr) return 1;
    Say(u"");
    listing_ += u"\n";
    // Stage 2 (removing unused points) is left out: a run leaves the job as
    // it found it, and points that nothing uses take no part anyway.
    CheckControl();
    if (ControlTransformation() != 0) return Fail();
    // The point count never exceeds what the workspace has room for, and the tables sized from it
    // below depend on that.
    ws_.pointCount = std::min(job_->points.highest, ws_.pointRoom());
    if (Connectivity() != 0) return Fail();
    // The close points report leaves out the points the search reached.
    std::vector<PointRecord*> flagged;
    for (int32_t n = 1; n <= ws_.pointCount; ++n)
        if (PointRecord* p = marked_[n] ? GetPoint(job_, n) : nullptr; p != nullptr && (p->flags & pointflag::kMark) == 0) {
            // Points that carried the mark already are not collected, so the clearing after the
            // report leaves those marks in place.
            p->flags |= pointflag::kMark;
            flagged.push_back(p);
        }
    // The boundary is held before the network is chosen, because SelectNetwork gives these points
    // the tally of control.
    HoldBoundary();
    if (PrepareParcels() != 0) return Fail();
    SelectNetwork();
    CheckDependentLines();
    closePoints_ = ReportClosePoints(job_);
    for (PointRecord* p : flagged) p->flags &= ~pointflag::kMark;
    linePointErrors_ = ReportLinePoints(false);
    const int errors = ReduceParcels();
    figures.errors = errors;
    // Any error in the reduction stops the run before the solver. No coordinates have been changed
    // by then.
    if (errors > 0) {
        Say(errors == 1 ? Text(25) : Text(24, {errors}));
        return Fail();
    }
    if (BuildAdjustmentPoints() != 0) {
        Say(Text(kMsgNoMemory));
        return Fail();
    }
    figures.bearings = ws_.bearingCount;
    figures.distances = ws_.distanceCount;
    const int solved = RunSolver(ws_, events_);
    figures.unknowns = ws_.matrixSize;
    figures.bandwidth = ws_.bandwidth;
    figures.terms = ws_.termCount;
    if (solved != 0) return Fail();
    // The workspace is gone once AdjustJob returns, so a caller who wants the equations gets
    // copies. Each column entry pairs a point number with its one-based column.
    if (figures.keepEquations) {
        figures.observations.assign(ws_.observations.begin(), ws_.observations.begin() + ws_.observationCount);
        figures.solution.assign(ws_.rhs.begin(), ws_.rhs.begin() + ws_.matrixSize);
        for (int32_t k = 0; k < ws_.cornerCount; ++k)
            if (ws_.columns[k] > 0) figures.columns.emplace_back(ws_.adjustmentPoints[k], ws_.columns[k]);
    }
    {
        Mstr text;
        const int32_t found = WriteTransformationResults(job_, o_, &text);
        listing_.append(text.text ? text.text : u"", text.length);
        delete[] text.text;
        if (found != -1) Say(Text(13011, {found}));
    }
    // The new coordinates must be in place before points are forced onto lines, and the quiet
    // check that follows counts the line point errors still left. The residuals and suspects come
    // afterwards so that they describe the final positions.
    ListCoordinates();
    if (o_.ForceLinePoints != 0) ForceLinePoints();
    if (o_.ForceStraightLines != 0) ForceStraightLines();
    figures.linePointErrorsAfter = ReportLinePoints(true);
    ListResiduals();
    ReportSuspects();
    Summary();
    if (WriteListing() != 0) return kListingNotWritten;
    Say(u"");
    Say(Text(33));
    return 0;
}

// Everything of the job a run may change besides the coordinates.
struct JobState {
    struct ParcelState {
        ParcelRecord* parcel;
        int32_t accuracy;
        double scale, rotation;
    };
    std::vector<ParcelState> parcels;
    std::vector<std::pair<ControlPointRecord*, uint32_t>> controls;
    ControlPointRecord* lastControl = nullptr;
    double transform[6] = {};

    // Must be called before the run starts. lastControl remembers the tail of the control list,
    // and everything behind it afterwards is the run's own.
    void Take(CadastralJob* job, const AdjustmentOptions& o) {
        for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next)
            parcels.push_back({p, p->accuracy, p->scale, p->rotation});
        for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
            controls.emplace_back(c, c->flags);
            lastControl = c;
        }
        std::copy(std::begin(o.ControlTransform), std::end(o.ControlTransform), transform);
    }
    void Restore(CadastralJob* job, AdjustmentOptions& o, bool keepTransform) {
        for (const ParcelState& s : parcels) {
            s.parcel->accuracy = s.accuracy;
            s.parcel->scale = s.scale;
            s.parcel->rotation = s.rotation;
        }
        for (auto& [c, flags] : controls) c->flags = flags;
        // Control points the run appended for the boundary.
        ControlPointRecord** link = ControlPointListForChange(job);
        // If the list was empty before the run, link stays at its head and every record in it is
        // removed.
        if (lastControl != nullptr) link = &lastControl->next;
        while (*link != nullptr) {
            ControlPointRecord* c = *link;
            *link = c->next;
            FreeText(c->name);
            delete c;
        }
        // After a good run the new transformation stays in the options, because ApplyAdjustment
        // needs it for texts and strings.
        if (!keepTransform) std::copy(transform, transform + 6, o.ControlTransform);
    }
};

}  // namespace

// Replaces codes that are not valid by defaults, each on its own, so a bad area code does not
// disturb the other two.
void SetAdjustmentUnits(AdjustmentOptions& options, int32_t distance, int32_t direction, int32_t area) {
    options.DistanceUnits = IsBadLinearUnitCode(distance) ? 9001 : distance;
    options.DirectionFormat = IsBadDirectionFormatCode(direction) ? 1 : direction;
    options.AreaUnits = IsBadAreaUnitCode(area) ? 9 : area;
}

// Runs the adjustment on the job as it stands and leaves the new coordinates in it; RunAdjustment
// is the form that undoes them. Messages are collected into output whatever the result, so a
// failure can be explained.
int AdjustJob(CadastralJob* job, std::u16string& output, std::u16string& listing, AdjustmentFigures* figures) {
    AdjustmentOptions* options = job ? job->adjustmentOptions() : nullptr;
    if (options == nullptr || job->units() == nullptr) return 1;
    // Several calls in the run, such as JobHasProjection, take no job argument, so the job has to
    // be the current one for as long as the run lasts.
    CurrentJobScope scope(job);
    std::unique_ptr<AdjustmentWorkspace> ws;
    if (CreateJobWorkspace(job, ws) != 0) return 1;
    Run run(job, *options, *ws, listing);
    // The request to keep the equations comes in through the caller's figures, which are
    // overwritten as a whole at the end. It is therefore carried over into the run first.
    run.figures.keepEquations = figures != nullptr && figures->keepEquations;
    const int rc = run.Execute();
    Mstr text;
    CollectMessages(job, 0, &text);
    output.assign(text.text ? text.text : u"", text.length);
    delete[] text.text;
    if (figures != nullptr) *figures = run.figures;
    return rc;
}

// Performs a trial run: before and after receive the coordinates on either side of it, while the
// job gets its old ones back. after is filled whatever the outcome, so the return value has to be
// consulted to know whether the run succeeded.
int RunAdjustment(CadastralJob* job, std::u16string& output, PointSnapshot& before, PointSnapshot& after,
                  AdjustmentFigures* figures) {
    output.clear();
    before.entries.clear();
    after.entries.clear();
    AdjustmentOptions* options = job ? job->adjustmentOptions() : nullptr;
    if (options == nullptr) return 1;
    ClearMessages(job);
    SnapshotPoints(job, before);
    // Feeds the options their own unit codes, so that invalid ones are replaced before any text is
    // formatted with them.
    SetAdjustmentUnits(*options, options->DistanceUnits, options->DirectionFormat, options->AreaUnits);
    JobState state;
    state.Take(job, *options);
    std::u16string listing;
    const int rc = AdjustJob(job, output, listing, figures);
    // The new coordinates have to be copied before they are overwritten with the old ones in the
    // next step.
    SnapshotPoints(job, after);
    RestorePoints(job, before);
    state.Restore(job, *options, rc == 0);
    return rc == 0 || rc == kListingNotWritten ? rc : 1;
}

namespace {
// Whether there is a run to accept; false with the reason.
bool Acceptable(const CadastralJob* job, const PointSnapshot& after, std::u16string& error) {
    if (job == nullptr || job->adjustmentOptions() == nullptr) error = u"the job has no adjustment options";
    else if (after.entries.empty()) error = u"there is no adjustment to accept";
    else return true;
    return false;
}
}  // namespace

int AcceptAdjustment(CadastralJob* job, const PointSnapshot& after, std::u16string& error) {
    // The listing is accepted first, so if that fails the job's coordinates are still untouched.
    if (!Acceptable(job, after, error) || AcceptListing(job, error) != 0) return 1;
    return ApplyAdjustment(job, after, error);
}

// Writes the coordinates of a finished run into the job and takes everything placed relative to
// them along: parcel centroids, free texts and strings.
int ApplyAdjustment(CadastralJob* job, const PointSnapshot& after, std::u16string& error) {
    if (!Acceptable(job, after, error)) return 1;
    CurrentJobScope scope(job);
    struct Offset {
        ParcelRecord* parcel;
        Vec2 offset;
    };
    // The stored centroid may have been placed away from the computed one, and that offset is to
    // survive. Stored at 102 with 100 computed, it keeps an offset of 2; if the points then move
    // so that 100.5 is computed, it becomes 102.5. The offsets must be taken before the points
    // change.
    std::vector<Offset> offsets;
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if ((p->flags & parcelflag::kJoined) == 0 || !IsSet(p->centroidX) || !IsSet(p->centroidY)) continue;
        Vec2 centre;
        if (ComputeParcelCentroid(job, p, centre) == 0)
            offsets.push_back({p, {p->centroidX - centre.x, p->centroidY - centre.y}});
    }
    RestorePoints(job, after);
    for (const Offset& o : offsets) {
        Vec2 centre;
        if (ComputeParcelCentroid(job, o.parcel, centre) != 0) continue;
        o.parcel->centroidX = centre.x + o.offset.x;
        o.parcel->centroidY = centre.y + o.offset.y;
    }
    const double* t = job->adjustmentOptions()->ControlTransform;
    auto transform = [t](double& x, double& y) {
        if (!IsSet(x) || !IsSet(y)) return;
        // Both results are computed before either is stored, because each needs the old x and y.
        // With coefficients 1, 0, 5, 0, 1, -2 the position (10, 20) becomes (15, 18).
        const double tx = t[0] * x + t[1] * y + t[2], ty = t[3] * x + t[4] * y + t[5];
        x = tx;
        y = ty;
    };
    // Only texts not attached to a point are transformed here; an attached one has its point to go
    // by.
    for (TextRecord* text = FirstText(job); text != nullptr; text = text->next)
        if (text->point == kNone) transform(text->x, text->y);
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next) transform(s->x, s->y);
    NotifyJobChanged(1);
    ClearMessages(job);
    return 0;
}

}  // namespace cadastral::adjust

namespace cadastral::adjust {

namespace {

// Adapter with the signature the packet table expects: it leaves out the optional figures argument
// of RunAdjustment.
int PacketRun(CadastralJob* job, std::u16string& output, PointSnapshot& before, PointSnapshot& after) {
    return RunAdjustment(job, output, before, after);
}

const PacketAdjustment kPacketAdjustment{PacketRun, AcceptAdjustment, SetListingPaths};

// Linked whole into the engine's library, the packets adjust from its load.
[[maybe_unused]] const bool kInstalled = (SetPacketAdjustment(&kPacketAdjustment), true);

}  // namespace

// Registers the same table as the static initialiser above. A linker may leave an object file out
// of a static library when nothing refers to it, and a call to this function provides such a
// reference.
void InstallPacketAdjustment() { SetPacketAdjustment(&kPacketAdjustment); }

}  // namespace cadastral::adjust
