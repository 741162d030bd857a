' A list text reaches the procedure as its one argument.
Function Picked(text)
    ptq.MessageBox "got " & text, ""
    Picked = 0
End Function
