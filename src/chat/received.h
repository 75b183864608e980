// Received text: characters assembled into lines, escape sequences dropped,
// the speaker found by the handle-delimiter pattern, and each line handed to
// the windows, the single stream, the scroll-back store and the log.
#pragma once
#include <cstdint>

#include "foundation/text.h"

// How a received line is shown: plain, as a highlighted member's, or as
// one addressed to the user.
enum RxHighlight { RX_PLAIN = 0, RX_HIGHLIGHTED_MEMBER = 1, RX_ADDRESSED_TO_ME = 2 };

// A row of the single stream waiting to be drawn.
struct StreamRow {
    uint8_t attribute = 0;
    uint8_t len = 0;
    char text[80] = {};
};
constexpr int STREAM_ROWS_KEPT = 21;  // the most rows the stream shows

// Where an escape sequence has got to: just after ESC, after intermediate
// bytes, inside a control sequence (CSI), inside a control string (DCS,
// SOS, PM, APC; OSC, which BEL ends too), or at an ESC inside a string.
enum EscapeState : uint8_t {
    ESC_NONE,
    ESC_START,
    ESC_INTERMEDIATE,
    ESC_CSI,
    ESC_STRING,
    ESC_STRING_ESC,
    ESC_OSC,
    ESC_OSC_ESC,
};
// What skip_escape made of a byte: part of the sequence; a control inside
// it, which the sequence goes on after; or not of it (the sequence has
// ended and the byte is received text).
enum EscapeStep { ESCAPE_TAKEN, ESCAPE_PASSED, ESCAPE_ENDED };

struct ReceivedState {
    // The line as it stands, laid out as a terminal lays out one line: a
    // return, a backspace or a tab moves the column where the next
    // character goes (over what is there, past the end with blanks).
    Field<256> rx_line;
    uint16_t rx_column = 0;     // where the next character goes, in bytes
    // The line is the rest of one too long for rx_line: plain host text,
    // shown, logged and coloured as the line's start was, in its window.
    struct Continuation {
        bool on = false;
        bool show = false;
        bool log = false;
        RxHighlight highlight = RX_PLAIN;
        int window = 0;
    } rx_continued;
    uint8_t rx_lead = 0;        // a lead byte waiting for its trail byte
    EscapeState esc_state = ESC_NONE;
    int esc_bytes = 0;          // bytes of the sequence after its ESC
    long long esc_last_ms = 0;  // when its last byte came
    // A secret sent at the host's prompt for it, while the echo of it that
    // may come on the prompt's line is still due (secret_echo_taken bytes
    // of it have come and were taken off).
    Field<256> secret_echo;
    uint16_t secret_echo_taken = 0;
    // The local echo of the line sent last, held back until it is known
    // whether the host sends the line back as the user's own remark (which
    // then takes its place), and whether it has been shown (a return of it
    // then is not shown again).
    struct OwnEcho {
        Field<256> text;
        bool held = false;
        bool shown = false;
        long long since_ms = 0;
    } own_echo;
    Field<256> rx_remark;
    Field<20> rx_handle;
    bool rx_show = false;
    bool rx_log = false;
    bool rx_has_speaker = false;
    RxHighlight rx_highlight = RX_PLAIN;
    Field<20> my_handle;
    uint32_t lines_done = 0;    // counts the lines processed, to see one end
    // Counts the bytes taken for the received text, to see whether an
    // unfinished line is still coming; with the count last looked at and
    // when it was seen to change.
    uint32_t rx_bytes = 0;
    // The host's prompt mark came when rx_bytes was this.
    bool prompt_marked = false;
    uint32_t prompt_mark_bytes = 0;
    uint32_t quiet_bytes_seen = 0;
    long long quiet_since_ms = 0;
    // While held text is taken in goes, the stream's new rows wait here
    // (the newest STREAM_ROWS_KEPT of them) until the screen is next drawn
    // on or looked at.
    bool stream_deferred = false;
    int stream_waiting = 0;       // rows that arrived since the last draw
    int stream_first_row = 0;     // the top of the stream's band for them
    StreamRow stream_rows[STREAM_ROWS_KEPT];
};
extern ReceivedState received;

inline auto& rx_line = received.rx_line;
inline auto& rx_remark = received.rx_remark;
inline auto& rx_handle = received.rx_handle;
inline auto& my_handle = received.my_handle;

// How long the line must bring nothing before an unfinished line counts as
// complete for now: a prompt, which the host ends without a line end.
constexpr int PARTIAL_QUIET_MS = 300;
// How long the received text has had no byte from the line, as far as it
// has been looked at: 0 when bytes came since the last look.
long long received_quiet_ms();

// An unfinished line (a prompt) is drawn provisionally where the whole line
// will go once the line has been quiet for PARTIAL_QUIET_MS, and drawn
// again when it has grown since; only whole lines reach the scroll-back and
// the log. The result is how long to wait before looking again (-1: as
// long as the caller likes).
int show_partial_line_when_quiet();

// A line is half received: bytes of it are in, its line end is not.
bool line_half_in();
// The line half in is a prompt the host has marked as one (its prompt
// mark came after it, and nothing since): it is shown, and the sending
// goes on, without waiting for the line to be quiet.
bool half_line_is_prompt();
// The line half in is a prompt for a secret (it names a password, a
// passphrase or パスワード and ends in a colon and blanks).
bool half_line_asks_secret();
bool is_secret_prompt(TextView text);
// How many lines have been processed so far: a change tells that a line
// ended.
uint32_t lines_processed();
// The text sent was a secret: if the unfinished line is the prompt for it,
// the host's echo of it, as it completes that line (the prompt's line is
// the same whether the host echoes or not), is taken off as it arrives, so
// that it is never shown nor kept. The first character that is not the
// echo, and the line end, end the taking; nothing waits for the echo.
void expect_secret_echo(TextView sent);

// How long a line sent is held back, with nothing received, before its
// local echo shows anyway: the host is not going to send it back.
constexpr int OWN_ECHO_WAIT_MS = 1000;
// The local echo of a line sent, where the host does not echo: it shows as
// the user's own line, in the attribute of the user's own remark, and is
// logged as a line. One sent at an unfinished line (a prompt) completes
// that line, as a terminal shows what is typed after a prompt. Any other is
// held back until a line ends that is not the user's own remark with this
// text (the echo then shows before it; the remark itself takes its place),
// an unfinished line is about to be shown, the next line is sent, or the
// line has brought nothing for OWN_ECHO_WAIT_MS; a remark of it that comes
// after the echo has shown is not shown again.
void echo_sent_line(TextView text);
// The echo held back shows now, if there is one.
void show_own_echo();

void process_char(uint16_t c);
// How many of the received bytes make a run that process_run may take at
// once: up to and with the first line end, before an escape (its sequence
// goes byte by byte; none at all inside one) and before a lead byte that
// ends the bytes.
size_t received_run(TextView bytes);
// Processes the bytes as process_char does each.
void process_run(TextView bytes);
// One byte of the escape sequence in progress.
EscapeStep skip_escape(uint8_t b);
void process_line();
// The text processed as one whole received line, with a line half in set
// aside meanwhile: that one goes on afterwards as it was, nothing of it
// lost.
void process_line_aside(TextView text);
struct Speaker {
    Text handle;   // 20 bytes blank-padded, or empty
    Text remark;
};
Speaker parse_speaker(TextView line_text);
// parse_speaker's cut, as views into the line: the handle before cleaning.
struct SpeakerCut {
    bool found;
    TextView handle;
    TextView remark;
};
SpeakerCut cut_speaker(TextView line_text);
Text clean_handle(TextView handle);
void clean_handle_into(TextView handle, Field<20>& out);
bool is_command_line();
void emit_line();
// The stream's rows wait from here until draw_stream_rows, which draws
// them and ends the waiting; the screen calls draw_waiting_rows (the
// stream's and the windows') before it is next drawn on or looked at.
void defer_stream_rows();
void draw_stream_rows();
void draw_waiting_rows();

// What the received text asks of the line, which keeps it: the text sent
// last, whose return under a handle is the user's own remark.
TextView last_sent();

void received_reset();
