/*
 * Plants files in the simulated DOS tree and reads or writes them through the line-based work
 * file. A test opens a file with one of the work_open calls or work_create, steps through it with
 * work_read_next_line and looks at work_file.line, which holds the current line until the next
 * read replaces it. Trailing characters are trimmed before lines are compared.
 */
#include "foundation/work_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "support/sim_fixture.h"

namespace {

class WorkFileTest : public SimTest {};

TEST_F(WorkFileTest, ReadsLinesIncludingALastLineWithoutLineEnd) {
    sim::write_file("C:\\HARUMO\\T.TXT", "one\r\ntwo\r\nthree");
    ASSERT_TRUE(work_open_existing("C:\\HARUMO\\T.TXT"));
    // The loop ends at the first false from work_read_next_line. The empty error text checked
    // below shows that reaching the end of the file does not count as an I/O error.
    std::vector<std::string> lines;
    while (work_read_next_line()) lines.push_back(trim_right(work_file.line.view()));
    EXPECT_TRUE(work_close());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(io_error_text().empty());
}

TEST_F(WorkFileTest, EmptyFileDeliversNoLine) {
    sim::write_file("C:\\HARUMO\\E.TXT", "");
    ASSERT_TRUE(work_open_existing("C:\\HARUMO\\E.TXT"));
    EXPECT_FALSE(work_read_next_line());
    work_close();
}

TEST_F(WorkFileTest, OverlongLineKeepsItsFirst1024Bytes) {
    // Of the 3000 bytes only WORK_LINE_MAX are kept. The rest must be skipped up to the line end,
    // because the second read has to give "next" and not more of the q's.
    sim::write_file("C:\\HARUMO\\L.TXT", std::string(3000, 'q') + "\r\nnext\r\n");
    ASSERT_TRUE(work_open_existing("C:\\HARUMO\\L.TXT"));
    ASSERT_TRUE(work_read_next_line());
    EXPECT_EQ(work_file.line.size(), WORK_LINE_MAX);
    ASSERT_TRUE(work_read_next_line());
    EXPECT_EQ(trim_right(work_file.line.view()), "next");
    work_close();
}

TEST_F(WorkFileTest, MissingFileFailsWithAnErrorTextAndSuccessClearsIt) {
    // The failing open comes first so that there is an error for work_create to clear.
    EXPECT_FALSE(work_open_existing("C:\\HARUMO\\NONE.TXT"));
    EXPECT_TRUE(io_failed());
    ASSERT_TRUE(work_create("C:\\HARUMO\\NEW.TXT"));
    EXPECT_FALSE(io_failed());
    EXPECT_TRUE(work_write_line("abc"));
    EXPECT_TRUE(work_close());
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\NEW.TXT"), "abc\r\n");
}

TEST_F(WorkFileTest, OpeningAnotherFileClosesTheFirst) {
    sim::write_file("C:\\HARUMO\\A.TXT", "a\r\n");
    sim::write_file("C:\\HARUMO\\B.TXT", "b\r\n");
    ASSERT_TRUE(work_open_existing("C:\\HARUMO\\A.TXT"));
    ASSERT_TRUE(work_open_existing("C:\\HARUMO\\B.TXT"));
    ASSERT_TRUE(work_read_next_line());
    EXPECT_EQ(trim_right(work_file.line.view()), "b");
    work_close();
}

}  // namespace

namespace {

class ReadOnlyWorkFileTest : public SimTest {};

TEST_F(ReadOnlyWorkFileTest, ReadersOpenAFileTheUserMayNotWrite) {
    sim::write_file("C:\\HARUMO\\RO.TXT", "line\r\n");
    ASSERT_EQ(::chmod(sim::host_path("C:\\HARUMO\\RO.TXT").c_str(), 0444), 0);
    EXPECT_FALSE(work_open_existing("C:\\HARUMO\\RO.TXT")) << "the settings file keeps its read-write open";
    ASSERT_TRUE(work_open_for_reading("C:\\HARUMO\\RO.TXT"));
    ASSERT_TRUE(work_read_next_line());
    EXPECT_EQ(trim_right(work_file.line.view()), "line");
    work_close();
}

}  // namespace
