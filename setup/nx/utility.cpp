#include "nx/utility.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "nx/beneath.h"
#include "nx/setup_root.h"
#include "platform/known_folders.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace NX {

namespace {

namespace reg = nxdesk::reg;
namespace sys = nxdesk::sys;
using nxsetup::fs::Fd;

std::mutex store_mutex;
std::shared_ptr<reg::Registry> store;

std::optional<std::string> Narrow(wstring_view text) {
  try {
    return nxdesk::WideToUtf8(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

wstring Wide(std::string_view text) { return nxdesk::Utf8ToWide(text); }

bool Ok(reg::Status s) { return s == reg::kSuccess; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(wstring_view a, wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Lower(x) == Lower(y);
         });
}

}  // namespace

void SetRegistryStore(std::shared_ptr<reg::Registry> s) {
  std::lock_guard lock(store_mutex);
  store = std::move(s);
}

reg::Registry& RegistryStore() {
  std::lock_guard lock(store_mutex);
  if (!store) {
    reg::FileRegistry::Options options;
    if (auto hive = nxsetup::SetupPlace(nxsetup::Place::kRegistry)) options.machine_folder = *hive;
    store = std::make_shared<reg::FileRegistry>(options);
  }
  return *store;
}

// ---- Registry ------------------------------------------------------------

uint32_t ViewWord(bool use_view, bool is64) { return use_view ? (is64 ? 0x100u : 0x200u) : 0u; }

JTerseRegOpt::JTerseRegOpt(bool use_view, RootKey root, bool is64) : root_(root), view_(ViewWord(use_view, is64)) {}

bool JTerseRegOpt::Descend(wstring_view subkey, uint32_t access, bool create) {
  reg::RegKey next;
  reg::Status status;
  if (key_.IsOpen()) {
    status = create ? key_.CreateSubKey(subkey, access | view_, next) : key_.OpenSubKey(subkey, access | view_, next);
  } else {
    status = create ? reg::RegKey::Create(RegistryStore(), root_, subkey, access | view_, next)
                    : reg::RegKey::Open(RegistryStore(), root_, subkey, access | view_, next);
  }
  if (!Ok(status)) return false;
  key_ = std::move(next);
  return true;
}

bool JTerseRegOpt::open(wstring_view subkey) { return Descend(subkey, reg::kKeyAllAccess, false); }
bool JTerseRegOpt::open(uint32_t access, wstring_view subkey) { return Descend(subkey, access, false); }
bool JTerseRegOpt::createKey(wstring_view subkey) { return Descend(subkey, reg::kKeyAllAccess, true); }

namespace {

// A value's bytes as the system hands them out, limited to max_bytes.
std::optional<std::vector<uint8_t>> ValueBytes(const reg::RegKey& key, wstring_view name, size_t max_bytes) {
  reg::Value value;
  if (!Ok(key.QueryValue(name, value))) return std::nullopt;
  std::vector<uint8_t> bytes = value.Bytes();
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

bool ReadText(const reg::RegKey& key, wstring_view name, wstring& out) {
  auto bytes = ValueBytes(key, name, 512);
  if (!bytes) return false;
  wstring text;
  for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
    char16_t unit = static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  out = std::move(text);
  return true;
}

bool ReadNumber(const reg::RegKey& key, wstring_view name, uint32_t& out) {
  auto bytes = ValueBytes(key, name, 4);
  if (!bytes) return false;
  uint32_t n = 0;
  for (size_t i = 0; i < bytes->size(); ++i) n |= static_cast<uint32_t>((*bytes)[i]) << (8 * i);
  out = n;
  return true;
}

}  // namespace

bool JTerseRegOpt::read(wstring_view name, wstring& out) { return key_.IsOpen() && ReadText(key_, name, out); }
bool JTerseRegOpt::read(wstring_view name, uint32_t& out) { return key_.IsOpen() && ReadNumber(key_, name, out); }
bool JTerseRegOpt::deleteKey(RootKey parent, wstring_view subkey) {
  return Ok(RegistryStore().DeleteKey(parent, reg::ViewOf(view_), subkey));
}
bool JTerseRegOpt::deleteValue(wstring_view name) { return key_.IsOpen() && Ok(key_.DeleteValue(name)); }
bool JTerseRegOpt::write(wstring_view name, wstring_view value) {
  return key_.IsOpen() && Ok(key_.SetValue(name, reg::Value::Sz(wstring(value))));
}
bool JTerseRegOpt::write(wstring_view name, uint32_t value) {
  return key_.IsOpen() && Ok(key_.SetValue(name, reg::Value::Dword(value)));
}

namespace {

bool OpenOrCreate(RootKey root, wstring_view subkey, uint32_t access, reg::RegKey& key) {
  return Ok(reg::RegKey::Open(RegistryStore(), root, subkey, access, key)) ||
         Ok(reg::RegKey::Create(RegistryStore(), root, subkey, access, key));
}

}  // namespace

bool fastReadRegValue(RootKey root, wstring_view subkey, wstring_view name, wstring& out, bool use_view, bool is64) {
  reg::RegKey key;
  return Ok(reg::RegKey::Open(RegistryStore(), root, subkey, reg::kKeyRead | ViewWord(use_view, is64), key)) &&
         ReadText(key, name, out);
}

bool fastReadRegValue(RootKey root, wstring_view subkey, wstring_view name, uint32_t& out, bool use_view, bool is64) {
  reg::RegKey key;
  return Ok(reg::RegKey::Open(RegistryStore(), root, subkey, reg::kKeyRead | ViewWord(use_view, is64), key)) &&
         ReadNumber(key, name, out);
}

bool fastWriteRegValue(RootKey root, wstring_view subkey, wstring_view name, wstring_view value, bool use_view,
                       bool is64) {
  reg::RegKey key;
  return OpenOrCreate(root, subkey, reg::kKeyAllAccess | ViewWord(use_view, is64), key) &&
         Ok(key.SetValue(name, reg::Value::Sz(wstring(value))));
}

bool fastWriteRegValue(RootKey root, wstring_view subkey, wstring_view name, uint32_t value, bool use_view,
                       bool is64) {
  reg::RegKey key;
  return OpenOrCreate(root, subkey, reg::kKeyAllAccess | ViewWord(use_view, is64), key) &&
         Ok(key.SetValue(name, reg::Value::Dword(value)));
}

bool fastDeleteRegKey(RootKey root, wstring_view subkey, bool use_view, bool is64) {
  return Ok(RegistryStore().DeleteKey(root, reg::ViewOf(ViewWord(use_view, is64)), subkey));
}

bool fastDeleteRegValue(RootKey root, wstring_view subkey, wstring_view name, bool use_view, bool is64) {
  reg::RegKey key;
  return Ok(reg::RegKey::Open(RegistryStore(), root, subkey, reg::kKeyAllAccess | ViewWord(use_view, is64), key)) &&
         Ok(key.DeleteValue(name));
}

bool fastCreateRegKey(RootKey root, wstring_view subkey, bool use_view, bool is64) {
  reg::RegKey key;
  return Ok(reg::RegKey::Create(RegistryStore(), root, subkey, reg::kKeyAllAccess | ViewWord(use_view, is64), key));
}

bool ReadKeyValueW(RootKey root, const wchar* subkey, const wchar* name, uint32_t, void* data, uint32_t& size,
                   uint32_t extra_access) {
  reg::RegKey key;
  if (!subkey || !Ok(reg::RegKey::Open(RegistryStore(), root, subkey, reg::kKeyRead | extra_access, key))) return false;
  if (!name || !*name) return true;
  reg::Value value;
  if (!Ok(key.QueryValue(name, value))) return false;
  std::vector<uint8_t> bytes = value.Bytes();
  bool fits = data && bytes.size() <= size;
  if (fits) std::memcpy(data, bytes.data(), bytes.size());
  size = static_cast<uint32_t>(bytes.size());
  return fits;
}

bool ReadKeyValue64(RootKey root, const wchar* subkey, const wchar* name, int64_t& out) {
  uint8_t bytes[8];
  uint32_t size = sizeof bytes;
  if (!ReadKeyValueW(root, subkey, name, 0, bytes, size, reg::kKeyWow64_32) || size != 8) return false;
  std::memcpy(&out, bytes, 8);
  return true;
}

bool WriteKeyValueW(RootKey root, const wchar* subkey, const wchar* name, uint32_t type, const void* data,
                    uint32_t size, uint32_t extra_access) {
  reg::RegKey key;
  if (!subkey || !name || (!data && size) ||
      !Ok(reg::RegKey::Open(RegistryStore(), root, subkey, 0x2001F | extra_access, key)))
    return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (type == static_cast<uint32_t>(reg::ValueType::kDword)) {
    if (size != 4) return false;
    uint32_t n = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return Ok(key.SetValue(name, reg::Value::Dword(n)));
  }
  if (type != static_cast<uint32_t>(reg::ValueType::kSz) && type != static_cast<uint32_t>(reg::ValueType::kExpandSz))
    return false;  // no other types here
  wstring text;
  for (uint32_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return Ok(key.SetValue(name, type == 1 ? reg::Value::Sz(text) : reg::Value::ExpandSz(text)));
}

// ---- Strings -------------------------------------------------------------

std::string ws2s(wstring_view text, unsigned code_page) {
  if (text.empty() || (code_page != kCodePageAnsi && code_page != kCodePageUtf8)) return {};
  return Narrow(text).value_or(std::string());
}

wstring s2ws(std::string_view text, unsigned code_page) {
  if (text.empty() || (code_page != kCodePageAnsi && code_page != kCodePageUtf8)) return {};
  return Wide(text);
}

void FormatA(std::string& out, const char* format, ...) {
  char buffer[10240] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out = buffer;
}

void FormatW(wstring& out, const wchar_t* format, ...) {
  wchar_t buffer[10240] = {};
  va_list args;
  va_start(args, format);
  std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  // wchar_t holds code points here; the library's text is UTF-16.
  wstring text;
  for (const wchar_t* p = buffer; *p; ++p) {
    char32_t cp = static_cast<char32_t>(*p);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      text.push_back(cp > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
    }
  }
  out = std::move(text);
}

namespace {

template <typename S>
void TrimLeft(S& s) {
  size_t n = 0;
  while (n < s.size() && (s[n] == ' ' || s[n] == '\n' || s[n] == '\r' || s[n] == '\t')) ++n;
  s.erase(0, n);
}

template <typename S>
void TrimRight(S& s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == '\t')) --n;
  s.erase(n);
}

}  // namespace

void LTrim(std::string& s) { TrimLeft(s); }
void RTrim(std::string& s) { TrimRight(s); }
void trim(std::string& s) {
  TrimLeft(s);
  TrimRight(s);
}
void LTrim(wstring& s) { TrimLeft(s); }
void RTrim(wstring& s) { TrimRight(s); }
void trim(wstring& s) {
  TrimLeft(s);
  TrimRight(s);
}

wstring StringTrim(wstring_view s, wstring_view set) {
  if (set.empty()) return wstring(s);
  size_t begin = s.find_first_not_of(set);
  if (begin == wstring_view::npos) return {};
  size_t end = s.find_last_not_of(set);
  return wstring(s.substr(begin, end - begin + 1));
}

int compareNoCase(wstring_view a, wstring_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

uint32_t StringToNum(const wchar* text) {
  uint32_t value = 0;
  for (const wchar* p = text; p && *p; ++p) {
    uint32_t digit = 0;
    if (*p >= u'0' && *p <= u'9') digit = *p - u'0';
    if (*p >= u'a' && *p <= u'f') digit = *p - u'a' + 10;
    if (*p >= u'A' && *p <= u'F') digit = *p - u'A' + 10;
    value = (value << 4) | digit;
  }
  return value;
}

bool parseSeparator(wstring_view text, wchar separator, std::vector<wstring>& out) {
  if (text.empty()) return false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == separator) {
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return !out.empty();
}

// ---- Processes -----------------------------------------------------------

namespace {

constexpr auto kKillWait = std::chrono::milliseconds(60000);

struct ProcessInfo {
  pid_t pid;
  std::string exe;   // empty when unreadable
  std::string name;  // the program file's name, else the process's comm
};

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> list;
  DIR* proc = ::opendir("/proc");
  if (!proc) return list;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (!end || *end || pid <= 0) continue;
    ProcessInfo info{static_cast<pid_t>(pid), {}, {}};
    if (auto exe = sys::ExecutablePathOf(info.pid)) {
      info.exe = exe->string();
      info.name = exe->filename().string();
    } else {
      char buffer[64];
      Fd fd(::open(("/proc/" + std::string(e->d_name) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
      ssize_t n = fd ? ::read(fd.get(), buffer, sizeof buffer) : -1;
      if (n <= 0) continue;
      info.name.assign(buffer, static_cast<size_t>(n));
      if (info.name.back() == '\n') info.name.pop_back();
    }
    list.push_back(std::move(info));
  }
  ::closedir(proc);
  return list;
}

bool Terminate(pid_t pid, bool wait) {
  if (::kill(pid, SIGKILL) != 0) return false;
  if (wait) (void)sys::WaitForProcessExit(pid, kKillWait);
  return true;
}

bool KillByName(wstring_view name, bool wait, bool skip_self) {
  bool result = true;
  for (const ProcessInfo& p : Processes()) {
    if (skip_self && p.pid == ::getpid()) continue;
    if (EqualNoCase(Wide(p.name), name)) result = Terminate(p.pid, wait);
  }
  return result;
}

std::optional<std::vector<std::string>> Argv(wstring_view program, const std::vector<wstring>& args) {
  std::vector<std::string> argv;
  for (wstring_view piece : std::vector<wstring_view>{program}) {
    auto text = Narrow(piece);
    if (!text || text->empty()) return std::nullopt;
    argv.push_back(*text);
  }
  for (const wstring& a : args) {
    auto text = Narrow(a);
    if (!text) return std::nullopt;
    argv.push_back(*text);
  }
  return argv;
}

bool Exists(wstring_view path) {
  auto text = Narrow(path);
  struct stat st;
  return text && ::stat(text->c_str(), &st) == 0;
}

void StartAndWait(wstring_view file, const std::vector<wstring>& args, std::chrono::milliseconds wait,
                  const std::filesystem::path& folder) {
  auto argv = Argv(file, args);
  if (!argv || !Exists(file)) return;
  sys::SpawnOptions options;
  options.working_folder = folder;
  auto process = sys::Spawn(*argv, options);
  if (process && wait.count() > 0) (void)process->Wait(wait);
}

}  // namespace

bool killProcessByName(wstring_view name, bool wait) { return KillByName(name, wait, false); }
bool killProcessByNameEx(wstring_view name, bool wait) { return KillByName(name, wait, true); }

bool killProcessByPath(wstring_view path, bool wait) {
  bool matched = false, result = false;
  for (const ProcessInfo& p : Processes()) {
    if (p.pid == ::getpid() || p.exe.empty() || !EqualNoCase(Wide(p.exe), path)) continue;
    matched = true;
    result = Terminate(p.pid, wait);
  }
  return matched && result;
}

bool KillProcessById(pid_t pid, uint32_t, bool wait) { return pid > 0 && Terminate(pid, wait); }

bool KillProcess(int handle, uint32_t, bool wait) {
  if (handle < 0 || ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) != 0) return false;
  if (wait) {
    pollfd p{handle, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kKillWait.count()));
  }
  return true;
}

bool LaunchProcess(wstring_view program, const std::vector<wstring>& args, bool wait) {
  auto argv = Argv(program, args);
  if (!argv) return false;
  auto process = sys::Spawn(*argv);
  if (!process) return false;
  // Without limit: an hour at a time.
  while (wait) {
    auto status = process->Wait(std::chrono::hours(1));
    if (!status || *status) break;
  }
  return true;
}

void waitExecute(wstring_view file, const std::vector<wstring>& args, uint32_t milliseconds, int) {
  StartAndWait(file, args, std::chrono::milliseconds(milliseconds), {});
}

void Execute(wstring_view file, const std::vector<wstring>& args, bool wait, wstring_view working_folder) {
  std::filesystem::path folder;
  if (!working_folder.empty()) {
    folder = Narrow(working_folder).value_or(std::string());
  } else if (auto own = sys::OwnExecutablePath()) {
    folder = own->parent_path();
  }
  StartAndWait(file, args, wait ? std::chrono::milliseconds(600000) : std::chrono::milliseconds(0), folder);
}

// ---- Files, folders, versions --------------------------------------------

bool getFileSizeEx(wstring path, int32_t& out) {
  auto text = Narrow(path);
  if (!text) return false;
  Fd fd(::open(text->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  if (st.st_size > INT32_MAX) return false;  // refused rather than cut to its low 32 bits
  out = static_cast<int32_t>(st.st_size);
  return true;
}

// Programs here carry no version resource: an existing file gets the
// stand-in version, and the answer is false.
bool GetFileVersion(wstring_view path, wstring& out) {
  if (!Exists(path)) return false;
  out = u"1.0.0.1";
  return false;
}

bool GetProductVersion(wstring& out) {
  out = u"1.0.0.1";
  return false;
}

wstring GetFileDescription(const wchar*) { return {}; }

bool GetFileInfo(wstring_view, wstring& out) {
  out.clear();
  return false;
}

bool deleteDirectory(wstring path) {
  if (path.empty()) return false;
  if (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  auto text = Narrow(path);
  if (!text) return false;
  size_t cut = text->find_last_of('/');
  std::string parent = cut == std::string::npos ? "." : (cut == 0 ? "/" : text->substr(0, cut));
  std::string name = cut == std::string::npos ? *text : text->substr(cut + 1);
  Fd parent_fd = nxsetup::fs::OpenFolder(parent);
  if (!parent_fd) {
    parent_fd = Fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd) return false;
  }
  Fd folder(nxsetup::fs::OpenBeneath(parent_fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!folder) return false;
  folder.reset();
  return nxsetup::fs::RemoveEntry(parent_fd.get(), name);
}

namespace {

bool CopyTree(int to, int from) {
  int listing = ::fcntl(from, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  bool all = true;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
    } else if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST) {
        all = false;
        continue;
      }
      Fd sub_to(nxsetup::fs::OpenBeneath(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      Fd sub_from(nxsetup::fs::OpenBeneath(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      all = sub_to && sub_from && CopyTree(sub_to.get(), sub_from.get()) && all;
    } else if (S_ISREG(st.st_mode)) {
      Fd source(nxsetup::fs::OpenBeneath(from, name, O_RDONLY | O_NOFOLLOW));
      // Replaced whole: a file in use keeps its old content for its user.
      all = source && nxsetup::fs::ReplaceBeneath(to, name, st.st_mode & 0755, [&](int fd) { return nxsetup::fs::CopyFileData(source.get(), fd); }) && all;
    }
  }
  ::closedir(dir);
  return all;
}

}  // namespace

bool copyDir(wstring_view destination, wstring_view source) {
  auto to = Narrow(destination), from = Narrow(source);
  if (!to || !from) return false;
  Fd to_fd(::open(to->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd from_fd(::open(from->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return to_fd && from_fd && CopyTree(to_fd.get(), from_fd.get());
}

// ---- Signatures, shortcuts, folders, objects, network ---------------------

bool getSignature2(wstring_view, wstring&) { return false; }
bool bVerifyEmbeddedSignature(wstring_view, wstring&) { return false; }

wstring getFolder(int type) {
  sys::KnownFolders known = sys::LoadKnownFolders();
  std::optional<std::filesystem::path> folder;
  switch (type) {
    case DesktopLink: folder = known.desktop; break;
    case ProgramsLink: folder = known.data / "applications"; break;
    case CommonDesktopLink: folder = nxsetup::SetupPlace(nxsetup::Place::kDesktop); break;
    case CommonProgramsLink: folder = nxsetup::SetupPlace(nxsetup::Place::kPrograms); break;
    default: break;  // no quick-launch or pinned task bar here
  }
  return folder ? Wide(folder->string()) : wstring();
}

std::string DesktopEntryText(std::string_view program, const std::vector<std::string>& args,
                             std::string_view icon, std::string_view name, std::string_view working_folder) {
  auto clean = [](std::string_view t) {
    return std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  };
  if (!clean(program) || !clean(icon) || !clean(name) || !clean(working_folder)) return {};
  // Each argument in double quotes where ", `, $ and \ take a backslash;
  // the value as a whole then escapes each backslash again.
  auto quote = [](std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  };
  auto value = [](std::string_view v) {
    std::string out;
    for (char c : v) {
      if (c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  };
  std::string exec = quote(program);
  for (const std::string& a : args) {
    if (!clean(a)) return {};
    exec += " " + quote(a);
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=" + value(name) + "\nComment=" + value(name) +
                     "\nExec=" + value(exec) + "\nIcon=" + value(icon.empty() ? program : icon) + "\n";
  if (!working_folder.empty()) text += "Path=" + value(working_folder) + "\n";
  return text + "Terminal=false\n";
}

int32_t createLinkIconEx(wstring_view target, wstring_view shortcut, const std::vector<wstring>& args,
                         wstring_view icon, wstring_view description, int) {
  auto program = Narrow(target), path = Narrow(shortcut), icon_text = Narrow(icon), name = Narrow(description);
  if (!program || !path || !icon_text || !name) return kSFalse;
  std::vector<std::string> argv;
  for (const wstring& a : args) {
    auto t = Narrow(a);
    if (!t) return kSFalse;
    argv.push_back(*t);
  }
  std::string display = name->empty() ? std::filesystem::path(*path).stem().string() : *name;
  std::string text = DesktopEntryText(*program, argv, *icon_text, display, {});
  size_t cut = path->find_last_of('/');
  if (text.empty() || cut == std::string::npos) return kEFail;
  Fd folder = nxsetup::fs::OpenFolder(cut == 0 ? "/" : path->substr(0, cut));
  bool saved = folder && nxsetup::fs::ReplaceBeneath(folder.get(), path->substr(cut + 1), 0644, [&](int fd) {
                 return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
               });
  return saved ? kSOk : kEFail;
}

void createLinkIcon(wstring_view target, wstring_view shortcut, const std::vector<wstring>& args, wstring_view icon,
                    wstring_view description) {
  (void)createLinkIconEx(target, shortcut, args, icon, description, 0);
}

wstring getBrowserPath() {
  wstring command;
  if (!fastReadRegValue(RootKey::kClassesRoot, u"http\\shell\\open\\command", u"", command, false, false))
    return {};
  reg::RegKey key;
  if (command.size() >= 1080) return {};
  size_t begin = command.find_first_not_of(u'"');
  if (begin == wstring::npos) return {};
  size_t end = command.find(u'"', begin);
  return command.substr(begin, end == wstring::npos ? wstring::npos : end - begin);
}

namespace {

struct MutexObject final : KernelObject {
  sys::FileLock lock;
};

struct EventObject final : KernelObject {
  sem_t* named = nullptr;
  sem_t local{};
  bool is_local = false;
  ~EventObject() override {
    if (named) ::sem_close(named);
    if (is_local) ::sem_destroy(&local);
  }
};

std::optional<std::string> ObjectName(const wchar* name) {
  auto text = Narrow(name);
  if (!text) return std::nullopt;
  auto file = sys::LockFileName(*text);
  if (!file) return std::nullopt;
  return *file;
}

}  // namespace

Handle MyCreateEvent(uint32_t, bool manual_reset, bool initial_state, const wchar* name) {
  if (manual_reset) return nullptr;
  auto event = std::make_unique<EventObject>();
  if (!name) {
    if (::sem_init(&event->local, 0, initial_state ? 1 : 0) != 0) return nullptr;
    event->is_local = true;
    return event;
  }
  auto file = ObjectName(name);
  if (!file) return nullptr;
  std::string sem_name = "/nxpdf-" + file->substr(0, file->size() - 5);
  if (sem_name.size() > 250) return nullptr;
  event->named = ::sem_open(sem_name.c_str(), O_CREAT, 0600, initial_state ? 1u : 0u);
  if (event->named == SEM_FAILED) return nullptr;
  return event;
}

Handle MyCreateMutex(uint32_t, bool initially_owned, const wchar* name) {
  auto mutex = std::make_unique<MutexObject>();
  if (!name) return mutex;
  auto file = ObjectName(name);
  auto run = nxsetup::SetupPlace(nxsetup::Place::kRun);
  if (!file || !run) return nullptr;
  std::filesystem::path path = *run / *file;
  if (initially_owned) {
    auto lock = sys::FileLock::Acquire(path, false, 0600);
    if (lock) {
      mutex->lock = std::move(*lock);
      return mutex;
    }
    if (lock.error() != std::errc::resource_unavailable_try_again) return nullptr;
  }
  // The name exists from now on (opened, not owned).
  Fd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd ? std::move(mutex) : nullptr;
}

bool MutexOwned(const Handle& mutex) {
  auto* m = dynamic_cast<const MutexObject*>(mutex.get());
  return m && m->lock.held();
}

bool CheckNetworkAlive(wstring& url) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
      up = true;
  ::freeifaddrs(list);
  if (!up) return false;
  // scheme://host[:port]/...: a connection to that host and port.
  auto text = Narrow(url);
  if (!text) return false;
  size_t scheme = text->find("://");
  std::string rest = scheme == std::string::npos ? *text : text->substr(scheme + 3);
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  std::string port = scheme != std::string::npos && text->compare(0, scheme, "http") == 0 ? "80" : "443";
  if (size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
    port = host.substr(colon + 1);
    host.erase(colon);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (addrinfo* a = found; a && !connected; a = a->ai_next) {
    Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!s) continue;
    if (::connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{s.get(), POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      connected = ::poll(&p, 1, 5000) == 1 && ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                  error == 0;
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

bool parseDNS(wstring_view host, std::vector<wstring>& out) {
  auto name = Narrow(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!name || name->empty() || ::getaddrinfo(name->c_str(), nullptr, &hints, &found) != 0) return false;
  for (addrinfo* a = found; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN];
    auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.push_back(Wide(text));
  }
  ::freeaddrinfo(found);
  return true;
}

}  // namespace NX

namespace file {

bool pathFileExists(const nxdesk::wchar* path) {
  if (!path) return false;
  auto text = NX::Narrow(path);
  struct stat st;
  return text && ::lstat(text->c_str(), &st) == 0;
}

bool pathFileExists(const nxdesk::wstring& path) { return pathFileExists(path.c_str()); }

nxdesk::wstring getProgramRunDir() {
  auto own = nxdesk::sys::OwnExecutablePath();
  if (!own) return {};
  std::string text = own->string();
  size_t cut = text.find_last_of('/');
  return cut == std::string::npos ? nxdesk::wstring() : nxdesk::Utf8ToWide(text.substr(0, cut + 1));
}

bool writeUninstall(nxdesk::wstring_view display_name, nxdesk::wstring_view program, nxdesk::wstring_view args,
                    nxdesk::wstring_view publisher, nxdesk::wstring_view version, nxdesk::wstring_view key_name) {
  nxdesk::wstring key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  key += key_name.empty() ? display_name : key_name;
  NX::JTerseRegOpt reg(false, NX::RootKey::kLocalMachine, false);
  if (!reg.createKey(key)) return false;
  nxdesk::wstring quoted = u"\"" + nxdesk::wstring(program) + u"\" " + nxdesk::wstring(args);
  return reg.write(u"DisplayName", display_name) && reg.write(u"UninstallString", quoted) &&
         reg.write(u"DisplayIcon", program) && reg.write(u"Publisher", publisher) &&
         reg.write(u"DisplayVersion", version);
}

void removeUninstall(nxdesk::wstring_view key_name) {
  if (key_name.empty()) return;
  nxdesk::wstring key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + nxdesk::wstring(key_name);
  (void)NX::RegistryStore().DeleteTree(NX::RootKey::kLocalMachine, nxdesk::reg::View::k64, key);
}

void delSelf(nxdesk::wstring_view) {
  if (auto own = nxdesk::sys::OwnExecutablePath()) ::unlink(own->c_str());
}

}  // namespace file
