// Decoding of the bytes a terminal sends for keys, mouse reports and replies.
// Pure: bytes and a clock in, events out; the keyboard service turns the
// events into the program's key codes.
#pragma once
#include <cstdint>
#include <string_view>

namespace px {

enum class Key : uint8_t {
    none,
    text,  // cp holds the character (control characters included)
    enter, tab, backspace, escape,
    up, down, left, right, home, end, ins, del, page_up, page_down, begin,
    f1,  // f1 + (n - 1) for Fn, n = 1..20
    f20 = f1 + 19,
    modifier,  // a modifier key on its own (cp: SHIFT or CTRL bit)
};
constexpr Key fkey(int n) { return (Key)((int)Key::f1 + n - 1); }
constexpr int fkey_number(Key k) { return (int)k - (int)Key::f1 + 1; }
constexpr bool is_fkey(Key k) { return k >= Key::f1 && k <= Key::f20; }

enum class Ev : uint8_t {
    key,          // key pressed (or repeated): key, cp, mods, pasted
    key_release,  // a key let go (only where the terminal reports releases)
    cursor_report,// row a, column b
    kitty_flags,  // the terminal's reply to the keyboard-protocol query: a
    device_attrs, // reply to the primary device-attributes query
    focus_in, focus_out,
    mouse,        // a button code, b column, c row, press (false: release)
};

struct InputEvent {
    Ev ev = Ev::key;
    Key key = Key::none;
    uint32_t cp = 0;
    uint8_t mods = 0;   // kbd::SHIFT, kbd::CTRL
    bool pasted = false;
    bool press = true;
    int a = 0, b = 0, c = 0;
};

// Receives each decoded event.
struct EventSink {
    virtual void event(const InputEvent& e) = 0;
    virtual ~EventSink() = default;
};

// Time a lone ESC waits for the rest of a sequence.
constexpr int ESCAPE_TIME_MS = 25;

struct KeyDecoder {
    enum class St : uint8_t { ground, esc, csi, ss3, linux_fn, x10, paste };
    St st = St::ground;
    long long started = 0;  // when the pending sequence began
    char seq[64] = {};      // bytes of the pending sequence after ESC
    int seq_len = 0;
    char utf8[4] = {};      // a character split across reads
    int utf8_len = 0, utf8_need = 0;
    bool in_paste = false;
    int paste_match = 0;    // bytes of the end marker matched
    bool paste_cr = false;  // the last pasted byte was CR (CR LF gives one Enter)

    void reset();
    void feed(std::string_view bytes, long long now_ms, EventSink& out);
    // Finishes a sequence that has waited its escape time (a lone ESC).
    void tick(long long now_ms, EventSink& out);
    // When tick should next be called; -1 when nothing is pending.
    long long deadline() const;
};

}  // namespace px
