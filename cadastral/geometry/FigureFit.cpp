/*
 * Carries a parcel's figure points onto the job points of the same number by a least-squares
 * similarity and puts the result to use. FitFigureToJob repeats the fit while it drops bad points,
 * clearing kFitPoint on the figure records themselves. The figure has to exist first, so
 * FitPlanFigure and ComputeErrorVectors call ComputePlanFigure and then fit parcel->pointCopies.
 * Misfits become error vectors on the job's points, while AddConnectionLineToParcels uses the
 * rotation and scale to bring grid bearings into a parcel's own frame.
 */
#include "cadastral/geometry/FigureFit.h"

#include <cmath>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Values.h"

namespace cadastral {

namespace {

bool Flagged(const PointRecord* p) { return (p->flags & figureflag::kFitPoint) != 0; }

int CountFlagged(PointRecord* figure) {
    int n = 0;
    for (PointRecord* p = figure; p != nullptr; p = p->next) n += Flagged(p) ? 1 : 0;
    return n;
}

// The job must hold the point, since q is used unchecked; FitFigureToJob clears the flag of points
// the job lacks before it sums residuals.
double SquaredResidual(CadastralJob* job, const PointRecord* p, const PlaneTransform& m) {
    const PointRecord* q = GetPoint(job, p->number);
    Vec2 t = ApplyTransform({p->x, p->y}, m);
    double dx = q->x - t.x, dy = q->y - t.y;
    return dx * dx + dy * dy;
}

double SumSquaredResiduals(CadastralJob* job, PointRecord* figure, const PlaneTransform& m) {
    double s = 0.0;
    for (PointRecord* p = figure; p != nullptr; p = p->next)
        if (Flagged(p)) s += SquaredResidual(job, p, m);
    return s;
}

}  // namespace

// The first pass takes the means, the second sums products about them, so that large grid
// coordinates do not swamp the small differences. Both passes must pair the same points.
int FitFigureSimilarity(CadastralJob* job, PointRecord* figure, PlaneTransform& m) {
    m = PlaneTransform{};
    int n = 0;
    double sx = 0.0, sy = 0.0, sX = 0.0, sY = 0.0;
    for (PointRecord* p = figure; p != nullptr; p = p->next) {
        const PointRecord* q = Flagged(p) ? GetPoint(job, p->number) : nullptr;
        if (q == nullptr) continue;
        ++n;
        sx += p->x;
        sy += p->y;
        sX += q->x;
        sY += q->y;
    }
    if (n < 2) return 1;
    double mx = sx / n, my = sy / n, mX = sX / n, mY = sY / n;
    double S = 0.0, A = 0.0, B = 0.0, C = 0.0, D = 0.0;
    for (PointRecord* p = figure; p != nullptr; p = p->next) {
        const PointRecord* q = Flagged(p) ? GetPoint(job, p->number) : nullptr;
        if (q == nullptr) continue;
        double dx = p->x - mx, dy = p->y - my, dX = q->x - mX, dY = q->y - mY;
        S += dx * dx + dy * dy;
        A += dX * dx;
        B += dX * dy;
        C += dY * dx;
        D += dY * dy;
    }
    // Coinciding figure points carry no rotation or scale.
    if (!(S > 0.0)) return 1;
    // The form is X = a x + b y, Y = -b x + a y plus shifts, so a positive b turns clockwise.
    // Figure points (0,0) and (0,1) with job points (0,0) and (1,0) give S 0.5, B 0.5 and the rest
    // 0, hence a 0 and b 1: north is carried to east.
    double a = (D + A) / S, b = -(C - B) / S;
    m.t[0] = a;
    m.t[1] = b;
    m.t[2] = mX - (a * mx + b * my);
    m.t[3] = -b;
    m.t[4] = a;
    m.t[5] = mY - (a * my - b * mx);
    return 0;
}

int FitFigureToJob(CadastralJob* job, PointRecord* figure, PlaneTransform& m, double& residual) {
    residual = 0.0;
    for (PointRecord* p = figure; p != nullptr; p = p->next)
        if (GetPoint(job, p->number) == nullptr) p->flags &= ~figureflag::kFitPoint;
    if (CountFlagged(figure) < 2) return 1;
    for (bool firstPass = true;; firstPass = false) {
        if (FitFigureSimilarity(job, figure, m) != 0) return 1;
        int n = CountFlagged(figure);
        // Below five points nothing more is rejected. Two to four points at the outset report
        // residual 0 even where the fit is not exact.
        if (n < 5) {
            // Settled: a later pass also gives a root mean square.
            residual = firstPass ? 0.0 : std::sqrt(SumSquaredResiduals(job, figure, m) / n);
            return 0;
        }
        double all = 0.0, worst = -1.0;
        PointRecord* w = nullptr;
        for (PointRecord* p = figure; p != nullptr; p = p->next) {
            if (!Flagged(p)) continue;
            double r2 = SquaredResidual(job, p, m);
            all += r2;
            if (r2 > worst) {
                worst = r2;
                w = p;
            }
        }
        w->flags &= ~figureflag::kFitPoint;
        // The suspect is judged by a fit it had no part in. With rest 0.004 a d2 of 0.02 passes
        // both limits and the point stays out for the next pass; with rest 0.001 a d2 of 0.004
        // fails the second limit and the point is taken back.
        if (FitFigureSimilarity(job, figure, m) != 0) return 1;
        double rest = SumSquaredResiduals(job, figure, m);
        double d2 = SquaredResidual(job, w, m);
        if (d2 > 2.5 * rest && d2 > 0.005) continue;
        w->flags |= figureflag::kFitPoint;
        // m still holds the fit without w and must be rebuilt; all was summed under the full fit,
        // so the residual matches the m handed back.
        if (FitFigureSimilarity(job, figure, m) != 0) return 1;
        residual = std::sqrt(all / n);
        return 0;
    }
}

namespace {
bool IsJoinedParcel(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

int FitPlanFigure(ParcelRecord* parcel, PlaneTransform& m, double& residual) {
    residual = 0.0;
    CadastralJob* job = CurrentJob();
    PointRecord* first = FirstPointOfJob(job);
    if (parcel == nullptr || first == nullptr) return 1;
    if (ComputePlanFigure(job, parcel, Vec2{first->x, first->y}) != 0) return 1;
    return FitFigureToJob(MainJob() != nullptr ? MainJob() : job, parcel->pointCopies, m, residual) != 0 ? 1 : 0;
}

int ComputeErrorVectors(CadastralJob* job) {
    if (job == nullptr) return 0;
    int32_t n = 0;
    // Vectors of an earlier run would otherwise compete with the new misfits as maxima.
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n))
        p->maxShiftEast = p->maxShiftNorth = kUnset;
    for (ParcelRecord* parcel = job->parcels(); parcel != nullptr; parcel = parcel->next) {
        if (!IsJoinedParcel(parcel) || parcel->lines == nullptr) continue;
        PointRecord* start = GetPoint(job, parcel->lines->from);
        if (start == nullptr || !IsSet(start->x) || !IsSet(start->y)) continue;
        PlaneTransform m;
        double residual = 0.0;
        if (ComputePlanFigure(job, parcel, Vec2{start->x, start->y}) != 0) continue;
        if (FitFigureToJob(job, parcel->pointCopies, m, residual) != 0) continue;
        for (const LineRecord* l = parcel->lines; l != nullptr; l = l->next) {
        if (IsLinePointLine(l)) continue;
            PointRecord* q = GetPoint(job, l->to);
            // Points the fit rejected are measured too, so a bad point shows its misfit. The
            // vector runs from the fitted position to the job's point.
            PointRecord* f = FindPointCopy(parcel->pointCopies, l->to);
            if (q == nullptr || f == nullptr) continue;
            Vec2 t = ApplyTransform({f->x, f->y}, m);
            double rx = q->x - t.x, ry = q->y - t.y;
            bool unset = !IsSet(q->maxShiftEast) || !IsSet(q->maxShiftNorth);
            if (unset || std::hypot(rx, ry) > std::hypot(q->maxShiftEast, q->maxShiftNorth)) {
                q->maxShiftEast = rx;
                q->maxShiftNorth = ry;
            }
        }
    }
    return 0;
}

int AddConnectionLineToParcels(CadastralJob* job, int32_t a, int32_t b, double bearing, double distance) {
    // FitPlanFigure reads CurrentJob() instead of taking a job, so the scope has to stand before
    // the loop.
    CurrentJobScope scope(job);
    int count = 0;
    for (ParcelRecord* parcel = job ? job->parcels() : nullptr; parcel != nullptr; parcel = parcel->next) {
        if (!IsJoinedParcel(parcel)) continue;
        // A parcel that touches both points without a line between them gets one line, from the
        // end met last.
        int32_t touched = kNone;
        bool between = false;
        for (const LineRecord* l = parcel->lines; l != nullptr && !between; l = l->next) {
            if (IsLinePointLine(l)) continue;
            if ((l->from == a && l->to == b) || (l->from == b && l->to == a)) between = true;
            for (int32_t end : {l->from, l->to})
                if (end == a || end == b) touched = end;
        }
        if (between || touched == kNone) continue;
        if (!IsSet(parcel->rotation)) {
            PlaneTransform m;
            double residual = 0.0;
            if (FitPlanFigure(parcel, m, residual) == 0) {
                // The first two terms are the scale times cosine and sine of the turn: 0 and 1
                // give scale 1 and a quarter turn. A failed fit leaves the rotation unset.
                parcel->scale = std::hypot(m.t[0], m.t[1]);
                parcel->rotation = NormalizeAngle(std::atan2(m.t[1], m.t[0]));
            }
        }
        double r = IsSet(parcel->rotation) ? parcel->rotation : 0.0;
        double s = IsSet(parcel->rotation) ? parcel->scale : 1.0;
        LineRecord line;
        line.category = 3;
        line.from = touched == a ? a : b;
        line.to = touched == a ? b : a;
        // From grid to parcel frame: bearing 30 degrees with rotation 10 becomes 20 from a, or 200
        // when the line starts at b. A distance of 100.1 at scale 1.001 becomes 100.
        line.bearing = touched == a ? NormalizeAngle(bearing - r) : NormalizeAngle(bearing + kTwoPi / 2.0 - r);
        line.distance = s != 0.0 ? distance / s : distance;
        if (AppendLineCopy(parcel, line) != nullptr) ++count;
    }
    return count;
}

int ConnectJobPoints(CadastralJob* job, int32_t a, int32_t b) {
    PointRecord* pa = GetPoint(job, a);
    PointRecord* pb = GetPoint(job, b);
    if (pa == nullptr) return -1;
    // A missing b answers 0, the same as when no parcel took the line.
    if (pb == nullptr) return 0;
    const double v[2] = {pb->x - pa->x, pb->y - pa->y};
    return AddConnectionLineToParcels(job, a, b, BearingOfVector(v), std::hypot(v[0], v[1]));
}

}  // namespace cadastral
