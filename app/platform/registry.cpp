#include "platform/registry.h"

#include <algorithm>

namespace nxdesk::reg {

namespace {

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Text every store can hold: no unpaired surrogate.
bool IsValidText(wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Splits a key path into its parts; false for an empty part, a part too
// long or not valid text, or a path too deep.
bool SplitPath(wstring_view path, std::vector<wstring_view>& parts) {
  parts.clear();
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return true;
  for (;;) {
    std::size_t cut = path.find(u'\\');
    wstring_view part = path.substr(0, cut);
    if (part.empty() || part.size() > kMaxKeyNameLength || !IsValidText(part)) return false;
    parts.push_back(part);
    if (parts.size() > kMaxKeyDepth) return false;
    if (cut == wstring_view::npos) return true;
    path.remove_prefix(cut + 1);
  }
}

bool IsValidValueName(wstring_view name) {
  return name.size() <= kMaxValueNameLength && IsValidText(name);
}

// The key at path, or null; status says why not.
template <typename Node>
Node* Find(Node& root, wstring_view path, Status& status) {
  std::vector<wstring_view> parts;
  if (!SplitPath(path, parts)) {
    status = kInvalidParameter;
    return nullptr;
  }
  Node* node = &root;
  for (wstring_view part : parts) {
    auto it = node->subkeys.find(part);
    if (it == node->subkeys.end()) {
      status = kFileNotFound;
      return nullptr;
    }
    node = &it->second;
  }
  status = kSuccess;
  return node;
}

// The parent of the key at path and the key's entry in it.
struct Slot {
  KeyNode* parent = nullptr;
  std::map<wstring, KeyNode, NameLess>::iterator entry;
};

Status FindSlot(KeyNode& root, wstring_view path, Slot& slot) {
  std::vector<wstring_view> parts;
  if (!SplitPath(path, parts)) return kInvalidParameter;
  if (parts.empty()) return kAccessDenied;  // a root cannot be deleted
  KeyNode* node = &root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = node->subkeys.find(parts[i]);
    if (it == node->subkeys.end()) return kFileNotFound;
    node = &it->second;
  }
  auto it = node->subkeys.find(parts.back());
  if (it == node->subkeys.end()) return kFileNotFound;
  slot = {node, it};
  return kSuccess;
}

}  // namespace

View ViewOf(std::uint32_t access) { return (access & kKeyWow64_32) ? View::k32 : View::k64; }

std::size_t Value::DataSize() const {
  return type == ValueType::kDword ? 4 : (text.size() + 1) * 2;
}

std::vector<std::uint8_t> Value::Bytes() const {
  std::vector<std::uint8_t> bytes;
  if (type == ValueType::kDword) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return bytes;
  }
  bytes.reserve(DataSize());
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

bool NameLess::operator()(wstring_view a, wstring_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

bool SameName(wstring_view a, wstring_view b) {
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

namespace tree {

Status CreateKey(KeyNode& root, wstring_view path) {
  std::vector<wstring_view> parts;
  if (!SplitPath(path, parts)) return kInvalidParameter;
  KeyNode* node = &root;
  for (wstring_view part : parts) {
    auto it = node->subkeys.find(part);
    if (it == node->subkeys.end()) it = node->subkeys.emplace(wstring(part), KeyNode{}).first;
    node = &it->second;
  }
  return kSuccess;
}

Status KeyExists(const KeyNode& root, wstring_view path) {
  Status status;
  Find(root, path, status);
  return status;
}

Status QueryValue(const KeyNode& root, wstring_view path, wstring_view name, Value& out) {
  Status status;
  const KeyNode* node = Find(root, path, status);
  if (!node) return status;
  auto it = node->values.find(name);
  if (it == node->values.end()) return kFileNotFound;
  out = it->second;
  return kSuccess;
}

Status SetValue(KeyNode& root, wstring_view path, wstring_view name, const Value& value) {
  if (!IsValidValueName(name)) return kInvalidParameter;
  switch (value.type) {
    case ValueType::kSz:
    case ValueType::kExpandSz:
      if (value.text.size() > kMaxTextLength || !IsValidText(value.text)) return kInvalidParameter;
      break;
    case ValueType::kDword:
      break;
    default:
      return kInvalidParameter;
  }
  Status status;
  KeyNode* node = Find(root, path, status);
  if (!node) return status;
  Value stored = value;
  if (stored.type == ValueType::kDword) {
    stored.text.clear();
  } else {
    stored.number = 0;
  }
  auto it = node->values.find(name);
  if (it == node->values.end()) {
    node->values.emplace(wstring(name), std::move(stored));
  } else {
    it->second = std::move(stored);
  }
  return kSuccess;
}

Status DeleteValue(KeyNode& root, wstring_view path, wstring_view name) {
  Status status;
  KeyNode* node = Find(root, path, status);
  if (!node) return status;
  auto it = node->values.find(name);
  if (it == node->values.end()) return kFileNotFound;
  node->values.erase(it);
  return kSuccess;
}

Status DeleteKey(KeyNode& root, wstring_view path) {
  Slot slot;
  if (Status status = FindSlot(root, path, slot); status != kSuccess) return status;
  if (!slot.entry->second.subkeys.empty()) return kAccessDenied;
  slot.parent->subkeys.erase(slot.entry);
  return kSuccess;
}

Status DeleteTree(KeyNode& root, wstring_view path) {
  Slot slot;
  if (Status status = FindSlot(root, path, slot); status != kSuccess) return status;
  slot.parent->subkeys.erase(slot.entry);
  return kSuccess;
}

Status EnumKeys(const KeyNode& root, wstring_view path, std::vector<wstring>& names) {
  Status status;
  const KeyNode* node = Find(root, path, status);
  if (!node) return status;
  names.clear();
  names.reserve(node->subkeys.size());
  for (const auto& [name, key] : node->subkeys) names.push_back(name);
  return kSuccess;
}

Status EnumValues(const KeyNode& root, wstring_view path,
                  std::vector<std::pair<wstring, Value>>& values) {
  Status status;
  const KeyNode* node = Find(root, path, status);
  if (!node) return status;
  values.assign(node->values.begin(), node->values.end());
  return kSuccess;
}

}  // namespace tree

Status TreeRegistry::CreateKey(Root root, View view, wstring_view path) {
  return Change(Operation::kCreateKey, root, view, path,
                [&](KeyNode& node) { return tree::CreateKey(node, path); });
}

Status TreeRegistry::OpenKey(Root root, View view, wstring_view path) {
  return Read(Operation::kOpenKey, root, view, path,
              [&](const KeyNode& node) { return tree::KeyExists(node, path); });
}

Status TreeRegistry::QueryValue(Root root, View view, wstring_view path, wstring_view name,
                                Value& out) {
  return Read(Operation::kQueryValue, root, view, path,
              [&](const KeyNode& node) { return tree::QueryValue(node, path, name, out); });
}

Status TreeRegistry::SetValue(Root root, View view, wstring_view path, wstring_view name,
                              const Value& value) {
  return Change(Operation::kSetValue, root, view, path,
                [&](KeyNode& node) { return tree::SetValue(node, path, name, value); });
}

Status TreeRegistry::DeleteValue(Root root, View view, wstring_view path, wstring_view name) {
  return Change(Operation::kDeleteValue, root, view, path,
                [&](KeyNode& node) { return tree::DeleteValue(node, path, name); });
}

Status TreeRegistry::DeleteKey(Root root, View view, wstring_view path) {
  return Change(Operation::kDeleteKey, root, view, path,
                [&](KeyNode& node) { return tree::DeleteKey(node, path); });
}

Status TreeRegistry::DeleteTree(Root root, View view, wstring_view path) {
  return Change(Operation::kDeleteTree, root, view, path,
                [&](KeyNode& node) { return tree::DeleteTree(node, path); });
}

Status TreeRegistry::EnumKeys(Root root, View view, wstring_view path,
                              std::vector<wstring>& names) {
  return Read(Operation::kEnumKeys, root, view, path,
              [&](const KeyNode& node) { return tree::EnumKeys(node, path, names); });
}

Status TreeRegistry::EnumValues(Root root, View view, wstring_view path,
                                std::vector<std::pair<wstring, Value>>& values) {
  return Read(Operation::kEnumValues, root, view, path,
              [&](const KeyNode& node) { return tree::EnumValues(node, path, values); });
}

void MemoryRegistry::SetInjector(Injector injector) {
  std::lock_guard guard(mutex_);
  injector_ = std::move(injector);
}

void MemoryRegistry::FailNext(Operation op, Status status, int count) {
  std::lock_guard guard(mutex_);
  fail_op_ = op;
  fail_status_ = status;
  fail_count_ = count;
}

KeyNode MemoryRegistry::Snapshot(Root root, View view) const {
  std::lock_guard guard(mutex_);
  return Tree(root, view);
}

Status MemoryRegistry::Injected(Operation op, Root root, View view, wstring_view path) {
  if (fail_count_ > 0 && fail_op_ == op) {
    --fail_count_;
    return fail_status_;
  }
  return injector_ ? injector_(op, root, view, path) : kSuccess;
}

Status MemoryRegistry::Read(Operation op, Root root, View view, wstring_view path,
                            const ReadAction& action) {
  std::lock_guard guard(mutex_);
  if (Status status = Injected(op, root, view, path); status != kSuccess) return status;
  return action(Tree(root, view));
}

Status MemoryRegistry::Change(Operation op, Root root, View view, wstring_view path,
                              const ChangeAction& action) {
  std::lock_guard guard(mutex_);
  if (Status status = Injected(op, root, view, path); status != kSuccess) return status;
  // Every tree operation checks before it changes anything, so a failed
  // one leaves the tree as it was.
  return action(Tree(root, view));
}

Status RegKey::Check(std::uint32_t right) const {
  if (!store_) return kInvalidHandle;
  return (access_ & right) == right ? kSuccess : kAccessDenied;
}

wstring RegKey::Join(wstring_view subkey) const {
  if (path_.empty()) return wstring(subkey);
  if (subkey.empty()) return path_;
  wstring joined = path_;
  joined.push_back(u'\\');
  joined.append(subkey);
  return joined;
}

// The predefined root keys hold every right.
Status RegKey::Open(Registry& store, Root root, wstring_view subkey, std::uint32_t access,
                    RegKey& out) {
  return RegKey(&store, root, ViewOf(access), {}, kKeyAllAccess).Descend(subkey, access, false, out);
}

Status RegKey::Create(Registry& store, Root root, wstring_view subkey, std::uint32_t access,
                      RegKey& out) {
  return RegKey(&store, root, ViewOf(access), {}, kKeyAllAccess).Descend(subkey, access, true, out);
}

Status RegKey::OpenSubKey(wstring_view subkey, std::uint32_t access, RegKey& out) const {
  return Descend(subkey, access, false, out);
}

Status RegKey::CreateSubKey(wstring_view subkey, std::uint32_t access, RegKey& out) const {
  return Descend(subkey, access, true, out);
}

Status RegKey::Descend(wstring_view subkey, std::uint32_t access, bool create, RegKey& out) const {
  if (Status status = Check(create ? kKeyCreateSubKey : 0); status != kSuccess) return status;
  // A subkey stays in its parent's view unless the mask names one.
  View view = (access & (kKeyWow64_32 | kKeyWow64_64)) ? ViewOf(access) : view_;
  wstring path = Join(subkey);
  Status status = create ? store_->CreateKey(root_, view, path) : store_->OpenKey(root_, view, path);
  if (status != kSuccess) return status;
  out = RegKey(store_, root_, view, std::move(path), access);
  return kSuccess;
}

Status RegKey::QueryValue(wstring_view name, Value& out) const {
  if (Status status = Check(kKeyQueryValue); status != kSuccess) return status;
  return store_->QueryValue(root_, view_, path_, name, out);
}

Status RegKey::QueryText(wstring_view name, wstring& out, std::size_t max_bytes) const {
  Value value;
  if (Status status = QueryValue(name, value); status != kSuccess) return status;
  if (value.type == ValueType::kDword) return kUnsupportedType;
  if (value.DataSize() > max_bytes) return kMoreData;
  out = std::move(value.text);
  return kSuccess;
}

Status RegKey::QueryDword(wstring_view name, std::uint32_t& out) const {
  Value value;
  if (Status status = QueryValue(name, value); status != kSuccess) return status;
  if (value.type != ValueType::kDword) return kUnsupportedType;
  out = value.number;
  return kSuccess;
}

Status RegKey::SetValue(wstring_view name, const Value& value) const {
  if (Status status = Check(kKeySetValue); status != kSuccess) return status;
  return store_->SetValue(root_, view_, path_, name, value);
}

Status RegKey::DeleteValue(wstring_view name) const {
  if (Status status = Check(kKeySetValue); status != kSuccess) return status;
  return store_->DeleteValue(root_, view_, path_, name);
}

Status RegKey::DeleteSubKey(wstring_view subkey) const {
  if (!store_) return kInvalidHandle;
  if (subkey.empty()) return kInvalidParameter;
  return store_->DeleteKey(root_, view_, Join(subkey));
}

Status RegKey::DeleteSubTree(wstring_view subkey) const {
  if (!store_) return kInvalidHandle;
  if (subkey.empty()) return kInvalidParameter;
  return store_->DeleteTree(root_, view_, Join(subkey));
}

Status RegKey::SubKeyNames(std::vector<wstring>& names) const {
  if (Status status = Check(kKeyEnumerateSubKeys); status != kSuccess) return status;
  return store_->EnumKeys(root_, view_, path_, names);
}

Status RegKey::Values(std::vector<std::pair<wstring, Value>>& values) const {
  if (Status status = Check(kKeyQueryValue); status != kSuccess) return status;
  return store_->EnumValues(root_, view_, path_, values);
}

}  // namespace nxdesk::reg
