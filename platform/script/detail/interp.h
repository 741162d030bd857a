// The tree-walking interpreter of the Basic dialect over VARIANT values.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/script/control.h"
#include "platform/script/detail/syntax.h"
#include "platform/script/detail/value.h"

namespace script::detail {

// A run-time error; fatal ones (the limits) are not resumed by
// On Error Resume Next.
struct Fault {
    LONG number;
    std::u16string description;
    std::u16string source;
    Pos pos{0, 0};
    bool fatal = false;
};

// The limits of one call.
inline constexpr long kMaxStatements = 1000000;
inline constexpr int kMaxDepth = 256;
inline constexpr std::size_t kMaxStringBytes = 16u << 20;
inline constexpr unsigned long long kMaxWorkBytes = 4ull << 30;
inline constexpr int kMaxArrayNesting = 32;

// One argument of a call: a value, a variable passed by reference, or
// omitted.
struct Arg {
    Value val;
    Value* ref = nullptr;
    bool missing = false;
    const Value& Get() const { return ref ? *ref : val; }
};

struct Frame {
    Frame() : id(counter.fetch_add(1, std::memory_order_relaxed) + 1) {}
    static inline std::atomic<unsigned long long> counter{0};
    const unsigned long long id;  // never reused: keys the lookup caches
    unsigned version = 1;         // grows with each declaration
    std::unordered_map<std::u16string, Value*> vars;
    std::deque<Value> own;
    std::unordered_set<std::u16string> consts;
    const Procedure* proc = nullptr;
    bool resumeNext = false;

    Value* Find(const std::u16string& folded) {
        auto it = vars.find(folded);
        return it == vars.end() ? nullptr : it->second;
    }
    Value* Declare(const std::u16string& folded) {
        if (Value* v = Find(folded)) return v;
        own.emplace_back();
        ++version;
        return vars[folded] = &own.back();
    }
};

enum class Flow { Normal, ExitDo, ExitFor, ExitProc };

class Interpreter {
public:
    explicit Interpreter(const Limits& limits);
    ~Interpreter();

    bool AddObject(const std::u16string& name, IDispatch* object, bool global);
    // Each answers false with error filled; no exception leaves them.
    bool AddCode(std::u16string_view code, ScriptError& error);
    bool Eval(std::u16string_view text, Value& result, ScriptError& error);
    bool Run(const std::u16string& name, std::span<const VARIANT> args, Value& result, ScriptError& error);

    const std::vector<const Procedure*>& Procedures() const { return order_; }

    // ---- Services of the built-ins -------------------------------------------
    [[noreturn]] void Raise(LONG number, const std::u16string& detail = {}, bool fatal = false);
    Value Coerce(const Value& v, VARTYPE vt, USHORT flags = 0);
    std::u16string ToStr(const Value& v);
    double ToDbl(const Value& v);
    LONG ToLong(const Value& v);
    bool ToBool(const Value& v);
    // A new string, counted against the limits.
    Value MakeStr(std::u16string_view s);
    // Charges bytes of string or array work to the call.
    void Work(std::size_t bytes);
    // Charges the copy of a string or array value.
    void Charge(const Value& v);
    // Element index of a one-dimensional array (error 9 outside it).
    Value ElementOf(SAFEARRAY* a, LONG index);
    // A new array of n VARIANT elements from 0, counted against the limits.
    SAFEARRAY* MakeArray(LONG count);
    LCID Locale() const { return lcid_; }
    // The longest string or array a call may hold, in bytes.
    std::size_t MaxStringBytes() const { return limits_.stringBytes; }
    // An object's default value (DISPID_VALUE); other values as they are.
    Value Deobj(Value v);

private:
    template <class F>
    bool Guarded(ScriptError& error, F body);
    void StartCall();
    void Tick();
    void CheckLive();
    [[noreturn]] void MemoryLimit();
    std::size_t LiveBytes() const;

    Frame& Top() { return *frames_.back(); }
    Value* FindVar(const std::u16string& folded);
    Value* FindVar(const Expr& name);
    const Procedure* FindProc(const std::u16string& folded) const;
    Value* NamedObject(const std::u16string& folded);
    bool GlobalMember(const std::u16string& name, IDispatch*& object, DISPID& id);

    Flow Exec(const Block& block);
    Flow ExecStmt(const Stmt& s);
    Flow ExecFor(const Stmt& s);
    Flow ExecForEach(const Stmt& s);
    Flow ExecDo(const Stmt& s);
    void ExecDim(const Stmt& s);

    Value Eval(const Expr& e);
    Value EvalName(const Expr& e);
    Value EvalMember(const Expr& e);
    Value EvalBinary(const Expr& e);
    Value Arith(Op op, const Value& a, const Value& b);
    Value CompareOp(Op op, const Value& a, const Value& b);
    int Compare(const Value& a, const Value& b, bool& null);
    std::vector<Arg> EvalArgs(const std::vector<ExprPtr>& args);
    Value* RefOf(const Expr& e);

    void Assign(const Expr& target, Value value, bool set);
    Value* AssignableVar(const Expr& target);
    void StoreChecked(Value& slot, Value value);
    Value CallProc(const Procedure& p, std::vector<Arg>& args);
    Value Index(const Value& array, std::vector<Arg>& args);
    void PutIndex(Value& array, std::vector<Arg>& args, const Value& v);

    DISPID IdOf(IDispatch* object, const std::u16string& name);
    Value Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<Arg>& args, const Value* put,
                 const std::u16string& name);

    bool IsErrObject(const Expr& e);
    Value ErrMember(const Expr& e, std::vector<Arg>& args, const Value* put);

    Limits limits_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<std::unique_ptr<Expr>> evalTrees_;
    std::unordered_map<std::u16string, const Procedure*> procs_;
    std::vector<const Procedure*> order_;
    std::unordered_map<std::u16string, Value> named_;
    std::vector<std::u16string> namedOrder_;
    std::vector<Value> globalObjects_;
    bool optionExplicit_ = false;

    Frame global_;
    std::vector<Frame*> frames_;

    // Identifier cache: holds the object so that its address is not reused.
    struct CachedId {
        Value object;
        std::u16string folded;
        DISPID id;
    };
    std::vector<CachedId> ids_;

    // Err.
    LONG errNumber_ = 0;
    std::u16string errDescription_, errSource_;

    // Budget of the current call.
    long statements_ = 0;
    int depth_ = 0;
    std::size_t created_ = 0;
    unsigned long long work_ = 0;
    const char* stackBase_ = nullptr;
    std::size_t stackBudget_ = 0;
    LCID lcid_ = 0;
    Pos at_{0, 0};

public:
    // True while a call runs: the control refuses to be entered again
    // (a host member calling back), which would restart the budget.
    bool busy = false;
};

// Built-ins: true when folded names one (args evaluated, omitted ones
// VT_ERROR DISP_E_PARAMNOTFOUND).
bool IsBuiltin(const std::u16string& folded);
Value CallBuiltin(Interpreter& in, const std::u16string& folded, const std::u16string& name, std::vector<Arg>& args);

// The text of a dialect error number.
std::u16string ErrorText(LONG number);

}  // namespace script::detail
