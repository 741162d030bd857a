' The scenario of a dialog: the start-up picks the bridge and greys the
' note; OK closes only once the bridge is picked.
Function Ptq_Initialize()
    ptq.GetControl("@kind").ListIndex = 2
    ptq.Disabled("@note") = True
End Function

Function OK_OnClick()
    If ptq.getValueOf("@kind") = "B12" And ptq.getValueOf("@kind", True) = "Bridge" Then
        OK_OnClick = 0
    Else
        OK_OnClick = 1
    End If
End Function
