Sub Probe()
    Execute "x = 1"
End Sub
