// The script control's costs, each against an anchor in the same run:
//   script_control_bench
// 1. A property get through IDispatch::Invoke of a member-table object
//    against the direct virtual call of the same object (ratio, at most 10).
// 2. A loop of 10^6 statements (333332 rounds of two statements, 999999 statements in all) in the
//    script control against python3 running the same loop through
//    script_loop.py (speed ratio, at least 0.2).
// Each figure is the best of five runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/script/control.h"
#include "platform/win32/codepage.h"
#include "tests/support/CalcObject.h"

#ifndef QUILLON_BENCH_DIR
#error "QUILLON_BENCH_DIR names this folder"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

template <class F>
double Best(F f) {
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        const auto t0 = Clock::now();
        f();
        const double s = Seconds(t0);
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    SetThreadLocale(0x0409);
    auto* calc = new testing_support::Calc;
    constexpr long kCalls = 20000000;

    // 1. Invoke against the direct call. The object pointer goes through a
    // volatile slot so that the call stays virtual.
    testing_support::DirectValue* volatile slot = calc;
    IDispatch* volatile dispatch = calc;
    long long sum = 0;
    const double direct = Best([&] {
        for (long i = 0; i < kCalls; ++i) sum += slot->Direct();
    });
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT r;
    VariantInit(&r);
    const double invoke = Best([&] {
        IDispatch* d = dispatch;
        for (long i = 0; i < kCalls; ++i) {
            d->Invoke(DISPID_VALUE, IID_NULL, 0x0409, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr);
            sum += r.lVal;
        }
    });
    std::printf("property get: Invoke %.2f ns, direct virtual call %.2f ns, ratio %.2fx (bound 10x)\n",
                invoke / kCalls * 1e9, direct / kCalls * 1e9, invoke / direct);

    // 2. The statement loop against python3.
    script::Control control;
    control.SetLanguage(u"VBScript");
    control.AddObject(u"calc", calc, false);
    const HRESULT added = control.AddCode(
        u"Function Spin()\n"
        u"    s = 0\n"
        u"    For i = 1 To 333332\n"
        u"        s = s + i\n"
        u"        t = i Mod 7\n"
        u"    Next\n"
        u"    Spin = s + t\n"
        u"End Function\n");
    if (FAILED(added)) {
        std::fprintf(stderr, "script did not compile\n");
        return 1;
    }
    bool ok = true;
    const double script = Best([&] {
        VARIANT out;
        VariantInit(&out);
        ok = ok && SUCCEEDED(control.Run(u"Spin", {}, &out));
        VariantClear(&out);
    });
    if (!ok) {
        std::fprintf(stderr, "script failed: %s\n",
                     std::string(control.Error().description.begin(), control.Error().description.end()).c_str());
        return 1;
    }
    const std::string cmd = std::string("python3 ") + QUILLON_BENCH_DIR + "/script_loop.py";
    double python = 0;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &python) != 1) python = 0;
        pclose(p);
    }
    if (python <= 0) {
        std::fprintf(stderr, "python3 gave no time\n");
        return 1;
    }
    std::printf("10^6 statements: script control %.1f ms, python3 %.1f ms, speed ratio %.2fx (bound 0.2x)\n",
                script * 1e3, python * 1e3, python / script);
    calc->Release();
    return sum == 42 ? 2 : 0;
}
