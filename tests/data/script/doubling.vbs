' Doubles a string towards 1 GiB.
Sub Probe()
    s = "x"
    For i = 1 To 30
        s = s & s
    Next
End Sub
