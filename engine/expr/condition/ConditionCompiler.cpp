/*
 * Turns a flat list of condition items into a tree of condition nodes by precedence climbing.
 * Compile starts CompileFrom, which walks the list, hands the tree built so far along as left and
 * calls Node to make the nodes; Node reads the item's arguments and asks the factory, which picks
 * a maker by code and field type. The recursive calls share m_next, the index of the next item to
 * consume, and m_depth, the number of open groups. A failure inside the recursion throws
 * CompileFailure, which Compile turns into false.
 */
#include "engine/expr/condition/ConditionCompiler.h"

#include "engine/core/text/Numbers.h"

namespace expr {
namespace {

struct CompileFailure {};

[[noreturn]] void Fail() { throw CompileFailure(); }

// Precedence of the logical codes; -1 for none.
LONG Precedence(LONG code) {
    switch (code) {
    case kCondAnd:
    case kCondNotAnd: return 2;
    case kCondOr:
    case kCondNotOr: return 1;
    case kCondNot: return 3;
    // Comparison codes yield 0, so the p < 1 test in CompileFrom refuses them as operators along
    // with the unknown ones at -1.
    default: return code >= 0 && code <= kCondIn && code != kCondContainWord ? 0 : -1;
    }
}

bool ReadDecimal(const WCHAR* text, LONG& out) {
    bool overflow = false;
    const LONGLONG v = WideStrToInt64(text, &overflow);
    // Takes the signed and the unsigned 32-bit range: 4294967295 passes and comes out as -1, while
    // 4294967296 is refused.
    if (overflow || v < INT32_MIN || v > static_cast<LONGLONG>(UINT32_MAX)) return false;
    out = static_cast<LONG>(static_cast<ULONG>(v));
    return true;
}

}  // namespace

bool ReadIntArg(const CConditionItem& item, LONG& out) {
    const WCHAR* text = nullptr;
    return item.GetArg(0, text) && ReadDecimal(text, out);
}

bool ReadIntArgPair(const CConditionItem& item, LONG& first, LONG& second) {
    const WCHAR* a = nullptr;
    const WCHAR* b = nullptr;
    return item.GetArg(0, a) && item.GetArg(1, b) && ReadDecimal(a, first) && ReadDecimal(b, second);
}

bool ReadTextArg(const CConditionItem& item, const WCHAR*& out) { return item.GetArg(1, out); }

bool CConditionNodeFactory::GetFieldType(LONG id, LONG& type) {
    if (!m_fields) return false;
    const LONG n = m_fields->GetCount();
    for (LONG i = 0; i < n; ++i) {
        LONG fieldId = 0;
        if (m_fields->GetId(i, fieldId) && fieldId == id) return m_fields->GetType(i, type);
    }
    return false;
}

bool CConditionNodeFactory::Create(LONG code, const WCHAR* const* values, LONG valueCount, const LONG* ids,
                                   LONG idCount, const CConditionPtr* children, LONG childCount,
                                   CConditionPtr& out) {
    if (code < 0 || code > kCondNot) return false;
    // The codes lie in ranges tested in turn: up to kCondIn comparisons without children, up to
    // kCondNotOr logical codes with two children, then the rest up to kCondNot with one.
    if (code <= kCondIn) {
        if (childCount != 0) return false;
        if (valueCount == 1) {
            LONG type = 0;
            if (idCount != 1 || !GetFieldType(ids[0], type)) return false;
            // The contain tests compare as text whatever the field's type, yet the field must
            // still be known.
            if (type == 1 || code == kCondContain || code == kCondNotContain)
                return CTextConditionMaker().Create(code, ids[0], values[0], out);
            if (type == 0) return CNumberConditionMaker().Create(code, ids[0], values[0], out);
            if (type == 2) return CDateConditionMaker().Create(code, ids[0], values[0], out);
            return false;
        }
        if (valueCount == 0) {
            LONG t1 = 0, t2 = 0;
            if (idCount != 2 || !GetFieldType(ids[0], t1) || !GetFieldType(ids[1], t2)) return false;
            if (t1 == 0 && t2 == 0) return CFieldPairNumberConditionMaker().Create(code, ids[0], ids[1], out);
            // Two fields compare as numbers only if both have type 0; other pairs, two date fields
            // included, compare as text.
            return CFieldPairTextConditionMaker().Create(code, ids[0], ids[1], out);
        }
        return false;
    }
    if (valueCount != 0 || idCount != 0) return false;
    if (code <= kCondNotOr) {
        if (childCount != 2) return false;
        return CLogicalConditionMaker().Create(code, children[0], children[1], out);
    }
    if (childCount != 1) return false;
    return CNotConditionMaker().Create(code, children[0], out);
}

bool CConditionCompiler::Compile(CConditionNodeFactory& factory, const CConditionItemListPtr& items,
                                 CConditionPtr& out) {
    // The recursion below is as deep as the list is long and as its
    // parentheses are nested: both are bounded as the parser bounds them.
    if (!items || items->GetCount() > kMaxConditionItems) return false;
    try {
        m_factory = &factory;
        m_items = items.Object();
        m_count = items->GetCount();
        m_next = 0;
        // Reset on each call, as a failure thrown inside a group leaves m_depth raised.
        m_depth = 0;
        CConditionPtr left, result;
        for (;;) {
            const LONG start = m_next;
            CompileFrom(m_next, 0, left, result);
            if (m_next >= m_count) break;
            // A closing parenthesis outside a group ends CompileFrom early; the next round then
            // goes on with the tree so far as left. A round that consumed nothing would repeat
            // forever, hence the refusal.
            if (m_next <= start) return false;
            left = result;
        }
        if (!result) return false;
        out = result;
        return true;
    } catch (...) {
        return false;
    }
}

CConditionPtr CConditionCompiler::Node(LONG code, const CConditionItem* item, const CConditionPtr& left,
                                       const CConditionPtr& right) {
    CConditionPtr node;
    bool ok;
    if (item && item->GetKind() == kItemFieldValue) {
        LONG id = 0;
        const WCHAR* value = nullptr;
        if (!ReadIntArg(*item, id) || !ReadTextArg(*item, value)) Fail();
        ok = m_factory->Create(code, &value, 1, &id, 1, nullptr, 0, node);
    } else if (item && item->GetKind() == kItemFieldField) {
        LONG ids[2];
        if (!ReadIntArgPair(*item, ids[0], ids[1])) Fail();
        ok = m_factory->Create(code, nullptr, 0, ids, 2, nullptr, 0, node);
    } else if (code == kCondNot) {
        ok = m_factory->Create(code, nullptr, 0, nullptr, 0, &left, 1, node);
    } else {
        const CConditionPtr children[2] = {left, right};
        ok = m_factory->Create(code, nullptr, 0, nullptr, 0, children, 2, node);
    }
    if (!ok || !node) Fail();
    return node;
}

// Every step goes on at a later item than its own, so the recursion is at
// most a few calls per item deep.
void CConditionCompiler::CompileFrom(LONG i, LONG minimum, const CConditionPtr& left, CConditionPtr& result) {
    if (i >= m_count) {
        if (!left) Fail();
        result = left;
        return;
    }
    CConditionItemPtr item;
    if (!m_items->GetAt(i, item)) Fail();
    const LONG code = item->GetCode();
    switch (item->GetKind()) {
    case kItemLogical: {
        if (!left) Fail();
        const LONG p = Precedence(code);
        if (p < 1 || p > 2) Fail();
        // A weaker operator ends this operand; m_next already stands on it, so the caller takes it
        // up. In A and B or C, the right side of "and" starts with minimum 2, meets "or" at 1 and
        // returns B, giving (A and B) or C.
        if (p < minimum) {
            result = left;
            return;
        }
        CConditionPtr right;
        // Equal precedence does not end the operand, so runs group to the right: A or B or C
        // becomes A or (B or C).
        CompileFrom(i + 1, p, CConditionPtr(), right);
        CConditionPtr node = Node(code, nullptr, left, right);
        CompileFrom(m_next, minimum, node, result);
        return;
    }
    case kItemFieldValue:
    case kItemFieldField: {
        if (left) Fail();
        CConditionPtr node = Node(code, item.Object(), CConditionPtr(), CConditionPtr());
        m_next = i + 1;
        CompileFrom(i + 1, minimum, node, result);
        return;
    }
    case kItemNot: {
        if (left) Fail();
        const LONG p = Precedence(kCondNot);
        if (p < minimum) {
            result = left;
            return;
        }
        CConditionPtr operand;
        // Minimum 3 is above the other logical operators, so "not" takes just the next operand:
        // not A and B becomes (not A) and B.
        CompileFrom(i + 1, p, CConditionPtr(), operand);
        CConditionPtr node = Node(kCondNot, nullptr, operand, CConditionPtr());
        CompileFrom(m_next, minimum, node, result);
        return;
    }
    case kItemParenthesis:
        if (code == 0) {
            if (++m_depth > kMaxConditionDepth) Fail();
            CConditionPtr inner;
            CompileFrom(i + 1, 0, left, inner);
            --m_depth;
            if (m_next <= i) Fail();  // a group at the end that holds nothing
            CompileFrom(m_next, minimum, inner, result);
            return;
        }
        if (code == 1) {
            result = left;
            // Only a level with minimum 0 consumes the parenthesis. In ( A and B ) the operand B
            // runs at minimum 2 and leaves m_next on it, so the group's own level, at minimum 0,
            // meets it again and steps past.
            m_next = minimum == 0 ? i + 1 : i;
            return;
        }
        Fail();
    default:
        Fail();
    }
}

}  // namespace expr
