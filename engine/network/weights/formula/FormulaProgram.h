// A compiled weight formula, shared by the evaluators that run it per edge
// and turn: compiled once, immutable after, run many times.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/formula/ArithmeticProgram.h"

namespace netformula {

class CFormulaProgram {
public:
    explicit CFormulaProgram(std::unique_ptr<CFormulaCode> code) : m_code(std::move(code)) {}
    CFormulaProgram(const CFormulaProgram&) = delete;
    CFormulaProgram& operator=(const CFormulaProgram&) = delete;

    // Runs the steps in order with the values now in the variable cells;
    // out takes the result.
    bool Run(double* out) const noexcept {
        *out = RunFormula(*m_code);
        return true;
    }
    // The cells the caller fills before a run, by variable number.
    double* Variables() noexcept { return m_code->Variables(); }
    std::size_t VariableCount() const noexcept { return m_code->VariableCount(); }
    std::size_t StepCount() const noexcept { return m_code->Steps().size(); }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CFormulaProgram> m_member{this, FALSE};
    std::unique_ptr<CFormulaCode> m_code;
};

// Compiles `text` over `variables`; false (and `out` untouched) when the
// formula does not compile.
bool CompileFormula(CFormulaVariablesI& variables, std::u16string_view text, CMyUnkPtr<CFormulaProgram>& out);

}  // namespace netformula
