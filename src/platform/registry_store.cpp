/*
 * Holds settings as a tree of keys with typed values in memory and converts it to and from
 * REGEDIT4 text, the form of the settings file. Key paths given to the store are relative to its
 * root, which appears in the text as kRootPath. A key has to be created before values can be
 * written to it. LoadRegistryFile parses the file into a separate store and takes it over only
 * when the whole text was good; Save writes the whole tree back. A file that could not be read is
 * marked through KeepFileUnwritten, and Save refuses as long as keepFileWhy_ is set.
 */
#include "platform/registry_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unordered_map>

#include "platform/file_io.h"

namespace trovela {

namespace {

// ToRegText puts this in front of each key path and FromRegText takes it off again; keys elsewhere
// in a file are passed over.
constexpr std::string_view kRootPath = "HKEY_CURRENT_USER\\Software\\Trovela";
// A settings file this large is not ours; refuse it rather than hold it in memory.
constexpr std::size_t kMaxFileSize = 16u << 20;
// The registry's own nesting limit; it also keeps the recursive walks of the tree shallow.
constexpr std::size_t kMaxKeyDepth = 512;

// Folds A to Z only, whatever the locale. Bytes of multi-byte UTF-8 letters stay as they are, so
// names that differ in the case of an accented letter are different names.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Orders names so that spellings EqualNoCase calls equal land on the same map entry.
// is_transparent lets find() take a string_view without building a string first.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                // Compared as unsigned, so bytes from 0x80 up sort
                                                // after ASCII whether or not char is signed.
                                                return static_cast<unsigned char>(FoldAscii(x)) <
                                                       static_cast<unsigned char>(FoldAscii(y));
                                            });
    }
};

// Splits at backslashes and drops empty parts: "\A\\B\" gives "A" and "B", and an empty path gives
// no parts, which callers take as the root. The parts are views into `path`, so its text must
// outlive them.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Names go into the file without any escape for control characters, and a line end inside one
// would split its line when read back. Refusing them here keeps the written text readable.
void CheckName(std::string_view name, const char* what) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw ERegistryException(std::string("Invalid registry ") + what + " name");
}

}  // namespace

// One key of the tree, owning its subkeys. `valueIndex` holds one entry for each element of
// `values` and must change together with it. Pointers and references from FindValue and SetValue
// last only until the next value is added or erased, as the vector may move its elements.
struct RegistryStore::Key {
    struct Value {
        std::string name;
        ValueType type;
        std::int32_t integer = 0;
        std::string bytes;  // text or binary data
    };

    std::string name;
    std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subKeys;
    std::vector<Value> values;  // in the order they were first written
    // Folded value name -> position in `values`, so that a key with many values (a damaged
    // or hostile file) still loads in linear time.
    std::unordered_map<std::string, std::size_t> valueIndex;

    static std::string Fold(std::string_view valueName) {
        std::string folded(valueName);
        for (char& c : folded) c = FoldAscii(c);
        return folded;
    }
    Value* FindValue(std::string_view valueName) {
        auto it = valueIndex.find(Fold(valueName));
        return it != valueIndex.end() ? &values[it->second] : nullptr;
    }
    // Finds the value or appends a new one, an Integer 0 until the caller fills it in. An existing
    // value keeps its first spelling: writing "volume" after "Volume" still lists "Volume".
    Value& SetValue(std::string_view valueName) {
        if (Value* v = FindValue(valueName)) return *v;
        // Checked before either container changes, so a refused name leaves the key as it was.
        CheckName(valueName, "value");
        // The size before push_back is the position the new value is about to get.
        valueIndex.emplace(Fold(valueName), values.size());
        values.push_back(Value{std::string(valueName), ValueType::Integer, 0, {}});
        return values.back();
    }
    bool EraseValue(std::string_view valueName) {
        auto it = valueIndex.find(Fold(valueName));
        if (it == valueIndex.end()) return false;
        std::size_t position = it->second;
        valueIndex.erase(it);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
        // Values behind the erased one moved up by one place, and their positions must follow:
        // after erasing position 1 of three, the entry for 2 becomes 1. Erasing therefore takes
        // time linear in the number of values.
        for (auto& [folded, index] : valueIndex)
            if (index > position) --index;
        return true;
    }
};

RegistryStore::RegistryStore() : root_(std::make_unique<Key>()) {}
RegistryStore::~RegistryStore() = default;
// Moving hands over the whole tree and leaves the source without a root, so the source may then
// only be assigned to or destroyed.
RegistryStore::RegistryStore(RegistryStore&&) noexcept = default;
RegistryStore& RegistryStore::operator=(RegistryStore&&) noexcept = default;

// Walks down one level for each path part and gives null at the first missing one; an empty path
// gives the root. The method is const, yet the key it returns can be changed, which the write
// methods rely on.
RegistryStore::Key* RegistryStore::Find(std::string_view key) const {
    Key* k = root_.get();
    for (std::string_view part : SplitKeyPath(key)) {
        auto it = k->subKeys.find(part);
        if (it == k->subKeys.end()) return nullptr;
        k = it->second.get();
    }
    return k;
}

// Writing a value never creates its key: a missing key throws here, before anything changes.
// `name` serves only the message.
RegistryStore::Key& RegistryStore::FindForWrite(std::string_view key, std::string_view name) {
    Key* k = Find(key);
    if (k == nullptr)
        throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
    return *k;
}

bool RegistryStore::KeyExists(std::string_view key) const {
    return Find(key) != nullptr;
}

// Creates each missing level on the way down. Levels that exist keep their values, subkeys and
// first spelling, so creating a key twice does no harm. If a part's name is refused, the levels
// above it stay created.
void RegistryStore::CreateKey(std::string_view key) {
    std::vector<std::string_view> parts = SplitKeyPath(key);
    // Counts the parts below the root, so 512 pass and 513 throw, before any level is made.
    // WriteKeyText goes one call deeper for each level, as does destroying the tree.
    if (parts.size() > kMaxKeyDepth) throw ERegistryException("Registry key nested too deeply");
    Key* k = root_.get();
    for (std::string_view part : parts) {
        auto it = k->subKeys.find(part);
        if (it == k->subKeys.end()) {
            CheckName(part, "key");
            auto child = std::make_unique<Key>();
            child->name = std::string(part);
            // The string read through child->name lives in the Key object on the heap, so moving
            // the pointer in the same call does not disturb it.
            it = k->subKeys.emplace(child->name, std::move(child)).first;
        }
        k = it->second.get();
    }
}

// Removes a key with everything below it. An empty path empties the whole tree but leaves a fresh
// root, so the store stays usable.
bool RegistryStore::DeleteKey(std::string_view key) {
    std::vector<std::string_view> parts = SplitKeyPath(key);
    if (parts.empty()) {
        root_ = std::make_unique<Key>();
        return true;
    }
    Key* parent = root_.get();
    // Stops one part short of the end, because erasing needs the map that holds the key, not the
    // key itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = parent->subKeys.find(parts[i]);
        if (it == parent->subKeys.end()) return false;
        parent = it->second.get();
    }
    auto it = parent->subKeys.find(parts.back());
    if (it == parent->subKeys.end()) return false;
    parent->subKeys.erase(it);
    return true;
}

// Names come in the map's order, sorted without regard to case. A missing key gives an empty list,
// just like a key without subkeys.
std::vector<std::string> RegistryStore::SubKeyNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const Key* k = Find(key))
        for (const auto& [name, child] : k->subKeys) names.push_back(child->name);
    return names;
}

// Names come in the order the values were first written; the key's default value shows up as an
// empty name.
std::vector<std::string> RegistryStore::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const Key* k = Find(key))
        for (const Key::Value& v : k->values) names.push_back(v.name);
    return names;
}

bool RegistryStore::ValueExists(std::string_view key, std::string_view name) const {
    return TypeOf(key, name).has_value();
}

std::optional<RegistryStore::ValueType> RegistryStore::TypeOf(std::string_view key,
                                                              std::string_view name) const {
    Key* k = Find(key);
    if (k == nullptr) return std::nullopt;
    const Key::Value* v = k->FindValue(name);
    if (v == nullptr) return std::nullopt;
    return v->type;
}

// Gives nothing when the key or value is missing and also when the value has another type: the
// text "5" is not converted. ReadText and ReadBinary work the same way.
std::optional<std::int32_t> RegistryStore::ReadInteger(std::string_view key,
                                                       std::string_view name) const {
    Key* k = Find(key);
    const Key::Value* v = k != nullptr ? k->FindValue(name) : nullptr;
    if (v == nullptr || v->type != ValueType::Integer) return std::nullopt;
    return v->integer;
}

std::optional<std::string> RegistryStore::ReadText(std::string_view key,
                                                   std::string_view name) const {
    Key* k = Find(key);
    const Key::Value* v = k != nullptr ? k->FindValue(name) : nullptr;
    if (v == nullptr || v->type != ValueType::Text) return std::nullopt;
    return v->bytes;
}

std::optional<std::vector<std::uint8_t>> RegistryStore::ReadBinary(std::string_view key,
                                                                   std::string_view name) const {
    Key* k = Find(key);
    const Key::Value* v = k != nullptr ? k->FindValue(name) : nullptr;
    if (v == nullptr || v->type != ValueType::Binary) return std::nullopt;
    return std::vector<std::uint8_t>(v->bytes.begin(), v->bytes.end());
}

// Writing over a value of another type changes its type but keeps its place in the list. The field
// the new type does not use is reset, so no old data lingers; the other two write methods do
// likewise.
void RegistryStore::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
    Key::Value& v = FindForWrite(key, name).SetValue(name);
    v.type = ValueType::Integer;
    v.integer = value;
    v.bytes.clear();
}

void RegistryStore::WriteText(std::string_view key, std::string_view name, std::string_view value) {
    Key::Value& v = FindForWrite(key, name).SetValue(name);
    v.type = ValueType::Text;
    v.integer = 0;
    v.bytes.assign(value);
}

void RegistryStore::WriteBinary(std::string_view key, std::string_view name,
                                std::span<const std::uint8_t> value) {
    Key::Value& v = FindForWrite(key, name).SetValue(name);
    v.type = ValueType::Binary;
    v.integer = 0;
    v.bytes.assign(value.begin(), value.end());
}

// False when the key is missing as well as when the value is.
bool RegistryStore::DeleteValue(std::string_view key, std::string_view name) {
    Key* k = Find(key);
    if (k == nullptr) return false;
    return k->EraseValue(name);
}

// ---- REGEDIT4 text -------------------------------------------------------------------------

namespace {

// Puts a backslash before each backslash and quotation mark, which ReadQuoted undoes: C:\a is
// written as "C:\\a".
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// A quoted string has to stay on one line, and AppendQuoted has no escape for a line end. Text
// with control characters is therefore written as hex bytes.
bool NeedsHexText(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Hex bytes as regedit lays them out: comma separated, lines continued with a backslash so
// that none is much longer than 80 columns.
void AppendHexBytes(std::string& out, std::string_view bytes, std::size_t column) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // Breaks only after a comma, where the column is at most 79, so with the backslash a
            // line has at most 80 characters; only a long value name can push the first one
            // further. The next line starts with two spaces, hence column 2, and LogicalLines
            // trims them away when reading.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

// Writes a key, then its subkeys by recursion, so a parent comes before its children. A key
// without values still gets its line, otherwise it would be gone after the next load.
template <typename KeyT>
void WriteKeyText(std::string& out, const KeyT& key, const std::string& path) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& v : key.values) {
        // The name and type prefix already fill part of the line, so AppendHexBytes is told how
        // far it has got.
        std::size_t lineStart = out.size();
        if (v.name.empty())
            out += '@';
        else
            AppendQuoted(out, v.name);
        out += '=';
        switch (v.type) {
            case RegistryStore::ValueType::Integer: {
                char buffer[16];
                // A negative number is written as its 32-bit pattern: -1 becomes dword:ffffffff,
                // and the reader's cast turns it back into -1.
                std::snprintf(buffer, sizeof buffer, "dword:%08x",
                              static_cast<std::uint32_t>(v.integer));
                out += buffer;
                break;
            }
            case RegistryStore::ValueType::Text:
                if (NeedsHexText(v.bytes)) {
                    out += "hex(1):";
                    // The reader drops one NUL at the end, so one is always added, even to text
                    // that ends in a NUL itself. "a", line feed, "b" becomes hex(1):61,0a,62,00.
                    std::string withNul = v.bytes;
                    withNul += '\0';
                    AppendHexBytes(out, withNul, out.size() - lineStart);
                } else {
                    AppendQuoted(out, v.bytes);
                }
                break;
            case RegistryStore::ValueType::Binary:
                out += "hex:";
                AppendHexBytes(out, v.bytes, out.size() - lineStart);
                break;
        }
        out += '\n';
    }
    out += '\n';
    for (const auto& [name, child] : key.subKeys)
        WriteKeyText(out, *child, path + '\\' + child->name);
}

}  // namespace

std::string RegistryStore::ToRegText() const {
    std::string out = "REGEDIT4\n\n";
    WriteKeyText(out, *root_, std::string(kRootPath));
    return out;
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Ends the whole parse by throwing. The line number is that of the physical line where the entry
// starts.
[[noreturn]] void Damaged(std::size_t line, const char* why) {
    throw ERegistryException("Invalid settings file, line " + std::to_string(line) + ": " + why);
}

// Reads a quoted string starting at s[0] == '"'; advances s past the closing quote.
std::string ReadQuoted(std::string_view& s, std::size_t line) {
    std::string out;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= s.size()) Damaged(line, "unterminated string");
        char c = s[i];
        if (c == '"') break;
        // A backslash takes the next character as it stands, whichever it is: \" gives a quotation
        // mark, and \n gives the letter n, not a line end.
        if (c == '\\') {
            if (++i >= s.size()) Damaged(line, "unterminated string");
            c = s[i];
        }
        out += c;
    }
    // `i` stands on the closing quotation mark, so what follows it is left for the caller to
    // check.
    s.remove_prefix(i + 1);
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads comma-separated bytes of one or two hex digits each, with blanks allowed around them.
// Empty input gives no bytes, which is how an empty binary value is written.
std::string ParseHexBytes(std::string_view s, std::size_t line) {
    std::string out;
    s = Trim(s);
    if (s.empty()) return out;
    std::size_t start = 0;
    // The <= gives a trailing comma one more round: for "61," the start reaches 3, the size, and
    // the empty item found there is refused. For "61" the start becomes 3 with a size of 2, and
    // the loop ends.
    while (start <= s.size()) {
        std::size_t end = s.find(',', start);
        if (end == std::string_view::npos) end = s.size();
        std::string_view item = Trim(s.substr(start, end - start));
        if (item.empty() || item.size() > 2) Damaged(line, "bad hex byte");
        int value = 0;
        for (char c : item) {
            int d = HexDigit(c);
            if (d < 0) Damaged(line, "bad hex byte");
            value = value * 16 + d;
        }
        out += static_cast<char>(value);
        start = end + 1;
    }
    return out;
}

// Splits the text into logical lines: CR LF, LF or CR end a line, and a value line ending in
// a backslash continues on the next one (regedit's wrapping of long hex data).
std::vector<std::pair<std::size_t, std::string>> LogicalLines(std::string_view text) {
    // Each entry pairs the joined text with the number of its first physical line, which error
    // messages quote.
    std::vector<std::pair<std::size_t, std::string>> lines;
    std::string pending;
    std::size_t pendingLine = 0;
    bool continuing = false;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            // Steps over the CR of a CR LF pair, so that the pair counts as one line end and the
            // numbering stays right.
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
        }
        ++number;
        // Only continuation lines are trimmed here, which removes their indentation before they
        // are joined to the text so far.
        std::string_view piece = continuing ? Trim(raw) : raw;
        if (!continuing) {
            pending.clear();
            pendingLine = number;
        }
        std::string_view trimmedEnd = piece;
        while (!trimmedEnd.empty() && (trimmedEnd.back() == ' ' || trimmedEnd.back() == '\t'))
            trimmedEnd.remove_suffix(1);
        // A backslash at the end of a key line or comment joins nothing; otherwise a comment
        // ending in a folder path would swallow the line below it. Inside a continued value these
        // first characters have no such meaning.
        bool isKeyOrComment =
            !continuing && (Trim(piece).starts_with('[') || Trim(piece).starts_with(';'));
        if (!isKeyOrComment && trimmedEnd.ends_with('\\')) {
            pending.append(trimmedEnd.substr(0, trimmedEnd.size() - 1));
            continuing = true;
            continue;
        }
        pending.append(piece);
        continuing = false;
        lines.emplace_back(pendingLine, pending);
    }
    // When the text ends right after a continuation backslash, what was collected is still handed
    // on, so the parser can judge it.
    if (continuing) lines.emplace_back(pendingLine, pending);
    return lines;
}

}  // namespace

// Applies the lines in order to a new store: a repeated key adds to what is there, a later value
// replaces an earlier one, and removal lines act on what has been read so far. A malformed line
// throws, and the half-filled store is dropped with it.
RegistryStore RegistryStore::FromRegText(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stick to the header line and make the comparison
    // fail.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    RegistryStore store;
    bool headerSeen = false;
    bool inKey = false;    // a key line has been seen
    std::string current;   // path of the current key below the root
    bool skipKey = false;  // the current key lies outside the program's root
    for (const auto& [number, fullLine] : LogicalLines(text)) {
        std::string_view line = Trim(fullLine);
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            // Blank lines and comments may stand before the header, nothing else. The header must
            // match exactly, case included.
            if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
                Damaged(number, "not a registry file");
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // The last bracket ends the path, so a key name may itself contain "]".
            std::size_t close = line.rfind(']');
            if (close == std::string_view::npos) Damaged(number, "unterminated key");
            std::string_view path = line.substr(1, close - 1);
            bool remove = path.starts_with('-');
            if (remove) path.remove_prefix(1);
            // Set for keys outside the root too, so that their values are passed over instead of
            // being reported as standing outside a key.
            inKey = true;
            std::string_view below;
            // The path must be the root itself or go on with a backslash: "...\Trovela\Songs"
            // gives "Songs", while "...\TrovelaX" lies outside the root.
            if (EqualNoCase(path, kRootPath)) {
                below = {};
            } else if (path.size() > kRootPath.size() &&
                       EqualNoCase(path.substr(0, kRootPath.size()), kRootPath) &&
                       path[kRootPath.size()] == '\\') {
                below = path.substr(kRootPath.size() + 1);
            } else {
                skipKey = true;
                continue;
            }
            // Value lines after a removal line are skipped, since their key no longer exists and
            // writing to it would throw.
            skipKey = remove;
            current = std::string(below);
            if (remove)
                store.DeleteKey(current);
            else
                store.CreateKey(current);
            continue;
        }
        if (!inKey) Damaged(number, "value outside a key");
        std::string_view rest = line;
        std::string name;
        // "@" stands for the key's default value, stored under the empty name.
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else if (rest.front() == '"') {
            name = ReadQuoted(rest, number);
        } else {
            Damaged(number, "bad value name");
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') Damaged(number, "missing '='");
        rest = Trim(rest.substr(1));
        // In a skipped key the name and the "=" must still be well formed, but the data is not
        // looked at.
        if (skipKey) continue;
        // A lone "-" as data removes the value; it is no error if there was none.
        if (rest == "-") {
            store.DeleteValue(current, name);
        } else if (!rest.empty() && rest.front() == '"') {
            std::string value = ReadQuoted(rest, number);
            if (!Trim(rest).empty()) Damaged(number, "text after a string");
            store.WriteText(current, name, value);
        } else if (rest.size() >= 6 && EqualNoCase(rest.substr(0, 6), "dword:")) {
            std::string_view digits = rest.substr(6);
            // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
            if (digits.empty() || digits.size() > 8) Damaged(number, "bad dword");
            std::uint32_t value = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) Damaged(number, "bad dword");
                value = value * 16 + static_cast<std::uint32_t>(d);
            }
            store.WriteInteger(current, name, static_cast<std::int32_t>(value));
        } else if (rest.size() >= 4 && EqualNoCase(rest.substr(0, 4), "hex:")) {
            std::string bytes = ParseHexBytes(rest.substr(4), number);
            store.WriteBinary(
                current, name,
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        } else if (rest.size() >= 7 && EqualNoCase(rest.substr(0, 4), "hex(") && rest[5] == ')' &&
                   rest[6] == ':') {
            // The single type digit sits at index 4 and the data starts at 7, after "):".
            std::string bytes = ParseHexBytes(rest.substr(7), number);
            switch (FoldAscii(rest[4])) {
                case '1':  // text
                case '2':  // text with variables, read as plain text
                    // Takes off the one NUL that WriteKeyText adds. Text without it is accepted
                    // whole, and NULs further in are kept.
                    if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
                    store.WriteText(current, name, bytes);
                    break;
                case '4': {  // little-endian dword
                    if (bytes.size() != 4) Damaged(number, "bad dword");
                    std::uint32_t value = 0;
                    // The lowest byte comes first in the file, so the loop starts from the
                    // highest: 2a,00,00,00 gives 42.
                    for (int i = 3; i >= 0; --i)
                        value = (value << 8) |
                                static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
                    store.WriteInteger(current, name, static_cast<std::int32_t>(value));
                    break;
                }
                case '3':  // binary
                    store.WriteBinary(current, name,
                                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size()));
                    break;
                default:
                    // A type the store cannot hold fails the parse; passing over it would lose the
                    // value at the next save.
                    Damaged(number, "unsupported value type");
            }
        } else {
            Damaged(number, "bad value data");
        }
    }
    // Reached with an empty text or one of comments alone, so an empty settings file counts as
    // damaged, not as missing.
    if (!headerSeen) Damaged(1, "not a registry file");
    return store;
}

// ---- the settings file -------------------------------------------------------------------

namespace {

// Makes each folder of the path from the top down, as mkdir makes only one level: "/a/b" makes
// "/a", then "/a/b". New folders are open to the user alone; existing ones keep their mode.
void MakeFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips the leading slash; when no slash is left, pos becomes npos
        // and the prefix is the whole path, which ends the loop.
        pos = folder.find('/', pos + 1);
        std::string prefix = folder.substr(0, pos);
        if (prefix.empty()) continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw EFCreateError("Unable to create " + folder);
    }
}

// Leaves out the slash, unlike the function of this name in platform/paths.h: "/a/b.reg" gives
// "/a". A bare file name gives an empty folder, for which MakeFolders does nothing.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Both refusals come before anything on disk is touched. The first covers a store without a file
// path, such as one from FromRegText, the second a file that was there at start but could not be
// read.
void RegistryStore::Save() const {
    if (filePath_.empty()) throw EFCreateError("Unable to create the settings file");
    if (!keepFileWhy_.empty())
        throw EFCreateError("the settings file could not be read at start and is left as it is (" +
                            keepFileWhy_ + ")");
    MakeFolders(FolderOf(filePath_));
    std::string text = ToRegText();
    WriteFileAtomically(filePath_,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Tries TROVELA_CONFIG_DIR, then XDG_CONFIG_HOME, then HOME, then the user's entry in the password
// database. An empty result means there is no place for the file: loading then reports it as
// missing and Save throws.
std::string DefaultRegistryPath() {
    // A relative path counts as unset, because the settings would otherwise depend on the folder
    // the program was started from.
    auto absolute = [](const char* value) {
        return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
    };
    const char* own = std::getenv("TROVELA_CONFIG_DIR");
    // Taken as it is, relative paths included, and without the "trovela" subfolder the other
    // places get.
    if (own != nullptr && own[0] != '\0') return std::string(own) + "/registry.reg";
    std::string xdg = absolute(std::getenv("XDG_CONFIG_HOME"));
    if (!xdg.empty()) return xdg + "/trovela/registry.reg";
    std::string home = absolute(std::getenv("HOME"));
    if (home.empty()) {
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buffer[4096];
        // getpwuid_r also returns 0 when the user has no entry and then leaves `found` null, so
        // both are checked. The folder is copied into `home` before `buffer`, which holds its
        // text, goes away.
        if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr)
            home = absolute(found->pw_dir);
    }
    if (home.empty()) return {};
    return home + "/.config/trovela/registry.reg";
}

// The result always holds a usable store with its path set, empty unless the state is Loaded;
// failures to open, read as text or rename end up in the state instead of being thrown.
RegistryLoadResult LoadRegistryFile(const std::string& path) {
    RegistryLoadResult result{RegistryStore(), RegistryFileState::Missing, {}};
    result.store.SetFilePath(path);
    struct stat st {};
    // Only "no such file" counts as missing. After another stat error the read below is still
    // tried, so that its failure is reported and the file kept.
    if (path.empty() || (::stat(path.c_str(), &st) != 0 && errno == ENOENT)) return result;
    auto leaveAlone = [&result](const std::string& why) {
        // Defaults for this run; the file is the user's to repair and is never overwritten.
        result.state = RegistryFileState::Unreadable;
        result.why = why;
        result.store.KeepFileUnwritten(why);
    };
    std::vector<std::uint8_t> bytes;
    bool damaged = false;
    try {
        bytes = ReadFileAsData(path, kMaxFileSize);
    } catch (const EFileTooLarge&) {
        damaged = true;  // far more than any settings file holds: its content is not settings
    } catch (const EFOpenError& e) {
        // A file that cannot be opened may still hold good settings, so unlike a damaged one it is
        // neither renamed nor replaced.
        leaveAlone(e.what());
        return result;
    }
    if (!damaged) {
        try {
            RegistryStore parsed = RegistryStore::FromRegText(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            result.store = std::move(parsed);
            // The move replaced the store that had been given the path above, so it has to be set
            // again or Save would have nowhere to write.
            result.store.SetFilePath(path);
            result.state = RegistryFileState::Loaded;
            return result;
        } catch (const Exception&) {
            damaged = true;
        }
    }
    // Keep the damaged file for the user and start on defaults; the next save writes a clean
    // one in its place.
    const std::string aside = path + ".bad";
    // rename() replaces an earlier ".bad" file, so only the latest damaged one is kept. If it
    // fails, the damaged file still has its own name, and marking the store keeps Save from
    // writing over it.
    if (::rename(path.c_str(), aside.c_str()) == 0)
        result.state = RegistryFileState::SetAside;
    else
        leaveAlone("the damaged file could not be renamed to " + aside + ": " +
                   std::error_code(errno, std::generic_category()).message());
    return result;
}

}  // namespace trovela
