' The scripts of dialog/scripted.xfd: the start-up greets the customer and
' locks the note; a changed quantity writes the note; a changed name is
' kept from the host; OK closes only while the quantity is below 10.
Function Ptq_Initialize()
    ptq.GetControl("@who").Value = "Dear " & ptq.getValueOf("@who")
    ptq.Disabled("@note") = True
End Function

Function qty_OnChange()
    ptq.GetControl("@note").Value = "qty " & ptq.getValueOf("@qty") & " for " & ptq.getValueOf("@who")
    qty_OnChange = 0
End Function

Function WHO_ONCHANGE()
    WHO_ONCHANGE = 1
End Function

Function OK_OnClick()
    If CInt(ptq.getValueOf("@qty")) < 10 Then OK_OnClick = 0 Else OK_OnClick = 1
End Function
