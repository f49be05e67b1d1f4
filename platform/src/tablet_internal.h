// The tablet stand-in's link to the backend: how it learns whether a tablet
// device is there.
#pragma once

namespace ql {

// `probe` answers whether the display has a tablet device (null: none).
void set_tablet_probe(bool (*probe)(void));

}  // namespace ql
