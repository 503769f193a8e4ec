#pragma once

// The headless back end: windows paint into cairo images, time is a
// virtual clock that only moves when told, and a driver acts as the user.
// Tests and `nxdesk-skin-view --png` run the toolkit this way.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "duilib/window.h"

namespace DuiLib {

// Headless is the default: the first toolkit call starts it unless the GTK
// back end was started before. UseHeadless starts it explicitly (once per
// process), with the screen's DPI and size.
void UseHeadless(int dpi = 96, int screenWidth = 1920, int screenHeight = 1080);

class HeadlessDriver {
 public:
  // The window the driver acts on; null: the top-most shown window.
  explicit HeadlessDriver(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
  void SetWindow(HWND hwnd) { m_hWnd = hwnd; }
  HWND Window() const;
  CPaintManagerUI* Manager() const;

  // Delivers every posted message (and timers already due).
  void Pump();
  // Moves the virtual clock forward, delivering each timer at its due time
  // and the messages it causes in between.
  void Advance(std::uint64_t ms);
  static std::uint64_t Now();
  // Delivers messages as they arrive, also those that other threads post,
  // until done() holds (true) or timeoutMs of real time pass (false).
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

  // Input, as the user gives it: false when the control is not there, not
  // shown or disabled. Each call pumps afterwards.
  bool Click(std::u16string_view name);
  bool ClickAt(POINT pt);
  bool MouseMove(POINT pt);
  bool MouseDown(POINT pt);
  bool MouseUp(POINT pt);
  bool Wheel(POINT pt, bool down);
  // Selects an option or ticks/unticks a check box through clicks.
  bool Select(std::u16string_view name, bool selected = true);
  // Focuses the named edit (when given) and types the text.
  bool Type(std::u16string_view name, std::u16string_view text);
  bool Key(int vk, bool ctrl = false, bool shift = false);
  bool DropFiles(const std::vector<CDuiString>& paths);
  // What Ctrl+V in an edit pastes.
  static void SetClipboardText(std::u16string_view text);

  // Answers for the next modal windows and message boxes, in order. A
  // modal answer runs inside the modal loop, with a driver on that window;
  // a message box answer is the button to press (IDYES, IDOK, ...).
  static void AnswerNextModal(std::function<void(HeadlessDriver&)> answer);
  static void AnswerNextMessageBox(int result);
  // The message boxes shown so far: caption, text and the answer given.
  struct ShownMessageBox {
    CDuiString caption;
    CDuiString text;
    UINT type = 0;
    int result = 0;
  };
  static const std::vector<ShownMessageBox>& MessageBoxes();
  static void ClearMessageBoxes();

  // Lays out and paints the window (and writes the UI dump when asked).
  void Paint();
  // Paints and writes the window's image as PNG; false on a write error.
  bool WritePng(const std::string& path);
  // Paints and gives the pixel at pt as 0xAARRGGBB.
  DWORD PixelAt(POINT pt);

 private:
  HWND m_hWnd;
};

// The UI dump of every shown window, as NXDESK_UI_DUMP writes it.
std::string UiDumpJson();

}  // namespace DuiLib
