// Vexlan: the engine's formula language. TTVxlComp parses source text by
// recursive descent straight into a program graph (one node per constant,
// variable access, call, statement and procedure body, linked by index),
// prunes it, and evaluates it node by node into one result cell. Programs
// and libraries are saved and loaded node by node (VxlFiles.cpp).
//
// Node kinds and their fields:
//   1 procedure body   value frame size, count parameters, [0] statement
//   2 procedure call   value callee body, one child per argument
//   3 constant         constant cell
//   4 field reference  constant: the field name
//   5 built-in call    value symbol index, one child per argument
//   6 variable read    value owner (kind-15 node or declaring body), count
//                      frame slot, indexCount 0/1, [0] index expression
//   7 block            the statements
//   8 assignment       [0] target (kind 10), [1] expression
//   9 if               value 2 / 3 (with else), condition, then, else
//  10 variable reference, as 6
//  11 for              value flags 1 init 2 condition 4 step 8 body
//  12 while            value flags 1 condition 2 body
//  13 repeat           value flags 1 body 2 condition
//  14 library body     as 1; runs before the entry node at every Run
//  15 global variable  constant: the variable's cell
//  16 procedure address constant: integer, the body node
//
// Evaluation is bounded: nesting deeper than kMaxDepth, or more cells in
// live procedure frames than kMaxFrameCells, reports 38; more node
// evaluations in one Run than the step budget (a large value costs steps
// by its cells and text each time a node yields it) reports 39; source
// nesting deeper than kMaxParseDepth reports 16. Array and text sizes are
// bounded by kMaxElements and kMaxTextUnits (14 beyond). Arrays released
// during a Run are kept until the next Run starts, so a reference never
// outlives its cell; assignments and procedure results store values, never
// references into frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/vm/TTResult.h"

class TTVxlComp;

// A built-in: result cell (cleared), one argument cell per signature letter,
// the compiler. Returns 0 or an error code.
using TTBuiltin = int (*)(TTResult* result, TTResult* args, TTVxlComp* comp);

enum TTVxlError : int {
    kVxlOk = 0, kVxlUnknownField = 1, kVxlUnknownName = 2, kVxlBadFunction = 3, kVxlStringEnd = 4,
    kVxlFieldEnd = 5, kVxlBadNumber = 6, kVxlNumberExpected = 7, kVxlUnexpectedEnd = 8,
    kVxlExpression = 9, kVxlOpenParen = 10, kVxlComma = 11, kVxlCloseParen = 12, kVxlDivZero = 13,
    kVxlTypeMismatch = 14, kVxlProgramEnd = 15, kVxlTooDeep = 16, kVxlCloseBrace = 17, kVxlThen = 18,
    kVxlDo = 19, kVxlSemicolon = 20, kVxlVariableName = 21, kVxlDuplicate = 22, kVxlLeftValue = 23,
    kVxlReturn = 24, kVxlBreak = 25, kVxlContinue = 26, kVxlUntil = 27, kVxlIndexRange = 28,
    kVxlSaveProgram = 29, kVxlLoadProgram = 30, kVxlCloseBracket = 31, kVxlLoadLibrary = 32,
    kVxlSaveLibrary = 33, kVxlFileName = 34, kVxlEmptyProgram = 35, kVxlLibrary = 36, kVxlVarOrProc = 37,
    kVxlRunTooDeep = 38, kVxlStepLimit = 39,
};

struct TTSymbol {
    enum Kind { kProcedure = 2, kBuiltin = 5, kLocal = 6, kGlobal = 15 };
    enum Visibility { kPublic = 0, kLibrary = 100, kPrivate = 101, kHidden = 102 };
    int visibility = 0;
    int kind = 0;
    int level = 0;
    std::u16string name;
    TTBuiltin function = nullptr;
    int node = 0;
    int slot = 0;
    std::u16string signature;
    int parameterCount = 0;
    std::u16string module;
};

struct TTNode {
    int kind = 0;
    std::unique_ptr<TTResult> constant;
    std::unique_ptr<TTResult[]> arguments;  // procedure bodies: handed over by the call
    int argumentCount = 0;
    int count = 0;
    std::vector<std::unique_ptr<TTResult[]>> frames;  // procedure bodies: the frame stack
    int value = 0;
    std::vector<int> children;
    int indexCount = 0;
    int mark = 0;
    int position = 0;
};

class TTVxlComp {
public:
    static constexpr int kMaxDepth = 1500;
    static constexpr std::uint64_t kDefaultSteps = 2000000;
    static constexpr int kMaxParseDepth = 200;
    static constexpr std::int64_t kMaxElements = 1 << 22;
    static constexpr std::size_t kMaxTextUnits = 1 << 22;
    static constexpr int kMaxFrame = 65536;
    // Cells of all live procedure frames together.
    static constexpr std::int64_t kMaxFrameCells = 1 << 20;

    TTVxlComp();
    virtual ~TTVxlComp();
    TTVxlComp(const TTVxlComp&) = delete;
    TTVxlComp& operator=(const TTVxlComp&) = delete;

    virtual void GetVersion(std::u16string* out);
    virtual void GetErrorText(std::u16string* out);
    virtual int Compile(const char16_t* source);
    virtual int Run();
    virtual void ClearProgram();
    virtual int SaveProgram(const std::u16string& path);
    virtual int LoadProgram(const std::u16string& path);
    virtual int CompileLibrary(const char16_t* source, const std::u16string& path);
    virtual int Initialize();
    virtual int FindSymbol(int* index, const std::u16string& name, const std::u16string& module);
    virtual int FindSymbol(int* index, const std::u16string& name);
    virtual int GetFieldValue(const char16_t* name);
    // Libraries named by "uses" are looked up in this folder only.
    virtual std::u16string GetLibraryFolder();

    int Evaluate(int node);
    TTResult& Result() { return m_result; }
    int ErrorCode() const noexcept { return m_error; }
    void ClearError() noexcept { m_error = 0, m_errorPosition = 0; }
    int ErrorPosition() const noexcept { return m_errorPosition; }
    int Position() const noexcept { return m_position; }
    int NodeCount() const noexcept { return static_cast<int>(m_nodes.size()); }
    int EntryNode() const noexcept { return m_entry; }
    const TTNode* Node(int i) const { return m_nodes[static_cast<std::size_t>(i)].get(); }
    const std::vector<TTSymbol>& Symbols() const noexcept { return m_symbols; }

    void SetLibraryFolder(const std::u16string& folder) { m_libraryFolder = folder; }
    void SetStepBudget(std::uint64_t steps) { m_stepBudget = steps; }
    // Texts of "message" calls since the last Run started (a batch
    // evaluation shows nothing); the last one.
    const std::vector<std::u16string>& Messages() const noexcept { return m_messages; }
    void PostMessage(const std::u16string& text);
    // An error text that a built-in or GetFieldValue leaves for its caller.
    const std::u16string& LastMessage() const noexcept { return m_lastMessage; }
    void SetLastMessage(const std::u16string& text) { m_lastMessage = text; }

    // Registers a built-in (kind 5, level 0, module "system"); 22 when a
    // visible built-in of that name exists.
    int RegisterBuiltin(int group, const char16_t* name, const char16_t* signature, TTBuiltin function);

protected:
    std::u16string m_versionSuffix = u"0";
    bool m_initialized = false;
    void EnsureInitialized() {
        if (!m_initialized) Initialize();
    }

private:
    friend class TTVxlParser;
    friend class TTVxlFiles;

    int EvaluateNode(TTNode& node, int index);
    int EvaluateArguments(const TTNode& node, std::unique_ptr<TTResult[]>* block);
    // The cell of a variable node; null (status 14) when its procedure has
    // no frame.
    TTResult* VariableCell(const TTNode& node);
    int Condition(int node, bool* truth);
    int Loop(const TTNode& node, int conditionChild, int bodyChild, bool conditionFirst, bool hasCondition,
             bool hasBody, bool untilTrue);
    int Prune();
    // Checks every reference, kind and count of nodes [from, end) and of the
    // entry node (checkEntry); false for a graph that cannot be evaluated
    // safely.
    bool ValidateGraph(std::size_t from, bool checkEntry) const;
    int AddNode(int kind);
    int AddSymbol(const TTSymbol& symbol);
    void RemoveSymbolsAbove(int level);
    void ReleaseDeferred();
    // After an exception out of an evaluation: frames, argument blocks and
    // the release hold are dropped.
    void AbandonRun();

    std::u16string m_source;
    int m_position = 0;
    int m_error = 0;
    int m_errorPosition = 0;
    std::vector<TTSymbol> m_symbols;
    std::vector<std::unique_ptr<TTNode>> m_nodes;
    int m_entry = -1;
    std::u16string m_module = u"main";
    int m_level = 0;
    bool m_private = false;
    TTResult m_result;
    std::u16string m_libraryFolder;
    std::vector<std::u16string> m_messages;
    std::u16string m_lastMessage;
    std::vector<TTResult*> m_deferred;  // array blocks released during a Run
    int m_depth = 0;
    std::int64_t m_frameCells = 0;
    std::uint64_t m_steps = 0;
    std::uint64_t m_stepBudget = kDefaultSteps;
    int m_parseDepth = 0;
};

// Error texts by code ("Unknown error." for other codes).
const char16_t* VxlErrorText(int code);
