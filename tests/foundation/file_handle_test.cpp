#include "foundation/file_handle.h"

#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace {

class FileHandleTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::write_file("C:\\HARUMO\\T.TXT", "text\r\n");
    }
    static int open_text() { return dos::open("C:\\HARUMO\\T.TXT", dos::Mode::read); }
};

// More disk errors thrown while a new file is open than the system has
// handles: every one of them was given back.
TEST_F(FileHandleTest, ADiskErrorThrownWhileTheFileIsOpenClosesIt) {
    for (int i = 0; i < 100; ++i) {
        try {
            FileHandle file(open_text());
            ASSERT_TRUE(file.is_open()) << "after " << i << " errors";
            resume_after_disk_error();
        } catch (const DiskErrorResume&) {
        }
    }
}

TEST_F(FileHandleTest, AReleasedHandleStaysOpenForItsKeeper) {
    int kept;
    {
        FileHandle file(open_text());
        ASSERT_TRUE(file.is_open());
        kept = file.release();
        EXPECT_FALSE(file.is_open());
    }
    char buf[4] = {};
    EXPECT_EQ(dos::read(kept, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "text");
    EXPECT_TRUE(dos::close(kept));
}

}  // namespace
