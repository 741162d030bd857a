/*
 * Holds the text of the VBScript that goes with a layer file and writes it to disk. FormScriptText
 * joins the fixed lines and puts the change-code field name into the CHGCODE constant;
 * WriteFormScript stores the result. In the script, InitForm has to run first: it keeps the form
 * and the current subtype in global variables, and PageIsActive does nothing until then.
 * FormUnloaded lets the form go again. The routines find controls by the prefixes stc, inv and stv
 * that EditForm.cpp gives them, and rely on the order in which it writes the inv and stv controls.
 */
#include "handheld/files/FormScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/com/error.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

// The lines of the script; "%CHGCODE%" stands for the change-code field.
constexpr const char* kLines[] = {
    "'------------------------------------------------------------------------",
    "' Form script of a layer exported for editing on the handheld.",
    "'",
    "' The layer file calls these routines from its event attributes: the",
    "' change-code field (the last field of the layer's table) records",
    "' whether a feature was added (1), its attributes changed (2) or its",
    "' geometry changed (3), and check-in reads it back. The routines also",
    "' check values against range domains and show the controls of the",
    "' subtype chosen on the edit form.",
    "'------------------------------------------------------------------------",
    "Option Explicit",
    "",
    "Const CHGCODE = \"%CHGCODE%\"",
    "Const CODE_NEWFEATURE = 1",
    "Const CODE_GEOMUPDATE = 3",
    "Const FORMMODE_NEW = 3",
    "Const FORMMODE_ID = 1",
    "Const PREFIX_LENGTH = 3",
    "Const PREFIX_STC = \"stc\"",
    "Const PREFIX_INV = \"inv\"",
    "Const PREFIX_STV = \"stv\"",
    "Const TAG_DEFAULT = \"default@@\"",
    "",
    "Dim g_pForm",
    "Dim g_lngCurrSTValue",
    "Dim g_blnFormActive",
    "Dim g_blnSTExist",
    "g_blnFormActive = False",
    "g_blnSTExist = False",
    "",
    "Sub CheckFennicVersion()",
    "  If Application.Properties(\"MajorVersion\") = 6 And Application.Properties(\"MinorVersion\") = 0 And _",
    "     Application.Properties(\"Revision\") = 0 Then",
    "    MsgBox \"The layer \" & Layer.Name & \" was exported from Teldra and contains features that are not supported in this version of Fennic.\" & _",
    "      vbCrLf & \"Please upgrade to the latest version of Fennic.\", vbExclamation, \"Fennic upgrade required\"",
    "  End If",
    "End Sub",
    "",
    "' Whether the last field of the layer's table is the change-code field.",
    "Function HasChgCode(pRecords)",
    "  HasChgCode = (StrComp(pRecords.Fields(pRecords.Fields.Count).Name, CHGCODE, 1) = 0)",
    "End Function",
    "",
    "Sub HandleOnFeatureChanged(pCode)",
    "  Dim pRecords, lngCode",
    "  Set pRecords = Layer.Records",
    "  If HasChgCode(pRecords) Then",
    "    pRecords.Bookmark = ThisEvent.Bookmark",
    "    lngCode = pRecords.Fields(CHGCODE).Value",
    "    If lngCode <> CODE_GEOMUPDATE And lngCode <> CODE_NEWFEATURE Then",
    "      Call UpdateChgCode(pCode)",
    "    End If",
    "  End If",
    "End Sub",
    "",
    "Sub UpdateChgCode(pCode)",
    "  Dim pRecords",
    "  Set pRecords = Layer.Records",
    "  If HasChgCode(pRecords) Then",
    "    pRecords.Bookmark = ThisEvent.Bookmark",
    "    pRecords.Fields(CHGCODE).Value = pCode",
    "    pRecords.Update",
    "  End If",
    "End Sub",
    "",
    "Sub ValidateRange(pMin, pMax)",
    "  Dim pControl, pBound",
    "  Set pControl = ThisEvent.Object",
    "  If Not pControl.Visible Then Exit Sub",
    "  If g_blnSTExist And GetControlPrefix(pControl.Name) = PREFIX_STV Then",
    "    Call GetControl(GetInvControlName(pControl.Name), pBound)",
    "    If Not IsEmpty(pBound) Then pControl.Value = pBound.Value",
    "  End If",
    "  If pControl.Type = \"DATETIME\" Then",
    "    If CDate(pControl.Value) < CDate(pMin) Or CDate(pControl.Value) > CDate(pMax) Then",
    "      ThisEvent.Result = False",
    "      ThisEvent.MessageText = \"Please enter a date between \" & pMin & \" and \" & pMax",
    "      ThisEvent.MessageType = vbExclamation",
    "    End If",
    "  ElseIf IsNumeric(pControl.Value) Then",
    "    If CDbl(pControl.Value) < CDbl(pMin) Or CDbl(pControl.Value) > CDbl(pMax) Then",
    "      ThisEvent.Result = False",
    "      ThisEvent.MessageText = \"Please enter a value between \" & pMin & \" and \" & pMax",
    "      ThisEvent.MessageType = vbExclamation",
    "    End If",
    "  End If",
    "End Sub",
    "",
    "Sub InitForm()",
    "  Dim pPage, pControl, blnFound",
    "  g_blnFormActive = True",
    "  Set g_pForm = ThisEvent.Object",
    "  blnFound = False",
    "  For Each pPage In g_pForm.Pages",
    "    For Each pControl In pPage.Controls",
    "      If Not blnFound And GetControlPrefix(pControl.Name) = PREFIX_STC Then",
    "        g_lngCurrSTValue = CLng(pControl.Field.Value)",
    "        g_blnSTExist = True",
    "        blnFound = True",
    "      End If",
    "    Next",
    "  Next",
    "  If g_pForm.Mode = FORMMODE_NEW And g_blnSTExist Then Call ResetSTDefaults",
    "  On Error Resume Next",
    "  g_pForm.Pages(g_pForm.ActivePage).Activate",
    "End Sub",
    "",
    "Function GetControlPrefix(pName)",
    "  GetControlPrefix = Left(pName, PREFIX_LENGTH)",
    "End Function",
    "",
    "Function GetSTVControlValue(pName)",
    "  Dim lngAt",
    "  lngAt = InStr(PREFIX_LENGTH + 1, pName, \"_\", 1)",
    "  GetSTVControlValue = Mid(pName, PREFIX_LENGTH + 1, lngAt - PREFIX_LENGTH - 1)",
    "End Function",
    "",
    "Function GetInvControlName(pName)",
    "  GetInvControlName = PREFIX_INV & Mid(pName, InStr(PREFIX_LENGTH + 1, pName, \"_\", 1) + 1)",
    "End Function",
    "",
    "Sub SetCboValue(pCbo, pValue)",
    "  Dim i",
    "  For i = 0 To pCbo.ListCount - 1",
    "    pCbo.ListIndex = i",
    "    If CStr(pCbo.Value) = CStr(pValue) Then Exit Sub",
    "  Next",
    "  pCbo.ListIndex = -1",
    "End Sub",
    "",
    "Sub STVSelectionChanged()",
    "  Dim pControl, pBound",
    "  If Not g_blnFormActive Then Exit Sub",
    "  Set pControl = ThisEvent.Object",
    "  On Error Resume Next",
    "  If pControl.Parent.Parent.Mode = FORMMODE_ID Then Exit Sub",
    "  On Error GoTo 0",
    "  Call GetControl(GetInvControlName(pControl.Name), pBound)",
    "  If Not IsEmpty(pBound) Then pBound.Value = pControl.Value",
    "End Sub",
    "",
    "Sub STSelected()",
    "  Dim pPage",
    "  Set pPage = ThisEvent.Object.Parent",
    "  g_lngCurrSTValue = CLng(ThisEvent.Object.Value)",
    "  Call ResetSTDefaults",
    "  pPage.Activate",
    "End Sub",
    "",
    "Sub ResetSTDefaults()",
    "  Dim pPage, pControl, pBound, blnFound, strValue, strDefault, i",
    "  For Each pPage In g_pForm.Pages",
    "    For i = 1 To pPage.Controls.Count",
    "      Set pControl = pPage.Controls(i)",
    "      If GetControlPrefix(pControl.Name) = PREFIX_INV Then",
    "        blnFound = False",
    "        Set pBound = pControl",
    "      ElseIf GetControlPrefix(pControl.Name) = PREFIX_STV And Not blnFound Then",
    "        strValue = GetSTVControlValue(pControl.Name)",
    "        If strValue = CStr(g_lngCurrSTValue) Or strValue = TAG_DEFAULT Then",
    "          blnFound = True",
    "          strDefault = Replace(pControl.DefaultValue, Chr(34), \"\")",
    "          If strDefault <> \"\" Then",
    "            pBound.Field.Value = strDefault",
    "            pBound.Value = pBound.Field.Value",
    "          End If",
    "        End If",
    "      End If",
    "    Next",
    "  Next",
    "End Sub",
    "",
    "Sub GetControl(pControlName, pControlRef)",
    "  Dim pPage, pControl",
    "  For Each pPage In g_pForm.Pages",
    "    For Each pControl In pPage.Controls",
    "      If pControl.Name = pControlName Then",
    "        Set pControlRef = pControl",
    "        Exit Sub",
    "      End If",
    "    Next",
    "  Next",
    "End Sub",
    "",
    "Sub PageIsActive()",
    "  Dim pControl, varValue, blnFound, strValue",
    "  If Not (g_blnSTExist And g_blnFormActive) Then Exit Sub",
    "  For Each pControl In ThisEvent.Object.Controls",
    "    If GetControlPrefix(pControl.Name) = PREFIX_INV Then",
    "      varValue = pControl.Field.Value",
    "      pControl.Visible = False",
    "      blnFound = False",
    "    ElseIf GetControlPrefix(pControl.Name) = PREFIX_STV Then",
    "      strValue = GetSTVControlValue(pControl.Name)",
    "      If Not blnFound And (strValue = CStr(g_lngCurrSTValue) Or strValue = TAG_DEFAULT) Then",
    "        pControl.Visible = True",
    "        If pControl.Type = \"COMBOBOX\" Then",
    "          Call SetCboValue(pControl, varValue)",
    "        Else",
    "          pControl.Value = varValue",
    "        End If",
    "        blnFound = True",
    "      Else",
    "        pControl.Visible = False",
    "      End If",
    "    End If",
    "  Next",
    "End Sub",
    "",
    "Sub FormUnloaded()",
    "  g_blnFormActive = False",
    "  Set g_pForm = Nothing",
    "End Sub",
};

}  // namespace

// The result is plain ASCII, as both the fixed lines and the filtered name are, so it needs no
// encoding step. With the name __ChgCode the constant's line reads Const CHGCODE = "__ChgCode".
// The script compares this constant, ignoring case, with the name of the table's last field before
// it reads or writes a change code; if they differ, changes go unrecorded and no error appears.
std::string FormScriptText(const std::u16string& changeCodeField) {
    // The name as a string literal of the script: quotes doubled, and only
    // characters a dBASE field name can hold.
    std::string name;
    // Other characters are dropped, so a line break in the name cannot split the Const line.
    for (char16_t c : changeCodeField) {
        // VBScript writes a quote inside a literal as two; a single one would end the constant
        // early.
        if (c == u'"') name += "\"\"";
        else if (c >= 0x20 && c < 0x7F) name += static_cast<char>(c);
    }
    std::string out;
    // The order of the lines counts: Option Explicit has to precede the other statements, and with
    // it in force a new script variable needs a Dim. The statements outside the routines, which
    // set both flags to False, run when the script is loaded.
    for (const char* line : kLines) {
        std::string l = line;
        // One search per line is enough, as the mark stands only in the Const line and the
        // routines use the constant. A second mark on the same line would stay as it is.
        const std::size_t at = l.find("%CHGCODE%");
        // 9 is the length of %CHGCODE% with both percent signs and must change with the mark.
        if (at != std::string::npos) l.replace(at, 9, name);
        out += l + "\r\n";
    }
    return out;
}

// Works in three steps: build the text in memory, write it to the temporary file, rename that over
// the target. The target is touched only in the last step, and a failed write or rename leaves
// through the fail helper.
HRESULT WriteFormScript(const std::u16string& path, const std::u16string& changeCodeField) {
    const std::string text = FormScriptText(changeCodeField);
    const std::filesystem::path target = win32::HostPath(path);
    // For pump.vbs this is pump.vbs.tmp-write in the same folder, so the rename stays on one
    // volume and needs no copy. The name is fixed: a leftover from an interrupted run is
    // overwritten by the next, but two writers of the same path must not run at once.
    const std::filesystem::path temp = target.string() + ".tmp-write";
    // Shared way out for errors. The error code keeps remove from throwing and is then ignored, so
    // the caller hears the reason that led here and not a failed clean-up.
    const auto fail = [&](const std::u16string& why) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return com::ReportError(E_FAIL, IID_IUnknown, u"Handheld form script", u"The form script " + path + u" could not be written: " + why);
    };
    {
        // Binary mode keeps the CR LF pairs as they are; text mode on Windows would turn each into
        // CR CR LF. The block closes the stream before the rename, because Windows by default
        // refuses to rename a file that is still open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail(u"the file cannot be created");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Without the flush, data could still sit in the stream's buffer and a full disk would
        // escape the test below.
        out.flush();
        if (!out) return fail(u"the disk refused the data");
    }
    std::error_code ec;
    // Replaces an existing script. This overload hands back the failure instead of throwing, so it
    // can be reported like the others.
    std::filesystem::rename(temp, target, ec);
    if (ec) return fail(hostgp::FromUtf8(ec.message()));
    return S_OK;
}

}  // namespace handheld
