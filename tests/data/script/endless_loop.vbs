' Never ends: only the statement limit stops it.
Sub Probe()
    Do
    Loop
End Sub
