Function Probe()
    Execute "Probe = 0"
    Probe = 0
End Function
