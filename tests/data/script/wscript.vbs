Sub Probe()
    Set sh = WScript.CreateObject("WScript.Shell")
End Sub
