Sub Probe()
    v = RegRead("HKLM\\Software")
End Sub
