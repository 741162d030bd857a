Sub Probe()
    Set fso = CreateObject("Scripting.FileSystemObject")
End Sub
