#include "hosted/folder_tree/folder_tree.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace drafthold {
namespace {

TEST(Probe, Basics) {
  UniqueHwnd parent = test::MakeHiddenWindow();
  FolderTreeview tree;
  RECT rect = {0, 0, 300, 400};
  ASSERT_TRUE(tree.Create(parent.get(), rect));
  for (int id : {0, 1, 3, 4, 10, 17, 18, 5})
    printf("special %d: '%ls' parse='%ls'\n", id, tree.SpecialFolderText(id).c_str(),
           ShellParsingName(SpecialFolderPidl(id).get()).c_str());
  printf("version %f\n", tree.TreeShellVersion());
  for (FolderPtr f = tree.RootFolder()->Child(); f; f = f->NextSibling())
    printf("child '%ls' path '%ls' text '%ls'\n", f->DisplayName().c_str(), f->FullPath().c_str(),
           f->Text().c_str());
  printf("count %u\n", TreeView_GetCount(tree.TreeHwnd()));
  test::TempDir dir;
  dir.MakeDir(L"A");
  printf("select %d\n", tree.SetSelectedFolder(dir.path()));
  printf("selected '%ls'\n", tree.SelectedFolder()->Text().c_str());
  printf("count %u\n", TreeView_GetCount(tree.TreeHwnd()));
}

}  // namespace
}  // namespace drafthold
