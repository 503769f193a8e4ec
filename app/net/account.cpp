#include "net/account.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "platform/files.h"
#include "platform/known_folders.h"

namespace pdf::account {
namespace {

std::filesystem::path PathOf(const nxdesk::wstring& path) {
  return std::filesystem::path(nxdesk::WideToUtf8Replacing(path));
}

}  // namespace

bool IsValidSession(const Session& session) {
  const std::string& id = session.userId;
  if (id.empty() || id.size() > 20) return false;
  bool nonZero = false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
    nonZero = nonZero || c != '0';
  }
  if (!nonZero) return false;
  if (session.token.empty() || session.token.size() > 16384) return false;
  for (char c : session.token)
    if (c < 33 || c > 126) return false;
  return !session.userName.empty() && session.userName.size() <= 1024;
}

bool ParseLoginMessage(std::string_view text, Session& out) {
  if (text.size() > kLoginMessageLimit) return false;
  try {
    nlohmann::json message = nlohmann::json::parse(text);
    const nlohmann::json& event = message.at("event");
    if (!event.is_string() || event.get_ref<const std::string&>() != "gettoken") return false;
    const nlohmann::json& id = message.at("userid");
    Session session;
    if (id.is_string()) session.userId = id.get<std::string>();
    else if (id.is_number_unsigned()) session.userId = std::to_string(id.get<std::uint64_t>());
    else if (id.is_number_integer()) session.userId = std::to_string(id.get<std::int64_t>());
    session.token = message.at("token").get<std::string>();
    session.userName = message.at("username").get<std::string>();
    if (!IsValidSession(session)) return false;
    out = std::move(session);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string SessionText(const Session& session) {
  nlohmann::json text = {{"event", "gettoken"},
                         {"token", session.token},
                         {"userid", session.userId},
                         {"username", session.userName}};
  // The user name may hold any bytes the page sent; keep them as they are.
  return text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool IsTrustedAccountPage(std::string_view url, const nxdesk::ServiceSettings& settings) {
  for (const std::string& origin : {settings.WebDomainOrigin(), settings.Origin()}) {
    if (origin.empty()) continue;
    std::string page = origin + "/pdf-login.html";
    if (url == page) return true;
    if (url.size() > page.size() && url.starts_with(page) &&
        (url[page.size()] == '?' || url[page.size()] == '#'))
      return true;
  }
  return false;
}

bool IsSigninProviderPage(std::string_view url, const nxdesk::ServiceSettings& settings) {
  // The setting is accepted only as an HTTPS origin and "/", so the test
  // of the beginning cannot let a look-alike host through.
  return !settings.signin_prefix.empty() && nxdesk::IsValidSigninPrefix(settings.signin_prefix) &&
         url.starts_with(settings.signin_prefix);
}

bool IsPrivacyPage(std::string_view url, const nxdesk::ServiceSettings& settings) {
  for (const std::string& origin : {settings.WebDomainOrigin(), settings.Origin()}) {
    if (origin.empty()) continue;
    std::string page = origin + "/privacy.html";
    if (url == page ||
        (url.size() > page.size() && url.starts_with(page) &&
         (url[page.size()] == '?' || url[page.size()] == '#')))
      return true;
  }
  return false;
}

ScreenRect LoginWindowRect(int dpi, const ScreenRect& work) {
  if (dpi <= 0) dpi = 96;
  // The system's MulDiv: the product rounded to the nearest, halves away from zero.
  auto scale = [dpi](int value) {
    long long product = static_cast<long long>(value) * dpi;
    return static_cast<int>((product + (product >= 0 ? 48 : -48)) / 96);
  };
  int work_width = std::max(work.right - work.left, 1);
  int work_height = std::max(work.bottom - work.top, 1);
  int margin = scale(32);
  int width = std::min(std::max(work_width - 2 * margin, 1), scale(440));
  int height = std::min(std::max(work_height - 2 * margin, 1), scale(620));
  int x = work.left + (work_width - width) / 2;
  int y = work.top + (work_height - height) / 2;
  return {x, y, x + width, y + height};
}

bool IsTrustedAccountPage(std::string_view url) {
  return IsTrustedAccountPage(url, nxdesk::CurrentServiceSettings());
}

std::filesystem::path DefaultSessionPath() {
  std::filesystem::path data = nxdesk::sys::LoadKnownFolders().data;
  if (data.empty()) return {};
  return data / "Brenmoor" / "nxpdf" / "session.dat";
}

AccountController::AccountController(nxdesk::wstring sessionPath)
    : AccountController(std::move(sessionPath), Parts{}) {}

AccountController::AccountController(nxdesk::wstring sessionPath, Parts parts)
    : sessionPath_(std::move(sessionPath)), parts_(std::move(parts)) {
  if (sessionPath_.empty()) sessionPath_ = nxdesk::Utf8ToWide(DefaultSessionPath().string());
  LoadSession(*this);
}

AccountController::~AccountController() {
  if (parts_.window) parts_.window->Close();
  nxdesk::net::Wipe(session_.token);
}

void AccountController::Attach(OwnerWindow owner, std::function<void(bool)> callback) {
  owner_ = owner;
  callback_ = std::move(callback);
  reported_ = IsValidSession(session_);
  if (callback_) callback_(reported_);
}

void AccountController::Detach() {
  callback_ = nullptr;
  loginPageOpen_ = false;
  if (parts_.window) parts_.window->Close();
  owner_ = nullptr;
}

void AccountController::OpenLoginPage() {
  if (loginPageOpen_) return;
  loginPageOpen_ = true;
  if (!parts_.window || !parts_.window->Open(owner_)) {
    loginPageOpen_ = false;
    if (parts_.messageBox) parts_.messageBox(owner_, u"无法打开账户页面，请检查网络后重试。");
  }
}

void AccountController::ShowMessage(const nxdesk::wstring& text) {
  loginPageOpen_ = false;
  if (parts_.messageBox) parts_.messageBox(owner_, text);
}

bool AccountController::ApplyLoginMessage(std::string_view message) {
  Session parsed;
  if (!ParseLoginMessage(message, parsed)) return false;
  session_ = std::move(parsed);
  lastError_.clear();
  try {
    SaveSession(*this);
  } catch (const std::exception&) {
    session_ = Session{};
    lastError_ = u"无法保存登录状态，请检查用户目录写入权限后重试。";
    return false;
  }
  return true;
}

void AccountController::PollWindow() {
  std::string message = parts_.window ? parts_.window->TakeMessage() : std::string();
  if (message == "closed") {
    loginPageOpen_ = false;
  } else if (message == "load-error") {
    parts_.window->Close();
    ShowMessage(u"账户页面加载失败，请检查网络后重试。");
  } else if (!message.empty()) {
    if (ApplyLoginMessage(message)) {
      parts_.window->Close();
      loginPageOpen_ = false;
    }
  }
  ReportSignInState();
}

void AccountController::Logout() {
  if (parts_.window) parts_.window->Close();
  loginPageOpen_ = false;
  Session kept = session_;
  session_ = Session{};
  try {
    SaveSession(*this);
    lastError_.clear();
  } catch (const std::exception&) {
    session_ = std::move(kept);
    ShowMessage(u"退出失败，请检查用户目录写入权限后重试。");
  }
  ReportSignInState();
}

void AccountController::ReportSignInState() {
  bool signedIn = IsValidSession(session_);
  if (signedIn != reported_ && callback_) {
    reported_ = signedIn;
    callback_(signedIn);
  }
}

void LoadSession(AccountController& controller) {
  if (controller.sessionPath_.empty()) return;
  std::filesystem::path path = PathOf(controller.sessionPath_);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) controller.session_ = Session{};
    return;
  }
  auto blob = nxdesk::sys::ReadWholeFile(path, kSessionFileLimit);
  if (!blob) {
    // An oversized file is ignored; any other error of the file system
    // leaves nobody signed in.
    if (blob.error() != std::make_error_code(std::errc::file_too_large)) controller.session_ = Session{};
    return;
  }
  auto plain = controller.parts_.protector.Unprotect(*blob, kSessionDescription);
  if (!plain) return;
  ParseLoginMessage(*plain, controller.session_);
  nxdesk::net::Wipe(*plain);
}

void SaveSession(AccountController& controller) {
  if (controller.sessionPath_.empty()) throw std::runtime_error("No session storage");
  std::filesystem::path path = PathOf(controller.sessionPath_);
  std::filesystem::create_directories(path.parent_path());  // throws the file system's error
  std::string plain = SessionText(controller.session_);
  auto blob = controller.parts_.protector.Protect(plain, kSessionDescription);
  nxdesk::net::Wipe(plain);
  if (!blob) throw std::runtime_error("Cannot protect session");
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    nxdesk::sys::UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !nxdesk::sys::WriteAll(fd.get(), *blob) || !nxdesk::sys::SyncFile(fd.get()) ||
        ::close(fd.release()) != 0) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("Cannot save session");
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("Cannot publish session");
  }
  (void)nxdesk::sys::SyncFolder(path.parent_path());
}

}  // namespace pdf::account
