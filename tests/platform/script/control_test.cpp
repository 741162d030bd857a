/*
 * Feeds script text to script::Control, an interpreter for a VBScript dialect, and checks the
 * values, error texts and limits that come back. The ScriptControl fixture turns a result or a
 * failure into plain text, so one string comparison covers both. Variables, procedures and objects
 * stay in a control between calls, so later checks in a test build on earlier ones. Number parsing
 * and formatting follow the thread's locale, which the fixture sets before each test. Host objects
 * enter through AddObject, and one of them calls back into the control that is running it.
 */
#include "platform/script/control.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "tests/support/CalcObject.h"

namespace {

using testing_support::Calc;

// The first call only measures and the second fills the buffer. Passing the length keeps embedded
// nulls and leaves the terminator out of the count.
std::string Narrow(const std::u16string& s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n, nullptr, nullptr);
    return r;
}

// The same two passes the other way. The size is in UTF-16 units, so a character outside the basic
// plane counts as two.
std::u16string Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string r(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n);
    return r;
}

// Binary mode keeps line ends as they are in the file. A file that can't be opened gives an empty
// string, which the caller has to check for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text form of a result, as the tests compare it.
std::string TextOf(const VARIANT& v) {
    if (v.vt == VT_BSTR) return Narrow(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
    VARIANT t;
    VariantInit(&t);
    // The conversion uses locale 0x0409 whatever the thread's locale is, so 4.5 reads "4.5" even
    // in a test that runs with a comma locale. VARIANT_ALPHABOOL gives True and False instead of
    // -1 and 0. A type with no text form shows up as its number.
    if (FAILED(VariantChangeTypeEx(&t, &v, 0x0409, VARIANT_ALPHABOOL, VT_BSTR))) return "<vt " + std::to_string(v.vt) + ">";
    std::string r = Narrow(std::u16string(t.bstrVal, SysStringLen(t.bstrVal)));
    VariantClear(&t);
    return r;
}

class ScriptControl : public ::testing::Test {
protected:
    ScriptControl() {
        SetThreadLocale(0x0409);
        EXPECT_EQ(control.SetLanguage(u"vbscript"), S_OK);
    }
    // Members are destroyed after this body, so the fixture's reference to calc goes before the
    // control does. From then on the object lives only by references taken elsewhere.
    ~ScriptControl() override { calc->Release(); }

    std::string Error() const { return Narrow(control.Error().description); }

    // The text of an expression's value, or "error: <description>".
    std::string Eval(const std::u16string& expr) {
        VARIANT r;
        VariantInit(&r);
        if (FAILED(control.Eval(expr, &r))) return "error: " + Error();
        std::string t = TextOf(r);
        VariantClear(&r);
        return t;
    }
    // Calls a procedure without arguments and gives its result, or its error, in the same form as
    // Eval.
    std::string Run(const std::u16string& name) {
        VARIANT r;
        VariantInit(&r);
        if (FAILED(control.Run(name, {}, &r))) return "error: " + Error();
        std::string t = TextOf(r);
        VariantClear(&r);
        return t;
    }
    // ASSERT leaves only this helper, not the test that called it: a failure is recorded and the
    // test goes on.
    void Add(const std::u16string& code) { ASSERT_EQ(control.AddCode(code), S_OK) << Error(); }

    script::Control control;
    Calc* calc = new Calc;
};

TEST_F(ScriptControl, LanguageObjectsAndProcedures) {
    script::Control other;
    EXPECT_EQ(other.SetLanguage(u"JScript"), E_INVALIDARG);
    EXPECT_NE(other.Error().description.find(u"JScript"), std::u16string::npos);
    // The refused language leaves the control without one, so it takes no code.
    EXPECT_EQ(other.AddCode(u"x = 1"), E_UNEXPECTED);

    EXPECT_EQ(control.AddObject(u"calc", calc, false), S_OK);
    // Names are compared without regard to case, so this one is already taken.
    EXPECT_EQ(control.AddObject(u"CALC", calc, false), E_INVALIDARG);
    EXPECT_EQ(control.AddObject(u"no name", calc, false), E_INVALIDARG);
    EXPECT_EQ(control.AddObject(u"nothing", nullptr, false), E_INVALIDARG);
    Add(u"Sub First()\nEnd Sub\nFunction Second(a, ByVal b)\n Second = a\nEnd Function\n");
    Add(u"Sub Third(x)\nEnd Sub\n");
    ASSERT_EQ(control.ProcedureCount(), 3);
    script::ProcedureInfo p;
    // Procedures are numbered from 1 to the count, so 0 and 4 both lie outside the three there
    // are.
    EXPECT_EQ(control.Procedure(0, &p), DISP_E_BADINDEX);
    EXPECT_EQ(control.Procedure(4, &p), DISP_E_BADINDEX);
    ASSERT_EQ(control.Procedure(2, &p), S_OK);
    EXPECT_EQ(p.name, u"Second");
    EXPECT_EQ(p.numArgs, 2);
    EXPECT_TRUE(p.hasReturnValue);
    ASSERT_EQ(control.Procedure(1, &p), S_OK);
    EXPECT_EQ(p.name, u"First");
    EXPECT_FALSE(p.hasReturnValue);
    // A name used twice is refused and nothing of that code is kept.
    EXPECT_NE(control.AddCode(u"Sub Fourth()\nEnd Sub\nSub first()\nEnd Sub\n"), S_OK);
    // 'first' clashes with First from an earlier AddCode. The count below stays at 3, so Fourth,
    // which stood before the clash, was dropped too.
    EXPECT_NE(Error().find("Name redefined: 'first'"), std::string::npos) << Error();
    EXPECT_EQ(control.ProcedureCount(), 3);
}

TEST_F(ScriptControl, StatementsOfTheDialect) {
    Add(uR"(
Const Limit = 5
Dim total

Function Sum(n)
    Dim i, s
    s = 0
    For i = 1 To n
        s = s + i
    Next
    Sum = s
End Function

Function Kind(x)
    Select Case x
        Case 1, 2
            Kind = "small"
        Case "a"
            Kind = "letter"
        Case Else
            Kind = "other"
    End Select
End Function

Function Grade(x)
    If x > 10 Then
        Grade = "high"
    ElseIf x > 5 Then
        Grade = "mid"
    Else
        Grade = "low"
    End If
End Function

Function Loops()
    Dim n, r
    n = 0
    Do While n < 3
        n = n + 1
    Loop
    r = n
    Do
        n = n + 1
        If n = 7 Then Exit Do
    Loop Until n > 100
    r = r & "," & n
    Do Until n = 0
        n = n - 1
    Loop
    For i = 10 To 1 Step -3
        r = r & "," & i
        If i < 5 Then Exit For
    Next
    Loops = r & "," & n
End Function

Function Arrays()
    Dim a(2), b()
    a(0) = "x": a(1) = "y": a(2) = "z"
    ReDim b(1)
    b(0) = 1: b(1) = 2
    ReDim Preserve b(3)
    b(3) = 4
    r = ""
    For Each e In a
        r = r & e
    Next
    For Each e In b
        r = r & "," & TypeName(e)
    Next
    Arrays = r & "," & UBound(b) & "," & LBound(a)
End Function

Sub Twice(ByRef x, ByVal y)
    x = x * 2
    y = y * 2
End Sub

Function Refs()
    a = 3: b = 4
    Twice a, b
    Call Twice(a, b)
    Refs = a & "," & b
End Function

Function Early(x)
    Early = "start"
    If x Then Exit Function
    Early = "end"
End Function

Function Logic()
    Logic = (True And Not False) & "," & (1 Or 2) & "," & (6 And 3) & "," & (Not 0) & "," & (2 ^ 10) & "," & _
            (7 \ 2) & "," & (7 Mod 3) & "," & (7 / 2) & "," & (-3 + 1) & "," & ("a" < "b") & "," & (2 = "2")
End Function

total = Sum(Limit)
)");
    // The last line of the script is top-level code and ran during AddCode: Limit is 5, and 1 + 2
    // + 3 + 4 + 5 = 15.
    EXPECT_EQ(Eval(u"total"), "15");
    EXPECT_EQ(Eval(u"Sum(100)"), "5050");
    EXPECT_EQ(Eval(u"Kind(2) & Kind(\"a\") & Kind(9)"), "smallletterother");
    EXPECT_EQ(Eval(u"Grade(11) & Grade(6) & Grade(1)"), "highmidlow");
    // The first loop ends at 3, the second leaves at 7 through Exit Do, and the For gives 10, 7
    // and 4 before i < 5 stops it. The final 0 is n after the count down.
    EXPECT_EQ(Run(u"Loops"), "3,7,10,7,4,0");
    // Array bounds are inclusive, so ReDim Preserve b(3) makes four elements. It keeps b(0) and
    // b(1), and b(2), never assigned, reports Empty.
    EXPECT_EQ(Run(u"ARRAYS"), "xyz,Integer,Integer,Empty,Integer,3,0");
    // Both call forms pass a by reference, so it doubles twice, 3 to 6 to 12. The ByVal parameter
    // leaves b at 4.
    EXPECT_EQ(Run(u"Refs"), "12,4");
    // Exit Function returns whatever was last assigned to the function's name, here "start".
    EXPECT_EQ(Eval(u"Early(True) & Early(False)"), "startend");
    // On numbers the logical operators work bit by bit: 1 Or 2 is 3, 6 And 3 is 2 and Not 0 is -1.
    // The backslash divides to a whole number where the slash gives 3.5, and 2 = "2" compares as
    // equal.
    EXPECT_EQ(Run(u"Logic"), "True,3,2,-1,1024,3,1,3.5,-2,True,True");
    // Script variables keep their values between calls of one control.
    Add(u"total = total + 1");
    EXPECT_EQ(Eval(u"total"), "16");
    // Run passes arguments left to right.
    Add(u"Function Cat(a, b)\n Cat = a & \"-\" & b\nEnd Function\n");
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    args[1].vt = VT_BOOL;
    args[1].boolVal = VARIANT_TRUE;
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(control.Run(u"cat", args, &r), S_OK);
    EXPECT_EQ(TextOf(r), "1-True");
    VariantClear(&r);
}

TEST_F(ScriptControl, NumbersRoundHalvesToEvenAndFollowTheLocale) {
    EXPECT_EQ(Eval(u"CInt(2.5)"), "2");
    EXPECT_EQ(Eval(u"CInt(3.5)"), "4");
    EXPECT_EQ(Eval(u"CInt(-2.5)"), "-2");
    // The two neighbours are 1234567 and 1234568, and the even one wins. Plain rounding up would
    // agree here, so it is CInt(2.5) giving 2 that tells the two rules apart.
    EXPECT_EQ(Eval(u"CLng(1234567.5)"), "1234568");
    // An Integer has 16 bits and ends at 32767.
    EXPECT_EQ(Eval(u"CInt(40000)"), "error: Overflow");
    EXPECT_EQ(Eval(u"CInt(\"x\")"), "error: Type mismatch");
    // Val skips blanks, stops at the first character that doesn't fit and gives 0 if nothing does:
    // 123 + 16 + 15 + 0 = 154.
    EXPECT_EQ(Eval(u"Val(\" 12 3abc\") + Val(\"&H10\") + Val(\"1.5e1\") + Val(\"x\")"), "154");
    EXPECT_EQ(Eval(u"Val(\"3,5\")"), "3");
    EXPECT_EQ(Eval(u"CDbl(\"3.5\") * 2"), "7");
    EXPECT_EQ(Eval(u"IsNumeric(\"1e3\") & IsNumeric(\"abc\") & IsNumeric(Empty)"), "TrueFalseTrue");
    EXPECT_EQ(Eval(u"TypeName(1) & TypeName(100000) & TypeName(1.5) & TypeName(\"\") & TypeName(Nothing)"),
              "IntegerLongDoubleStringNothing");
    EXPECT_EQ(Eval(u"32767 + 1"), "32768");
    // A sum too large for Integer widens to Long instead of overflowing; only the explicit
    // conversion above is an error.
    EXPECT_EQ(Eval(u"TypeName(32767 + 1)"), "Long");
    SetThreadLocale(0x0407);
    EXPECT_EQ(Eval(u"CDbl(\"3,5\") * 2"), "7");
    // The string is read with the comma as decimal sign, but the sum is a number that TextOf
    // prints with a point. CStr below makes its string inside the script, so the comma stays.
    EXPECT_EQ(Eval(u"\"3,5\" + 1"), "4.5");
    EXPECT_EQ(Eval(u"Val(\"3,5\")"), "3");  // Val reads the C locale
    EXPECT_EQ(Eval(u"CStr(2.5)"), "2,5");
    SetThreadLocale(0x0409);
}

TEST_F(ScriptControl, HostObjectsGiveWhatInvokeGives) {
    ASSERT_EQ(control.AddObject(u"calc", calc, false), S_OK);
    // Through the member table directly.
    auto invoke = [&](const char16_t* name, std::vector<VARIANT> args) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        DISPID id;
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &n, 1, 0x0409, &id), S_OK);
        // DISPPARAMS holds arguments last first, so Add(2, 3) is passed as 3, 2. The reversed
        // vector is a plain copy that shares its strings with args.
        std::vector<VARIANT> rg(args.rbegin(), args.rend());
        DISPPARAMS dp = {rg.data(), nullptr, static_cast<UINT>(rg.size()), 0};
        VARIANT r;
        VariantInit(&r);
        EXPECT_EQ(calc->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
        std::string t = TextOf(r);
        VariantClear(&r);
        // Clears args only: clearing rg as well would free the shared strings twice.
        for (VARIANT& v : args) VariantClear(&v);
        return t;
    };
    auto i4 = [](LONG v) {
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    };
    auto str = [](const char16_t* s) {
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_BSTR;
        r.bstrVal = SysAllocString(s);
        return r;
    };
    EXPECT_EQ(Eval(u"calc.Add(2, 3)"), invoke(u"Add", {i4(2), i4(3)}));
    EXPECT_EQ(Eval(u"calc.ADD(2)"), invoke(u"Add", {i4(2)}));
    // An argument left empty at the end counts as not given, so the call matches the one with a
    // single argument.
    EXPECT_EQ(Eval(u"calc.add(2, )"), invoke(u"Add", {i4(2)}));
    EXPECT_EQ(Eval(u"calc.Probe()"), "missing");
    EXPECT_EQ(Eval(u"calc.Probe()"), invoke(u"Probe", {}));
    // An explicit Empty is a value and not a missing argument; the member can tell the two apart.
    EXPECT_EQ(Eval(u"calc.Probe(Empty)"), "empty");
    EXPECT_EQ(Eval(u"calc.Twice(\"1.5\")"), invoke(u"Twice", {str(u"1.5")}));
    EXPECT_EQ(Eval(u"calc.Add()"), "error: Wrong number of arguments or invalid property assignment: 'Add'");
    EXPECT_EQ(Eval(u"calc.Nope(1)"), "error: Object doesn't support this property or method: 'Nope'");
    EXPECT_EQ(Eval(u"calc.Small(40000)"), "error: Overflow: 'Small'");
    EXPECT_EQ(Eval(u"calc"), "41");  // the default member

    Add(uR"(
Sub SetItems(k)
    calc.Item(k) = "v" & k
    calc.Name = "renamed"
End Sub

Function Swapped()
    a = 1: b = "two"
    calc.Swap a, b
    Swapped = a & "," & b
End Function

Function Caught()
    On Error Resume Next
    calc.Fail
    Caught = Err.Number & "|" & Err.Description & "|" & Err.Source
    Err.Clear
    calc.Throws
    Caught = Caught & "|" & Err.Description
    On Error GoTo 0
    Caught = Caught & "|" & Err.Number
End Function

Function Raised()
    On Error Resume Next
    Err.Raise 5001, "me", "my own"
    Raised = Err.Number & "|" & Err.Description & "|" & Err.Source
End Function
)");
    VARIANT k;
    VariantInit(&k);
    k.vt = VT_I2;
    k.iVal = 2;
    ASSERT_EQ(control.Run(u"SetItems", std::span<const VARIANT>(&k, 1), nullptr), S_OK) << Error();
    // k holds 2, so the script stored "v" & 2 under index 2. This checks an indexed property
    // assignment from the host's side.
    EXPECT_EQ(TextOf(calc->items[2]), "v2");
    EXPECT_EQ(calc->name, u"renamed");
    EXPECT_EQ(Eval(u"calc.Item(2) & calc.name"), "v2renamed");
    // The variables are passed by reference, so what the host writes into its arguments reaches a
    // and b in the script.
    EXPECT_EQ(Run(u"Swapped"), "two,1");
    // -2147467259 is E_FAIL, 0x80004005, read as a signed number. An exception thrown inside a
    // member also arrives as a script error, and On Error GoTo 0 resets Err, which gives the last
    // 0.
    EXPECT_EQ(Run(u"Caught"), "-2147467259|calc failed|Calc|thrown inside|0");
    EXPECT_EQ(Run(u"Raised"), "5001|my own|me");
    // Without a handler the host's failure is the call's error.
    EXPECT_EQ(control.Eval(u"calc.Fail()", nullptr), E_FAIL);
    EXPECT_EQ(control.Error().number, E_FAIL);
    EXPECT_EQ(Error(), "calc failed");
    EXPECT_EQ(Eval(u"calc.Item(7)"), "error: index out of range");
    EXPECT_EQ(Eval(u"TypeName(calc)"), "Calc");
}

TEST_F(ScriptControl, GlobalObjectsLendTheirMembers) {
    // The last argument makes the object's members reachable without its name. An assignment to
    // Name then sets the property on calc instead of creating a script variable.
    ASSERT_EQ(control.AddObject(u"g", calc, true), S_OK);
    EXPECT_EQ(Eval(u"Add(1, 2)"), "3");
    Add(u"Sub Rename()\n Name = \"global\"\nEnd Sub\n");
    ASSERT_EQ(control.Run(u"Rename", {}, nullptr), S_OK) << Error();
    EXPECT_EQ(calc->name, u"global");
    EXPECT_EQ(Eval(u"g.Name"), "global");
}

TEST_F(ScriptControl, CompileErrorsNameTheConstructLineAndColumn) {
    struct Case {
        const char16_t* code;
        const char* description;
        // Both count from 1, and the column marks where the construct starts: With after two
        // blanks is at column 3. In "x = (1 + " the line is 9 characters long, so the missing
        // operand is reported at column 10.
        LONG line, column;
    } cases[] = {
        {u"x = 1\nWhile x < 3\nWend\n", "Unsupported construct 'While' (line 2, column 1)", 2, 1},
        {u"Sub A()\n  With x\n  End With\nEnd Sub\n", "Unsupported construct 'With' (line 2, column 3)", 2, 3},
        {u"x = #1/1/2000#\n", "Unsupported construct '#' (line 1, column 5)", 1, 5},
        {u"x = 1 Xor 2\n", "Unsupported construct 'Xor' (line 1, column 7)", 1, 7},
        {u"Dim a(2, 3)\n", "Unsupported construct 'arrays of more than one dimension' (line 1, column 8)", 1, 8},
        {u"Select Case x\nCase Is > 2\nEnd Select\n", "Unsupported construct 'Case Is' (line 2, column 6)", 2, 6},
        {u"Class C\nEnd Class\n", "Unsupported construct 'Class' (line 1, column 1)", 1, 1},
        {u"Set x = New Foo\n", "Unsupported construct 'New' (line 1, column 9)", 1, 9},
        {u"x = (1 + \n", "Expected expression (line 1, column 10)", 1, 10},
        {u"If x Then\ny = 1\n", "Unexpected end of code (line 3, column 1)", 3, 1},
        {u"x = \"open\n", "Unterminated string constant (line 1, column 5)", 1, 5},
        {u"Exit Do\n", "Invalid 'Exit' statement (line 1, column 1)", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NE(control.AddCode(c.code), S_OK) << Narrow(c.code);
        EXPECT_EQ(Error(), c.description) << Narrow(c.code);
        EXPECT_EQ(control.Error().line, c.line) << Narrow(c.code);
        EXPECT_EQ(control.Error().column, c.column) << Narrow(c.code);
        EXPECT_EQ(control.Error().source, u"Compilation error");
    }
    EXPECT_NE(control.AddCode(u"x = 1\nWhile x < 3\nWend\n"), S_OK);
    // The error also carries the source line it was found in, without the line end.
    EXPECT_EQ(control.Error().text, u"While x < 3");
    // Deep nesting is refused, not recursed into.
    std::u16string deep = u"x = " + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
    EXPECT_NE(control.AddCode(deep), S_OK);
    EXPECT_NE(Error().find("Nesting too deep"), std::string::npos);
    // The refusal leaves the control working: the next expression is evaluated as usual.
    EXPECT_EQ(Eval(u"1 + 1"), "2");
}

TEST_F(ScriptControl, RunTimeErrorsAndOptionExplicit) {
    Add(u"Function Div(a, b)\n Div = a / b\nEnd Function\n");
    EXPECT_EQ(Eval(u"Div(1, 0)"), "error: Division by zero");
    // The line is counted within the code that defined Div, not within the expression that called
    // it.
    EXPECT_EQ(control.Error().line, 2);
    EXPECT_EQ(control.Error().number, 11);
    EXPECT_EQ(Eval(u"Div(1)"), "error: Wrong number of arguments or invalid property assignment: 'Div'");
    EXPECT_EQ(Eval(u"NoSuch(1)"), "error: Type mismatch: 'NoSuch'");
    // The same unknown name gives a different error here: Run looks for a procedure and doesn't
    // find it, while inside an expression it is a type mismatch.
    EXPECT_EQ(control.Run(u"NoSuch", {}, nullptr), script::ScriptHresult(35));
    Add(u"Set none = Nothing\n");
    EXPECT_EQ(Eval(u"none.x"), "error: Object variable not set");
    EXPECT_EQ(Eval(u"none + 1"), "error: Object variable not set");
    script::Control strict;
    ASSERT_EQ(strict.SetLanguage(u"VBScript"), S_OK);
    EXPECT_NE(strict.AddCode(u"Option Explicit\nDim a\na = 1\nb = 2\n"), S_OK);
    EXPECT_EQ(Narrow(strict.Error().description), "Variable is undefined: 'b'");
    EXPECT_EQ(strict.Error().line, 4);
}

// Each probe ends in a script error naming the breach, and the control
// answers the next call.
TEST_F(ScriptControl, SandboxProbes) {
    struct Probe {
        const char* file;
        // True if AddCode must already refuse the file. Otherwise the code has to load, and it
        // fails only when its procedure Probe runs.
        bool compile;
        const char* description;
    } probes[] = {
        {"create_object.vbs", true, "'CreateObject' is not available in this script dialect (line 2, column 15)"},
        {"get_object.vbs", true, "'GetObject' is not available in this script dialect (line 2, column 13)"},
        {"execute.vbs", true, "'Execute' is not available in this script dialect (line 2, column 5)"},
        {"shell.vbs", true, "'Shell' is not available in this script dialect (line 2, column 5)"},
        {"registry.vbs", true, "'RegRead' is not available in this script dialect (line 2, column 9)"},
        {"wscript.vbs", true, "'WScript' is not available in this script dialect (line 2, column 14)"},
        {"endless_loop.vbs", false, "Script limit: more than 1000000 statements in one call"},
        {"endless_resumed.vbs", false, "Script limit: more than 1000000 statements in one call"},
        {"spread_statements.vbs", false, "Script limit: more than 1000000 statements in one call"},
        {"recursion.vbs", false, "Script limit: procedure calls nested deeper than 256"},
        {"doubling.vbs", false, "Script limit: more than 16 MiB of strings and arrays"},
        {"many_strings.vbs", false, "Script limit: more than 16 MiB of strings and arrays"},
    };
    for (const Probe& p : probes) {
        // A fresh control for each file, so that nothing one probe leaves behind can change the
        // outcome of the next.
        script::Control c;
        ASSERT_EQ(c.SetLanguage(u"VBScript"), S_OK);
        ASSERT_EQ(c.AddObject(u"calc", calc, false), S_OK);
        const std::u16string code = Wide(ReadFile(std::string(QUILLON_TEST_DATA_DIR) + "/script/" + p.file));
        // Stops on a missing file, whose empty text could otherwise be mistaken for a script that
        // loads.
        ASSERT_FALSE(code.empty()) << p.file;
        const HRESULT added = c.AddCode(code);
        if (p.compile) {
            EXPECT_EQ(added, script::ScriptHresult(1002)) << p.file;
        } else {
            ASSERT_EQ(added, S_OK) << p.file << ": " << Narrow(c.Error().description);
            EXPECT_NE(c.Run(u"Probe", {}, nullptr), S_OK) << p.file;
        }
        EXPECT_EQ(Narrow(c.Error().description), p.description) << p.file;
        // Usable after.
        ASSERT_EQ(c.AddCode(u"Function Fine()\n Fine = calc.Add(40, 2)\nEnd Function\n"), S_OK) << p.file;
        VARIANT r;
        VariantInit(&r);
        ASSERT_EQ(c.Run(u"Fine", {}, &r), S_OK) << p.file << ": " << Narrow(c.Error().description);
        EXPECT_EQ(TextOf(r), "42") << p.file;
        VariantClear(&r);
    }
}

// The statement limit counts what called procedures execute: the same work
// passes when it stays under the limit, and each call starts afresh.
TEST_F(ScriptControl, StatementLimitIsPerCallAndCountsCalledProcedures) {
    Add(u"Sub Burn(n)\n For k = 1 To n\n Next\nEnd Sub\n"
        u"Sub Spread(times, n)\n For i = 1 To times\n Burn n\n Next\nEnd Sub\n");
    VARIANT args[2];
    for (VARIANT& a : args) {
        VariantInit(&a);
        a.vt = VT_I4;
    }
    args[0].lVal = 4;
    args[1].lVal = 200000;  // 800000 rounds: under the limit
    EXPECT_EQ(control.Run(u"Spread", args, nullptr), S_OK) << Error();
    // Two runs of 800000 rounds would make 1600000 together, so the second succeeds only because
    // the count starts again at zero.
    EXPECT_EQ(control.Run(u"Spread", args, nullptr), S_OK) << Error();  // not carried over
    args[0].lVal = 6;  // 1200000 rounds, 6 of them at the top
    // No single call of Burn exceeds 200000 rounds, so the refusal shows that the count adds up
    // over all the calls made by Spread.
    EXPECT_NE(control.Run(u"Spread", args, nullptr), S_OK);
    EXPECT_EQ(Error(), "Script limit: more than 1000000 statements in one call");
    EXPECT_EQ(control.Error().number, script::kErrTooManyStatements);
}

// Each output line is an expression, a tab and the expected text. The test needs python3 on the
// path and compares the strings exactly, so both sides have to format numbers alike.
TEST_F(ScriptControl, BuiltinsAgreeWithPython) {
    const std::string cmd = "python3 " + std::string(QUILLON_TEST_DATA_DIR) + "/script/builtins_oracle.py 20240";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string all;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) all.append(buf, n);
    // A script that stops halfway ends with a non-zero status, so its partial output is never
    // taken for a full run.
    ASSERT_EQ(pclose(pipe), 0) << cmd;
    std::istringstream lines(all);
    std::string line;
    int cases = 0, cints = 0;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string expr = line.substr(0, tab), expected = line.substr(tab + 1);
        EXPECT_EQ(Eval(Wide(expr)), expected) << expr;
        ++cases;
        // rfind with position 0 matches only at the start of the line, and the comparison adds 1
        // or 0.
        cints += expr.rfind("CInt(", 0) == 0;
    }
    // The totals guard against a script that succeeds but prints too little, which would otherwise
    // pass with few or no comparisons.
    EXPECT_EQ(cints, 10000);
    EXPECT_GT(cases, 15000);
}

}  // namespace

namespace {

// A host member that calls back into the control running it.
script::Control* reentered = nullptr;
// Starts as S_OK so that the E_UNEXPECTED the test looks for can only come from a callback that
// really ran.
HRESULT reenteredResult = S_OK;

// The member reports success whatever the inner Eval returned, so the outer call ends normally and
// the refusal is seen in reenteredResult alone. The pointer reentered must be set before a script
// calls it.
const com::Member kCallbackMembers[] = {
    {u"CallBack", 1, com::MemberKind::Method, {}, VT_EMPTY,
     [](void*, VARIANT*, VARIANT*) {
         reenteredResult = reentered->Eval(u"1", nullptr);
         return S_OK;
     }},
};

class Callback final : public com::Dispatch<Callback> {
public:
    // The table is built on the first call and shared by every Callback after that.
    static const com::DispatchTable& Table() {
        static const com::DispatchTable table(kCallbackMembers, u"Callback", IID_NULL);
        return table;
    }
};

TEST_F(ScriptControl, TreesTheInterpreterWalksAreBounded) {
    // Operator chains and member chains build tall trees without deep
    // parser recursion: they are refused by height.
    std::u16string chain = u"x = 1";
    for (int i = 0; i < 20000; ++i) chain += u" + 1";
    EXPECT_NE(control.AddCode(chain), S_OK);
    // The nth plus sign of this chain stands at column 4n + 3, so column 259 is the 64th: the
    // parser gives up there and not at the end of the 20000 terms.
    EXPECT_EQ(Error(), "Expression too complex (line 1, column 259)");
    std::u16string members = u"x = a";
    for (int i = 0; i < 20000; ++i) members += u".b(c.d)";
    EXPECT_NE(control.AddCode(members), S_OK);
    EXPECT_NE(Error().find("Expression too complex"), std::string::npos) << Error();
    std::u16string fine = u"x = 1";
    // 40 operators stay below that height, and 1 + 40 = 41 shows that the sum was really computed.
    for (int i = 0; i < 40; ++i) fine += u" + 1";
    Add(fine);
    EXPECT_EQ(Eval(u"x"), "41");
}

TEST_F(ScriptControl, ArrayCopiesCountAsWork) {
    // Each For Each copies the array: about 110 copies of 9.6 MB (counted
    // four times for their elements) pass the work
    // budget of one call long before the statement limit.
    Add(u"Sub Copies()\n ReDim a(600000)\n For i = 1 To 1000\n  For Each e In a\n   Exit For\n  Next\n Next\nEnd Sub\n");
    // Four times 9.6 MB is 38.4 MB a copy, and 4 GiB has room for 111 of those, so the loop breaks
    // off at about a ninth of its 1000 rounds. One array alone stays below the 16 MiB memory
    // limit.
    EXPECT_NE(control.Run(u"Copies", {}, nullptr), S_OK);
    EXPECT_EQ(Error(), "Script limit: more than 4 GiB of string and array work in one call");
    EXPECT_EQ(Eval(u"2 * 21"), "42");
}

TEST_F(ScriptControl, HostCallingBackIsRefused) {
    auto* cb = new Callback;
    ASSERT_EQ(control.AddObject(u"cb", cb, false), S_OK);
    reentered = &control;
    Add(u"Sub Go()\n cb.CallBack\nEnd Sub\n");
    EXPECT_EQ(control.Run(u"Go", {}, nullptr), S_OK) << Error();
    // The inner Eval was refused because the control was still running Go, while Go itself
    // finished without an error.
    EXPECT_EQ(reenteredResult, E_UNEXPECTED);
    EXPECT_EQ(Eval(u"1 + 1"), "2");
    // The pointer is global but the control belongs to the fixture, so it must not outlast this
    // test.
    reentered = nullptr;
    cb->Release();
}

}  // namespace

namespace {

TEST_F(ScriptControl, StringCopiesCountAsWork) {
    // A 4 MiB string copied or measured in a loop: about a thousand rounds
    // pass the work budget, far under the statement limit.
    Add(u"Function Big()\n s = \"x\"\n For i = 1 To 21\n  s = s & s\n Next\n Big = s\nEnd Function\n"
        u"Sub Copies()\n s = Big()\n For i = 1 To 1100\n  t = s\n Next\nEnd Sub\n"
        u"Sub Lengths()\n s = Big()\n For i = 1 To 1100\n  n = Len(s)\n Next\nEnd Sub\n");
    // Big gives 2097152 characters of two bytes, which is 4 MiB. 4 GiB holds 1024 of those, so
    // 1100 rounds must exceed the budget. Len is charged like a copy even though it stores only a
    // number.
    for (const char16_t* proc : {u"Copies", u"Lengths"}) {
        EXPECT_NE(control.Run(proc, {}, nullptr), S_OK) << Narrow(proc);
        EXPECT_EQ(Error(), "Script limit: more than 4 GiB of string and array work in one call") << Narrow(proc);
    }
    // 21 doublings of one character make 2 to the power of 21. Big passes when called alone, so it
    // is the loops above that use up the budget.
    EXPECT_EQ(Eval(u"Len(Big())"), "2097152");
}

}  // namespace

namespace {

// Controls on different threads share nothing but read-only tables.
TEST(ScriptControlThreads, ControlsRunSideBySide) {
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes its own element, so no lock is needed and
    // the vector never moves.
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &results] {
            // The locale belongs to the thread, so the odd threads format with a comma while the
            // even ones use a point at the same time.
            SetThreadLocale(t % 2 ? 0x0407 : 0x0409);
            script::Control c;
            c.SetLanguage(u"VBScript");
            c.AddCode(u"Function F()\n For i = 1 To 20000\n  s = s & CStr(i Mod 3)\n Next\n F = Len(s) & CStr(1.5)\nEnd Function\n");
            VARIANT r;
            VariantInit(&r);
            // A failed run leaves the slot empty, and the comparisons after the joins report it.
            if (SUCCEEDED(c.Run(u"F", {}, &r))) results[static_cast<std::size_t>(t)] = TextOf(r);
            VariantClear(&r);
        });
    for (std::thread& th : threads) th.join();
    // This is two texts joined and not one number: the length 20000 followed by "1.5".
    EXPECT_EQ(results[0], "200001.5");
    EXPECT_EQ(results[1], "200001,5");
    EXPECT_EQ(results[2], "200001.5");
    EXPECT_EQ(results[3], "200001,5");
}

}  // namespace

namespace {

// A host may make the limits stricter, never looser.
TEST(ScriptControlLimits, LoweredNeverRaised) {
    script::Limits strict;
    strict.statements = 1000;
    strict.depth = 8;
    strict.stringBytes = 1u << 20;
    strict.workBytes = 8u << 20;
    script::Limits loose;
    loose.statements = 1000000000;
    loose.depth = 100000;
    loose.stringBytes = 1ull << 40;
    loose.workBytes = 1ull << 50;
    struct Case {
        // Only a reference, so strict and loose have to be declared before the array and outlive
        // it.
        const script::Limits& limits;
        const char16_t* proc;
        const char* description;
    } cases[] = {
        {strict, u"Spin", "Script limit: more than 1000 statements in one call"},
        {strict, u"Dive", "Script limit: procedure calls nested deeper than 8"},
        {strict, u"Grow", "Script limit: more than 1 MiB of strings and arrays"},
        {strict, u"Copy", "Script limit: more than 8 MiB of string and array work in one call"},
        {loose, u"Spin", "Script limit: more than 1000000 statements in one call"},
        {loose, u"Dive", "Script limit: procedure calls nested deeper than 256"},
        {loose, u"Grow", "Script limit: more than 16 MiB of strings and arrays"},
    };
    for (const Case& c : cases) {
        script::Control control(c.limits);
        ASSERT_EQ(control.SetLanguage(u"VBScript"), S_OK);
        // Each procedure is built to meet one limit first. In Copy, ten times ten characters
        // doubled 11 times make 204800, or 409600 bytes: s and t together stay under 1 MiB, but
        // some twenty copies use up 8 MiB, long before 1000 statements.
        ASSERT_EQ(control.AddCode(u"Sub Spin()\n Do\n Loop\nEnd Sub\n"
                                  u"Sub Dive()\n Dive\nEnd Sub\n"
                                  u"Sub Grow()\n s = \"x\"\n Do\n  s = s & s\n Loop\nEnd Sub\n"
                                  u"Sub Copy()\n s = \"0123456789\"\n s = s & s & s & s & s & s & s & s & s & s\n"
                                  u" For i = 1 To 11\n  s = s & s\n Next\n Do\n  t = s\n Loop\nEnd Sub\n"),
                  S_OK);
        EXPECT_NE(control.Run(c.proc, {}, nullptr), S_OK);
        EXPECT_EQ(Narrow(control.Error().description), c.description) << Narrow(c.proc);
    }
}

}  // namespace
