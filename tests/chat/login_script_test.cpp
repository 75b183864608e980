// Login scripts: the parser's steps and errors, and the runner fed with the
// host's text on the sim clock.
#include "chat/login_script.h"

#include <vector>

#include "chat/secrets.h"
#include "platform/dos.h"
#include "support/sim_fixture.h"

namespace {

// Holds one script, one run and one error for all helpers. A test parses into script, starts the
// run, then alternates host text with next(), which hands back what the program has to do. Parsing
// again changes the script under the run, so start_login_script must follow before the next action
// is asked for.
class LoginScriptTest : public SimTest {
protected:
    LoginScript script;
    ScriptRun run;
    ScriptError error;

    // ASSERT_TRUE returns from this helper only. After a failed parse the test is marked as
    // failed, but its remaining lines still run.
    void parse(const std::string& text) { ASSERT_TRUE(parse_login_script(text, script, error)) << u8(error.message); }
    ScriptAction next() { return next_script_action(run, script, dos::ticks_ms()); }
    // With complete false the text is a line the host has not ended, as a prompt is. The
    // difference matters: a prompt can meet a wait that begins later, and one that comes back
    // after the password counts as a refusal, while a finished line does neither.
    void host(const std::string& text, bool complete = true) { script_received(run, script, text, complete); }
    void later(int seconds) { sim::advance_ms(seconds * 1000LL); }
};

constexpr const char* BUSYBOX = R"(; busybox telnetd: user name, then password
secret bbs
wait "login:" 10
send "taro"
wait "Password:" 10
send "{bbs}"
wait "$ " 10
)";

// The password sits in the middle of a longer line here, and the refusal text is named before the
// wait it matters for. A comment may follow a step on the same line.
constexpr const char* MUX = R"(; a MUSH logs in with one line
secret mux
refused "different password"   ; the host's answer to a wrong one
wait "connect" 20
send "connect taro {mux}"
pause 3
)";

TEST_F(LoginScriptTest, EachStepParsed) {
    // Covers each kind of step once, with escapes in a string and a wait without a time limit. The
    // doubled brace stays doubled in the stored text and does not count as the use of a secret.
    parse(R"(wait "login:" 15
wait "ready"          ; time limit not given
send "say \"hi\" \\ {{x}"
secret bbs
send "connect taro {bbs}"
pause 60
refused "Login incorrect"
)");
    ASSERT_EQ(script.count, 7);
    struct Want {
        StepKind kind;
        int seconds;
        const char* text;
        bool uses_secret;
    };
    const Want want[] = {
        {StepKind::wait, 15, "login:", false},
        {StepKind::wait, WAIT_SECONDS_DEFAULT, "ready", false},
        {StepKind::send, 0, R"(say "hi" \ {{x})", false},
        {StepKind::secret, 0, "bbs", false},
        {StepKind::send, 0, "connect taro {bbs}", true},
        {StepKind::pause, 60, "", false},
        {StepKind::refused, 0, "Login incorrect", false},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.steps[i].kind, want[i].kind);
        EXPECT_EQ(script.steps[i].line, i + 1);
        // A 0 in the table means the step has no seconds worth comparing, not that 0 is expected.
        if (want[i].seconds) {
            EXPECT_EQ(script.steps[i].seconds, want[i].seconds);
        }
        EXPECT_EQ(script.steps[i].text.view(), want[i].text);
        EXPECT_EQ(script.steps[i].uses_secret, want[i].uses_secret);
    }
    // The first three bytes are the UTF-8 byte order mark. Unless it is skipped, it would stick to
    // the first word and "send" would not be known. The line also ends in \r\n, so the carriage
    // return must not count as something left over after the string.
    parse("\xEF\xBB\xBFsend \"ログイン\"\r\n");
    EXPECT_EQ(script.steps[0].text.view(), sj("ログイン")) << "UTF-8 in the file, the program's code inside";
}

// Each error names its line and what is wrong with it.
TEST_F(LoginScriptTest, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;  // UTF-8
    };
    const Case cases[] = {
        {"send \"a\"\nsned \"b\"", 2, "ログインスクリプト 2行目: 知らない命令です: sned"},
        {"wait login: 10", 1, "ログインスクリプト 1行目: 文字列は \" で囲みます"},
        {"wait \"login: 10", 1, "ログインスクリプト 1行目: 文字列の \" が閉じていません"},
        {"wait \"\" 10", 1, "ログインスクリプト 1行目: 文字列が空です"},
        {"wait \"a\" 0", 1, "ログインスクリプト 1行目: 待つ秒数は 1～600 です"},
        {"wait \"a\" 601", 1, "ログインスクリプト 1行目: 待つ秒数は 1～600 です"},
        {"wait \"a\" 10s", 1, "ログインスクリプト 1行目: 待つ秒数は数字で書きます"},
        {"wait \"a\" 10 20", 1, "ログインスクリプト 1行目: 行の終わりに余計なものがあります"},
        {"pause", 1, "ログインスクリプト 1行目: pause の後に秒数を書きます"},
        {"pause 61", 1, "ログインスクリプト 1行目: pause の秒数は 1～60 です"},
        {"\n\n; only\nsend \"{bbs}\"", 4,
         "ログインスクリプト 4行目: パスワード bbs が定義されていません (前の行に secret bbs)"},
        {"send \"{bbs}\"\nsecret bbs", 1,
         "ログインスクリプト 1行目: パスワード bbs が定義されていません (前の行に secret bbs)"},
        {"secret bbs\nsend \"{bbs\"", 2, "ログインスクリプト 2行目: { が閉じていません ({{ で { そのもの)"},
        {"secret bbs\nsend \"{b-s}\"", 2, "ログインスクリプト 2行目: パスワード名 {b-s} が正しくありません"},
        {"secret", 1, "ログインスクリプト 1行目: secret の後にパスワード名 (英数字と _ で 16 文字まで) を書きます"},
        {"send \"x\" ; a comment\nsend", 2, "ログインスクリプト 2行目: 文字列は \" で囲みます"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_login_script(c.text, script, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(u8(error.message), c.message);
        EXPECT_EQ(script.count, 0) << "nothing of a bad script is kept";
    }
    std::string many;
    // The comparison with <= makes one step more than the script can hold, so the error falls on
    // line SCRIPT_STEPS + 1, the first that finds no room.
    for (int i = 0; i <= SCRIPT_STEPS; ++i) many += "pause 1\n";
    EXPECT_FALSE(parse_login_script(many, script, error));
    EXPECT_EQ(error.line, SCRIPT_STEPS + 1);
}

TEST_F(LoginScriptTest, LoadedFromItsFile) {
    sim::write_file("C:\\BBS.LOG", BUSYBOX);
    ASSERT_TRUE(load_login_script("C:\\BBS.LOG", script, error)) << u8(error.message);
    EXPECT_EQ(script.count, 6);
    EXPECT_FALSE(load_login_script("C:\\NONE.LOG", script, error));
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(u8(error.message), "ログインスクリプトが有りません: C:\\NONE.LOG");
}

// The user and password login: the secret is asked for first, each wait is
// met by a prompt (an unfinished line) and the password line goes out as a
// secret.
TEST_F(LoginScriptTest, UserAndPasswordLogin) {
    parse(BUSYBOX);
    start_login_script(run, script, dos::ticks_ms());
    ScriptAction a = next();
    ASSERT_EQ(a.kind, ScriptActionKind::need_secret);
    EXPECT_EQ(a.text, "bbs");
    EXPECT_EQ(next().kind, ScriptActionKind::need_secret) << "asked for until it is had";
    // The runner does not fetch the password itself. It goes on asking with need_secret until
    // store_secret has been called under the name it gave, and only then moves on to the first
    // wait.
    ASSERT_TRUE(store_secret("bbs", "pw"));
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "waiting for the login prompt";
    host("Welcome");
    host("host login: ", false);
    a = next();
    ASSERT_EQ(a.kind, ScriptActionKind::send_line);
    EXPECT_EQ(a.text, "taro");
    EXPECT_EQ(a.line, 4);
    EXPECT_EQ(next().kind, ScriptActionKind::none);
    later(3);
    host("Password: ", false);
    a = next();
    // The line with the password has its own kind of action, so the caller can treat it
    // differently from the plain send_line that carried "taro". Its text is checked before
    // clear_secret_line is called.
    ASSERT_EQ(a.kind, ScriptActionKind::send_secret);
    EXPECT_EQ(a.text, "pw");
    clear_secret_line();
    // This line contains "login:", the text of an earlier wait, but it is finished. Were it taken
    // for the prompt coming back, a good login would be reported as refused.
    host("Last login: Mon from 127.0.0.1") ;
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "a line that names the prompt is no refusal";
    host("~ $ ", false);
    EXPECT_EQ(next().kind, ScriptActionKind::done);
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "the end is told once";
    EXPECT_FALSE(script_running(run));
}

TEST_F(LoginScriptTest, ConnectLineWithASecret) {
    parse(MUX);
    // The secret is stored before the run starts, so need_secret does not come and the first
    // action is already the wait. Here a finished line meets the wait, and {mux} is replaced
    // inside the line that is sent.
    ASSERT_TRUE(store_secret("mux", "pw1"));
    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::none);
    host("Use connect <name> <password>");
    ScriptAction a = next();
    ASSERT_EQ(a.kind, ScriptActionKind::send_secret);
    EXPECT_EQ(a.text, "connect taro pw1");
    clear_secret_line();
    later(2);
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "the pause";
    later(1);
    EXPECT_EQ(next().kind, ScriptActionKind::done);
}

// The host's welcome comes while the secret is still being had (its
// command runs, the user types it): it counts for the wait after it; a
// line that comes during a pause does not.
TEST_F(LoginScriptTest, TextWhileTheSecretIsHadCountsForTheNextWait) {
    parse(MUX);
    start_login_script(run, script, dos::ticks_ms());
    ScriptAction a = next();
    ASSERT_EQ(a.kind, ScriptActionKind::need_secret);
    host("Use connect <name> <password>");
    ASSERT_TRUE(store_secret("mux", "pw1"));
    a = next();
    ASSERT_EQ(a.kind, ScriptActionKind::send_secret);
    EXPECT_EQ(a.text, "connect taro pw1");
    clear_secret_line();

    // The opposite case: a pause of 2 seconds, then the wait. The line arrives during the pause,
    // so the wait that begins afterwards has not seen it and "x" is not sent.
    parse("pause 2\nwait \"connect\" 5\nsend \"x\"");
    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::none);
    host("Use connect <name> <password>");
    later(2);
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "a line before the pause ended";
}

// The host refuses: a refusal text, or the prompt of a wait before the
// secret asked again; and a wait that runs out names its step.
TEST_F(LoginScriptTest, RefusedOrTimedOut) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::pair<std::string, bool>> after;  // host texts after the secret
        int seconds_later;
        ScriptActionKind end;
        const char* reason;  // UTF-8
    };
    const Case cases[] = {
        {"login prompt again", BUSYBOX, {{"Login incorrect", true}, {"host login: ", false}}, 0,
         ScriptActionKind::refused, "ホストがパスワードを受け付けません"},
        {"password prompt again", BUSYBOX, {{"Password: ", false}}, 0, ScriptActionKind::refused,
         "ホストがパスワードを受け付けません"},
        {"refusal text", MUX, {{"Either that player does not exist, or has a different password.", true}}, 0,
         ScriptActionKind::refused, "ホストがパスワードを受け付けません"},
        {"wait runs out", BUSYBOX, {{"something else", true}}, 10, ScriptActionKind::failed,
         "ログインスクリプト 7行目: \"$ \" が 10 秒待っても来ません"},
        {"nearly out", BUSYBOX, {{"x", true}, {"$ ", false}}, 9, ScriptActionKind::done, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both passwords are stored afresh for each case, whichever script it uses, so that no run
        // stops at need_secret.
        secrets_reset();
        parse(c.script);
        ASSERT_TRUE(store_secret("bbs", "pw"));
        ASSERT_TRUE(store_secret("mux", "pw"));
        start_login_script(run, script, dos::ticks_ms());
        // Up to the secret.
        for (const char* prompt : {"login: ", "Password: ", "connect "}) {
            // One loop serves both scripts. The first answers "login: " with the name and
            // "Password: " with the secret, and leaves the loop there. The second ignores both and
            // sends its secret at "connect ".
            host(prompt, false);
            ScriptAction a = next();
            if (a.kind == ScriptActionKind::send_secret) break;
        }
        clear_secret_line();
        // Time passes before the host's texts are handed over, so in the case that runs out the
        // text comes when the 10 seconds are already up. A single next() must then give the
        // outcome of all the texts together.
        later(c.seconds_later);
        for (auto& [text, complete] : c.after) host(text, complete);
        ScriptAction a = next();
        EXPECT_EQ(a.kind, c.end);
        EXPECT_EQ(u8(a.text), c.reason);
    }
}

TEST_F(LoginScriptTest, FirstWaitRunsOutAndGivingUp) {
    parse(BUSYBOX);
    ASSERT_TRUE(store_secret("bbs", "pw"));
    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::none) << "the secret is had: on to the wait";
    later(9);
    host("no prompt yet");
    EXPECT_EQ(next().kind, ScriptActionKind::none);
    later(1);
    ScriptAction a = next();
    EXPECT_EQ(a.kind, ScriptActionKind::failed);
    EXPECT_EQ(u8(a.text), "ログインスクリプト 3行目: \"login:\" が 10 秒待っても来ません");

    // Starting again brings the same run back from its failure. With the secrets gone it asks
    // anew, and script_give_up then ends it with the caller's own text as the reason.
    secrets_reset();
    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::need_secret);
    script_give_up(run, sj("パスワードがありません"));
    a = next();
    EXPECT_EQ(a.kind, ScriptActionKind::failed);
    EXPECT_EQ(u8(a.text), "パスワードがありません");
}

// A prompt already there when its wait begins counts, so does one split
// over two reads; what came before the wait as a whole line does not.
TEST_F(LoginScriptTest, PromptBeforeItsWait) {
    parse("send \"a\"\npause 1\nwait \"Password:\" 5\nsend \"b\"");
    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::send_line);
    // The second call repeats the line from its start, now longer. Both come during the pause, and
    // as the line is still unfinished when the wait begins it meets the wait at once: one next()
    // passes the pause and the wait and returns "b".
    host("Pass", false);
    host("Password: ", false);
    later(1);
    ScriptAction a = next();
    EXPECT_EQ(a.kind, ScriptActionKind::send_line);
    EXPECT_EQ(a.text, "b");

    start_login_script(run, script, dos::ticks_ms());
    EXPECT_EQ(next().kind, ScriptActionKind::send_line);
    // Same text at the same moment, but as a finished line. It belongs to the time before the
    // wait, so the run keeps waiting.
    host("Password:");
    later(1);
    EXPECT_EQ(next().kind, ScriptActionKind::none);
}

}  // namespace
