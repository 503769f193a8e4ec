// The toolkit's windows, posted messages and timers, and the window
// functions that take a handle.

#include "duilib/src/toolkit.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace DuiLib {
namespace detail {

// Holds the process-wide tables of windows, timers and posted items, and builds the Win32-style
// window functions on top of them. A handle is a number looked up in windows_, so a stale handle
// finds nothing instead of reaching a dead object. Posts and timer ticks enter one queue, and
// DeliverOne takes them out and checks that their target still exists before calling it.
// queueLock_ covers the queue and live_ alone, so code that touches windows or timers belongs on
// the thread that runs the loop.
Toolkit& Toolkit::Get() {
  // Never destroyed: windows and controls that live in static storage may
  // still reach it while the process ends.
  static Toolkit* toolkit = new Toolkit();
  return *toolkit;
}

void Toolkit::SetBackend(std::unique_ptr<Backend> backend) {
  // The first back end stays; a later one is dropped. It must therefore be set before anything
  // calls backend(), which starts a headless one on demand.
  if (!backend_) backend_ = std::move(backend);
}

Backend& Toolkit::backend() {
  if (!backend_) backend_ = MakeHeadlessBackend(96, 1920, 1080);
  return *backend_;
}

WindowRecord* Toolkit::Register(CWindowWnd* wnd) {
  auto rec = std::make_shared<WindowRecord>();
  // The first handle is 0x1010 and the counter only rises. Handles are thus not reused, null
  // matches no window, and the ordered map lists windows in creation order.
  nextHandle_ += 0x10;
  rec->hwnd = reinterpret_cast<HWND>(nextHandle_);
  rec->wnd = wnd;
  windows_[nextHandle_] = rec;
  std::lock_guard lock(queueLock_);
  // live_ repeats the handles so that PostToWindow can test one from another thread without
  // reading windows_.
  live_.insert(nextHandle_);
  return rec.get();
}

WindowRecord* Toolkit::Find(HWND hwnd) {
  auto it = windows_.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == windows_.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

std::shared_ptr<WindowRecord> Toolkit::Share(HWND hwnd) {
  auto it = windows_.find(reinterpret_cast<std::uintptr_t>(hwnd));
  // Unlike Find, this also returns a record marked destroyed, and the shared pointer keeps it
  // readable after Forget.
  return it == windows_.end() ? nullptr : it->second;
}

void Toolkit::Forget(HWND hwnd) {
  windows_.erase(reinterpret_cast<std::uintptr_t>(hwnd));
  std::lock_guard lock(queueLock_);
  live_.erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

std::vector<WindowRecord*> Toolkit::Windows() {
  std::vector<WindowRecord*> out;
  for (auto& [h, rec] : windows_) {
    if (!rec->destroyed) out.push_back(rec.get());
  }
  return out;
}

WindowRecord* Toolkit::TopWindow() {
  WindowRecord* top = nullptr;
  for (auto& [h, rec] : windows_) {
    // Later handles overwrite earlier ones, so the newest window that is both visible and enabled
    // wins.
    if (!rec->destroyed && rec->visible && rec->enabled) top = rec.get();
  }
  return top;
}

void Toolkit::Post(Posted item) {
  {
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(item));
  }
  // Called with the lock released, so a back end that looks at the queue at once does not block on
  // it.
  backend_->WakeUp();
}

bool Toolkit::PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Posted p;
  p.hwnd = hwnd;
  p.msg = msg;
  p.wParam = wParam;
  p.lParam = lParam;
  {
    std::lock_guard lock(queueLock_);
    // The test and the push share one lock, so Forget cannot slip in between. A window that goes
    // later is caught by Find on delivery.
    if (!live_.contains(reinterpret_cast<std::uintptr_t>(hwnd))) return false;
    queue_.push_back(std::move(p));
  }
  backend_->WakeUp();
  return true;
}

bool Toolkit::HasPosted() {
  std::lock_guard lock(queueLock_);
  return !queue_.empty();
}

bool Toolkit::DeliverOne() {
  Posted item;
  {
    std::lock_guard lock(queueLock_);
    if (queue_.empty()) return false;
    // Moved out so that the lock is free while handlers run: they may post again, and std::mutex
    // cannot be locked twice by one thread.
    item = std::move(queue_.front());
    queue_.pop_front();
  }
  switch (item.kind) {
    case Posted::Kind::Message: {
      if (item.msg == WM_TIMER) {
        auto it = timers_.find(TimerKey{item.hwnd, nullptr, nullptr, item.wParam});
        if (it == timers_.end()) return true;  // killed since it was queued
        // Cleared before the handler runs, so the next tick can queue even while this one is being
        // handled.
        it->second.pending = false;
      }
      WindowRecord* rec = Find(item.hwnd);
      // A dropped item still counts as delivered. False means an empty queue and would end
      // DeliverAll too early.
      if (!rec) return true;
      rec->wnd->HandleMessage(item.msg, item.wParam, item.lParam);
      break;
    }
    case Posted::Kind::ControlTimer: {
      auto it = timers_.find(item.timer);
      if (it == timers_.end()) return true;
      it->second.pending = false;
      // The pointers serve as lookup keys before they are dereferenced, since the manager or
      // control may have been deleted while the tick waited.
      if (!managers.contains(item.timer.pm) || !controls.contains(item.timer.control)) return true;
      item.timer.pm->FireControlTimer(item.timer.control, static_cast<UINT>(item.timer.id));
      break;
    }
    case Posted::Kind::Notify:
      if (!managers.contains(item.pm)) return true;
      if (item.notify.pSender && !controls.contains(item.notify.pSender)) return true;
      item.pm->SendNotify(item.notify, false);
      break;
  }
  return true;
}

void Toolkit::DeliverAll() {
  while (DeliverOne()) {
  }
}

bool Toolkit::SetTimer(const TimerKey& key, UINT period) {
  // A zero period would leave due unchanged in TimerElapsed, and the timer would stay due for
  // good.
  if (period == 0) period = 1;
  auto [it, added] = timers_.try_emplace(key);
  Timer& t = it->second;
  // Setting an existing timer restarts it. Its old source stops first, while pending keeps its
  // value so that a tick already queued is not doubled.
  if (!added) backend().StopTimer(key, t);
  t.period = period;
  t.due = backend().Now() + period;
  backend().StartTimer(key, t);
  return true;
}

bool Toolkit::KillTimer(const TimerKey& key) {
  auto it = timers_.find(key);
  if (it == timers_.end()) return false;
  backend().StopTimer(key, it->second);
  timers_.erase(it);
  return true;
}

void Toolkit::KillTimersOf(HWND hwnd) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    // Entries with a manager belong to controls and are left to the other overload.
    if (it->first.hwnd == hwnd && it->first.pm == nullptr) {
      backend().StopTimer(it->first, it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Toolkit::KillTimersOf(CPaintManagerUI* pm, CControlUI* control) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.pm == pm && (control == nullptr || it->first.control == control)) {
      backend().StopTimer(it->first, it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Toolkit::TimerElapsed(const TimerKey& key) {
  auto it = timers_.find(key);
  if (it == timers_.end()) return;
  Timer& t = it->second;
  // Counted from the planned time, not from now: with a period of 100, a tick due at 1000 but
  // noticed at 1030 is next due at 1100.
  t.due += t.period;
  // Ticks do not pile up: one waits in the queue at a time, as a slow
  // handler would otherwise fall ever further behind.
  if (t.pending) return;
  t.pending = true;
  Posted p;
  if (key.pm == nullptr) {
    p.kind = Posted::Kind::Message;
    p.hwnd = key.hwnd;
    p.msg = WM_TIMER;
    p.wParam = key.id;
  } else {
    p.kind = Posted::Kind::ControlTimer;
    p.timer = key;
  }
  Post(std::move(p));
}

bool Toolkit::BeforePress(HWND hwnd, POINT pt) {
  WindowRecord* rec = Find(hwnd);
  if (!rec) return false;
  cursor = POINT{rec->rect.left + pt.x, rec->rect.top + pt.y};
  if (focus == hwnd) return true;
  LRESULT answer = SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  // The WM_MOUSEACTIVATE handler may have destroyed the window, and then the press has no target.
  if (!Find(hwnd)) return false;
  // Activation and delivery are separate answers: MA_ACTIVATEANDEAT gives focus but swallows the
  // press, MA_NOACTIVATE does the reverse. A window that answers 0 gets both.
  if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) DuiLib::SetFocus(hwnd);
  return answer != MA_ACTIVATEANDEAT && answer != MA_NOACTIVATEANDEAT;
}

}  // namespace detail

using detail::Toolkit;

bool IsWindow(HWND hwnd) { return Toolkit::Get().Find(hwnd) != nullptr; }

bool IsWindowVisible(HWND hwnd) {
  auto* rec = Toolkit::Get().Find(hwnd);
  return rec && rec->visible;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Toolkit::Get().PostToWindow(hwnd, msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return 0;
  return rec->wnd->HandleMessage(msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  auto& tk = Toolkit::Get();
  tk.quit = true;
  tk.quitCode = exitCode;
  tk.backend().WakeUp();
}

bool SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  if (!IsWindow(hwnd)) return false;
  return Toolkit::Get().SetTimer(detail::TimerKey{hwnd, nullptr, nullptr, id}, elapseMs);
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  return Toolkit::Get().KillTimer(detail::TimerKey{hwnd, nullptr, nullptr, id});
}

bool GetWindowRect(HWND hwnd, RECT* rc) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  *rc = rec->rect;
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rc) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  *rc = RECT{0, 0, rec->rect.Width(), rec->rect.Height()};
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  pt->x += rec->rect.left;
  pt->y += rec->rect.top;
  return true;
}

bool GetCursorPos(POINT* pt) {
  *pt = Toolkit::Get().cursor;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  pt->x -= rec->rect.left;
  pt->y -= rec->rect.top;
  return true;
}

bool SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  RECT r = rec->rect;
  if (!(flags & SWP_NOMOVE)) {
    // Right and bottom come first because Width() still needs the old left. Moving 10..110 to x =
    // 50 gives 50..150; setting left first would shrink the width to 60.
    r.right = x + r.Width();
    r.bottom = y + r.Height();
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // A negative size becomes an empty rectangle, not an inverted one.
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  bool resized = r.Width() != rec->rect.Width() || r.Height() != rec->rect.Height();
  rec->rect = r;
  Toolkit::Get().backend().MoveNative(*rec);
  if (resized && rec->pm) rec->pm->NeedUpdate();
  if (flags & SWP_SHOWWINDOW) rec->wnd->ShowWindow(true, !(flags & SWP_NOACTIVATE));
  return true;
}

bool SetWindowText(HWND hwnd, LPCTSTR text) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  rec->title = text ? text : u"";
  Toolkit::Get().backend().SetTitleNative(*rec);
  return true;
}

bool EnableWindow(HWND hwnd, bool enable) {
  auto* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return false;
  bool was = rec->enabled;
  rec->enabled = enable;
  // Returns whether the window was disabled before, not whether the call worked.
  return !was;
}

bool IsWindowEnabled(HWND hwnd) {
  auto* rec = Toolkit::Get().Find(hwnd);
  return rec && rec->enabled;
}

HWND GetParent(HWND hwnd) {
  auto* rec = Toolkit::Get().Find(hwnd);
  return rec ? rec->owner : nullptr;
}

HWND SetFocus(HWND hwnd) {
  auto& tk = Toolkit::Get();
  HWND old = tk.focus;
  if (old == hwnd) return old;
  if (hwnd && !tk.Find(hwnd)) return old;
  // Stored before the messages go out, so handlers that ask GetFocus see the new window.
  tk.focus = hwnd;
  if (old && tk.Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto& tk = Toolkit::Get();
  // Guards against a focus handle whose window is gone.
  return tk.Find(tk.focus) ? tk.focus : nullptr;
}

bool IsChild(HWND parent, HWND hwnd) {
  auto& tk = Toolkit::Get();
  // Walks up the owner chain, so a window is not its own child. The limit of 64 steps ends the
  // walk even if owners form a loop.
  for (int depth = 0; depth < 64; ++depth) {
    auto* rec = tk.Find(hwnd);
    if (!rec) return false;
    hwnd = rec->owner;
    if (hwnd == parent && hwnd) return true;
  }
  return false;
}

RECT GetWorkArea(POINT) { return Toolkit::Get().backend().Screen(); }

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return Toolkit::Get().keyState[vk];
}

namespace {
struct CursorShape {
  int id;
};
const CursorShape kCursors[] = {{IDC_ARROW}, {IDC_IBEAM}, {IDC_SIZEALL}, {IDC_HAND}};
HCURSOR g_cursor = &kCursors[0];
}  // namespace

HCURSOR LoadCursor(HINSTANCE, int id) {
  for (const auto& c : kCursors) {
    // Handles point into this static array, which is what lets CursorId cast them back; an unknown
    // id gets the first entry.
    if (c.id == id) return &c;
  }
  return &kCursors[0];
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  // Null selects the first shape, so g_cursor is not null afterwards.
  g_cursor = cursor ? cursor : &kCursors[0];
  return old;
}

int CursorId(HCURSOR cursor) {
  return cursor ? static_cast<const CursorShape*>(cursor)->id : IDC_ARROW;
}
HCURSOR CurrentCursor() { return g_cursor; }

void DragAcceptFiles(HWND hwnd, bool accept) {
  if (auto* rec = Toolkit::Get().Find(hwnd)) rec->acceptDrops = accept;
}

std::vector<CDuiString> DragQueryFiles(HDROP drop) {
  return drop ? drop->paths : std::vector<CDuiString>{};
}

void DragFinish(HDROP drop) {
  if (drop) drop->paths.clear();
}

std::uint64_t GetTickCount64() { return Toolkit::Get().backend().Now(); }

}  // namespace DuiLib
