Function Deep(n)
    If n < 10000 Then
        Deep = Deep(n + 1)
    Else
        Deep = n
    End If
End Function

Sub Probe()
    Deep 0
End Sub
