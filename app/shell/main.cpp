// The program's entry point: starts the windowing backend, takes the
// names to open from the arguments and runs the program.
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "qlwin.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // Taken before the backend sees the arguments (it may remove its own).
    std::string cwd;
    if (char* here = getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    const std::vector<std::string> names = BuildCommandNames(argc, argv, cwd);
    if (!QlInitApplication(&argc, argv)) {
        std::fprintf(stderr, "Quillet: no display to show the program on (is DISPLAY set?)\n");
        return 1;
    }
    int code = QuilletMain(GetModuleHandleA(nullptr), names, SW_SHOWNORMAL);
    QlExitApplication();
    return code;
}
