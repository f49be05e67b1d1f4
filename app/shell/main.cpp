// The program's entry point. The windows of the program are not built yet:
// it reports that and exits.
#include <cstdio>

int main() {
    std::puts("Quillet: the libraries are built; the program's windows are not built yet.");
    return 0;
}
