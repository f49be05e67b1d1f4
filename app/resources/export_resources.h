// The layer export dialogs: EXPORTALL_DIALOG and ICHIRAN_DIALOG. Control
// ids are those of files/layer_export.h. The rows are spliced into the
// program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kExportAllDialog;
extern const QlDialogTemplate kIchiranDialog;

#define QL_EXPORT_RESOURCES                                                             \
    {RT_DIALOG, "EXPORTALL_DIALOG", &kExportAllDialog, sizeof(QlDialogTemplate)},       \
        {RT_DIALOG, "ICHIRAN_DIALOG", &kIchiranDialog, sizeof(QlDialogTemplate)},
