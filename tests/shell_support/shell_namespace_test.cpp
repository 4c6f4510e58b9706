/*
 * Tests the shell namespace helpers. It covers sizing and walking item id lists built byte by
 * byte, the owning PidlValue, and the shared shell allocator. It also covers finding a child by
 * name and reading display names, first against a real file-system folder under Wine and then
 * against a fake IShellFolder. The fake folder records the flags it was enumerated with, and it
 * answers display names in a chosen STRRET form. Its FakeEnum counts every item id it hands out,
 * which shows where FindChildPidl stops. MakeList and MakeNamedItem build the raw bytes, and
 * AsList or a reinterpret_cast presents them to the code under test.
 */
#include "shell_support/shell_namespace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace drafthold {
namespace {

// An item id list laid out byte by byte: one item id per count, each filled
// with its own count's worth of bytes, then the terminator.
std::vector<BYTE> MakeList(std::initializer_list<std::uint16_t> counts) {
  std::vector<BYTE> bytes;
  for (std::uint16_t count : counts) {
    const size_t at = bytes.size();
    // Each item takes count bytes in all, its own two-byte count included. For example, {20, 14}
    // fills bytes 0..19 and 20..33, and the terminator follows at 34..35, making 36 bytes.
    bytes.resize(at + count, 0xAB);
    // The count is written in the machine's own byte order, over the first two filler bytes of the
    // item.
    std::memcpy(&bytes[at], &count, sizeof count);
  }
  // Two zero bytes form the zero-count terminator that ends every list.
  bytes.resize(bytes.size() + 2, 0);
  return bytes;
}

// The pointer aims into the vector, so the vector must outlive it.
const ITEMIDLIST* AsList(const std::vector<BYTE>& bytes, size_t offset = 0) {
  return reinterpret_cast<const ITEMIDLIST*>(bytes.data() + offset);
}

TEST(ItemIdLists, SizesCountEveryItemAndTheTerminator) {
  // Sizes are signed 16-bit. {32765} gives 32765 + 2 = 32767, the largest that fits, while {32766}
  // gives 32768, one past it, and so gives 0.
  struct Case {
    std::initializer_list<std::uint16_t> counts;
    std::int16_t size;
  } const cases[] = {
      {{}, 2},
      {{20, 14}, 36},
      {{3}, 5},
      {{16000, 16000}, 32002},
      {{32765}, 32767},
      // Totals past a signed 16-bit number are an error, like a null list.
      {{32766}, 0},
      {{20000, 20000}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> list = MakeList(c.counts);
    EXPECT_EQ(GetPidlSize(AsList(list)), c.size) << list.size();
  }
  // Null input gives 0 or null instead of a read.
  EXPECT_EQ(GetPidlSize(nullptr), 0);
  EXPECT_EQ(GetItemIdSize(nullptr), 0);
  EXPECT_EQ(GetNextItemId(nullptr), nullptr);
}

TEST(ItemIdLists, ACountOf0x8000OrMoreReadsNegativeAndGivesNoSize) {
  std::vector<BYTE> list = MakeList({4});
  // As a signed 16-bit number 0x9000 is negative, so the item's size comes back negative and the
  // whole list gets no size.
  const std::uint16_t huge = 0x9000;
  std::memcpy(list.data(), &huge, sizeof huge);
  EXPECT_EQ(GetItemIdSize(AsList(list)), static_cast<std::int16_t>(0x9000));
  EXPECT_EQ(GetPidlSize(AsList(list)), 0);
}

TEST(ItemIdLists, NextItemOfTheLastItemIsTheTerminator) {
  const std::vector<BYTE> list = MakeList({20, 14});
  EXPECT_EQ(GetItemIdSize(AsList(list)), 20);
  const ITEMIDLIST* second = GetNextItemId(AsList(list));
  // The second item starts 20 bytes in, and the terminator starts at 20 + 14 = 34.
  EXPECT_EQ(second, AsList(list, 20));
  const ITEMIDLIST* terminator = GetNextItemId(second);
  EXPECT_EQ(terminator, AsList(list, 34));
  EXPECT_EQ(GetItemIdSize(terminator), 0);
  // Stepping past the terminator gives null, which is what ends a walk.
  EXPECT_EQ(GetNextItemId(terminator), nullptr);
}

TEST(PidlValue, ACloneIsAListOfItsOwnAndAMoveLeavesNothingBehind) {
  const std::vector<BYTE> bytes = MakeList({20, 14});
  PidlValue original = PidlValue::CloneOf(AsList(bytes));
  ASSERT_TRUE(original);
  const ITEMIDLIST* held = original.get();
  // CloneOf copies into a block of its own instead of keeping the pointer it was given.
  EXPECT_NE(held, AsList(bytes));

  PidlValue clone = original.Clone();
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.get(), held);
  // 36 = 20 + 14 + the two-byte terminator, and the clone matches the source byte for byte.
  ASSERT_EQ(GetPidlSize(clone.get()), 36);
  EXPECT_EQ(std::memcmp(clone.get(), bytes.data(), bytes.size()), 0);

  PidlValue moved = std::move(original);
  // A move hands over the same block without copying it.
  EXPECT_EQ(moved.get(), held);
  EXPECT_FALSE(original);  // what a move leaves behind is the point here
  clone.reset();
  EXPECT_FALSE(clone);
  // Cloning nothing, whether from a null pointer or from an empty value, gives an empty PidlValue.
  EXPECT_FALSE(PidlValue::CloneOf(nullptr));
  EXPECT_FALSE(PidlValue().Clone());
}

TEST(ShellMalloc, IsObtainedOnceAndKept) {
  ComPtr<IMalloc> first = GetShellMalloc();
  ComPtr<IMalloc> second = GetShellMalloc();
  ASSERT_NE(first, nullptr);
  // Both calls give the same IMalloc, so the allocator is obtained once and reused.
  EXPECT_EQ(first.Get(), second.Get());
  void* block = first->Alloc(16);
  ASSERT_NE(block, nullptr);
  first->Free(block);
}

// --- A real file-system folder under Wine ---------------------------------

ComPtr<IShellFolder> BindToFolder(const std::wstring& path) {
  // Parses the path into a pidl relative to the desktop and binds to it. Any failing step returns
  // an empty pointer, which SetUp asserts against.
  ComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) return {};
  LPITEMIDLIST raw = nullptr;
  // ParseDisplayName takes a non-const string, hence the const_cast.
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(path.c_str()), nullptr, &raw,
                                       nullptr)))
    return {};
  // The parsed pidl is freed when the function returns, after BindToObject has used it.
  UniquePidl pidl(raw);
  ComPtr<IShellFolder> folder;
  if (FAILED(desktop->BindToObject(pidl.get(), nullptr, IID_PPV_ARGS(&folder)))) return {};
  return folder;
}

class RealFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile(L"Plan.dwg", "AC1015");
    dir.WriteFile(L"notes.txt", "x");
    // WriteFile returns the new file's path, which is used at once to hide Secret.dwg, so lookups
    // must also reach hidden items.
    SetFileAttributesW(dir.WriteFile(L"Secret.dwg", "AC1018").c_str(), FILE_ATTRIBUTE_HIDDEN);
    dir.MakeDir(L"Sub");
    // Binding comes after the files and folder exist.
    folder = BindToFolder(dir.path());
    ASSERT_NE(folder, nullptr);
  }
  test::TempDir dir;
  ComPtr<IShellFolder> folder;
};

TEST_F(RealFolderTest, FindsFilesFoldersAndHiddenItemsByTheirExactName) {
  for (const wchar_t* name : {L"Plan.dwg", L"Sub", L"Secret.dwg", L"notes.txt"}) {
    UniquePidl child = FindChildPidl(nullptr, folder.Get(), name);
    ASSERT_TRUE(child) << name;
    // The in-folder display name equals the name looked up, so the pidl found is that item and not
    // just any item.
    EXPECT_EQ(GetItemDisplayName(folder.Get(), child.get(), SHGDN_INFOLDER), name);
  }
  UniquePidl sub = FindChildPidl(nullptr, folder.Get(), L"Sub");
  // GetAttributesOf reports only the bits asked for on input, so SFGAO_FOLDER is set before the
  // call.
  SFGAOF attributes = SFGAO_FOLDER;
  PCUITEMID_CHILD items[] = {sub.get()};
  ASSERT_EQ(folder->GetAttributesOf(1, items, &attributes), S_OK);
  EXPECT_NE(attributes & SFGAO_FOLDER, 0u);
}

TEST_F(RealFolderTest, LetterCaseMattersAndMissingNamesGiveNothing) {
  // Matching is exact. Other letter case, an unknown name, an empty name and a null folder all
  // give an empty UniquePidl.
  EXPECT_FALSE(FindChildPidl(nullptr, folder.Get(), L"plan.dwg"));
  EXPECT_FALSE(FindChildPidl(nullptr, folder.Get(), L"PLAN.DWG"));
  EXPECT_FALSE(FindChildPidl(nullptr, folder.Get(), L"missing.dwg"));
  EXPECT_FALSE(FindChildPidl(nullptr, folder.Get(), L""));
  EXPECT_FALSE(FindChildPidl(nullptr, nullptr, L"Plan.dwg"));
}

TEST_F(RealFolderTest, NamesOutsideTheAnsiCodePageAreFoundAndReadWhole) {
  // The name mixes two scripts that no single ANSI code page holds together. It must come back
  // unchanged from both the lookup and the display name.
  const std::wstring name = L"\u56FE\u7EB8 \u05E9\u05E8\u05D8\u05D5\u05D8.dwg";
  dir.WriteFile(name, "AC1015");
  UniquePidl child = FindChildPidl(nullptr, folder.Get(), name);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetItemDisplayName(folder.Get(), child.get(), SHGDN_INFOLDER), name);
}

// --- A folder of our own, for what a real folder does not deliver -----------

// Item ids of the fake folder: the count, then an ANSI name with its NUL.
std::vector<BYTE> MakeNamedItem(const std::string& name) {
  // The count covers itself (2), the name and its NUL, so "twin" gives 2 + 4 + 1 = 7.
  const auto count = static_cast<std::uint16_t>(2 + name.size() + 1);
  // The two extra zero bytes after the item are its terminator, so each buffer is a one-item list.
  std::vector<BYTE> bytes(count + 2, 0);
  std::memcpy(bytes.data(), &count, sizeof count);
  std::memcpy(bytes.data() + 2, name.c_str(), name.size() + 1);
  return bytes;
}

// Hands out a copy of one buffer per Next call and counts each copy in handedOut. It deletes
// itself when its last reference is released.
class FakeEnum final : public IEnumIDList {
 public:
  explicit FakeEnum(std::vector<std::vector<BYTE>> items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IEnumIDList) {
      *out = static_cast<IEnumIDList*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The requested count is ignored: each call gives at most one item, and S_FALSE once the list is
  // used up.
  HRESULT STDMETHODCALLTYPE Next(ULONG, LPITEMIDLIST* item, ULONG* fetched) override {
    if (next_ >= items_.size()) return S_FALSE;
    const std::vector<BYTE>& bytes = items_[next_++];
    *item = static_cast<LPITEMIDLIST>(CoTaskMemAlloc(bytes.size()));
    std::memcpy(*item, bytes.data(), bytes.size());
    ++handedOut;
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumIDList**) override { return E_NOTIMPL; }
  // This is static and reset by each test, since the enumerator is created inside EnumObjects
  // where a test cannot reach it.
  inline static int handedOut = 0;

 private:
  // It starts at 1 for the reference handed back from EnumObjects, so that caller's Release ends
  // the object.
  ULONG refs_ = 1;
  size_t next_ = 0;
  std::vector<std::vector<BYTE>> items_;
};

// Answers display names in the STRRET form it is told to, and enumerates the
// names it was given.
class FakeFolder final : public IShellFolder {
 public:
  // Forms other than the three handled leave only uType set, which GetItemDisplayName reads as an
  // empty name.
  UINT strretType = STRRET_OFFSET;
  // Any value but S_OK is returned from EnumObjects with no enumerator made.
  HRESULT enumResult = S_OK;
  std::vector<std::string> names;
  std::wstring wideName;  // For STRRET_WSTR.

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IShellFolder) {
      *out = static_cast<IShellFolder*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the fake lives on the test's stack and is never deleted through
  // Release.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST*,
                                             ULONG*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF flags, IEnumIDList** out) override {
    lastFlags = flags;
    *out = nullptr;
    // The output is cleared first, so a non-S_OK result hands back no enumerator, and that
    // includes the success code S_FALSE.
    if (enumResult != S_OK) return enumResult;
    std::vector<std::vector<BYTE>> items;
    for (const std::string& name : names) items.push_back(MakeNamedItem(name));
    *out = new FakeEnum(std::move(items));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF, STRRET* name) override {
    name->uType = strretType;
    switch (strretType) {
      case STRRET_OFFSET:
        // Offset 2 points past the two-byte count to the name that MakeNamedItem stored.
        name->uOffset = 2;  // The name sits right after the count.
        return S_OK;
      case STRRET_CSTR:
        std::memset(name->cStr, 0, sizeof name->cStr);
        // lstrcpynA truncates to the buffer and always ends with a NUL, and the memset clears the
        // bytes after it.
        lstrcpynA(name->cStr, reinterpret_cast<const char*>(item) + 2, sizeof name->cStr);
        return S_OK;
      case STRRET_WSTR: {
        const size_t bytes = (wideName.size() + 1) * sizeof(wchar_t);
        // The name is allocated with CoTaskMemAlloc because the reader of a STRRET_WSTR owns
        // pOleStr.
        name->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(name->pOleStr, wideName.c_str(), bytes);
        return S_OK;
      }
      default:
        return S_OK;
    }
  }
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, LPITEMIDLIST*) override {
    return E_NOTIMPL;
  }
  SHCONTF lastFlags = 0;
};

TEST(DisplayNames, AreReadFromEveryStrretForm) {
  const std::vector<BYTE> item = MakeNamedItem("Drawings");
  const auto* child = reinterpret_cast<PCUITEMID_CHILD>(item.data());
  FakeFolder folder;

  folder.strretType = STRRET_OFFSET;  // From inside the item id; nothing to free.
  EXPECT_EQ(GetItemDisplayName(&folder, child, SHGDN_INFOLDER), L"Drawings");
  folder.strretType = STRRET_CSTR;
  EXPECT_EQ(GetItemDisplayName(&folder, child, SHGDN_INFOLDER), L"Drawings");
  folder.strretType = STRRET_WSTR;
  folder.wideName = L"\u56FE\u7EB8";  // Kept as it is, not squeezed through ANSI.
  EXPECT_EQ(GetItemDisplayName(&folder, child, SHGDN_INFOLDER), L"\u56FE\u7EB8");
  // 7 is none of the three handled forms, so the name reads as empty, and a null folder gives an
  // empty name too.
  folder.strretType = 7;
  EXPECT_EQ(GetItemDisplayName(&folder, child, SHGDN_INFOLDER), L"");
  EXPECT_EQ(GetItemDisplayName(nullptr, child, SHGDN_INFOLDER), L"");
}

TEST(FindChildPidl, EnumeratesEverythingAndTheFirstOfTwoEqualNamesWins) {
  FakeFolder folder;
  folder.names = {"a", "twin", "twin", "z"};
  FakeEnum::handedOut = 0;
  UniquePidl found = FindChildPidl(nullptr, &folder, L"twin");
  ASSERT_TRUE(found);
  EXPECT_EQ(folder.lastFlags, static_cast<SHCONTF>(0xE0));
  EXPECT_EQ(FakeEnum::handedOut, 2);  // Stopped at the first match.
  // The result is 9 bytes: the 7-byte item for "twin" plus the 2-byte terminator, a single-item
  // id.
  EXPECT_EQ(GetPidlSize(found.get()), static_cast<std::int16_t>(2 + 5 + 2));

  FakeEnum::handedOut = 0;
  // A name differing only in case matches none, so all four items are enumerated.
  EXPECT_FALSE(FindChildPidl(nullptr, &folder, L"Twin"));
  EXPECT_EQ(FakeEnum::handedOut, 4);
}

TEST(FindChildPidl, AnEnumerationThatDoesNotStartVisitsNothing) {
  FakeFolder folder;
  folder.names = {"twin"};
  // S_FALSE, though a success code, gives no enumerator just like E_FAIL, so no item is fetched.
  for (HRESULT result : {S_FALSE, E_FAIL}) {
    folder.enumResult = result;
    FakeEnum::handedOut = 0;
    EXPECT_FALSE(FindChildPidl(nullptr, &folder, L"twin"));
    EXPECT_EQ(FakeEnum::handedOut, 0);
  }
}

}  // namespace
}  // namespace drafthold
