/*
 * Starts opens, renders and one export on the tools engine and collects their results without
 * blocking the caller. Each request gets its own cancel flag and a future; Poll looks for futures
 * that are ready, turns errors into user text and removes the finished entries. Cancelling only
 * sets flags, so a cancelled request stays listed until Poll has picked up its end. A caller
 * therefore has to keep polling after a cancel.
 */
#include "tools_ui/tools_service.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace pdf::tools_ui {

namespace {

using nxpdf::tools::Error;

template <typename T>
bool IsReady(const std::future<T>& future) {
  // A zero wait only asks for the state. The future must be valid, which is why Poll tests the
  // export's future first.
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Set(const nxpdf::tools::Cancellation& token) {
  if (token) token->store(true);
}

}  // namespace

void WipeSecret(std::string& secret) {
  // Growing to the capacity does not reallocate, so the old bytes stay in place and the spare ones
  // come within reach of the overwrite.
  secret.resize(secret.capacity());
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

void WipeSecret(nxdesk::wstring& secret) {
  secret.resize(secret.capacity());
  // The length is in bytes, hence the factor for two-byte characters.
  explicit_bzero(secret.data(), secret.size() * sizeof(char16_t));
  secret.clear();
}

// Known engine codes get a fixed text; other codes and other exceptions get a general one with
// what() added.
nxdesk::wstring ToolsErrorText(const std::exception& error) {
  if (const auto* tools = dynamic_cast<const Error*>(&error)) {
    switch (tools->code()) {
      case 1: return u"PDF 格式无效、已损坏或页面无法处理。";
      case 2: return u"文件需要密码，或密码不正确。请填写密码后重新添加该文件。";
      case 3: return u"该文件的加密方式暂不支持。";
      case 4: return u"无法读写文件，请检查文件占用、输出目录和磁盘空间。";
      case 5: return u"文件或预览尺寸超出资源限制。";
      case 6: return u"操作已取消。";
      case 7: return u"文档已关闭，请重新添加。";
      case 10: return u"图片无效或无法解码，请使用 JPG、JPEG 或 PNG 文件。";
      default: break;
    }
  }
  return u"无法完成操作：" + nxdesk::Utf8ToWide(error.what());
}

// Rethrows to recover the exception's type, so error must hold an exception and not be null.
nxdesk::wstring ToolsErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ToolsErrorText(e);
  } catch (...) {
    return ToolsErrorText(std::runtime_error("unknown error"));
  }
}

PdfToolsService::PdfToolsService()
    : tools_(std::make_unique<nxpdf::tools::Tools>()),
      exportToken_(nxpdf::tools::MakeCancellation()),
      progress_(std::make_shared<Progress>()) {}

// Sets the flags before the members go, so the engine's wait at its destruction is for work
// already told to stop.
PdfToolsService::~PdfToolsService() { CancelAll(); }

void PdfToolsService::Load(const nxdesk::wstring& path, std::string password) {
  PendingLoad load;
  load.path = path;
  load.token = nxpdf::tools::MakeCancellation();
  // The engine gets its own copy and wipes it when it has opened the file.
  load.result = tools_->Open(std::filesystem::path(nxdesk::WideToUtf8(path)), password, load.token);
  WipeSecret(password);
  loads_.push_back(std::move(load));
}

void PdfToolsService::Render(std::uint64_t session, std::uint32_t page, nxpdf::tools::RenderOptions options,
                             std::uint32_t tag, std::uint64_t generation) {
  PendingRender render;
  render.tag = tag;
  render.generation = generation;
  render.token = nxpdf::tools::MakeCancellation();
  render.result = tools_->Render(session, page, options, render.token);
  renders_.push_back(std::move(render));
}

void PdfToolsService::Export(nxpdf::tools::ExportPlan plan) {
  if (IsExportRunning()) throw std::runtime_error("A PDF export is already running");
  // A fresh flag for each export: CancelExport may have set the old one, even with nothing
  // running, and that would stop this export at once.
  exportToken_ = nxpdf::tools::MakeCancellation();
  progress_ = std::make_shared<Progress>();
  // The callback shares ownership of its own record, so a write from the engine's thread always
  // has a live target and cannot reach a later export's figures.
  std::shared_ptr<Progress> record = progress_;
  exportResult_ = tools_->Export(std::move(plan), exportToken_,
                                 [record](nxpdf::tools::ExportStage stage, unsigned done, unsigned total) {
                                   record->stage.exchange(static_cast<std::int32_t>(stage));
                                   record->done.exchange(static_cast<std::int32_t>(done));
                                   record->total.exchange(static_cast<std::int32_t>(total));
                                 });
}

// Takes what has finished, in the order the requests were started. Unfinished entries are left for
// the next call.
PdfToolsService::PollResult PdfToolsService::Poll() {
  PollResult result;
  for (auto it = loads_.begin(); it != loads_.end();) {
    if (!IsReady(it->result)) {
      ++it;
      continue;
    }
    LoadResult load;
    load.path = it->path;
    const bool cancelled = it->token->load();
    try {
      nxpdf::tools::SessionInfo info = it->result.get();
      // The open may have succeeded before the engine saw the flag. No one will receive this
      // session, so it is closed here.
      if (cancelled) {
        CloseSession(info.session);
      } else {
        load.info = std::move(info);
      }
    } catch (const Error& e) {
      load.code = e.code();
      // Code 6 means cancelled and is not shown as an error; with no info and no error, the load
      // is left out of the result.
      if (e.code() != 6) load.error = ToolsErrorText(e);
    } catch (...) {
      load.error = ToolsErrorText(std::current_exception());
    }
    if (!cancelled && (load.info || !load.error.empty())) result.loads.push_back(std::move(load));
    it = loads_.erase(it);
  }
  for (auto it = renders_.begin(); it != renders_.end();) {
    if (!IsReady(it->result)) {
      ++it;
      continue;
    }
    RenderResult render;
    render.tag = it->tag;
    render.generation = it->generation;
    try {
      render.bitmap = it->result.get();
    } catch (const Error& e) {
      if (e.code() != 6) render.error = ToolsErrorText(e);
    } catch (...) {
      render.error = ToolsErrorText(std::current_exception());
    }
    // Cancelled renders are reported too, with neither bitmap nor error, so that the receiver can
    // clear its pending mark.
    result.renders.push_back(std::move(render));
    it = renders_.erase(it);
  }
  if (exportResult_.valid() && IsReady(exportResult_)) {
    try {
      // get() leaves the future invalid even when it throws, so IsExportRunning turns false and a
      // new export may start.
      result.report = exportResult_.get();
    } catch (...) {
      result.exportError = ToolsErrorText(std::current_exception());
    }
  }
  return result;
}

void PdfToolsService::CancelAll() {
  CancelRenders();
  CancelExport();
  for (PendingLoad& load : loads_) Set(load.token);
}

void PdfToolsService::CancelExport() { Set(exportToken_); }

void PdfToolsService::CancelRenders() {
  for (PendingRender& render : renders_) Set(render.token);
}

void PdfToolsService::CloseSession(std::uint64_t session) {
  // Nothing waits for the close: the future goes at once.
  (void)tools_->Close(session);
}

}  // namespace pdf::tools_ui
