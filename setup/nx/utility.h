#pragma once

// The utility library the setup programs carry (with the ZIP reader): a
// registry key class and one-shot registry helpers over the registry
// layer, string helpers, process helpers, file, folder and version
// helpers, shortcuts, named objects, network checks, the uninstall record
// and self-deletion. Everything reports through its result alone. What
// this system has no counterpart for (version resources, Authenticode,
// quick-launch folders) answers false or empty.
//
// Programs are always started from an argument vector, never through a
// shell; named objects belong to the account that made them (0600).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "platform/registry.h"
#include "platform/wide_string.h"

namespace NX {

using nxdesk::wchar;
using nxdesk::wstring;
using nxdesk::wstring_view;
using RootKey = nxdesk::reg::Root;

// The store every registry helper works on: by default the hives below the
// setup root's registry/ folder (the machine's) and the user's own.
void SetRegistryStore(std::shared_ptr<nxdesk::reg::Registry> store);
nxdesk::reg::Registry& RegistryStore();

// ---- Registry ------------------------------------------------------------

class JTerseRegOpt {
 public:
  JTerseRegOpt(bool use_view, RootKey root, bool is64);
  virtual ~JTerseRegOpt() = default;
  JTerseRegOpt(const JTerseRegOpt&) = delete;
  JTerseRegOpt& operator=(const JTerseRegOpt&) = delete;

  bool open(wstring_view subkey);
  bool open(uint32_t access, wstring_view subkey);
  bool createKey(wstring_view subkey);
  bool read(wstring_view name, wstring& out);
  bool read(wstring_view name, uint32_t& out);
  bool deleteKey(RootKey parent, wstring_view subkey);
  bool deleteValue(wstring_view name);
  bool write(wstring_view name, wstring_view value);
  bool write(wstring_view name, uint32_t value);

 private:
  bool Descend(wstring_view subkey, uint32_t access, bool create);
  RootKey root_;
  uint32_t view_;
  nxdesk::reg::RegKey key_;
};

// The view word of a (use view, 64-bit) pair: 0, 0x100 or 0x200.
uint32_t ViewWord(bool use_view, bool is64);

bool fastReadRegValue(RootKey root, wstring_view subkey, wstring_view name, wstring& out, bool use_view, bool is64);
bool fastReadRegValue(RootKey root, wstring_view subkey, wstring_view name, uint32_t& out, bool use_view, bool is64);
bool fastWriteRegValue(RootKey root, wstring_view subkey, wstring_view name, wstring_view value, bool use_view,
                       bool is64);
bool fastWriteRegValue(RootKey root, wstring_view subkey, wstring_view name, uint32_t value, bool use_view, bool is64);
bool fastDeleteRegKey(RootKey root, wstring_view subkey, bool use_view, bool is64);
bool fastDeleteRegValue(RootKey root, wstring_view subkey, wstring_view name, bool use_view, bool is64);
bool fastCreateRegKey(RootKey root, wstring_view subkey, bool use_view, bool is64);

// Raw forms over byte buffers. size is in/out: the buffer's size, then the
// value's; a value larger than the buffer fails and reports its size.
bool ReadKeyValueW(RootKey root, const wchar* subkey, const wchar* name, uint32_t type, void* data, uint32_t& size,
                   uint32_t extra_access);
// This registry keeps no 64-bit numbers: false unless the value has 8 bytes.
bool ReadKeyValue64(RootKey root, const wchar* subkey, const wchar* name, int64_t& out);
bool WriteKeyValueW(RootKey root, const wchar* subkey, const wchar* name, uint32_t type, const void* data,
                    uint32_t size, uint32_t extra_access);

// ---- Strings -------------------------------------------------------------

inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePageUtf8 = 65001;
// UTF-8 is this system's only code page (kCodePageAnsi means it too);
// another code page, or text that does not convert, gives empty.
std::string ws2s(wstring_view text, unsigned code_page);
wstring s2ws(std::string_view text, unsigned code_page);
// printf into a buffer of 10240 units; a longer result is cut there.
void FormatA(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatW(wstring& out, const wchar_t* format, ...);
void LTrim(std::string& s);
void RTrim(std::string& s);
void trim(std::string& s);
void LTrim(wstring& s);
void RTrim(wstring& s);
void trim(wstring& s);
wstring StringTrim(wstring_view s, wstring_view set);
int compareNoCase(wstring_view a, wstring_view b);
uint32_t StringToNum(const wchar* text);
bool parseSeparator(wstring_view text, wchar separator, std::vector<wstring>& out);

// ---- Processes -----------------------------------------------------------

bool killProcessByName(wstring_view name, bool wait);
bool killProcessByNameEx(wstring_view name, bool wait);
bool killProcessByPath(wstring_view path, bool wait);
// Linux sets no exit code for another process: it is ended with SIGKILL.
bool KillProcessById(pid_t pid, uint32_t exit_code, bool wait);
// handle: a pidfd, which stays open.
bool KillProcess(int handle, uint32_t exit_code, bool wait);
bool LaunchProcess(wstring_view program, const std::vector<wstring>& args, bool wait);
void waitExecute(wstring_view file, const std::vector<wstring>& args, uint32_t milliseconds, int flag);
void Execute(wstring_view file, const std::vector<wstring>& args, bool wait, wstring_view working_folder);

// ---- Files, folders, versions --------------------------------------------

// False for a size that does not fit the 32-bit out value (2 GiB and more).
bool getFileSizeEx(wstring path, int32_t& out);
bool GetFileVersion(wstring_view path, wstring& out);
bool GetProductVersion(wstring& out);
wstring GetFileDescription(const wchar* path);
bool GetFileInfo(wstring_view path, wstring& out);
// True only when the folder and everything in it are gone; links inside
// are removed, never followed.
bool deleteDirectory(wstring path);
// Copies the tree (files replaced whole, links skipped); false when
// anything could not be copied.
bool copyDir(wstring_view destination, wstring_view source);

// ---- Signatures, shortcuts, folders, objects, network ---------------------

bool getSignature2(wstring_view file, wstring& out);
bool bVerifyEmbeddedSignature(wstring_view file, wstring& out);

enum LinkType {
  DesktopLink = 0,
  QuickLaunchLink = 1,
  ProgramsLink = 2,
  TaskbarLink = 3,
  CommonDesktopLink = 4,
  CommonProgramsLink = 5,
};
wstring getFolder(int type);

// A desktop entry: Exec holds the program and each argument quoted by the
// Desktop Entry rules; empty when a text holds a control character.
std::string DesktopEntryText(std::string_view program, const std::vector<std::string>& args,
                             std::string_view icon, std::string_view name, std::string_view working_folder);
void createLinkIcon(wstring_view target, wstring_view shortcut, const std::vector<wstring>& args, wstring_view icon,
                    wstring_view description);
inline constexpr int32_t kSOk = 0;
inline constexpr int32_t kSFalse = 1;
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);
int32_t createLinkIconEx(wstring_view target, wstring_view shortcut, const std::vector<wstring>& args,
                         wstring_view icon, wstring_view description, int icon_index);
wstring getBrowserPath();

// Named objects: with a name, a lock file (mutex) or a POSIX semaphore
// (event) of the creating account, 0600, whatever the flags ask.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};
using Handle = std::unique_ptr<KernelObject>;
inline constexpr uint32_t kFlagInherit = 1;
inline constexpr uint32_t kFlagEveryone = 2;
// Manual-reset events have no counterpart here: null.
Handle MyCreateEvent(uint32_t flags, bool manual_reset, bool initial_state, const wchar* name);
Handle MyCreateMutex(uint32_t flags, bool initially_owned, const wchar* name);
// Whether a handle of MyCreateMutex holds its mutex.
bool MutexOwned(const Handle& mutex);

bool CheckNetworkAlive(wstring& url);
bool parseDNS(wstring_view host, std::vector<wstring>& out);

}  // namespace NX

namespace file {

bool pathFileExists(const nxdesk::wchar* path);
bool pathFileExists(const nxdesk::wstring& path);
// The running program's folder with its final '/'.
nxdesk::wstring getProgramRunDir();
bool writeUninstall(nxdesk::wstring_view display_name, nxdesk::wstring_view program, nxdesk::wstring_view args,
                    nxdesk::wstring_view publisher, nxdesk::wstring_view version, nxdesk::wstring_view key_name);
void removeUninstall(nxdesk::wstring_view key_name);
// Unlinks the running program's file at once (it keeps running).
void delSelf(nxdesk::wstring_view ignored);

}  // namespace file
