// The syntax tree of the Basic dialect and its parser.
//
// Names are kept twice: as written (for messages) and folded to upper case
// (for lookup; the dialect ignores letter case). The parser refuses every
// construct outside the dialect with a compile error naming it, its line and
// its column, and bounds nesting so that neither it nor the interpreter
// recurses without end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/script/detail/value.h"

namespace script::detail {

std::u16string Fold(std::u16string_view s);

struct Pos {
    int line = 1;
    int column = 1;
};

enum class ExprKind {
    Literal,   // value
    Name,      // name [ (args) ]
    Member,    // kids[0] . name [ (args) ]
    Missing,   // an omitted argument
    Unary,     // op kids[0]
    Binary,    // kids[0] op kids[1]
};

enum class Op { Neg, Not, Add, Sub, Mul, Div, IntDiv, Mod, Pow, Cat, Eq, Ne, Lt, Gt, Le, Ge, Is, And, Or };

struct Expr {
    ExprKind kind;
    Pos pos;
    Op op = Op::Add;
    Value value;
    std::u16string name;    // as written
    std::u16string folded;  // upper case
    bool hasArgs = false;   // written with parentheses
    int height = 1;         // of the tree below, bounded by the parser
    std::vector<std::unique_ptr<Expr>> kids;  // Member/Unary/Binary operands
    std::vector<std::unique_ptr<Expr>> args;
    // The interpreter's lookup cache of a name: the variable found in the
    // frame (id, version) last seen.
    mutable unsigned long long cacheFrame = 0;
    mutable unsigned cacheVersion = 0;
    mutable Value* cacheSlot = nullptr;
};
using ExprPtr = std::unique_ptr<Expr>;

enum class StmtKind {
    Assign, Set, Call, Dim, ReDim, Const, If, Select, For, ForEach, Do, Exit, OnErrorResume, OnErrorGoto0
};
enum class ExitKind { Do, For, Sub, Function };
enum class LoopTest { None, While, Until };

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct DimItem {
    std::u16string name, folded;
    bool array = false;       // written with parentheses
    ExprPtr bound;            // upper bound, null for a dynamic array
    ExprPtr init;             // Const: the value
};

struct Stmt {
    StmtKind kind;
    Pos pos;
    ExprPtr target;  // Assign/Set left side, Call expression, For/ForEach variable (a Name)
    ExprPtr value;   // Assign/Set right side, Select subject, For start, ForEach collection, Do condition
    ExprPtr limit, step;                  // For
    std::vector<DimItem> items;           // Dim, ReDim, Const
    bool preserve = false;                // ReDim
    std::vector<ExprPtr> conditions;      // If / ElseIf
    std::vector<Block> blocks;            // If: one per condition, then Else; Select: one per case, then Else
    std::vector<std::vector<ExprPtr>> cases;  // Select
    bool hasElse = false;
    Block body;                           // loops
    LoopTest test = LoopTest::None;       // Do
    bool testAfter = false;               // Do ... Loop While
    ExitKind exit = ExitKind::Do;
};

struct Param {
    std::u16string name, folded;
    bool byVal = false;
};

struct Procedure {
    std::u16string name, folded;
    bool isFunction = false;
    std::vector<Param> params;
    Block body;
    Pos pos;
};

struct Module {
    std::vector<std::unique_ptr<Procedure>> procedures;
    Block code;  // the statements outside procedures, run when added
    bool optionExplicit = false;
};

// A compile error: its text names the construct.
struct CompileError {
    std::u16string description;
    Pos pos;
    std::u16string lineText;
};

// Parses code; false with error filled on a compile error.
bool ParseModule(std::u16string_view code, Module& out, CompileError& error);
// Parses one expression (the whole text).
bool ParseExpression(std::u16string_view text, ExprPtr& out, CompileError& error);

}  // namespace script::detail
