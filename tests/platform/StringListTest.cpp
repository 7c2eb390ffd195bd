/*
 * Checks line lists. SetText splits on CRLF, LF or CR, and Text joins with LF plus a final LF.
 * Indexes out of range throw. OnChange fires once for each completed change; nested BeginUpdate
 * and EndUpdate hold notifications back until the outermost EndUpdate. A copy takes the lines but
 * not the handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/StringList.h"

namespace orrisel::data {
namespace {

TEST(StringListTest, TextSplitsAndJoinsLines) {
    TStringList list;
    list.SetText("select *\r\nfrom T\nwhere A = 1\rorder by A");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"select *", "from T", "where A = 1", "order by A"}));
    EXPECT_EQ(list.Text(), "select *\nfrom T\nwhere A = 1\norder by A\n");
    // A final newline adds no empty last line, but a blank line in the middle is kept.
    list.SetText("one\n\ntwo\n");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"one", "", "two"}));
    EXPECT_THROW(list[3], EStringListError);
    // With three lines, index 4 is out of range for Insert.
    EXPECT_THROW(list.Insert(4, "x"), EStringListError);
}

TEST(StringListTest, EachCompletedChangeNotifiesOnce) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TStringList&) { ++changes; };
    list.Add("a");
    list.Insert(0, "b");
    list.Put(1, "c");
    list.Delete(0);
    EXPECT_EQ(changes, 4);
    list.Clear();
    list.Clear();
    EXPECT_EQ(changes, 5) << "clearing an empty list changes nothing";
    list.BeginUpdate();
    list.Add("x");
    list.BeginUpdate();
    list.Add("y");
    list.EndUpdate();
    // The inner EndUpdate sends nothing; the outer one sends a single notification for both adds.
    EXPECT_EQ(changes, 5);
    list.EndUpdate();
    EXPECT_EQ(changes, 6);
    TStringList copy;
    copy = list;
    EXPECT_EQ(copy.Text(), "x\ny\n");
    EXPECT_FALSE(copy.OnChange) << "a copy takes the lines, not the handler";
}

}  // namespace
}  // namespace orrisel::data
