' A list's line picked by a script: the list's click runs as if the user
' had picked it, and its script sees the picked line.
Function Ptq_Initialize()
    ptq.GetControl("@kind").ListIndex = 0
End Function

Function kind_OnClick()
    ptq.MessageBox "picked " & ptq.getValueOf("@kind", True) & " (" & ptq.getValueOf("@kind") & ")", "t"
    kind_OnClick = 0
End Function
