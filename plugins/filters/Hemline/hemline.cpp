// Hemline: inner edge of type B. A pixel of the secondary (inside) colour
// with two or more outside neighbours (neither inside nor edge colour) in
// the chosen directions takes the primary (edge) colour. The scan works in
// place, so a pixel made edge earlier no longer counts as outside.
#include "../inner_edge_setup.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FilterInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_FILTER),
                                       "Inner edge Type B                           ", "Hemline by the Quillet authors",
                                       "Ver0.2", "縁取り"};

namespace {

constexpr auto kItems = EdgeDialogItems("Cancel");
constexpr QlDialogTemplate kDialog = plugkit::ModalDialog(144, 68, "Inner edge Type B", nullptr, 0, kItems);

}  // namespace

QL_INNER_EDGE_FILTER(kInfo, kDialog, edgerows::InnerEdgeB)
