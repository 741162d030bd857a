// Object creation through CoCreateInstance (the class table, a server's
// ordinary factory, QueryInterface for the asked interface) against a
// direct new of the same class in the same process, 10^6 objects a round.
// Both sides call one method of each object and sum the answers; the sums
// must agree before the ratio is printed.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/Median.h"
#include "platform/com/server.h"

namespace {

constexpr IID IID_IBenchThing = {0xB0B00001, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
constexpr CLSID kBenchThing = {0xB0B00002, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};

struct IBenchThing : IUnknown {
    static constexpr const IID& iid = IID_IBenchThing;
    virtual long Value() = 0;
};

class Thing final : public com::Object<IBenchThing> {
public:
    long Value() override { return 3; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    constexpr int kObjects = 1000000;
    constexpr int kRounds = 7;
    static com::Server server(u"Bench", GUID{}, {{kBenchThing, u"Thing", [](IUnknown** out) {
                                                       *out = (new Thing)->Identity();
                                                       return S_OK;
                                                   }}});
    server.AddToClassTable();
    std::vector<double> viaTable, direct;
    long sumTable = 0, sumDirect = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < kObjects; ++i) {
            IBenchThing* p = nullptr;
            if (CoCreateInstance(kBenchThing, nullptr, CLSCTX_INPROC_SERVER, IID_IBenchThing,
                                 reinterpret_cast<void**>(&p)) != S_OK) {
                std::fprintf(stderr, "CoCreateInstance failed\n");
                return 1;
            }
            sumTable += p->Value();
            p->Release();
        }
        viaTable.push_back(Seconds(t));
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kObjects; ++i) {
            IBenchThing* p = new Thing;
            sumDirect += p->Value();
            p->Release();
        }
        direct.push_back(Seconds(t));
    }
    if (sumTable != sumDirect) {
        std::fprintf(stderr, "the sides disagree: %ld against %ld\n", sumTable, sumDirect);
        return 1;
    }
    const double a = quillon_bench::Median(viaTable), b = quillon_bench::Median(direct);
    std::printf("CoCreateInstance: %.1f ns an object\nnew:              %.1f ns an object\nratio:            %.2fx (limit 4x)\n",
                a * 1e9 / kObjects, b * 1e9 / kObjects, a / b);
    return a / b <= 4.0 ? 0 : 2;
}
