#include "cadastral/geometry/FigureFit.h"

#include <cmath>

#include "cadastral/store/Job.h"

namespace cadastral {

namespace {

bool Flagged(const PointRecord* p) { return (p->flags & figureflag::kFitPoint) != 0; }

int CountFlagged(PointRecord* figure) {
    int n = 0;
    for (PointRecord* p = figure; p != nullptr; p = p->next) n += Flagged(p) ? 1 : 0;
    return n;
}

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
        if (FitFigureSimilarity(job, figure, m) != 0) return 1;
        double rest = SumSquaredResiduals(job, figure, m);
        double d2 = SquaredResidual(job, w, m);
        if (d2 > 2.5 * rest && d2 > 0.005) continue;
        w->flags |= figureflag::kFitPoint;
        if (FitFigureSimilarity(job, figure, m) != 0) return 1;
        residual = std::sqrt(all / n);
        return 0;
    }
}

}  // namespace cadastral
