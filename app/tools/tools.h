#pragma once

// The PDF tools engine: open PDFs and pictures as sessions, render their
// pages, export chosen pages into new PDF files that never replace a file.
// Every operation returns a future at once; the work runs on the one
// executor thread, opens and renders before exports and closes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/backend.h"
#include "tools/error.h"
#include "tools/render_cache.h"

namespace nxpdf::tools {

struct PageRef {
  std::uint64_t session = 0;
  std::uint32_t page = 0;  // from 0
  bool operator==(const PageRef&) const = default;
};

struct ExportOutput {
  std::filesystem::path path;  // must end in .pdf, any case
  std::vector<PageRef> pages;
};

struct ExportPlan {
  std::vector<ExportOutput> outputs;
  bool allow_encrypted = false;  // consent to drop the password protection
  bool allow_unsigned = false;   // consent to drop the signatures
};

enum class ExportStage : std::uint8_t {
  ImportingPages = 0,
  OutputAssembled = 1,
  OutputSaved = 2,
  OutputPublished = 3,
};

struct ExportReport {
  std::vector<std::filesystem::path> outputs;  // published, in plan order
  std::vector<std::string> warnings;
  bool cancelled = false;
  std::string error_message;  // the failure that stopped the export
};

using ExportProgress = std::function<void(ExportStage, unsigned done, unsigned total)>;

class Tools {
 public:
  struct State {
    std::map<std::uint64_t, std::shared_ptr<backend::Document>> sessions;
    RenderCache render_cache;
  };

  Tools();
  ~Tools();  // waits for every task queued before it, an export included
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

  std::future<SessionInfo> Open(std::filesystem::path path, std::string password, Cancellation cancel);
  std::future<std::shared_ptr<const Bitmap>> Render(std::uint64_t session, std::uint32_t page,
                                                    RenderOptions options, Cancellation cancel);
  std::future<ExportReport> Export(ExportPlan plan, Cancellation cancel, ExportProgress progress);
  std::future<void> Close(std::uint64_t session);

 private:
  std::shared_ptr<State> state_;
};

// The export task (runs on the executor thread). Throws Error only for a
// plan that fails its check; later failures come back in the report.
ExportReport RunExport(Tools::State& state, const ExportPlan& plan, const Cancellation& cancel,
                       const ExportProgress& progress);

}  // namespace nxpdf::tools
