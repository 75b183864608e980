/*
 * Checks that a path is cut only at real separators, with tables written in UTF-8, converted by sj
 * for the call and back by u8 for the comparison.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace {

TEST(Paths, DirectoryPart) {
    struct Row {
        const char* path;
        const char* dir;
    };
    const Row rows[] = {
        {"A:\\CHAT\\CHAT.EXE", "A:\\CHAT\\"},
        {"A:FILE", "A:"},
        {"FILE.TXT", ""},
        {"", ""},
        {"C:\\表", "C:\\"},  // the second byte of 表 is no "\"
        {"C:\\表\\", "C:\\表\\"},
    };
    for (const Row& r : rows) EXPECT_EQ(u8(path_directory(sj(r.path))), r.dir) << r.path;
}

TEST(Paths, ParentStepsResolved) {
    struct Row {
        const char* path;
        const char* resolved;
    };
    // Each ".." removes the nearest directory left before it: in the third row the first takes C,
    // the second B, leaving A:\D\.
    const Row rows[] = {
        {"A:\\CHAT\\SUB\\..\\X\\", "A:\\CHAT\\X\\"},
        {"C:\\PLAIN\\", "C:\\PLAIN\\"},
        {"A:\\B\\C\\..\\..\\D\\", "A:\\D\\"},
        {"A:\\表\\..\\X\\", "A:\\X\\"},
        {"A:\\CHAT\\..", "A:\\CHAT\\.."},  // no step without the closing "\"
    };
    for (const Row& r : rows) EXPECT_EQ(u8(resolve_parent_steps(sj(r.path))), r.resolved) << r.path;
}

}  // namespace
