// The input line editor. The text is kept split at the cursor (line_left,
// line_right); the field is drawn from its start on every change.
#include "screen/editor.h"

#include "foundation/run_flags.h"
#include "foundation/sjis_literal.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/function_numbers.h"
#include "screen/hooks.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/pointer.h"

EditorState editor;

namespace {

// Bytes per row when the cursor changes rows (functions 3 and 4).
constexpr int ROW_BYTES = 73;
// Drawing on the field's first row goes on at the next row from this column.
constexpr int WRAP_COLUMN = 80;

EditState& cur() { return editor.current; }

int line_length() { return cur().line_left.size() + cur().line_right.size(); }

bool in_prompt_box() { return key_mode == 1; }

void take_undo_copy() {
    EditState& e = cur();
    if (line_length() == 0) return;
    e.undo_left = e.line_left;
    e.undo_right = e.line_right;
}

void end_runs() {
    take_undo_copy();
    cur().deleting_run = false;
    cur().moving_run = false;
}

void start_deleting_run() {
    if (cur().deleting_run) return;
    take_undo_copy();
    cur().deleting_run = true;
}

void start_moving_run() {
    if (cur().moving_run) return;
    take_undo_copy();
    cur().moving_run = true;
}

// The first character of line_right goes to the end of line_left.
void move_right_one() {
    Text right = cur().line_right.str();
    uint16_t c = take_first_char(right);
    cur().line_left.append_char(c);
    cur().line_right.set(right);
}

// The last character of line_left goes to the front of line_right.
void move_left_one() {
    Text left = cur().line_left.str();
    uint16_t c = take_last_char(left);
    cur().line_right.set(char_text(c) + cur().line_right.str());
    cur().line_left.set(left);
}

template <int N>
void drop_last(Field<N>& f) {
    Text t = f.str();
    drop_last_char(t);
    f.set(t);
}

template <int N>
void drop_first(Field<N>& f) {
    Text t = f.str();
    drop_first_char(t);
    f.set(t);
}

// A typed character goes in at the cursor when the rules let it.
void insert_char(uint16_t c) {
    EditState& e = cur();
    int bytes = char_bytes(c);
    if (bytes == 2) {
        if (c >= kbd::KEY_PF1 && c <= kbd::KEY_EL) return;  // function and special keys
        if (e.line_left.size() >= e.line_max - 1) return;
    } else {
        bool printable = (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF);
        if (!printable || e.line_left.size() >= e.line_max) return;
    }
    e.deleting_run = false;
    e.moving_run = false;
    // A full line gives up characters at its end, so that it never grows
    // beyond line_max (a double-byte character may need two single ones).
    while (line_length() + bytes > e.line_max && !e.line_right.empty()) drop_last(e.line_right);
    e.line_left.append_char(c);
    redraw_input();
}

void backspace() {
    if (cur().line_left.empty()) return;
    start_deleting_run();
    drop_last(cur().line_left);
    redraw_input();
}

void tab() {
    end_runs();
    int n = 8 - cur().line_left.size() % 8;
    if (line_length() + n > cur().line_max) return;
    for (int i = 0; i < n; ++i) insert_char(' ');
}

void cursor_right() {
    EditState& e = cur();
    if (e.line_right.empty()) return;
    if (last_key == kbd::KEY_RIGHT && ctrl_with_last_key()) {
        editor_function(F_LINE_END);
        return;
    }
    start_moving_run();
    move_right_one();
    redraw_input();
}

void cursor_left() {
    EditState& e = cur();
    if (e.line_left.empty()) return;
    if (last_key == kbd::KEY_LEFT && ctrl_with_last_key()) {
        editor_function(F_LINE_START);
        return;
    }
    start_moving_run();
    move_left_one();
    redraw_input();
}

void other_row() {
    EditState& e = cur();
    if (line_length() <= ROW_BYTES) return;
    start_moving_run();
    int left = e.line_left.size();
    if (left < ROW_BYTES) {
        int target = left + ROW_BYTES;
        while (e.line_left.size() < target && !e.line_right.empty()) move_right_one();
    } else if (left == ROW_BYTES) {
        e.line_right.set(e.line_left.str() + e.line_right.str());
        e.line_left.clear();
    } else {
        if (left == e.line_max) move_left_one();
        int start = e.line_left.size();
        while (e.line_left.size() > start - ROW_BYTES) move_left_one();
    }
    redraw_input();
}

void finish_line() {
    end_runs();
    cur().end_key = kbd::KEY_CR;
    last_key = 0;
}

void delete_at_cursor() {
    EditState& e = cur();
    if (e.line_right.empty()) return;
    start_deleting_run();
    drop_first(e.line_right);
    redraw_input();
}

void clear_line() {
    if (line_length() == 0) return;
    end_runs();
    cur().line_left.clear();
    cur().line_right.clear();
    redraw_input();
}

// The undo copy comes back; a copy longer than the field allows (a prompt
// whose undo text exceeds its limit) is cut at its end.
void bring_back() {
    EditState& e = cur();
    e.deleting_run = false;
    e.line_left = e.undo_left;
    e.line_right = e.undo_right;
    while (line_length() > e.line_max) {
        if (!e.line_right.empty()) drop_last(e.line_right);
        else drop_last(e.line_left);
    }
    redraw_input();
}

void escape() {
    if (key_mode == 0 && upper_mode != UPPER_NORMAL) {
        screen_hooks.close_upper_view();
    } else if (line_length() != 0) {
        clear_line();
    } else if (key_mode != 0) {
        cur().end_key = kbd::KEY_ESC;
    }
    drop_pending_keys();
}

// Function 46. A prompt box keeps its own line: exchanging it with the
// alternate line would leave the prompt's state in place of the main line.
void swap_lines() {
    if (in_prompt_box()) return;
    if (!editor.alternate_active) {
        editor.main_line_state = editor.current;
        editor.current = editor.other_line_state;
        editor.alternate_active = true;
    } else {
        editor.other_line_state = editor.current;
        editor.current = editor.main_line_state;
        editor.alternate_active = false;
    }
    draw_prompt();
    redraw_input();
}

// Drawing position inside the field, with the row rule of the first row.
struct FieldPen {
    int row, col;
    void wrap_if_needed(int field_row, int field_col) {
        if (row == field_row && col >= WRAP_COLUMN) {
            if (col <= scr::COLS) {
                scr::set_cursor(row, col);
                scr::clear_to_eol();
            }
            ++row;
            col = field_col;
        }
    }
};

// A masked character keeps its width.
constexpr uint16_t MASK_SINGLE = '*';
constexpr uint16_t MASK_DOUBLE = 0x8196;  // ＊

void draw_text(FieldPen& pen, TextView text) {
    const EditState& e = cur();
    const bool masked = input_masked();
    for (size_t i = 0; i < text.size(); i += char_len_at(text, i)) {
        pen.wrap_if_needed(e.field_row, e.field_col);
        uint16_t c = char_at(text, i);
        if (masked) c = char_bytes(c) == 2 ? MASK_DOUBLE : MASK_SINGLE;
        scr::set_cursor(pen.row, pen.col);
        scr::put_char(c);
        pen.col += char_bytes(c);
    }
}

void clear_field() {
    const EditState& e = cur();
    scr::set_cursor(e.field_row, e.field_col);
    scr::clear_to_eol();
    scr::set_cursor(e.field_row + 1, e.field_col);
    scr::clear_to_eol();
}

// Nothing of a secret stays behind in the editor once it is sent: not the
// undo copy, nor the copy of this line kept from before the lines were
// last exchanged.
void forget_secret() {
    EditState& stale = editor.alternate_active ? editor.other_line_state : editor.main_line_state;
    for (EditState* e : {&cur(), &stale}) {
        e->line_left = {};
        e->line_right = {};
        e->undo_left = {};
        e->undo_right = {};
    }
}

// A secret starts on an empty line: what stands in it is set aside, and
// the undo copy (which may hold it too) goes.
void set_line_aside() {
    EditState& e = cur();
    e.undo_left = {};
    e.undo_right = {};
    if (line_length() == 0) return;
    if (!editor.set_aside.set(e.line_left.str() + e.line_right.str())) editor.set_aside.clear();
    e.line_left = {};
    e.line_right = {};
}

// The secret is done: what was set aside is the line undo brings back.
void bring_aside_to_undo() {
    if (editor.set_aside.empty()) return;
    cur().undo_left.set(editor.set_aside);
    cur().undo_right = {};
    editor.set_aside.clear();
}

}  // namespace

void draw_prompt() {
    scr::set_cursor(22, 1);
    if (!editor.prompt_instead.empty()) {
        default_attribute();
        scr::print(editor.prompt_instead.view());
        return;
    }
    set_attribute(editor.alternate_active ? ATTR_REV_WHITE : ATTR_WHITE);
    scr::print("入力"_sj);
    default_attribute();
    scr::print("＞"_sj);
}

void redraw_input() {
    EditState& e = cur();
    pointer_hide();
    default_attribute();
    FieldPen pen{e.field_row, e.field_col};
    draw_text(pen, e.line_left);
    FieldPen at_cursor = pen;
    if (at_cursor.row == e.field_row && at_cursor.col >= WRAP_COLUMN) {
        ++at_cursor.row;
        at_cursor.col = e.field_col;
    }
    draw_text(pen, e.line_right);
    if (in_prompt_box()) {
        scr::set_cursor(pen.row, pen.col);
        scr::print_blanks(e.line_max - line_length());
    } else {
        if (pen.col <= scr::COLS) {
            scr::set_cursor(pen.row, pen.col);
            scr::clear_to_eol();
        }
        if (pen.row == e.field_row) {
            scr::set_cursor(e.field_row + 1, e.field_col);
            scr::clear_to_eol();
        }
    }
    e.cursor_row = at_cursor.row;
    e.cursor_col = at_cursor.col;
    scr::set_cursor(e.cursor_row, e.cursor_col);
}

// "入力＞" takes columns 1 to 6.
int input_column() { return editor.prompt_instead.empty() ? 7 : 1 + (int)editor.prompt_instead.size(); }

bool input_on_one_row() {
    // A prompt box keeps the input line's state aside meanwhile.
    const EditState& shown = key_mode == 0 ? cur() : editor.saved_main_state;
    return shown.field_col + (int)(shown.line_left.size() + shown.line_right.size()) < WRAP_COLUMN;
}

void set_input_prompt(TextView prompt) {
    if (editor.prompt_instead.view() == prompt) return;
    if (!editor.prompt_instead.set(prompt)) editor.prompt_instead.clear();
    if (key_mode != 0) return;
    // The old prompt and field go; the line is drawn after the new prompt.
    scr::set_cursor(22, 1);
    scr::clear_to_eol();
    cur().field_col = input_column();
    draw_prompt();
    redraw_input();
}

void init_editor() {
    editor.current = EditState{};
    editor.other_line_state = editor.current;
    editor.alternate_active = false;
}

Text current_line() { return cur().line_left.str() + cur().line_right.str(); }

bool input_masked() { return editor.masked && key_mode == 0; }

bool last_line_secret() { return editor.line_secret; }

void keep_unsent(TextView text) {
    if (!editor.unsent.set(text)) editor.unsent.clear();
}

// The mask follows the host, but what was typed masked stays masked until
// the line is empty: a prompt that goes away (the host gave up waiting)
// does not show it. The line is drawn again when the mask changes. When it
// comes, a line that stands there is set aside; once it goes, so does the
// undo copy of the secret, and undo brings back what was set aside.
void follow_secret_question() {
    if (key_mode != 0) return;
    const bool secret = screen_hooks.secret_asked() || (editor.masked && line_length() != 0);
    if (secret == editor.masked) return;
    editor.masked = secret;
    if (secret) {
        set_line_aside();
    } else {
        cur().undo_left = {};
        cur().undo_right = {};
        bring_aside_to_undo();
    }
    redraw_input();
}

bool line_finished() { return cur().end_key != 0; }

void cursor_to_field() { scr::set_cursor(cur().cursor_row, cur().cursor_col); }

Text edit_line(int row, int col) {
    EditState& e = cur();
    e.field_row = row;
    e.field_col = col;
    e.end_key = 0;
    e.deleting_run = false;
    e.moving_run = false;
    e.line_left.clear();
    e.line_right.clear();
    if (key_mode == 0 && !editor.unsent.empty()) {
        e.line_left = editor.unsent;
        editor.unsent.clear();
    }
    if (key_mode == 0) {
        editor.masked = screen_hooks.secret_asked();
        editor.line_secret = false;
        if (editor.masked) set_line_aside();
    }
    redraw_input();
    for (;;) {
        screen_hooks.key_wait();
        if (cur().end_key != 0) break;
        switch (uint16_t k = last_key) {
        case 0: break;
        case kbd::KEY_CR: finish_line(); break;
        case kbd::KEY_BS: backspace(); break;
        case kbd::KEY_TAB: tab(); break;
        default: insert_char(k); break;
        }
        if (run_flags.exit_requested) return Text();
        if (cur().end_key != 0) break;
    }
    if (key_mode == 0) {
        // A line finished while the host asks for a secret, or one typed
        // masked, is a secret.
        editor.line_secret = editor.masked || screen_hooks.secret_asked();
        clear_field();
        cur().cursor_row = cur().field_row;
        cur().cursor_col = cur().field_col;
        scr::set_cursor(cur().cursor_row, cur().cursor_col);
        scr::cursor_show();
    }
    Text text = current_line();
    if (key_mode == 0 && editor.line_secret) {
        forget_secret();
        bring_aside_to_undo();
    }
    return text;
}

PromptResult prompt_line(int maximum, TextView initial, TextView undo_text) {
    int mode_before = key_mode;
    editor.saved_main_state = editor.current;
    key_mode = 1;
    EditState& e = cur();
    e.line_max = maximum < 1 ? 1 : maximum > INPUT_LINE_MAX ? INPUT_LINE_MAX : maximum;
    queue_typeahead(initial);
    if (!e.undo_left.set(undo_text)) e.undo_left.clear();
    e.undo_right.clear();
    e.deleting_run = false;
    e.moving_run = false;
    Text text = edit_line(scr::cursor_row(), scr::cursor_col());
    if (!editor.prompt_text.set(text)) editor.prompt_text.clear();
    bool accepted = cur().end_key != kbd::KEY_ESC && !run_flags.exit_requested;
    editor.current = editor.saved_main_state;
    key_mode = mode_before;
    return {editor.prompt_text.str(), accepted};
}

void editor_function(int f) {
    switch (f) {
    case F_CURSOR_RIGHT: cursor_right(); break;
    case F_CURSOR_LEFT: cursor_left(); break;
    case F_ROW_UP:
    case F_ROW_DOWN: other_row(); break;
    case F_ENTER: finish_line(); break;
    case F_DELETE: delete_at_cursor(); break;
    case F_LINE_START:
        end_runs();
        cur().line_right.set(cur().line_left.str() + cur().line_right.str());
        cur().line_left.clear();
        redraw_input();
        break;
    case F_LINE_END:
        end_runs();
        cur().line_left.set(cur().line_left.str() + cur().line_right.str());
        cur().line_right.clear();
        redraw_input();
        break;
    case F_DELETE_TO_END:
        end_runs();
        cur().line_right.clear();
        redraw_input();
        break;
    case F_DELETE_TO_START:
        end_runs();
        cur().line_left.clear();
        redraw_input();
        break;
    case F_CLEAR_LINE: clear_line(); break;
    case F_UNDO: bring_back(); break;
    case F_ESCAPE: escape(); break;
    case F_SWAP_LINES: swap_lines(); break;
    default: break;
    }
}

void editor_reset() { editor = EditorState{}; }
