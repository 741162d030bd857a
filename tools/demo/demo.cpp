// Demonstration of the engine base until the mobile base map tool lands.
#include <cstdio>

int main() {
    std::puts("quillon-demo: engine base built");
    return 0;
}
