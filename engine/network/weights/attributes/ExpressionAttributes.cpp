/*
 * Compiles formulas into evaluators and numbers them ahead of a wrapped attribute set. Refresh
 * lets the wrapped set take the definition first, then Build compiles the text. CVariableTable
 * numbers the variables during compilation, and the accessor pairs are gathered in that same
 * order, so pair i fills cell i of the program. An evaluation fills the cells and then runs the
 * program.
 */
#include "engine/network/weights/attributes/ExpressionAttributes.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

bool CVariableTable::UseVariable(const std::u16string& name, int* number) {
    // Searched first so that a repeated variable keeps its number: a formula using C, A and then c
    // gets 0, 1 and 0.
    for (std::size_t k = 0; k < m_used.size(); ++k)
        if (WideStrCompareNoCase(m_used[k].c_str(), name.c_str()) == 0) {
            *number = static_cast<int>(k);
            return true;
        }
    for (const std::u16string& known : m_names)
        if (WideStrCompareNoCase(known.c_str(), name.c_str()) == 0) {
            // Stores the catalogue's spelling, not the formula's, as Build later asks the
            // catalogue for accessors by this name.
            m_used.push_back(known);
            *number = static_cast<int>(m_used.size() - 1);
            return true;
        }
    return false;
}

CFormulaEvaluator::CFormulaEvaluator(CMyUnkPtr<netformula::CFormulaProgram> program, std::vector<SHandlePair> pairs)
    : m_program(std::move(program)), m_pairs(std::move(pairs)) {
    // The read loops fill one cell per pair, so the counts must agree before a run. The members
    // are tested because the parameters have been moved from.
    if (!m_program || m_program->VariableCount() != m_pairs.size()) ThrowIMException(-16);
}

// Expects the cells to be filled already. The result is narrowed from double to float only here.
float CFormulaEvaluator::Run() {
    double result = 0;
    m_program->Run(&result);
    return static_cast<float>(result);
}

bool CFormulaEvaluator::GetValueEx(std::uint32_t edge, float* value, int* isNull) {
    // The memo's edge is 64 bits wide and starts at -1, so no 32-bit edge number can match it
    // before the first evaluation.
    if (m_memoEdge == edge) {
        *value = m_memoValue;
        *isNull = 0;
        return true;
    }
    double* cells = m_program->Variables();
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        float v = 0;
        int null = 0;
        if (!m_pairs[i].edge->GetValueEx(edge, &v, &null)) return false;
        // One null variable decides the result, and *value is left as it was. Cells filled so far
        // do no harm, since the next evaluation writes them again from 0.
        if (null) {
            *isNull = 1;
            return true;
        }
        cells[i] = v;
    }
    *value = Run();
    *isNull = 0;
    // Reached only after a full evaluation, so nulls and failures are read afresh next time.
    m_memoEdge = edge;
    m_memoValue = *value;
    return true;
}

// A null variable makes this answer false, as the accessors' GetValue does, where GetValueEx
// answers true with *isNull 1. It overwrites the cells but not the memo, which holds a finished
// value.
bool CFormulaEvaluator::GetValue(std::uint32_t edge, float* value) {
    double* cells = m_program->Variables();
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        float v = 0;
        if (!m_pairs[i].edge->GetValue(edge, &v)) return false;
        cells[i] = v;
    }
    *value = Run();
    return true;
}

// For the turn from edge 7 to edge 9, a variable with a turn accessor is read for (7, 9) and one
// without at edge 7. The memo is not used, as it is keyed by a single edge.
bool CFormulaEvaluator::GetTurnValueEx(std::uint32_t a, std::uint32_t b, float* value, int* isNull) {
    double* cells = m_program->Variables();
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        float v = 0;
        int null = 0;
        const bool read = m_pairs[i].turn ? m_pairs[i].turn->GetTurnValueEx(a, b, &v, &null)
                                          : m_pairs[i].edge->GetValueEx(a, &v, &null);
        if (!read) return false;
        if (null) {
            *isNull = 1;
            return true;
        }
        cells[i] = v;
    }
    *value = Run();
    *isNull = 0;
    return true;
}

void CExpressionAttributeSet::Attach(CAttributeSetI* wrapped) { m_wrapped = CVirtualRef<CAttributeSetI>(wrapped); }

std::uint32_t CExpressionAttributeSet::GetAttributeCount() {
    return GetFormulaCount() + (m_wrapped ? m_wrapped->GetAttributeCount() : 0);
}

// With two formulas, i = 5 gives 3 and i = 1 gives false. There is no upper check here: a number
// past the end is left to the wrapped set to refuse.
bool CExpressionAttributeSet::Wrapped(std::uint32_t i, std::uint32_t* n) const {
    if (i < m_formulas.size() || !m_wrapped) return false;
    *n = i - GetFormulaCount();
    return true;
}

bool CExpressionAttributeSet::FindAttribute(const char16_t* name, std::uint32_t* i) {
    // A formula's name is also known to the wrapped set, so this order makes the formula hide the
    // attribute it was defined through.
    for (std::uint32_t k = 0; k < m_formulas.size(); ++k)
        if (WideStrCompareNoCase(m_formulas[k].name.c_str(), name) == 0) {
            *i = k;
            return true;
        }
    std::uint32_t n = 0;
    if (!m_wrapped || !m_wrapped->FindAttribute(name, &n)) return false;
    *i = n + GetFormulaCount();
    return true;
}

bool CExpressionAttributeSet::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    // The referenced number is already a wrapped one, so no formula count is taken off.
    if (const SFormula* f = Formula(i)) return m_wrapped && m_wrapped->GetAttributeKind(f->referenced, kind);
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->GetAttributeKind(n, kind);
}

bool CExpressionAttributeSet::GetAttributeName(std::uint32_t i, std::u16string* name) {
    if (const SFormula* f = Formula(i)) {
        *name = f->name;
        return true;
    }
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->GetAttributeName(n, name);
}

bool CExpressionAttributeSet::GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) {
    if (const SFormula* f = Formula(i)) return m_wrapped && m_wrapped->GetAttributeUsage(f->referenced, usage);
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->GetAttributeUsage(n, usage);
}

bool CExpressionAttributeSet::GetAttributeScale(std::uint32_t i, float* scale) {
    if (const SFormula* f = Formula(i)) return m_wrapped && m_wrapped->GetAttributeScale(f->referenced, scale);
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->GetAttributeScale(n, scale);
}

bool CExpressionAttributeSet::CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) {
    if (const SFormula* f = Formula(i)) {
        if (!f->evaluator) return false;
        // Hands out the formula's one evaluator, so its holders share the memo and the variable
        // cells.
        out.Attach(f->evaluator.Object(), f->evaluator.Get());
        return true;
    }
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->CreateAccessor(n, out);
}

bool CExpressionAttributeSet::CreateTurnAccessor(std::uint32_t i, CMyUnkPtr<CTurnValueAccessorI>& out) {
    if (const SFormula* f = Formula(i)) {
        // A formula with no turn variable has no turn form, even though the evaluator could
        // compute one from edge a.
        if (!f->evaluator || !f->hasTurns) return false;
        out.Attach(f->evaluator.Object(), f->evaluator.Get());
        return true;
    }
    std::uint32_t n = 0;
    return Wrapped(i, &n) && m_wrapped->CreateTurnAccessor(n, out);
}

// Formulas add no condition of their own; only the wrapped set can refuse an element.
bool CExpressionAttributeSet::SelectElement(std::uint32_t e) { return !m_wrapped || m_wrapped->SelectElement(e); }

bool CExpressionAttributeSet::SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) {
    if (m_wrapped) return m_wrapped->SelectRange(e, first, count);
    *first = 0;
    *count = 0xFFFFFFFFu;
    return true;
}

void CExpressionAttributeSet::ReleaseElement() {
    if (m_wrapped) m_wrapped->ReleaseElement();
}

bool CExpressionAttributeSet::Refresh(SAttributeRefresh& request) {
    if (request.kind < 0 || request.kind > 3) return false;
    // Comes first because the formula needs the number of the wrapped attribute this creates.
    if (!m_wrapped || !m_wrapped->Refresh(request)) return false;
    if (request.kind != 2) return true;
    std::uint32_t referenced = 0;
    if (!m_wrapped->FindAttribute(request.name.c_str(), &referenced)) return false;
    try {
        // The result is dropped on purpose: the wrapped set has already taken the attribute, which
        // stays usable there without a formula.
        Build(request, referenced);
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer and must be released with Delete.
        e->Delete();
    }
    return true;
}

bool CExpressionAttributeSet::Build(const SAttributeRefresh& request, std::uint32_t referenced) {
    if (!request.definer) return false;
    std::vector<std::u16string> names;
    for (std::uint32_t k = 0; k < request.definer->GetCount(); ++k) {
        std::u16string name;
        if (!request.definer->GetName(k, &name)) return false;
        names.push_back(std::move(name));
    }
    CVariableTable variables(std::move(names));
    CMyUnkPtr<netformula::CFormulaProgram> program;
    if (!netformula::CompileFormula(variables, request.text, program)) return false;
    std::vector<SHandlePair> pairs;
    bool hasTurns = false;
    // Valid only after compiling, which fills the used list. A formula using B and then A gives
    // the pairs B, A, whatever the catalogue's order.
    for (const std::u16string& name : variables.GetUsed()) {
        SHandlePair pair;
        // The edge accessor is required even beside a turn one, because the per-edge reads use it
        // without a check.
        if (!request.definer->GetAccessors(name, pair.edge, pair.turn) || !pair.edge) return false;
        hasTurns = hasTurns || static_cast<bool>(pair.turn);
        pairs.push_back(std::move(pair));
    }
    SFormula f;
    f.name = request.name;
    f.referenced = referenced;
    f.hasTurns = hasTurns;
    CreateCounted<CFormulaEvaluator>(f.evaluator, std::move(program), std::move(pairs));
    // Added last, so an earlier failure leaves the list unchanged. Wrapped numbers move up by one:
    // with two formulas before, wrapped attribute 0 goes from 2 to 3.
    m_formulas.push_back(std::move(f));
    return true;
}
