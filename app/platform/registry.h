#pragma once

// The registry as the application and the setup programs use it: three
// roots, each with a 64-bit and a 32-bit view kept as separate trees; keys
// named without regard to ASCII case (the first spelling is kept); values
// of type REG_SZ, REG_EXPAND_SZ and REG_DWORD. Results are the system's
// status codes, so callers compare them as they would there.
//
// Registry is the store; MemoryRegistry keeps it in memory (tests, and the
// volatile fallback), FileRegistry in one JSON file per root. RegKey is an
// open key over either, with the access rights it was opened with.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide_string.h"

namespace nxdesk::reg {

using Status = long;
inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;       // key or value missing
inline constexpr Status kAccessDenied = 5;       // right not held; key has subkeys; store read-only
inline constexpr Status kInvalidHandle = 6;      // a RegKey that holds nothing
inline constexpr Status kInvalidParameter = 87;  // a name or text the store cannot hold
inline constexpr Status kMoreData = 234;         // value larger than the caller's limit
inline constexpr Status kNoMoreItems = 259;
inline constexpr Status kUnsupportedType = 1630;  // a typed read of another type
inline constexpr Status kRegistryCorrupt = 1015;  // a hive file that is not ours to overwrite
inline constexpr Status kRegistryIoFailed = 1016;

enum class Root : std::uint8_t { kClassesRoot, kCurrentUser, kLocalMachine };

// The default view of this 64-bit program is the 64-bit one.
enum class View : std::uint8_t { k64, k32 };

enum class ValueType : std::uint32_t { kSz = 1, kExpandSz = 2, kDword = 4 };

// Access rights, with the system's values.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyWow64_64 = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32 = 0x0200;
inline constexpr std::uint32_t kDelete = 0x10000;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// The view an access mask selects: 0x200 the 32-bit one, else the default.
View ViewOf(std::uint32_t access);

struct Value {
  ValueType type = ValueType::kSz;
  wstring text;              // kSz and kExpandSz, without the terminating NUL
  std::uint32_t number = 0;  // kDword

  static Value Sz(wstring t) { return {ValueType::kSz, std::move(t), 0}; }
  static Value ExpandSz(wstring t) { return {ValueType::kExpandSz, std::move(t), 0}; }
  static Value Dword(std::uint32_t n) { return {ValueType::kDword, {}, n}; }
  // The size the system reports for it: UTF-16 text with its NUL, or 4.
  std::size_t DataSize() const;
  // The data as the system stores it: UTF-16LE text with its NUL, or the
  // four bytes of the number, low byte first.
  std::vector<std::uint8_t> Bytes() const;
  bool operator==(const Value&) const = default;
};

// Orders names by their ASCII-folded form, as key and value names compare.
struct NameLess {
  using is_transparent = void;
  bool operator()(wstring_view a, wstring_view b) const;
};
bool SameName(wstring_view a, wstring_view b);

// One key with its values and subkeys, keyed by the first spelling.
struct KeyNode {
  std::map<wstring, Value, NameLess> values;
  std::map<wstring, KeyNode, NameLess> subkeys;
  bool operator==(const KeyNode&) const = default;
};

// Limits: a key name part is 1..255 units, a path at most 512 parts deep,
// texts at most 1 MiB of UTF-16; names and texts must be valid UTF-16 so
// that every store can hold them.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxTextLength = 512 * 1024;

// The operations of a store on one view's tree, shared by every store.
// Paths are relative to the root, parts separated by '\'; one trailing '\'
// is allowed, the empty path is the root itself.
namespace tree {
Status CreateKey(KeyNode& root, wstring_view path);
Status KeyExists(const KeyNode& root, wstring_view path);
Status QueryValue(const KeyNode& root, wstring_view path, wstring_view name, Value& out);
Status SetValue(KeyNode& root, wstring_view path, wstring_view name, const Value& value);
Status DeleteValue(KeyNode& root, wstring_view path, wstring_view name);
Status DeleteKey(KeyNode& root, wstring_view path);   // kAccessDenied when it has subkeys
Status DeleteTree(KeyNode& root, wstring_view path);  // the key and all below it
Status EnumKeys(const KeyNode& root, wstring_view path, std::vector<wstring>& names);
Status EnumValues(const KeyNode& root, wstring_view path,
                  std::vector<std::pair<wstring, Value>>& values);
}  // namespace tree

enum class Operation : std::uint8_t {
  kCreateKey, kOpenKey, kQueryValue, kSetValue, kDeleteValue, kDeleteKey, kDeleteTree,
  kEnumKeys, kEnumValues,
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Creates the key and any missing parent; kSuccess when it exists.
  virtual Status CreateKey(Root root, View view, wstring_view path) = 0;
  virtual Status OpenKey(Root root, View view, wstring_view path) = 0;
  virtual Status QueryValue(Root root, View view, wstring_view path, wstring_view name,
                            Value& out) = 0;
  // The key must exist.
  virtual Status SetValue(Root root, View view, wstring_view path, wstring_view name,
                          const Value& value) = 0;
  virtual Status DeleteValue(Root root, View view, wstring_view path, wstring_view name) = 0;
  // Refused with kAccessDenied while the key has subkeys, and for a root.
  virtual Status DeleteKey(Root root, View view, wstring_view path) = 0;
  // The key and everything below it.
  virtual Status DeleteTree(Root root, View view, wstring_view path) = 0;
  // Names in ASCII-folded order.
  virtual Status EnumKeys(Root root, View view, wstring_view path,
                          std::vector<wstring>& names) = 0;
  virtual Status EnumValues(Root root, View view, wstring_view path,
                            std::vector<std::pair<wstring, Value>>& values) = 0;
};

// A store that keeps each view as a KeyNode tree: the operations are
// done once here, on the tree that Read or Change hands over.
class TreeRegistry : public Registry {
 public:
  Status CreateKey(Root root, View view, wstring_view path) final;
  Status OpenKey(Root root, View view, wstring_view path) final;
  Status QueryValue(Root root, View view, wstring_view path, wstring_view name,
                    Value& out) final;
  Status SetValue(Root root, View view, wstring_view path, wstring_view name,
                  const Value& value) final;
  Status DeleteValue(Root root, View view, wstring_view path, wstring_view name) final;
  Status DeleteKey(Root root, View view, wstring_view path) final;
  Status DeleteTree(Root root, View view, wstring_view path) final;
  Status EnumKeys(Root root, View view, wstring_view path, std::vector<wstring>& names) final;
  Status EnumValues(Root root, View view, wstring_view path,
                    std::vector<std::pair<wstring, Value>>& values) final;

 protected:
  using ReadAction = std::function<Status(const KeyNode&)>;
  using ChangeAction = std::function<Status(KeyNode&)>;
  // Runs action on the tree of root and view and returns its status, or a
  // status of the store's own. A change is kept only when action succeeds.
  virtual Status Read(Operation op, Root root, View view, wstring_view path,
                      const ReadAction& action) = 0;
  virtual Status Change(Operation op, Root root, View view, wstring_view path,
                        const ChangeAction& action) = 0;
};

// A registry in memory, thread-safe. The injector, when set, runs before
// every operation; a status other than kSuccess is returned instead of
// doing it.
class MemoryRegistry final : public TreeRegistry {
 public:
  using Injector = std::function<Status(Operation, Root, View, wstring_view path)>;
  void SetInjector(Injector injector);
  // Fails the next count operations of kind op with status.
  void FailNext(Operation op, Status status, int count = 1);
  KeyNode Snapshot(Root root, View view) const;

 private:
  Status Read(Operation op, Root root, View view, wstring_view path,
              const ReadAction& action) override;
  Status Change(Operation op, Root root, View view, wstring_view path,
                const ChangeAction& action) override;
  Status Injected(Operation op, Root root, View view, wstring_view path);
  const KeyNode& Tree(Root root, View view) const {
    return trees_[static_cast<int>(root) * 2 + static_cast<int>(view)];
  }
  KeyNode& Tree(Root root, View view) {
    return trees_[static_cast<int>(root) * 2 + static_cast<int>(view)];
  }

  mutable std::mutex mutex_;
  KeyNode trees_[6];
  Injector injector_;
  Operation fail_op_{};
  Status fail_status_ = kSuccess;
  int fail_count_ = 0;
};

// A registry kept in files: <user_folder>/HKCU.json for the current user,
// <machine_folder>/HKLM.json and HKCR.json for the machine, each holding
// both views. A change takes the lock file "<hive>.lock" next to the hive
// (flock), reads the hive, changes it and replaces the file atomically
// (temporary file, fsync, rename, fsync of the folder), so concurrent
// writers in any process lose nothing and a reader never sees a part.
// User files are 0600 in a 0700 folder of the user's; machine files are
// 0644 in a 0755 folder (every account reads them, only the folder's owner
// writes). Without a machine folder the machine roots read empty and
// refuse changes. A hive that does not parse is reported as
// kRegistryCorrupt and never overwritten; hives are at most 16 MiB.
class FileRegistry final : public TreeRegistry {
 public:
  struct Options {
    std::filesystem::path user_folder;     // empty: DefaultUserFolder()
    std::filesystem::path machine_folder;  // empty: no machine hive
  };
  explicit FileRegistry(Options options);

  // $XDG_CONFIG_HOME/nxpdf/registry (XDG_CONFIG_HOME only when absolute),
  // or ~/.config/nxpdf/registry.
  static std::filesystem::path DefaultUserFolder();
  // Empty for a machine root without a machine folder.
  std::filesystem::path HivePath(Root root) const;

 private:
  Status Read(Operation op, Root root, View view, wstring_view path,
              const ReadAction& action) override;
  Status Change(Operation op, Root root, View view, wstring_view path,
                const ChangeAction& action) override;

  Options options_;
};

// Hive files as text: {"format":1,"views":{"64":KEY,"32":KEY}} where KEY is
// {"values":{NAME:{"type":"REG_SZ"|"REG_EXPAND_SZ"|"REG_DWORD","data":...}},
// "keys":{NAME:KEY}}. Parse gives false for anything else, including two
// names that differ only in case.
std::string SerializeHive(const KeyNode& view64, const KeyNode& view32);
bool ParseHive(std::string_view text, KeyNode& view64, KeyNode& view32);

// An open key of a store, as a handle of the system's registry: it knows
// its root, view and path and the rights it was opened with; every call
// checks them (kAccessDenied otherwise). Moving keeps the key, copying is
// not possible.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&&) noexcept = default;
  RegKey& operator=(RegKey&&) noexcept = default;

  // Opens (Open) or creates (Create) subkey of a root; the view comes from
  // the access mask (ViewOf).
  static Status Open(Registry& store, Root root, wstring_view subkey, std::uint32_t access,
                     RegKey& out);
  static Status Create(Registry& store, Root root, wstring_view subkey, std::uint32_t access,
                       RegKey& out);
  // A subkey of this key, in this key's view.
  Status OpenSubKey(wstring_view subkey, std::uint32_t access, RegKey& out) const;
  Status CreateSubKey(wstring_view subkey, std::uint32_t access, RegKey& out) const;

  bool IsOpen() const { return store_ != nullptr; }
  void Close() { store_ = nullptr; }
  Root root() const { return root_; }
  View view() const { return view_; }
  const wstring& path() const { return path_; }

  Status QueryValue(wstring_view name, Value& out) const;
  // kMoreData when the text with its NUL is larger than max_bytes; a
  // REG_DWORD is not a text (kUnsupportedType, as a typed read refuses it).
  Status QueryText(wstring_view name, wstring& out, std::size_t max_bytes) const;
  Status QueryDword(wstring_view name, std::uint32_t& out) const;
  Status SetValue(wstring_view name, const Value& value) const;
  Status DeleteValue(wstring_view name) const;
  // A subkey of this key; refused while it has subkeys of its own.
  Status DeleteSubKey(wstring_view subkey) const;
  // A subkey and everything below it (the shell's recursive delete).
  Status DeleteSubTree(wstring_view subkey) const;
  // All subkey names, and all values, in ASCII-folded order of their
  // names: one read of the store for the whole list.
  Status SubKeyNames(std::vector<wstring>& names) const;
  Status Values(std::vector<std::pair<wstring, Value>>& values) const;

 private:
  RegKey(Registry* store, Root root, View view, wstring path, std::uint32_t access)
      : store_(store), root_(root), view_(view), path_(std::move(path)), access_(access) {}
  Status Check(std::uint32_t right) const;
  Status Descend(wstring_view subkey, std::uint32_t access, bool create, RegKey& out) const;
  wstring Join(wstring_view subkey) const;

  Registry* store_ = nullptr;
  Root root_ = Root::kCurrentUser;
  View view_ = View::k64;
  wstring path_;
  std::uint32_t access_ = 0;
};

}  // namespace nxdesk::reg
