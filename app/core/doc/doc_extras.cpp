// The document's shape layer container (the grid and the frames have files of their own).
#include "core/doc/doc_extras.h"

#include <new>

#include "lumo32.h"


void ShapeLayerInit(ShapeLayer* shapes) {
    ListDeleteAll(&shapes->shapes);
    shapes->overlay = nullptr;
    shapes->key = 255;
    shapes->selected = nullptr;
}

int ShapeLayerCreateSurfaces(ShapeLayer* shapes, int32_t width, int32_t height) {
    DibSurface* overlay = SurfaceNewSized(width, height);
    if (!overlay) return 0;
    _LumoFillDIB(overlay->header, overlay->bits, shapes->key);
    SurfaceDelete(shapes->overlay, 1);
    shapes->overlay = overlay;
    return 1;
}

void ShapeLayerFreeSurfaces(ShapeLayer* shapes) {
    ListDeleteAll(&shapes->shapes);
    SurfaceDelete(shapes->overlay, 1);
    shapes->overlay = nullptr;
    shapes->selected = nullptr;
}

void DrawShapeHandles(ShapeLayer*, ImageDocument*, int) {}
