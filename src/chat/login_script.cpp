// Login scripts: the parser of the step file and the runner that walks
// the steps on the clock, fed with what the host sends.
#include "chat/login_script.h"

#include <string>

#include "chat/secrets.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/text/cp932.h"

namespace {

// ---- parsing ----

struct Cursor {
    TextView s;
    // Index of the next unread byte. The readers below only move it forward, so each one starts
    // where the last stopped.
    size_t i = 0;
    void skip_blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // Passes over blanks first, so a line that has only blanks left counts as ended.
    bool at_end() {
        skip_blanks();
        return i >= s.size();
    }
};

Text line_error(int line, TextView what) {
    return Text("ログインスクリプト "_sj) + std::to_string(line) + Text("行目: "_sj) + Text(what);
}

// The line without its comment: ";" outside quotes ends it.
TextView strip_comment(TextView line) {
    // Working on bytes is sound here: in UTF-8 no byte of a longer character equals a quote, a
    // backslash or a semicolon. With an unclosed quote the rest of the line is kept, and
    // read_quoted then reports the quote.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // The byte after a backslash is passed over, so \" does not end the quoted part and a ";"
        // after it still belongs to the text.
        if (quoted && line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '"') quoted = !quoted;
        else if (!quoted && line[i] == ';') return line.substr(0, i);
    }
    return line;
}

// Only a blank or a tab ends a word. A keyword written right against its quote, as in wait"x", is
// read as one unknown word.
bool read_word(Cursor& c, Text& word) {
    c.skip_blanks();
    word.clear();
    while (c.i < c.s.size() && c.s[c.i] != ' ' && c.s[c.i] != '\t') word += c.s[c.i++];
    return !word.empty();
}

// A quoted text, converted to the program's code. Empty message: good.
Text read_quoted(Cursor& c, Text& out) {
    c.skip_blanks();
    out.clear();
    if (c.i >= c.s.size() || c.s[c.i] != '"') return Text("文字列は \" で囲みます"_sj);
    ++c.i;
    Text utf8;
    for (;;) {
        if (c.i >= c.s.size()) return Text("文字列の \" が閉じていません"_sj);
        char ch = c.s[c.i++];
        if (ch == '"') break;
        if (ch == '\\' && c.i < c.s.size() && (c.s[c.i] == '"' || c.s[c.i] == '\\')) ch = c.s[c.i++];
        utf8 += ch;
    }
    // Converted only after the quotes and backslashes are dealt with: in code page 932 the second
    // byte of a character can equal a backslash, which would then be taken for an escape.
    out = cp932::from_utf8(utf8);
    if (out.empty()) return Text("文字列が空です"_sj);
    // Counted in converted bytes, the size that step.text holds: 64 double-byte characters just
    // fit, although they take more bytes in UTF-8.
    if (out.size() > (size_t)SCRIPT_TEXT_MAX) return Text("文字列が長すぎます"_sj);
    return "";
}

bool read_seconds(Cursor& c, int& seconds) {
    Text w;
    // At most four digits, so v ends at 9999 or less and cannot overflow. The caller checks the
    // range, and seconds is left untouched on failure.
    if (!read_word(c, w) || w.size() > 4) return false;
    int v = 0;
    for (char ch : w) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    seconds = v;
    return true;
}

// Checks the "{name}" of a send: each names a secret declared above. Empty
// message: good.
Text check_references(TextView text, const Text* declared, int declared_count, bool& uses) {
    uses = false;
    // Goes by whole characters, because the second byte of a double-byte character can equal "{".
    for (size_t i = 0; i < text.size(); i += char_len_at(text, i)) {
        if (text[i] != '{') continue;
        if (i + 1 < text.size() && text[i + 1] == '{') {
            // Stands on the second brace now, and the loop's own step passes it. In "{{{PW}" the
            // first two are a literal brace and {PW} is still checked.
            ++i;
            continue;
        }
        const size_t close = text.find('}', i + 1);
        if (close == TextView::npos) return Text("{ が閉じていません ({{ で { そのもの)"_sj);
        const TextView name = text.substr(i + 1, close - i - 1);
        if (!valid_secret_name(name)) return Text("パスワード名 {"_sj) + Text(name) + Text("} が正しくありません"_sj);
        bool found = false;
        // The list holds just the names from lines already parsed, which is why a secret line must
        // come before the send that uses it.
        for (int k = 0; k < declared_count; ++k) found = found || declared[k] == name;
        if (!found)
            return Text("パスワード "_sj) + Text(name) + Text(" が定義されていません (前の行に secret "_sj) +
                   Text(name) + Text(")"_sj);
        uses = true;
        i = close;
    }
    return "";
}

// Fills the step in place and gives an empty message when the line is good. On a message the step
// may be half filled, so the caller must not keep it.
Text parse_step(TextView line, ScriptStep& step, Text* declared, int& declared_count) {
    Cursor c{line};
    Text keyword;
    read_word(c, keyword);
    Text problem;
    if (keyword == "wait") {
        step.kind = StepKind::wait;
        Text text;
        if (!(problem = read_quoted(c, text)).empty()) return problem;
        step.text.set(text);
        // Set before the optional number is read: without one the default stays, and with one
        // read_seconds overwrites it.
        step.seconds = WAIT_SECONDS_DEFAULT;
        if (!c.at_end() && !read_seconds(c, step.seconds)) return Text("待つ秒数は数字で書きます"_sj);
        if (step.seconds < 1 || step.seconds > WAIT_SECONDS_MAX) return Text("待つ秒数は 1～600 です"_sj);
    } else if (keyword == "send") {
        step.kind = StepKind::send;
        Text text;
        if (!(problem = read_quoted(c, text)).empty()) return problem;
        // The braces are stored as written; build_secret_line gets this text when the step runs.
        step.text.set(text);
        if (!(problem = check_references(text, declared, declared_count, step.uses_secret)).empty()) return problem;
    } else if (keyword == "secret") {
        step.kind = StepKind::secret;
        Text name;
        if (!read_word(c, name) || !valid_secret_name(name))
            return Text("secret の後にパスワード名 (英数字と _ で 16 文字まで) を書きます"_sj);
        // Naming a secret again is no error and uses no further place in the list; only a ninth
        // different name is refused.
        bool again = false;
        for (int k = 0; k < declared_count; ++k) again = again || declared[k] == name;
        if (!again) {
            if (declared_count >= SCRIPT_SECRETS) return Text("パスワードは 8 個までです"_sj);
            declared[declared_count++] = name;
        }
        step.text.set(name);
    } else if (keyword == "pause") {
        step.kind = StepKind::pause;
        if (!read_seconds(c, step.seconds)) return Text("pause の後に秒数を書きます"_sj);
        if (step.seconds < 1 || step.seconds > PAUSE_SECONDS_MAX) return Text("pause の秒数は 1～60 です"_sj);
    } else if (keyword == "refused") {
        step.kind = StepKind::refused;
        Text text;
        if (!(problem = read_quoted(c, text)).empty()) return problem;
        step.text.set(text);
    } else {
        // The line is still UTF-8 here, while the messages are in the program's code, so the
        // keyword is converted before it is joined on.
        return Text("知らない命令です: "_sj) + cp932::from_utf8(keyword);
    }
    if (!c.at_end()) return Text("行の終わりに余計なものがあります"_sj);
    return "";
}

// ---- running ----

bool ends_with_text(TextView s, TextView tail) {
    // Blanks at the end are ignored on both sides, so the prompt "Password: " matches "Password:".
    // A tail of blanks alone must not match, or it would fit any text.
    s = trimmed_right(s);
    tail = trimmed_right(tail);
    return !tail.empty() && s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Every way out of the running phase comes through here. end_told is left false, so that
// next_script_action still reports the end once.
void end_run(ScriptRun& run, ScriptPhase phase, TextView reason) {
    run.phase = phase;
    run.reason.set(leading_bytes(reason, run.reason.capacity));
}

Text step_reason(const ScriptStep& s, TextView what) {
    return Text("ログインスクリプト "_sj) + std::to_string(s.line) + Text("行目: "_sj) + Text(what);
}

// Whether the host's text refuses the secret sent.
bool refuses(const ScriptRun& run, const LoginScript& script, TextView text, bool complete) {
    // Refused steps count wherever they stand in the script, waits only before the first secret
    // and only against an unfinished line. With wait "ID:" at step 0 and the secret sent at step
    // 3, a new "ID:" prompt is a refusal.
    for (int k = 0; k < script.count; ++k) {
        const ScriptStep& s = script.steps[k];
        if (s.kind == StepKind::refused && find_bytes(text, s.text) != TextView::npos) return true;
        if (!complete && s.kind == StepKind::wait && k < run.secret_step && ends_with_text(text, s.text))
            return true;
    }
    return false;
}

// The step the run has come to begins now.
void begin_step(ScriptRun& run, const LoginScript& script, long long now_ms) {
    run.step_started = now_ms;
    run.matched = false;
    // After the last step run.step equals count, and there is no step to look at.
    if (run.step >= script.count) return;
    const ScriptStep& s = script.steps[run.step];
    // A prompt that is already there counts for the wait.
    run.matched = s.kind == StepKind::wait &&
                  (run.matched_ahead == run.step || find_bytes(run.partial, s.text) != TextView::npos);
}

// The wait the host's text counts for: the step under way, or the first
// wait after it when only steps that do not touch the line stand between
// (the secret is being had while the host goes on sending).
int wait_for_text(const ScriptRun& run, const LoginScript& script) {
    // With a secret step under way and a wait right after it, that wait is found. A send or a
    // pause in between gives -1, and the text then counts for no wait.
    for (int k = run.step; k < script.count; ++k) {
        const StepKind kind = script.steps[k].kind;
        if (kind == StepKind::wait) return k;
        if (kind != StepKind::secret && kind != StepKind::refused) return -1;
    }
    return -1;
}

}  // namespace

bool parse_login_script(TextView utf8, LoginScript& out, ScriptError& error) {
    out = LoginScript{};
    error = ScriptError{};
    Text declared[SCRIPT_SECRETS];
    int declared_count = 0;
    int line_no = 0;
    size_t pos = 0;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte order mark
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == TextView::npos) end = utf8.size();
        TextView line = utf8.substr(pos, end - pos);
        pos = end + 1;
        // Blank lines and comment lines are counted too, so the number in a message is the one an
        // editor shows.
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed_both(strip_comment(line));
        if (line.empty()) continue;
        // Tested only once a line is known to hold a step, so comments and blank lines may follow
        // the last permitted one.
        if (out.count >= SCRIPT_STEPS) {
            error = {line_no, line_error(line_no, "手順は 32 までです"_sj)};
            return false;
        }
        // Written into the next free place; count is raised only after the line has parsed, so it
        // covers finished steps only.
        ScriptStep& step = out.steps[out.count];
        step.line = (uint16_t)line_no;
        Text problem = parse_step(line, step, declared, declared_count);
        if (!problem.empty()) {
            error = {line_no, line_error(line_no, problem)};
            out = LoginScript{};
            return false;
        }
        ++out.count;
    }
    return true;
}

bool load_login_script(TextView dos_path, LoginScript& out, ScriptError& error) {
    out = LoginScript{};
    const int h = dos::open(dos_path, dos::Mode::read);
    if (h == dos::NO_HANDLE) {
        error = {0, Text("ログインスクリプトが有りません: "_sj) + Text(dos_path)};
        return false;
    }
    // A script is a few lines; a file far longer than any is not one.
    std::string text;
    char buf[1024];
    int n;
    bool too_long = false;
    while ((n = dos::read(h, buf, sizeof buf)) > 0) {
        text.append(buf, (size_t)n);
        // Checked after each block, so at most 17408 bytes are ever held: 16384 and one more block
        // of 1024.
        if (text.size() > 16384) {
            too_long = true;
            break;
        }
    }
    dos::close(h);
    // After a normal end n is 0 and after a read error it is negative. Stopping for length leaves
    // it positive, hence the separate flag.
    if (n < 0 || too_long) {
        error = {0, Text(too_long ? "ログインスクリプトが長すぎます: "_sj : "ログインスクリプトが読めません: "_sj) +
                        Text(dos_path)};
        return false;
    }
    return parse_login_script(text, out, error);
}

void start_login_script(ScriptRun& run, const LoginScript& script, long long now_ms) {
    run = ScriptRun{};
    run.phase = ScriptPhase::running;
    run.secret_step = SCRIPT_STEPS;
    begin_step(run, script, now_ms);
}

bool script_running(const ScriptRun& run) { return run.phase == ScriptPhase::running; }

void script_give_up(ScriptRun& run, TextView reason) {
    // The first end stands: giving up later does not replace its phase or reason.
    if (run.phase != ScriptPhase::running) return;
    end_run(run, ScriptPhase::failed, reason);
}

void script_received(ScriptRun& run, const LoginScript& script, TextView text, bool complete) {
    if (run.phase != ScriptPhase::running) return;
    // Looked at before the waits, so a login prompt that comes again ends the run instead of
    // satisfying a wait.
    if (run.secret_sent && refuses(run, script, text, complete)) {
        end_run(run, ScriptPhase::refused, "ホストがパスワードを受け付けません"_sj);
        return;
    }
    // A completed line is no prompt any more, so it is dropped. An unfinished line too long for
    // the field keeps its last bytes, where a prompt would stand.
    if (complete) run.partial.clear();
    else if (!run.partial.set(text)) run.partial.set(text.substr(text.size() - run.partial.capacity));
    const int k = wait_for_text(run, script);
    if (k < 0 || find_bytes(text, script.steps[k].text) == TextView::npos) return;
    // A match for a later wait goes into matched_ahead, which begin_step looks at when the run
    // reaches that step.
    if (k == run.step) run.matched = true;
    else run.matched_ahead = k;
}

ScriptAction next_script_action(ScriptRun& run, const LoginScript& script, long long now_ms) {
    ScriptAction a;
    if (run.phase != ScriptPhase::running) {
        // The end is handed out once; later calls, and calls before any start, give an action of
        // kind none.
        if (run.phase == ScriptPhase::idle || run.end_told) return a;
        run.end_told = true;
        a.kind = run.phase == ScriptPhase::done     ? ScriptActionKind::done
                 : run.phase == ScriptPhase::failed ? ScriptActionKind::failed
                                                    : ScriptActionKind::refused;
        a.text = run.reason.view();
        return a;
    }
    // Steps that need no time follow each other at once.
    while (run.step < script.count) {
        const ScriptStep& s = script.steps[run.step];
        a.line = s.line;
        // A step begun during this same call has waited 0 ms, so a pause never ends in the call
        // that reaches it.
        const long long waited = now_ms - run.step_started;
        // s stays bound to the step it was taken from, so it may still be used after run.step has
        // moved on.
        auto next = [&] {
            ++run.step;
            begin_step(run, script, now_ms);
        };
        switch (s.kind) {
        case StepKind::refused: next(); continue;
        case StepKind::wait:
            // Tested before the time limit: text that has arrived counts even when this call comes
            // late.
            if (run.matched) {
                next();
                continue;
            }
            if (waited >= (long long)s.seconds * 1000) {
                end_run(run, ScriptPhase::failed,
                        step_reason(s, Text("\""_sj) + s.text.str() + Text("\" が "_sj) + std::to_string(s.seconds) +
                                           Text(" 秒待っても来ません"_sj)));
                // Goes one level deep only: the phase is no longer running, so the call returns
                // the failed action at once.
                return next_script_action(run, script, now_ms);
            }
            a.kind = ScriptActionKind::none;
            return a;
        case StepKind::pause:
            if (waited >= (long long)s.seconds * 1000) {
                next();
                continue;
            }
            return a;
        case StepKind::secret:
            // Until the secret is known the run stays on this step and each call asks for it
            // again; no time limit applies.
            if (secret_known(s.text)) {
                next();
                continue;
            }
            a.kind = ScriptActionKind::need_secret;
            a.text = s.text.view();
            return a;
        case StepKind::send:
            // Moves on before the line is handed out, so asking again cannot send it twice.
            next();
            if (!s.uses_secret) {
                a.kind = ScriptActionKind::send_line;
                a.text = s.text.view();
                return a;
            }
            if (!build_secret_line(s.text)) {
                end_run(run, ScriptPhase::failed, step_reason(s, "パスワードが有りません"_sj));
                return next_script_action(run, script, now_ms);
            }
            // run.step is already one past the send. For a send at step 3 it is 4, so 3 is stored,
            // and later secrets leave it alone.
            if (!run.secret_sent) run.secret_step = run.step - 1;
            run.secret_sent = true;
            a.kind = ScriptActionKind::send_secret;
            a.text = secret_line();
            return a;
        }
    }
    // Reached when no step is left, at once for a script without steps. A script ending in a send
    // reports done on the call after that line.
    end_run(run, ScriptPhase::done, "");
    return next_script_action(run, script, now_ms);
}
