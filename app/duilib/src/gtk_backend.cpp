// The GTK 3 back end: each toolkit window is an undecorated GtkWindow with
// one drawing area that shows the window's cairo image; GLib sources run
// the timers and the posted messages.

#include "duilib/gtk_backend.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "duilib/src/toolkit.h"

namespace DuiLib {

using detail::Toolkit;
using detail::WindowRecord;

namespace {

// A signal handler as GLib stores it.
template <typename F>
GCallback Cb(F* f) {
  // The cast hides the handler's signature from the compiler, so each handler must match its
  // signal's parameters exactly. The unary plus on the lambdas below turns them into the plain
  // function pointers this template takes.
  return reinterpret_cast<GCallback>(f);
}

// CreateNative allocates this and stores it in the record's native pointer; DestroyNative deletes
// it. The area is a child of the window, so GTK destroys both together.
struct Native {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  SIZE shaped;  // the size the window's shape was made for
};

// A window with round corners takes the shape of its image's opaque part
// (the X shape extension; GDK's own call leaves X windows unshaped).
void UpdateShape(WindowRecord& rec, Native& n) {
  // The shape is read from the painted image, so this has to run after PaintWindow, as the draw
  // handler does.
  if (!rec.pm || !rec.image) return;
  SIZE round = rec.pm->GetRoundCorner();
  SIZE size{cairo_image_surface_get_width(rec.image), cairo_image_surface_get_height(rec.image)};
  // Repaints at an unchanged size stop here, so the region is not rebuilt and sent to the X server
  // for each draw.
  if (size == n.shaped) return;
  GdkWindow* gw = gtk_widget_get_window(n.window);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  // Set only once an X window is known to exist; an earlier return leaves the old value, and the
  // next draw tries again.
  n.shaped = size;
  Display* display = GDK_WINDOW_XDISPLAY(gw);
  Window xid = GDK_WINDOW_XID(gw);
  if (round.cx <= 0 || round.cy <= 0 || rec.maximized) {
    // Setting a mask of None removes an earlier shape and gives back the full rectangle, for
    // square corners and for a maximized window.
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  cairo_region_t* region = gdk_cairo_region_create_from_surface(rec.image);
  int count = cairo_region_num_rectangles(region);
  std::vector<XRectangle> rects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rects[static_cast<size_t>(i)] = XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                                               static_cast<unsigned short>(r.width),
                                               static_cast<unsigned short>(r.height)};
  }
  cairo_region_destroy(region);
  // YXBanded promises the server rectangles sorted by row and then by column. Cairo regions list
  // theirs in that order, so the loop above must not reorder them.
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet, YXBanded);
}

// Null before CreateNative and after DestroyNative, so callers test the result before using the
// widgets.
Native* NativeOf(WindowRecord& rec) { return static_cast<Native*>(rec.native); }

// The signals carry the window handle rather than a record pointer. Each event looks the record up
// again, and a null result means the window is gone and the event is dropped.
WindowRecord* RecordOf(gpointer data) { return Toolkit::Get().Find(static_cast<HWND>(data)); }

// Where a press lands outside the controls' own area: the caption band
// moves the window, the sizing border resizes it.
enum class Hit { Client, Caption, Edge };

// Sorts a press into resize, move or ordinary input. The sizing border is tested before the
// caption, so a press on the top edge resizes even where the caption band covers it. The edge
// argument is written only when Hit::Edge is returned.
Hit HitTest(WindowRecord& rec, POINT pt, GdkWindowEdge* edge) {
  CPaintManagerUI* pm = rec.pm;
  if (!pm) return Hit::Client;
  int w = rec.rect.Width(), h = rec.rect.Height();
  RECT box = pm->GetSizeBox();
  // The combined value is zero only when all four border widths are zero, which turns edge
  // resizing off, as does a maximized window.
  if (!rec.maximized && (box.left | box.top | box.right | box.bottom) != 0) {
    // The box holds border widths, not coordinates: with w = 400 and a right width of 4, x from
    // 396 upward counts as the right edge.
    bool l = pt.x < box.left, r = pt.x >= w - box.right, t = pt.y < box.top, b = pt.y >= h - box.bottom;
    if (l || r || t || b) {
      // Corners are tested before single sides; otherwise a press at the top left would match the
      // plain top edge and resize in one direction only.
      if (t && l) *edge = GDK_WINDOW_EDGE_NORTH_WEST;
      else if (t && r) *edge = GDK_WINDOW_EDGE_NORTH_EAST;
      else if (b && l) *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
      else if (b && r) *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
      else if (t) *edge = GDK_WINDOW_EDGE_NORTH;
      else if (b) *edge = GDK_WINDOW_EDGE_SOUTH;
      else if (l) *edge = GDK_WINDOW_EDGE_WEST;
      else *edge = GDK_WINDOW_EDGE_EAST;
      return Hit::Edge;
    }
  }
  RECT cap = pm->GetCaptionRect();
  // The caption's right value is a distance from the window's right edge, while its bottom is a
  // coordinate. With w = 400 and a caption of left 0, top 0, right 100, bottom 32, the band covers
  // x 0 to 299 and y 0 to 31.
  if (pt.x >= cap.left && pt.x < w - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
    // FindControl works on control positions, so pending layout is settled before the lookup.
    pm->UpdateLayout();
    CControlUI* c = pm->FindControl(pt);
    // Buttons, edits, scroll bars and controls with flags keep their press inside the caption
    // band. On any other control, or on none, the press drags the window.
    bool active = c && (c->GetInterface(u"Button") || c->GetInterface(u"Edit") || c->GetInterface(u"ScrollBar") ||
                        c->GetControlFlags() != 0);
    if (!active) return Hit::Caption;
  }
  return Hit::Client;
}

// Returns 0 for a key without a mapping, and the key handlers then send no WM_KEYDOWN or WM_KEYUP
// for it.
int VirtualKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_F4: return VK_F4;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    default: break;
  }
  // Virtual key codes of letters and digits equal their upper-case ASCII codes, so 'a' and 'A'
  // both give 0x41.
  guint upper = gdk_keyval_to_upper(keyval);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return static_cast<int>(upper);
  return 0;
}

// Copies the modifiers of the current event into the toolkit's key table, where 0x8000 is the
// "down" bit. Handlers call it before sending their message, so code reacting to that message sees
// matching Ctrl and Shift states.
void SetModifiers(guint state) {
  auto& tk = Toolkit::Get();
  tk.keyState[VK_CONTROL] = (state & GDK_CONTROL_MASK) ? static_cast<SHORT>(0x8000) : 0;
  tk.keyState[VK_SHIFT] = (state & GDK_SHIFT_MASK) ? static_cast<SHORT>(0x8000) : 0;
}

POINT PointOf(double x, double y) {
  // Rounding down matters left of or above the window: -0.5 becomes -1, where a plain cast would
  // give 0 and put the point on the first pixel.
  return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

// Ties the toolkit's window records to GTK widgets. Input signals become window messages, and the
// toolkit's requests become GTK calls. GTK calls belong on the thread that runs the main loop;
// WakeUp can be called elsewhere because it uses only an atomic flag and g_idle_add.
class GtkBackend : public detail::Backend {
 public:
  GtkBackend() : start_(g_get_monotonic_time()) {}

  // The monotonic clock counts microseconds, so this gives milliseconds since the backend was
  // built, and setting the system time does not shift it.
  std::uint64_t Now() override { return static_cast<std::uint64_t>((g_get_monotonic_time() - start_) / 1000); }
  bool IsHeadless() const override { return false; }

  // Any thread: workers post progress to windows.
  void WakeUp() override {
    // The exchange lets one caller through, so a hundred posts in a row add a single idle source.
    if (scheduled_.exchange(true)) return;
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* b = static_cast<GtkBackend*>(self);
          // Cleared before delivery starts, so a message posted during the batch, or from a nested
          // RunUntil, can add a new source. Clearing it after the loop could swallow the wake-up
          // of a thread that posted just after the last delivery.
          b->scheduled_ = false;
          auto& tk = Toolkit::Get();
          // One batch per turn, so input and painting are not starved.
          for (int i = 0; i < 256 && tk.DeliverOne(); ++i) tk.CollectGarbage();
          tk.CollectGarbage();
          // Messages beyond the batch limit wait for another turn: of 300 queued, 256 go now and
          // this call schedules the source for the rest.
          if (tk.HasPosted()) b->WakeUp();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void StartTimer(const detail::TimerKey& key, detail::Timer& timer) override {
    // The source owns a heap copy of the key and the last argument deletes it when the source goes
    // away, so the callback depends on neither the caller's key nor the Timer object. GLib keeps
    // the callback data referenced while the callback runs, so the key outlives a StopTimer made
    // inside TimerElapsed.
    timer.backendId = g_timeout_add_full(
        G_PRIORITY_DEFAULT, timer.period,
        [](gpointer data) -> gboolean {
          Toolkit::Get().TimerElapsed(*static_cast<detail::TimerKey*>(data));
          return G_SOURCE_CONTINUE;
        },
        new detail::TimerKey(key), [](gpointer data) { delete static_cast<detail::TimerKey*>(data); });
  }

  void StopTimer(const detail::TimerKey&, detail::Timer& timer) override {
    // Zero stands for no running source. Resetting the id makes a second stop do nothing, where
    // GLib would complain about an unknown source.
    if (timer.backendId) g_source_remove(timer.backendId);
    timer.backendId = 0;
  }

  // Builds the widgets and connects their signals. The record's handle, rectangle, title and owner
  // must be filled in beforehand, because they are read here. The top-level window stays hidden
  // until ShowNative.
  void CreateNative(WindowRecord& rec) override {
    auto* n = new Native();
    rec.native = n;
    n->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(n->window);
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_title(win, detail::Narrow(rec.title).c_str());
    gtk_window_set_default_size(win, rec.rect.Width(), rec.rect.Height());
    gtk_window_move(win, rec.rect.left, rec.rect.top);
    std::string wmclass = detail::Narrow(rec.className);
    // Marking the owner as transient parent asks the window manager to keep this window above it.
    if (WindowRecord* owner = Toolkit::Get().Find(rec.owner)) {
      if (Native* on = NativeOf(*owner)) gtk_window_set_transient_for(win, GTK_WINDOW(on->window));
    }
    n->area = gtk_drawing_area_new();
    // A drawing area does not accept focus by default. The key handlers are connected to it, so
    // without this grabbing the focus would have no effect.
    gtk_widget_set_can_focus(n->area, TRUE);
    // A drawing area receives few events unless asked; without these masks the pointer and key
    // handlers below would stay silent.
    gtk_widget_add_events(n->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_container_add(GTK_CONTAINER(n->window), n->area);
    gpointer h = rec.hwnd;
    g_signal_connect(n->area, "draw", Cb(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r) return FALSE;
                       // Painting comes first because both the shape and the copy to the screen
                       // read the image.
                       Toolkit::Get().PaintWindow(*r);
                       if (Native* n = NativeOf(*r)) UpdateShape(*r, *n);
                       if (r->image) {
                         cairo_set_source_surface(cr, r->image, 0, 0);
                         // SOURCE replaces the target pixels including alpha; blending would let
                         // earlier content show through transparent corners.
                         cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                         cairo_paint(cr);
                       }
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->window, "delete-event", Cb(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       // The close request is queued rather than acted on here. Returning TRUE
                       // stops GTK from destroying the window itself, so the widgets live until
                       // DestroyNative.
                       if (RecordOf(data)) PostMessage(static_cast<HWND>(data), WM_CLOSE, IDCANCEL, 0);
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->window, "configure-event",
                     Cb(+[](GtkWidget*, GdkEventConfigure* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r) return FALSE;
                       // Compared before the rectangle is overwritten, so a plain move updates the
                       // position without asking for a new layout.
                       bool resized = e->width != r->rect.Width() || e->height != r->rect.Height();
                       r->rect = RECT{e->x, e->y, e->x + e->width, e->y + e->height};
                       if (resized && r->pm) r->pm->NeedUpdate();
                       // FALSE lets GTK's own configure handling run as well.
                       return FALSE;
                     }),
                     h);
    g_signal_connect(n->area, "button-press-event",
                     Cb(+[](GtkWidget* w, GdkEventButton* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       // GTK reports a double click as an extra event besides the two ordinary
                       // presses. Taking only GDK_BUTTON_PRESS gives one WM_LBUTTONDOWN for each
                       // physical press.
                       if (!r || e->button != 1 || e->type != GDK_BUTTON_PRESS) return TRUE;
                       if (!r->enabled) return TRUE;
                       gtk_widget_grab_focus(w);
                       SetModifiers(e->state);
                       POINT pt = PointOf(e->x, e->y);
                       GdkWindowEdge edge = GDK_WINDOW_EDGE_NORTH;
                       Hit hit = HitTest(*r, pt, &edge);
                       GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(w));
                       // The window manager takes over the pointer for a move or resize, so it
                       // needs root coordinates and the event time, and the controls get no
                       // WM_LBUTTONDOWN.
                       if (hit == Hit::Caption) {
                         gtk_window_begin_move_drag(top, 1, static_cast<gint>(e->x_root), static_cast<gint>(e->y_root),
                                                    e->time);
                         return TRUE;
                       }
                       if (hit == Hit::Edge) {
                         gtk_window_begin_resize_drag(top, edge, 1, static_cast<gint>(e->x_root),
                                                      static_cast<gint>(e->y_root), e->time);
                         return TRUE;
                       }
                       // BeforePress can consume the press by returning false. From here on only
                       // the handle is used, not the record, since code run by these calls may
                       // close the window.
                       if (!Toolkit::Get().BeforePress(static_cast<HWND>(data), pt)) return TRUE;
                       SendMessage(static_cast<HWND>(data), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->area, "button-release-event",
                     Cb(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r || e->button != 1 || !r->enabled) return TRUE;
                       SetModifiers(e->state);
                       POINT pt = PointOf(e->x, e->y);
                       SendMessage(static_cast<HWND>(data), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->area, "motion-notify-event",
                     Cb(+[](GtkWidget*, GdkEventMotion* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r || !r->enabled) return TRUE;
                       POINT pt = PointOf(e->x, e->y);
                       WPARAM keys = (e->state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0;
                       // Screen coordinates are stored before the message goes out, so its
                       // handlers see the current cursor position; the message itself carries
                       // window coordinates.
                       Toolkit::Get().cursor = POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
                       SendMessage(static_cast<HWND>(data), WM_MOUSEMOVE, keys, MAKELPARAM(pt.x, pt.y));
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->area, "leave-notify-event",
                     Cb(+[](GtkWidget*, GdkEventCrossing*, gpointer data) -> gboolean {
                       // There is no enabled check here, unlike in the motion handler: a window
                       // disabled under the pointer still learns that the pointer left.
                       if (RecordOf(data)) SendMessage(static_cast<HWND>(data), WM_MOUSELEAVE, 0, 0);
                       return FALSE;
                     }),
                     h);
    g_signal_connect(n->area, "scroll-event", Cb(+[](GtkWidget*, GdkEventScroll* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r || !r->enabled) return TRUE;
                       int delta = 0;
                       if (e->direction == GDK_SCROLL_UP) delta = 120;
                       if (e->direction == GDK_SCROLL_DOWN) delta = -120;
                       // Smooth scrolling counts by direction alone, so a delta_y of -0.3 is a
                       // full step of 120. A purely sideways scroll gives 0 and is dropped below.
                       if (e->direction == GDK_SCROLL_SMOOTH) delta = e->delta_y < 0 ? 120 : e->delta_y > 0 ? -120 : 0;
                       if (delta == 0) return TRUE;
                       POINT pt = PointOf(e->x, e->y);
                       // The step sits in the upper half of the low 32 bits. Going through WORD
                       // turns -120 into 0xFF88 and the result into 0xFF880000, without sign bits
                       // spilling further up.
                       WPARAM wp = static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(delta))) << 16;
                       SendMessage(static_cast<HWND>(data), WM_MOUSEWHEEL, wp, MAKELPARAM(pt.x, pt.y));
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->area, "key-press-event", Cb(+[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r || !r->enabled) return TRUE;
                       SetModifiers(e->state);
                       HWND hwnd = static_cast<HWND>(data);
                       if (int vk = VirtualKey(e->keyval)) SendMessage(hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
                       gunichar ch = gdk_keyval_to_unicode(e->keyval);
                       // The WM_KEYDOWN just sent may have closed the window, hence the second
                       // look at the handle. Control characters, DEL and Ctrl combinations produce
                       // no WM_CHAR, so Ctrl+C arrives only as the key C.
                       if (ch >= 0x20 && ch != 0x7F && !(e->state & GDK_CONTROL_MASK) && IsWindow(hwnd)) {
                         if (ch < 0x10000) {
                           SendMessage(hwnd, WM_CHAR, ch, 0);
                         } else {
                           // Characters above U+FFFF go out as a UTF-16 surrogate pair, high half
                           // first: U+1F600 leaves 0xF600 after the subtraction and is sent as
                           // 0xD83D, then 0xDE00.
                           SendMessage(hwnd, WM_CHAR, 0xD800 + ((ch - 0x10000) >> 10), 0);
                           SendMessage(hwnd, WM_CHAR, 0xDC00 + ((ch - 0x10000) & 0x3FF), 0);
                         }
                       }
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->area, "key-release-event",
                     Cb(+[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
                       WindowRecord* r = RecordOf(data);
                       if (!r || !r->enabled) return TRUE;
                       SetModifiers(e->state);
                       if (int vk = VirtualKey(e->keyval)) {
                         SendMessage(static_cast<HWND>(data), WM_KEYUP, static_cast<WPARAM>(vk), 0);
                       }
                       return TRUE;
                     }),
                     h);
    g_signal_connect(n->window, "focus-in-event", Cb(+[](GtkWidget*, GdkEventFocus*, gpointer data) -> gboolean {
                       if (RecordOf(data)) DuiLib::SetFocus(static_cast<HWND>(data));
                       return FALSE;
                     }),
                     h);
    g_signal_connect(n->window, "focus-out-event",
                     Cb(+[](GtkWidget*, GdkEventFocus*, gpointer data) -> gboolean {
                       auto& tk = Toolkit::Get();
                       HWND hwnd = static_cast<HWND>(data);
                       // Focus is given up only if this window still holds it, so a late focus-out
                       // cannot take it from another window that already has it. The field is
                       // cleared before WM_KILLFOCUS, so handlers of that message no longer find
                       // this window focused.
                       if (RecordOf(data) && tk.focus == hwnd) {
                         tk.focus = nullptr;
                         SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
                       }
                       return FALSE;
                     }),
                     h);
    // The entry may be a local because GTK copies it; the cast is needed because the C structure
    // has a non-const string pointer.
    GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
    // With the default behaviour on, GTK checks the target, requests the data and finishes the
    // drag, so the handler below only reads the result.
    gtk_drag_dest_set(n->area, GTK_DEST_DEFAULT_ALL, &uris, 1, GDK_ACTION_COPY);
    g_signal_connect(n->area, "drag-data-received",
                     Cb(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                                    gpointer data) {
                       WindowRecord* r = RecordOf(data);
                       if (!r || !r->acceptDrops || !r->enabled) return;
                       gchar** list = gtk_selection_data_get_uris(sel);
                       if (!list) return;
                       detail::Posted p;
                       p.hwnd = static_cast<HWND>(data);
                       p.msg = WM_DROPFILES;
                       p.drop = std::make_shared<DropFiles>();
                       for (gchar** u = list; *u; ++u) {
                         // A URI that does not name a local file, such as a web address, yields
                         // null and is skipped; if no path is left, no message is posted.
                         if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                           p.drop->paths.push_back(detail::Widen(path));
                           g_free(path);
                         }
                       }
                       g_strfreev(list);
                       if (p.drop->paths.empty()) return;
                       // The parameter is a bare pointer into the object held by p.drop. The
                       // shared pointer travels in the same posted entry, which keeps the files
                       // alive while they wait in the queue.
                       p.wParam = reinterpret_cast<WPARAM>(p.drop.get());
                       Toolkit::Get().Post(std::move(p));
                     }),
                     h);
    gtk_widget_show(n->area);
  }

  void DestroyNative(WindowRecord& rec) override {
    Native* n = NativeOf(rec);
    if (!n) return;
    // Cleared before the widgets go, because destroying them can emit signals whose handlers would
    // otherwise reach a dying Native. It also makes a second call return early.
    rec.native = nullptr;
    gtk_widget_destroy(n->window);
    delete n;
  }

  void ShowNative(WindowRecord& rec, bool show, bool focus) override {
    Native* n = NativeOf(rec);
    if (!n) return;
    if (!show) {
      gtk_widget_hide(n->window);
      return;
    }
    // A window manager may place a window afresh each time it is shown, so the wanted position is
    // requested again.
    gtk_window_move(GTK_WINDOW(n->window), rec.rect.left, rec.rect.top);
    gtk_widget_show(n->window);
    // Without focus the window is shown but not presented, so the backend does not ask for
    // activation.
    if (focus) {
      gtk_window_present(GTK_WINDOW(n->window));
      gtk_widget_grab_focus(n->area);
    }
  }

  void MoveNative(WindowRecord& rec) override {
    Native* n = NativeOf(rec);
    if (!n) return;
    GtkWindow* win = GTK_WINDOW(n->window);
    gtk_window_set_default_size(win, rec.rect.Width(), rec.rect.Height());
    // GTK refuses a size below 1, so an empty rectangle is raised to one pixel. The default size
    // above serves a window that has not been shown yet, and this call one that has.
    gtk_window_resize(win, std::max(1, static_cast<int>(rec.rect.Width())), std::max(1, static_cast<int>(rec.rect.Height())));
    gtk_window_move(win, rec.rect.left, rec.rect.top);
  }

  void SetTitleNative(WindowRecord& rec) override {
    if (Native* n = NativeOf(rec)) gtk_window_set_title(GTK_WINDOW(n->window), detail::Narrow(rec.title).c_str());
  }

  void InvalidateNative(WindowRecord& rec) override {
    // This only marks the area dirty. Painting happens later in the draw handler, and several
    // requests before then merge into one.
    if (Native* n = NativeOf(rec)) gtk_widget_queue_draw(n->area);
  }

  void SetCursorNative(WindowRecord& rec, HCURSOR cursor) override {
    if (rec.cursor == cursor) return;
    rec.cursor = cursor;
    Native* n = NativeOf(rec);
    GdkWindow* gw = n ? gtk_widget_get_window(n->area) : nullptr;
    // Before the area is realized there is no GDK window to set a cursor on.
    if (!gw) return;
    const char* name = "default";
    switch (CursorId(cursor)) {
      case IDC_HAND: name = "pointer"; break;
      case IDC_IBEAM: name = "text"; break;
      case IDC_SIZEALL: name = "move"; break;
      default: break;
    }
    GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), name);
    gdk_window_set_cursor(gw, c);
    // The GDK window keeps its own reference, so the one obtained here is released. A name the
    // theme lacks gives null, which falls back to the parent's cursor.
    if (c) g_object_unref(c);
  }

  void SetToolTipNative(WindowRecord& rec, const CDuiString& text) override {
    Native* n = NativeOf(rec);
    if (!n) return;
    if (text.empty()) {
      gtk_widget_set_has_tooltip(n->area, FALSE);
    } else {
      gtk_widget_set_tooltip_text(n->area, detail::Narrow(text).c_str());
    }
  }

  void MinimizeNative(WindowRecord& rec) override {
    if (Native* n = NativeOf(rec)) gtk_window_iconify(GTK_WINDOW(n->window));
  }

  void SetMinSizeNative(WindowRecord& rec, SIZE size) override {
    Native* n = NativeOf(rec);
    if (!n) return;
    GdkGeometry g{};
    g.min_width = size.cx;
    g.min_height = size.cy;
    // The flag tells GTK that only the minimum fields are meaningful; the zeros in the rest are
    // ignored.
    gtk_window_set_geometry_hints(GTK_WINDOW(n->window), nullptr, &g, GDK_HINT_MIN_SIZE);
  }

  // Runs a nested main loop, with input, timers and posted messages still handled inside it. The
  // condition is tested between iterations and each iteration blocks until a source is ready, so
  // whatever makes it true must also wake the loop, as a posted message does.
  void RunUntil(const std::function<bool()>& done, HWND) override {
    auto& tk = Toolkit::Get();
    while (!done()) {
      g_main_context_iteration(nullptr, TRUE);
      tk.CollectGarbage();
    }
  }

  CDuiString ClipboardText() override {
    // Waiting for the clipboard owner's answer runs the main loop, so other events can be handled
    // before this returns. The text belongs to the caller, and g_free accepts the null that means
    // no text.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    CDuiString out = text ? detail::Widen(text) : CDuiString();
    g_free(text);
    return out;
  }

  int Dpi() override {
    if (const char* forced = std::getenv("NXDESK_DPI")) {
      int dpi = std::atoi(forced);
      // Values outside 48 to 480 are ignored, including the 0 that atoi gives for text without a
      // number, and the screen's own setting is used.
      if (dpi >= 48 && dpi <= 480) return dpi;
    }
    double res = gdk_screen_get_resolution(gdk_screen_get_default());
    // GDK reports -1 when no resolution is set, which leads to 96; a fractional value such as 95.6
    // is rounded to 96.
    return res > 0 ? static_cast<int>(std::lround(res)) : 96;
  }

  RECT Screen() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays name no primary monitor, so the first one stands in; without any monitor a
    // fixed size is returned.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return RECT{0, 0, 1920, 1080};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The work area leaves out panels and starts at the monitor's own offset: x 1920 with width
    // 1280 gives a right edge of 3200.
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
  }

 private:
  gint64 start_;
  // True while an idle source is waiting to run; shared between the posting threads and the main
  // loop.
  std::atomic<bool> scheduled_{false};
};

}  // namespace

// Gives null for an unknown handle or a window without widgets. The backend still owns the widget,
// so callers must not destroy it.
GtkWindow* GtkWindowOf(HWND hwnd) {
  WindowRecord* rec = Toolkit::Get().Find(hwnd);
  if (!rec) return nullptr;
  Native* n = NativeOf(*rec);
  return n ? GTK_WINDOW(n->window) : nullptr;
}

bool UseGtk(int* argc, char*** argv) {
  auto& tk = Toolkit::Get();
  // A backend already in place is kept, and the answer says whether it draws on a real display.
  if (tk.HasBackend()) return !tk.backend().IsHeadless();
  // Unlike gtk_init, this returns false when no display can be opened instead of ending the
  // program. No backend is installed then, so the caller can still choose another.
  if (!gtk_init_check(argc, argv)) return false;
  tk.SetBackend(std::make_unique<GtkBackend>());
  return true;
}

}  // namespace DuiLib
