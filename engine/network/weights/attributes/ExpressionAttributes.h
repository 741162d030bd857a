// Attributes defined by formulas over a level's other attributes, put in
// front of the attribute set they are defined on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/formula/FormulaProgram.h"

// The formula compiler's view of a catalogue's names: numbers in order of
// first use, names compared ignoring case.
class CVariableTable final : public netformula::CFormulaVariablesI {
public:
    explicit CVariableTable(std::vector<std::u16string> names) : m_names(std::move(names)) {}
    bool UseVariable(const std::u16string& name, int* number) override;
    // The names used, in order of first use.
    const std::vector<std::u16string>& GetUsed() const { return m_used; }

private:
    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_used;
};

// An edge and a turn accessor of one variable; the turn one may be empty.
struct SHandlePair {
    CMyUnkPtr<CValueAccessorI> edge;
    CMyUnkPtr<CTurnValueAccessorI> turn;
};

// A compiled formula evaluated per edge from its variables' accessors, with
// a memo of the last edge; its turn form evaluates per turn.
class CFormulaEvaluator final : public CValueAccessorI, public CTurnValueAccessorI {
public:
    // -16 when the program's variable count is not the number of pairs.
    CFormulaEvaluator(CMyUnkPtr<netformula::CFormulaProgram> program, std::vector<SHandlePair> pairs);

    // A null variable gives null (and leaves the memo); a failed read false.
    bool GetValueEx(std::uint32_t edge, float* value, int* isNull) override;
    // Every variable read plainly, no memo.
    bool GetValue(std::uint32_t edge, float* value) override;
    // Each variable through its turn accessor, else its edge accessor at a.
    bool GetTurnValueEx(std::uint32_t a, std::uint32_t b, float* value, int* isNull) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    float Run();

    CMyUnkMember<CFormulaEvaluator> m_member{this, FALSE};
    CMyUnkPtr<netformula::CFormulaProgram> m_program;
    std::vector<SHandlePair> m_pairs;
    std::int64_t m_memoEdge = -1;
    float m_memoValue = 0;
};

class CExpressionAttributeSet final : public CAttributeSetI {
public:
    // Keeps the wrapped set (one reference).
    void Attach(CAttributeSetI* wrapped);

    // Formula attributes first (0 to F-1), then the wrapped set's from F.
    std::uint32_t GetAttributeCount() override;
    // Formula attributes are searched first.
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override;
    // A formula attribute answers with the wrapped attribute of its name.
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t i, float* scale) override;
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t i, CMyUnkPtr<CTurnValueAccessorI>& out) override;
    bool SelectElement(std::uint32_t e) override;
    bool SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) override;
    void ReleaseElement() override;
    // Kinds 0-3 are forwarded to the wrapped set; a kind-2 attribute then
    // also becomes a formula attribute over the definer's attributes (one
    // that does not compile, or whose variables have no edge accessor, is
    // left out and the answer is still true). False for another kind, a
    // refusal of the wrapped set, or a name it then does not know.
    bool Refresh(SAttributeRefresh& request) override;

    std::uint32_t GetFormulaCount() const { return static_cast<std::uint32_t>(m_formulas.size()); }

private:
    struct SFormula {
        std::u16string name;
        std::uint32_t referenced = 0;
        CMyUnkPtr<CFormulaEvaluator> evaluator;
        bool hasTurns = false;
    };
    bool Build(const SAttributeRefresh& request, std::uint32_t referenced);
    const SFormula* Formula(std::uint32_t i) const { return i < m_formulas.size() ? &m_formulas[i] : nullptr; }
    // i made a wrapped number; false for a formula attribute or none.
    bool Wrapped(std::uint32_t i, std::uint32_t* n) const;

    CVirtualRef<CAttributeSetI> m_wrapped;
    std::vector<SFormula> m_formulas;
};
