// Entry points of the Quillon shared library. The extension factories are
// added here as their subsystems land.
extern "C" __attribute__((visibility("default"))) const char* QuillonVersion() {
    return "0.1";
}
