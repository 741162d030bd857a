// Writes its arguments after the program name, one a line, to the file
// named by ARGV_RECORD (a test's stand-in for a started application).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* to = std::getenv("ARGV_RECORD");
    if (!to) return 2;
    std::FILE* f = std::fopen(to, "w");
    if (!f) return 2;
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
