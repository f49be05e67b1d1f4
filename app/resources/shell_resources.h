// The frame window's resources: the main menu and its accelerators, the
// toolbar bitmap, the dialog bar and the menu help strings. The rows are
// spliced into the program's resource table.
#pragma once

#include "qlwin.h"

#define QL_SHELL_RESOURCES
