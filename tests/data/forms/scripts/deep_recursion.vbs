Function Down(n)
    If n > 0 Then Down = Down(n - 1) Else Down = 0
End Function

Function Probe()
    Probe = Down(10000)
End Function
