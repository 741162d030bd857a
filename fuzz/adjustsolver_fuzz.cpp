// The adjustment's banded solver on arbitrary equations: numbering, forming
// and factorising must end in success or a message, never out of bounds.
//   u8 points P (at most 40), u8 parcels Q (at most 6), u8 observations M
//   (at most 60); per point 1..P one u8 (bit 0 free, bit 1 left out of the
//   adjustment points); per parcel u8 first corner, u8 first observation;
//   per observation u8 from, u8 to, 5 x i16 coefficients (/64), i16 l
//   (/16), u8 w (/16).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cadastral/adjust/NormalEquations.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace cadastral::adjust;

class QuietEvents : public SolverEvents {
public:
    void Message(int32_t, std::span<const int32_t>) override { ++messages; }
    void StartProgress(int32_t, int32_t) override {}
    void ReportProgress(int32_t, int32_t) override {}
    bool StopRequested() override { return false; }
    int messages = 0;
};

float Scaled(std::uint32_t v, float scale) { return static_cast<float>(static_cast<std::int16_t>(v)) / scale; }

}  // namespace

QUILLON_FUZZ_TARGET(adjustsolver) {
    fuzz::Input in{data, size};
    const int points = static_cast<int>(in.U8() % 41);
    const int parcels = static_cast<int>(in.U8() % 7);
    const int observations = static_cast<int>(in.U8() % 61);
    std::unique_ptr<AdjustmentWorkspace> ws;
    if (CreateWorkspace(points, parcels, observations, ws) != 0) return 0;
    ws->pointCount = points;
    for (int p = 1; p <= points; ++p) {
        const std::uint32_t kind = in.U8();
        if ((kind & 2) == 0) ws->AddAdjustmentPoint(p, (kind & 1) ? 2 : 0);
    }
    for (int q = 0; q < parcels; ++q) {
        const int32_t corner = static_cast<int32_t>(in.U8());
        ws->AddOrientation(corner, static_cast<int32_t>(in.U8()));
    }
    for (int j = 0; j < observations; ++j) {
        ObservationEquation eq;
        eq.fromPoint = static_cast<int32_t>(in.U8());
        eq.toPoint = static_cast<int32_t>(in.U8());
        for (float& a : eq.coefficient) a = Scaled(in.U16(), 64.0f);
        eq.l = Scaled(in.U16(), 16.0f);
        eq.w = static_cast<float>(in.U8()) / 16.0f;
        ws->AddObservation(eq);
    }
    QuietEvents events;
    const int result = RunSolver(*ws, events);
    if (result != 0 && events.messages == 0) __builtin_trap();  // a failure always says why
    return 0;
}

// A small fabric: points 1..6 on two rows, 1 and 6 fixed, one parcel whose
// bearings and distances go round it.
QUILLON_FUZZ_SEEDS(adjustsolver) {
    std::vector<std::uint8_t> b = {6, 1, 12};
    for (int p = 1; p <= 6; ++p) b.push_back(p == 1 || p == 6 ? 0 : 1);
    b.push_back(1);
    b.push_back(1);
    const int ring[6] = {1, 2, 3, 6, 5, 4};
    auto put16 = [&](int v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    for (int k = 0; k < 6; ++k) {
        const int from = ring[k], to = ring[(k + 1) % 6];
        for (int kind = 0; kind < 2; ++kind) {
            b.push_back(static_cast<std::uint8_t>(from));
            b.push_back(static_cast<std::uint8_t>(to));
            const int c[5] = {kind ? -64 : -32, kind ? 0 : 64, kind ? 0 : -64, kind ? 64 : 32, kind ? 0 : -64};
            for (int v : c) put16(v);
            put16(16 * (k - 2));
            b.push_back(16);
        }
    }
    w.Put("adjustsolver", b);
}
