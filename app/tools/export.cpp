/*
 * Builds new PDFs from pages of open sessions and publishes each under a name that was free.
 * RunExport checks the whole plan first, then fills an empty qpdf document batch by batch and
 * hands it to SaveExportOutput. That writes a temporary file in the destination folder, syncs it,
 * opens it again to count the pages, and only then moves it to its final name. Errors in the plan
 * are thrown; once the work has begun, failures go into the report, next to the outputs already
 * published.
 */
#include "tools/export.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/files.h"
#include "tools/executor.h"

namespace nxpdf::tools {
namespace {

// Also sets how long a waiting priority task may have to wait, since RunExport lets one in after
// each batch.
constexpr std::size_t kBatchPages = 64;
// Covers the plain name and the suffixes (1) to (9999).
constexpr unsigned kNameAttempts = 10000;

// The temporary output: removed when it goes, unless published.
struct TempOutputFile {
  // An empty name means there is nothing to remove. Clearing it after the move is what marks the
  // output as published.
  std::filesystem::path name;
  nxdesk::sys::UniqueFd fd;
  ~TempOutputFile() {
    fd.reset();
    if (!name.empty()) ::unlink(name.c_str());
  }
};

// Thrown through qpdf by the pipeline below and caught in SaveExportOutput, where a cancelled
// write becomes Error 6 and a failed one Error 4.
struct CancelledWrite {};
struct FailedWrite {};

// The writer's output, buffered into large write calls; fails on the
// first short write or once the flag is set.
class FileWritePipeline final : public Pipeline {
 public:
  FileWritePipeline(int fd, const Cancellation& cancel) : Pipeline("PDF output", nullptr), fd_(fd), cancel_(cancel) {
    buffer_.reserve(kBuffer);
  }
  void write(unsigned char const* data, size_t len) override {
    if (IsCancelled(cancel_)) throw CancelledWrite{};
    // Flushing first keeps the buffer within its reserved 1 MiB. With 1000000 bytes held and
    // 100000 arriving, the sum passes 1048576, so the old bytes go out and the new ones start the
    // buffer again.
    if (buffer_.size() + len > kBuffer) Flush();
    // A piece this large skips the buffer. The order of the bytes holds, because anything buffered
    // earlier has just been flushed.
    if (len >= kBuffer) {
      WriteAll(data, len);
      return;
    }
    buffer_.insert(buffer_.end(), data, data + len);
  }
  // Writes what is still buffered; without this call the tail of the PDF would be missing from the
  // file.
  void finish() override { Flush(); }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  void Flush() {
    if (IsCancelled(cancel_)) throw CancelledWrite{};
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void WriteAll(const unsigned char* data, std::size_t len) {
    // Goes on after a partial write from where it stopped and repeats an interrupted one. An error
    // or a result of 0 ends the save.
    while (len > 0) {
      ssize_t n = ::write(fd_, data, len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw FailedWrite{};
      data += n;
      len -= static_cast<std::size_t>(n);
    }
  }
  int fd_;
  // A reference, so the caller's flag must outlive the pipeline.
  const Cancellation& cancel_;
  std::vector<unsigned char> buffer_;
};

// A page repeated in one output: a new page object over the same contents
// and resources, with its own annotation objects (an annotation belongs to
// one page).
QPDFObjectHandle RepeatPage(QPDF& out, QPDFObjectHandle local) {
  // `local` must already belong to `out`. The shallow copy gives a new dictionary whose indirect
  // contents and resources are shared with the first page, so a repeat adds little to the file.
  QPDFObjectHandle copy = out.makeIndirectObject(local.shallowCopy());
  QPDFObjectHandle annots = copy.getKey("/Annots");
  if (annots.isArray()) {
    // A new array is needed, because the copied page would otherwise share its /Annots array with
    // the first page.
    QPDFObjectHandle fresh = QPDFObjectHandle::newArray();
    for (auto& annot : annots.aitems()) {
      if (annot.isDictionary()) {
        QPDFObjectHandle a = out.makeIndirectObject(annot.shallowCopy());
        // /P names the page an annotation sits on, so it has to point to the copy.
        if (a.hasKey("/P")) a.replaceKey("/P", copy);
        fresh.appendItem(a);
      } else {
        fresh.appendItem(annot);
      }
    }
    copy.replaceKey("/Annots", fresh);
  }
  return copy;
}

}  // namespace

// Case does not matter, so "a.PDF" passes. A file called just ".pdf" does not, because a leading
// dot starts no extension.
bool HasPdfExtension(const std::filesystem::path& path) {
  return backend::EqualsAsciiNoCase(backend::FileNameExtension(backend::PosixFileName(path)), ".pdf");
}

std::pair<std::filesystem::path, int> ResolveOutputPath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // The second value is the error number, with 0 for success; a failure is therefore never handed
  // back as 0.
  if (ec) return {{}, ec.value() ? ec.value() : EINVAL};
  // Works on the text alone: "/data/x/../a.pdf" becomes "/data/a.pdf" without a look at the disk,
  // so links are not followed.
  return {absolute.lexically_normal(), 0};
}

// The number goes before the last extension: "/out/a.b.pdf" with attempt 2 gives
// "/out/a.b(2).pdf". Attempt 0 is the path itself.
std::filesystem::path MakeNumberedOutputPath(const std::filesystem::path& path, unsigned attempt) {
  if (attempt == 0) return path;
  std::string name(backend::PosixFileName(path));
  std::string folder = path.native().substr(0, path.native().size() - name.size());
  std::string ext(backend::FileNameExtension(name));
  std::string stem = name.substr(0, name.size() - ext.size());
  return folder + stem + "(" + std::to_string(attempt) + ")" + ext;
}

std::u16string MakeNumberedOutputPathWindowsText(std::u16string_view path, unsigned attempt) {
  if (attempt == 0) return std::u16string(path);
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == u':') start = 2;
  auto sep = path.find_last_of(u"\\/");
  if (sep != std::u16string_view::npos && sep + 1 > start) start = sep + 1;
  std::u16string folder(path.substr(0, start));
  std::u16string_view name = path.substr(start);
  // Drops what follows a colon in the name, so "C:\out\a.pdf:x" with attempt 1 gives
  // "C:\out\a(1).pdf". Attempt 0 has already returned the text unchanged.
  if (auto colon = name.find(u':'); colon != std::u16string_view::npos) name = name.substr(0, colon);
  std::size_t ext_at = name.size();
  if (name != u"." && name != u"..") {
    auto dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos && dot != 0) ext_at = dot;
  }
  std::u16string number;
  for (char c : std::to_string(attempt)) number.push_back(static_cast<char16_t>(c));
  return folder + std::u16string(name.substr(0, ext_at)) + u"(" + number + u")" + std::u16string(name.substr(ext_at));
}

std::filesystem::path FindFreeOutputPath(const std::filesystem::path& path) {
  for (unsigned i = 0; i < kNameAttempts; ++i) {
    std::filesystem::path candidate = MakeNumberedOutputPath(path, i);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing still counts as a
    // taken name. The answer holds only for this moment; SaveExportOutput makes its own search
    // when it publishes.
    auto status = std::filesystem::symlink_status(candidate, ec);
    if (status.type() == std::filesystem::file_type::not_found) return candidate;
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
        ec != std::errc::filename_too_long)
      throw Error(4, "Cannot inspect PDF output path");
    if (ec) return candidate;  // a name that cannot exist
  }
  throw Error(4, "Too many existing files with the same output name");
}

ExportOutput MakeExportOutput(std::uint64_t session, const std::vector<std::uint32_t>& pages,
                              const std::filesystem::path& path) {
  ExportOutput output;
  output.path = path;
  output.pages.reserve(pages.size());
  for (std::uint32_t page : pages) output.pages.push_back({session, page});
  return output;
}

// Splits the pages into (first index, count) runs of neighbours from one session, each at most 64
// long, and keeps their order. 100 pages of session 1 followed by 3 of session 2 give (0, 64),
// (64, 36) and (100, 3).
std::vector<std::pair<std::size_t, std::size_t>> PlanImportBatches(const std::vector<PageRef>& pages) {
  std::vector<std::pair<std::size_t, std::size_t>> batches;
  std::size_t i = 0;
  while (i < pages.size()) {
    std::size_t n = 1;
    while (i + n < pages.size() && n < kBatchPages && pages[i + n].session == pages[i].session) ++n;
    batches.emplace_back(i, n);
    i += n;
  }
  return batches;
}

std::filesystem::path SaveExportOutput(QPDF& document, const ExportOutput& output, std::uint32_t expected_pages,
                                       const Cancellation& cancel, const std::function<void()>& tick) {
  ThrowIfCancelled(cancel);
  auto [absolute, resolve_error] = ResolveOutputPath(output.path);
  if (resolve_error != 0) throw Error(4, "Cannot resolve output path");
  std::filesystem::path folder = absolute.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error(4, "Cannot create output directory");

  // Declared before the steps that can fail, so any throw below closes and removes the temporary
  // file.
  TempOutputFile temp;
  {
    // 0666: the published file gets the permissions the umask allows, as
    // any new file of the user.
    auto created = nxdesk::sys::CreateTempFile(folder, "pdt", ".tmp", 0666);
    if (!created) throw Error(4, "Cannot create temporary PDF in output directory");
    temp.name = created->path;
    temp.fd = std::move(created->fd);
  }
  try {
    FileWritePipeline sink(temp.fd.get(), cancel);
    QPDFWriter writer(document);
    writer.setOutputPipeline(&sink);
    writer.write();
  } catch (const CancelledWrite&) {
    throw Error(6, "Task cancelled");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // When the flag is set, a failure of any other kind is also reported as cancelled rather than
    // as a failed save.
    ThrowIfCancelled(cancel);
    throw Error(4, "PDF save failed; no incomplete output was published");
  }
  // The data must reach the disk before the file gets its final name, or a crash could leave that
  // name on an incomplete PDF.
  if (!nxdesk::sys::SyncFile(temp.fd.get())) throw Error(4, "Cannot flush PDF output");
  // close can report a late write error, so its result counts. release() gives the descriptor up
  // first, so that the destructor does not close it a second time.
  if (::close(temp.fd.release()) != 0) throw Error(4, "Cannot flush PDF output");
  ThrowIfCancelled(cancel);
  if (tick) tick();
  {
    std::string no_password;
    // Opens the result as any PDF would be opened, without a password or a painter. The flag is a
    // fresh one, so a cancel takes effect only after the check, in the loop below. The block ends
    // the check, and closes its descriptor, before the file is moved.
    backend::Document check(temp.name, no_password, 0, MakeCancellation(), backend::OpenOptions{.renderable = false});
    if (check.Info().page_count != expected_pages) throw Error(1, "Saved PDF page count does not match the plan");
  }
  for (unsigned i = 0; i < kNameAttempts; ++i) {
    ThrowIfCancelled(cancel);
    std::filesystem::path target = MakeNumberedOutputPath(absolute, i);
    // The move itself finds out whether the name is free. A file that appears at the last moment
    // leads to the next number and is not overwritten.
    auto moved = nxdesk::sys::MoveNoReplace(temp.name, target);
    if (moved) {
      // From here on the destructor must not unlink anything.
      temp.name.clear();
      // The new name must survive a crash too; the data already does.
      (void)nxdesk::sys::SyncFolder(folder);
      return target;
    }
    if (moved.error() == std::errc::file_exists) continue;
    throw Error(4, "Cannot publish PDF output (Windows " + std::to_string(moved.error().value()) + ")");
  }
  throw Error(4, "Too many existing files with the same output name");
}

ExportReport RunExport(Tools::State& state, const ExportPlan& plan, const Cancellation& cancel,
                       const ExportProgress& progress) {
  // Part 1: the whole plan is checked before anything is read or written.
  if (plan.outputs.empty() || plan.outputs.size() > 10000) throw Error(0, "Invalid number of output PDFs");
  std::uint64_t total = 0;
  // Shares ownership of each source until the export ends. Priority tasks run between batches and
  // may change state.sessions, and qpdf may read copied streams from their source only when the
  // output is written.
  std::map<std::uint64_t, std::shared_ptr<backend::Document>> sources;
  bool any_encrypted = false;
  for (const ExportOutput& output : plan.outputs) {
    if (output.path.empty() || output.pages.empty() || !HasPdfExtension(output.path))
      throw Error(0, "Each output must have a PDF path and at least one page");
    total += output.pages.size();
    // Tested after each output, before its pages are looked at. The limit also lets the total fit
    // the unsigned that the progress callback takes.
    if (total > 1000000) throw Error(5, "Too many output pages");
    for (const PageRef& ref : output.pages) {
      auto found = state.sessions.find(ref.session);
      if (found == state.sessions.end()) throw Error(7, "PDF document session is closed");
      const SessionInfo& info = found->second->Info();
      if (ref.page >= info.page_count) throw Error(0, "Invalid source page index");
      if (!info.can_assemble) throw Error(8, "PDF permissions do not allow page assembly");
      if (info.encrypted && !plan.allow_encrypted)
        throw Error(8, "Encrypted sources require explicit consent to export without a password");
      if (info.is_signed && !plan.allow_unsigned)
        throw Error(8, "Signed sources require explicit consent to create an unsigned output");
      // Unlike encryption and signatures, a form has no consent flag in the plan that would let it
      // through.
      if (info.has_form)
        throw Error(8, "Interactive form PDFs can be previewed, but page export is not supported in this version");
      // emplace reports true only for the first page taken from a session, so each document is
      // entered once.
      if (sources.emplace(ref.session, found->second).second && info.encrypted) any_encrypted = true;
    }
  }
  ExportReport report;
  report.warnings.push_back(
      "Page export does not merge document bookmarks, attachments or structure tags; cross-page links require "
      "separate verification.");
  if (any_encrypted) report.warnings.push_back("Encrypted input is exported without password protection.");

  // `done` and `total` count pages over all outputs, so progress does not start again with each
  // file.
  auto notify = [&](ExportStage stage, unsigned done) {
    if (progress) progress(stage, done, static_cast<unsigned>(total));
  };
  unsigned done = 0;
  auto& executor = backend::Executor::Instance();
  try {
    for (const ExportOutput& output : plan.outputs) {
      ThrowIfCancelled(cancel);
      QPDF out;
      try {
        out.emptyPDF();
      } catch (const std::exception&) {
        throw Error(5, "Cannot create PDF document");
      }
      QPDFPageDocumentHelper pages(out);
      // Pages already in this output, for repeats.
      std::map<std::pair<std::uint64_t, std::uint32_t>, QPDFObjectHandle> placed;
      for (auto [first, count] : PlanImportBatches(output.pages)) {
        ThrowIfCancelled(cancel);
        const backend::Document& source = *sources.at(output.pages[first].session);
        try {
          const auto& source_pages = source.Pdf().getAllPages();
          for (std::size_t k = first; k < first + count; ++k) {
            const PageRef& ref = output.pages[k];
            auto key = std::make_pair(ref.session, ref.page);
            auto seen = placed.find(key);
            // For a page listed twice, the first round imports it and the second takes this
            // branch, working from the copy already in `out`. The map is new for each output, so a
            // page used in two files is imported into both.
            if (seen != placed.end()) {
              pages.addPage(QPDFPageObjectHelper(RepeatPage(out, seen->second)), false);
            } else {
              pages.addPage(QPDFPageObjectHelper(source_pages.at(ref.page)), false);
              // Keeps the page as it now exists in `out`, not the source's object, because
              // RepeatPage builds on objects of the output.
              placed.emplace(key, out.getAllPages().back());
            }
          }
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception&) {
          throw Error(1, "PDF engine could not import a selected page");
        }
        done += static_cast<unsigned>(count);
        notify(ExportStage::ImportingPages, done);
        // A waiting open or render runs now rather than after the export.
        if (executor.OnExecutorThread()) executor.RunOnePriorityTask();
      }
      notify(ExportStage::OutputAssembled, done);
      std::filesystem::path published =
          SaveExportOutput(out, output, static_cast<std::uint32_t>(output.pages.size()), cancel,
                           [&] { notify(ExportStage::OutputSaved, done); });
      // Recorded as soon as the file is published. If the second of three outputs is cancelled,
      // the report names the first file and has `cancelled` set.
      report.outputs.push_back(published);
      notify(ExportStage::OutputPublished, done);
    }
  } catch (const Error& e) {
    // Cancelling is not an error for the report, so error_message is left alone.
    if (e.code() == 6) report.cancelled = true;
    else report.error_message = e.what();
  } catch (const std::exception& e) {
    report.error_message = e.what();
  }
  return report;
}

}  // namespace nxpdf::tools
