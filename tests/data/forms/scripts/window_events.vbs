' The content window's own events: the flag's click reaches the host only
' while the note does not say veto; the note's focus script fails; the
' counter's change script changes it again.
Function FLAG_ONCLICK()
    If ptq.getValueOf("@note") = "veto" Then FLAG_ONCLICK = 1 Else FLAG_ONCLICK = 0
End Function

Function note_OnGotFocus()
    Dim x
    x = 1 / 0
    note_OnGotFocus = 1
End Function

Function count_OnChange()
    ptq.GetControl("@count").Value = ptq.getValueOf("@count") & "+"
    count_OnChange = 0
End Function
