// The key decoder and the keyboard service over tables of terminal
// sequences: what each terminal sends, and the code and modifiers the
// program gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/mouse.h"
#include "platform/terminal/posix/input.h"
#include "platform/terminal/posix/key_decoder.h"
#include "platform/terminal/posix/mouse_input.h"

namespace {

// One key as the program receives it. Both parts are compared, so a right code with wrong
// modifiers fails.
struct Got {
    uint16_t code;
    uint8_t mods;
    bool operator==(const Got& o) const { return code == o.code && mods == o.mods; }
};
// gtest prints a mismatch through this, also for the elements of a vector, so F1 without modifiers
// reads {8841, 0} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Got& g) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{%04X, %u}", g.code, g.mods);
    return os << buf;
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        // The decoder, mouse and keyboard are reached through free functions and keep their state
        // between tests, so each test starts by clearing it. The keys are programmed here because
        // an unprogrammed keyboard drops the function and cursor keys that most tables expect.
        px::input_reset();
        px::mouse_reset();
        kbd::program_keys_service();
    }
    void TearDown() override { px::input_reset(); }

    // Feeds the bytes (with time passing, so a lone ESC goes through) and
    // takes every key with the shift state seen while it waited.
    std::vector<Got> keys(const std::string& bytes) {
        // Time is handed in as a number, so nothing sleeps: the bytes arrive at 1000 and the tick
        // comes exactly one escape time later, which lets go of a lone ESC or an unfinished
        // sequence.
        px::feed_input(bytes, 1000);
        px::input_tick(1000 + px::ESCAPE_TIME_MS);
        std::vector<Got> out;
        while (kbd::key_waiting()) {
            // The shift state has to be asked for before the read: once the key is taken, its
            // Shift no longer counts.
            uint8_t mods = kbd::shift_state();
            out.push_back(Got{kbd::read_key(), mods});
        }
        return out;
    }
};

constexpr uint8_t S = kbd::SHIFT, C = kbd::CTRL;

// One table row: the bytes of a single read and the keys expected from them, in order. An empty
// list means that the sequence is swallowed without giving a key.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<Got> want;
};

TEST_F(Keys, SequencesOfEachTerminalGiveTheProgramsCodes) {
    // The modifier number in xterm and kitty sequences is 1 plus 1 for Shift and 4 for Ctrl, so 2
    // is Shift, 5 is Ctrl and 6 is both. rxvt uses the last character instead: $ for Shift, ^ for
    // Ctrl, @ for both. F1 to F12 run from 0x8841 to 0x884C. A final R is F3 when the first number
    // is 1, as in 1;2R, but 2;3R is a position report. A raw control byte such as 03h carries no
    // Ctrl modifier, while the kitty form of the same key does.
    const Case cases[] = {
        // xterm and its followers
        {"xterm F1", "\x1bOP", {{0x8841, 0}}},
        {"xterm F4", "\x1bOS", {{0x8844, 0}}},
        {"xterm F5", "\x1b[15~", {{0x8845, 0}}},
        {"xterm F10", "\x1b[21~", {{0x884A, 0}}},
        {"xterm F11", "\x1b[23~", {{0x884B, 0}}},
        {"xterm F12", "\x1b[24~", {{0x884C, 0}}},
        {"xterm Shift+F1", "\x1b[1;2P", {{0x8841, S}}},
        {"xterm Shift+F3 (looks like a position report)", "\x1b[1;2R", {{0x8843, S}}},
        {"xterm Ctrl+F3", "\x1b[1;5R", {{0x8843, C}}},
        {"xterm Shift+F5", "\x1b[15;2~", {{0x8845, S}}},
        {"old xterm Shift+F2", "\x1bO2Q", {{0x8842, S}}},
        {"cursor up", "\x1b[A", {{0x1E, 0}}},
        {"cursor down", "\x1b[B", {{0x1F, 0}}},
        {"cursor right", "\x1b[C", {{0x1C, 0}}},
        {"cursor left", "\x1b[D", {{0x1D, 0}}},
        {"application cursor up", "\x1bOA", {{0x1E, 0}}},
        {"Ctrl+Right", "\x1b[1;5C", {{0x1C, C}}},
        {"Ctrl+Shift+Left", "\x1b[1;6D", {{0x1D, S | C}}},
        {"PageUp", "\x1b[5~", {{0x8855, 0}}},
        {"PageDown", "\x1b[6~", {{0x8856, 0}}},
        {"Home", "\x1b[H", {{0x8858, 0}}},
        {"End", "\x1b[F", {{0x885D, 0}}},
        {"Insert", "\x1b[2~", {{0x885A, 0}}},
        {"Delete", "\x1b[3~", {{0x885B, 0}}},
        {"Ctrl+Home is CLS", "\x1b[1;5H", {{0x8859, C}}},
        {"Shift+Home is CLS", "\x1b[1;2H", {{0x8859, S}}},
        {"Ctrl+End is DUP", "\x1b[1;5F", {{0x885C, C}}},
        {"Shift+Tab", "\x1b[Z", {{0x09, S}}},
        {"keypad Enter, application keypad (xterm, VTE, rxvt, mlterm, kitty, tmux)", "\x1bOM", {{0x0D, 0}}},
        {"keypad Enter, numeric keypad", "\r", {{0x0D, 0}}},
        {"xterm Shift+keypad Enter", "\x1b[1;2M", {{0x0D, S}}},
        {"xterm Ctrl+keypad Enter", "\x1b[1;5M", {{0x0D, C}}},
        {"old xterm Ctrl+keypad Enter", "\x1bO5M", {{0x0D, C}}},
        {"LF (tmux's numeric keypad Enter) stays Ctrl+J", "\n", {{0x0A, 0}}},
        {"rxvt's decimal mouse report is not Enter", "\x1b[32;10;5M", {}},
        {"application keypad digit", "\x1bOq", {{'1', 0}}},
        // VT220 and rxvt
        {"VT220 F1", "\x1b[11~", {{0x8841, 0}}},
        {"VT220 Find is Home", "\x1b[1~", {{0x8858, 0}}},
        {"VT220 Select is End", "\x1b[4~", {{0x885D, 0}}},
        {"rxvt Home", "\x1b[7~", {{0x8858, 0}}},
        {"rxvt End", "\x1b[8~", {{0x885D, 0}}},
        {"rxvt Shift+F3", "\x1b[25~", {{0x8843, S}}},
        {"rxvt Shift+F10", "\x1b[34~", {{0x884A, S}}},
        {"rxvt Shift+F11", "\x1b[23$", {{0x884B, S}}},
        {"rxvt Ctrl+F1", "\x1b[11^", {{0x8841, C}}},
        {"rxvt Ctrl+Shift+F2", "\x1b[12@", {{0x8842, S | C}}},
        {"rxvt Shift+Up", "\x1b[a", {{0x1E, S}}},
        {"rxvt Ctrl+Right", "\x1bOc", {{0x1C, C}}},
        {"rxvt Shift+Home is CLS", "\x1b[7$", {{0x8859, S}}},
        // Linux console
        {"Linux F1", "\x1b[[A", {{0x8841, 0}}},
        {"Linux F5", "\x1b[[E", {{0x8845, 0}}},
        // kitty keyboard protocol
        {"kitty a with its text", "\x1b[97;;97u", {{'a', 0}}},
        {"kitty Shift+a", "\x1b[97;2;65u", {{'A', S}}},
        {"kitty Shift+a without text", "\x1b[97;2u", {{'A', S}}},
        {"kitty Ctrl+c", "\x1b[99;5u", {{0x03, C}}},
        {"kitty Enter", "\x1b[13u", {{0x0D, 0}}},
        {"kitty Escape", "\x1b[27u", {{0x1B, 0}}},
        {"kitty Backspace", "\x1b[127u", {{0x08, 0}}},
        {"kitty F3", "\x1b[13~", {{0x8843, 0}}},
        {"kitty Shift+F3 press and release", "\x1b[13;2~\x1b[13;2:3~", {{0x8843, S}}},
        {"kitty key release gives nothing", "\x1b[97;1:3u\x1b[1;1:3A", {}},
        {"kitty keypad 5 as text", "\x1b[57404u", {{'5', 0}}},
        {"kitty keypad Enter", "\x1b[57414u", {{0x0D, 0}}},
        {"kitty Ctrl+keypad Enter", "\x1b[57414;5u", {{0x0D, C}}},
        {"kitty keypad Enter press and release", "\x1b[57414;1:1u\x1b[57414;1:3u", {{0x0D, 0}}},
        {"xterm modifyOtherKeys Ctrl+Enter", "\x1b[27;5;13~", {{0x0D, C}}},
        {"xterm modifyOtherKeys Ctrl+c", "\x1b[27;5;99~", {{0x03, C}}},
        // text and control keys
        {"ASCII text", "ab", {{'a', 0}, {'b', 0}}},
        {"Enter", "\r", {{0x0D, 0}}},
        {"Backspace as DEL", "\x7f", {{0x08, 0}}},
        {"Backspace as BS", "\x08", {{0x08, 0}}},
        {"Tab", "\t", {{0x09, 0}}},
        {"Ctrl+C is a key", "\x03", {{0x03, 0}}},
        {"Ctrl+Z is a key", "\x1a", {{0x1A, 0}}},
        {"hiragana as one double-byte key", "\xe3\x81\x82", {{0x82A0, 0}}},
        {"kanji", "\xe6\xbc\xa2", {{0x8ABF, 0}}},
        {"half-width katakana as one byte", "\xef\xbd\xb1", {{0xB1, 0}}},
        {"wave dash typed in its JIS form", "\xe3\x80\x9c", {{0x8160, 0}}},
        {"no CP932 form: dropped", "a\xf0\x9f\x98\x80" "b", {{'a', 0}, {'b', 0}}},
        {"lone ESC after the escape time", "\x1b", {{0x1B, 0}}},
        {"ESC then a letter in one read", "\x1bx", {{0x1B, 0}, {'x', 0}}},
        {"two ESCs", "\x1b\x1b", {{0x1B, 0}, {0x1B, 0}}},
        {"an unfinished sequence gives up as typed", "\x1b[", {{0x1B, 0}, {'[', 0}}},
        {"unknown sequences are swallowed", "\x1b[99x" "a", {{'a', 0}}},
        {"position report is not a key", "\x1b[2;3R", {}},
        {"device attributes reply is not a key", "\x1b[?62;22c", {}},
        {"keyboard protocol reply is not a key", "\x1b[?0u", {}},
        {"focus reports are not keys", "\x1b[I\x1b[O", {}},
        // pasted text
        {"paste: text in order, line ends as Enter",
         "\x1b[200~a\r\nb\nc\x1b[201~",
         {{'a', 0}, {0x0D, 0}, {'b', 0}, {0x0D, 0}, {'c', 0}}},
        {"paste: an escape sequence inside is text, not a key", "\x1b[200~\x1b[A\x1b[201~", {{'[', 0}, {'A', 0}}},
        {"paste: Japanese", "\x1b[200~\xe3\x81\x82\xe3\x81\x84\x1b[201~", {{0x82A0, 0}, {0x82A2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each row clears the decoder itself; otherwise a
        // leftover sequence or modifier would reach the next row.
        px::input_reset();
        EXPECT_EQ(keys(c.bytes), c.want);
    }
}

TEST_F(Keys, UnprogrammedKeyboardDropsTheSpecialKeysOnly) {
    kbd::restore_keys_service();
    EXPECT_FALSE(kbd::keys_are_programmed());
    // F1, cursor up, PageUp, Home and Insert vanish, while the letter, Enter and Escape remain.
    // The ESC stands last so that it cannot start a sequence with the bytes after it.
    EXPECT_EQ(keys("\x1bOP\x1b[A\x1b[5~\x1b[H\x1b[2~a\r\x1b"), (std::vector<Got>{{'a', 0}, {0x0D, 0}, {0x1B, 0}}));
    // Programming the keys again brings F1 back, so the drop is a switch and not a lasting loss.
    kbd::program_keys_service();
    EXPECT_EQ(keys("\x1bOP"), (std::vector<Got>{{0x8841, 0}}));
}

TEST_F(Keys, SplitReadsAreJoined) {
    // a UTF-8 character and an escape sequence each cut across two reads
    px::feed_input("\xe3\x81", 1000);
    // Time passing does not give up the two bytes of the unfinished character: no key is waiting
    // until the third byte comes.
    px::input_tick(1100);
    EXPECT_FALSE(kbd::key_waiting());
    px::feed_input("\x82\x1b[", 1101);
    // Only one millisecond after the ESC, so the sequence stays open. The next two reads complete
    // it to ESC [1;2P, which is Shift+F1.
    px::input_tick(1102);
    px::feed_input("1;2", 1103);
    px::feed_input("P", 1104);
    EXPECT_EQ(kbd::read_key(), 0x82A0);
    EXPECT_TRUE(kbd::key_waiting());
    // Asked while F1 is still waiting, since its Shift is gone after the read.
    EXPECT_EQ(kbd::shift_state(), kbd::SHIFT);
    EXPECT_EQ(kbd::read_key(), 0x8841);
}

TEST_F(Keys, LoneEscapeWaitsForItsEscapeTime) {
    px::feed_input("\x1b", 1000);
    // The limit is checked from both sides: one millisecond before it read_key gives 0, meaning no
    // key, and at exactly the escape time the ESC comes out.
    px::input_tick(1000 + px::ESCAPE_TIME_MS - 1);
    EXPECT_EQ(kbd::read_key(), 0);
    px::input_tick(1000 + px::ESCAPE_TIME_MS);
    EXPECT_EQ(kbd::read_key(), 0x1B);
}

TEST_F(Keys, DroppedCharacterIsCounted) {
    // The count is compared with its earlier value, so drops from other tests do not matter. The
    // four bytes are one character and add 1, not 4.
    int before = px::dropped_characters();
    keys("\xf0\x9f\x98\x80");
    EXPECT_EQ(px::dropped_characters(), before + 1);
}

TEST_F(Keys, ShiftStateFollowsModifierKeysWhereTheTerminalReportsThem) {
    // These sequences report the modifier key itself, so the state is held with no other key
    // waiting.
    keys("\x1b[57441;2u");  // left Shift pressed
    EXPECT_EQ(kbd::shift_state(), kbd::SHIFT);
    keys("\x1b[57448;6u");  // right Ctrl pressed too
    EXPECT_EQ(kbd::shift_state(), kbd::SHIFT | kbd::CTRL);
    // The part after the colon is the event, 3 being a release. The modifier number still includes
    // the key being let go (6 for Ctrl, then 2 for Shift), so the release has to clear the state,
    // not the number.
    keys("\x1b[57448;6:3u\x1b[57441;2:3u");  // both let go
    EXPECT_EQ(kbd::shift_state(), 0);
    keys("\x1b[57441;2u");
    // The release may go to another window once the focus is lost; without this the Shift would
    // stay held.
    keys("\x1b[O");  // focus lost: nothing counts as held any more
    EXPECT_EQ(kbd::shift_state(), 0);
}

TEST_F(Keys, CtrlOfTheKeyJustReadStillCountsShiftDoesNot) {
    // Fed directly because keys() would read everything at once, and this test looks at the state
    // between the steps.
    px::feed_input("\x1b[1;5C", 1000);
    EXPECT_EQ(kbd::read_key(), kbd::KEY_RIGHT);
    EXPECT_EQ(kbd::shift_state(), kbd::CTRL) << "the function run by Ctrl+Right asks right after the read";
    px::feed_input("\x1b[1;2R", 1000);
    EXPECT_EQ(kbd::shift_state(), kbd::CTRL) << "a key behind the one being acted on does not count";
    // This call is a step of the test and not just a check: the state is Ctrl before it and Shift
    // after it, because looking at the waiting key brings in that key's modifiers.
    EXPECT_TRUE(kbd::key_waiting());
    EXPECT_EQ(kbd::shift_state(), kbd::SHIFT) << "seen shifted while it waits";
    EXPECT_EQ(kbd::read_key(), 0x8843);
    EXPECT_EQ(kbd::shift_state(), 0) << "a loop that goes on while Shift is held ends with the key";
}

TEST_F(Keys, PendingKeyComesFirst) {
    px::feed_input("a", 1000);
    // Pushed after the letter was fed, yet read before it. The last read gives 0 because both
    // sources are then empty.
    kbd::push_pending_key(0x8843);
    EXPECT_EQ(kbd::read_key(), 0x8843);
    EXPECT_EQ(kbd::read_key(), 'a');
    EXPECT_EQ(kbd::read_key(), 0);
}

TEST_F(Keys, LongPasteLosesNothing) {
    std::string text;
    // The letters cycle through the alphabet, so a lost or swapped character shows in the
    // comparison. The reading loop ends at the first 0, and no tick is needed since the end marker
    // closes the paste.
    for (int i = 0; i < 3000; ++i) text += (char)('a' + i % 26);
    px::feed_input("\x1b[200~" + text + "\x1b[201~", 1000);
    std::string got;
    while (uint16_t k = kbd::read_key()) got += (char)k;
    EXPECT_EQ(got, text);
}

TEST_F(Keys, MouseReportsBecomeClicksAndPositions) {
    mouse::start_service();
    // In these reports the column comes before the row, so 30;24 is row 24, column 30. The first
    // number 35 is 32 for movement plus 3 for no button; a final M is a press and a final m a
    // release.
    keys("\x1b[<35;30;24M");  // moved, no button
    int row = 0, col = 0;
    mouse::read_position(row, col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 30);
    keys("\x1b[<0;10;5M\x1b[<0;10;5m");
    EXPECT_EQ(mouse::read_event(), mouse::Event::left_click);
    keys("\x1b[<2;10;5M\x1b[<2;10;5m");
    EXPECT_EQ(mouse::read_event(), mouse::Event::right_click);
    // The right button goes down before the left comes up, which makes one event for both. The
    // read after it gives none, so no separate left or right click is left behind.
    keys("\x1b[<0;10;5M\x1b[<2;10;5M\x1b[<2;10;5m\x1b[<0;10;5m");
    EXPECT_EQ(mouse::read_event(), mouse::Event::both);
    EXPECT_EQ(mouse::read_event(), mouse::Event::none);
    mouse::stop_service();
}

// A notch a report: 64 up, 65 down, with SHIFT, Meta or Ctrl added too, in
// the SGR and the X10 form; the sideways wheel (66, 67) and a release
// (some terminals send one) give nothing. The pointer goes where it was.
TEST_F(Keys, WheelReportsBecomeNotches) {
    mouse::start_service();
    // 81 is 65 for wheel down plus 16 for Ctrl. The X10 form adds 32 to each value: the backquote
    // is 96, giving 64 for wheel up, and each percent sign is 37, giving column 5 and row 5. Six
    // SGR reports and this one leave four events.
    keys("\x1b[<64;10;5M\x1b[<65;11;6M\x1b[<81;10;5M\x1b[<64;10;5m\x1b[<66;10;5M\x1b[<67;10;5M"
         "\x1b[M`%%");
    EXPECT_EQ(mouse::read_event(), mouse::Event::wheel_up);
    EXPECT_EQ(mouse::read_event(), mouse::Event::wheel_down);
    EXPECT_EQ(mouse::read_event(), mouse::Event::wheel_down) << "Ctrl and wheel down";
    EXPECT_EQ(mouse::read_event(), mouse::Event::wheel_up) << "the X10 form";
    EXPECT_EQ(mouse::read_event(), mouse::Event::none);
    int row = 0, col = 0;
    mouse::read_position(row, col);
    // The X10 report came last, so its position replaces the columns 10 and 11 of the earlier
    // ones.
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 5);
    mouse::stop_service();
}

}  // namespace
