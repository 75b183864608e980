// The control-character key and the BREAK key (functions 47 and 48).
#include "tools/control_character.h"

#include "chat/line.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/line/serial.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/layout.h"

namespace {

// As long as a prefix key waits for its second key.
constexpr int NEXT_KEY_WAIT_MS = 5000;

// Waits for the next key; 0 when none came in time.
uint16_t next_key() {
    last_key = 0;
    const long long deadline = dos::ticks_ms() + NEXT_KEY_WAIT_MS;
    for (;;) {
        if (key_available()) return read_key();
        const long long left = deadline - dos::ticks_ms();
        if (left <= 0) return 0;
        kbd::wait_input((int)left, false);
    }
}

// There is a line to send on; the user is told when there is none.
bool line_to_send_on() {
    if (line.line_open && !line.line_shared && serial::connecting()) {
        message_box("接続中のため送信できません"_sj);
        return false;
    }
    if (!line_usable()) {
        message_box("回線が無いため送信できません"_sj);
        no_line_mark(true);
        return false;
    }
    return true;
}

void tell_not_sent() {
    if (serial::hung_up()) {
        message_box("回線が無いため送信できません"_sj);
        no_line_mark(true);
        return;
    }
    message_box("相手が受信しないため送信できません"_sj);
}

}  // namespace

int control_code_of(uint16_t key) {
    if (key < 0x20) return key;
    // The capitals with @ [ \ ] ^ _ around them, and the small letters.
    if ((key >= '@' && key <= '_') || (key >= 'a' && key <= 'z')) return key & 0x1F;
    return -1;
}

void send_control_character() {
    if (!line_to_send_on()) return;
    // A letter must come as a letter, not into the front end.
    const bool fep = environment_record.fep_control == 1 && key_mode == 0;
    if (fep) ime::switch_off();
    const int row = scr::cursor_row(), col = scr::cursor_col();
    status_message("制御文字: Ctrl+キーか英字で送信（他のキーで取消）"_sj);
    scr::flush();
    const uint16_t key = next_key();
    status_remove();
    scr::set_cursor(row, col);
    if (fep) ime::switch_on();
    last_key = 0;  // the key is the function's, whatever it was
    const int code = control_code_of(key);
    if (key == 0 || code < 0) return;
    // The line may have gone while the key was awaited.
    if (!line_usable()) {
        tell_not_sent();
        return;
    }
    if (!put_byte((uint8_t)code)) tell_not_sent();
}

void send_line_break() {
    if (!line_to_send_on()) return;
    switch (put_break()) {
    case serial::Break::sent: status_flash("ブレークを送りました"_sj); break;
    case serial::Break::none: message_box("この回線にはブレークがありません"_sj); break;
    case serial::Break::failed: tell_not_sent(); break;
    }
}
