/*
 * Checks saving and restoring screen rows against the simulated backend, by painting known rows,
 * saving a band, overwriting it and comparing what the restore brings back. One save is held at a
 * time, and restoring it makes room for the next. A refused save or a failed buffer reservation
 * shows up as a ProgramEnd exception together with a console message. The state lives in the
 * global screen_save, so the tests call screen_save_init before saving.
 */
#include <string>

#include "app/startup.h"
#include "platform/dos.h"
#include "platform/terminal/screen.h"
#include "screen/layout.h"
#include "screen/screen_save.h"
#include "support/sim_fixture.h"

namespace {

class ScreenSaveTest : public SimTest {
protected:
    // Every row in its own text and colour, a double-byte character included.
    void paint_screen() {
        // Rows 8, 16 and 24 are reverse green, since r % 8 is 0 there. The others take 1 to 7, so
        // row 9 has the colour of row 1 and differs from it by its number.
        for (int r = 1; r <= 25; ++r) {
            scr::set_cursor(r, 1);
            scr::set_attr((uint8_t)(r % 8 == 0 ? ATTR_REV_GREEN : r % 8));
            scr::print("row ");
            scr::print_number(r);
            scr::print(sj(" 漢字"));
        }
        scr::set_attr(ATTR_WHITE);
    }
    void scribble(int first, int last) {
        for (int r = first; r <= last; ++r) {
            scr::set_cursor(r, 1);
            scr::set_attr(ATTR_REV_YELLOW);
            scr::print("menu menu menu");
        }
        scr::set_attr(ATTR_WHITE);
    }
    bool message_on_console(const char* utf8) { return sim::console().find(sj(utf8)) != std::string::npos; }
};

TEST_F(ScreenSaveTest, WholeScreenComesBackWithItsColours) {
    screen_save_init();
    paint_screen();
    const std::string before = sim::dump();
    const uint8_t attr_before = sim::attr_at(3, 2);
    save_rows(1, 25);
    scr::clear_rows(1, 25);
    scribble(1, 25);
    restore_rows();
    EXPECT_EQ(sim::dump(), before);
    EXPECT_EQ(sim::attr_at(3, 2), attr_before);
    EXPECT_FALSE(screen_save.save_held);
}

TEST_F(ScreenSaveTest, OnlyTheSavedBandIsPutBack) {
    screen_save_init();
    paint_screen();
    const std::string row4 = sim::row_utf8(4), row7 = sim::row_utf8(7), row8 = sim::row_utf8(8);
    // The second argument is a count, so this holds rows 5 to 7. Scribbling over 4 to 8 then
    // spoils one extra row on each side, and those two must stay spoilt.
    save_rows(5, 3);
    scribble(4, 8);
    restore_rows();
    EXPECT_NE(sim::row_utf8(4), row4);
    EXPECT_EQ(sim::row_utf8(7), row7);
    EXPECT_NE(sim::row_utf8(8), row8);
    // A second restore has nothing left to put back.
    scribble(7, 7);
    restore_rows();
    EXPECT_NE(sim::row_utf8(7), row7);
}

TEST_F(ScreenSaveTest, RowsCanBeSavedAgainOnceRestored) {
    screen_save_init();
    save_rows(1, 3);
    restore_rows();
    save_rows(21, 3);
    EXPECT_TRUE(screen_save.save_held);
    EXPECT_EQ(screen_save.save_first, 21);
}

TEST_F(ScreenSaveTest, BadSavesEndTheProgram) {
    const struct {
        int first, count;
        bool nested;
    } cases[] = {
        {1, 3, true},     // rows already held
        {1, 26, false},   // more than the buffer holds
        {0, 2, false},    // not on the screen
        {24, 3, false},
    };
    for (const auto& c : cases) {
        // A save still held from the case before would make this one fail for the wrong reason.
        reset_everything();
        screen_save_init();
        // Rows 5 and 6 do not overlap the 1 to 3 asked for next, so the refusal comes from a save
        // being held at all.
        if (c.nested) save_rows(5, 2);
        EXPECT_THROW(save_rows(c.first, c.count), ProgramEnd) << c.first << ", " << c.count;
        EXPECT_TRUE(message_on_console("ＶＲＡＭ退避エラー")) << c.first << ", " << c.count;
    }
}

TEST_F(ScreenSaveTest, BufferIsReservedOnceAndGivenBack) {
    sim::set_memory_limit(20000);
    screen_save_init();
    screen_save_init();
    // The buffer takes 25 * 320 = 8000 bytes, leaving 12000. A second reservation by the repeated
    // init would leave 4000.
    EXPECT_EQ(dos::mem_largest_free(), 20000 - 25 * 320);
    screen_save_free();
    EXPECT_EQ(screen_save.save_buffer, nullptr);
    EXPECT_EQ(dos::mem_largest_free(), 20000);
}

TEST_F(ScreenSaveTest, NoMemoryForTheBufferEndsTheProgram) {
    // 7999 bytes, one too few for the buffer.
    sim::set_memory_limit(25 * 320 - 1);
    EXPECT_THROW(screen_save_init(), ProgramEnd);
    EXPECT_TRUE(message_on_console("メモリ不足で起動できません。"));
}

}  // namespace
