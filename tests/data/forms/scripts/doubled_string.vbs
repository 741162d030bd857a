Function Probe()
    Dim s, i
    s = "x"
    For i = 1 To 30
        s = s & s
    Next
    Probe = Len(s)
End Function
