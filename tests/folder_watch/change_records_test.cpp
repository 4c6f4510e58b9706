// The change records a watch reads (outside data: a file server sends them),
// the names that matter to the thumbnail list, and the set that gathers them.
#include "folder_watch/change_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace drafthold {
namespace {

using Bytes = std::vector<unsigned char>;

void PutLe32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// One record as the system writes it; `nameBytes` and `next` default to the
// true length and to "last".
Bytes Record(std::u16string_view name, std::uint32_t next = 0, std::optional<std::uint32_t> nameBytes = {}) {
  Bytes bytes;
  PutLe32(bytes, next);
  PutLe32(bytes, 1);
  PutLe32(bytes, nameBytes.value_or(static_cast<std::uint32_t>(name.size() * 2)));
  for (const char16_t c : name) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  return bytes;
}

// Records one after another, each starting on a 4-byte boundary as the
// system lays them out.
Bytes Chain(const std::vector<std::u16string>& names) {
  Bytes bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t size = kChangeRecordHeaderBytes + names[i].size() * 2;
    const std::size_t padded = (size + 3) / 4 * 4;
    Bytes record = Record(names[i], i + 1 < names.size() ? static_cast<std::uint32_t>(padded) : 0);
    record.resize(padded);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

Bytes Join(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct ParseCase {
  const char* what;
  Bytes bytes;
  std::vector<std::wstring> names;
  bool damaged;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.what; }

class ParseChangeRecordsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseChangeRecordsTest, GivesTheNamesThatFitTheBytes) {
  const ParseCase& c = GetParam();
  const ChangeRecordNames parsed = ParseChangeRecords(c.bytes);
  EXPECT_EQ(parsed.names, c.names);
  EXPECT_EQ(parsed.damaged, c.damaged);
}

// The record of a.dwg (22 bytes) saying that the next starts at `next`,
// followed by the record of b.dwg.
Bytes FirstOfTwo(std::uint32_t next) { return Join(Record(u"a.dwg", next), Record(u"b.dwg")); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseChangeRecordsTest,
    testing::Values(
        ParseCase{"one record", Record(u"plan.dwg"), {L"plan.dwg"}, false},
        ParseCase{"a rename and an addition",
                  Chain({u"old.dwg", u"new name.dwg", u"x.dwl2"}),
                  {L"old.dwg", L"new name.dwg", L"x.dwl2"},
                  false},
        ParseCase{"units outside ASCII, a surrogate pair among them",
                  Record(u"\u00fcber\U0001F600.dwg"),
                  {std::wstring{L'\u00fc', L'b', L'e', L'r', static_cast<wchar_t>(0xD83D),
                                static_cast<wchar_t>(0xDE00), L'.', L'd', L'w', L'g'}},
                  false},
        ParseCase{"names that are no file of the folder are passed over",
                  Chain({u"sub\\a.dwg", u"", u"b/c.dwg", std::u16string(u"d\0.dwg", 6), u"e.dwg"}),
                  {L"e.dwg"},
                  false},
        ParseCase{"bytes after the last record", Join(Record(u"a.dwg"), Bytes(7, 0xEE)), {L"a.dwg"}, false},
        ParseCase{"nothing", {}, {}, false},
        ParseCase{"a header cut short", Bytes(kChangeRecordHeaderBytes - 1, 0), {}, true},
        ParseCase{"a name longer than the bytes", Record(u"a.dwg", 0, 12), {}, true},
        ParseCase{"a name length that wraps", Record(u"a.dwg", 0, 0xFFFFFFFE), {}, true},
        ParseCase{"an odd name length", Record(u"a.dwg", 0, 9), {}, true},
        ParseCase{
            "the next record inside this one", FirstOfTwo(kChangeRecordHeaderBytes + 9), {L"a.dwg"}, true},
        ParseCase{"the next record at this one", FirstOfTwo(4), {L"a.dwg"}, true},
        ParseCase{"the next record past the end", FirstOfTwo(200), {L"a.dwg"}, true},
        ParseCase{
            "the next record where the bytes end", Join(Record(u"a.dwg", 22), Bytes{}), {L"a.dwg"}, true},
        ParseCase{"the next record without room for its header",
                  Join(Record(u"a.dwg", 22), Bytes(11, 0)),
                  {L"a.dwg"},
                  true},
        // The name's units read as a record of "z", should a parser follow
        // an offset into it.
        ParseCase{"a record hidden inside the name of another",
                  Record(std::u16string(u"\0\0\x01\0\x02\0z", 7), kChangeRecordHeaderBytes),
                  {},
                  true},
        ParseCase{"a next offset that wraps", FirstOfTwo(0xFFFFFFF0), {L"a.dwg"}, true},
        ParseCase{"unaligned records are read as they are", FirstOfTwo(22), {L"a.dwg", L"b.dwg"}, false}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(WatchedKindOfTest, KeepsDrawingsAndLockFilesInAnyCase) {
  const struct {
    const wchar_t* name;
    std::optional<WatchedKind> kind;
  } cases[] = {
      {L"plan.dwg", WatchedKind::kDrawing},
      {L"PLAN.DWG", WatchedKind::kDrawing},
      {L"plan.Bak", WatchedKind::kDrawing},
      {L"plan_1_1_0042.ac$", WatchedKind::kDrawing},
      {L"PLAN.AC$", WatchedKind::kDrawing},
      {L"plan.dwl", WatchedKind::kLockFile},
      {L"plan.DWL2", WatchedKind::kLockFile},
      {L"plan.dwl.bak", WatchedKind::kDrawing},
      // The scan's rule looks at the last three characters only, so the
      // watch does too: the list shows "mydwg" as a drawing.
      {L"mydwg", WatchedKind::kDrawing},
      {L"notes.txt", std::nullopt},
      {L"plan.dwg.tmp", std::nullopt},
      {L"plan.dwl3", std::nullopt},
      {L"plan.dwt", std::nullopt},
      {L"plan.sv$", std::nullopt},
      {L"dw", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WatchedKindOf(c.name), c.kind) << testing::PrintToString(c.name);
}

TEST(NameSetTest, KeepsEachNameOnceInTheOrderFirstAdded) {
  NameSet set;
  EXPECT_TRUE(set.Add(L"b.dwg"));
  EXPECT_TRUE(set.Add(L"a.dwg"));
  EXPECT_FALSE(set.Add(L"b.dwg"));
  EXPECT_TRUE(set.Add(L"A.dwg"));  // another spelling is another name
  EXPECT_TRUE(set.Remove(L"a.dwg"));
  EXPECT_FALSE(set.Remove(L"a.dwg"));
  EXPECT_FALSE(set.Contains(L"a.dwg"));
  EXPECT_TRUE(set.Add(L"a.dwg"));  // back, at the end
  EXPECT_THAT(set.Take(), testing::ElementsAre(L"b.dwg", L"A.dwg", L"a.dwg"));
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(set.Add(L"b.dwg"));  // taken names may come again
}

}  // namespace
}  // namespace drafthold
