// The script control over outside code: the input (bytes as Latin-1 text)
// is added as code, then each procedure it declares is run with arguments
// over a test object. Every outcome is success or a compile or script error
// with a description. The limits are lowered so that an input runs in well
// under the fuzzer's time-out (the control's own limits have their tests).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/script/control.h"
#include "tests/support/CalcObject.h"

namespace {

void MustExplain(const script::Control& c, HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    if (c.Error().description.empty() || c.Error().number == 0) std::abort();
}

}  // namespace

QUILLON_FUZZ_TARGET(script) {
    std::u16string code;
    code.reserve(size);
    for (std::size_t i = 0; i < size; ++i) code.push_back(data[i]);
    auto* calc = new testing_support::Calc;
    {
        script::Limits limits;
        limits.statements = 100000;
        limits.depth = 64;
        limits.stringBytes = 4u << 20;
        limits.workBytes = 256u << 20;
        script::Control c(limits);
        if (c.SetLanguage(u"VBScript") != S_OK) std::abort();
        if (c.AddObject(u"calc", calc, false) != S_OK) std::abort();
        if (c.AddObject(u"ptq", calc, true) != S_OK) std::abort();
        MustExplain(c, c.AddCode(code));
        for (LONG i = 1; i <= c.ProcedureCount() && i <= 8; ++i) {
            script::ProcedureInfo p;
            if (c.Procedure(i, &p) != S_OK) std::abort();
            std::vector<VARIANT> args(static_cast<std::size_t>(std::min<LONG>(p.numArgs, 16)));
            for (VARIANT& a : args) {
                VariantInit(&a);
                a.vt = VT_I4;
                a.lVal = 3;
            }
            VARIANT r;
            VariantInit(&r);
            MustExplain(c, c.Run(p.name, args, &r));
            VariantClear(&r);
        }
        VARIANT r;
        VariantInit(&r);
        MustExplain(c, c.Eval(code.substr(0, 200), &r));
        VariantClear(&r);
    }
    calc->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(script) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QUILLON_TEST_DATA_DIR) / "script";
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() != ".vbs") continue;
            // The probes that run to a limit take long; the short ones seed.
            const std::string stem = e.path().stem().string();
            if (stem == "endless_loop" || stem == "endless_resumed" || stem == "spread_statements" ||
                stem == "many_strings" || stem == "recursion")
                continue;
            std::ifstream f(e.path(), std::ios::binary);
            w.PutText("script", std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        }
    w.PutText("script",
              "Function F(a, b)\n  Dim x(3)\n  x(0) = calc.Add(a, b)\n  Select Case a\n  Case 3\n    F = Join(Split(\"a,b\", \",\"), x(0))\n"
              "  Case Else\n    F = CInt(2.5)\n  End Select\nEnd Function\n"
              "Sub S()\n  On Error Resume Next\n  calc.Fail\n  ptq.Item(1) = Err.Description\n  For Each e In Split(\"1 2 3\")\n"
              "    If IsNumeric(e) Then s = s & Mid(e, 1, 1) Else Exit For\n  Next\nEnd Sub\n");
}
