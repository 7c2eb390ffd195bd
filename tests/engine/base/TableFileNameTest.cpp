#include <gtest/gtest.h>

#include "engine/base/TableFileName.h"

namespace orrisel::engine {
namespace {

TEST(TableFileNameTest, ForceFileExtensionTrimsAndReplacesOrKeepsTheExtension) {
    struct TCase {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const TCase cases[] = {
        {"/d/MainDb", ".DAT", "/d/MainDb.DAT"},
        {"/d/MainDb.Dat", ".DAT", "/d/MainDb.Dat"},  // kept in its own letter case
        {"/d/MainDb.Dat", ".IDX", "/d/MainDb.IDX"},
        {"  /d/MainDb.dat  ", ".DAT", "/d/MainDb.dat"},
        {" /d/MainDb ", ".BLB", "/d/MainDb.BLB"},
        {"/d/Main.Db.Dat", ".IDX", "/d/Main.Db.IDX"},  // only the last dot
        {"/d.x/MainDb", ".DAT", "/d.x/MainDb.DAT"},    // a dot in a folder is no extension
        {"c:\\d.x\\MainDb", ".DAT", "c:\\d.x\\MainDb.DAT"},
        {"/d/MainDb.", ".DAT", "/d/MainDb.DAT"},
        {"/d/MainDb.DATA", ".DAT", "/d/MainDb.DAT"},
        {"/d/\xC7\xD1.dat", ".IDX", "/d/\xC7\xD1.IDX"},
        {"MainDb", ".DAT", "MainDb.DAT"},
        {"   ", ".DAT", ".DAT"},
        {"", ".DAT", ".DAT"},
    };
    for (const TCase& c : cases) EXPECT_EQ(ForceFileExtension(c.name, c.extension), c.expected) << '"' << c.name << '"';
}

}  // namespace
}  // namespace orrisel::engine
