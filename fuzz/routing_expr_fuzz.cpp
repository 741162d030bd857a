// An attribute formula as UTF-16 text over four variables: compiled and run
// with a few sets of values, zero and extreme ones included.
#include <string>
#include <vector>

#include "engine/network/weights/formula/FormulaProgram.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace netformula;

class Variables : public CFormulaVariablesI {
public:
    bool UseVariable(const std::u16string& name, int* number) override {
        for (std::size_t i = 0; i < m_used.size(); ++i)
            if (m_used[i] == name) return *number = static_cast<int>(i), true;
        for (const char16_t* k : {u"Length", u"Speed", u"Class", u"Lanes"})
            if (name == k) {
                m_used.push_back(name);
                *number = static_cast<int>(m_used.size() - 1);
                return true;
            }
        return false;
    }
    std::size_t Count() const { return m_used.size(); }

private:
    std::vector<std::u16string> m_used;
};

}  // namespace

QUILLON_FUZZ_TARGET(routing_expr) {
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    Variables vars;
    CMyUnkPtr<CFormulaProgram> program;
    if (!CompileFormula(vars, text, program)) return 0;
    if (program->VariableCount() != vars.Count()) __builtin_trap();
    for (double v : {0.0, 1.0, -2.5, 1e308, -1e-308}) {
        for (std::size_t i = 0; i < program->VariableCount(); ++i) program->Variables()[i] = v;
        double out = 0;
        program->Run(&out);
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(routing_expr) {
    const char16_t* texts[] = {u"Length / Speed * 60", u"(Length - 2.5) * (Class + Lanes) / 0", u"Length",
                               u"((Speed))*3600.125-Class-Lanes", u"Length / (Speed - Speed)"};
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> bytes;
        for (const char16_t* c = t; *c; ++c)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
        w.Put("routing_expr", bytes);
    }
}
