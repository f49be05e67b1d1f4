// "TWAIN_32.DLL": the scanner source manager, standing in for the outside
// one. It serves one application at a time: opening and closing the manager,
// listing the sources, the default source and its selection, opening and
// closing a source, and hands every other triplet to the open source's
// `DS_Entry`. Sources are libraries "*.ds" in the folder $QL_TWAIN_SOURCES
// names (else "twain_32" in the system folder); none ships with the program.
// As a real manager it refuses triplets out of order with TWRC_FAILURE and
// the condition TWCC_SEQERROR, which DAT_STATUS then reports. There is no
// selection dialog: MSG_USERSELECT confirms the source it is given when it
// is known, else the default one, and cancels when there is no source.
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qlwin.h"
#include "qlwin/search_path.h"
#include "qlwin/twain.h"

#define DSM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Source {
    std::string path;
    void* module = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{};
    bool open = false;
};

struct Manager {
    bool open = false;
    TW_UINT32 app_id = 0;
    std::vector<Source> sources;
    size_t next = 0;  // for MSG_GETNEXT
    size_t default_source = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

Manager manager;

std::string SourcesFolder() {
    const char* named = std::getenv("QL_TWAIN_SOURCES");
    if (named && *named) return named;
    char folder[4096] = {};
    UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return std::string();
    std::string path(folder, n);
    if (path.back() != '/') path += '/';
    return path + "twain_32";
}

bool EndsWithDs(const std::string& name) {
    return name.size() > 3 && ::strcasecmp(name.c_str() + name.size() - 3, ".ds") == 0;
}

// Loads every source of the folder that answers its identity.
void LoadSources(TW_IDENTITY* origin) {
    std::string folder = SourcesFolder();
    if (folder.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (EndsWithDs(name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Source source;
        source.path = folder + "/" + name;
        source.module = ::dlopen(source.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!source.module) continue;
        source.entry = reinterpret_cast<DSENTRYPROC>(::dlsym(source.module, "DS_Entry"));
        if (!source.entry ||
            source.entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) != TWRC_SUCCESS) {
            ::dlclose(source.module);
            continue;
        }
        source.identity.ProductName[sizeof source.identity.ProductName - 1] = '\0';
        source.identity.Id = static_cast<TW_UINT32>(manager.sources.size() + 2);  // the application is 1
        manager.sources.push_back(source);
    }
}

void UnloadSources() {
    for (Source& source : manager.sources)
        if (source.module) ::dlclose(source.module);
    manager.sources.clear();
}

TW_UINT16 Fail(TW_UINT16 condition) {
    manager.condition = condition;
    return TWRC_FAILURE;
}

Source* FindSource(const TW_IDENTITY* identity) {
    if (!identity) return nullptr;
    for (Source& source : manager.sources)
        if (source.identity.Id == identity->Id) return &source;
    return nullptr;
}

// The source an application names: by id, else by product name, else (id 0
// and no name) the default one.
Source* NamedSource(const TW_IDENTITY* identity) {
    if (manager.sources.empty()) return nullptr;
    if (identity->Id != 0) return FindSource(identity);
    TW_STR32 name{};
    std::memcpy(name, identity->ProductName, sizeof name - 1);
    if (name[0] == '\0') return &manager.sources[manager.default_source];
    for (Source& source : manager.sources)
        if (std::strcmp(source.identity.ProductName, name) == 0) return &source;
    return nullptr;
}

bool AnySourceOpen() {
    return std::any_of(manager.sources.begin(), manager.sources.end(), [](const Source& s) { return s.open; });
}

TW_UINT16 OnParent(TW_IDENTITY* origin, TW_UINT16 message, TW_MEMREF data) {
    if (!data) return Fail(TWCC_BADVALUE);
    if (message == MSG_OPENDSM) {
        if (manager.open) return Fail(TWCC_SEQERROR);
        manager.open = true;
        manager.app_id = 1;
        origin->Id = manager.app_id;
        manager.next = 0;
        manager.default_source = 0;
        LoadSources(origin);
        return TWRC_SUCCESS;
    }
    if (message == MSG_CLOSEDSM) {
        if (!manager.open || AnySourceOpen()) return Fail(TWCC_SEQERROR);
        UnloadSources();
        manager.open = false;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADVALUE);
}

TW_UINT16 OnIdentity(TW_IDENTITY* origin, TW_UINT16 message, TW_IDENTITY* identity) {
    if (!manager.open) return Fail(TWCC_SEQERROR);
    if (!identity) return Fail(TWCC_BADVALUE);
    switch (message) {
    case MSG_GETDEFAULT:
        if (manager.sources.empty()) return Fail(TWCC_NODS);
        *identity = manager.sources[manager.default_source].identity;
        return TWRC_SUCCESS;
    case MSG_GETFIRST: manager.next = 0; [[fallthrough]];
    case MSG_GETNEXT:
        if (manager.next >= manager.sources.size()) return TWRC_ENDOFLIST;
        *identity = manager.sources[manager.next++].identity;
        return TWRC_SUCCESS;
    case MSG_USERSELECT: {
        if (manager.sources.empty()) return TWRC_CANCEL;  // nothing to choose from
        Source* chosen = NamedSource(identity);
        if (!chosen) chosen = &manager.sources[manager.default_source];
        manager.default_source = static_cast<size_t>(chosen - manager.sources.data());
        *identity = chosen->identity;
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        if (manager.sources.empty()) return Fail(TWCC_NODS);
        Source* source = NamedSource(identity);
        if (!source) return Fail(TWCC_NODS);
        if (AnySourceOpen()) return Fail(TWCC_MAXCONNECTIONS);
        TW_UINT16 rc = source->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source->identity);
        if (rc != TWRC_SUCCESS) return Fail(TWCC_BUMMER);
        source->open = true;
        *identity = source->identity;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
        Source* source = FindSource(identity);
        if (!source || !source->open) return Fail(TWCC_NODS);
        TW_UINT16 rc = source->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source->identity);
        if (rc != TWRC_SUCCESS) return Fail(TWCC_SEQERROR);
        source->open = false;
        return TWRC_SUCCESS;
    }
    }
    return Fail(TWCC_BADVALUE);
}

TW_UINT16 ForManager(TW_IDENTITY* origin, TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data) {
    if (group != DG_CONTROL) return Fail(TWCC_BADVALUE);
    switch (data_type) {
    case DAT_PARENT: return OnParent(origin, message, data);
    case DAT_IDENTITY: return OnIdentity(origin, message, static_cast<TW_IDENTITY*>(data));
    case DAT_STATUS:
        if (message != MSG_GET || !data) return Fail(TWCC_BADVALUE);
        static_cast<TW_STATUS*>(data)->ConditionCode = manager.condition;
        static_cast<TW_STATUS*>(data)->Reserved = 0;
        manager.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADVALUE);
}

}  // namespace

DSM_EXPORT TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 data_type,
                               TW_UINT16 message, TW_MEMREF data) {
    if (!origin) return Fail(TWCC_BADVALUE);
    const bool opening = !destination && group == DG_CONTROL && data_type == DAT_PARENT && message == MSG_OPENDSM;
    if (!opening && manager.open && origin->Id != manager.app_id) return Fail(TWCC_SEQERROR);
    if (!destination) return ForManager(origin, group, data_type, message, data);
    if (!manager.open) return Fail(TWCC_SEQERROR);
    // Closing is the manager's own business, whichever way it is addressed.
    if (group == DG_CONTROL && data_type == DAT_IDENTITY && message == MSG_CLOSEDS)
        return OnIdentity(origin, message, destination);
    Source* source = FindSource(destination);
    if (!source || !source->open) return Fail(TWCC_BADDEST);
    return source->entry(origin, group, data_type, message, data);
}
