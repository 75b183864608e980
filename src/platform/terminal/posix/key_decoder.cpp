// Key decoding for xterm and its followers, VT220, rxvt and the Linux
// console, with the modifier forms, the kitty keyboard protocol's CSI u
// reports, SGR and X10 mouse reports, bracketed paste, and the terminal's
// replies to the start-up queries.
//
// What the user gets where terminals differ (also in docs/terminal-keys.md):
// - xterm, VTE, kitty, tmux: every key below with Shift and Ctrl as sent.
// - rxvt and the Linux console send for Shift+F1 and Shift+F2 what F11 and
//   F12 send, so those arrive as F11 and F12; Shift+F3..Shift+F10 come as
//   their own codes (CSI 25~ .. CSI 34~) and are taken as F3..F10 with Shift.
//   Function key 11 counts the same as shifted F1, so the program sees the
//   same function either way.
// - The Linux console sends Ctrl+Fn as Fn and Ctrl+cursor as cursor: there
//   Ctrl never reaches the program with these keys.
// - Keypad Enter: CR with the numeric keypad, ESC O M with the application
//   keypad (which the keyboard service asks for while the keys are
//   programmed: tmux sends LF otherwise, and LF stays Ctrl+J), CSI 1;mod M
//   in xterm with modifiers, CSI 57414 u in the kitty protocol.
// - xterm's Shift+F3 (CSI 1;2R) has the form of a cursor-position report for
//   row 1. The program asks for positions only on rows 2 and 3, so a report
//   for row 1 is always taken as F3 with its modifiers.
#include "platform/terminal/posix/key_decoder.h"

#include <cstring>

#include "platform/text/cp932.h"
#include "platform/text/utf8.h"
#include "platform/terminal/keyboard.h"

namespace px {
namespace {

constexpr uint8_t S = kbd::SHIFT;

// CSI <n> ~ (and the rxvt forms CSI <n> $, ^, @): one row per key.
struct NumberedKey {
    int n;
    Key key;
    uint8_t mods;
};
constexpr NumberedKey NUMBERED_KEYS[] = {
    {1, Key::home, 0},      {2, Key::ins, 0},       {3, Key::del, 0},       {4, Key::end, 0},
    {5, Key::page_up, 0},   {6, Key::page_down, 0}, {7, Key::home, 0},      {8, Key::end, 0},
    {11, fkey(1), 0},       {12, fkey(2), 0},       {13, fkey(3), 0},       {14, fkey(4), 0},
    {15, fkey(5), 0},       {17, fkey(6), 0},       {18, fkey(7), 0},       {19, fkey(8), 0},
    {20, fkey(9), 0},       {21, fkey(10), 0},      {23, fkey(11), 0},      {24, fkey(12), 0},
    // rxvt and the Linux console: Shift+F3..F10 (what VT220 calls F13..F20)
    {25, fkey(3), S},       {26, fkey(4), S},       {28, fkey(5), S},       {29, fkey(6), S},
    {31, fkey(7), S},       {32, fkey(8), S},       {33, fkey(9), S},       {34, fkey(10), S},
};

// CSI [1;<mod>] <final> and SS3 <final>: one row per key.
struct FinalKey {
    char final;
    Key key;
    uint8_t mods;
};
constexpr FinalKey FINAL_KEYS[] = {
    {'A', Key::up, 0},    {'B', Key::down, 0}, {'C', Key::right, 0}, {'D', Key::left, 0},
    {'H', Key::home, 0},  {'F', Key::end, 0},  {'E', Key::begin, 0}, {'G', Key::begin, 0},
    {'P', fkey(1), 0},    {'Q', fkey(2), 0},   {'R', fkey(3), 0},    {'S', fkey(4), 0},
    {'Z', Key::tab, S},
    // rxvt: Shift+cursor as CSI a..d (Ctrl+cursor as SS3 a..d, below)
    {'a', Key::up, S},    {'b', Key::down, S}, {'c', Key::right, S}, {'d', Key::left, S},
};

// SS3 forms of the application keypad that give text.
struct KeypadChar {
    char final;
    char text;
};
constexpr KeypadChar KEYPAD_CHARS[] = {
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'},
    {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
    {'X', '='},
};

// The kitty keyboard protocol's codes for keys without text.
struct KittyKey {
    int code;
    Key key;
    char text;  // keypad keys that type a character
};
constexpr KittyKey KITTY_KEYS[] = {
    {13, Key::enter, 0},      {9, Key::tab, 0},          {127, Key::backspace, 0}, {8, Key::backspace, 0},
    {27, Key::escape, 0},     {57399, Key::text, '0'},   {57400, Key::text, '1'},  {57401, Key::text, '2'},
    {57402, Key::text, '3'},  {57403, Key::text, '4'},   {57404, Key::text, '5'},  {57405, Key::text, '6'},
    {57406, Key::text, '7'},  {57407, Key::text, '8'},   {57408, Key::text, '9'},  {57409, Key::text, '.'},
    {57410, Key::text, '/'},  {57411, Key::text, '*'},   {57412, Key::text, '-'},  {57413, Key::text, '+'},
    {57414, Key::enter, 0},   {57415, Key::text, '='},   {57416, Key::text, ','},  {57417, Key::left, 0},
    {57418, Key::right, 0},   {57419, Key::up, 0},       {57420, Key::down, 0},    {57421, Key::page_up, 0},
    {57422, Key::page_down, 0}, {57423, Key::home, 0},   {57424, Key::end, 0},     {57425, Key::ins, 0},
    {57426, Key::del, 0},     {57427, Key::begin, 0},
    {57376, fkey(13), 0},     {57377, fkey(14), 0},      {57378, fkey(15), 0},     {57379, fkey(16), 0},
    {57380, fkey(17), 0},     {57381, fkey(18), 0},      {57382, fkey(19), 0},     {57383, fkey(20), 0},
};
constexpr int KITTY_LEFT_SHIFT = 57441, KITTY_LEFT_CTRL = 57442;
constexpr int KITTY_RIGHT_SHIFT = 57447, KITTY_RIGHT_CTRL = 57448;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, ...).
uint8_t mods_of(int param) {
    if (param < 2) return 0;
    int m = param - 1;
    uint8_t r = 0;
    if (m & 1) r |= kbd::SHIFT;
    if (m & 4) r |= kbd::CTRL;
    return r;
}

// The parameters of a CSI sequence: fields split by ';', sub-fields by ':'.
struct Params {
    char prefix = 0;  // '<', '=', '>', '?' or 0
    static constexpr int F = 6, SUB = 8;
    int v[F][SUB];
    int subs[F] = {};
    int fields = 0;
    int get(int f, int s = 0, int dflt = -1) const {
        return f < fields && s < subs[f] && v[f][s] >= 0 ? v[f][s] : dflt;
    }
};

Params parse(const char* p, int n) {
    Params ps;
    for (auto& f : ps.v)
        for (int& x : f) x = -1;
    int i = 0;
    if (n > 0 && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?')) ps.prefix = p[i++];
    if (i >= n) return ps;
    int f = 0, s = 0;
    ps.fields = 1;
    ps.subs[0] = 1;
    for (; i < n; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            int& x = ps.v[f][s];
            if (x < 0) x = 0;
            if (x < 10000000) x = x * 10 + (c - '0');
        } else if (c == ';') {
            if (f + 1 >= Params::F) break;
            ++f;
            s = 0;
            ps.fields = f + 1;
            ps.subs[f] = 1;
        } else if (c == ':') {
            if (s + 1 >= Params::SUB) continue;
            ++s;
            ps.subs[f] = s + 1;
        }
    }
    return ps;
}

struct Emitter {
    EventSink& out;
    bool pasted = false;
    void key(Key k, uint32_t cp, uint8_t mods, bool press = true) {
        InputEvent e;
        e.ev = press ? Ev::key : Ev::key_release;
        e.key = k;
        e.cp = cp;
        e.mods = mods;
        e.pasted = pasted;
        out.event(e);
    }
    void simple(Ev ev, int a = 0, int b = 0, int c = 0, bool press = true) {
        InputEvent e;
        e.ev = ev;
        e.a = a;
        e.b = b;
        e.c = c;
        e.press = press;
        out.event(e);
    }
};

// A control character or Ctrl+character from a report that gives the key
// rather than the bytes.
uint32_t ctrl_char(uint32_t k) {
    if (k >= 'a' && k <= 'z') return k - 'a' + 1;
    if (k >= '@' && k <= '_') return k - '@';
    if (k == '?') return 0x7F;
    if (k == ' ') return 0;
    return k;
}

void text_key(Emitter& em, uint32_t cp, uint8_t mods, bool press) {
    if ((mods & kbd::CTRL) && cp < 0x80) cp = ctrl_char(cp);
    switch (cp) {
    case 0x0D: em.key(Key::enter, 0, mods, press); break;
    case 0x09: em.key(Key::tab, 0, mods, press); break;
    case 0x08:
    case 0x7F: em.key(Key::backspace, 0, mods, press); break;
    case 0x1B: em.key(Key::escape, 0, mods, press); break;
    default: em.key(Key::text, cp, mods, press); break;
    }
}

void kitty_key(Emitter& em, const Params& ps) {
    const int code = ps.get(0, 0, 0);
    const int modp = ps.get(1, 0, 1);
    const int type = ps.get(1, 1, 1);  // 1 press, 2 repeat, 3 release
    const uint8_t mods = mods_of(modp);
    const bool press = type != 3;
    if (code == KITTY_LEFT_SHIFT || code == KITTY_RIGHT_SHIFT || code == KITTY_LEFT_CTRL ||
        code == KITTY_RIGHT_CTRL) {
        bool shift = code == KITTY_LEFT_SHIFT || code == KITTY_RIGHT_SHIFT;
        InputEvent e;
        e.ev = press ? Ev::key : Ev::key_release;
        e.key = Key::modifier;
        e.cp = shift ? kbd::SHIFT : kbd::CTRL;
        e.a = code;
        e.mods = mods;
        em.out.event(e);
        return;
    }
    for (const KittyKey& k : KITTY_KEYS) {
        if (k.code != code) continue;
        if (k.key == Key::text) em.key(Key::text, (uint32_t)k.text, mods, press);
        else em.key(k.key, 0, mods, press);
        return;
    }
    if (code >= 57344 && code <= 63743) return;  // other keys without text (locks, media)
    if (!press) {
        em.key(Key::text, (uint32_t)code, mods, false);
        return;
    }
    if (ps.fields >= 3 && ps.get(2) > 0) {  // the text the key produced
        for (int s = 0; s < ps.subs[2]; ++s)
            if (ps.get(2, s) > 0) em.key(Key::text, (uint32_t)ps.get(2, s), mods, true);
        return;
    }
    uint32_t cp = (uint32_t)code;
    if ((mods & kbd::SHIFT) && !(mods & kbd::CTRL)) {
        if (ps.get(0, 1) > 0) cp = (uint32_t)ps.get(0, 1);
        else if (cp >= 'a' && cp <= 'z') cp -= 32;
    }
    text_key(em, cp, mods, true);
}

void numbered_key(Emitter& em, int n, uint8_t extra, const Params& ps) {
    for (const NumberedKey& k : NUMBERED_KEYS) {
        if (k.n != n) continue;
        bool press = ps.get(1, 1, 1) != 3;
        em.key(k.key, 0, (uint8_t)(k.mods | extra | mods_of(ps.get(1, 0, 1))), press);
        return;
    }
}

}  // namespace

void KeyDecoder::reset() { *this = KeyDecoder{}; }

long long KeyDecoder::deadline() const {
    if (st == St::ground || st == St::paste) return -1;
    return started + ESCAPE_TIME_MS;
}

namespace {

struct Machine {
    KeyDecoder& d;
    Emitter em;
    long long now;

    void ground(uint8_t b) {
        if (d.utf8_need > 0) {
            if (utf8::is_continuation(b)) {
                d.utf8[d.utf8_len++] = (char)b;
                if (d.utf8_len == d.utf8_need) {
                    size_t i = 0;
                    uint32_t cp = cp932::decode_utf8(std::string_view(d.utf8, (size_t)d.utf8_len), i);
                    d.utf8_len = d.utf8_need = 0;
                    if (cp != 0xFFFD) em.key(Key::text, cp, 0);
                }
                return;
            }
            d.utf8_len = d.utf8_need = 0;  // a broken character: dropped
        }
        if (b == 0x1B && !em.pasted) {
            d.st = KeyDecoder::St::esc;
            d.started = now;
            d.seq_len = 0;
            return;
        }
        if (b < 0x80) {
            if (em.pasted) {
                bool after_cr = d.paste_cr;
                d.paste_cr = b == 0x0D;
                if (b == 0x0A) {
                    if (!after_cr) em.key(Key::enter, 0, 0);
                    return;
                }
                if (b == 0x1B) return;
            }
            text_key(em, b, 0, true);
            return;
        }
        const int need = utf8::sequence_length(b);
        if (need == 0) return;
        d.utf8[0] = (char)b;
        d.utf8_len = 1;
        d.utf8_need = need;
    }

    void add(uint8_t b) {
        if (d.seq_len < (int)sizeof d.seq) d.seq[d.seq_len++] = (char)b;
    }

    // Abandons a sequence that is not one: ESC is delivered as a key and the
    // bytes after it are taken as typed.
    void give_up() {
        char copy[sizeof d.seq];
        int n = d.seq_len;
        std::memcpy(copy, d.seq, (size_t)n);
        d.st = KeyDecoder::St::ground;
        d.seq_len = 0;
        em.key(Key::escape, 0, 0);
        for (int i = 0; i < n; ++i) byte((uint8_t)copy[i]);
    }

    void done() {
        d.st = KeyDecoder::St::ground;
        d.seq_len = 0;
    }

    void byte(uint8_t b) {
        using St = KeyDecoder::St;
        switch (d.st) {
        case St::ground: ground(b); return;
        case St::paste: paste(b); return;
        case St::esc:
            if (b == '[') {
                add(b);
                d.st = St::csi;
            } else if (b == 'O') {
                add(b);
                d.st = St::ss3;
            } else if (b == 0x1B) {
                em.key(Key::escape, 0, 0);
                d.started = now;
            } else {
                done();
                em.key(Key::escape, 0, 0);
                ground(b);
            }
            return;
        case St::csi: csi_byte(b); return;
        case St::ss3: ss3_byte(b); return;
        case St::linux_fn:
            done();
            if (b >= 'A' && b <= 'E') em.key(fkey(b - 'A' + 1), 0, 0);
            return;
        case St::x10:
            add(b);
            if (d.seq_len == 5) {  // "[M" and three bytes
                int btn = (uint8_t)d.seq[2] - 32, x = (uint8_t)d.seq[3] - 32, y = (uint8_t)d.seq[4] - 32;
                done();
                bool release = (btn & 3) == 3 && !(btn & 64);
                em.simple(Ev::mouse, release ? 3 : btn, x, y, !release);
            }
            return;
        }
    }

    void csi_byte(uint8_t b) {
        using St = KeyDecoder::St;
        if (d.seq_len == 1 && b == '[') {  // Linux console F1..F5: ESC [ [ A..E
            d.st = St::linux_fn;
            return;
        }
        if (d.seq_len == 1 && b == 'M') {  // X10 mouse report: three bytes follow
            add(b);
            d.st = St::x10;
            return;
        }
        const bool prefixed = d.seq_len > 1 && (d.seq[1] == '<' || d.seq[1] == '=' || d.seq[1] == '>' || d.seq[1] == '?');
        if (b >= 0x20 && b <= 0x3F && !(b == '$' && !prefixed)) {
            if (d.seq_len >= (int)sizeof d.seq) {
                done();
                return;
            }
            add(b);
            return;
        }
        if ((b >= 0x40 && b <= 0x7E) || b == '$') {
            Params ps = parse(d.seq + 1, d.seq_len - 1);
            done();
            csi_final((char)b, ps);
            return;
        }
        done();  // a control character inside: the sequence is dropped
        ground(b);
    }

    void ss3_byte(uint8_t b) {
        if (b >= '0' && b <= '9' && d.seq_len < 4) {  // old xterm: ESC O 2 P
            add(b);
            return;
        }
        int modp = d.seq_len > 1 ? d.seq[1] - '0' : 1;
        done();
        uint8_t mods = mods_of(modp);
        if (b == 'M') {
            em.key(Key::enter, 0, mods);
            return;
        }
        if (b >= 'a' && b <= 'd') {  // rxvt: Ctrl+cursor
            static constexpr Key k[] = {Key::up, Key::down, Key::right, Key::left};
            em.key(k[b - 'a'], 0, (uint8_t)(mods | kbd::CTRL));
            return;
        }
        for (const KeypadChar& k : KEYPAD_CHARS)
            if (k.final == (char)b) {
                em.key(Key::text, (uint32_t)k.text, 0);
                return;
            }
        for (const FinalKey& k : FINAL_KEYS)
            if (k.final == (char)b && b < 'a') {
                em.key(k.key, 0, (uint8_t)(k.mods | mods));
                return;
            }
    }

    void csi_final(char f, const Params& ps) {
        if (ps.prefix == '<') {
            if (f == 'M' || f == 'm') em.simple(Ev::mouse, ps.get(0, 0, 0), ps.get(1, 0, 0), ps.get(2, 0, 0), f == 'M');
            return;
        }
        if (ps.prefix == '?') {
            if (f == 'u') em.simple(Ev::kitty_flags, ps.get(0, 0, 0));
            else if (f == 'c') em.simple(Ev::device_attrs, ps.get(0, 0, 0));
            return;
        }
        if (ps.prefix) return;
        switch (f) {
        case '~': {
            int n = ps.get(0, 0, 0);
            if (n == 200) {
                d.st = KeyDecoder::St::paste;
                d.in_paste = true;
                d.paste_match = 0;
                d.paste_cr = false;
                return;
            }
            if (n == 27) {  // xterm's modifyOtherKeys: CSI 27 ; mod ; code ~
                text_key(em, (uint32_t)ps.get(2, 0, 0), mods_of(ps.get(1, 0, 1)), true);
                return;
            }
            numbered_key(em, n, 0, ps);
            return;
        }
        case '$': numbered_key(em, ps.get(0, 0, 0), kbd::SHIFT, ps); return;
        case '^': numbered_key(em, ps.get(0, 0, 0), kbd::CTRL, ps); return;
        case '@': numbered_key(em, ps.get(0, 0, 0), kbd::SHIFT | kbd::CTRL, ps); return;
        case 'u': kitty_key(em, ps); return;
        case 'M':
            // xterm's keypad Enter with modifiers in the application keypad
            // (CSI 1 ; mod M); three numbers are rxvt's mouse report.
            if (ps.fields <= 2 && ps.get(0, 0, 1) == 1) em.key(Key::enter, 0, mods_of(ps.get(1, 0, 1)));
            return;
        case 'I':
            if (ps.fields == 0) em.simple(Ev::focus_in);
            return;
        case 'O':
            if (ps.fields == 0) em.simple(Ev::focus_out);
            return;
        case 'R':
            if (ps.fields == 2 && ps.get(0) != 1) {
                em.simple(Ev::cursor_report, ps.get(0, 0, 0), ps.get(1, 0, 0));
                return;
            }
            break;
        default: break;
        }
        for (const FinalKey& k : FINAL_KEYS) {
            if (k.final != f) continue;
            bool press = ps.get(1, 1, 1) != 3;
            em.key(k.key, 0, (uint8_t)(k.mods | mods_of(ps.get(1, 0, 1))), press);
            return;
        }
    }

    void paste(uint8_t b) {
        static constexpr char END[] = "\x1b[201~";
        if (b == (uint8_t)END[d.paste_match]) {
            if (++d.paste_match == 6) {
                d.paste_match = 0;
                d.in_paste = false;
                d.st = KeyDecoder::St::ground;
                em.pasted = false;
            }
            return;
        }
        if (d.paste_match > 0) {  // not the end after all: the bytes were text
            for (int i = 1; i < d.paste_match; ++i) ground((uint8_t)END[i]);
            d.paste_match = 0;
            if (b == 0x1B) {
                d.paste_match = 1;
                return;
            }
        }
        ground(b);
    }
};

}  // namespace

void KeyDecoder::feed(std::string_view bytes, long long now_ms, EventSink& out) {
    Machine m{*this, Emitter{out, in_paste}, now_ms};
    for (char c : bytes) {
        m.em.pasted = in_paste;
        m.byte((uint8_t)c);
    }
}

void KeyDecoder::tick(long long now_ms, EventSink& out) {
    if (deadline() < 0 || now_ms < deadline()) return;
    Machine m{*this, Emitter{out, false}, now_ms};
    if (st == St::esc) {
        st = St::ground;
        m.em.key(Key::escape, 0, 0);
    } else {
        m.give_up();
    }
}

}  // namespace px
