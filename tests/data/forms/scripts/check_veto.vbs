' A check box's click reaches the host only while the note does not say veto.
Function FLAG_ONCLICK()
    If ptq.getValueOf("@note") = "veto" Then FLAG_ONCLICK = 1 Else FLAG_ONCLICK = 0
End Function

Function note_OnChange()
    note_OnChange = "0 but text"
End Function

Function note_OnGotFocus()
    Dim x
    x = 1 / 0
    note_OnGotFocus = 1
End Function
