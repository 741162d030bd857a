Function Probe()
    Dim o
    Set o = CreateObject("Scripting.FileSystemObject")
    Probe = 0
End Function
