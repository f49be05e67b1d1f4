// Wetnib, the ink pen: a dip pen whose nib radius follows the tablet
// pressure, with anti-aliased edges, on the shared stroke engine.
#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "wetnib_images.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "Ftn Pen ", "圧力で太さが変化",
                                    "付けペン(筆圧対応)", "1.02"};

namespace {

constexpr auto kPenItems =
    nib::InkDialogItems({"Ink flow:", "Hidden", "Blurred", "Tilt pen:", 60, "Soft", "Hard", "Pen pressure:"});
constexpr QlDialogTemplate kPenDialog = nib::PenDialog(164, 92, "Fountain Pen", 10, kPenItems);

nib::InkPen pen{.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Wetnib",
                .module_name = "wetnib",
                .dialog_name = "PEN_DIALOG",
                .mask_from_keyboard = true};

}  // namespace

NIB_PEN_LIBRARY(kInfo, "PEN_DIALOG", kPenDialog, pen)
