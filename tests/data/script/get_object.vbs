Sub Probe()
    Set w = GetObject("winmgmts:")
End Sub
