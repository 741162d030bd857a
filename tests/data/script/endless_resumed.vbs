' The limit is not resumed by On Error Resume Next.
Sub Probe()
    On Error Resume Next
    i = 0
    Do While True
        i = i + 1
    Loop
End Sub
