#include "foundation/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, DirectoryPart) {
    EXPECT_EQ(path_directory("A:\\CHAT\\CHAT.EXE"), "A:\\CHAT\\");
    EXPECT_EQ(path_directory("A:FILE"), "A:");
    EXPECT_EQ(path_directory("FILE.TXT"), "");
}

TEST(Paths, ParentStepsResolved) {
    EXPECT_EQ(resolve_parent_steps("A:\\CHAT\\SUB\\..\\X\\"), "A:\\CHAT\\X\\");
    EXPECT_EQ(resolve_parent_steps("C:\\PLAIN\\"), "C:\\PLAIN\\");
}

}  // namespace
