// Ids of the controls in the test dialog "ALL_CONTROLS".
#pragma once
#include "qlwin.h"

namespace ctlres {
enum : int {
    kWidth = 101,
    kWidthSpin,
    kCheck,
    kRadio16,
    kRadio256,
    kSwatch,
    kNotes,
    kList,
    kZoom,
    kFace,
    kScroll,
    kTrack,
    kPicture,
    kLayers,
    kRich,
    kTools,
    kStatus,
};
}
