Function Probe()
    Dim o
    Set o = GetObject("winmgmts:")
    Probe = 0
End Function
