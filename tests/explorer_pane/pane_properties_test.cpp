/*
 * Checks the pane's property bag on its own. Read hands back the default it is given for a key
 * never written. Write stores a key only when its value differs from that default, and writing the
 * default removes the key. The conversion helpers turn booleans, numeric strings and numbers into
 * one another.
 */
#include "explorer_pane/pane_properties.h"

#include <gtest/gtest.h>

namespace drafthold {
namespace {

TEST(PropertyBag, ReadsDefaultsForMissingKeysAndWritesOnlyWhatDiffers) {
  PropertyBag bag;
  // An empty bag holds no keys, so each Read returns exactly the default passed in, whatever its
  // type.
  EXPECT_EQ(bag.Read(kViewKey, 0), PropertyValue(0));
  EXPECT_EQ(bag.Read(kSelectedFolderKey, std::wstring(L"Desktop")), PropertyValue(std::wstring(L"Desktop")));

  struct Case {
    const wchar_t* key;
    PropertyValue value, defaultValue;
    bool stored;
  };
  // Each case writes one value against one default; stored says whether the key must then be
  // present.
  const Case cases[] = {
      {kViewKey, 3, 0, true},
      {kContextMenuKey, true, true, false},
      {kContextMenuKey, false, true, true},
      // An 8-bit value against a 16-bit default: equal numbers are equal.
      {kSplitPercentKey, 35, 35, false},
      {kSplitPercentKey, 45, 35, true},
      {kSelectedFolderKey, std::wstring(L"Desktop"), std::wstring(L"Desktop"), false},
      {kSelectedFolderKey, std::wstring(L"C:\\work"), std::wstring(L"Desktop"), true},
  };
  for (const Case& c : cases) {
    PropertyBag written;
    written.Write(c.key, c.value, c.defaultValue);
    EXPECT_EQ(written.Contains(c.key), c.stored) << PropertyAsText(c.value);
    // Stored or not, reading back with the same default yields the written value, since an absent
    // key falls back to that default.
    EXPECT_EQ(written.Read(c.key, c.defaultValue), c.value);
  }

  // Writing the default again takes the key out.
  bag.Write(kViewKey, 3, 0);
  bag.Write(kViewKey, 0, 0);
  EXPECT_FALSE(bag.Contains(kViewKey));
}

TEST(PropertyBag, ValuesConvertAsTheContainerConvertsThem) {
  // True converts to -1, and a string converts only when it is wholly numeric: "4x" gives 0, not
  // 4.
  EXPECT_EQ(PropertyAsNumber(true), -1);
  EXPECT_EQ(PropertyAsNumber(std::wstring(L"45")), 45);
  EXPECT_EQ(PropertyAsNumber(std::wstring(L"4x")), 0);
  EXPECT_TRUE(PropertyAsBool(-1));
  EXPECT_FALSE(PropertyAsBool(std::wstring(L"0")));
  EXPECT_EQ(PropertyAsText(32768), L"32768");
}

}  // namespace
}  // namespace drafthold
