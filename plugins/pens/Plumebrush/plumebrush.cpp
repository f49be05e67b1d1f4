// Plumebrush, the brush pen: the ink pen's stroke with a 32 x 32 nib whose
// radius grows linearly with the tablet pressure up to about 15 pixels.
#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "plumebrush_images.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "BrushP", "圧力で太さが変化",
                                    "筆ペン(筆圧対応)", "1.02"};

namespace {

constexpr auto kPenItems =
    nib::InkDialogItems({"Ink flow", "Hidden", "Blurred", "Brush thickness", 70, "Thin", "Thick", "Pen pressure:"});
constexpr QlDialogTemplate kPenDialog = nib::PenDialog(164, 92, "Brush Pen", 10, kPenItems);

nib::InkPen pen{.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Plumebrush",
                .module_name = "plumebrush",
                .dialog_name = "PEN_DIALOG",
                .nib = nib::kWideNib,
                .clear_before_press = true};

}  // namespace

NIB_PEN_LIBRARY(kInfo, "PEN_DIALOG", kPenDialog, pen)
