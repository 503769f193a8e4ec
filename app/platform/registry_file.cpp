/*
 * Stores registry trees as JSON hive files and serves the operations of FileRegistry from them.
 * Read loads the hive afresh and hands one view's tree to the action. Change does the same while
 * holding a lock file, then serializes both views and replaces the hive if its text differs. No
 * tree is kept between calls, so the hive file is the only state that processes share. Loading
 * checks every name, type and limit, and a hive that fails stops the operation before the action
 * runs.
 */
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"

namespace nxdesk::reg {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxHiveBytes = 16 << 20;

// These spellings are part of the file format. ValueFromJson compares against the same ones, so
// both must change together.
const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kSz: return "REG_SZ";
    case ValueType::kExpandSz: return "REG_EXPAND_SZ";
    case ValueType::kDword: return "REG_DWORD";
  }
  return "";
}

// Recurses through the subkeys. WideToUtf8 throws on an unpaired surrogate, so names and texts
// must be valid UTF-16 before they get here.
json KeyToJson(const KeyNode& key) {
  json values = json::object();
  for (const auto& [name, value] : key.values) {
    json data = value.type == ValueType::kDword ? json(value.number) : json(WideToUtf8(value.text));
    // The JSON library takes a braced list of pairs that each start with a string as an object, so
    // this yields {"type":...,"data":...}.
    values[WideToUtf8(name)] = {{"type", TypeName(value.type)}, {"data", std::move(data)}};
  }
  json keys = json::object();
  for (const auto& [name, subkey] : key.subkeys) keys[WideToUtf8(name)] = KeyToJson(subkey);
  return {{"values", std::move(values)}, {"keys", std::move(keys)}};
}

// Sets value only on success. A size of 2 with both names present leaves no room for an unknown
// member.
bool ValueFromJson(const json& item, Value& value) {
  if (!item.is_object() || item.size() != 2 || !item.contains("type") || !item.contains("data")) {
    return false;
  }
  const json& type = item["type"];
  const json& data = item["data"];
  if (!type.is_string()) return false;
  const std::string& name = type.get_ref<const std::string&>();
  if (name == "REG_DWORD") {
    // The unsigned check turns away -1 and 1.0. The comparison is made in 64 bits, so 4294967296
    // is refused instead of being narrowed to 0.
    if (!data.is_number_unsigned() || data.get<std::uint64_t>() > 0xFFFFFFFFu) return false;
    value = Value::Dword(static_cast<std::uint32_t>(data.get<std::uint64_t>()));
    return true;
  }
  if (!data.is_string()) return false;
  // The parser has checked that the text is UTF-8, so nothing is replaced.
  wstring text = Utf8ToWide(data.get_ref<const std::string&>());
  // The limit counts UTF-16 units after conversion, so a character above U+FFFF counts as two.
  if (text.size() > kMaxTextLength) return false;
  if (name == "REG_SZ") {
    value = Value::Sz(std::move(text));
  } else if (name == "REG_EXPAND_SZ") {
    value = Value::ExpandSz(std::move(text));
  } else {
    return false;
  }
  return true;
}

// The root has depth 0, so a key 512 levels down is accepted and one at 513 fails, which also
// bounds the recursion. On failure key may be partly filled, so callers must discard it.
bool KeyFromJson(const json& item, KeyNode& key, std::size_t depth) {
  if (depth > kMaxKeyDepth || !item.is_object() || item.size() != 2) return false;
  auto values = item.find("values");
  auto keys = item.find("keys");
  if (values == item.end() || keys == item.end() || !values->is_object() || !keys->is_object()) {
    return false;
  }
  for (const auto& [name, data] : values->items()) {
    Value value;
    wstring wide = Utf8ToWide(name);
    if (wide.size() > kMaxValueNameLength || !ValueFromJson(data, value)) return false;
    // The map compares names with NameLess, so "Path" after "PATH" is not inserted and the hive is
    // rejected. An empty value name is accepted, unlike an empty key name.
    if (!key.values.emplace(std::move(wide), std::move(value)).second) return false;
  }
  for (const auto& [name, data] : keys->items()) {
    wstring wide = Utf8ToWide(name);
    // A backslash separates the parts of a path, so a key name containing one could not be
    // addressed.
    if (wide.empty() || wide.size() > kMaxKeyNameLength || wide.find(u'\\') != wstring::npos) {
      return false;
    }
    // The empty node goes into the map first and is filled in place, which saves moving a finished
    // subtree.
    auto [slot, added] = key.subkeys.emplace(std::move(wide), KeyNode{});
    if (!added || !KeyFromJson(data, slot->second, depth + 1)) return false;
  }
  return true;
}

// An oversized hive counts as corrupt, like one that does not parse. Errors not listed here become
// kRegistryIoFailed.
Status StatusOf(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
      error == std::errc::read_only_file_system) {
    return kAccessDenied;
  }
  if (error == std::errc::file_too_large) return kRegistryCorrupt;
  return kRegistryIoFailed;
}

// Reads a hive file: a missing file is an empty hive.
Status LoadHive(const std::filesystem::path& file, KeyNode (&views)[2], std::string& text) {
  // On success text holds the file exactly as read, for Change to compare with. A missing file
  // leaves views as they were passed, so callers must pass empty ones.
  auto read = sys::ReadWholeFile(file, kMaxHiveBytes);
  if (!read) {
    if (read.error() == std::errc::no_such_file_or_directory) {
      text.clear();
      return kSuccess;
    }
    return StatusOf(read.error());
  }
  text = std::move(*read);
  return ParseHive(text, views[0], views[1]) ? kSuccess : kRegistryCorrupt;
}

// A machine folder that every account can read; made only when missing.
std::expected<void, std::error_code> EnsureSharedFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  // mkdir makes a single level, so missing parents are made first. The root folder is its own
  // parent, which the second test uses to end the recursion.
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    auto made = EnsureSharedFolder(parent);
    if (!made) return made;
  }
  // Another process may create the folder after the check above, so EEXIST is no error. The umask
  // can still narrow 0755.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return {};
}

}  // namespace

// JSON objects keep their members sorted by name, so equal trees give identical text. Change
// relies on this to detect that nothing was altered.
std::string SerializeHive(const KeyNode& view64, const KeyNode& view32) {
  json hive = {{"format", 1}, {"views", {{"64", KeyToJson(view64)}, {"32", KeyToJson(view32)}}}};
  return hive.dump(1, '\t') + "\n";
}

bool ParseHive(std::string_view text, KeyNode& view64, KeyNode& view32) {
  // The false turns off exceptions: malformed text gives a discarded value, tested next.
  json hive = json::parse(text, nullptr, false);
  if (hive.is_discarded() || !hive.is_object() || hive.size() != 2) return false;
  auto format = hive.find("format");
  auto views = hive.find("views");
  if (format == hive.end() || *format != 1 || views == hive.end() || !views->is_object() ||
      views->size() != 2 || !views->contains("64") || !views->contains("32")) {
    return false;
  }
  // Both views are parsed into locals first, so the caller's trees stay untouched unless the whole
  // hive is good.
  KeyNode parsed64, parsed32;
  if (!KeyFromJson((*views)["64"], parsed64, 0) || !KeyFromJson((*views)["32"], parsed32, 0)) {
    return false;
  }
  view64 = std::move(parsed64);
  view32 = std::move(parsed32);
  return true;
}

FileRegistry::FileRegistry(Options options) : options_(std::move(options)) {
  // Only the user folder gets a default. An empty machine folder keeps its meaning of no machine
  // hive.
  if (options_.user_folder.empty()) options_.user_folder = DefaultUserFolder();
}

// A variable that is unset, empty or relative is passed over. The last resort includes the
// effective user id, so accounts get separate folders: id 1000 gives "nxpdf-1000" in the temporary
// folder.
std::filesystem::path FileRegistry::DefaultUserFolder() {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    config = std::filesystem::path(home) / ".config";
  } else {
    config = std::filesystem::temp_directory_path() / ("nxpdf-" + std::to_string(::geteuid()));
  }
  return config / "nxpdf" / "registry";
}

std::filesystem::path FileRegistry::HivePath(Root root) const {
  switch (root) {
    case Root::kCurrentUser:
      return options_.user_folder / "HKCU.json";
    case Root::kLocalMachine:
      return options_.machine_folder.empty() ? std::filesystem::path()
                                             : options_.machine_folder / "HKLM.json";
    case Root::kClassesRoot:
      return options_.machine_folder.empty() ? std::filesystem::path()
                                             : options_.machine_folder / "HKCR.json";
  }
  return {};
}

Status FileRegistry::Read(Operation, Root root, View view, wstring_view,
                          const ReadAction& action) {
  std::filesystem::path file = HivePath(root);
  KeyNode views[2];
  // Without a file the action runs on an empty tree, so the root itself exists but has no keys or
  // values.
  if (!file.empty()) {
    // Files are only ever replaced whole, so a reader needs no lock.
    std::string text;
    if (Status status = LoadHive(file, views, text); status != kSuccess) return status;
  }
  // View doubles as the index: k64 is 0 and k32 is 1, the order in which LoadHive fills the array.
  return action(views[static_cast<int>(view)]);
}

Status FileRegistry::Change(Operation, Root root, View view, wstring_view,
                            const ChangeAction& action) {
  std::filesystem::path file = HivePath(root);
  if (file.empty()) return kAccessDenied;
  const bool user = root == Root::kCurrentUser;
  const mode_t mode = user ? 0600 : 0644;
  auto folder = user ? sys::EnsurePrivateFolder(file.parent_path())
                     : EnsureSharedFolder(file.parent_path());
  if (!folder) return StatusOf(folder.error());
  std::filesystem::path lock_path = file;
  // HKCU.json is locked through HKCU.lock. The hive cannot serve as its own lock, because each
  // replacement puts a new file under its name and a lock would stay with the old one.
  lock_path.replace_extension(".lock");
  // The lock must come before LoadHive and last until the file is replaced. Otherwise two writers
  // could start from the same text and the later one would drop the other's change.
  auto lock = sys::FileLock::Acquire(lock_path, true, mode);
  if (!lock) return StatusOf(lock.error());

  KeyNode views[2];
  std::string before;
  if (Status status = LoadHive(file, views, before); status != kSuccess) return status;
  // The action edits a local copy, so a failure part way through leaves the file as it was.
  if (Status status = action(views[static_cast<int>(view)]); status != kSuccess) return status;
  std::string after = SerializeHive(views[0], views[1]);
  // A change without effect, such as creating an existing key, normally writes nothing. For a
  // missing hive before is empty and never equals the serialized text, so the first successful
  // change creates the file.
  if (after == before) return kSuccess;
  auto written = sys::ReplaceFileContents(file, after, mode);
  return written ? kSuccess : StatusOf(written.error());
}

}  // namespace nxdesk::reg
