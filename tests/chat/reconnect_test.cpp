// Reconnecting by itself on the sim clock: the back-off, the tries in a
// row, the rules that hold it and what row 23 says.
#include "chat/reconnect.h"

#include <vector>

#include "platform/dos.h"
#include "support/sim_fixture.h"

namespace {

// Time moves only when a test advances the sim clock, and each call into the reconnect code is
// handed the current tick, so waits of minutes cost nothing and come out exact.
class ReconnectTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The first argument says whether this kind of line reconnects at all, the second whether
        // the user has it turned on. Both must be true for a count down to start.
        reconnect_configure(true, true);
    }
    static long long now() { return dos::ticks_ms(); }
    static void later_ms(long long ms) { sim::advance_ms(ms); }
    // Milliseconds until the try is due, found on the clock.
    static long long wait_for_try() {
        // Steps of 100 ms make the result the wait rounded up to the next tenth of a second. If no
        // try comes due, it stops at 120000, twice the longest wait, so a missing try gives a
        // wrong number and not an endless loop.
        long long waited = 0;
        while (!reconnect_due(now()) && waited < 120000) {
            later_ms(100);
            waited += 100;
        }
        return waited;
    }
};

TEST_F(ReconnectTest, BackOffDoublesUpToAMinuteAndGivesUp) {
    note_connected(now());
    later_ms(10000);
    note_hang_up(now(), HangUpCause::dropped, sj("ホストが切断しました"));
    // Each wait is double the one before: 32000 would be followed by 64000, which is held to 60000
    // from then on.
    const long long want[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000};
    for (int i = 0; i < RECONNECT_TRIES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wait_for_try(), want[i]);
        EXPECT_EQ(reconnect_state.tries, i + 1);
        // Each refusal starts the next, longer wait, except the tenth: after that the phase is
        // given_up and there is nothing more to wait for.
        note_hang_up(now(), HangUpCause::dropped, sj("接続を拒否されました"));
    }
    EXPECT_EQ(reconnect_state.phase, ReconnectPhase::given_up);
    EXPECT_EQ(u8(reconnect_status(now())), "回線断: 接続を拒否されました　10 回続けて失敗したので再接続しません");
    later_ms(600000);
    EXPECT_FALSE(reconnect_due(now()));

    reconnect_now(now());
    EXPECT_TRUE(reconnect_due(now())) << "the reconnect key works after giving up";
    EXPECT_EQ(reconnect_state.tries, 1) << "and counts afresh";
}

// What holds a reconnect after a hang-up, and what does not.
TEST_F(ReconnectTest, RulesAfterAHangUp) {
    struct Case {
        const char* what;
        bool kind_reconnects, turned_on;
        long long sent_before_ms;  // -1: no line sent
        bool login_failed;
        HangUpCause cause;
        ReconnectPhase phase;
    };
    // A drop within 5000 ms of a line sent by the user counts as a logout and is held; at 5001 ms
    // it is an ordinary drop again. A failed login holds as well. When the user closed the line,
    // the setting is off or the kind does not reconnect, the phase is off rather than held.
    const Case cases[] = {
        {"dropped", true, true, -1, false, HangUpCause::dropped, ReconnectPhase::counting},
        {"logout", true, true, 5000, false, HangUpCause::dropped, ReconnectPhase::held},
        {"line sent long before", true, true, 5001, false, HangUpCause::dropped, ReconnectPhase::counting},
        {"login failed", true, true, -1, true, HangUpCause::dropped, ReconnectPhase::held},
        {"closed by the user", true, true, -1, false, HangUpCause::asked, ReconnectPhase::off},
        {"turned off", true, false, -1, false, HangUpCause::dropped, ReconnectPhase::off},
        {"serial line", false, true, -1, false, HangUpCause::dropped, ReconnectPhase::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reconnect_reset();
        reconnect_configure(c.kind_reconnects, c.turned_on);
        note_connected(now());
        later_ms(20000);
        if (c.login_failed) note_login_failed(sj("ホストがパスワードを受け付けません"));
        if (c.sent_before_ms >= 0) {
            note_user_line_sent(now());
            later_ms(c.sent_before_ms);
        }
        note_hang_up(now(), c.cause, sj("ホストが切断しました"));
        EXPECT_EQ(reconnect_state.phase, c.phase);
        // Two seconds is longer than the first wait of 1000 ms, so a running count down must be
        // due by now and the held or off ones must still not be.
        later_ms(2000);
        EXPECT_EQ(reconnect_due(now()), c.phase == ReconnectPhase::counting);
    }
    // The reason of a failed login stays the one row 23 gives.
    EXPECT_EQ(reconnect_state.reason.view(), sj("ホストが切断しました"));
    // Starts clean, as the last case left reconnecting off. The login failure is noted first, and
    // the hang-up that follows must not replace its reason.
    reconnect_reset();
    reconnect_configure(true, true);
    note_connected(now());
    note_login_failed(sj("ホストがパスワードを受け付けません"));
    note_hang_up(now(), HangUpCause::dropped, sj("ホストが切断しました"));
    EXPECT_EQ(u8(reconnect_status(now())), "回線断: ホストがパスワードを受け付けません　再接続しません");
}

TEST_F(ReconnectTest, EscStopsTheCountDownAndRowTwentyThreeShowsIt) {
    note_connected(now());
    note_hang_up(now(), HangUpCause::dropped, sj("ホストが切断しました"));
    EXPECT_EQ(wait_for_try(), 1000);
    note_hang_up(now(), HangUpCause::dropped, sj("接続を拒否されました"));
    // The second wait is 2000 ms. With 500 gone, 1500 remain, and row 23 rounds them up to 2
    // seconds.
    later_ms(500);
    EXPECT_EQ(u8(reconnect_status(now())), "回線断: 接続を拒否されました　再接続 2/10 まで 2 秒 (Esc で中止)");
    EXPECT_TRUE(reconnect_escape());
    EXPECT_FALSE(reconnect_escape()) << "only a count down stops";
    EXPECT_EQ(u8(reconnect_status(now())), "回線断: 接続を拒否されました　再接続を中止しました");
    later_ms(120000);
    EXPECT_FALSE(reconnect_due(now()));
    // Asking by hand works after a stop as well: the try is due at once and is counted as 1 of 10,
    // not as 2.
    reconnect_now(now());
    EXPECT_TRUE(reconnect_due(now()));
    EXPECT_EQ(u8(reconnect_status(now())), "回線断: 接続を拒否されました　再接続中 1/10");
    note_connected(now());
    EXPECT_EQ(reconnect_status(now()), "") << "nothing while the line is up";
}

// A reason longer than row 23 keeps is cut between characters, never
// inside a double-byte one.
TEST_F(ReconnectTest, ALongReasonIsCutBetweenCharacters) {
    note_connected(now());
    Text reason = "x";
    while (reason.size() <= (size_t)reconnect_state.reason.capacity) reason += sj("切");
    note_hang_up(now(), HangUpCause::dropped, reason);
    const TextView kept = reconnect_state.reason.view();
    // The "x" makes every cut between characters fall on an odd length. Filling the whole capacity
    // would split the last double-byte character, so one byte is left unused.
    EXPECT_EQ(kept.size(), (size_t)reconnect_state.reason.capacity - 1);
    EXPECT_EQ(kept, TextView(reason).substr(0, kept.size()));
}

// The tries in a row count afresh after a good login or a steady line.
TEST_F(ReconnectTest, TriesInARowStartAgain) {
    struct Case {
        const char* what;
        bool login_done;
        long long up_ms;
        long long next_wait;
    };
    // The third try connects, so the next wait in the row would be 8000 ms. A session of 59
    // seconds leaves the row as it is; 60 seconds, or a completed login after any time, starts
    // again at 1000.
    const Case cases[] = {
        {"short session", false, 59000, 8000},
        {"steady session", false, 60000, 1000},
        {"login done", true, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reconnect_reset();
        reconnect_configure(true, true);
        note_connected(now());
        note_hang_up(now(), HangUpCause::dropped, "x");
        for (int i = 0; i < 3; ++i) {
            wait_for_try();
            // The third try is not refused, so the connection noted after the loop is its success.
            if (i < 2) note_hang_up(now(), HangUpCause::dropped, "refused");
        }
        note_connected(now());
        if (c.login_done) note_login_done();
        later_ms(c.up_ms);
        note_hang_up(now(), HangUpCause::dropped, "x");
        EXPECT_EQ(wait_for_try(), c.next_wait);
    }
}

// Without a variable the setting is on. The port number ends the variable's name, so "0" for port
// 1 turns that port off and leaves port 0 alone.
TEST_F(ReconnectTest, SettingPerPort) {
    EXPECT_TRUE(reconnect_setting(1));
    sim::set_env("HARUMO_RECONNECT1", "0");
    EXPECT_FALSE(reconnect_setting(1));
    EXPECT_TRUE(reconnect_setting(0));
    sim::set_env("HARUMO_RECONNECT0", "1");
    EXPECT_TRUE(reconnect_setting(0));
}

}  // namespace
