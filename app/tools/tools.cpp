/*
 * Turns the public operations into tasks for the executor and implements the bitmap cache that the
 * render task uses. Each task holds its own shared_ptr to the State, so a queued one keeps it
 * alive without the Tools object. The session map and the cache have no lock because tasks use
 * them on the one executor thread. Render looks in the cache before it draws, and Close drops a
 * session's bitmaps along with its document.
 */
#include "tools/tools.h"

#include <atomic>
#include <cstring>

#include "tools/executor.h"
#include "tools/render_page.h"

namespace nxpdf::tools {

namespace {
// Read and incremented only by Open tasks, on the executor thread; one
// counter for every Tools object of the process.
std::uint64_t next_session = 1;
}  // namespace

std::shared_ptr<const Bitmap> RenderCache::Find(const RenderKey& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing relinks the node without moving it, so the iterator stored in index_ stays valid. The
  // front is the most recently used entry.
  entries_.splice(entries_.begin(), entries_, found->second);
  return entries_.front().bitmap;
}

void RenderCache::Insert(const RenderKey& key, std::shared_ptr<const Bitmap> bitmap) {
  std::uint64_t size = bitmap->pixels.size();
  if (auto old = index_.find(key); old != index_.end()) {
    total_bytes_ -= old->second->bitmap->pixels.size();
    entries_.erase(old->second);
    index_.erase(old);
  }
  // Evicts from the least recently used end. With a limit of 100, entries of 60 (oldest) and 30
  // and a new 50, the 60 goes and the total becomes 80.
  while (!entries_.empty() && total_bytes_ + size > kLimitBytes) {
    total_bytes_ -= entries_.back().bitmap->pixels.size();
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
  if (size <= kLimitBytes) {
    entries_.push_front({key, std::move(bitmap)});
    index_[key] = entries_.begin();
    total_bytes_ += size;
  }
}

void RenderCache::RemoveSession(std::uint64_t session) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->key.session == session) {
      total_bytes_ -= it->bitmap->pixels.size();
      // The key lives in the list node, so the index entry has to go before the node does.
      index_.erase(it->key);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

Tools::Tools() : state_(std::make_shared<State>()) { backend::Executor::Instance(); }

Tools::~Tools() {
  try {
    auto done = backend::Executor::Instance().Submit([state = state_] { state->sessions.clear(); }, false);
    done.wait();
  } catch (...) {
    // Nothing to report to: the sessions close with the State at the latest.
  }
}

std::future<SessionInfo> Tools::Open(std::filesystem::path path, std::string password, Cancellation cancel) {
  return backend::Executor::Instance().Submit(
      [state = state_, path = std::move(path), password = std::move(password), cancel = std::move(cancel)]() mutable {
        // The password is wiped on every way out, also when the task
        // never gets to open the file.
        struct Wipe {
          std::string& text;
          ~Wipe() {
            if (!text.empty()) explicit_bzero(text.data(), text.size());
          }
        } wipe{password};
        ThrowIfCancelled(cancel);
        std::uint64_t id = next_session++;
        auto document = std::make_shared<backend::Document>(path, password, id, cancel);
        // A cancel that arrived while the file was loading ends here, before the session is
        // registered, so no session is left that the caller has no id for.
        ThrowIfCancelled(cancel);
        SessionInfo info = document->Info();
        state->sessions.emplace(id, std::move(document));
        return info;
      },
      true);
}

std::future<std::shared_ptr<const Bitmap>> Tools::Render(std::uint64_t session, std::uint32_t page,
                                                         RenderOptions options, Cancellation cancel) {
  return backend::Executor::Instance().Submit(
      [state = state_, session, page, options, cancel = std::move(cancel)]() -> std::shared_ptr<const Bitmap> {
        ThrowIfCancelled(cancel);
        auto found = state->sessions.find(session);
        if (found == state->sessions.end()) throw Error(7, "PDF document session is closed");
        // The key holds every option that tells two renders apart; an option missing here would
        // return the wrong cached bitmap.
        RenderKey key{session, page, options.max_width, options.max_height, options.rotation, options.draw_forms};
        if (auto hit = state->render_cache.Find(key)) return hit;
        auto bitmap = backend::RenderPage(*found->second, page, options, cancel);
        state->render_cache.Insert(key, bitmap);
        return bitmap;
      },
      true);
}

std::future<ExportReport> Tools::Export(ExportPlan plan, Cancellation cancel, ExportProgress progress) {
  return backend::Executor::Instance().Submit(
      [state = state_, plan = std::move(plan), cancel = std::move(cancel), progress = std::move(progress)] {
        return RunExport(*state, plan, cancel, progress);
      },
      false);
}

std::future<void> Tools::Close(std::uint64_t session) {
  return backend::Executor::Instance().Submit(
      [state = state_, session] {
        // Closing an unknown session does nothing. Renders are taken before closes, so one
        // submitted after this may still find the session open.
        state->render_cache.RemoveSession(session);
        state->sessions.erase(session);
      },
      false);
}

}  // namespace nxpdf::tools
