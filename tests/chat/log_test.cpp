/*
 * Runs the chat log on the simulated machine and compares the file it leaves byte for byte. A test
 * puts mode, time options and path into environment_record, then open_log writes a start mark if
 * marks are on, write_log_piece adds received lines, clock_tick brings out pending text, time
 * marks and the elapsed time, and close_log adds the end mark. log_state carries the open handle
 * between those calls, so the settings must be in place before open_log. Sim time moves only when
 * a test advances it or a message box holds the program, which makes the times in the marks exact.
 * Table-driven tests call reset_everything for each case and must then set the record again.
 */
#include "chat/log.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "app/environment.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

// The sim's date is 20 December.
constexpr const char* TODAYS_LOG = "C:\\HARUMO\\CB.C20";

class LogTest : public SimTest {
protected:
    // The base set-up runs first, so the three settings below are what a test starts with. Time
    // option 1 gives marks in the file but no display on the screen. The path keeps its closing
    // backslash because the file name is joined straight onto it.
    void SetUp() override {
        SimTest::SetUp();
        environment_record.log_mode = 2;
        environment_record.time_options = 1;
        environment_record.log_path.set("C:\\HARUMO\\");
    }
    static std::string log_text(const char* path = TODAYS_LOG, bool* found = nullptr) {
        return sim::read_file(path, found);
    }
    // Existence is read from the flag and not from the text, so a log that was created but holds
    // nothing still counts as present. The file name test relies on this: with time options 0 its
    // logs stay empty.
    static bool log_exists(const char* path = TODAYS_LOG) {
        bool found = false;
        sim::read_file(path, &found);
        return found;
    }
    // Ticks twice in each of the next n seconds, starting with the current one.
    static void tick_seconds(int n) {
        // The clock moves after the two ticks, so tick_seconds(2) from 12:04:59 ticks at 12:04:59
        // and 12:05:00 and leaves the clock at 12:05:01. The second tick in a second shows that a
        // mark is not written twice.
        for (int i = 0; i < n; ++i) {
            clock_tick();
            clock_tick();
            sim::advance_ms(1000);
        }
    }
    // Dots make every column the display leaves alone visible. Printing moves the cursor, so a
    // test that checks the cursor must place it after this call.
    static void fill_row_1() {
        scr::set_cursor(1, 1);
        scr::print(std::string(80, '.'));
    }
};

// ---- opening and closing ----

TEST_F(LogTest, NoLogModeCreatesNothingAndCloseDoesNothing) {
    environment_record.log_mode = 0;
    open_log(true);
    EXPECT_FALSE(log_state.log_open);
    close_log();
    EXPECT_FALSE(log_exists());
    EXPECT_EQ(sim::bells(), 0);
}

// The extension is the month as one digit, going on with A, B and C for October to December, then
// the day in two digits. 31 October gives A31 and 5 January gives 105, so it stays within three
// characters.
TEST_F(LogTest, FileIsNamedForTheMonthAndDay) {
    struct Case {
        int month, day;
        const char* path;
    };
    for (Case c : {Case{12, 19, "C:\\HARUMO\\CB.C19"}, Case{1, 5, "C:\\HARUMO\\CB.105"},
                   Case{10, 31, "C:\\HARUMO\\CB.A31"}, Case{11, 1, "C:\\HARUMO\\CB.B01"},
                   Case{9, 30, "C:\\HARUMO\\CB.930"}}) {
        SCOPED_TRACE(c.path);
        reset_everything();
        environment_record.log_mode = 1;
        environment_record.time_options = 0;
        environment_record.log_path.set("C:\\HARUMO\\");
        sim::set_date(2027, c.month, c.day);
        open_log(false);
        EXPECT_TRUE(log_state.log_open);
        close_log();
        EXPECT_TRUE(log_exists(c.path));
    }
}

// The file must hold both sessions one after the other. Opening at 20:05:13 and closing at once
// gives two marks with the same time; an hour later the second pair reads 21:05:13. The piece
// "hello" is given without a line end and gets one in the file.
TEST_F(LogTest, SecondStartOnTheSameDayAppendsWithAnotherStartMark) {
    sim::set_time(20, 5, 13);
    open_log(false);
    close_log();
    sim::advance_ms(3600 * 1000);
    open_log(false);
    write_log_piece("hello");
    close_log();
    EXPECT_EQ(log_text(),
              "+--20:05:13-->\r\n<--20:05:13--+\r\n"
              "+--21:05:13-->\r\nhello\r\n<--21:05:13--+\r\n");
}

// Filler counts only as an unbroken run at the very end of the file. In "old\r\n\r\0\0\x1a" the
// last four bytes go and "old\r\n" stays, while two \x1a bytes followed by a line end are kept as
// text. An empty file, or one of filler alone, gets no line end in front of the start mark.
TEST_F(LogTest, AppendingOverwritesTrailingFiller) {
    struct Case {
        std::string before;
        std::string kept;
    };
    // The s suffix is needed where a case holds \0: a plain literal would end at the first zero
    // byte and the filler after it would be lost from the case.
    for (const Case& c : {Case{"old\r\n\x1a", "old\r\n"}, Case{"old\r\n\r\0\0\x1a"s, "old\r\n"},
                          Case{"old\r\n\x1a\x1a\r\n", "old\r\n\x1a\x1a\r\n"},
                          // a last line without its line end gets one
                          Case{"old", "old\r\n"}, Case{"old\r\x1a", "old\r\n"},
                          Case{"\x1a\0"s, ""}, Case{"", ""}}) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        reset_everything();
        environment_record.log_mode = 2;
        environment_record.time_options = 1;
        environment_record.log_path.set("C:\\HARUMO\\");
        sim::write_file(TODAYS_LOG, c.before);
        open_log(false);
        close_log();
        EXPECT_EQ(log_text(), c.kept + "+--12:00:00-->\r\n<--12:00:00--+\r\n");
    }
}

TEST_F(LogTest, LinesGoAfterWhatAnotherProgramWroteMeanwhile) {
    sim::write_file(TODAYS_LOG, "old\r\n");
    open_log(false);
    {
        // A second stream appends to the same host file while the log is open. The block ends its
        // life, which flushes and closes it, before the next piece is written. "mine" must land
        // after "theirs", so the log has to write at the present end of the file and not at a
        // position it remembers.
        std::ofstream other(sim::host_path(TODAYS_LOG), std::ios::binary | std::ios::app);
        other << "theirs\r\n";
    }
    write_log_piece("mine");
    close_log();
    EXPECT_EQ(log_text(), "old\r\n+--12:00:00-->\r\ntheirs\r\nmine\r\n<--12:00:00--+\r\n");
}

TEST_F(LogTest, ReopeningClosesTheOpenLogOnlyOnceTheNewPlacePassesItsCheck) {
    open_log(false);
    // The handle is kept so that the failed reopening can be told from a close followed by a new
    // opening of the same file: both would leave log_open true.
    const int handle = log_state.log_handle;
    write_log_piece("one");

    // A log directory that fails the check: the open log goes on as it was.
    environment_record.log_path.set("C:\\NOPE\\");
    // The new place is checked before the old log is touched. If the old one were closed first, a
    // mistyped path would end a running log, and "two" below would be lost.
    open_log(false);
    EXPECT_TRUE(sim::paused_showing("記録ファイルが作れません"));
    EXPECT_TRUE(log_state.log_open);
    EXPECT_EQ(log_state.log_handle, handle);
    write_log_piece("two");

    // One that passes: the old log gets its end mark first.
    std::filesystem::create_directories(sim::host_path("C:\\HARUMO\\NEW"));
    environment_record.log_path.set("C:\\HARUMO\\NEW\\");
    // This one call does both halves of the change: it puts the end mark into the old file and the
    // start mark into the new one. Both carry 12:00:01.
    open_log(false);
    EXPECT_TRUE(log_state.log_open);
    close_log();
    // (the message box held the program for a second)
    EXPECT_EQ(log_text(), "+--12:00:00-->\r\none\r\ntwo\r\n<--12:00:01--+\r\n");
    EXPECT_EQ(log_text("C:\\HARUMO\\NEW\\CB.C20"), "+--12:00:01-->\r\n<--12:00:01--+\r\n");
}

TEST_F(LogTest, UnwritableLogPlaceLeavesTheLogClosed) {
    // Two ways to fail: a drive letter that is not there, and a directory missing on a drive that
    // is. Both must ring once and show the same message.
    for (const char* dir : {"Q:\\", "C:\\NOPE\\"}) {
        SCOPED_TRACE(dir);
        reset_everything();
        environment_record.log_mode = 2;
        environment_record.time_options = 1;
        environment_record.log_path.set(dir);
        open_log(false);
        EXPECT_FALSE(log_state.log_open);
        EXPECT_EQ(sim::bells(), 1);
        EXPECT_TRUE(sim::paused_showing("記録ファイルが作れません"));
        // With the log closed, writing and closing must pass silently. The bell count stays at 1,
        // so the user hears of the failure at the opening and not again for each line.
        write_log("x");
        close_log();
        EXPECT_EQ(sim::bells(), 1);
    }
    EXPECT_FALSE(dos::exists("C:\\NOPE\\CB.C20"));
}

TEST_F(LogTest, CloseOnADriveNotReadyKeepsTheFileOpen) {
    const std::string dir = sim::host_root() + "/DRIVE_D";
    std::filesystem::create_directories(dir);
    drives::map('D', dir);
    environment_record.log_path.set("D:\\");
    open_log(false);
    ASSERT_TRUE(log_state.log_open);

    // Mapping D to a host directory that was not created stands for a drive that is not ready.
    // close_log must then leave log_open set, since only a later try can still write the end mark.
    drives::map('D', dir + "/gone");
    close_log();
    EXPECT_EQ(sim::bells(), 1);
    EXPECT_FALSE(dos::io_error().empty()) << "the drive check's reason is what the box shows";
    EXPECT_TRUE(log_state.log_open);

    drives::map('D', dir);
    // The second close, with the drive back, ends the log properly. Its end mark reads 12:00:01,
    // one second after the opening, because the message box of the first try held the clock.
    close_log();
    EXPECT_FALSE(log_state.log_open);
    EXPECT_EQ(log_text("D:\\CB.C20"), "+--12:00:00-->\r\n<--12:00:01--+\r\n");
}

// ---- write failures ----

TEST_F(LogTest, FailingMarkStopsLoggingUntilTheNextOpening) {
    // One second before 12:05:00, so that the second of the two ticked seconds brings a time mark.
    // The write protection comes after open_log, which lets the start mark through and makes the
    // time mark the first write to fail.
    sim::set_time(12, 4, 59);
    open_log(false);
    drives::set_write_protected('C', true);
    tick_seconds(2);  // the 12:05:00 mark fails
    EXPECT_FALSE(log_state.log_open);
    EXPECT_EQ(log_state.log_handle, dos::NO_HANDLE);
    EXPECT_EQ(sim::bells(), 1);
    EXPECT_TRUE(sim::paused_showing("記録を中止します"));

    drives::set_write_protected('C', false);
    // Lifting the protection does not bring the log back: both kinds of write and the close do
    // nothing. The file therefore ends after the start mark, without an end mark, until open_log
    // is called again.
    write_log("lost");
    write_log_piece("lost");
    close_log();
    EXPECT_EQ(log_text(), "+--12:04:59-->\r\n");

    open_log(false);
    EXPECT_TRUE(log_state.log_open);
}

TEST_F(LogTest, FailingReceivedPieceGoesUnnoticed) {
    // No marks, so that the pieces are the only writes. Unlike a failing mark, a failing piece
    // neither rings nor closes the log. It is not tried again later either: the file holds "kept"
    // alone.
    environment_record.time_options = 0;
    open_log(false);
    drives::set_write_protected('C', true);
    write_log_piece("lost");
    EXPECT_TRUE(log_state.log_open);
    EXPECT_EQ(sim::bells(), 0);
    drives::set_write_protected('C', false);
    write_log_piece("kept");
    close_log();
    EXPECT_EQ(log_text(), "kept\r\n");
}

// ---- time marks and the elapsed-time display ----

TEST_F(LogTest, TimeOptionsChooseMarksAndDisplay) {
    // The options combine as bits: 1 writes marks, 2 shows the elapsed time, 3 does both and 0
    // neither.
    struct Case {
        int options;
        std::string file;
        std::string shown;  // columns 67..80 of row 1
    };
    // Four ticked seconds from 12:04:58 end with the clock at 12:05:02, which the end mark shows.
    // The last tick was at 12:05:01, so the display stands at 00:00:03. Its six blanks and eight
    // characters fill the fourteen columns 67 to 80.
    const std::string marks = "+--12:04:58-->\r\n<--12:05:00-->\r\n<--12:05:02--+\r\n";
    const std::string none = "..............";
    const std::string clock = "      00:00:03";
    for (const Case& c : {Case{0, "", none}, Case{1, marks, none}, Case{2, "", clock}, Case{3, marks, clock}}) {
        SCOPED_TRACE(c.options);
        reset_everything();
        environment_record.log_mode = 2;
        environment_record.time_options = (int16_t)c.options;
        environment_record.log_path.set("C:\\HARUMO\\");
        fill_row_1();
        // Placed after the row is filled and away from it, so the checks below prove that the
        // display puts the cursor back where the user was typing.
        scr::set_cursor(22, 7);
        sim::set_time(12, 4, 58);
        open_log(false);
        tick_seconds(4);  // 12:04:58 .. 12:05:01, each second twice
        EXPECT_EQ(scr::cursor_row(), 22);
        EXPECT_EQ(scr::cursor_col(), 7);
        close_log();
        EXPECT_EQ(log_text(), c.file);
        EXPECT_EQ(sim::text_at(1, 1, 66), std::string(66, '.')) << SCREEN_DUMP();
        EXPECT_EQ(sim::text_at(1, 67, 80), c.shown) << SCREEN_DUMP();
    }
}

TEST_F(LogTest, ElapsedTimeDisplay) {
    struct Case {
        const char* what;
        int log_mode;
        int hour, minute;  // of the opening
        UpperMode upper_mode;
        long long later_ms;
        std::string shown;
    };
    // From 23:50 twenty minutes lead to 00:10 of the next day, and the display must still say
    // 00:20:00. Without a log the count runs from the start of the program. In the scroll-back and
    // file views the row belongs to the view, so the dots must stay.
    for (const Case& c : {
             Case{"over midnight", 2, 23, 50, UPPER_NORMAL, 20 * 60 * 1000, "      00:20:00"},
             Case{"no log: from the start of the run", 0, 12, 0, UPPER_NORMAL, 65 * 1000, "      00:01:05"},
             Case{"scroll-back view", 2, 12, 0, UPPER_SCROLLBACK, 5000, ".............."},
             Case{"file view", 2, 12, 0, UPPER_FILE_VIEW, 5000, ".............."},
         }) {
        SCOPED_TRACE(c.what);
        reset_everything();
        environment_record.log_mode = (int16_t)c.log_mode;
        environment_record.time_options = 2;
        environment_record.log_path.set("C:\\HARUMO\\");
        sim::set_time(c.hour, c.minute, 0);
        open_log(false);
        upper_mode = c.upper_mode;
        sim::advance_ms(c.later_ms);
        // Filled right before the one tick, so what stands in columns 67 to 80 afterwards comes
        // from that tick alone.
        fill_row_1();
        clock_tick();
        EXPECT_EQ(sim::text_at(1, 67, 80), c.shown) << SCREEN_DUMP();
    }
}

// The input line waiting for keys with nothing arriving: the display goes
// up one second at a time and changes at each second, wherever in the
// second the wait began.
TEST_F(LogTest, ElapsedTimeStepsEverySecondWhileTheInputLineWaits) {
    for (long long phase_ms : {0, 1, 370, 999}) {
        SCOPED_TRACE("waiting from " + std::to_string(phase_ms) + " ms into a second");
        reset_everything();
        environment_record.log_mode = 2;
        environment_record.time_options = 2;
        environment_record.log_path.set("C:\\HARUMO\\");
        const long long opened_s = dos::ticks_ms() / 1000;
        open_log(false);
        sim::advance_ms(phase_ms);
        // What row 1 shows at each idle wait, and when.
        struct Seen {
            long long ms;
            std::string shown;
        };
        std::vector<Seen> seen;
        // The hook is called each time the input line waits. It notes the time and the display and
        // returns false, so no key comes; at the eighth wait it pushes a return, which ends
        // edit_line. It refers to local variables, so it must be taken off before they go.
        sim::on_idle([&] {
            seen.push_back({dos::ticks_ms(), sim::text_at(1, 73, 80)});
            if (seen.size() < 8) return false;
            sim::push_key(kbd::KEY_CR);
            return true;
        });
        edit_line(22, 7);
        sim::on_idle(nullptr);
        ASSERT_EQ(seen.size(), 8u);
        // Starts at the second wait, which has one before it to measure from. The expected value
        // is the difference of whole seconds: with the opening in second 40, a wait at 43370 ms
        // must show 00:00:03. Rounding the elapsed milliseconds instead would be wrong for an
        // opening late in a second.
        for (size_t i = 1; i < seen.size(); ++i) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "00:00:%02d", (int)(seen[i].ms / 1000 - opened_s));
            EXPECT_EQ(seen[i].shown, expected) << "at " << seen[i].ms << " ms";
            EXPECT_LE(seen[i].ms - seen[i - 1].ms, 1000) << "a wait past the next second";
        }
    }
}

// ---- the backlog ----

TEST_F(LogTest, BacklogIsWrittenOnlyWhenAnsweredWithReturn) {
    struct Case {
        uint16_t key;
        bool written;
    };
    for (Case c : {Case{0x0D, true}, Case{0x1B, false}, Case{'y', false}, Case{kbd::KEY_PF1, false}}) {
        SCOPED_TRACE(c.key);
        reset_everything();
        environment_record.log_mode = 2;
        environment_record.time_options = 1;
        environment_record.log_path.set("C:\\HARUMO\\");
        // The number of lines must be set before store_init, and the lines stored after it. The
        // blanks behind "first" are there to show that the file gets the line without them.
        environment_record.backlog_lines = 25;
        store_init();
        store_line(ATTR_WHITE, "first   ");
        store_line(ATTR_WHITE, sj("二番目"));
        std::string asked;
        // Answers once only: the first wait reads the question from row 22 and pushes the key, and
        // later waits get nothing because asked is no longer empty.
        sim::on_idle([&] {
            if (!asked.empty()) return false;
            asked = sim::row_utf8(22);
            sim::push_key(c.key);
            return true;
        });
        open_log(true);
        sim::on_idle(nullptr);
        EXPECT_NE(asked.find("バックログを記録しますか(CR=yes,他=no)"), std::string::npos) << asked;
        EXPECT_EQ(trimmed_row(22), "") << "the question is removed";
        close_log();
        // The backlog comes under its own heading and before the start mark, since its lines are
        // older than this session. Any key but return leaves it out, and the log is opened all the
        // same.
        std::string backlog = c.written ? "+--back log-->\r\nfirst\r\n" + sj("二番目") + "\r\n" : "";
        EXPECT_EQ(log_text(), backlog + "+--12:00:00-->\r\n<--12:00:00--+\r\n");
    }
}

TEST_F(LogTest, NoQuestionWithoutScrollBackOrWhenNotAsked) {
    environment_record.backlog_lines = 25;
    store_init();
    // This return would answer the question if one were asked. It must still be waiting after both
    // openings: the first finds an empty store, the second has a line but is told not to ask.
    sim::push_key(0x0D);
    open_log(true);  // the store is empty
    close_log();
    store_line(ATTR_WHITE, "line");
    open_log(false);
    close_log();
    EXPECT_TRUE(key_available()) << "no key was taken";
    EXPECT_EQ(log_text(), "+--12:00:00-->\r\n<--12:00:00--+\r\n+--12:00:00-->\r\n<--12:00:00--+\r\n");
}

// Received pieces reach the file within a second, and before a mark.
TEST_F(LogTest, ReceivedPiecesAreOutWithinASecondAndBeforeAMark) {
    environment_record.time_options = 1;
    sim::set_time(12, 4, 58);
    open_log(false);
    write_log_piece("one");
    sim::advance_ms(1000);
    clock_tick();
    // The file is read while the log is still open, so the text is there because of the tick and
    // not because of a close. The second round ticks at 12:05:00, when a mark is due too: "two"
    // must go out first, or the mark would claim it came later.
    EXPECT_EQ(log_text(), "+--12:04:58-->\r\none\r\n");
    write_log_piece("two");
    sim::advance_ms(1000);
    clock_tick();
    EXPECT_EQ(log_text(), "+--12:04:58-->\r\none\r\ntwo\r\n<--12:05:00-->\r\n");
}

}  // namespace
