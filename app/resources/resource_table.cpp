// The program's one resource table: menus, accelerators, dialogs, strings,
// bitmaps and cursors that the program finds through its own module handle.
// Each owner keeps its data in files of its own beside this one and adds its
// rows only inside its section. The table is compiled into the program (and
// the tests that need it) directly, not through the application library, so
// the linker never drops it.
#include "qlwin.h"

#include "resources/about_resources.h"
#include "resources/canvas_resources.h"
#include "resources/layer_resources.h"
#include "resources/pac_resources.h"
#include "resources/print_resources.h"
#include "resources/palette_resources.h"
#include "resources/export_resources.h"
#include "resources/file_resources.h"
#include "resources/grid_tools_resources.h"
#include "resources/image_command_resources.h"
#include "resources/image_tool_resources.h"
#include "resources/settings_resources.h"
#include "resources/shape_resources.h"
#include "resources/shell_resources.h"
#include "resources/spoit_resources.h"
#include "resources/text_tool_resources.h"
#include "resources/tool_window_resources.h"
#include "resources/zoom_resources.h"

QL_RESOURCE_TABLE{
    // Shell
    QL_SHELL_RESOURCES
    QL_ABOUT_RESOURCES

    // Preferences and settings
    QL_SETTINGS_RESOURCES

    // Canvas and tools
    QL_CANVAS_RESOURCES
    QL_SHAPE_RESOURCES
    QL_TEXT_TOOL_RESOURCES
    QL_GRID_TOOLS_RESOURCES

    // Tool window
    QL_TOOL_WINDOW_RESOURCES

    // Editor windows (palette, pen shapes, layers)
    QL_LAYER_RESOURCES
    QL_PALETTE_RESOURCES
    QL_ZOOM_RESOURCES
    QL_IMAGE_COMMAND_RESOURCES
    QL_SPOIT_RESOURCES

    // File commands
    QL_FILE_RESOURCES
    QL_PAC_RESOURCES
    QL_EXPORT_RESOURCES
    QL_PRINT_RESOURCES

    // Image window: size, colour-count, separation and smoothing dialogs
    QL_IMAGE_TOOL_RESOURCES

    {},
};
