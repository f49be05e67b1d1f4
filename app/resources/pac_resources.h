// The PostPet dialogs: PPROOM_DIALOG and OYATSU_DIALOG. Control ids are
// those of files/pac_dialogs.h. The rows are spliced into the program's
// resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kPpRoomDialog;
extern const QlDialogTemplate kOyatsuDialog;

#define QL_PAC_RESOURCES                                                            \
    {RT_DIALOG, "PPROOM_DIALOG", &kPpRoomDialog, sizeof(QlDialogTemplate)},         \
        {RT_DIALOG, "OYATSU_DIALOG", &kOyatsuDialog, sizeof(QlDialogTemplate)},
