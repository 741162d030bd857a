#include "engine/Bixx/vexlan/VxlComp.h"

#include <algorithm>

#include "engine/Bixx/vexlan/VxlText.h"

namespace {

const char16_t* const kErrorTexts[] = {
    u"No errors.",
    u"Unknown field name.",
    u"Unknown function name.",
    u"Noncorrection function.",
    u"The end of string constant expected (symbol <'>).",
    u"The end of field name expected (symbol <\">).",
    u"Can not evaluate this number.",
    u"Number constant expected.",
    u"Can not evaluate this expression.",
    u"Error in expression.",
    u"'(' expected.",
    u"',' expected.",
    u"')' expected.",
    u"Division by zero.",
    u"Type mismatch.",
    u"End of program expected.",
    u"To many enclosing.",
    u"'}' expected.",
    u"'THEN' expected.",
    u"'DO' expected.",
    u"';' expected.",
    u"Variable name expected.",
    u"Duplicate identifier.",
    u"Left value expected.",
    u"Program stopped by 'RETURN'.",
    u"Program stopped by 'BREAK'.",
    u"Program stopped by 'CONTINUE'.",
    u"'UNTIL' expected.",
    u"Array index out of range.",
    u"Error saving program.",
    u"Error loading program.",
    u"']' expected.",
    u"Error loading library.",
    u"Error saving library.",
    u"File name in ' \" ' expected.",
    u"Error compressing program or library.",
    u"'LIBRARY' expected.",
    u"'VAR' or 'PROC' expected.",
    u"Evaluation nested too deeply.",
    u"Evaluation step limit reached.",
};

}  // namespace

const char16_t* VxlErrorText(int code) {
    if (code < 0 || code >= static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0])) return u"Unknown error.";
    return kErrorTexts[code];
}

TTVxlComp::TTVxlComp() = default;

TTVxlComp::~TTVxlComp() {
    m_result.Clear();
    m_nodes.clear();
    ReleaseDeferred();
}

void TTVxlComp::GetVersion(std::u16string* out) {
    EnsureInitialized();
    *out = u"v4." + m_versionSuffix;
}

void TTVxlComp::GetErrorText(std::u16string* out) {
    EnsureInitialized();
    *out = VxlErrorText(m_error);
}

int TTVxlComp::Initialize() {
    m_symbols.clear();
    m_versionSuffix = u"0";
    m_initialized = true;
    return 0;
}

int TTVxlComp::RegisterBuiltin(int group, const char16_t* name, const char16_t* signature, TTBuiltin function) {
    for (const TTSymbol& s : m_symbols)
        if (s.level == 0 && s.visibility != TTSymbol::kHidden && vxl::EqualNoCase(s.name, name)) return kVxlDuplicate;
    TTSymbol s;
    s.visibility = group;
    s.kind = TTSymbol::kBuiltin;
    s.level = 0;
    s.name = name;
    s.function = function;
    s.signature = signature;
    s.parameterCount = static_cast<int>(s.signature.size());
    s.module = u"system";
    m_symbols.push_back(std::move(s));
    return 0;
}

int TTVxlComp::AddSymbol(const TTSymbol& symbol) {
    for (const TTSymbol& s : m_symbols)
        if (s.level == symbol.level && s.visibility != TTSymbol::kHidden && vxl::EqualNoCase(s.name, symbol.name))
            return kVxlDuplicate;
    m_symbols.push_back(symbol);
    return 0;
}

void TTVxlComp::RemoveSymbolsAbove(int level) {
    m_symbols.erase(std::remove_if(m_symbols.begin(), m_symbols.end(),
                                   [level](const TTSymbol& s) { return s.level > level; }),
                    m_symbols.end());
}

int TTVxlComp::FindSymbol(int* index, const std::u16string& name, const std::u16string& module) {
    EnsureInitialized();
    for (int i = static_cast<int>(m_symbols.size()) - 1; i >= 0; --i) {
        const TTSymbol& s = m_symbols[static_cast<std::size_t>(i)];
        if (s.visibility == TTSymbol::kHidden || !vxl::EqualNoCase(s.name, name)) continue;
        if (!vxl::EqualNoCase(s.module, module)) continue;
        *index = i;
        return 0;
    }
    return kVxlUnknownName;
}

int TTVxlComp::FindSymbol(int* index, const std::u16string& name) {
    EnsureInitialized();
    for (int i = static_cast<int>(m_symbols.size()) - 1; i >= 0; --i) {
        const TTSymbol& s = m_symbols[static_cast<std::size_t>(i)];
        if (s.visibility != TTSymbol::kHidden && vxl::EqualNoCase(s.name, name)) {
            *index = i;
            return 0;
        }
    }
    return kVxlUnknownName;
}

int TTVxlComp::GetFieldValue(const char16_t*) { return kVxlUnknownField; }

std::u16string TTVxlComp::GetLibraryFolder() { return m_libraryFolder; }

void TTVxlComp::PostMessage(const std::u16string& text) {
    if (m_messages.size() < 1000) m_messages.push_back(text);
    m_lastMessage = text;
}

int TTVxlComp::AddNode(int kind) {
    auto node = std::make_unique<TTNode>();
    node->kind = kind;
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size()) - 1;
}

void TTVxlComp::ReleaseDeferred() {
    TTResult::DeferArrayRelease(nullptr);
    std::vector<TTResult*> blocks;
    blocks.swap(m_deferred);
    for (TTResult* b : blocks) delete[] b;
}

void TTVxlComp::ClearProgram() {
    // The result may refer to a global of the program.
    m_result.Clear();
    m_nodes.clear();
    m_entry = -1;
    ReleaseDeferred();
}

// ---- evaluation ---------------------------------------------------------------

int TTVxlComp::Run() {
    EnsureInitialized();
    // The previous run's result may refer into blocks released during it.
    m_result.Clear();
    ReleaseDeferred();
    m_messages.clear();
    m_lastMessage.clear();
    if (m_entry < 0 || m_entry >= NodeCount()) return m_error = kVxlEmptyProgram;
    TTResult::DeferArrayRelease(&m_deferred);
    m_steps = 0;
    m_depth = 0;
    m_frameCells = 0;
    m_errorPosition = 0;
    int status = 0;
    try {
        for (int i = 0; i < NodeCount() && status == 0; ++i) {
            if (m_nodes[static_cast<std::size_t>(i)]->kind != 14) continue;
            status = Evaluate(i);
            if (status == kVxlReturn) status = 0;
        }
        if (status == 0) {
            m_errorPosition = 0;
            status = Evaluate(m_entry);
        }
    } catch (...) {
        AbandonRun();
        throw;
    }
    TTResult::DeferArrayRelease(nullptr);
    return m_error = status;
}

void TTVxlComp::AbandonRun() {
    TTResult::DeferArrayRelease(nullptr);
    m_result.Clear();
    for (auto& n : m_nodes) {
        n->frames.clear();
        n->arguments.reset();
        n->argumentCount = 0;
    }
    m_depth = 0;
    m_frameCells = 0;
}

namespace {

// Work a value stands for when it is copied: its cells and text.
std::uint64_t Weight(const TTResult& r) {
    if (r.GetType() == TTResult::kString) return std::char_traits<char16_t>::length(r.String()) / 16;
    if (r.GetType() != TTResult::kArray) return 0;
    std::uint64_t w = static_cast<std::uint64_t>(r.Count());
    for (std::int64_t i = 0; i < r.Count(); ++i) w += Weight(*r.Element(i));
    return w;
}

}  // namespace

int TTVxlComp::Evaluate(int index) {
    if (index < 0 || index >= NodeCount()) return kVxlBadFunction;
    TTNode& node = *m_nodes[static_cast<std::size_t>(index)];
    if (node.position != 0) m_position = node.position;
    int status;
    if (++m_steps > m_stepBudget) status = kVxlStepLimit;
    else if (m_depth >= kMaxDepth) status = kVxlRunTooDeep;
    else {
        ++m_depth;
        status = EvaluateNode(node, index);
        --m_depth;
        // Large values cost steps as they are copied from node to node.
        m_steps += Weight(m_result);
    }
    if (status != 0 && m_errorPosition == 0) m_errorPosition = node.position;
    return status;
}

int TTVxlComp::EvaluateArguments(const TTNode& node, std::unique_ptr<TTResult[]>* block) {
    const std::size_t n = node.children.size();
    std::unique_ptr<TTResult[]> cells(n != 0 ? new TTResult[n] : nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        const int status = Evaluate(node.children[i]);
        if (status != 0) return status;
        if (cells[i].Assign(m_result) != 0) return kVxlTypeMismatch;
    }
    *block = std::move(cells);
    return 0;
}

TTResult* TTVxlComp::VariableCell(const TTNode& node) {
    TTNode& owner = *m_nodes[static_cast<std::size_t>(node.value)];
    if (owner.kind == 15) return owner.constant.get();
    if (owner.frames.empty() || node.count < 0 || node.count >= owner.value) return nullptr;
    return &owner.frames.back()[static_cast<std::size_t>(node.count)];
}

int TTVxlComp::Condition(int index, bool* truth) {
    const int status = Evaluate(index);
    if (status != 0) return status;
    if (m_result.GetType() == TTResult::kNull) *truth = false;
    else if (m_result.GetType() == TTResult::kBool) *truth = m_result.Bool();
    else return kVxlTypeMismatch;
    return 0;
}

int TTVxlComp::Loop(const TTNode& node, int conditionChild, int bodyChild, bool conditionFirst, bool hasCondition,
                    bool hasBody, bool untilTrue) {
    for (;;) {
        if (conditionFirst && hasCondition) {
            bool truth = false;
            const int status = Condition(node.children[static_cast<std::size_t>(conditionChild)], &truth);
            if (status != 0) return status;
            if (!truth) return 0;
        }
        if (hasBody) {
            const int status = Evaluate(node.children[static_cast<std::size_t>(bodyChild)]);
            if (status == kVxlBreak) return 0;
            if (status != 0 && status != kVxlContinue) return status;
        }
        if (!conditionFirst && hasCondition) {
            bool truth = false;
            const int status = Condition(node.children[static_cast<std::size_t>(conditionChild)], &truth);
            if (status != 0) return status;
            if (truth == untilTrue) return 0;
        }
        if (node.kind == 11 && (node.value & 4) != 0) {
            const int status = Evaluate(node.children[2]);
            if (status != 0) return status;
        }
        // Without a condition the loop ends only by break, an error or
        // the step budget.
        if (++m_steps > m_stepBudget) return kVxlStepLimit;
    }
}

int TTVxlComp::EvaluateNode(TTNode& node, int index) {
    switch (node.kind) {
        case 1:
        case 14: {
            const int size = node.value;
            if (m_frameCells + size > kMaxFrameCells) return kVxlRunTooDeep;
            m_frameCells += size;
            node.frames.emplace_back(size > 0 ? new TTResult[static_cast<std::size_t>(size)] : nullptr);
            std::unique_ptr<TTResult[]> args = std::move(node.arguments);
            const int given = std::min(node.argumentCount, std::min(node.count, size));
            node.argumentCount = 0;
            // A call without arguments ("call" of a procedure address) gives
            // its parameters null values.
            for (int i = 0; i < node.count && i < size; ++i) {
                if (i < given) node.frames.back()[static_cast<std::size_t>(i)].Assign(args[static_cast<std::size_t>(i)]);
                else node.frames.back()[static_cast<std::size_t>(i)].SetNull();
            }
            args.reset();
            int status = Evaluate(node.children[0]);
            // The result must not refer into the frame about to be freed.
            if (size > 0 && m_result.GetType() == TTResult::kRef) {
                TTResult value;
                value.Assign(*m_result.Ref());
                m_result.Assign(value);
            }
            node.frames.pop_back();
            m_frameCells -= size;
            return status == kVxlReturn ? 0 : status;
        }
        case 2: {
            std::unique_ptr<TTResult[]> block;
            const int status = EvaluateArguments(node, &block);
            if (status != 0) return status;
            TTNode& callee = *m_nodes[static_cast<std::size_t>(node.value)];
            callee.arguments = std::move(block);
            callee.argumentCount = static_cast<int>(node.children.size());
            return Evaluate(node.value);
        }
        case 3:
        case 15:
        case 16: return m_result.Assign(*node.constant);
        case 4: return GetFieldValue(node.constant->String());
        case 5: {
            std::unique_ptr<TTResult[]> block;
            const int status = EvaluateArguments(node, &block);
            if (status != 0) return status;
            m_result.Clear();
            TTResult none;
            return m_symbols[static_cast<std::size_t>(node.value)].function(&m_result, block ? block.get() : &none, this);
        }
        case 6: {
            if (node.indexCount == 0) {
                TTResult* cell = VariableCell(node);
                if (cell == nullptr) return kVxlTypeMismatch;
                if (cell->GetType() == TTResult::kRef) cell = cell->Ref();
                return m_result.Assign(*cell) == 0 ? 0 : kVxlTypeMismatch;
            }
            // The index first; then the array as it is after it.
            const int status = Evaluate(node.children[0]);
            if (status != 0) return status;
            if (m_result.GetType() != TTResult::kInt) return kVxlTypeMismatch;
            const std::int64_t i = m_result.Int();
            TTResult* cell = VariableCell(node);
            if (cell == nullptr) return kVxlTypeMismatch;
            if (cell->GetType() == TTResult::kRef) cell = cell->Ref();
            TTResult* element = cell->Element(i);
            if (cell->GetType() != TTResult::kArray || element == nullptr) return kVxlTypeMismatch;
            TTResult value;
            if (value.Assign(*element) != 0) return kVxlTypeMismatch;
            return m_result.Assign(value);
        }
        case 10: {
            std::int64_t i = 0;
            if (node.indexCount != 0) {
                const int status = Evaluate(node.children[0]);
                if (status != 0) return status;
                if (m_result.GetType() != TTResult::kInt) return kVxlTypeMismatch;
                i = m_result.Int();
            }
            TTResult* cell = VariableCell(node);
            if (cell == nullptr) return kVxlTypeMismatch;
            if (cell->GetType() == TTResult::kRef) cell = cell->Ref();
            if (node.indexCount != 0) {
                if (cell->GetType() != TTResult::kArray || cell->Element(i) == nullptr) return kVxlTypeMismatch;
                cell = cell->Element(i);
            }
            m_result.SetRef(cell);
            return 0;
        }
        case 7:
            for (int child : node.children) {
                const int status = Evaluate(child);
                if (status != 0) return status;
            }
            return 0;
        case 8: {
            int status = Evaluate(node.children[1]);
            if (status != 0) return status;
            // A value, never a reference, is stored.
            TTResult value;
            const TTResult& source = m_result.GetType() == TTResult::kRef ? *m_result.Ref() : m_result;
            if (value.Assign(source) != 0) return kVxlTypeMismatch;
            m_result.Clear();
            status = Evaluate(node.children[0]);
            if (status != 0) return status;
            if (m_result.GetType() != TTResult::kRef) return kVxlLeftValue;
            return m_result.Ref()->Assign(value);
        }
        case 9: {
            bool truth = false;
            const int status = Condition(node.children[0], &truth);
            if (status != 0) return status;
            if (truth) return Evaluate(node.children[1]);
            return node.value == 3 ? Evaluate(node.children[2]) : 0;
        }
        case 11: {
            if ((node.value & 1) != 0) {
                const int status = Evaluate(node.children[0]);
                if (status != 0) return status;
            }
            return Loop(node, 1, 3, true, (node.value & 2) != 0, (node.value & 8) != 0, false);
        }
        case 12: return Loop(node, 0, 1, true, (node.value & 1) != 0, (node.value & 2) != 0, false);
        case 13: return Loop(node, 1, 0, false, (node.value & 2) != 0, (node.value & 1) != 0, true);
        default: (void)index; return kVxlBadFunction;
    }
}

// ---- pruning and checks --------------------------------------------------------

namespace {

// Children that evaluation follows, by kind and flags.
template <class F>
void ForEachUsedChild(const TTNode& n, F&& f) {
    switch (n.kind) {
        case 9:
            for (std::size_t i = 0; i < n.children.size() && i < static_cast<std::size_t>(n.value); ++i) f(n.children[i]);
            break;
        case 11:
            for (std::size_t i = 0; i < 4 && i < n.children.size(); ++i)
                if ((n.value & (1 << i)) != 0) f(n.children[i]);
            break;
        case 12:
        case 13:
            for (std::size_t i = 0; i < 2 && i < n.children.size(); ++i)
                if ((n.value & (1 << i)) != 0) f(n.children[i]);
            break;
        case 6:
        case 10:
            if (n.indexCount != 0 && !n.children.empty()) f(n.children[0]);
            break;
        default:
            for (int c : n.children) f(c);
    }
}

// The node that a node names besides its children, or -1.
int NamedNode(const TTNode& n) {
    switch (n.kind) {
        case 2:
        case 6:
        case 10: return n.value;
        case 16: return n.constant && n.constant->GetType() == TTResult::kInt ? static_cast<int>(n.constant->Int()) : -1;
        default: return -1;
    }
}

}  // namespace

int TTVxlComp::Prune() {
    if (m_nodes.empty()) return kVxlEmptyProgram;
    for (auto& n : m_nodes) n->mark = 0;
    const int count = NodeCount();
    std::vector<int> stack;
    for (int i = 0; i < count; ++i)
        if (m_nodes[static_cast<std::size_t>(i)]->kind == 14) stack.push_back(i);
    stack.push_back(m_entry);
    bool bad = false;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (i < 0 || i >= count) {
            bad = true;
            continue;
        }
        TTNode& n = *m_nodes[static_cast<std::size_t>(i)];
        if (n.mark != 0) continue;
        if (n.kind < 1 || n.kind > 16) {
            bad = true;
            continue;
        }
        n.mark = 1;
        ForEachUsedChild(n, [&](int c) { stack.push_back(c); });
        const int named = NamedNode(n);
        if (named >= 0 || n.kind == 2) stack.push_back(named);
    }
    if (bad) return kVxlBadFunction;
    int kept = 0;
    for (auto& n : m_nodes)
        if (n->mark != 0) n->mark = ++kept;  // new index + 1
    if (kept == 0) return kVxlEmptyProgram;
    auto renumber = [&](int i) { return m_nodes[static_cast<std::size_t>(i)]->mark - 1; };
    for (auto& n : m_nodes) {
        if (n->mark == 0) continue;
        for (int& c : n->children)
            if (c >= 0 && c < count) c = m_nodes[static_cast<std::size_t>(c)]->mark - 1;
        if (n->kind == 2 || n->kind == 6 || n->kind == 10) n->value = renumber(n->value);
        if (n->kind == 16) n->constant->SetInt(renumber(static_cast<int>(n->constant->Int())));
    }
    for (TTSymbol& s : m_symbols)
        if ((s.kind == TTSymbol::kProcedure || s.kind == TTSymbol::kGlobal || s.kind == TTSymbol::kLocal) &&
            s.node >= 0 && s.node < count)
            s.node = renumber(s.node);
    m_entry = renumber(m_entry);
    std::vector<std::unique_ptr<TTNode>> compact;
    compact.reserve(static_cast<std::size_t>(kept));
    for (auto& n : m_nodes)
        if (n->mark != 0) compact.push_back(std::move(n));
    m_nodes.swap(compact);
    return 0;
}

bool TTVxlComp::ValidateGraph(std::size_t from, bool checkEntry) const {
    const int count = NodeCount();
    auto in = [count](int i) { return i >= 0 && i < count; };
    auto kindOf = [&](int i) { return m_nodes[static_cast<std::size_t>(i)]->kind; };
    auto body = [&](int i) { return in(i) && (kindOf(i) == 1 || kindOf(i) == 14); };
    if (checkEntry && !body(m_entry)) return false;
    for (std::size_t k = from; k < m_nodes.size(); ++k) {
        const TTNode& n = *m_nodes[k];
        bool ok = true;
        ForEachUsedChild(n, [&](int c) { ok = ok && in(c); });
        if (!ok) return false;
        const std::size_t children = n.children.size();
        switch (n.kind) {
            case 1:
            case 14:
                if (children != 1 || n.value < 0 || n.value > kMaxFrame || n.count < 0 || n.count > n.value) return false;
                break;
            case 2:
                if (!body(n.value) || m_nodes[static_cast<std::size_t>(n.value)]->count != static_cast<int>(children))
                    return false;
                break;
            case 3:
                if (!n.constant) return false;
                break;
            case 4:
                if (!n.constant || n.constant->GetType() != TTResult::kString) return false;
                break;
            case 5: {
                if (n.value < 0 || n.value >= static_cast<int>(m_symbols.size())) return false;
                const TTSymbol& s = m_symbols[static_cast<std::size_t>(n.value)];
                if (s.kind != TTSymbol::kBuiltin || s.function == nullptr || s.signature.size() != children) return false;
                for (std::size_t i = 0; i < children; ++i)
                    if ((s.signature[i] == u'r') != (kindOf(n.children[i]) == 10)) return false;
                break;
            }
            case 6:
            case 10: {
                if (!in(n.value) || (n.indexCount != 0 && n.indexCount != 1) ||
                    children != static_cast<std::size_t>(n.indexCount))
                    return false;
                const TTNode& owner = *m_nodes[static_cast<std::size_t>(n.value)];
                if (owner.kind == 15) break;
                if ((owner.kind != 1 && owner.kind != 14) || n.count < 0 || n.count >= owner.value) return false;
                break;
            }
            case 7: break;
            case 8:
                if (children != 2 || kindOf(n.children[0]) != 10 || kindOf(n.children[1]) == 10) return false;
                break;
            case 9:
                if (children != 3 || (n.value != 2 && n.value != 3)) return false;
                break;
            case 11:
                if (children != 4 || n.value < 0 || n.value > 15) return false;
                break;
            case 12:
            case 13:
                if (children != 2 || n.value < 0 || n.value > 3) return false;
                break;
            case 15:
                if (!n.constant) return false;
                break;
            case 16:
                if (!n.constant || n.constant->GetType() != TTResult::kInt || !body(NamedNode(n))) return false;
                break;
            default: return false;
        }
    }
    return true;
}
