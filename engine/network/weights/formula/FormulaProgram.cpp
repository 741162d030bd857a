/*
 * Compiles into a fresh CFormulaCode and sets out only on success, to a new program that takes
 * ownership of the code.
 */
#include "engine/network/weights/formula/FormulaProgram.h"

namespace netformula {

bool CompileFormula(CFormulaVariablesI& variables, std::u16string_view text, CMyUnkPtr<CFormulaProgram>& out) {
    auto code = std::make_unique<CFormulaCode>();
    CArithmeticProgram compiler;
    if (!compiler.Compile(variables, text, *code)) return false;
    out = CMyUnkPtr<CFormulaProgram>(new CFormulaProgram(std::move(code)));
    return true;
}

}  // namespace netformula
