#include "install/installer_program.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/setup_rules.h"
#include "nx/beneath.h"
#include "nx/zip_reader.h"

namespace nxsetup {

nxdesk::sys::MutexHoldPtr TakeSetupMutex(const char* name) {
  std::optional<std::filesystem::path> run = SetupPlace(Place::kRun);
  if (!run) return nullptr;
  nxdesk::sys::SystemMutexes mutexes(*run);
  auto hold = mutexes.TryAcquire(name, nxdesk::sys::MutexScope::kSystem);
  return hold ? std::move(*hold) : nullptr;
}

PreparedInstaller PrepareInstaller(std::span<const unsigned char> payload) {
  PreparedInstaller prepared;
  prepared.mutex = TakeSetupMutex(kInstallMutexName);
  if (!prepared.mutex) return prepared;
  prepared.temp_folder = CreateTempWorkDir(kInstallPrefix);
  if (prepared.temp_folder.empty()) return prepared;
  std::optional<std::string> temp = ToUtf8Path(prepared.temp_folder);
  fs::Fd folder = temp ? fs::OpenFolder(*temp) : fs::Fd();
  // The archive goes in through the work folder's descriptor, as a new file.
  bool written = folder && !payload.empty();
  if (written) {
    fs::Fd out(fs::OpenBeneath(folder.get(), "res.zip", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    written = out &&
              nxdesk::sys::WriteAll(out.get(), std::string_view(reinterpret_cast<const char*>(payload.data()),
                                                                 payload.size())) &&
              ::close(out.release()) == 0;
  }
  const nxdesk::wstring archive = JoinPath(prepared.temp_folder, u"res.zip");
  struct stat st;
  prepared.payload_ok = written && NX::unZip(archive, prepared.temp_folder) &&
                        ::fstatat(folder.get(), "skin/Install/skin.xml", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(st.st_mode) && HasProductMarker(JoinPath(prepared.temp_folder, u"payload"));
  if (folder) ::unlinkat(folder.get(), "res.zip", 0);
  return prepared;
}

}  // namespace nxsetup
