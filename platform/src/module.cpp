// Modules over dlopen, and the per-module resource tables.
#include "qlwin/module.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the empty string when the link cannot be read. readlink writes no ending zero, so one byte
// of the buffer is held back and the zero goes in at the returned length.
std::string program_path() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    return buffer;
}

// "/opt/app/prog" gives "/opt/app" and a bare name gives ".". A file directly under the root gives
// the empty string, which still makes a correct path once "/" and a name are added.
std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ends_with_ci(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// "LUMO32QL.DLL", "liblumo32ql.so" and "lumo32ql" all name the same module.
std::string normal_name(std::string name) {
    auto slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the last extension goes, and only these two: "a.b.dll" becomes "a.b", while
    // "winspool.drv" and "libfoo.so.1" keep their endings.
    if (ends_with_ci(name, ".dll") || ends_with_ci(name, ".so")) name = name.substr(0, name.rfind('.'));
    // A name that is just "lib" is left alone, so this step cannot empty it.
    if (name.rfind("lib", 0) == 0 && name.size() > 3) name = name.substr(3);
    return name;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct FindModule {
    std::string wanted;
    std::string found;
};

// A nonzero return ends dl_iterate_phdr, so the first match wins. The main program is listed with
// an empty name and is passed over. The name is kept as the loader spells it, because
// GetModuleHandleA hands it back to dlopen.
int find_loaded(struct dl_phdr_info* info, size_t, void* data) {
    auto* find = static_cast<FindModule*>(data);
    if (info->dlpi_name && *info->dlpi_name && normal_name(info->dlpi_name) == find->wanted) {
        find->found = info->dlpi_name;
        return 1;
    }
    return 0;
}

// Opened once and kept, so every call gives the same pointer and GetModuleFileNameA can tell the
// main program by comparing handles.
void* main_program_handle() {
    static void* handle = ::dlopen(nullptr, RTLD_LAZY);
    return handle;
}

void* handle_of(HMODULE module) { return module ? static_cast<void*>(module) : main_program_handle(); }

bool same_name(const char* a, const char* b) {
    // A numeric id travels inside the pointer itself, so this test must come before either
    // argument is read as text. Id 12 matches "#12" because both give 12; a plain word gives -1
    // and matches no id. Two strings, even two "#12", are compared as text below.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) {
        // "#12" in a string names id 12.
        auto id_of = [](const char* s) -> long {
            if (IS_INTRESOURCE(s)) return static_cast<long>(reinterpret_cast<uintptr_t>(s));
            if (s[0] == '#') return std::strtol(s + 1, nullptr, 10);
            return -1;
        };
        return id_of(a) == id_of(b) && id_of(a) >= 0;
    }
    return ::strcasecmp(a, b) == 0;
}

}  // namespace

extern "C" {

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string wanted(name);
    void* handle = nullptr;
    // The system libraries whose functions this layer provides (the rich
    // edit and common controls, dialogs, the spooler, the tablet) are the layer itself.
    static const char* const kProvided[] = {"riched32", "riched20", "msftedit", "comctl32", "comdlg32",
                                            "user32",   "gdi32",    "kernel32", "winspool", "wintab32"};
    std::string base_name = normal_name(wanted);
    if (base_name == "winspool.drv") base_name = "winspool";
    for (const char* provided : kProvided) {
        if (base_name != provided) continue;
        // dladdr on this function's own address finds the file the layer was loaded from. Opening
        // that file again takes one more reference, so the handle can go to FreeLibrary like one
        // from any other load.
        Dl_info self{};
        if (::dladdr(reinterpret_cast<void*>(&LoadLibraryA), &self) && self.dli_fname)
            handle = ::dlopen(self.dli_fname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
        return static_cast<HMODULE>(handle);
    }
    if (wanted.find('/') != std::string::npos) {
        handle = ::dlopen(wanted.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        // The program's folder first, under the name as given and as a
        // shared-library file name.
        std::string base = normal_name(wanted);
        std::string folder = folder_of(program_path());
        const std::string candidates[] = {folder + "/" + wanted, folder + "/lib" + base + ".so",
                                          folder + "/" + base + ".so"};
        // "LUMO32QL.DLL" is tried as LUMO32QL.DLL, then liblumo32ql.so, then lumo32ql.so, all in
        // the program's folder. A file that exists but does not load does not end the search.
        for (const auto& path : candidates) {
            if (file_exists(path) && (handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
        }
        // With no slash in the name, dlopen uses the system's own library search.
        if (!handle) handle = ::dlopen(("lib" + base + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) { return module && ::dlclose(module) == 0; }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    // A lookup by ordinal arrives as a small integer in the pointer; dlsym needs text, so it is
    // refused before anything reads it.
    if (!name || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(handle_of(module), name);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name) return static_cast<HMODULE>(main_program_handle());
    FindModule find{normal_name(name), {}};
    ::dl_iterate_phdr(find_loaded, &find);
    if (find.found.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The module stays loaded by whoever loaded it; do not keep a reference.
    void* handle = ::dlopen(find.found.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return static_cast<HMODULE>(handle);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::string path;
    if (!module || module == main_program_handle()) {
        path = program_path();
    } else {
        struct link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
        path = map->l_name;
    }
    if (!buffer || size == 0) return 0;
    // A path that does not fit is cut to leave room for the zero: 10 characters into a buffer of 8
    // copies 7 and returns 7. The count never includes the zero.
    DWORD n = static_cast<DWORD>(path.size() < size ? path.size() : size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return n;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!name || !type) return nullptr;
    void* handle = handle_of(module);
    void* symbol = ::dlsym(handle, QL_RESOURCE_TABLE_SYMBOL);
    if (!symbol) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // dlsym also searches the module's dependencies: take the table only if
    // it is the module's own.
    struct link_map* own = nullptr;
    struct link_map* holder = nullptr;
    Dl_info info;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !::dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || own != holder) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The table ends at the first row whose data is null, so a row without data would hide those
    // after it.
    for (auto* row = static_cast<const QlResource*>(symbol); row->data; ++row) {
        // The first matching row wins. Its address becomes the HRSRC, so LoadResource and
        // SizeofResource need no module, and the value is good only while the module stays loaded.
        if (same_name(row->type, type) && same_name(row->name, name))
            return reinterpret_cast<HRSRC>(const_cast<QlResource*>(row));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    return const_cast<void*>(reinterpret_cast<const QlResource*>(resource)->data);
}

// LoadResource already returned the address of the bytes, so there is nothing to lock.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? reinterpret_cast<const QlResource*>(resource)->size : 0;
}

// The bytes belong to the module's table, so nothing is released. In Win32, FALSE is this call's
// success value.
BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
