// The headless back end and its driver, and the painting and UI dump that
// both back ends share.

#include "duilib/headless.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "duilib/src/toolkit.h"

namespace DuiLib {

using detail::Toolkit;
using detail::WindowRecord;

namespace detail {

namespace {

// A modal loop that nothing will end gives up after this much virtual time.
constexpr std::uint64_t kModalPatienceMs = 10 * 60 * 1000;

// Holds the answers queued by AnswerNextModal. RunUntil takes one from the front each time it
// starts for a modal window and the queue is not empty. The deque is allocated on first use and
// not deleted, so it stays usable while static objects are destroyed at exit.
std::deque<std::function<void(HeadlessDriver&)>>& ModalAnswers() {
  static auto* answers = new std::deque<std::function<void(HeadlessDriver&)>>();
  return *answers;
}

// Time here is virtual: now_ starts at 0 and moves only in Advance and RunUntil, so a timer of
// many seconds fires without waiting. Most native calls are empty because there is no native
// window; what tests look at lives in the WindowRecord and the toolkit.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int dpi, int width, int height) : dpi_(dpi), screen_{0, 0, width, height} {}

  std::uint64_t Now() override { return now_; }
  bool IsHeadless() const override { return true; }
  // Nothing in this class blocks while waiting, so there is no sleeping loop to wake.
  void WakeUp() override {}
  // Timers need no arming: FireDue and NextDue read the toolkit's timer table directly.
  void StartTimer(const TimerKey&, Timer&) override {}
  void StopTimer(const TimerKey&, Timer&) override {}
  void CreateNative(WindowRecord&) override {}
  void DestroyNative(WindowRecord&) override {}
  void ShowNative(WindowRecord&, bool, bool) override {}
  void MoveNative(WindowRecord&) override {}
  void SetTitleNative(WindowRecord&) override {}
  void InvalidateNative(WindowRecord&) override {}
  void SetCursorNative(WindowRecord& rec, HCURSOR cursor) override { rec.cursor = cursor; }
  void SetToolTipNative(WindowRecord&, const CDuiString&) override {}
  void MinimizeNative(WindowRecord&) override {}
  void SetMinSizeNative(WindowRecord&, SIZE) override {}
  CDuiString ClipboardText() override { return clipboard; }
  int Dpi() override { return dpi_; }

  CDuiString clipboard;
  RECT Screen() override { return screen_; }

  // Timers already due fire; then everything posted is delivered.
  void Pump() {
    // Each round fires due timers, delivers one posted item, then frees discarded controls, so a
    // timer that falls due through a delivered message is seen in the next round. The cap on
    // rounds ends the loop even if handlers keep posting new work.
    auto& tk = Toolkit::Get();
    for (int rounds = 0; rounds < 1000000; ++rounds) {
      FireDue();
      if (!tk.DeliverOne()) break;
      tk.CollectGarbage();
    }
    // The loop breaks before its own collection when nothing was left to deliver, so this call
    // frees controls that were discarded earlier, for example by a message sent directly before
    // the pump.
    tk.CollectGarbage();
  }

  void FireDue() {
    auto& tk = Toolkit::Get();
    // The due keys are gathered first and fired afterwards, because a change to the timer table
    // while a timer fires would upset the iteration. Keys are kept rather than references, so an
    // entry removed in between leaves nothing dangling.
    std::vector<TimerKey> due;
    for (auto& [key, t] : tk.timers()) {
      if (t.due <= now_ && !t.pending) due.push_back(key);
    }
    for (const TimerKey& key : due) tk.TimerElapsed(key);
  }

  // The earliest timer due after now, if any.
  bool NextDue(std::uint64_t* at) {
    bool found = false;
    for (auto& [key, t] : Toolkit::Get().timers()) {
      // Neither now_ nor the pending flag is looked at, so the result may lie in the past; the
      // callers take the larger of it and now_. The output is written only when a timer exists.
      if (!found || t.due < *at) *at = t.due;
      found = true;
    }
    return found;
  }

  // The clock moves from one due time to the next instead of jumping to the end, so handlers see
  // the time their timer was due. With now_ at 0, timers due at 100 and 180 and none later,
  // Advance(250) pumps at 0, 100, 180 and 250.
  void Advance(std::uint64_t ms) {
    std::uint64_t target = now_ + ms;
    Pump();
    std::uint64_t at = 0;
    while (NextDue(&at) && at <= target) {
      now_ = std::max(now_, at);
      Pump();
    }
    now_ = target;
    Pump();
  }

  // Runs until done() holds. A modal window first gets a queued answer, if there is one; after
  // that the loop alternates between pumping and jumping the clock to the next timer, without
  // waiting in real time.
  void RunUntil(const std::function<bool()>& done, HWND modal) override {
    auto& tk = Toolkit::Get();
    if (modal && !ModalAnswers().empty()) {
      // The answer leaves the queue before it runs, so a second modal window opened by it takes
      // the next answer and not the same one.
      auto answer = std::move(ModalAnswers().front());
      ModalAnswers().pop_front();
      HeadlessDriver driver(modal);
      // What is already posted to the window is handled before the answer acts on it. If that
      // alone ends the loop, the answer is dropped unused.
      driver.Pump();
      if (!done()) answer(driver);
    }
    std::uint64_t start = now_;
    while (true) {
      Pump();
      if (done()) return;
      std::uint64_t at = 0;
      // Patience is counted from start in virtual time. With start at 5000, a timer due at 605000
      // is still waited for, one due at 605001 is not.
      if (NextDue(&at) && at - start <= kModalPatienceMs) {
        now_ = std::max(now_, at);
        continue;
      }
      // CPaintManagerUI::MessageLoop passes no window, so it returns here once no timer within the
      // patience remains, even if no quit was posted.
      if (!modal) return;  // nothing left that could end the loop
      // Nobody answers this modal window: it closes as if dismissed.
      WindowRecord* rec = tk.Find(modal);
      if (!rec) return;
      std::fprintf(stderr, "headless: modal window \"%s\" had no answer; closing it\n",
                   Narrow(rec->title).c_str());
      // The close is posted, not sent, so the next Pump delivers it like any other message, with
      // the window's default result in wParam. Resetting start gives what follows the close a full
      // span of patience again.
      PostMessage(modal, WM_CLOSE, rec->defaultCloseResult, 0);
      start = now_;
    }
  }

 private:
  std::uint64_t now_ = 0;
  int dpi_;
  RECT screen_;
};

// Yields null when another kind of back end is installed; the driver's Pump, Advance and
// SetClipboardText then do nothing.
HeadlessBackend* Headless() {
  return dynamic_cast<HeadlessBackend*>(&Toolkit::Get().backend());
}

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(int dpi, int width, int height) {
  return std::make_unique<HeadlessBackend>(dpi, width, height);
}

CDuiString ClipboardText() { return Toolkit::Get().backend().ClipboardText(); }

void Toolkit::PaintWindow(WindowRecord& rec) {
  // Cleared first, even when there is no manager to paint, because CPaintManagerUI::Invalidate
  // asks for a new paint only while this is false.
  rec.paintPending = false;
  if (!rec.pm) return;
  // A window with no width or height still gets a 1 by 1 image, so the sizes used below are at
  // least one pixel.
  int w = std::max(1, static_cast<int>(rec.rect.Width()));
  int h = std::max(1, static_cast<int>(rec.rect.Height()));
  // The image belongs to the record and is reused from paint to paint; only a change of size
  // replaces it, and the old surface is released first.
  if (!rec.image || cairo_image_surface_get_width(rec.image) != w || cairo_image_surface_get_height(rec.image) != h) {
    if (rec.image) cairo_surface_destroy(rec.image);
    rec.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  cairo_t* cr = cairo_create(rec.image);
  {
    // The block ends the canvas's life before the corner code below draws on the same cairo
    // context.
    Canvas canvas(cr);
    rec.pm->Paint(&canvas);
  }
  // Round corners: what lies outside them is no part of the window. The
  // edge is cut without smoothing, so that the window's shape on screen
  // (whole pixels) and its image agree.
  SIZE round = rec.pm->GetRoundCorner();
  if (round.cx > 0 && round.cy > 0 && !rec.maximized) {
    // The corner size is a full width and height, so half of it is the radius, limited to half the
    // window. A cx of 20 gives rx 10, but in a window 12 pixels wide it gives 6.
    double rx = std::min(round.cx / 2.0, w / 2.0), ry = std::min(round.cy / 2.0, h / 2.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // With the even-odd rule, a point inside both the rectangle and the rounded outline is not
    // filled, while a point in the rectangle alone is. The fill below therefore touches only the
    // four corner tips, and the CLEAR operator makes them transparent.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, w, h);
    // Without a new sub-path, a line would join the rectangle's corner to the first arc.
    cairo_new_sub_path(cr);
    const double pi = 3.14159265358979323846;
    // Adds a quarter of a unit circle, stretched by rx and ry into a quarter ellipse. The calls go
    // clockwise from the top right, and cairo_arc draws a line from the end of the previous arc,
    // which supplies the straight sides.
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, a0, a0 + pi / 2);
      cairo_restore(cr);
    };
    corner(w - rx, ry, -pi / 2);
    corner(w - rx, h - ry, 0);
    corner(rx, h - ry, pi / 2);
    corner(rx, ry, pi);
    cairo_close_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly, as PixelAt does.
  cairo_surface_flush(rec.image);
  WriteDumpIfAsked();
}

// Runs after each paint, so the dump follows what was last drawn. With the variable unset or empty
// it does nothing, and a failure is not reported to the caller.
void Toolkit::WriteDumpIfAsked() {
  const char* target = std::getenv("NXDESK_UI_DUMP");
  if (!target || !*target) return;
  std::string json = UiDumpJson();
  // A reader never sees a half-written file: a fresh file is renamed over it.
  std::string tmp = std::string(target) + ".XXXXXX";
  // mkstemp writes the chosen name back into tmp, which is why it gets the writable buffer. The
  // file lies beside the target, so the rename stays within one directory.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return;
  size_t done = 0;
  bool ok = true;
  // write may accept fewer bytes than it was offered, so the rest is offered again from where it
  // stopped.
  while (done < json.size()) {
    ssize_t n = write(fd, json.data() + done, json.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  // When writing or renaming fails, the temporary file is removed and the target keeps its earlier
  // contents.
  if (!ok || std::rename(tmp.c_str(), target) != 0) unlink(tmp.c_str());
}

}  // namespace detail

// Hidden windows are left out, while hidden controls are listed with "visible" false. Window
// positions are the record's own; control positions come from a layout that starts at 0,0 in the
// window. No layout is run here, so they are as of the last one.
std::string UiDumpJson() {
  using nlohmann::json;
  json windows = json::array();
  for (WindowRecord* rec : Toolkit::Get().Windows()) {
    if (!rec->visible) continue;
    json controls = json::array();
    if (rec->pm && rec->pm->GetRoot()) {
      rec->pm->GetRoot()->ForEach(
          [](CControlUI* c, void* data) {
            auto* out = static_cast<json*>(data);
            auto* option = static_cast<COptionUI*>(c->GetInterface(u"Option"));
            const RECT& r = c->GetPos();
            // A password never leaves the window in clear, not even here.
            auto* edit = static_cast<CEditUI*>(c->GetInterface(u"Edit"));
            CDuiString text = c->GetText();
            // The mask has one star per UTF-16 unit: "abc" is dumped as "***".
            if (edit && edit->IsPasswordMode()) text.assign(text.size(), u'*');
            (*out).push_back(json{{"name", detail::Narrow(c->GetName())},
                                  {"class", detail::Narrow(c->GetClass())},
                                  {"text", detail::Narrow(text)},
                                  {"tooltip", detail::Narrow(c->GetToolTip())},
                                  {"visible", c->IsVisible()},
                                  {"enabled", c->IsEnabled()},
                                  {"selected", option ? option->IsSelected() : false},
                                  {"x", r.left},
                                  {"y", r.top},
                                  {"width", r.Width()},
                                  {"height", r.Height()}});
          },
          &controls);
    }
    windows.push_back(json{{"class", detail::Narrow(rec->className)},
                           {"title", detail::Narrow(rec->title)},
                           {"x", rec->rect.left},
                           {"y", rec->rect.top},
                           {"width", rec->rect.Width()},
                           {"height", rec->rect.Height()},
                           {"controls", std::move(controls)}});
  }
  return json{{"windows", std::move(windows)}}.dump();
}

// The new back end starts with its clock at 0 and an empty clipboard.
void UseHeadless(int dpi, int screenWidth, int screenHeight) {
  Toolkit::Get().SetBackend(detail::MakeHeadlessBackend(dpi, screenWidth, screenHeight));
}

// A driver without a window of its own follows whichever window is on top at the moment of the
// call, so two calls can give different windows if one opened or closed in between.
HWND HeadlessDriver::Window() const {
  if (m_hWnd) return m_hWnd;
  WindowRecord* top = Toolkit::Get().TopWindow();
  return top ? top->hwnd : nullptr;
}

CPaintManagerUI* HeadlessDriver::Manager() const {
  WindowRecord* rec = Toolkit::Get().Find(Window());
  return rec ? rec->pm : nullptr;
}

namespace {

// Outside every loop the driver is the program's message loop, and such a
// loop takes a posted quit off the queue. Left set, the quit of a window
// destroyed outside any loop would end every modal loop of the next window
// at once, each message box answering Cancel unseen.
void TakeQuitOutsideLoops() {
  auto& tk = Toolkit::Get();
  // With modalDepth above 0 the quit stays set for the loops that are still running to act on.
  if (tk.modalDepth == 0) tk.quit = false;
}

}  // namespace

void HeadlessDriver::Pump() {
  auto* backend = detail::Headless();
  if (!backend) return;
  // The call before the pump drops a quit left from earlier work; the one after it drops a quit
  // posted during the pump.
  TakeQuitOutsideLoops();
  backend->Pump();
  TakeQuitOutsideLoops();
}

void HeadlessDriver::Advance(std::uint64_t ms) {
  auto* backend = detail::Headless();
  if (!backend) return;
  TakeQuitOutsideLoops();
  backend->Advance(ms);
  TakeQuitOutsideLoops();
}

// Waits in real time, sleeping 1 ms between pumps, and does not itself move the virtual clock, so
// it suits results that arrive from other threads. The condition is tested at least once, even
// with a timeout of 0.
bool HeadlessDriver::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::uint64_t HeadlessDriver::Now() { return Toolkit::Get().backend().Now(); }

namespace {
// Returns false when the window is unknown or disabled. The point is relative to the window and
// the cursor is kept in screen coordinates: with the window at 100,50, the point 10,20 puts the
// cursor at 110,70.
bool SendInput(HWND hwnd, UINT msg, WPARAM wParam, POINT pt) {
  auto& tk = Toolkit::Get();
  WindowRecord* rec = tk.Find(hwnd);
  if (!rec || !rec->enabled) return false;
  tk.cursor = POINT{rec->rect.left + pt.x, rec->rect.top + pt.y};
  // BeforePress may take the press for itself. The button message is then not sent, but the input
  // still counts as accepted.
  if (msg == WM_LBUTTONDOWN && !tk.BeforePress(hwnd, pt)) return true;
  // The message is handled before this returns and may destroy the window, so rec is not used
  // afterwards.
  SendMessage(hwnd, msg, wParam, MAKELPARAM(pt.x, pt.y));
  return true;
}
}  // namespace

// The pump lets everything the input posted take effect before returning. The result tells whether
// the window took the input, not whether a control reacted.
bool HeadlessDriver::MouseMove(POINT pt) {
  bool ok = SendInput(Window(), WM_MOUSEMOVE, 0, pt);
  Pump();
  return ok;
}

bool HeadlessDriver::MouseDown(POINT pt) {
  bool ok = SendInput(Window(), WM_LBUTTONDOWN, MK_LBUTTON, pt);
  Pump();
  return ok;
}

bool HeadlessDriver::MouseUp(POINT pt) {
  bool ok = SendInput(Window(), WM_LBUTTONUP, 0, pt);
  Pump();
  return ok;
}

bool HeadlessDriver::ClickAt(POINT pt) {
  // The window is looked up once, since the press may open or close another one and the release
  // must go where the press went. The move comes first so that the control is hovered before it is
  // pressed.
  HWND hwnd = Window();
  if (!SendInput(hwnd, WM_MOUSEMOVE, 0, pt)) return false;
  SendInput(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, pt);
  Pump();
  SendInput(hwnd, WM_LBUTTONUP, 0, pt);
  Pump();
  return true;
}

bool HeadlessDriver::Wheel(POINT pt, bool down) {
  // The wheel step sits in the high word. Down is -120, which is 0xFF88 as a WORD and gives
  // 0xFF880000; going through WORD keeps the sign from spreading into higher bits. DispatchMouse
  // turns it back into a SHORT.
  WPARAM delta = static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(down ? -120 : 120))) << 16;
  bool ok = SendInput(Window(), WM_MOUSEWHEEL, delta, pt);
  Pump();
  return ok;
}

bool HeadlessDriver::Click(std::u16string_view name) {
  CPaintManagerUI* pm = Manager();
  if (!pm) return false;
  // Pending changes may have moved the control, so the layout is brought up to date before its
  // position is read.
  pm->UpdateLayout();
  CControlUI* c = pm->FindControl(name);
  if (!c || !c->IsVisible() || !c->IsEnabled()) return false;
  const RECT& r = c->GetPos();
  if (r.IsEmpty()) return false;
  POINT pt{r.left + r.Width() / 2, r.top + r.Height() / 2};
  // The user can only click what is really under the pointer.
  CControlUI* hit = pm->FindControl(pt);
  bool under = false;
  // The hit may be a child of the named control, so its parents are searched too. If an unrelated
  // control covers the middle, the name is not found on the way up and the click fails.
  for (CControlUI* p = hit; p; p = p->GetParent()) {
    if (p == c) under = true;
  }
  if (!under) return false;
  return ClickAt(pt);
}

// Changes the option by clicking it, so its handlers run as for a user. If the state is already
// right, nothing is clicked.
bool HeadlessDriver::Select(std::u16string_view name, bool selected) {
  CPaintManagerUI* pm = Manager();
  if (!pm) return false;
  auto* option = pm->FindControl(name) ? static_cast<COptionUI*>(pm->FindControl(name)->GetInterface(u"Option"))
                                       : nullptr;
  if (!option) return false;
  if (option->IsSelected() == selected) return true;
  if (!Click(name)) return false;
  // The option is looked up again by name because the click may have rebuilt the controls and left
  // the old pointer dangling. The state is checked since a click need not lead to the wanted one.
  option = pm->FindControl(name) ? static_cast<COptionUI*>(pm->FindControl(name)->GetInterface(u"Option")) : nullptr;
  return option && option->IsSelected() == selected;
}

// An empty name types into whatever has the focus; otherwise the click comes first to place it.
// The text goes out as WM_CHAR messages without key-down or key-up, one per UTF-16 unit, so a
// surrogate pair takes two.
bool HeadlessDriver::Type(std::u16string_view name, std::u16string_view text) {
  if (!name.empty() && !Click(name)) return false;
  HWND hwnd = Window();
  if (!IsWindowEnabled(hwnd)) return false;
  for (char16_t ch : text) SendMessage(hwnd, WM_CHAR, ch, 0);
  Pump();
  return true;
}

bool HeadlessDriver::Key(int vk, bool ctrl, bool shift) {
  // A driver bound to a window uses it; otherwise the window with the keyboard focus comes before
  // the topmost one.
  HWND hwnd = m_hWnd ? m_hWnd : (GetFocus() ? GetFocus() : Window());
  if (!IsWindowEnabled(hwnd)) return false;
  auto& tk = Toolkit::Get();
  // 0x8000 sets the sign bit of the SHORT; the Tab handling tests Shift as a negative key state.
  tk.keyState[VK_CONTROL] = ctrl ? static_cast<SHORT>(0x8000) : 0;
  tk.keyState[VK_SHIFT] = shift ? static_cast<SHORT>(0x8000) : 0;
  SendMessage(hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
  // The key-down may have closed the window, in which case no key-up is sent.
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_KEYUP, static_cast<WPARAM>(vk), 0);
  // The modifiers are released before the pump, so posted work no longer sees them held.
  tk.keyState[VK_CONTROL] = 0;
  tk.keyState[VK_SHIFT] = 0;
  Pump();
  return true;
}

bool HeadlessDriver::DropFiles(const std::vector<CDuiString>& paths) {
  HWND hwnd = Window();
  WindowRecord* rec = Toolkit::Get().Find(hwnd);
  if (!rec || !rec->acceptDrops || !rec->enabled) return false;
  detail::Posted p;
  p.hwnd = hwnd;
  p.msg = WM_DROPFILES;
  p.drop = std::make_shared<DuiLib::DropFiles>();
  p.drop->paths = paths;
  // wParam is a bare pointer to the object that p.drop owns, so it is valid only as long as that
  // shared pointer or a copy of it lives.
  p.wParam = reinterpret_cast<WPARAM>(p.drop.get());
  Toolkit::Get().Post(std::move(p));
  Pump();
  return true;
}

// Has to be called before the modal window opens, because RunUntil looks at the queue only on
// entry.
void HeadlessDriver::AnswerNextModal(std::function<void(HeadlessDriver&)> answer) {
  detail::ModalAnswers().push_back(std::move(answer));
}

void HeadlessDriver::AnswerNextMessageBox(int result) {
  // Any result other than IDCANCEL, IDYES and IDNO falls back to the first name. If the box lacks
  // the button, a line goes to stderr and the box stays open until RunUntil closes it with its
  // default result.
  const char16_t* name = detail::kMessageBoxButtonNames[0];
  if (result == IDCANCEL) name = detail::kMessageBoxButtonNames[1];
  if (result == IDYES) name = detail::kMessageBoxButtonNames[2];
  if (result == IDNO) name = detail::kMessageBoxButtonNames[3];
  AnswerNextModal([name](HeadlessDriver& d) {
    if (!d.Click(name)) std::fprintf(stderr, "headless: the message box has no such button\n");
  });
}

// This is the log itself and not a copy, so ClearMessageBoxes also empties what the caller refers
// to.
const std::vector<HeadlessDriver::ShownMessageBox>& HeadlessDriver::MessageBoxes() {
  return detail::MessageBoxLog();
}

void HeadlessDriver::ClearMessageBoxes() { detail::MessageBoxLog().clear(); }

void HeadlessDriver::SetClipboardText(std::u16string_view text) {
  if (auto* backend = detail::Headless()) backend->clipboard = CDuiString(text);
}

void HeadlessDriver::Paint() {
  if (WindowRecord* rec = Toolkit::Get().Find(Window())) Toolkit::Get().PaintWindow(*rec);
}

bool HeadlessDriver::WritePng(const std::string& path) {
  WindowRecord* rec = Toolkit::Get().Find(Window());
  if (!rec) return false;
  // Painted regardless of paintPending, so the picture shows the present state. A window without a
  // manager has nothing painted here, and without an image the result is false.
  Toolkit::Get().PaintWindow(*rec);
  return rec->image && cairo_surface_write_to_png(rec->image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Returns 0 for a missing window, a missing image or a point outside it; a pixel cut away by a
// round corner reads 0 as well.
DWORD HeadlessDriver::PixelAt(POINT pt) {
  WindowRecord* rec = Toolkit::Get().Find(Window());
  if (!rec) return 0;
  // Painted again only when something changed since the last paint.
  if (!rec->image || rec->paintPending || (rec->pm && rec->pm->IsUpdateNeeded()) ||
      cairo_image_surface_get_width(rec->image) != rec->rect.Width() ||
      cairo_image_surface_get_height(rec->image) != rec->rect.Height()) {
    Toolkit::Get().PaintWindow(*rec);
  }
  if (!rec->image || pt.x < 0 || pt.y < 0 || pt.x >= cairo_image_surface_get_width(rec->image) ||
      pt.y >= cairo_image_surface_get_height(rec->image)) {
    return 0;
  }
  const unsigned char* data = cairo_image_surface_get_data(rec->image);
  int stride = cairo_image_surface_get_stride(rec->image);
  // Rows are stride bytes apart, which may be more than 4 times the width. Read as one native
  // 32-bit word, the pixel is 0xAARRGGBB, so plain white is 0xFFFFFFFF.
  std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(pt.y) * stride + 4 * pt.x);
  // Premultiplied in the image; the windows are opaque, so this is the colour.
  return px;
}

}  // namespace DuiLib
