// The Preferences dialog (SETUP_DIALOG). The row is spliced into the
// program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kSetupDialog;

#define QL_SETTINGS_RESOURCES {RT_DIALOG, "SETUP_DIALOG", &kSetupDialog, sizeof(QlDialogTemplate)},
