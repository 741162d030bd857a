' Few statements here, most of them in the procedure it calls: 10 calls of
' 300000 loop rounds each.
Sub Burn()
    For k = 1 To 300000
    Next
End Sub

Sub Probe()
    For i = 1 To 10
        Burn
    Next
End Sub
