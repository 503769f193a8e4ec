#pragma once

// The toolkit's process-wide state: the windows by handle, the posted
// message queue, window and control timers, modal loops, and the back end
// that shows windows and keeps time.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "duilib/headless.h"
#include "duilib/manager.h"
#include "duilib/window.h"

typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

struct DropFiles {
  std::vector<CDuiString> paths;
};

// The shape SetCursor chose last, and the cursor id of a shape.
HCURSOR CurrentCursor();
int CursorId(HCURSOR cursor);

namespace detail {

struct WindowRecord {
  HWND hwnd = nullptr;
  CWindowWnd* wnd = nullptr;
  CPaintManagerUI* pm = nullptr;
  HWND owner = nullptr;
  CDuiString title;
  CDuiString className;
  RECT rect;  // screen pixels
  bool visible = false;
  bool enabled = true;
  bool acceptDrops = false;
  bool maximized = false;
  RECT restoreRect;
  bool destroyed = false;
  UINT closeResult = IDCANCEL;
  UINT defaultCloseResult = IDCANCEL;  // what a stuck headless modal loop closes with
  HCURSOR cursor = nullptr;
  cairo_surface_t* image = nullptr;
  void* native = nullptr;  // the back end's own data
  bool paintPending = false;
};

// A window timer (pm and control null) or a control timer.
struct TimerKey {
  HWND hwnd = nullptr;
  CPaintManagerUI* pm = nullptr;
  CControlUI* control = nullptr;
  UINT_PTR id = 0;
  auto Tie() const { return std::tie(hwnd, pm, control, id); }
  friend bool operator<(const TimerKey& a, const TimerKey& b) { return a.Tie() < b.Tie(); }
};

struct Timer {
  UINT period = 0;
  std::uint64_t due = 0;
  bool pending = false;   // its message waits in the queue
  unsigned backendId = 0;  // the back end's source, if it has one
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::uint64_t Now() = 0;
  virtual bool IsHeadless() const = 0;
  // Messages wait in the queue: deliver them soon.
  virtual void WakeUp() = 0;
  virtual void StartTimer(const TimerKey& key, Timer& timer) = 0;
  virtual void StopTimer(const TimerKey& key, Timer& timer) = 0;
  virtual void CreateNative(WindowRecord& rec) = 0;
  virtual void DestroyNative(WindowRecord& rec) = 0;
  virtual void ShowNative(WindowRecord& rec, bool show, bool focus) = 0;
  virtual void MoveNative(WindowRecord& rec) = 0;
  virtual void SetTitleNative(WindowRecord& rec) = 0;
  virtual void InvalidateNative(WindowRecord& rec) = 0;
  virtual void SetCursorNative(WindowRecord& rec, HCURSOR cursor) = 0;
  virtual void SetToolTipNative(WindowRecord& rec, const CDuiString& text) = 0;
  virtual void MinimizeNative(WindowRecord& rec) = 0;
  virtual void SetMinSizeNative(WindowRecord& rec, SIZE size) = 0;
  // Runs events until done() holds; modal names the window of a modal loop.
  virtual void RunUntil(const std::function<bool()>& done, HWND modal) = 0;
  virtual CDuiString ClipboardText() = 0;
  virtual int Dpi() = 0;
  virtual RECT Screen() = 0;
};

// One posted item: a window message, a control timer tick, or an
// asynchronous notification.
struct Posted {
  enum class Kind { Message, ControlTimer, Notify } kind = Kind::Message;
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  TimerKey timer;
  TNotifyUI notify;
  CPaintManagerUI* pm = nullptr;
  std::shared_ptr<DropFiles> drop;
};

class Toolkit {
 public:
  static Toolkit& Get();
  // Starts the back end when none runs yet (headless by default).
  void SetBackend(std::unique_ptr<Backend> backend);
  Backend& backend();
  bool HasBackend() const { return backend_ != nullptr; }

  // Windows.
  WindowRecord* Register(CWindowWnd* wnd);
  WindowRecord* Find(HWND hwnd);
  std::shared_ptr<WindowRecord> Share(HWND hwnd);
  void Forget(HWND hwnd);
  std::vector<WindowRecord*> Windows();  // in creation order
  WindowRecord* TopWindow();  // the last shown window that is enabled
  HWND focus = nullptr;

  // Managers and controls that are alive, to check posted items.
  std::unordered_set<const CPaintManagerUI*> managers;
  std::unordered_set<const CControlUI*> controls;

  // Queue. Post may be called from any thread: workers report progress
  // by posting to a window.
  void Post(Posted item);
  // Posts a window message when hwnd is a live window; any thread.
  bool PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Delivers one item; false when the queue was empty.
  bool DeliverOne();
  void DeliverAll();
  bool HasPosted();

  // Timers.
  bool SetTimer(const TimerKey& key, UINT period);
  bool KillTimer(const TimerKey& key);
  void KillTimersOf(HWND hwnd);
  void KillTimersOf(CPaintManagerUI* pm, CControlUI* control);  // null control: all of pm
  // A timer's period elapsed (the back end calls it): queue its tick.
  void TimerElapsed(const TimerKey& key);
  std::map<TimerKey, Timer>& timers() { return timers_; }

  // Input state.
  SHORT keyState[256] = {};
  POINT cursor;  // screen pixels
  // A left press at pt (client pixels) of hwnd is about to be delivered:
  // notes the pointer, asks a window without the focus through
  // WM_MOUSEACTIVATE and gives it the focus. False: swallow the press.
  bool BeforePress(HWND hwnd, POINT pt);
  HCURSOR* currentCursor = nullptr;

  // Quit.
  bool quit = false;
  int quitCode = 0;
  int modalDepth = 0;

  // Controls removed while an event may still run on them: deleted when
  // the loop that scheduled them comes round again.
  struct Garbage {
    CPaintManagerUI* pm;
    CControlUI* control;
    int depth;
  };
  std::vector<Garbage> garbage;
  void CollectGarbage();

  // Headless hooks: what answers a modal loop when it starts.
  std::function<void(HWND)> onModalStart;

  // Painting: renders the window's image (layout first) and writes the UI
  // dump when it is asked for.
  void PaintWindow(WindowRecord& rec);
  void WriteDumpIfAsked();

 private:
  std::unique_ptr<Backend> backend_;
  std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::mutex queueLock_;  // guards queue_ and live_
  std::deque<Posted> queue_;
  std::unordered_set<std::uintptr_t> live_;
  std::map<TimerKey, Timer> timers_;
};

std::unique_ptr<Backend> MakeHeadlessBackend(int dpi, int width, int height);

// The text on the clipboard (the headless one holds what the driver put there).
CDuiString ClipboardText();

// UTF-8 and back for the toolkit's own use.
std::string Narrow(std::u16string_view text);
CDuiString Widen(std::string_view text);

// Message boxes: the names of their buttons (OK, Cancel, Yes, No) and
// what each one showed and answered.
extern const char16_t* const kMessageBoxButtonNames[4];
using HeadlessMessageBoxRecord = HeadlessDriver::ShownMessageBox;
std::vector<HeadlessMessageBoxRecord>& MessageBoxLog();
bool AttachSkin(WindowImplBase& window, CPaintManagerUI& pm, CControlUI* root);

}  // namespace detail
}  // namespace DuiLib
