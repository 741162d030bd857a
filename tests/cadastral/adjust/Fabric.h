// A generated parcel fabric with true coordinates: a grid of rectangular
// lots on an arbitrary grid, each lot its own plan figure with bearings and
// distances carrying 2 mm + 5 ppm of noise, the job's coordinates the truth
// plus a small start error, and the outer corners as control.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"

namespace cadastral::test {

struct FabricOptions {
    unsigned seed = 1;
    int across = 6, deep = 4;       // lots
    double width = 20, depth = 30;  // metres
    double startError = 0.01;       // metres, standard deviation of the start coordinates
    bool noise = true;              // 2 mm + 5 ppm on the plan distances
    bool bearingNoise = true;       // and 2 mm across the line on its bearing
    bool control = true;            // the four outer corners as active control
    double rotation = 0;            // radians, added to every plan bearing
};

struct FabricPoint {
    int32_t number;
    double trueX, trueY;
};

class Fabric {
public:
    explicit Fabric(const FabricOptions& o) : o_(o), rnd_(o.seed) {}

    // Fills the job (made with ResetJobToDefaults) with points, one plan per
    // lot, the lots and the control points.
    void Build(CadastralJob* job) {
        std::normal_distribution<double> start(0.0, o_.startError);
        const int cols = o_.across + 1, rows = o_.deep + 1;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const int32_t n = Number(i, j);
                const double x = 300000.0 + i * o_.width, y = 6000000.0 + j * o_.depth;
                points_.push_back({n, x, y});
                PointRecord r;
                r.number = n;
                r.x = x + start(rnd_);
                r.y = y + start(rnd_);
                r.flags |= pointflag::kInUse;
                InsertPointInJob(job, r);
            }
        for (int j = 0; j < o_.deep; ++j)
            for (int i = 0; i < o_.across; ++i) {
                auto* plan = new PlanRecord;
                InitPlanRecord(*plan);
                plan->name = DupText(Wide("DP" + std::to_string(j * o_.across + i + 1)));
                plan->surveyDate = DupText(u"1995-06-01");
                AppendPlan(job, plan);
                auto* parcel = new ParcelRecord;
                parcel->name = DupText(Wide(std::to_string(j * o_.across + i + 1)));
                parcel->objectId = j * o_.across + i + 1;
                parcel->flags = parcelflag::kJoined;
                parcel->plan = plan;
                const int32_t c[4] = {Number(i, j), Number(i + 1, j), Number(i + 1, j + 1), Number(i, j + 1)};
                for (int k = 0; k < 4; ++k) AddLine(parcel, c[k], c[(k + 1) % 4]);
                parcel->centroidX = 300000.0 + (i + 0.5) * o_.width;
                parcel->centroidY = 6000000.0 + (j + 0.5) * o_.depth;
                AppendParcel(job, parcel);
            }
        if (o_.control)
            for (int32_t n : {Number(0, 0), Number(o_.across, 0), Number(o_.across, o_.deep), Number(0, o_.deep)})
                AddControl(job, n);
    }

    void AddControl(CadastralJob* job, int32_t n) {
        auto* c = new ControlPointRecord;
        c->number = n;
        c->x = points_[n - 1].trueX;
        c->y = points_[n - 1].trueY;
        c->flags = controlflag::kActive;
        c->name = DupText(Wide("CP" + std::to_string(n)));
        ControlPointRecord** link = reinterpret_cast<ControlPointRecord**>(&job->lists[listkind::kControlPoints]);
        while (*link != nullptr) link = &(*link)->next;
        *link = c;
    }

    int32_t Number(int i, int j) const { return j * (o_.across + 1) + i + 1; }
    const std::vector<FabricPoint>& Points() const { return points_; }

    // Root mean square distance of the free points from the truth.
    double RmsError(CadastralJob* job) const {
        double sum = 0;
        int n = 0;
        for (const FabricPoint& p : points_) {
            const PointRecord* r = GetPoint(job, p.number);
            sum += (r->x - p.trueX) * (r->x - p.trueX) + (r->y - p.trueY) * (r->y - p.trueY);
            ++n;
        }
        return std::sqrt(sum / n);
    }

    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

private:
    void AddLine(ParcelRecord* parcel, int32_t from, int32_t to) {
        const FabricPoint& a = points_[from - 1];
        const FabricPoint& b = points_[to - 1];
        const double dx = b.trueX - a.trueX, dy = b.trueY - a.trueY, d = std::hypot(dx, dy);
        double bearing = std::atan2(dx, dy) + o_.rotation, distance = d;
        if (o_.noise) {
            const double sd = 0.002 + 5e-6 * d;
            distance += std::normal_distribution<double>(0.0, sd)(rnd_);
            const double across = std::normal_distribution<double>(0.0, 0.002 / d)(rnd_);
            if (o_.bearingNoise) bearing += across;
        }
        bearing = std::fmod(bearing + 4 * M_PI, 2 * M_PI);
        LineRecord l;
        l.from = from;
        l.to = to;
        l.bearing = bearing;
        l.distance = distance;
        AppendLineCopy(parcel, l);
    }

    FabricOptions o_;
    std::mt19937_64 rnd_;
    std::vector<FabricPoint> points_;
};

}  // namespace cadastral::test
