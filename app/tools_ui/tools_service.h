#pragma once

// The window's side of the PDF tools engine: it starts opens, renders and
// at most one export, keeps their futures and cancel flags, and hands back
// what finished when the window's timer polls it. Nothing here waits for
// running work; everything runs on the UI thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wide_string.h"
#include "tools/tools.h"

namespace pdf::tools_ui {

// The figures of the export in progress, written by the engine's thread.
struct Progress {
  std::atomic<std::int32_t> done{0};
  std::atomic<std::int32_t> total{0};
  std::atomic<std::int32_t> stage{0};
};

// The user's text for a caught exception.
nxdesk::wstring ToolsErrorText(const std::exception& error);
nxdesk::wstring ToolsErrorText(std::exception_ptr error);

class PdfToolsService {
 public:
  struct LoadResult {
    nxdesk::wstring path;
    std::optional<nxpdf::tools::SessionInfo> info;
    nxdesk::wstring error;
    std::optional<std::int32_t> code;
  };
  struct RenderResult {
    std::uint32_t tag = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<const nxpdf::tools::Bitmap> bitmap;
    nxdesk::wstring error;
  };
  struct PollResult {
    std::vector<LoadResult> loads;
    std::vector<RenderResult> renders;
    std::optional<nxpdf::tools::ExportReport> report;
    nxdesk::wstring exportError;
  };

  PdfToolsService();
  ~PdfToolsService();
  PdfToolsService(const PdfToolsService&) = delete;
  PdfToolsService& operator=(const PdfToolsService&) = delete;

  // The password's bytes are overwritten once handed to the engine.
  void Load(const nxdesk::wstring& path, std::string password);
  void Render(std::uint64_t session, std::uint32_t page, nxpdf::tools::RenderOptions options, std::uint32_t tag,
              std::uint64_t generation);
  // Throws std::runtime_error while an export runs (finished but not yet polled included).
  void Export(nxpdf::tools::ExportPlan plan);
  PollResult Poll();
  void CancelAll();
  void CancelExport();
  void CancelRenders();
  void CloseSession(std::uint64_t session);

  bool IsExportRunning() const { return exportResult_.valid(); }
  bool HasPendingLoads() const { return !loads_.empty(); }
  std::size_t PendingLoadCount() const { return loads_.size(); }
  std::size_t PendingRenderCount() const { return renders_.size(); }
  // The current export's figures; the engine writes them while it runs.
  Progress& CurrentProgress() { return *progress_; }

 private:
  struct PendingLoad {
    nxdesk::wstring path;
    nxpdf::tools::Cancellation token;
    std::future<nxpdf::tools::SessionInfo> result;
  };
  struct PendingRender {
    std::uint32_t tag = 0;
    std::uint64_t generation = 0;
    nxpdf::tools::Cancellation token;
    std::future<std::shared_ptr<const nxpdf::tools::Bitmap>> result;
  };

  // Declared first, so it goes last: its end waits for the engine's work.
  std::unique_ptr<nxpdf::tools::Tools> tools_;
  std::list<PendingLoad> loads_;
  std::list<PendingRender> renders_;
  std::future<nxpdf::tools::ExportReport> exportResult_;
  nxpdf::tools::Cancellation exportToken_;
  std::shared_ptr<Progress> progress_;
};

// Overwrites every byte a string holds, its spare capacity included, and
// empties it: for passwords once they are handed on.
void WipeSecret(std::string& secret);
void WipeSecret(nxdesk::wstring& secret);

}  // namespace pdf::tools_ui
