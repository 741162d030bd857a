' Many strings, none of them large, all kept.
Sub Probe()
    ReDim a(100000)
    For i = 0 To 100000
        a(i) = String200(i)
    Next
End Sub

Function String200(i)
    t = "0123456789"
    t = t & t & t & t & t & t & t & t & t & t
    String200 = t & t & i
End Function
