// The built-in tool table. Procedures of tools that are not built yet stay
// ToolNoop until their code lands.
#include "canvas/builtin_tools.h"

#include "canvas/frame_tool.h"
#include "canvas/grid_tool.h"
#include "canvas/mix_tools.h"
#include "canvas/shape_tool.h"
#include "canvas/text_tool.h"
#include "state/settings.h"

// Binds fifteen tool slots to their message procedures, menu commands, texts and resource names as
// constant data. The canvas reads a slot's procedure, flags and pen-shape mark from here when the
// run-time tool tables do not cover it, and calls the zoom and hand rows directly. A separate
// function fills three hook variables with load and save pairs, through which the settings code
// reaches the grid, frame and shape tools.
int ToolNoop(HWND, UINT, WPARAM, LPARAM, void*)
{
    return 0;
}

namespace {
constexpr unsigned kShapes = kBuiltinHostShapes;
}

// The row index is the slot number, so the order is fixed: the canvas calls rows 0 and 1 by number
// and knows the text tool as slot 8. The menu command follows it, as 500 + 8 = 508 for text. The
// shape flag and the last field are set on the same rows.
const BuiltinTool builtin_tools[kBuiltinToolCount] = {
    {ToolZoom, 500, "Loupe (zoom)", "Gauche zoomer  , Droite dézoomer  ", "QL_ZOOM_BUTTON", "ZOOM_CURSOR", 0, 0},
    {ToolHand, 501, "Curseur main", "Main pour déplacer l'image      ", "QL_HAND_BUTTON", "HAND_CURSOR", 0, 0},
    {ToolSelect, 502, "Réctangle de sélection\tCtrl+1", "Rectangle de sélection           ", "QL_SELECT_BUTTON",
     nullptr, 0, 0},
    {ToolPencil, 503, "Crayon  1 pixel\tCtrl+2", "Crayon (1 pixel) ", "QL_ROT_BUTTON", "ROT_CURSOR", 0, 0},
    {ToolBrush, 504, "Pinceau\tCtrl+3", "Crayon", "QL_PEN_BUTTON", "PEN_CURSOR", kShapes, 1},
    {ToolFill, 505, "Pot de peinture\tCtrl+4", "Pot de peinture", "QL_FILL_BUTTON", nullptr, 0, 0},
    {ToolCopyLower, 506, "Copier les pixels du calque bas\tCtrl+5", "Copier pixels du calque bas ", "QL_RECT_BUTTON",
     "PEN_CURSOR", kShapes, 1},
    {ToolSwapColor, 507, "Echanger la couleur\tCtrl+6", "Echanger couleur gauche vers droite", "QL_EXCHANGE_BUTTON",
     "EXCHANGE_CURSOR", kShapes, 1},
    {ToolText, 508, "Insérer un texte\tCtrl+7", "Insérer du texte", "QL_CHAR_BUTTON", "CHAR_CURSOR", 0, 0},
    {ToolBlur, 509, "Adoucir (flou)\tCtrl+8", "Adoucir", "QL_BOKASI_BUTTON", "BOKASI_CURSOR", kShapes, 1},
    {ToolDarken, 510, "Assombrir\tCtrl+9", "Assombrir", "QL_DARKEN_BUTTON", "DARKEN_CURSOR", kShapes, 1},
    {ToolLighten, 511, "Eclaircir\tCtrl+0", "Eclaircir", "QL_LIGHTEN_BUTTON", "LIGHTEN_CURSOR", kShapes, 1},
    {ToolGrid, 512, "Grille", "Grille   ", "QL_GRID_BUTTON", nullptr, 0, 0},
    {ToolFrame, 513, "Création de cases ( ex: style BD )", "Création de cases", "QL_FRAME_BUTTON", nullptr, 0, 0},
    {ToolShape, 514, "Outil Forme ( ex: Bulle BD )", "Outil Forme", "QL_SHAPE_BUTTON", nullptr, 0, 0},
};

// Only stores function pointers; no setting is read or written until the settings code calls them.
void HookToolSettings() {
    grid_settings_hooks = {LoadGridToolSettings, SaveGridToolSettings};
    frame_settings_hooks = {LoadFrameToolSettings, SaveFrameToolSettings};
    shape_settings_hooks = {LoadShapeToolSettings, SaveShapeToolSettings};
}
