#include "windows/image_tool_commands.h"

int RunImageToolCommand(HWND, ImageDocument*, int) { return 0; }
