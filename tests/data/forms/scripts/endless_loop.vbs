Function Probe()
    Dim n
    Do
        n = n + 1
    Loop
    Probe = 0
End Function
