// The screen save: one buffer of 25 rows (characters and attributes) that a
// pop-up, a prompt box or the DOS command fills before it draws and empties
// when it puts the rows back. Only one set of rows is held at a time.
#include "screen/screen_save.h"

#include "foundation/program_end.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"

ScreenSaveState screen_save;

namespace {

ScreenSaveState& s = screen_save;

[[noreturn]] void save_error() { abort_with_message("ＶＲＡＭ退避エラー"_sj); }

}  // namespace

void screen_save_init() {
    if (s.save_buffer) return;
    s.save_count = 0;
    s.save_held = false;
    s.save_buffer = (scr::SavedRow*)dos::mem_alloc((long)sizeof(scr::SavedRow) * scr::ROWS);
    if (!s.save_buffer) {
        scr::console_control("\x1b[2J");
        abort_with_message("メモリ不足で起動できません。"_sj);
    }
}

void screen_save_free() {
    if (s.save_buffer) dos::mem_free(s.save_buffer);
    s.save_buffer = nullptr;
    s.save_held = false;
    s.save_count = 0;
}

void save_rows(int first, int count) {
    if (s.save_held || count < 0 || count > scr::ROWS) save_error();
    if (first < 1 || first + count - 1 > scr::ROWS) save_error();
    // Code that runs before start-up reserved the buffer (or after it was
    // given back) still gets its rows kept.
    if (!s.save_buffer) screen_save_init();
    for (int i = 0; i < count; ++i) scr::save_row(first + i, s.save_buffer[i]);
    s.save_first = first;
    s.save_count = count;
    s.save_held = true;
}

void restore_rows() {
    if (!s.save_held) return;
    for (int i = 0; i < s.save_count; ++i) scr::restore_row(s.save_first + i, s.save_buffer[i]);
    s.save_held = false;
}

void screen_save_reset() {
    screen_save_free();
    screen_save = ScreenSaveState{};
}
