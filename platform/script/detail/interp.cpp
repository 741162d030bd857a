/*
 * Runs parsed script code over VARIANT values by walking its statement and expression trees.
 * AddCode, Eval and Run enter through Guarded, which restarts the per-call counters and turns a
 * thrown Fault into a ScriptError. Inside, Exec steps through statements, Eval computes
 * expressions, CallProc pushes a Frame for a procedure and Invoke talks to host objects. They
 * share the frame stack, the Err fields and the counters for statements, depth, created bytes and
 * work. Faults marked fatal pass through On Error Resume Next, so a script cannot outlive its
 * limits. Objects go in through AddObject before the code that names them.
 */
#include "platform/script/detail/interp.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/com/dispatch.h"
#include "platform/com/error.h"
#include "platform/win32/codepage.h"

namespace script::detail {

namespace {

std::u16string Ascii(const char* s) {
    std::u16string r;
    // The cast through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
    // 0xFFxx code unit.
    for (; *s; ++s) r.push_back(static_cast<unsigned char>(*s));
    return r;
}

std::u16string Num(long long v) { return Ascii(std::to_string(v).c_str()); }

// Types IntOf can read without a conversion. Empty belongs here as 0, so Empty + 1 takes the
// integer path in Arith.
bool Integral(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL || vt == VT_EMPTY || vt == VT_UI1; }
// Integral without VT_I4: results of two such operands try to stay 16-bit, see IntResult.
bool Small(VARTYPE vt) { return vt == VT_I2 || vt == VT_BOOL || vt == VT_EMPTY || vt == VT_UI1; }
bool Numeric(VARTYPE vt) {
    return Integral(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_I8 || vt == VT_I1 ||
           vt == VT_UI2 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT || vt == VT_UI8;
}

// Meant for values that passed Integral. True is -1, so True + True gives -2; Empty falls to the
// default and gives 0.
long long IntOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_BOOL: return v.boolVal ? -1 : 0;
        case VT_UI1: return v.bVal;
        default: return 0;
    }
}

// Picks the narrowest type that holds r, widening instead of overflowing. With small set, 32767 +
// 1 becomes the I4 32768; 2147483647 + 1 becomes a double. Without small, even 1 comes back as I4,
// so one 32-bit operand makes the result 32-bit.
Value IntResult(long long r, bool small) {
    if (small && r >= -32768 && r <= 32767) return Value::I2(static_cast<SHORT>(r));
    if (r >= -2147483648LL && r <= 2147483647LL) return Value::I4(static_cast<LONG>(r));
    return Value::R8(static_cast<double>(r));
}

// Bytes a value holds in strings and arrays; arrays walked without
// recursion.
std::size_t SizeOf(const Value& root) {
    std::size_t total = 0;
    // An explicit work list, so the depth of the arrays costs heap and not machine stack. Numbers
    // outside an array add nothing: an array of three variants, one of them "abcd", counts 3 *
    // sizeof(VARIANT) + 8 bytes.
    std::vector<const VARIANT*> todo{&root.v};
    while (!todo.empty()) {
        const VARIANT* v = todo.back();
        todo.pop_back();
        if (v->vt == VT_BSTR) {
            total += static_cast<std::size_t>(SysStringLen(v->bstrVal)) * 2;
        } else if ((v->vt & VT_ARRAY) && v->parray) {
            const SAFEARRAY* a = v->parray;
            // The slots themselves are counted here; texts and inner arrays they point to are
            // added below. Only the first dimension is read.
            total += static_cast<std::size_t>(a->rgsabound[0].cElements) * a->cbElements;
            if (v->vt == (VT_ARRAY | VT_VARIANT))
                for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i)
                    todo.push_back(static_cast<const VARIANT*>(a->pvData) + i);
            else if (v->vt == (VT_ARRAY | VT_BSTR))
                for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i)
                    total += static_cast<std::size_t>(SysStringLen(static_cast<BSTR*>(a->pvData)[i])) * 2;
        }
    }
    return total;
}

// How deep arrays nest inside v (0: not an array).
int Nesting(const VARIANT& v, int limit) {
    if (!(v.vt & VT_ARRAY) || !v.parray) return 0;
    // Stops the recursion one level past the limit. With limit 2 and arrays nested four deep, the
    // third level returns 1, the second 2 and the first 3, so the answer is at most limit + 1.
    // Callers can therefore test for "> limit" but must not take the result as the true depth.
    if (limit <= 0) return 1;
    int deepest = 0;
    if (v.vt == (VT_ARRAY | VT_VARIANT))
        for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) {
            const int d = Nesting(static_cast<const VARIANT*>(v.parray->pvData)[i], limit - 1);
            if (d > deepest) deepest = d;
            // One element this deep already settles the answer; the remaining elements need no
            // walk.
            if (deepest >= limit) break;
        }
    return deepest + 1;
}

}  // namespace

// Text for a runtime error number. Raise puts it before the detail, and Err.Raise falls back on it
// when the script gives no description.
std::u16string ErrorText(LONG number) {
    switch (number) {
        case 5: return u"Invalid procedure call or argument";
        case 6: return u"Overflow";
        case 7: return u"Out of memory";
        case 9: return u"Subscript out of range";
        case 10: return u"This array is fixed or temporarily locked";
        case 11: return u"Division by zero";
        case 13: return u"Type mismatch";
        case 28: return u"Out of stack space";
        case 35: return u"Sub or Function not defined";
        case 91: return u"Object variable not set";
        case 94: return u"Invalid use of Null";
        case 424: return u"Object required";
        case 438: return u"Object doesn't support this property or method";
        case 448: return u"Named argument not found";
        case 449: return u"Argument not optional";
        case 450: return u"Wrong number of arguments or invalid property assignment";
        case 451: return u"Object not a collection";
        case 500: return u"Variable is undefined";
        case 501: return u"Illegal assignment";
        case 1011: return u"Too many statements";
        default: return u"Unknown runtime error";
    }
}

namespace {

// A size as the limit messages give it.
std::u16string SizeText(unsigned long long bytes) {
    // Uses the largest unit that divides evenly, so no digits are lost: 1536 MiB is no whole
    // number of GiB and prints as "1536 MiB", while 2048 MiB prints as "2 GiB".
    if (bytes % (1ull << 30) == 0) return Num(static_cast<long long>(bytes >> 30)) + u" GiB";
    if (bytes % (1ull << 20) == 0) return Num(static_cast<long long>(bytes >> 20)) + u" MiB";
    return Num(static_cast<long long>(bytes)) + u" bytes";
}

// A host may tighten the limits but not loosen them: a default-built Limits is the ceiling. The
// floors keep a zero or negative request usable, for example 0 statements becomes 1 and 10 string
// bytes become 1024.
Limits Lowered(const Limits& asked) {
    const Limits most;
    Limits l;
    l.statements = std::clamp(asked.statements, 1L, most.statements);
    l.depth = std::clamp(asked.depth, 1, most.depth);
    l.stringBytes = std::clamp<std::size_t>(asked.stringBytes, 1024, most.stringBytes);
    l.workBytes = std::clamp<unsigned long long>(asked.workBytes, 1ull << 20, most.workBytes);
    return l;
}

}  // namespace

// The global frame is the bottom entry of frames_ and stays there between calls, so variables set
// by one AddCode are seen by later calls. Top() relies on the stack never being empty.
Interpreter::Interpreter(const Limits& limits) : limits_(Lowered(limits)) { frames_.push_back(&global_); }
Interpreter::~Interpreter() = default;

// ---- Entry points ---------------------------------------------------------------

template <class F>
bool Interpreter::Guarded(ScriptError& error, F body) {
    // Counters restart for each entry from the host, so the limits hold per call and not over the
    // interpreter's life.
    StartCall();
    busy = true;
    struct Idle {
        bool& busy;
        // The destructor clears the flag on the normal path and after each of the handlers below.
        ~Idle() { busy = false; }
    } idle{busy};
    // Remembered so that the stack can be cut back to the caller's height after a failure.
    const std::size_t frames = frames_.size();
    try {
        body();
        return true;
    } catch (const Fault& f) {
        error.number = f.number;
        error.description = f.description;
        error.source = f.source.empty() ? u"Runtime error" : f.source;
        error.line = f.pos.line ? f.pos.line : at_.line;
        error.column = f.pos.line ? f.pos.column : at_.column;
    } catch (const std::bad_alloc&) {
        // Running out of real memory is reported under number 7 as well, but it is no Fault: Exec
        // does not catch it, so On Error Resume Next cannot swallow it.
        error.number = 7;
        error.description = ErrorText(7);
        error.source = u"Runtime error";
    } catch (...) {
        error.number = 51;
        error.description = u"Internal error";
        error.source = u"Runtime error";
    }
    frames_.resize(frames);
    depth_ = 0;
    return false;
}

void Interpreter::StartCall() {
    statements_ = 0;
    depth_ = 0;
    created_ = 0;
    work_ = 0;
    char here;
    // The address of a local marks where this call starts on the machine stack. CallProc subtracts
    // its own local's address from it, which assumes a stack that grows downwards.
    stackBase_ = &here;
    // Half the stack this thread has left, at most 3 MiB, for the calls.
    // The stack's low end is looked up once per thread (the look-up reads
    // the process's mappings).
    thread_local const char* stackLow = [] {
        const char* low = nullptr;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) low = static_cast<const char*>(addr);
            // The attribute object must be destroyed whether or not the stack query worked. If
            // either query fails, stackLow stays null and the fixed budget applies.
            pthread_attr_destroy(&attr);
        }
        return low;
    }();
    stackBudget_ = 3u << 20;
    // With 8 MiB left, half is 4 MiB and the 3 MiB cap wins; with 1 MiB left the budget is 512
    // KiB. The other half remains for what the calls themselves do not measure, such as host
    // methods and the unwinding of a Fault.
    if (stackLow && &here > stackLow)
        stackBudget_ = std::min(stackBudget_, static_cast<std::size_t>(&here - stackLow) / 2);
    // Read once per call, so that all conversions and name look-ups of the call use the same
    // locale.
    lcid_ = GetThreadLocale();
    at_ = {0, 0};
}

// Makes a host object known by name. Returns false, changing nothing, for a null object or a name
// already held by an object, a procedure or a global variable. With global set, the object's
// members can also be used without naming it, through GlobalMember.
bool Interpreter::AddObject(const std::u16string& name, IDispatch* object, bool global) {
    const std::u16string f = Fold(name);
    if (!object || named_.count(f) || procs_.count(f) || global_.Find(f)) return false;
    named_.emplace(f, Value::Object(object));
    namedOrder_.push_back(f);
    if (global) globalObjects_.push_back(Value::Object(object));
    return true;
}

namespace {

// Copies a parse failure into the host's error record, including the text of the offending line.
void Reported(const CompileError& ce, ScriptError& error) {
    error.number = 1002;
    error.description = ce.description;
    error.source = u"Compilation error";
    error.line = ce.pos.line;
    error.column = ce.pos.column;
    error.text = ce.lineText;
}

}  // namespace

bool Interpreter::AddCode(std::u16string_view code, ScriptError& error) {
    auto m = std::make_unique<Module>();
    CompileError ce;
    if (!ParseModule(code, *m, ce)) {
        Reported(ce, error);
        return false;
    }
    // All names are checked before the first one is registered, so a module with a clash leaves
    // procs_ untouched. A name must differ from known procedures, host objects and built-ins.
    for (std::size_t i = 0; i < m->procedures.size(); ++i) {
        const Procedure& p = *m->procedures[i];
        bool clash = procs_.count(p.folded) || named_.count(p.folded) || IsBuiltin(p.folded);
        // Procedures of this same module are not in procs_ yet, so duplicates among them are
        // looked for separately.
        for (std::size_t j = 0; j < i && !clash; ++j) clash = m->procedures[j]->folded == p.folded;
        if (clash) {
            error.number = 1041;
            error.description = u"Name redefined: '" + p.name + u"' (line " + Num(p.pos.line) + u", column " +
                                Num(p.pos.column) + u")";
            error.source = u"Compilation error";
            error.line = p.pos.line;
            error.column = p.pos.column;
            return false;
        }
    }
    for (const auto& p : m->procedures) {
        procs_[p->folded] = p.get();
        order_.push_back(p.get());
    }
    // Sticky: once a module asks for explicit declarations, code added before and after it runs
    // under the same rule.
    optionExplicit_ = optionExplicit_ || m->optionExplicit;
    const Module* added = m.get();
    // procs_ and order_ hold plain pointers into the module, so it must be kept for as long as
    // they are. It is stored before its top-level code runs; if that code fails, its procedures
    // stay registered and callable.
    modules_.push_back(std::move(m));
    return Guarded(error, [&] { Exec(added->code); });
}

bool Interpreter::Eval(std::u16string_view text, Value& result, ScriptError& error) {
    ExprPtr tree;
    CompileError ce;
    if (!ParseExpression(text, tree, ce)) {
        Reported(ce, error);
        return false;
    }
    const Expr* e = tree.get();
    return Guarded(error, [&] {
        // No statement surrounds a bare expression, so the position that Guarded falls back on is
        // set by hand.
        at_ = e->pos;
        result = Eval(*e);
    });
}

bool Interpreter::Run(const std::u16string& name, std::span<const VARIANT> args, Value& result, ScriptError& error) {
    return Guarded(error, [&] {
        // The search for the procedure and the copying of arguments happen inside Guarded, so a
        // bad name or argument reaches the host as an ordinary ScriptError.
        const Procedure* p = FindProc(Fold(name));
        if (!p) Raise(35, u"'" + name + u"'");
        std::vector<Arg> a(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (FAILED(VariantCopy(&a[i].val.v, &args[i]))) Raise(13);
            // By-reference host arguments are refused with a type mismatch. The copies live in
            // Arg::val with no ref set, so changes a procedure makes to its parameters do not
            // reach the host's array.
            if (a[i].val.vt() & VT_BYREF) Raise(13);
        }
        result = CallProc(*p, a);
    });
}

// ---- Limits ---------------------------------------------------------------------

void Interpreter::Raise(LONG number, const std::u16string& detail, bool fatal) {
    std::u16string d = ErrorText(number);
    if (!detail.empty()) d += u": " + detail;
    // Position {0, 0} means "not known yet"; the nearest Exec on the way up fills it in.
    throw Fault{number, d, {}, {0, 0}, fatal};
}

void Interpreter::Tick() {
    // Counts before comparing: with a limit of 1000 the 1000th statement still runs and the 1001st
    // raises. Loops also tick once per pass, so an empty loop body ends too.
    if (++statements_ > limits_.statements)
        throw Fault{kErrTooManyStatements,
                    u"Script limit: more than " + Num(limits_.statements) + u" statements in one call", {}, {0, 0}, true};
}

void Interpreter::Work(std::size_t bytes) {
    // A running sum that never goes down within a call. It bounds the time spent copying, where
    // stringBytes bounds what is held at one moment: building a 1 MiB text 100 times costs 100 MiB
    // of work even if each copy is dropped.
    work_ += bytes;
    if (work_ > limits_.workBytes)
        throw Fault{kErrOutOfMemory,
                    u"Script limit: more than " + SizeText(limits_.workBytes) + u" of string and array work in one call",
                    {}, {0, 0}, true};
}

void Interpreter::MemoryLimit() {
    throw Fault{kErrOutOfMemory, u"Script limit: more than " + SizeText(limits_.stringBytes) + u" of strings and arrays",
                {}, {0, 0}, true};
}

std::size_t Interpreter::LiveBytes() const {
    std::size_t total = 0;
    // Sums the values the active frames own, globals included. By-reference parameters live in
    // vars as pointers to another frame's slot and are therefore not counted twice. Temporaries of
    // a running expression are not seen.
    for (const Frame* f : frames_)
        for (const Value& v : f->own) total += SizeOf(v);
    return total;
}

void Interpreter::CheckLive() {
    if (LiveBytes() > limits_.stringBytes) MemoryLimit();
}

// Copying an array costs a call per element: its work counts four times
// its bytes.
constexpr std::size_t kArrayWorkFactor = 4;

void Interpreter::Charge(const Value& v) {
    // Called where a stored value is about to be copied. Numbers, dates and objects copy at a
    // fixed cost and are left free.
    if (v.vt() == VT_BSTR) Work(SizeOf(v));
    else if (v.IsArray()) Work(SizeOf(v) * kArrayWorkFactor);
}

Value Interpreter::MakeStr(std::u16string_view s) {
    const std::size_t bytes = s.size() * 2;
    // A text too large by itself fails at once, before any memory is taken for it.
    if (bytes > limits_.stringBytes) MemoryLimit();
    Work(bytes);
    created_ += bytes;
    // Walking all variables for every new text would be slow. The walk is done only after as many
    // bytes as the limit have been created since the last one, because less than that cannot by
    // itself fill the limit.
    if (created_ > limits_.stringBytes) {
        created_ = 0;
        CheckLive();
    }
    return Value::Str(s);
}

SAFEARRAY* Interpreter::MakeArray(LONG count) {
    // A count of 0 is valid and gives an empty array; the bound check in ExecDim lets an upper
    // bound of -1 through for this. The product is taken in size_t, so large counts do not wrap in
    // LONG arithmetic.
    if (count < 0) Raise(9);
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(VARIANT);
    if (bytes > limits_.stringBytes) MemoryLimit();
    Work(bytes);
    created_ += bytes;
    if (created_ > limits_.stringBytes) {
        created_ = 0;
        CheckLive();
    }
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!a) throw std::bad_alloc();
    return a;
}

// ---- Conversions ----------------------------------------------------------------

Value Interpreter::Deobj(Value v) {
    // Replaces an object by its default value; other values pass unchanged. Only one step is
    // taken, so a default value that is itself an object is returned as such.
    if (v.vt() != VT_DISPATCH) return v;
    if (!v.v.pdispVal) Raise(91);
    std::vector<Arg> none;
    return Invoke(v.v.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, nullptr, u"default value");
}

Value Interpreter::Coerce(const Value& in, VARTYPE vt, USHORT flags) {
    // The matching type returns early. Past this point Null raises 94 and an array raises 13,
    // which is why ToBool looks for Null before it calls here.
    if (in.vt() == vt) return in;
    const Value v = in.vt() == VT_DISPATCH ? Deobj(in) : in;
    if (v.vt() == VT_NULL) Raise(94);
    if (v.IsArray()) Raise(13);
    Value out;
    const HRESULT hr = VariantChangeTypeEx(&out.v, &v.v, lcid_, flags, vt);
    if (hr == DISP_E_OVERFLOW) Raise(6);
    if (FAILED(hr)) Raise(13);
    // A conversion to text makes new bytes and is charged like MakeStr, except that the walk over
    // live values is left to the next MakeStr, MakeArray or StoreChecked.
    if (out.vt() == VT_BSTR) {
        const std::size_t bytes = out.Text().size() * 2;
        if (bytes > limits_.stringBytes) MemoryLimit();
        Work(bytes);
        created_ += bytes;
    }
    return out;
}

std::u16string Interpreter::ToStr(const Value& v) {
    if (v.vt() == VT_BSTR) {
        Work(v.Text().size() * 2);
        return std::u16string(v.Text());
    }
    // The flag makes a Boolean read "True" or "False" instead of its number.
    return std::u16string(Coerce(v, VT_BSTR, VARIANT_ALPHABOOL).Text());
}

double Interpreter::ToDbl(const Value& v) {
    if (v.vt() == VT_R8) return v.v.dblVal;
    // Shortcut around the locale-aware conversion for the types met most in loops and arithmetic.
    if (Integral(v.vt())) return static_cast<double>(IntOf(v.v));
    return Coerce(v, VT_R8).v.dblVal;
}

LONG Interpreter::ToLong(const Value& v) {
    if (Integral(v.vt())) return static_cast<LONG>(IntOf(v.v));
    return Coerce(v, VT_I4).v.lVal;
}

bool Interpreter::ToBool(const Value& v) {
    if (v.vt() == VT_BOOL) return v.v.boolVal != 0;
    // Null counts as false: an If on a comparison with Null goes on to its Else part.
    if (v.vt() == VT_NULL) return false;
    return Coerce(v, VT_BOOL).v.boolVal != 0;
}

// ---- Names ------------------------------------------------------------------------

Value* Interpreter::FindVar(const std::u16string& folded) {
    // The running frame comes first, then the globals. Frames in between are not searched, so a
    // procedure does not see its caller's locals.
    if (Value* v = Top().Find(folded)) return v;
    if (&Top() != &global_) return global_.Find(folded);
    return nullptr;
}

Value* Interpreter::FindVar(const Expr& e) {
    Frame& top = Top();
    // The expression node remembers the slot it found last. It may be reused only for the same
    // frame, with the version counters of that frame and of the global one unchanged; a new call
    // of the same procedure must look again.
    if (e.cacheFrame == top.id && e.cacheVersion == top.version + global_.version) return e.cacheSlot;
    Value* v = FindVar(e.folded);
    // A miss is not remembered, so a name that gets declared later is found at its next use.
    if (v) {
        e.cacheFrame = top.id;
        e.cacheVersion = top.version + global_.version;
        e.cacheSlot = v;
    }
    return v;
}

const Procedure* Interpreter::FindProc(const std::u16string& folded) const {
    auto it = procs_.find(folded);
    return it == procs_.end() ? nullptr : it->second;
}

Value* Interpreter::NamedObject(const std::u16string& folded) {
    auto it = named_.find(folded);
    return it == named_.end() ? nullptr : &it->second;
}

bool Interpreter::GlobalMember(const std::u16string& name, IDispatch*& object, DISPID& id) {
    // Objects are asked in the order they were added and the first that knows the name wins. A
    // throwing object counts as not knowing it.
    for (Value& o : globalObjects_) {
        LPOLESTR n = const_cast<LPOLESTR>(name.c_str());
        DISPID d = DISPID_UNKNOWN;
        HRESULT hr;
        try {
            hr = o.v.pdispVal->GetIDsOfNames(IID_NULL, &n, 1, lcid_, &d);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        if (SUCCEEDED(hr)) {
            object = o.v.pdispVal;
            id = d;
            return true;
        }
    }
    return false;
}

DISPID Interpreter::IdOf(IDispatch* object, const std::u16string& name) {
    const std::u16string folded = Fold(name);
    // Ids are remembered per object and folded name, which spares a GetIDsOfNames call for each
    // pass of a loop that uses a member.
    for (const CachedId& c : ids_)
        if (c.object.v.pdispVal == object && c.folded == folded) return c.id;
    LPOLESTR n = const_cast<LPOLESTR>(name.c_str());
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr;
    try {
        hr = object->GetIDsOfNames(IID_NULL, &n, 1, lcid_, &id);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) Raise(438, u"'" + name + u"'");
    // The list is searched from front to back, so it is kept short; emptying it merely costs new
    // look-ups.
    if (ids_.size() >= 64) ids_.clear();
    ids_.push_back({Value::Object(object), folded, id});
    return id;
}

Value Interpreter::Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<Arg>& args, const Value* put,
                          const std::u16string& name) {
    // Builds the argument array, makes the call and translates the outcome. A property put travels
    // as one extra argument: for o.P(1, 2) = 3 the array is {3, 2, 1}, with 3 marked as the single
    // named argument DISPID_PROPERTYPUT.
    const std::size_t n = args.size() + (put ? 1 : 0);
    std::vector<VARIANT> rg(n);
    // Arguments right to left; the put value first. Shallow views: the
    // callee does not own by-value arguments.
    std::size_t k = 0;
    if (put) rg[k++] = put->v;
    for (std::size_t i = args.size(); i-- > 0;) {
        VARIANT& slot = rg[k++];
        VariantInit(&slot);
        // An argument left out is passed as VT_ERROR with DISP_E_PARAMNOTFOUND, the Automation
        // convention for "use your default".
        if (args[i].missing) {
            slot.vt = VT_ERROR;
            slot.scode = DISP_E_PARAMNOTFOUND;
        } else if (args[i].ref) {
            // Points at the variable itself, so the object can write a result back into the
            // script's variable.
            slot.vt = VT_BYREF | VT_VARIANT;
            slot.pvarVal = &args[i].ref->v;
        } else {
            slot = args[i].val.v;
        }
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp = {rg.data(), put ? &named : nullptr, static_cast<UINT>(n), put ? 1u : 0u};
    EXCEPINFO ei;
    std::memset(&ei, 0, sizeof ei);
    UINT argErr = 0;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr;
    try {
        // A put has no result, hence the null pointer. Exceptions from the object are turned into
        // a failure code, so they take the same path as an HRESULT.
        hr = object->Invoke(id, IID_NULL, lcid_, flags, &dp, put ? nullptr : &result, &ei, &argErr);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        if (hr == DISP_E_EXCEPTION) {
            // The object may have postponed filling in the texts; they must be completed before
            // they are read, and copied into the Fault before the record is cleared.
            if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
            Fault f{ei.scode ? ei.scode : ScriptHresult(ei.wCode),
                    ei.bstrDescription ? std::u16string(ei.bstrDescription, SysStringLen(ei.bstrDescription)) : u"",
                    ei.bstrSource ? std::u16string(ei.bstrSource, SysStringLen(ei.bstrSource)) : u"",
                    {0, 0},
                    false};
            com::ClearExcepInfo(&ei);
            if (f.description.empty()) f.description = _com_error(f.number).ErrorMessage();
            throw f;
        }
        com::ClearExcepInfo(&ei);
        const std::u16string what = u"'" + name + u"'";
        if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) Raise(438, what);
        if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) Raise(450, what);
        if (hr == DISP_E_TYPEMISMATCH) Raise(13, what);
        if (hr == DISP_E_OVERFLOW) Raise(6, what);
        if (hr == DISP_E_PARAMNOTFOUND) Raise(448, what);
        // Codes without a matching script error keep their HRESULT as the error number. Like the
        // others raised here this is not fatal, so the script can handle it with On Error Resume
        // Next.
        throw Fault{hr, std::u16string(_com_error(hr).ErrorMessage()) + u": " + what, {}, {0, 0}, false};
    }
    Value r = Value::Adopt(result);
    // A result that refers to memory of the callee is converted to the plain type, since that
    // memory need not outlive the call.
    if (r.vt() & VT_BYREF) {
        Value c;
        if (FAILED(VariantChangeType(&c.v, &r.v, 0, static_cast<VARTYPE>(r.vt() & ~VT_BYREF)))) Raise(13, u"'" + name + u"'");
        r = std::move(c);
    }
    const std::size_t bytes = SizeOf(r);
    if (bytes) {
        if (r.vt() == VT_BSTR && bytes > limits_.stringBytes) MemoryLimit();
        // Results of objects come from outside MakeArray and StoreChecked, so their nesting and
        // size are checked on arrival.
        if (Nesting(r.v, kMaxArrayNesting) > kMaxArrayNesting) Raise(13, u"arrays nested too deep", true);
        Work(bytes);
        created_ += bytes;
    }
    return r;
}

// ---- Statements -------------------------------------------------------------------

Flow Interpreter::Exec(const Block& block) {
    for (const auto& s : block) {
        Flow f;
        try {
            // Noted before the statement runs, so that an error without a position of its own can
            // still be placed.
            at_ = s->pos;
            f = ExecStmt(*s);
        } catch (Fault& e) {
            // The innermost statement sets the position and the outer blocks leave it alone: an
            // error inside an If body is reported there and not at the If.
            if (!e.pos.line) e.pos = s->pos;
            // CallProc has already popped the frames of failed calls, so Top() is the frame that
            // runs this block and its own On Error setting decides. An error in a procedure
            // without a handler thus skips the caller's whole calling statement; one in a loop
            // body resumes with the next statement of that body.
            if (e.fatal || !Top().resumeNext) throw;
            errNumber_ = e.number;
            errDescription_ = e.description;
            errSource_ = e.source.empty() ? u"Runtime error" : e.source;
            continue;
        }
        // Exit statements travel up as a Flow value, ending each block until a matching loop or
        // CallProc takes it.
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

void Interpreter::ExecDim(const Stmt& s) {
    for (const DimItem& item : s.items) {
        if (NamedObject(item.folded) || FindProc(item.folded)) Raise(501, u"'" + item.name + u"'");
        Value* slot = Top().Find(item.folded);
        if (s.kind == StmtKind::Const) {
            if (Top().consts.count(item.folded)) Raise(501, u"'" + item.name + u"'");
            // Evaluated before the name is declared, so a failing initializer leaves no constant
            // behind.
            Value v = Eval(*item.init);
            slot = Top().Declare(item.folded);
            StoreChecked(*slot, std::move(v));
            Top().consts.insert(item.folded);
            continue;
        }
        if (s.kind == StmtKind::Dim) {
            if (slot) continue;  // declared already: keeps its value
            slot = Top().Declare(item.folded);
            if (!item.array) continue;
            LONG count = 0;
            if (item.bound) {
                const LONG ub = ToLong(Eval(*item.bound));
                // Bounds are upper bounds with arrays starting at 0: Dim a(5) has 6 elements, an
                // upper bound of -1 gives none, and less raises 9. Without a bound the count stays
                // 0.
                if (ub < -1) Raise(9);
                count = ub + 1;
            }
            Value a;
            a.v.vt = VT_ARRAY | VT_VARIANT;
            a.v.parray = MakeArray(count);
            *slot = std::move(a);
            continue;
        }
        // ReDim.
        if (!slot) slot = FindVar(item.folded);
        if (!slot) {
            if (optionExplicit_) Raise(500, u"'" + item.name + u"'");
            slot = Top().Declare(item.folded);
        }
        if (Top().consts.count(item.folded)) Raise(501, u"'" + item.name + u"'");
        const LONG ub = ToLong(Eval(*item.bound));
        if (ub < -1) Raise(9);
        Value a;
        a.v.vt = VT_ARRAY | VT_VARIANT;
        // The new array is made in full first; if that raises, the old one is still in place.
        a.v.parray = MakeArray(ub + 1);
        if (s.preserve && slot->vt() == (VT_ARRAY | VT_VARIANT) && slot->v.parray) {
            SAFEARRAY* old = slot->v.parray;
            // For an array of 5 elements and ReDim Preserve a(2), keep is min(5, 3) = 3. Elements
            // beyond that go away with the old array.
            const ULONG keep = std::min<ULONG>(old->rgsabound[0].cElements, static_cast<ULONG>(ub + 1));
            for (ULONG i = 0; i < keep; ++i) {
                VARIANT& from = static_cast<VARIANT*>(old->pvData)[i];
                VARIANT& to = static_cast<VARIANT*>(a.v.parray->pvData)[i];
                to = from;  // moved, not copied
                // Both arrays would otherwise own the same text or object and release it twice.
                VariantInit(&from);
            }
        } else if (s.preserve && slot->vt() != VT_EMPTY && !slot->IsArray()) {
            Raise(13, u"'" + item.name + u"'");
        }
        *slot = std::move(a);
    }
}

Flow Interpreter::ExecStmt(const Stmt& s) {
    Tick();
    switch (s.kind) {
        // The value is evaluated before the target's arguments, an order scripts can notice when
        // both call procedures.
        case StmtKind::Assign: Assign(*s.target, Eval(*s.value), false); return Flow::Normal;
        case StmtKind::Set: Assign(*s.target, Eval(*s.value), true); return Flow::Normal;
        case StmtKind::Call: {
            const Expr& t = *s.target;
            if (t.kind == ExprKind::Name && !t.hasArgs) {
                // A bare name as a statement: a procedure, built-in or member.
                if (FindVar(t.folded) && !FindProc(t.folded)) Raise(13, u"'" + t.name + u"'");
            }
            (void)Eval(t);
            return Flow::Normal;
        }
        case StmtKind::Dim:
        case StmtKind::ReDim:
        case StmtKind::Const: ExecDim(s); return Flow::Normal;
        case StmtKind::If:
            for (std::size_t i = 0; i < s.conditions.size(); ++i)
                if (ToBool(Eval(*s.conditions[i]))) return Exec(s.blocks[i]);
            if (s.hasElse) return Exec(s.blocks.back());
            return Flow::Normal;
        case StmtKind::Select: {
            // The subject is evaluated once, however many cases there are. A comparison with Null
            // yields Null, not a Boolean, and so never matches.
            const Value subject = Eval(*s.value);
            for (std::size_t i = 0; i < s.cases.size(); ++i)
                for (const auto& c : s.cases[i]) {
                    const Value r = CompareOp(Op::Eq, subject, Eval(*c));
                    if (r.vt() == VT_BOOL && r.v.boolVal) return Exec(s.blocks[i]);
                }
            if (s.hasElse) return Exec(s.blocks.back());
            return Flow::Normal;
        }
        case StmtKind::For: return ExecFor(s);
        case StmtKind::ForEach: return ExecForEach(s);
        case StmtKind::Do: return ExecDo(s);
        case StmtKind::Exit:
            return s.exit == ExitKind::Do ? Flow::ExitDo : s.exit == ExitKind::For ? Flow::ExitFor : Flow::ExitProc;
        case StmtKind::OnErrorResume:
            // The setting belongs to the running frame, while the Err fields are shared by the
            // whole interpreter. Both forms of On Error clear those fields.
            Top().resumeNext = true;
            errNumber_ = 0;
            errDescription_.clear();
            errSource_.clear();
            return Flow::Normal;
        case StmtKind::OnErrorGoto0:
            Top().resumeNext = false;
            errNumber_ = 0;
            errDescription_.clear();
            errSource_.clear();
            return Flow::Normal;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecFor(const Stmt& s) {
    Value* var = AssignableVar(*s.target);
    // Start, limit and step are evaluated once; changes the body makes to variables used in them
    // do not alter the loop.
    const Value start = Deobj(Eval(*s.value));
    const Value limit = Deobj(Eval(*s.limit));
    const Value step = s.step ? Deobj(Eval(*s.step)) : Value::I2(1);
    // Whole numbers are counted in 64 bits, which keeps the variable an integer and makes the step
    // past a 16-bit or 32-bit edge visible instead of wrapping.
    if (Integral(start.vt()) && Integral(limit.vt()) && Integral(step.vt())) {
        const bool small = Small(start.vt()) && Small(limit.vt()) && Small(step.vt());
        long long i = IntOf(start.v);
        const long long to = IntOf(limit.v), by = IntOf(step.v);
        for (;;) {
            // Tested before the first pass, so For 5 To 1 runs no pass. With step -3 from 10 to 1
            // the passes see 10, 7, 4 and 1, then -2 ends the loop. A step of 0 tests like a
            // positive one and runs until Exit For or the statement limit.
            if (by >= 0 ? i > to : i < to) return Flow::Normal;
            *var = IntResult(i, small);
            Tick();
            const Flow f = Exec(s.body);
            if (f == Flow::ExitFor) return Flow::Normal;
            if (f != Flow::Normal) return f;
            // Continues from the variable and not from a private counter, so the body can move the
            // loop: setting it to 5 with step 1 makes the next pass 6. A fraction left there is
            // cut, 2.7 continuing as 3.
            i = (Integral(var->vt()) ? IntOf(var->v) : static_cast<long long>(ToDbl(*var))) + by;
            if (i > 2147483647LL || i < -2147483648LL) Raise(6);
        }
    }
    double i = ToDbl(start);
    const double to = ToDbl(limit), by = ToDbl(step);
    for (;;) {
        // Both comparisons are false for NaN, so without this test such a loop would not end by
        // itself.
        if (std::isnan(i) || (by >= 0 ? i > to : i < to)) return Flow::Normal;
        *var = Value::R8(i);
        Tick();
        const Flow f = Exec(s.body);
        if (f == Flow::ExitFor) return Flow::Normal;
        if (f != Flow::Normal) return f;
        i = ToDbl(*var) + by;
    }
}

Flow Interpreter::ExecForEach(const Stmt& s) {
    Value* var = AssignableVar(*s.target);
    const Value coll = Eval(*s.value);
    // Only arrays can be walked. An array value without storage counts as empty and gives no
    // passes.
    if (!coll.IsArray()) Raise(451);
    if (!coll.v.parray) return Flow::Normal;
    SAFEARRAY* a = coll.v.parray;
    LONG lb = 0;
    SafeArrayGetLBound(a, 1, &lb);
    for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i) {
        // The loop variable receives a copy, charged as work, so assigning to it in the body
        // leaves the array as it is.
        Value e = ElementOf(a, lb + static_cast<LONG>(i));
        Charge(e);
        *var = std::move(e);
        Tick();
        const Flow f = Exec(s.body);
        if (f == Flow::ExitFor) return Flow::Normal;
        // Exit Do and Exit Sub or Function are not for this loop and are handed on to the code
        // around it.
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecDo(const Stmt& s) {
    auto holds = [&] {
        const bool c = ToBool(Eval(*s.value));
        return s.test == LoopTest::While ? c : !c;
    };
    for (;;) {
        // Covers the five forms: no test, While or Until before the body, While or Until after it.
        // With the test after, the body runs at least once. Without one, Exit or a limit ends the
        // loop.
        if (s.test != LoopTest::None && !s.testAfter && !holds()) return Flow::Normal;
        Tick();
        const Flow f = Exec(s.body);
        if (f == Flow::ExitDo) return Flow::Normal;
        if (f != Flow::Normal) return f;
        if (s.test != LoopTest::None && s.testAfter && !holds()) return Flow::Normal;
    }
}

// ---- Assignment -------------------------------------------------------------------

Value* Interpreter::AssignableVar(const Expr& t) {
    // Variables never share a name with objects or procedures other than
    // the running function: a variable found needs only the constant check.
    if (Value* v = FindVar(t)) {
        // A global constant blocks the assignment only when no local variable of that name hides
        // it.
        if ((Top().consts.empty() || !Top().consts.count(t.folded)) &&
            (global_.consts.empty() || Top().Find(t.folded) || !global_.consts.count(t.folded)))
            return v;
    }
    if (NamedObject(t.folded) || Top().consts.count(t.folded) || (&Top() != &global_ && !Top().Find(t.folded) && global_.consts.count(t.folded)))
        Raise(501, u"'" + t.name + u"'");
    if (Value* v = FindVar(t.folded)) return v;
    // Within a procedure its own name may be assigned, which is how a function sets its result;
    // other procedure names raise 501.
    if (const Procedure* p = FindProc(t.folded); p && (!Top().proc || Top().proc != p)) Raise(501, u"'" + t.name + u"'");
    if (IsBuiltin(t.folded)) Raise(501, u"'" + t.name + u"'");
    if (optionExplicit_) Raise(500, u"'" + t.name + u"'");
    // Where declarations are optional, the first assignment creates the variable in the running
    // frame, so inside a procedure it is a local.
    return Top().Declare(t.folded);
}

void Interpreter::StoreChecked(Value& slot, Value value) {
    if (value.IsArray()) {
        // Texts were charged when they were made or copied; arrays are checked and charged here,
        // at the store.
        if (Nesting(value.v, kMaxArrayNesting) > kMaxArrayNesting)
            throw Fault{kErrOutOfMemory, u"Script limit: arrays nested deeper than 32", {}, {0, 0}, true};
        const std::size_t bytes = SizeOf(value);
        Work(bytes * kArrayWorkFactor);
        created_ += bytes;
        if (created_ > limits_.stringBytes) {
            created_ = 0;
            // Stored before the walk, because LiveBytes counts only what frames own; the new array
            // would be missing from the sum otherwise.
            slot = std::move(value);
            CheckLive();
            return;
        }
    }
    slot = std::move(value);
}

void Interpreter::Assign(const Expr& t, Value value, bool set) {
    if (set) {
        // Set demands an object. A plain assignment of an object stores its default value instead,
        // so x = obj and Set x = obj differ.
        if (value.vt() != VT_DISPATCH) Raise(424);
    } else if (value.vt() == VT_DISPATCH) {
        value = Deobj(value);
    }
    if (t.kind == ExprKind::Name) {
        if (!t.hasArgs) {
            Value* known = FindVar(t);
            if (IsErrObject(t) && !known) Raise(501, u"'Err'");
            IDispatch* object;
            DISPID id;
            // Members of global objects come last: a variable, named object or procedure of the
            // same name hides them. Only when none exists does the assignment become a property
            // put.
            if (!known && !NamedObject(t.folded) && !FindProc(t.folded) && GlobalMember(t.name, object, id)) {
                std::vector<Arg> none;
                Invoke(object, id, set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, none, &value, t.name);
                return;
            }
            Value* v = AssignableVar(t);
            StoreChecked(*v, std::move(value));
            return;
        }
        std::vector<Arg> args = EvalArgs(t.args);
        // Looked up after the arguments are evaluated, since these can run procedures that change
        // which variables exist.
        if (Value* v = FindVar(t.folded)) {
            if (v->IsArray()) {
                // One level stricter than StoreChecked, because the value goes inside another
                // array: a value nested 32 deep would make the whole 33.
                if (value.IsArray() && Nesting(value.v, kMaxArrayNesting) >= kMaxArrayNesting)
                    throw Fault{kErrOutOfMemory, u"Script limit: arrays nested deeper than 32", {}, {0, 0}, true};
                const std::size_t bytes = SizeOf(value);
                if (bytes) {
                    Work(bytes);
                    if (value.IsArray()) created_ += bytes;
                }
                PutIndex(*v, args, value);
                return;
            }
            if (v->vt() == VT_DISPATCH && v->v.pdispVal) {
                Invoke(v->v.pdispVal, DISPID_VALUE, set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, &value,
                       t.name);
                return;
            }
            Raise(13, u"'" + t.name + u"'");
        }
        if (Value* o = NamedObject(t.folded)) {
            Invoke(o->v.pdispVal, DISPID_VALUE, set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, &value,
                   t.name);
            return;
        }
        IDispatch* object;
        DISPID id;
        if (GlobalMember(t.name, object, id)) {
            Invoke(object, id, set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, &value, t.name);
            return;
        }
        Raise(13, u"'" + t.name + u"'");
    }
    if (t.kind == ExprKind::Member) {
        std::vector<Arg> args = EvalArgs(t.args);
        if (IsErrObject(*t.kids[0])) {
            ErrMember(t, args, &value);
            return;
        }
        const Value base = Eval(*t.kids[0]);
        if (base.vt() != VT_DISPATCH || !base.v.pdispVal) Raise(424, u"'" + t.kids[0]->name + u"'");
        // The object is held in base until the put has returned, so the id and the call refer to
        // the same object.
        const DISPID id = IdOf(base.v.pdispVal, t.name);
        Invoke(base.v.pdispVal, id, set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, &value, t.name);
        return;
    }
    Raise(501);
}

// ---- Expressions ------------------------------------------------------------------

std::vector<Arg> Interpreter::EvalArgs(const std::vector<ExprPtr>& list) {
    std::vector<Arg> args(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Expr& e = *list[i];
        if (e.kind == ExprKind::Missing) {
            args[i].missing = true;
            args[i].val = Value::Error(DISP_E_PARAMNOTFOUND);
        } else if (Value* r = RefOf(e)) {
            // A plain variable is passed as a pointer to its slot, which lets a by-reference
            // parameter change it. Any other expression is evaluated into val, and changes to that
            // are lost with the call.
            args[i].ref = r;
        } else {
            args[i].val = Eval(e);
        }
    }
    return args;
}

// The variable a plain name stands for, when it is one (declared on first
// use); null for anything else.
Value* Interpreter::RefOf(const Expr& e) {
    if (e.kind != ExprKind::Name || e.hasArgs) return nullptr;
    // A constant of this frame is no reference: it is evaluated as a value, so the callee works on
    // a copy.
    if (Value* v = FindVar(e)) return !Top().consts.empty() && Top().consts.count(e.folded) ? nullptr : v;
    if (FindProc(e.folded) || NamedObject(e.folded) || IsBuiltin(e.folded) || IsErrObject(e)) return nullptr;
    IDispatch* o;
    DISPID id;
    if (GlobalMember(e.name, o, id)) return nullptr;
    if (optionExplicit_) Raise(500, u"'" + e.name + u"'");
    return Top().Declare(e.folded);
}

Value Interpreter::Eval(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal:
            // Each evaluation hands out a copy, so a long literal in a loop is charged on every
            // pass.
            Charge(e.value);
            return e.value;
        case ExprKind::Name: return EvalName(e);
        case ExprKind::Member: return EvalMember(e);
        case ExprKind::Missing: Raise(449);
        case ExprKind::Unary: {
            const Value a = Deobj(Eval(*e.kids[0]));
            if (a.vt() == VT_NULL) return a;
            if (e.op == Op::Not) {
                // A Boolean is negated logically and everything else bit by bit: Not True is
                // False, Not 5 is -6.
                if (a.vt() == VT_BOOL) return Value::Bool(!a.v.boolVal);
                return Value::I4(~ToLong(a));
            }
            // A negated Boolean leaves the 16-bit group, -(True) being the I4 1. The 16-bit value
            // -32768 negates to 32768, which IntResult widens to I4.
            if (Integral(a.vt())) return IntResult(-IntOf(a.v), Small(a.vt()) && a.vt() != VT_BOOL);
            return Value::R8(-ToDbl(a));
        }
        case ExprKind::Binary: return EvalBinary(e);
    }
    Raise(51);
}

Value Interpreter::EvalName(const Expr& e) {
    Value* v = FindVar(e);
    // Inside a function its name is the result; with arguments, a call.
    if (v && e.hasArgs && Top().proc && Top().proc->folded == e.folded) v = nullptr;
    if (v) {
        if (!e.hasArgs) {
            Charge(*v);
            return *v;
        }
        std::vector<Arg> args = EvalArgs(e.args);
        if (v->IsArray()) return Index(*v, args);
        if (v->vt() == VT_DISPATCH && v->v.pdispVal)
            return Invoke(v->v.pdispVal, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, e.name);
        Raise(13, u"'" + e.name + u"'");
    }
    if (const Procedure* p = FindProc(e.folded)) {
        std::vector<Arg> args = EvalArgs(e.args);
        return CallProc(*p, args);
    }
    // From here the order is named object, Err, built-in, then members of global objects; an
    // earlier kind hides a later one.
    if (Value* o = NamedObject(e.folded)) {
        if (!e.hasArgs) return *o;
        std::vector<Arg> args = EvalArgs(e.args);
        return Invoke(o->v.pdispVal, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, e.name);
    }
    if (IsErrObject(e)) {
        if (e.hasArgs) Raise(13, u"'Err'");
        return Value::I4(errNumber_);
    }
    if (IsBuiltin(e.folded)) {
        std::vector<Arg> args = EvalArgs(e.args);
        return CallBuiltin(*this, e.folded, e.name, args);
    }
    IDispatch* object;
    DISPID id;
    if (GlobalMember(e.name, object, id)) {
        std::vector<Arg> args = EvalArgs(e.args);
        return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, e.name);
    }
    if (e.hasArgs) Raise(13, u"'" + e.name + u"'");
    if (optionExplicit_) Raise(500, u"'" + e.name + u"'");
    // Reading an unknown name gives Empty without declaring it, unlike passing it as an argument,
    // where RefOf creates the variable.
    return Value();
}

bool Interpreter::IsErrObject(const Expr& e) {
    // A script variable named Err hides the error object, so this has to look at the variables
    // each time.
    return e.kind == ExprKind::Name && !e.hasArgs && e.folded == u"ERR" && !FindVar(e.folded);
}

Value Interpreter::ErrMember(const Expr& e, std::vector<Arg>& args, const Value* put) {
    const std::u16string& m = e.folded;
    if (put) {
        // Assignments such as Err.Number = 5 only change the stored fields and raise nothing. A
        // put value of the wrong type fails in ToLong or ToStr before the field changes.
        if (!args.empty()) Raise(450, u"'" + e.name + u"'");
        if (m == u"NUMBER") errNumber_ = ToLong(*put);
        else if (m == u"DESCRIPTION") errDescription_ = ToStr(*put);
        else if (m == u"SOURCE") errSource_ = ToStr(*put);
        else Raise(438, u"'Err." + e.name + u"'");
        return Value();
    }
    if (m == u"NUMBER" || m == u"DESCRIPTION" || m == u"SOURCE") {
        if (!args.empty()) Raise(450, u"'" + e.name + u"'");
        if (m == u"NUMBER") return Value::I4(errNumber_);
        return MakeStr(m == u"DESCRIPTION" ? errDescription_ : errSource_);
    }
    if (m == u"CLEAR") {
        if (!args.empty()) Raise(450, u"'" + e.name + u"'");
        errNumber_ = 0;
        errDescription_.clear();
        errSource_.clear();
        return Value();
    }
    if (m == u"RAISE") {
        // Takes number, source and description in that order; the number is required. Err.Raise 13
        // alone is described as "Type mismatch". The Fault is not fatal, so a Resume Next in
        // effect stores these values in Err.
        if (args.empty() || args.size() > 3 || args[0].missing) Raise(450, u"'Raise'");
        const LONG number = ToLong(args[0].Get());
        Fault f{number, {}, {}, {0, 0}, false};
        if (args.size() > 1 && !args[1].missing) f.source = ToStr(args[1].Get());
        if (args.size() > 2 && !args[2].missing) f.description = ToStr(args[2].Get());
        if (f.description.empty()) f.description = ErrorText(number);
        throw f;
    }
    Raise(438, u"'Err." + e.name + u"'");
}

Value Interpreter::EvalMember(const Expr& e) {
    // Arguments are evaluated before the object expression on the left.
    std::vector<Arg> args = EvalArgs(e.args);
    if (IsErrObject(*e.kids[0])) return ErrMember(e, args, nullptr);
    const Value base = Eval(*e.kids[0]);
    if (base.vt() != VT_DISPATCH) Raise(424, u"'" + (e.kids[0]->name.empty() ? e.name : e.kids[0]->name) + u"'");
    // An object variable holding nothing raises 91, while a value that is no object at all raises
    // 424.
    if (!base.v.pdispVal) Raise(91);
    const DISPID id = IdOf(base.v.pdispVal, e.name);
    return Invoke(base.v.pdispVal, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, e.name);
}

Value Interpreter::Index(const Value& array, std::vector<Arg>& args) {
    // Arrays take exactly one subscript; another count, a missing subscript or an array without
    // storage is "Subscript out of range".
    if (args.size() != 1 || args[0].missing) Raise(9);
    SAFEARRAY* a = array.v.parray;
    if (!a) Raise(9);
    Value e = ElementOf(a, ToLong(args[0].Get()));
    Charge(e);
    return e;
}

Value Interpreter::ElementOf(SAFEARRAY* a, LONG index) {
    VARTYPE et = VT_EMPTY;
    SafeArrayGetVartype(a, &et);
    Value e;
    // An element of a variant array is copied as a complete VARIANT. Typed arrays deliver the bare
    // payload, which goes into the union first; the type is set only after success, so a failed
    // read leaves e Empty and nothing is released by mistake.
    if (et == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(a, &index, &e.v))) Raise(9);
    } else {
        if (FAILED(SafeArrayGetElement(a, &index, &e.v.llVal))) Raise(9);
        e.v.vt = et;
    }
    return e;
}

void Interpreter::PutIndex(Value& array, std::vector<Arg>& args, const Value& v) {
    if (args.size() != 1 || args[0].missing) Raise(9);
    SAFEARRAY* a = array.v.parray;
    if (!a) Raise(9);
    LONG idx = ToLong(args[0].Get());
    VARTYPE et = VT_EMPTY;
    SafeArrayGetVartype(a, &et);
    if (et != VT_VARIANT) Raise(13);
    // An array locked by someone who holds a pointer into it must not change. The test comes
    // before the put so the script gets error 10, not 9.
    if (a->cLocks) Raise(10);
    // SafeArrayPutElement copies the value, so the caller's v stays intact; the cast is needed
    // just for its signature.
    if (FAILED(SafeArrayPutElement(a, &idx, const_cast<VARIANT*>(&v.v)))) Raise(9);
}

Value Interpreter::CallProc(const Procedure& p, std::vector<Arg>& args) {
    // Script procedures have no optional parameters: the count must match exactly and no argument
    // may be left out.
    if (args.size() != p.params.size()) Raise(450, u"'" + p.name + u"'");
    for (const Arg& a : args)
        if (a.missing) Raise(450, u"'" + p.name + u"'");
    // The call depth, and the machine stack as a backstop for deep
    // expressions at every level.
    char here;
    const bool stackLow = stackBase_ && stackBase_ - &here > static_cast<std::ptrdiff_t>(stackBudget_);
    // With a depth limit of 3 the fourth nested call fails. The stack test can fail earlier, when
    // each level uses much stack. Both raise the same fatal error, so a runaway recursion cannot
    // be resumed.
    if (depth_ >= limits_.depth || stackLow)
        throw Fault{kErrOutOfStack, u"Script limit: procedure calls nested deeper than " + Num(limits_.depth), {}, {0, 0},
                    true};
    Frame f;
    f.proc = &p;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Param& q = p.params[i];
        if (!q.byVal && args[i].ref) {
            // The parameter name leads straight to the caller's slot, so writes go through.
            // By-value parameters and computed arguments get a slot in own instead; a variable is
            // copied there, a temporary is moved.
            f.vars[q.folded] = args[i].ref;
        } else {
            Charge(args[i].Get());
            f.own.push_back(args[i].ref ? *args[i].ref : std::move(args[i].val));
            f.vars[q.folded] = &f.own.back();
        }
    }
    // A function's result is an ordinary local under the function's name. It starts Empty, which
    // is what the caller gets if the body never assigns it.
    Value* result = p.isFunction ? f.Declare(p.folded) : nullptr;
    struct Scope {
        Interpreter& in;
        Scope(Interpreter& i, Frame& fr) : in(i) {
            in.frames_.push_back(&fr);
            ++in.depth_;
        }
        // Runs on a Fault too, so the caller's Exec finds its own frame on top when it decides
        // whether to resume.
        ~Scope() {
            in.frames_.pop_back();
            --in.depth_;
        }
    } scope(*this, f);
    // The Flow is dropped here, so Exit Sub or Exit Function ends this body and goes no further.
    Exec(p.body);
    return result ? std::move(*result) : Value();
}

Value Interpreter::EvalBinary(const Expr& e) {
    if (e.op == Op::Is) {
        const Value a = Eval(*e.kids[0]);
        const Value b = Eval(*e.kids[1]);
        if (a.vt() != VT_DISPATCH || b.vt() != VT_DISPATCH) Raise(424);
        // Two empty references are the same, one empty and one not are different; neither needs a
        // call to an object.
        if (!a.v.pdispVal || !b.v.pdispVal) return Value::Bool(a.v.pdispVal == b.v.pdispVal);
        IUnknown *ua = nullptr, *ub = nullptr;
        try {
            // COM promises one fixed pointer per object only for IUnknown. Other interface
            // pointers of one object may differ, so the IDispatch pointers cannot be compared
            // directly.
            a.v.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
            b.v.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
        } catch (...) {
            if (ua) ua->Release();
            Raise(424);
        }
        const bool same = ua == ub;
        if (ua) ua->Release();
        if (ub) ub->Release();
        return Value::Bool(same);
    }
    // Both sides are evaluated before the operator is looked at, so And and Or do not
    // short-circuit.
    const Value a = Deobj(Eval(*e.kids[0]));
    const Value b = Deobj(Eval(*e.kids[1]));
    switch (e.op) {
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: return CompareOp(e.op, a, b);
        default: return Arith(e.op, a, b);
    }
}

Value Interpreter::Arith(Op op, const Value& a, const Value& b) {
    if (a.IsArray() || b.IsArray()) Raise(13);
    // Handled ahead of the Null rule below: here Null joins as an empty text, so Null & "a" is
    // "a", while Null + "a" is Null.
    if (op == Op::Cat) {
        // Texts are joined from their views; other values are turned into
        // texts first.
        std::u16string xs, ys;
        std::u16string_view x, y;
        if (a.vt() == VT_BSTR) x = a.Text();
        else if (a.vt() != VT_NULL) x = xs = ToStr(a);
        if (b.vt() == VT_BSTR) y = b.Text();
        else if (b.vt() != VT_NULL) y = ys = ToStr(b);
        // Checked before the joined text is built, so an oversized result never takes memory.
        if ((x.size() + y.size()) * 2 > limits_.stringBytes) MemoryLimit();
        std::u16string r;
        r.reserve(x.size() + y.size());
        r += x;
        r += y;
        return MakeStr(r);
    }
    if (a.vt() == VT_NULL || b.vt() == VT_NULL) return Value::Null();
    const VARTYPE ta = a.vt(), tb = b.vt();
    if (op == Op::And || op == Op::Or) {
        // Two Booleans give a Boolean. Any other pair is combined bit by bit: 6 And 3 is 2.
        if (ta == VT_BOOL && tb == VT_BOOL)
            return Value::Bool(op == Op::And ? (a.v.boolVal && b.v.boolVal) : (a.v.boolVal || b.v.boolVal));
        const LONG x = ToLong(a), y = ToLong(b);
        return IntResult(op == Op::And ? (x & y) : (x | y), Small(ta) && Small(tb));
    }
    if (op == Op::Add && (ta == VT_BSTR || tb == VT_BSTR)) {
        // Plus joins only text with text or Empty. "1" + 2 goes on to the numeric part and gives
        // 3, and "a" + 2 raises 13 there.
        if ((ta == VT_BSTR || ta == VT_EMPTY) && (tb == VT_BSTR || tb == VT_EMPTY)) {
            if ((a.Text().size() + b.Text().size()) * 2 > limits_.stringBytes) MemoryLimit();
            std::u16string r(a.Text());
            r += b.Text();
            return MakeStr(r);
        }
    }
    if (op == Op::IntDiv || op == Op::Mod) {
        const long long x = ToLong(a), y = ToLong(b);
        if (y == 0) Raise(11);
        return IntResult(op == Op::IntDiv ? x / y : x % y, Small(ta) && Small(tb));
    }
    // Two 32-bit factors give at most 2^62, so nothing overflows in 64 bits. 200 * 200 from 16-bit
    // values becomes the I4 40000. Division and power always go through double.
    if (Integral(ta) && Integral(tb) && op != Op::Div && op != Op::Pow) {
        const long long x = IntOf(a.v), y = IntOf(b.v);
        const long long r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return IntResult(r, Small(ta) && Small(tb));
    }
    if (!Numeric(ta) && ta != VT_BSTR) Raise(13);
    if (!Numeric(tb) && tb != VT_BSTR) Raise(13);
    const double x = ToDbl(a), y = ToDbl(b);
    double r;
    switch (op) {
        case Op::Add: r = x + y; break;
        case Op::Sub: r = x - y; break;
        case Op::Mul: r = x * y; break;
        case Op::Div:
            // 0 / 0 raises Overflow, any other number over 0 raises Division by zero.
            if (y == 0) Raise(x == 0 ? 6 : 11);
            r = x / y;
            break;
        case Op::Pow: r = std::pow(x, y); break;
        default: Raise(51);
    }
    // Infinity and NaN do not get into script values: 10 ^ 400 and (-8) ^ 0.5 both raise 6.
    if (!std::isfinite(r)) Raise(6);
    return Value::R8(r);
}

int Interpreter::Compare(const Value& a, const Value& b, bool& null) {
    // Null has no order; the flag tells the caller to ignore the returned 0, which would otherwise
    // read as "equal".
    null = a.vt() == VT_NULL || b.vt() == VT_NULL;
    if (null) return 0;
    if (a.IsArray() || b.IsArray()) Raise(13);
    const bool sa = a.vt() == VT_BSTR, sb = b.vt() == VT_BSTR;
    auto texts = [&](std::u16string_view x, std::u16string_view y) {
        // Comparing long texts takes time without creating anything, so it is charged as work. The
        // order is by code unit and case counts: "B" comes before "a".
        Work((x.size() + y.size()) * 2);
        const int c = x.compare(y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    if (sa && sb) return texts(a.Text(), b.Text());
    if (sa || sb) {
        const Value& s = sa ? a : b;
        const Value& o = sa ? b : a;
        if (o.vt() == VT_EMPTY) return sa ? texts(a.Text(), u"") : texts(u"", b.Text());
        Value n;
        // Text against a number compares as numbers if the text converts: "10" is greater than 9.
        // If not, both compare as texts, so "abc" against 5 becomes "abc" against "5". x stays the
        // left and y the right side in either case.
        if (SUCCEEDED(VariantChangeTypeEx(&n.v, &s.v, lcid_, 0, VT_R8))) {
            const double x = sa ? n.v.dblVal : ToDbl(a), y = sa ? ToDbl(b) : n.v.dblVal;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const std::u16string x = ToStr(a), y = ToStr(b);
        return texts(x, y);
    }
    const double x = ToDbl(a), y = ToDbl(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

Value Interpreter::CompareOp(Op op, const Value& a, const Value& b) {
    bool null = false;
    const int c = Compare(a, b, null);
    // The Null is passed on as the result; ToBool later treats it as false.
    if (null) return Value::Null();
    switch (op) {
        case Op::Eq: return Value::Bool(c == 0);
        case Op::Ne: return Value::Bool(c != 0);
        case Op::Lt: return Value::Bool(c < 0);
        case Op::Gt: return Value::Bool(c > 0);
        case Op::Le: return Value::Bool(c <= 0);
        default: return Value::Bool(c >= 0);
    }
}

}  // namespace script::detail
