#pragma once

// The installer program's steps around its window: one instance at a time,
// a private work folder, the payload archive written there and unpacked,
// the layout and the marker checked; then the window; then the work folder
// removed. nxinstall shows the window in GTK; nxpdf-setup drives the same
// steps headless.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/named_mutex.h"
#include "platform/wide_string.h"

namespace nxsetup {

inline constexpr char kInstallMutexName[] = "{5E2A9C41-7D3B-4F08-A6E1-0C94B28D7F15}-Install";
inline constexpr char kUninstallMutexName[] = "{5E2A9C41-7D3B-4F08-A6E1-0C94B28D7F15}-Uninstall";
inline constexpr char16_t kPayloadUnreadable[] = u"安装包内容无法读取，请重新下载安装程序。";

// The payload archive linked into the program.
std::span<const unsigned char> EmbeddedPayload();

// Takes a system-wide named mutex (its lock in the setup root's run/
// folder); null while another process holds it or without a root.
nxdesk::sys::MutexHoldPtr TakeSetupMutex(const char* name);

struct PreparedInstaller {
  nxdesk::sys::MutexHoldPtr mutex;
  nxdesk::wstring temp_folder;
  bool payload_ok = false;  // false: show kPayloadUnreadable and stop
};

// Steps 1 to 5: null mutex or an empty temp folder mean a silent stop.
PreparedInstaller PrepareInstaller(std::span<const unsigned char> payload);

}  // namespace nxsetup
