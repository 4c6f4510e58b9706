/*
 * Tests how paths given on the command line become what each of the three views opens.
 * AbsolutePath makes one argument absolute against a current folder, and ReadStartPaths keeps the
 * first three and leaves out the rest. KindOf classifies a path, and NearestExisting climbs to a
 * parent that exists. PlanViewStart weighs a given path against the remembered one, and
 * StartProblemText words the problems for the user. The file system is answered by lambdas over
 * fixed sets, so no case touches the disk.
 */
#include "settings/start_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace drafthold::settings {
namespace {

TEST(AbsolutePath, EveryFormTheCommandLineGives) {
  struct Case {
    const wchar_t* given;
    const wchar_t* current;
    const wchar_t* absolute;
  };
  // Forward slashes become backslashes and quotes are dropped wherever they stand. . and .. are
  // resolved without climbing above the root, and a trailing backslash goes except on a drive
  // root.
  const Case cases[] = {
      {L"C:\\Projects\\Bridge", L"D:\\work", L"C:\\Projects\\Bridge"},
      {L"c:/Projects/Bridge/", L"D:\\work", L"c:\\Projects\\Bridge"},
      {L"C:\\", L"D:\\work", L"C:\\"},
      {L"C:\\My Folder\"", L"D:\\work", L"C:\\My Folder"},  // "C:\My Folder\" as CommandLineToArgvW splits it
      {L"C:\"", L"C:\\work", L"C:\\"},                      // a drive as the verb on drives gives it, "C:\"
      {L"\"p3", L"D:\\work", L"D:\\work\\p3"},              // a stray quote the caller escaped
      {L"C:\\\"Job\" 12", L"D:\\work", L"C:\\Job 12"},
      {L"plans", L"D:\\work", L"D:\\work\\plans"},
      {L".\\plans\\..\\sheets\\.\\a.dwg", L"D:\\work\\", L"D:\\work\\sheets\\a.dwg"},
      {L"..\\..\\..\\up", L"D:\\work", L"D:\\up"},  // never above the root
      {L"..", L"\\\\server\\share\\jobs", L"\\\\server\\share"},
      {L"..\\..", L"\\\\server\\share\\jobs", L"\\\\server\\share"},
      {L"\\root.dwg", L"D:\\work", L"D:\\root.dwg"},
      {L"\\x", L"\\\\server\\share\\jobs", L"\\\\server\\share\\x"},
      {L"D:plans", L"d:\\work", L"d:\\work\\plans"},  // that drive's current folder
      {L"E:plans", L"D:\\work", L"E:\\plans"},
      {L"\\\\server\\share\\Job 12\\", L"D:\\work", L"\\\\server\\share\\Job 12"},
      {L"\\\\?\\C:\\very\\long\\path", L"D:\\work", L"C:\\very\\long\\path"},
      {L"\\\\?\\UNC\\server\\share\\x.dwg", L"D:\\work", L"\\\\server\\share\\x.dwg"},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"D:\\work", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
      {L"", L"D:\\work", L""},
      {L"\"", L"D:\\work", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.given)));
    EXPECT_EQ(AbsolutePath(c.given, c.current), c.absolute);
  }
}

TEST(ReadStartPaths, ThreeOpenTheRestAreLeftOut) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::vector<std::wstring> paths, leftOut;
  };
  // Arguments are taken in order. An empty one is skipped and not counted, the first three others
  // are made absolute against C:\w, and the rest are kept as typed, ..\e included.
  const Case cases[] = {
      {{}, {}, {}},
      {{L"a"}, {L"C:\\w\\a"}, {}},
      {{L"a", L"", L"b.dwg", L"C:\\c"},
       {L"C:\\w\\a", L"C:\\w\\b.dwg", L"C:\\c"},
       {}},  // an empty one counts not
      {{L"a", L"b", L"c", L"d", L"..\\e"}, {L"C:\\w\\a", L"C:\\w\\b", L"C:\\w\\c"}, {L"d", L"..\\e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    const StartPaths start = ReadStartPaths(c.arguments, L"C:\\w");
    EXPECT_EQ(start.paths, c.paths);
    EXPECT_EQ(start.leftOut, c.leftOut);
  }
}

TEST(KindOf, FoldersDrawingsOtherFilesAndMissingOnes) {
  struct Case {
    const wchar_t* path;
    std::optional<bool> isFolder;
    PathKind kind;
  };
  // The extension of the last component decides, compared without case: .dwg, .bak and .ac$ make a
  // drawing. A folder wins over its name, and nullopt from the check means missing whatever the
  // name.
  const Case cases[] = {
      {L"C:\\p\\plan.dwg", false, PathKind::kDrawing},
      {L"C:\\p\\PLAN.Bak", false, PathKind::kDrawing},
      {L"C:\\p\\plan.ac$", false, PathKind::kDrawing},
      {L"C:\\p\\plan.dwg", true, PathKind::kFolder},  // a folder named like a drawing
      {L"C:\\p\\plan.dwg", std::nullopt, PathKind::kMissing},
      {L"C:\\p\\plan.dxf", false, PathKind::kOtherFile},
      {L"C:\\p\\mydwg", false, PathKind::kOtherFile},
      {L"C:\\p.dwg\\readme", false, PathKind::kOtherFile},
      {L"C:\\p", true, PathKind::kFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(KindOf(c.path, c.isFolder), c.kind);
  }
}

TEST(NearestExisting, ClimbsToTheFirstFolderThatExists) {
  // Only these paths exist; each case climbs one parent at a time until it reaches one of them.
  const std::set<std::wstring> existing = {L"C:\\", L"C:\\jobs", L"\\\\server\\share",
                                           L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"};
  const auto exists = [&](const std::wstring& path) { return existing.count(path) > 0; };
  struct Case {
    const wchar_t* path;
    const wchar_t* nearest;
  };
  // When even the root is absent, as with another drive or another server, the answer is empty. A
  // share's root is \\server\share, and a ::{...} path climbs back to its first part.
  const Case cases[] = {
      {L"C:\\jobs", L"C:\\jobs"},
      {L"C:\\jobs\\gone\\deeper", L"C:\\jobs"},
      {L"C:\\gone", L"C:\\"},
      {L"D:\\gone\\too", L""},
      {L"\\\\server\\share\\gone\\x", L"\\\\server\\share"},
      {L"\\\\other\\share\\x", L""},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{gone}", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(NearestExisting(c.path, exists), c.nearest);
  }
}

}  // namespace
}  // namespace drafthold::settings

namespace drafthold::settings {
namespace {

TEST(PlanViewStart, TheCommandLineOverWhatWasRemembered) {
  const std::set<std::wstring> folders = {L"C:\\", L"C:\\jobs", L"C:\\jobs\\a", L"C:\\jobs\\b"};
  const std::set<std::wstring> files = {L"C:\\jobs\\a\\plan.dwg", L"C:\\jobs\\a\\notes.txt"};
  // Returns true for a folder, false for a file and nullopt for anything absent.
  const FolderCheck isFolder = [&](const std::wstring& path) -> std::optional<bool> {
    if (folders.count(path)) return true;
    if (files.count(path)) return false;
    return std::nullopt;
  };
  struct Case {
    const wchar_t *given, *remembered;
    ViewStart start;
  };
  // A given folder wins over the remembered one, and a given drawing opens its folder with the
  // drawing in it. A given path that is missing, or is some other file, leaves the folder as
  // remembered and records the path's kind.
  const Case cases[] = {
      {L"", L"", {}},
      {L"", L"C:\\jobs\\b", {L"C:\\jobs\\b"}},
      {L"C:\\jobs\\a", L"C:\\jobs\\b", {L"C:\\jobs\\a"}},
      {L"C:\\jobs\\a\\plan.dwg",
       L"C:\\jobs\\b",
       {L"C:\\jobs\\a", L"C:\\jobs\\a\\plan.dwg", L"", PathKind::kDrawing}},
      // What the command line cannot open leaves the view where it was.
      {L"C:\\gone", L"C:\\jobs\\b", {L"C:\\jobs\\b", L"", L"", PathKind::kMissing}},
      {L"C:\\jobs\\a\\notes.txt", L"", {L"", L"", L"", PathKind::kOtherFile}},
      // A remembered folder that went opens its nearest parent, and says so.
      {L"",
       L"C:\\jobs\\gone\\deeper",
       {L"C:\\jobs", L"", L"Folder not found: C:\\jobs\\gone\\deeper \u2014 showing C:\\jobs."}},
      // One whose root does not answer either (a server that is away, a
      // drive that is not there) is waited for, not given up.
      {L"", L"D:\\gone", {L"", L"", L"Waiting for D:\\gone to answer\u2026", PathKind::kFolder, L"D:\\gone"}},
      {L"",
       L"\\\\server\\share\\x",
       {L"", L"", L"Waiting for \\\\server\\share\\x to answer\u2026", PathKind::kFolder,
        L"\\\\server\\share\\x"}},
      {L"",
       L"::{00000000-0000-0000-0000-000000000000}",
       {L"", L"", L"Folder not found: ::{00000000-0000-0000-0000-000000000000} \u2014 showing the desktop."}},
      // A remembered file is no folder.
      {L"",
       L"C:\\jobs\\a\\plan.dwg",
       {L"C:\\jobs\\a", L"", L"Folder not found: C:\\jobs\\a\\plan.dwg \u2014 showing C:\\jobs\\a."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.given)) + " / " +
                 testing::PrintToString(std::wstring(c.remembered)));
    // When the remembered folder is gone, the notice names it and the nearest parent that exists.
    // When not even its root answers, the folder stays empty and waitingFor holds the path. An
    // absent ::{...} path falls back to the desktop with an empty folder.
    const ViewStart start = PlanViewStart(c.given, c.remembered, isFolder);
    EXPECT_EQ(start.folder, c.start.folder);
    EXPECT_EQ(start.drawing, c.start.drawing);
    EXPECT_EQ(start.notice, c.start.notice);
    EXPECT_EQ(start.givenKind, c.start.givenKind);
    EXPECT_EQ(start.waitingFor, c.start.waitingFor);
  }
}

TEST(StartProblemText, NamesEachKindOfProblem) {
  // With no problems the text is empty.
  EXPECT_EQ(StartProblemText({}, {}, {}), L"");
  // Each kind of problem gets its own sentence, with paths joined by commas, in this order: not
  // found, wrong kind, left out.
  EXPECT_EQ(StartProblemText({L"C:\\a", L"C:\\b"}, {L"C:\\n.txt"}, {L"d"}),
            L"Not found: C:\\a, C:\\b. Neither a folder nor a drawing: C:\\n.txt. "
            L"Only three paths open, one per view; left out: d.");
}

}  // namespace
}  // namespace drafthold::settings
