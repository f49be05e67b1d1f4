// The registry store: HKEY_CURRENT_USER kept as one text file.
//
// File layout (UTF-8 text, one item per line):
//   Quillet registry 1
//   [Software\Halvorn!\Quillet\2.00]
//   "main_left"=dword:80000000
//   "input_fontName"="MS UI Gothic"
//   "binColorSepColors"=hex:01,00,00,00
//   "odd"=hex(7):61,00,00
// Names and strings escape backslash, double quote and control bytes
// (\\, \", \xHH). A REG_SZ is written as a string only when its bytes end
// with their one zero; any other REG_SZ or REG_DWORD travels as hex(type) so
// that every value reads back byte for byte. The file is outside input: a
// line that does not parse is skipped, sizes are bounded.
#include "qlwin/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

// Bounds on outside input: 16 MiB of file text, 1 MiB for one value and 255 bytes for a value name
// or one part of a key path.
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxNameBytes = 255;
constexpr const char* kFirstLine = "Quillet registry 1";

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The map in Store holds the folded path; this name keeps the caller's case for the file and for
// enumeration. Values stay in the order they were added, which is the index order of
// RegEnumValueA.
struct Key {
    std::string name;  // the path as first created
    std::vector<Value> values;
};

// Folds ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// unchanged and the length stays the same, which RegEnumKeyExA relies on.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = fold(c);
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// An open key: the folded path of the key it names ("" is the root).
struct KeyHandle {
    std::string path;
};

// One in-memory copy of the whole hive. The callers below take the lock before touching any
// member; the methods do not lock for themselves. std::map never moves its entries, so a Key
// pointer or reference stays good while other keys are added, until that key is erased or load()
// clears the map.
class Store {
public:
    std::mutex lock;
    std::map<std::string, Key> keys;  // by folded path; the root "" always exists
    // The live handles. An HKEY from a caller is looked up here before it is dereferenced, so a
    // closed or made-up one is turned away by its address alone.
    std::set<KeyHandle*> handles;
    // Set while memory holds changes the file lacks. A failed write leaves it set, which keeps
    // refresh() from replacing those changes with the old file.
    bool dirty = false;

    Store() { keys[""]; }

    // Reads the file unless keys are open or changes wait to be written.
    void refresh() {
        // Reading again while a key is open would throw away the state its holder is working on.
        // With nothing open or waiting, each call starts from the file, so changes made by another
        // process are seen.
        if (!handles.empty() || dirty) return;
        load();
    }

    // After a change: written at once when no key is open, else at the last close.
    void changed() {
        dirty = true;
        if (handles.empty()) flush();
    }

    LONG flush();
    void load();
    void parse(std::string_view text);
    std::string serialise() const;

    Key* find(const std::string& path) {
        auto it = keys.find(path);
        return it == keys.end() ? nullptr : &it->second;
    }
    // Makes the key and every missing parent; the name keeps the caller's case.
    Key& make(const std::string& display_path) {
        size_t at = 0;
        while (true) {
            size_t slash = display_path.find('\\', at);
            std::string part = display_path.substr(0, slash);
            // For "Software\Quillet" the first pass makes "software" and the second
            // "software\quillet", because each part is cut from the start of the path. A key that
            // already has a name keeps its first spelling.
            Key& k = keys[folded(part)];
            if (k.name.empty()) k.name = part;
            if (slash == std::string::npos) return k;
            at = slash + 1;
        }
    }
};

Store& store() {
    static Store* s = new Store;  // never destroyed: reachable from any thread until exit
    return *s;
}

// QL_REGISTRY_FILE wins outright. A relative XDG_CONFIG_HOME is ignored in favour of HOME. An
// empty result means there is no place for a file: load() then leaves the store empty and flush()
// reports ERROR_CANTWRITE.
std::string file_path() {
    if (const char* p = std::getenv("QL_REGISTRY_FILE"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else return {};
    return base + "/quillet/registry";
}

void make_parent_folders(const std::string& path) {
    // Starts past the leading slash and stops at the last one: "/a/b/registry" makes "/a" and
    // "/a/b" but not the file itself. A folder that already exists is no error.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// ---- Text form ----

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Escaping control bytes also keeps a line break inside a name or string from splitting its line
// in the file. Bytes from 0x80 up go out as they are, so UTF-8 text stays readable.
void put_escaped(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (is_control(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = fold(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at `at` (on the opening quote); moves past the closing one.
bool read_quoted(std::string_view line, size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"') return false;
    ++at;
    out.clear();
    while (at < line.size()) {
        char c = line[at++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size()) return false;
        char e = line[at++];
        if (e == '\\' || e == '"') {
            out += e;
        } else if (e == 'x' && at + 1 < line.size() && hex_digit(line[at]) >= 0 && hex_digit(line[at + 1]) >= 0) {
            out += static_cast<char>(hex_digit(line[at]) * 16 + hex_digit(line[at + 1]));
            at += 2;
        } else {
            return false;
        }
    }
    return false;
}

// "hh,hh,..." (possibly empty) into bytes.
bool read_hex_bytes(std::string_view s, std::vector<BYTE>& out) {
    out.clear();
    if (s.empty()) return true;
    // n bytes take 3n - 1 characters: "01,00" has 5, and (5 + 1) / 3 gives 2 bytes. A trailing
    // comma breaks the division and is refused. The size limit is checked before any memory is
    // reserved.
    if ((s.size() + 1) % 3 != 0 || (s.size() + 1) / 3 > kMaxValueBytes) return false;
    out.reserve((s.size() + 1) / 3);
    for (size_t i = 0; i < s.size(); i += 3) {
        int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
        // The last pair has no comma after it, so the separator is checked only when a character
        // follows.
        if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ',')) return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

bool read_number(std::string_view s, uint32_t& out) {
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
    if (s.empty() || s.size() > 8) return false;
    out = 0;
    for (char c : s) {
        int d = hex_digit(c);
        if (d < 0) return false;
        out = out * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

bool valid_key_part(std::string_view part) {
    if (part.empty() || part.size() > kMaxNameBytes) return false;
    for (unsigned char c : part)
        if (c == '\\' || is_control(c)) return false;
    return true;
}

// A sub-key path: parts joined by single backslashes; a trailing one is
// allowed and dropped. Returns false for a bad path.
bool normal_path(const char* sub_key, std::string& out) {
    out.clear();
    if (!sub_key) return true;
    std::string_view s(sub_key);
    if (!s.empty() && s.back() == '\\') s.remove_suffix(1);
    if (s.empty()) return true;
    size_t at = 0;
    while (true) {
        size_t slash = s.find('\\', at);
        std::string_view part = s.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (!valid_key_part(part)) return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    out.assign(s);
    return true;
}

void Store::parse(std::string_view text) {
    Key* current = nullptr;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A first line that is not the expected heading is treated like any other line, so a file
        // without it still loads.
        if (first) {
            first = false;
            if (line == kFirstLine) continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Cleared before the heading is checked, so the values under a bad heading are skipped
            // rather than added to the key before it.
            current = nullptr;
            if (line.back() != ']' || line.size() < 3) continue;
            std::string path(line.substr(1, line.size() - 2));
            std::string normal;
            // The length test refuses what normal_path would quietly shorten: a trailing
            // backslash, or text after a zero byte, where c_str() stops. A heading seen twice
            // finds the same key, and its values are merged.
            if (normal_path(path.c_str(), normal) && !normal.empty() && normal.size() == path.size())
                current = &make(normal);
            continue;
        }
        if (!current || line[0] != '"') continue;
        Value v;
        size_t pos = 0;
        // A name with a zero byte is refused because callers pass names as C strings and could
        // never reach it.
        if (!read_quoted(line, pos, v.name) || v.name.size() > kMaxNameBytes ||
            v.name.find('\0') != std::string::npos || pos >= line.size() || line[pos] != '=')
            continue;
        std::string_view data = line.substr(pos + 1);
        if (!data.empty() && data[0] == '"') {
            std::string s;
            size_t p = 0;
            // The closing quote must end the line. The one added to the size is the ending zero,
            // which the file leaves out and which is put back below.
            if (!read_quoted(data, p, s) || p != data.size() || s.size() + 1 > kMaxValueBytes) continue;
            v.type = REG_SZ;
            v.data.assign(s.begin(), s.end());
            v.data.push_back(0);
        } else if (data.substr(0, 6) == "dword:") {
            uint32_t n = 0;
            // Six characters of prefix and exactly eight digits make 14; a shorter number is
            // refused.
            if (data.size() != 14 || !read_number(data.substr(6), n)) continue;
            v.type = REG_DWORD;
            v.data.resize(4);
            std::memcpy(v.data.data(), &n, 4);
        } else if (data.substr(0, 4) == "hex:") {
            if (!read_hex_bytes(data.substr(4), v.data)) continue;
            v.type = REG_BINARY;
        } else if (data.substr(0, 4) == "hex(") {
            // In "hex(7):61,00,00" the close is at 5, so the type is the single character at 4 and
            // the bytes start at 7.
            size_t close = data.find("):");
            uint32_t type = 0;
            if (close == std::string_view::npos || !read_number(data.substr(4, close - 4), type) ||
                !read_hex_bytes(data.substr(close + 2), v.data))
                continue;
            v.type = type;
        } else {
            continue;
        }
        // A repeated name replaces the earlier value in its place, so the last line wins and the
        // order does not change.
        auto same = std::find_if(current->values.begin(), current->values.end(),
                                 [&](const Value& o) { return same_name(o.name, v.name); });
        if (same != current->values.end()) *same = std::move(v);
        else current->values.push_back(std::move(v));
    }
}

std::string Store::serialise() const {
    std::string out = kFirstLine;
    out += '\n';
    static const char kHex[] = "0123456789abcdef";
    auto put_hex = [&](const std::vector<BYTE>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i) out += ',';
            out += kHex[bytes[i] >> 4];
            out += kHex[bytes[i] & 15];
        }
    };
    // The map is sorted by folded path, so a parent is written before its sub-keys, and keys
    // without values still get their heading and survive a reload.
    for (const auto& [path, key] : keys) {
        if (path.empty()) continue;  // the root holds no values of its own
        out += '[';
        out += key.name;
        out += "]\n";
        for (const Value& v : key.values) {
            out += '"';
            put_escaped(out, v.name);
            out += "\"=";
            const auto* bytes = v.data.data();
            size_t n = v.data.size();
            // "ab" with its one zero goes out as a quoted string. Without the zero it becomes
            // hex(1):61,62, and a zero in the middle also forces the hex form, because the reader
            // always adds exactly one zero at the end.
            if (v.type == REG_SZ && n > 0 && bytes[n - 1] == 0 && std::memchr(bytes, 0, n - 1) == nullptr) {
                out += '"';
                put_escaped(out, std::string_view(reinterpret_cast<const char*>(bytes), n - 1));
                out += '"';
            } else if (v.type == REG_DWORD && n == 4) {
                uint32_t d;
                std::memcpy(&d, bytes, 4);
                char text[16];
                std::snprintf(text, sizeof text, "dword:%08x", d);
                out += text;
            } else if (v.type == REG_BINARY) {
                out += "hex:";
                put_hex(v.data);
            } else {
                char text[24];
                std::snprintf(text, sizeof text, "hex(%x):", v.type);
                out += text;
                put_hex(v.data);
            }
            out += '\n';
        }
    }
    return out;
}

void Store::load() {
    // Starts from an empty hive with its root, so a missing or unreadable file gives no keys
    // rather than stale ones. Clearing ends every Key pointer, which is why refresh() runs before
    // a key is looked up.
    keys.clear();
    keys[""];
    std::string path = file_path();
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::string text;
    char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < kMaxFileBytes)
        text.append(chunk, std::min(n, kMaxFileBytes - text.size()));
    std::fclose(f);
    parse(text);
}

// Writes the whole hive each time. On each failure path dirty stays set, so the changes remain in
// memory and a later change, close or RegFlushKey can try again.
LONG Store::flush() {
    std::string path = file_path();
    if (path.empty()) return ERROR_CANTWRITE;
    make_parent_folders(path);
    std::string text = serialise();
    HANDLE file = CreateReplacementFileA(path.c_str());
    if (file == INVALID_HANDLE_VALUE || !file) return ERROR_CANTWRITE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    // The commit is called after a failed or short write too, with ok telling it the outcome;
    // dirty is cleared only when both steps succeeded.
    if (!CommitReplacementFile(file, ok) || !ok) return ERROR_CANTWRITE;
    dirty = false;
    return ERROR_SUCCESS;
}

// ---- Handles ----

bool is_root(HKEY key) { return key == HKEY_CURRENT_USER; }

// The folded path a handle names, or an error.
LONG path_of(Store& s, HKEY key, std::string& path) {
    if (is_root(key)) {
        path.clear();
        return ERROR_SUCCESS;
    }
    auto* h = reinterpret_cast<KeyHandle*>(key);
    if (!key || !s.handles.count(h)) return ERROR_INVALID_HANDLE;
    if (!s.find(h->path)) return ERROR_KEY_DELETED;
    path = h->path;
    return ERROR_SUCCESS;
}

// Joins names in their stored case, so a new sub-key is recorded under the parent's first
// spelling. The root has no name, so the sub-path stands alone and gets no leading backslash.
std::string join(const Key* parent, const std::string& sub) {
    if (!parent || parent->name.empty()) return sub;
    return sub.empty() ? parent->name : parent->name + "\\" + sub;
}

LONG open_or_create(HKEY key, LPCSTR sub_key, PHKEY result, bool create, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    // The handle is checked before refresh(), so a bad one never causes a file read.
    if (!is_root(key) && !s.handles.count(reinterpret_cast<KeyHandle*>(key))) {
        // Only the current user's hive exists here.
        return (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS) ? ERROR_FILE_NOT_FOUND
                                                                                            : ERROR_INVALID_HANDLE;
    }
    s.refresh();
    std::string base;
    if (LONG e = path_of(s, key, base); e != ERROR_SUCCESS) return e;
    std::string sub;
    if (!normal_path(sub_key, sub)) return ERROR_BAD_PATHNAME;
    std::string full = join(s.find(base), sub);
    std::string folded_full = folded(full);
    bool exists = s.find(folded_full) != nullptr;
    if (!exists && !create) return ERROR_FILE_NOT_FOUND;
    // Allocated before the store is changed, so running out of memory here leaves no new key
    // behind.
    auto handle = std::unique_ptr<KeyHandle>(new (std::nothrow) KeyHandle{folded_full});
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    if (!exists) {
        s.make(full);
        // Marks the change without calling changed(), because the handle added below will be open:
        // the write waits for the last close or an explicit flush.
        s.dirty = true;
    }
    if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    s.handles.insert(handle.get());
    *result = reinterpret_cast<HKEY>(handle.release());
    return ERROR_SUCCESS;
}

// Runs `body` on the key a handle names, under the lock, with the file read
// first when no key is open.
template <typename Body>
LONG with_key(HKEY key, Body body) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    if (!is_root(key) && !s.handles.count(reinterpret_cast<KeyHandle*>(key))) return ERROR_INVALID_HANDLE;
    s.refresh();
    std::string path;
    if (LONG e = path_of(s, key, path); e != ERROR_SUCCESS) return e;
    return body(s, *s.find(path), path);
}

// A null name and an empty one both mean the key's unnamed value. The pointer is good only until
// the vector of values changes.
Value* find_value(Key& k, const char* name) {
    std::string_view n = name ? name : "";
    for (Value& v : k.values)
        if (same_name(v.name, n)) return &v;
    return nullptr;
}

// Copies a value's type and bytes out under the size rules of the query calls.
LONG give_data(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = v.type;
    if (!size) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(v.data.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
    return open_or_create(key, sub_key, result, true, disposition);
}

LONG RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
    return open_or_create(key, sub_key, result, true, nullptr);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
    return open_or_create(key, sub_key, result, false, nullptr);
}

LONG RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
    return open_or_create(key, sub_key, result, false, nullptr);
}

LONG RegCloseKey(HKEY key) {
    if (is_root(key)) return ERROR_SUCCESS;
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    auto* h = reinterpret_cast<KeyHandle*>(key);
    // Erasing from the set is also the validity check, so a second close of the same handle fails
    // here and never reaches the delete. It must come before the test below, which asks whether
    // this was the last open key.
    if (!key || !s.handles.erase(h)) return ERROR_INVALID_HANDLE;
    delete h;
    if (s.handles.empty() && s.dirty) s.flush();
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    // Writes even while keys are open, and unlike a close it hands the result of the write to the
    // caller.
    return with_key(key, [](Store& s, Key&, const std::string&) { return s.dirty ? s.flush() : ERROR_SUCCESS; });
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return with_key(key, [&](Store&, Key& k, const std::string&) -> LONG {
        const Value* v = find_value(k, name);
        if (!v) return ERROR_FILE_NOT_FOUND;
        return give_data(*v, type, data, size);
    });
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // Checked before the lock is taken, with the limits the reader applies, so that what is stored
    // here can be read back from the file. Null data with size 0 is allowed and stores an empty
    // value.
    if ((!data && size) || size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    std::string_view n = name ? name : "";
    if (n.size() > kMaxNameBytes) return ERROR_INVALID_PARAMETER;
    return with_key(key, [&](Store& s, Key& k, const std::string& path) -> LONG {
        if (path.empty()) return ERROR_ACCESS_DENIED;  // the hive's root keeps no values
        Value* v = find_value(k, name);
        if (!v) {
            k.values.push_back(Value{std::string(n), type, {}});
            v = &k.values.back();
        }
        v->type = type;
        v->data.assign(data, data + size);
        // Through HKEY_CURRENT_USER or a key handle alike, the write waits while any key is open.
        s.changed();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD data_size) {
    if (!name || !name_size) return ERROR_INVALID_PARAMETER;
    return with_key(key, [&](Store&, Key& k, const std::string&) -> LONG {
        if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = k.values[index];
        // The room asked for counts the ending zero but the size given back does not: a
        // 9-character name needs 10 bytes and reports 9.
        if (*name_size < v.name.size() + 1) {
            *name_size = static_cast<DWORD>(v.name.size());
            return ERROR_MORE_DATA;
        }
        if (data && !data_size) return ERROR_INVALID_PARAMETER;
        // Checked before the name is copied, so a data buffer that is too small leaves the name
        // buffer untouched.
        if (data && *data_size < v.data.size()) {
            *data_size = static_cast<DWORD>(v.data.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, v.name.c_str(), v.name.size() + 1);
        *name_size = static_cast<DWORD>(v.name.size());
        return give_data(v, type, data, data_size);
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR key_class,
                   LPDWORD class_size, FILETIME* last_write) {
    if (!name || !name_size) return ERROR_INVALID_PARAMETER;
    return with_key(key, [&](Store& s, Key&, const std::string& path) -> LONG {
        std::string prefix = path.empty() ? std::string() : path + "\\";
        DWORD seen = 0;
        // Keys sharing a prefix lie together in the sorted map, so the walk starts at the prefix
        // and stops at the first path without it. Under "software\", "software\quillet" counts,
        // while "software\quillet\2.00" is skipped for its further backslash. For the root the
        // prefix is empty, and the length test skips the root's own entry.
        for (auto it = s.keys.lower_bound(prefix); it != s.keys.end(); ++it) {
            const std::string& p = it->first;
            if (p.compare(0, prefix.size(), prefix) != 0) break;
            if (p.size() == prefix.size() || p.find('\\', prefix.size()) != std::string::npos) continue;
            // Counts direct sub-keys only, so the index follows folded alphabetical order. Adding
            // or deleting a key between calls shifts the ones after it.
            if (seen++ != index) continue;
            // The last part is cut from the stored name to keep its case. Folding does not change
            // lengths, so "software\quillet" less its 9-character prefix leaves 7, giving
            // "Quillet".
            std::string part = it->second.name.substr(it->second.name.size() - (p.size() - prefix.size()));
            if (*name_size < part.size() + 1) {
                *name_size = static_cast<DWORD>(part.size());
                return ERROR_MORE_DATA;
            }
            std::memcpy(name, part.c_str(), part.size() + 1);
            *name_size = static_cast<DWORD>(part.size());
            if (key_class && class_size && *class_size) key_class[0] = '\0';
            // Keys carry no class and no write time here, so both are reported as empty or zero.
            if (class_size) *class_size = 0;
            if (last_write) *last_write = FILETIME{0, 0};
            return ERROR_SUCCESS;
        }
        return ERROR_NO_MORE_ITEMS;
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    return with_key(key, [&](Store& s, Key& k, const std::string&) -> LONG {
        Value* v = find_value(k, name);
        if (!v) return ERROR_FILE_NOT_FOUND;
        // The pointer from find_value is turned into an index for erase. Later values move down by
        // one, so a caller deleting while it enumerates should go from the highest index.
        k.values.erase(k.values.begin() + (v - k.values.data()));
        s.changed();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
    if (!sub_key) return ERROR_INVALID_PARAMETER;
    return with_key(key, [&](Store& s, Key& base, const std::string&) -> LONG {
        std::string sub;
        if (!normal_path(sub_key, sub)) return ERROR_BAD_PATHNAME;
        // The key the handle itself names cannot be deleted this way; this also protects the root
        // entry, which the store needs.
        if (sub.empty()) return ERROR_BADKEY;
        std::string target = folded(join(&base, sub));
        auto it = s.keys.find(target);
        if (it == s.keys.end()) return ERROR_FILE_NOT_FOUND;
        std::string prefix = target + "\\";
        // The first path at or after the prefix is enough to tell whether a sub-key exists. The
        // backslash in the prefix keeps "ab" from counting as a child of "a".
        auto child = s.keys.lower_bound(prefix);
        if (child != s.keys.end() && child->first.compare(0, prefix.size(), prefix) == 0) return ERROR_ACCESS_DENIED;
        // Handles still open on this key stay in the set and must still be closed; until then
        // path_of answers for them with ERROR_KEY_DELETED.
        s.keys.erase(it);
        s.changed();
        return ERROR_SUCCESS;
    });
}

}  // extern "C"
