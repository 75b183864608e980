// The program's hold on a real terminal: a child process runs on a pty
// whose master side the test reads, answers and checks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/mouse.h"
#include "platform/terminal/posix/mouse_input.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/session.h"

namespace {

// What a test has once the child is gone. status is the raw value from waitpid, so it has to be
// taken apart with WIFEXITED, WEXITSTATUS or WTERMSIG before it is compared.
struct Ended {
    std::string out;  // everything the child wrote to the terminal
    int status = 0;
    struct termios after {};
};

// The test's side while the child runs: sees the output so far, may write
// to the terminal.
using React = std::function<void(int master, const std::string& out)>;

// A terminal that draws ambiguous characters and box drawing one column
// wide, answering the start-up queries as xterm does.
constexpr const char* NARROW_REPLIES = "\x1b[2;2R\x1b[3;2R\x1b[?62c";

// Forks child onto a new pty and plays the terminal for it until it ends. The number child returns
// becomes the exit status, which is why the tests return a different code for each step that can
// fail. The failures in the child must travel this way, since an EXPECT in the forked copy would
// not reach the parent's results. replies is sent once, after the start-up queries.
Ended run_on_terminal(std::function<int()> child, int rows = 25, int cols = 80, React react = nullptr,
                    struct termios* before = nullptr, std::string replies = NARROW_REPLIES) {
    Ended run;
    // O_NOCTTY keeps the new pty from becoming the controlling terminal of the test process
    // itself.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    std::string slave = ptsname(master);
    // Read before the fork, so the child cannot have changed the modes yet.
    if (before) tcgetattr(master, before);  // the modes a new terminal starts with
    struct winsize ws {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    pid_t pid = fork();
    if (pid == 0) {
        // The order matters: TIOCSCTTY works only for a session leader that has no controlling
        // terminal, and setsid makes the child just that.
        setsid();
        int fd = ::open(slave.c_str(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        // The size has to stand before child() runs, because plat::start refuses a terminal that
        // is too small.
        ioctl(fd, TIOCSWINSZ, &ws);
        // Descriptor 2 stays as inherited, so error output of the child does not end up in
        // run.out.
        dup2(fd, 0);
        dup2(fd, 1);
        if (fd > 1) ::close(fd);
        // _exit runs no atexit handlers and does not flush the copied stdio buffers of the test
        // process. A child that is to end through atexit calls exit itself.
        _exit(child());
    }
    bool exited = false;
    bool answered = false;
    // One limit of 5 s for the whole run, so the waits inside a child have to add up to less when
    // all goes well.
    long long until = dos::ticks_ms() + 5000;
    while (dos::ticks_ms() < until) {
        struct pollfd pf {master, POLLIN, 0};
        // The 20 ms timeout keeps the loop turning while the child is silent, so its end is
        // noticed and react gets its calls.
        if (poll(&pf, 1, 20) > 0 && (pf.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                run.out.append(buf, (size_t)n);
                // Searches all output so far and not just buf, because the query may be split over
                // two reads. answered keeps the replies from being sent again on the next read,
                // when the query is still in run.out.
                if (!answered && run.out.find("\x1b[c") != std::string::npos) {
                    answered = true;
                    ssize_t w = ::write(master, replies.data(), replies.size());
                    (void)w;
                }
                // react gets the whole output each time, after a read as well as after a quiet
                // poll. A callback that writes something therefore needs its own step counter to
                // do it once.
                if (react) react(master, run.out);
                continue;
            }
        }
        // Once the child is reaped its pid must not be waited for again, hence the flag.
        if (!exited && waitpid(pid, &run.status, WNOHANG) == pid) exited = true;
        // A read goes back to the top of the loop, so waiting output is collected before this is
        // reached. The second poll catches what the child wrote between the first poll and its
        // end.
        if (exited) {
            // what is still in the pty
            if (poll(&pf, 1, 0) <= 0 || !(pf.revents & POLLIN)) break;
        } else if (react) {
            react(master, run.out);
        }
    }
    // The status then tells of SIGKILL, so a caller's WIFEXITED check fails as well as this one.
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
        ADD_FAILURE() << "the child did not end";
    }
    // Has to come before the close: the master is the only descriptor the test has for the
    // terminal.
    tcgetattr(master, &run.after);
    ::close(master);
    return run;
}

// Returns 0 when the session has started and code when it was refused, so a child can write "if
// (int e = start_or(10)) return e;" and an exit status of 10 means that the start failed.
int start_or(int code) {
    std::string why;
    if (!plat::start(&why)) return code;
    return 0;
}

TEST(Session, TakesTheTerminalAndGivesItBackBeforeConsoleText) {
    struct termios before {};
    Ended run = run_on_terminal(
        [] {
            // Everything below runs in the forked child; the checks after run_on_terminal run in
            // the parent, on the recorded bytes.
            if (int e = start_or(10)) return e;
            scr::set_cursor(3, 5);
            scr::print("hello");
            backend::present();
            dos::console_write("\x8f\x49\x97\xb9\r\n");  // 終了 while held: written after release
            plat::release_screen();
            dos::console_write("bye\r\n");
            return 0;
        },
        25, 80, nullptr, &before);
    ASSERT_TRUE(WIFEXITED(run.status));
    ASSERT_EQ(WEXITSTATUS(run.status), 0);
    size_t alt = run.out.find("\x1b[?1049h");
    size_t hello = run.out.find("hello");
    size_t back = run.out.find("\x1b[?1049l");
    // The child passed CP932 bytes; the terminal gets them as UTF-8, which is what this literal
    // holds.
    size_t held_text = run.out.find("終了");
    size_t bye = run.out.find("bye");
    ASSERT_NE(alt, std::string::npos);
    ASSERT_NE(hello, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(alt, hello);
    EXPECT_LT(hello, back);
    EXPECT_LT(back, held_text) << "console text waits until the screen is given back";
    EXPECT_LT(held_text, bye);
    // The search starts 12 bytes early, so the 6-byte sequence that shows the cursor is found just
    // before the switch back as well as after it.
    EXPECT_NE(run.out.find("\x1b[?25h", back - 12), std::string::npos) << "cursor shown again";
    EXPECT_EQ(run.after.c_lflag, before.c_lflag);
    EXPECT_EQ(run.after.c_iflag, before.c_iflag);
    EXPECT_EQ(run.after.c_oflag, before.c_oflag);
}

// None of these ends calls release_screen. The wait status is not compared, as it differs by case:
// a plain exit for the first, a signal for the others.
TEST(Session, EveryEndRestoresTheTerminal) {
    struct End {
        const char* what;
        std::function<void()> end;
    } ends[] = {
        {"exit without release (atexit)", [] { exit(0); }},
        {"crash signal", [] { raise(SIGSEGV); }},
        {"abort", [] { abort(); }},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.what);
        struct termios before {};
        std::function<void()> end = e.end;
        Ended run = run_on_terminal(
            [end] {
                if (int c = start_or(10)) return c;
                scr::print("x");
                backend::present();
                end();
                return 0;
            },
            25, 80, nullptr, &before);
        ASSERT_NE(run.out.find("\x1b[?1049h"), std::string::npos);
        EXPECT_NE(run.out.find("\x1b[?1049l"), std::string::npos);
        EXPECT_EQ(run.after.c_lflag, before.c_lflag);
        // Equal flags alone would also hold if both were raw; this asks for line mode itself.
        EXPECT_TRUE(run.after.c_lflag & ICANON);
    }
}

// A crash writes out what was kept for it (the log's buffer): the bytes
// reach the file although no shut-down runs.
TEST(Session, ACrashWritesOutWhatWasKeptForIt) {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/harumo-crash-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string root = dir;
    // Static, so the buffer and its length can be used in the lambda without a capture and are
    // still there when the signal arrives.
    static char kept[32];
    static volatile int kept_len = 0;
    Ended run = run_on_terminal([root] {
        if (int c = start_or(10)) return c;
        // With drive A on the temporary directory, A:\LOG.TXT is the LOG.TXT the parent reads
        // below.
        drives::map('A', root);
        const int h = dos::create("A:\\LOG.TXT");
        if (h == dos::NO_HANDLE) return 11;
        if (dos::write(h, "written, ", 9) != 9) return 12;
        // 16 is the length of the text without its closing zero, which would otherwise show up in
        // the file.
        std::memcpy(kept, "kept for a crash", 16);
        kept_len = 16;
        dos::keep_for_crash(h, kept, &kept_len);
        raise(SIGSEGV);
        return 13;
    });
    // The child must still die of the signal: writing out the kept bytes may not turn the crash
    // into a normal exit, and status 13 would mean that raise came back.
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << "status " << run.status;
    std::ifstream in(root + "/LOG.TXT", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "written, kept for a crash");
    std::filesystem::remove_all(root);
}

// Success is the other way round here: the child exits with 0 only if start fails and gives the
// expected reason, and with 10 if it starts after all.
TEST(Session, TooSmallTerminalIsRefusedUntouched) {
    struct termios before {};
    Ended run = run_on_terminal(
        [] {
            std::string why;
            if (plat::start(&why)) return 10;
            return cp932::to_utf8(why).find("小さすぎ") != std::string::npos ? 0 : 11;
        },
        20, 70, nullptr, &before);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // Empty means that the refusal came before the first byte, the start-up queries included.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.after.c_lflag, before.c_lflag);
}

TEST(Session, NotATerminalIsRefused) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        std::string why;
        // Both are needed for status 0: the refusal and a reason to show for it.
        _exit(!plat::start(&why) && !why.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A pty pair of the child's own as its line: the master, and the slave
// opened as asked on descriptors 0 and 1 with HARUMO_PORT0=fd:0.
struct ChildLine {
    int master = -1;
    struct termios before {};
};
// Runs in the child and replaces its descriptors 0 and 1. The modes are noted before the program
// sees the line, for line_untouched to compare with.
ChildLine line_on_standard_fds(int slave_flags) {
    ChildLine l;
    l.master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(l.master);
    unlockpt(l.master);
    int slave = ::open(ptsname(l.master), O_RDWR | slave_flags);
    tcgetattr(slave, &l.before);
    dup2(slave, 0);
    dup2(slave, 1);
    if (slave > 1) ::close(slave);
    setenv("HARUMO_PORT0", "fd:0", 1);
    return l;
}
// Nothing was written to the line and its modes are as they were.
bool line_untouched(const ChildLine& l) {
    // To be called while descriptor 0 is still the slave. The timeout of 0 takes only what has
    // already arrived. memcmp also compares bytes between the members, which is why both structs
    // start out zeroed.
    struct pollfd pf {l.master, POLLIN, 0};
    struct termios now {};
    tcgetattr(0, &now);
    return poll(&pf, 1, 0) == 0 && std::memcmp(&now, &l.before, sizeof now) == 0;
}

// The child has two ptys: the one from run_on_terminal stays its controlling terminal, while 0 and
// 1 now lead to the line. Since run.out records only the first, finding "hello" there shows which
// one the screen went to.
TEST(Session, ALineOnStandardFdsLeavesTheScreenToTheControllingTerminal) {
    Ended run = run_on_terminal([] {
        ChildLine l = line_on_standard_fds(O_NOCTTY);
        if (int e = start_or(10)) return e;
        scr::set_cursor(3, 5);
        scr::print("hello");
        backend::present();
        plat::release_screen();
        dos::console_write("bye\r\n");
        return line_untouched(l) ? 0 : 11;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(run.out.find("hello"), std::string::npos);
    EXPECT_NE(run.out.find("bye"), std::string::npos);
}

TEST(Session, ALineOnStandardFdsWithoutAnotherTerminalIsRefusedUntouched) {
    struct Case {
        const char* what;
        int slave_flags;  // without O_NOCTTY the session leader makes the line its terminal
        const char* reason;
    };
    for (const Case& c : {Case{"no controlling terminal", O_NOCTTY, "/dev/tty"},
                          Case{"the line is the controlling terminal", 0, "そのもの"}}) {
        pid_t pid = fork();
        if (pid == 0) {
            // Leaves the terminal the tests were started from; otherwise /dev/tty would still lead
            // to it and the start could succeed.
            setsid();
            ChildLine l = line_on_standard_fds(c.slave_flags);
            std::string why;
            if (plat::start(&why)) _exit(10);
            if (cp932::to_utf8(why).find(c.reason) == std::string::npos) _exit(11);
            _exit(line_untouched(l) ? 0 : 12);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
    }
}

// The replies are cursor reports. In NARROW_REPLIES column 2 stands for one column drawn; here the
// first report says column 3, so ambiguous characters take two, and the second says column 2, so
// box drawing takes one.
TEST(Session, ProbedWidthsShapeTheOutput) {
    Ended run = run_on_terminal(
        [] {
            if (int e = start_or(10)) return e;
            scr::set_cursor(5, 1);
            scr::print("\x81\x9c" "Z");  // ●Z
            scr::put_char(0x95);
            scr::put_char('Y');
            backend::present();
            plat::release_screen();
            return 0;
        },
        // ambiguous characters drawn two columns wide, box drawing one
        25, 80, nullptr, nullptr, "\x1b[2;3R\x1b[3;2R\x1b[?62c");
    ASSERT_TRUE(WIFEXITED(run.status));
    ASSERT_EQ(WEXITSTATUS(run.status), 0);
    // Searching from here on keeps start-up output from matching in place of the painted text.
    size_t frame = run.out.find("\x1b[r\x1b[H\x1b[2J");  // the first frame clears the screen
    ASSERT_NE(frame, std::string::npos);
    EXPECT_NE(run.out.find("\xe2\x97\x8fZ", frame), std::string::npos) << "wide: no blank after it";
    EXPECT_NE(run.out.find("\xe2\x94\x80Y", frame), std::string::npos) << "box drawing narrow: as it is";
}

TEST(Session, KeysSignalsAndCtrlC) {
    int step = 0;
    Ended run = run_on_terminal(
        [] {
            if (int e = start_or(10)) return e;
            kbd::program_keys_service();
            uint16_t got[3] = {};
            // At most 30 waits of 100 ms, so a missing key ends in status 12 after about 3 s and
            // not in the 5 s limit of the parent.
            for (int i = 0, tries = 0; i < 3 && tries < 30; ++tries) {
                kbd::wait_input(100, false);
                while (i < 3 && kbd::key_waiting()) got[i++] = kbd::read_key();
            }
            // The bytes sent below, in order: 03h stays Ctrl+C, ESC O P (F1) becomes 8841h, and
            // the three UTF-8 bytes of あ become its CP932 code 82A0h.
            if (got[0] != 0x03 || got[1] != 0x8841 || got[2] != 0x82A0) return 12;
            if (!plat::break_seen()) return 13;  // the key Ctrl+C is recorded
            // raise returns only after a handler has run, so the result can be checked at once.
            // SIGINT and SIGQUIT must leave no stop request behind, while SIGTERM must.
            raise(SIGINT);
            raise(SIGQUIT);
            if (plat::stop_requested()) return 14;
            raise(SIGTERM);
            if (!plat::stop_requested()) return 15;
            plat::release_screen();
            return 0;
        },
        25, 80,
        [&step](int master, const std::string& out) {
            // Waiting for the first frame keeps the keys apart from the replies to the start-up
            // queries. step lives in the parent; the child has only its own copy from the fork.
            if (step == 0 && out.find("\x1b[r\x1b[H\x1b[2J") != std::string::npos) {  // the first frame
                step = 1;
                const char keys[] = "\x03\x1bOP\xe3\x81\x82";
                ssize_t w = ::write(master, keys, sizeof keys - 1);
                (void)w;
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status)) << "Ctrl+C and SIGINT do not end the program";
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

// The input wait ends for the pointer as for a key: a move (also one that
// another check read from the terminal just before the wait), and the time
// a button held down reports its hold. Each wait would last 5 s otherwise.
TEST(Session, PointerEndsTheInputWait) {
    int step = 0;
    Ended run = run_on_terminal(
        [] {
            px::mouse_reset();  // what earlier tests left in this process
            if (int e = start_or(10)) return e;
            kbd::program_keys_service();
            mouse::start_service();
            // Gives back how long the wait lasted. The checks use 2500 ms, half the timeout, to
            // tell a wait that was ended by input from one that ran out.
            auto waited = [] {
                long long t0 = dos::ticks_ms();
                kbd::wait_input(5000, false);
                return dos::ticks_ms() - t0;
            };
            int row = 0, col = 0;
            // More than one try, because something other than the move may end a wait first.
            for (int i = 0; i < 3 && row != 5; ++i) {  // until the move has come
                if (waited() > 2500) return 11;
                mouse::read_position(row, col);
            }
            if (row != 5 || col != 10) return 12;
            // Written past the screen model straight to the terminal, as a mark for the callback
            // to send the next mouse report.
            ssize_t w = ::write(1, "moved\n", 6);  // the test presses the button now
            (void)w;
            mouse::Event e = mouse::Event::none;
            // Goes on until there is an event at all; the first one has to be the hold, which
            // needs time to pass and no further input.
            for (int i = 0; i < 4 && e == mouse::Event::none; ++i) {
                if (waited() > 2500) return 13;
                e = mouse::read_event();
            }
            if (e != mouse::Event::left_hold) return 14;
            // A move read from the terminal by another check (the busy
            // loops' "key waiting?") before the wait still ends it.
            w = ::write(1, "held\n", 5);
            // Time for the parent to see "held" and send the drag, so that key_waiting is what
            // reads it and the wait finds the terminal empty.
            dos::sleep_ms(300);
            kbd::key_waiting();
            if (waited() > 2500) return 15;
            mouse::read_position(row, col);
            if (row != 8 || col != 20) return 16;
            plat::release_screen();
            return 0;
        },
        25, 80,
        [&step](int master, const std::string& out) {
            auto send = [master](const char* bytes) {
                ssize_t w = ::write(master, bytes, std::char_traits<char>::length(bytes));
                (void)w;
            };
            if (step == 0 && out.find("\x1b[?1006h") != std::string::npos) {  // the mouse is on
                step = 1;
                // The reports carry button, column and row in that order, so 10;5 is row 5, column
                // 10. Button 35 is a move (32) with no button (3), 0 is the left button pressed,
                // and 32 is a move with the left button down.
                send("\x1b[<35;10;5M");
            } else if (step == 1 && out.find("moved") != std::string::npos) {
                step = 2;
                send("\x1b[<0;10;5M");
            } else if (step == 2 && out.find("held") != std::string::npos) {
                step = 3;
                send("\x1b[<32;20;8M");  // dragged with the button down
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(Session, ResizeBelowTheMinimumShowsANoticeAndComesBack) {
    int step = 0;
    Ended run = run_on_terminal(
        [] {
            if (int e = start_or(10)) return e;
            scr::set_cursor(2, 2);
            scr::print("model");
            // The child leaves with 0 even if no q comes within 3 s, so its exit status does not
            // prove the repainting; the check of step at the end does. Nothing here calls present:
            // the screen has to be painted from within the input calls.
            for (long long end = dos::ticks_ms() + 3000; dos::ticks_ms() < end;) {
                kbd::wait_input(100, false);
                if (kbd::read_key() == 'q') break;
            }
            plat::release_screen();
            return 0;
        },
        25, 80,
        [&step](int master, const std::string& out) {
            auto resize = [master](int rows, int cols) {
                struct winsize ws {};
                ws.ws_row = (unsigned short)rows;
                ws.ws_col = (unsigned short)cols;
                ioctl(master, TIOCSWINSZ, &ws);  // the child gets SIGWINCH
            };
            size_t first = out.find("model");
            if (step == 0 && first != std::string::npos) {
                step = 1;
                resize(20, 60);
            } else if (step == 1 && out.find("広げてください") != std::string::npos) {
                // Looks only behind the notice, as the first painting of "model" is still in out.
                step = 2;
                resize(25, 80);
            } else if (step == 2 && out.find("model", out.find("広げてください")) != std::string::npos) {
                step = 3;
                ssize_t w = ::write(master, "q", 1);
                (void)w;
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(step, 3) << "notice shown, then the screen painted again";
}

TEST(Session, CommandGetsTheUsersScreenAndTheModelComesBackAfterAKey) {
    int step = 0;
    Ended run = run_on_terminal(
        [] {
            if (int e = start_or(10)) return e;
            scr::set_cursor(2, 2);
            scr::print("model");
            backend::present();
            unsetenv("COMSPEC");
            if (dos::run_command("echo CMDOUT") != 0) return 11;
            dos::console_write("PRESS");
            // Asks before it waits, so a key that is already there costs no wait; without one it
            // gives up after about 3 s.
            for (int tries = 0; tries < 30 && !kbd::key_waiting(); ++tries) kbd::wait_input(100, false);
            if (kbd::read_key() != 'k') return 12;
            backend::present();
            plat::release_screen();
            return 0;
        },
        25, 80,
        [&step](int master, const std::string& out) {
            if (step == 0 && out.find("PRESS") != std::string::npos) {
                step = 1;
                ssize_t w = ::write(master, "k", 1);
                (void)w;
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status));
    ASSERT_EQ(WEXITSTATUS(run.status), 0);
    const std::string& o = run.out;
    // Each search starts at the hit before it, so the order is checked along with the presence. If
    // one text is missing, the searches after it fail too, and the first failure reported names
    // the step that was lost.
    size_t model = o.find("model");
    size_t left = o.find("\x1b[?1049l", model);
    size_t cmd = o.find("CMDOUT", left);
    size_t press = o.find("PRESS", cmd);
    size_t back = o.find("\x1b[?1049h", press);
    size_t again = o.find("model", back);
    EXPECT_NE(model, std::string::npos);
    EXPECT_NE(left, std::string::npos);
    EXPECT_NE(cmd, std::string::npos);
    EXPECT_NE(press, std::string::npos) << "console text after the command goes straight to the user";
    EXPECT_NE(back, std::string::npos);
    EXPECT_NE(again, std::string::npos) << "the whole screen is painted again";
}

}  // namespace
