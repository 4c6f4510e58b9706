// One window per user: later starts of the real program hand their command
// line to a test window published in the user's slot, or open their own.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "main_window_fixture.h"
#include "settings/hand_over.h"
#include "settings/single_instance.h"

namespace drafthold::test {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring ProgramPath() {
  const std::string built = DRAFTHOLD_EXE_PATH;
  // Under Wine the build tree's Linux path is reached through drive Z:.
  std::wstring path = !built.empty() && built[0] == '/' ? L"Z:" : L"";
  for (char c : built) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

// A start of drafthold.exe; ended by force if a test leaves it running.
class Start {
 public:
  explicit Start(const std::wstring& arguments) {
    std::wstring line = L"\"" + ProgramPath() + L"\" " + arguments;
    STARTUPINFOW startup = {sizeof startup};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_))
      throw std::runtime_error("drafthold.exe did not start");
    CloseHandle(info_.hThread);
  }
  ~Start() {
    if (!Ended()) TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 5000);
    CloseHandle(info_.hProcess);
  }
  bool Ended() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  // Its main window, once it is shown; null before.
  HWND Window() const {
    struct Search {
      DWORD process;
      HWND found;
    } search = {info_.dwProcessId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(data);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (process != s.process || !IsWindowVisible(window) ||
              std::wstring(name) != L"DraftholdMainWindow")
            return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // Closes its window as the user would, answering what it sends meanwhile.
  void Close() {
    if (const HWND window = Window()) PostMessageW(window, WM_CLOSE, 0, 0);
    PumpUntil([&] { return Ended(); }, std::chrono::seconds(20));
  }

 private:
  PROCESS_INFORMATION info_ = {};
};

class HandOverTest : public MainWindowTest {
 protected:
  HandOverTest() { slot_.Publish(window_->Window()); }
  ~HandOverTest() override { slot_.Withdraw(window_->Window()); }
  bool SentTo(int view, const std::wstring& folder) {
    const auto& asked = pane(view).navigations;
    return std::find(asked.begin(), asked.end(), folder) != asked.end();
  }
  // Every pane's navigations, to tell that nothing happened.
  std::vector<std::vector<std::wstring>> AllNavigations() {
    return {pane(0).navigations, pane(1).navigations, pane(2).navigations};
  }

  settings::InstanceSlot slot_{settings::InstanceName()};
};

TEST_F(HandOverTest, ASecondStartHandsItsPathsToTheRunningWindowAndEnds) {
  TempDir a, b;
  ClickTab(1);
  struct Case {
    std::wstring arguments;
    std::vector<std::pair<int, std::wstring>> expected;  // view, folder
  };
  const Case cases[] = {
      {L"\"" + a.path() + L"\"", {{1, a.path()}}},  // one folder: the shown view
      {L"\"" + b.path() + L"\" \"" + a.path() + L"\"", {{0, b.path()}, {1, a.path()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto started = Clock::now();
    Start second(c.arguments);
    ASSERT_TRUE(PumpUntil([&] { return second.Ended(); }, std::chrono::seconds(10)));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(second.ExitCode(), 0u);
    for (const auto& [view, folder] : c.expected) {
      EXPECT_TRUE(PumpUntil([&] { return SentTo(view, folder); })) << view;
    }
    EXPECT_EQ(TabCtrl_GetCurSel(window_->TabControl()), 1);
    for (int v = 0; v < 3; ++v) pane(v).navigations.clear();
  }
}

TEST_F(HandOverTest, NewOpensASecondWindow) {
  TempDir folder;
  Start second(L"/new \"" + folder.path() + L"\"");
  EXPECT_TRUE(PumpUntil([&] { return second.Window() != nullptr; }, std::chrono::seconds(20)));
  EXPECT_FALSE(second.Ended());
  // The running window keeps the slot: a /new window takes no hand-overs.
  EXPECT_EQ(slot_.Window(), window_->Window());
  second.Close();
  EXPECT_TRUE(second.Ended());
  EXPECT_FALSE(SentTo(0, folder.path()) || SentTo(1, folder.path()) || SentTo(2, folder.path()));
}

TEST_F(HandOverTest, AWindowThatDoesNotAnswerGetsNothingAndTheStartOpensItsOwn) {
  TempDir folder;
  const auto started = Clock::now();
  Start second(L"\"" + folder.path() + L"\"");
  // This thread is the published window's: it answers nothing while it
  // looks for the second window (which needs no answer from it).
  bool opened = false;
  while (!opened && Clock::now() - started < std::chrono::seconds(10)) {
    opened = second.Window() != nullptr;
    if (!opened) Sleep(20);
  }
  const auto took = Clock::now() - started;
  ASSERT_TRUE(opened);
  EXPECT_LT(took, std::chrono::seconds(3));
  // Wine drops a sent message whose sender gave up; Windows may deliver it
  // once the window answers again, and the window then refuses it as late
  // (WhatTheWindowCannotReadChangesNothing).
  second.Close();
}

TEST_F(HandOverTest, WhatTheWindowCannotReadChangesNothing) {
  TempDir folder;
  const auto send = [&](ULONG_PTR tag, const std::wstring& text, DWORD bytes) {
    COPYDATASTRUCT data = {tag, bytes, const_cast<wchar_t*>(text.data())};
    return SendMessageW(window_->Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  };
  const std::wstring good =
      settings::PackHandOver({{{folder.path()}, {}}, GetTickCount64() + settings::kHandOverPatienceMs});
  const DWORD goodBytes = static_cast<DWORD>(good.size() * sizeof(wchar_t));
  std::wstring relative = good;
  relative.replace(relative.find(folder.path()), folder.path().size(), L"plans");
  struct Case {
    const char* why;
    ULONG_PTR tag;
    std::wstring text;
    DWORD bytes;
  };
  const Case cases[] = {
      {"another tag", settings::kHandOverTag + 1, good, goodBytes},
      {"odd size", settings::kHandOverTag, good, goodBytes - 1},
      {"cut short", settings::kHandOverTag, good, goodBytes - 2},
      {"relative path", settings::kHandOverTag, relative,
       static_cast<DWORD>(relative.size() * sizeof(wchar_t))},
      {"too long", settings::kHandOverTag, std::wstring(settings::kHandOverMaxChars + 1, L'\0'),
       static_cast<DWORD>((settings::kHandOverMaxChars + 1) * sizeof(wchar_t))},
      {"sent too long ago", settings::kHandOverTag,
       settings::PackHandOver({{{folder.path()}, {}}, GetTickCount64() - 1000}), goodBytes},
  };
  const std::wstring status = Status(0);
  const auto before = AllNavigations();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(send(c.tag, c.text, c.bytes), FALSE);
    PumpMessages();
    EXPECT_EQ(AllNavigations(), before);
    EXPECT_EQ(Status(0), status);
  }
  EXPECT_EQ(SendMessageW(window_->Window(), WM_COPYDATA, 0, 0), FALSE);
  // The same message, well made, is taken.
  EXPECT_EQ(send(settings::kHandOverTag, good, goodBytes), TRUE);
  EXPECT_TRUE(PumpUntil([&] { return SentTo(0, folder.path()); }));
}

}  // namespace
}  // namespace drafthold::test
