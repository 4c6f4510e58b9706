#include "shell_support/subclass_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

struct Pane : SubclassOwner {
  std::vector<UINT> seen;
};

// What the window's own procedure saw, and whether the registry's properties
// were on the window at that moment.
struct Seen {
  UINT message;
  bool hadOldProc;
  bool hadObject;
};
std::vector<Seen> g_original;

LRESULT CALLBACK OriginalProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_DESTROY || message == WM_NCDESTROY)
    g_original.push_back(
        {message, GetPropW(hwnd, L"OldWndProc") != nullptr, GetPropW(hwnd, L"ObjectPtr") != nullptr});
  if (message == WM_USER) return 7;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A hook procedure as the explorer pane writes them.
LRESULT CALLBACK HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) return PassOnDestroyAndUnsubclass(hwnd, message, wParam, lParam);
  if (auto pane = GetSubclassOwnerAs<Pane>(hwnd)) pane->seen.push_back(message);
  if (message == WM_USER + 1) return 42;  // Consumed by the hook.
  return CallPreviousWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK OtherHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallPreviousWindowProc(hwnd, message, wParam, lParam);
}

class SubclassRegistryTest : public testing::Test {
 protected:
  void SetUp() override { g_original.clear(); }
  test::FakeEnvironment environment;
  ScopedEnvironment scoped{environment};
};

TEST_F(SubclassRegistryTest, HookSeesMessagesAndPassesThemOnUntilUnhooked) {
  UniqueHwnd window = test::MakeHiddenWindow(OriginalProc);
  auto owner = std::make_shared<Pane>();
  Pane& pane = *owner;
  ASSERT_TRUE(SubclassWindow(window.get(), HookProc, &pane));
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(HookProc));
  EXPECT_EQ(GetPropW(window.get(), L"OldWndProc"), reinterpret_cast<HANDLE>(OriginalProc));
  EXPECT_EQ(GetPropW(window.get(), L"ObjectPtr"), static_cast<HANDLE>(static_cast<SubclassOwner*>(&pane)));
  EXPECT_EQ(GetSubclassOwner(window.get()), owner);

  EXPECT_EQ(SendMessageW(window.get(), WM_USER, 0, 0), 7);  // Passed on.
  EXPECT_EQ(SendMessageW(window.get(), WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(pane.seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  ASSERT_EQ(g_original.size(), 1u);

  ASSERT_TRUE(UnsubclassWindow(window.get()));
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(OriginalProc));
  EXPECT_EQ(GetPropW(window.get(), L"OldWndProc"), nullptr);
  EXPECT_EQ(GetPropW(window.get(), L"ObjectPtr"), nullptr);
  EXPECT_FALSE(GetSubclassOwner(window.get()));
  EXPECT_EQ(SendMessageW(window.get(), WM_USER + 1, 0, 0), 0);  // The hook is gone.
  EXPECT_EQ(pane.seen.size(), 2u);
  EXPECT_TRUE(environment.messages.empty());
}

TEST_F(SubclassRegistryTest, SecondRegistrationChangesNothingAndSucceeds) {
  UniqueHwnd window = test::MakeHiddenWindow(OriginalProc);
  auto first = std::make_shared<Pane>(), second = std::make_shared<Pane>();
  ASSERT_TRUE(SubclassWindow(window.get(), HookProc, first.get()));
  EXPECT_TRUE(SubclassWindow(window.get(), OtherHookProc, second.get()));
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(HookProc));
  EXPECT_EQ(GetPropW(window.get(), L"OldWndProc"), reinterpret_cast<HANDLE>(OriginalProc));
  EXPECT_EQ(GetSubclassOwner(window.get()), first);
  EXPECT_TRUE(environment.messages.empty());
  EXPECT_TRUE(UnsubclassWindow(window.get()));
  EXPECT_FALSE(UnsubclassWindow(window.get()));
}

TEST_F(SubclassRegistryTest, AHandleThatIsNoWindowFailsWithTheWarning) {
  const HWND notAWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xBEEF0));
  ASSERT_FALSE(IsWindow(notAWindow));
  Pane pane;
  EXPECT_FALSE(SubclassWindow(notAWindow, HookProc, &pane));
  ASSERT_EQ(environment.messages.size(), 1u);
  EXPECT_EQ(environment.messages[0].text, L"Error subclassing window &HBEEF0\r\n\r\nErr# 0: ");
  EXPECT_EQ(environment.messages[0].caption, L"Drafthold");
  EXPECT_EQ(environment.messages[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(environment.messages[0].owner, nullptr);  // No window, so no top-level window either.
  EXPECT_FALSE(GetSubclassOwner(notAWindow));
}

TEST_F(SubclassRegistryTest, UnregisteredWindowsHaveNoOwnerAndCannotBeUnhooked) {
  UniqueHwnd window = test::MakeHiddenWindow(OriginalProc);
  EXPECT_FALSE(UnsubclassWindow(window.get()));
  EXPECT_FALSE(GetSubclassOwner(window.get()));
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(OriginalProc));
  // An address that was never an owner is not trusted either.
  SetPropW(window.get(), L"ObjectPtr", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1000)));
  EXPECT_FALSE(GetSubclassOwner(window.get()));
  RemovePropW(window.get(), L"ObjectPtr");
}

TEST_F(SubclassRegistryTest, DestroyedWindowLeavesTheRegistryByItself) {
  UniqueHwnd window = test::MakeHiddenWindow(OriginalProc);
  Pane pane;
  ASSERT_TRUE(SubclassWindow(window.get(), HookProc, &pane));
  const HWND hwnd = window.get();
  window.reset();  // DestroyWindow

  // The window's own procedure still saw WM_DESTROY with both properties on
  // the window; by WM_NCDESTROY the hook had taken them away.
  ASSERT_EQ(g_original.size(), 2u);
  EXPECT_EQ(g_original[0].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_TRUE(g_original[0].hadOldProc && g_original[0].hadObject);
  EXPECT_EQ(g_original[1].message, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(g_original[1].hadOldProc || g_original[1].hadObject);
  EXPECT_FALSE(UnsubclassWindow(hwnd));
  EXPECT_TRUE(environment.messages.empty());
}

TEST_F(SubclassRegistryTest, OneOwnerHooksTwoWindowsIndependently) {
  UniqueHwnd first = test::MakeHiddenWindow(OriginalProc);
  UniqueHwnd second = test::MakeHiddenWindow(DefWindowProcW);
  auto owner = std::make_shared<Pane>();
  Pane& pane = *owner;
  ASSERT_TRUE(SubclassWindow(first.get(), HookProc, &pane));
  ASSERT_TRUE(SubclassWindow(second.get(), HookProc, &pane));
  EXPECT_EQ(GetPropW(first.get(), L"OldWndProc"), reinterpret_cast<HANDLE>(OriginalProc));
  EXPECT_EQ(GetPropW(second.get(), L"OldWndProc"), reinterpret_cast<HANDLE>(DefWindowProcW));

  ASSERT_TRUE(UnsubclassWindow(first.get()));
  EXPECT_EQ(SendMessageW(second.get(), WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(GetSubclassOwner(second.get()), owner);
  EXPECT_EQ(SendMessageW(first.get(), WM_USER, 0, 0), 7);
  EXPECT_EQ(pane.seen, (std::vector<UINT>{WM_USER + 1}));
  EXPECT_TRUE(UnsubclassWindow(second.get()));
}

TEST_F(SubclassRegistryTest, HookNeverReachesAnOwnerThatIsGone) {
  UniqueHwnd window = test::MakeHiddenWindow(OriginalProc);
  auto pane = std::make_shared<Pane>();
  ASSERT_TRUE(SubclassWindow(window.get(), HookProc, pane.get()));
  {
    // A reference taken by a hook keeps the owner alive while it is used.
    auto held = GetSubclassOwnerAs<Pane>(window.get());
    pane.reset();
    ASSERT_TRUE(held);
    held->seen.push_back(0);
  }
  // Its address is still on the window, but the owner is gone.
  EXPECT_NE(GetPropW(window.get(), L"ObjectPtr"), nullptr);
  EXPECT_FALSE(GetSubclassOwner(window.get()));
  EXPECT_EQ(SendMessageW(window.get(), WM_USER, 0, 0), 7);
  EXPECT_TRUE(UnsubclassWindow(window.get()));

  // An owner that no shared_ptr holds is never handed out.
  Pane unshared;
  ASSERT_TRUE(SubclassWindow(window.get(), HookProc, &unshared));
  EXPECT_FALSE(GetSubclassOwner(window.get()));
  EXPECT_TRUE(UnsubclassWindow(window.get()));
}

// An owner that ends its hooked window when it is destroyed, as a pane does,
// and a hook that holds it across a nested message loop in which its creator
// lets it go, as a pane's hook does when the program closes under it.
struct EndingPane : SubclassOwner {
  ~EndingPane() override {
    ++destroyed;
    window.reset();
  }
  UniqueHwnd window;
  std::vector<UINT> seen;
  static inline int destroyed = 0;
};
std::shared_ptr<SubclassOwner> g_creatorsReference;
bool g_ownerFoundAtDestroy = false;

constexpr UINT kHoldAcrossLoop = WM_APP + 1, kLetGo = WM_APP + 2;

LRESULT CALLBACK EndingHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    g_ownerFoundAtDestroy = GetSubclassOwner(hwnd) != nullptr;
    return PassOnDestroyAndUnsubclass(hwnd, message, wParam, lParam);
  }
  if (message == kLetGo) {
    g_creatorsReference.reset();
    return 0;
  }
  if (message == kHoldAcrossLoop) {
    auto pane = GetSubclassOwnerAs<EndingPane>(hwnd);
    if (!pane) return 0;
    PostMessageW(hwnd, kLetGo, 0, 0);
    test::PumpUntil([] { return g_creatorsReference == nullptr; });
    pane->seen.push_back(message);  // Still the pane's memory.
    return static_cast<LRESULT>(pane->seen.size());
    // The pane ends here, when the hook lets go of it: its window goes with
    // it, inside this very hook.
  }
  return CallPreviousWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(SubclassRegistryTest, OwnerLetGoInANestedLoopLivesUntilTheHookIsDoneAndEndsOnce) {
  EndingPane::destroyed = 0;
  g_ownerFoundAtDestroy = true;
  // Made the way the main window makes its panes: a unique_ptr from a
  // factory, handed to a shared_ptr.
  auto made = std::make_unique<EndingPane>();
  made->window = test::MakeHiddenWindow(OriginalProc);
  const HWND hwnd = made->window.get();
  ASSERT_TRUE(SubclassWindow(hwnd, EndingHookProc, made.get()));
  g_creatorsReference = std::move(made);

  EXPECT_EQ(SendMessageW(hwnd, kHoldAcrossLoop, 0, 0), 1);
  EXPECT_EQ(g_creatorsReference, nullptr);
  EXPECT_EQ(EndingPane::destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  // The window's WM_DESTROY came from the owner's own teardown; by then the
  // owner could no longer be found.
  EXPECT_FALSE(g_ownerFoundAtDestroy);
  ASSERT_EQ(g_original.size(), 2u);
  EXPECT_EQ(g_original[0].message, static_cast<UINT>(WM_DESTROY));
}

}  // namespace
}  // namespace drafthold
