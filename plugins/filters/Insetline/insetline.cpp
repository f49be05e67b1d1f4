// Insetline: inner edge of type A. Pixels of the secondary (inside) colour
// that touch a pixel of another colour in a chosen direction take the
// primary (edge) colour; the scan works in place (see edge_rows.h).
#include "../inner_edge_setup.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FilterInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_FILTER),
                                       "内側の縁取り TypeA[縁取り色(左)内側の色(右)]",
                                       "Insetline by the Quillet authors", "Ver0.3", "縁取り"};

namespace {

constexpr auto kItems = EdgeDialogItems("ｷｬﾝｾﾙ");
constexpr QlDialogTemplate kDialog = plugkit::ModalDialog(144, 68, "内側の縁取りTypeA", "ＭＳ Ｐゴシック", 9, kItems);

}  // namespace

QL_INNER_EDGE_FILTER(kInfo, kDialog, edgerows::InnerEdgeA)
