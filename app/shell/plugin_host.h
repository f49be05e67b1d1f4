// The plug-in host: builds the tool, format and filter tables
// (state/tables.h) at start-up from the built-in rows and the plug-ins found
// in the program's folder, and frees them and the libraries at shut-down.
#pragma once

#include "canvas/builtin_tools.h"
#include "state/tables.h"

// The tools' settings hooks, LoadSettings, the default pen shapes, the tool,
// format and filter tables, the plug-ins of the program's folder and the
// empty album. Always 1.
int StartupTables();
// Scans the program's folder (from the program's own path; nothing when it
// is unknown) and builds every table. The current directory is never used
// nor changed. Returns the number of libraries kept.
int ScanPlugins();
// The same over `folder`. `between_passes`, when given, runs after the
// counting pass and before the loading pass.
int ScanPluginsIn(const char* folder, void (*between_passes)(void* context) = nullptr, void* context = nullptr);
// 1 when the interface version of `info->flags` is at most the current one.
int AcceptPlugin(const PluginInfo* info);
// SaveSettings, the pen shapes, every table, then every kept library. Always 1.
int ShutdownTables();
// Frees the tables and libraries only (no settings, no pen shapes).
void FreeTables();
