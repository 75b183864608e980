// The input line editor: the two-row input field and the one-row field of the
// prompt boxes, with the undo copy and the alternate line. It waits for each
// key in the main loop's key wait (screen_hooks.key_wait).
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int INPUT_LINE_MAX = 146;

struct EditState {
    Field<146> line_left;
    Field<146> line_right;
    Field<146> undo_left;
    Field<146> undo_right;
    int line_max = INPUT_LINE_MAX;
    int field_row = 22, field_col = 7;
    int cursor_row = 22, cursor_col = 7;
    bool deleting_run = false;
    bool moving_run = false;
    int end_key = 0;
};

struct EditorState {
    EditState current;
    EditState saved_main_state;
    EditState main_line_state;
    EditState other_line_state;
    bool alternate_active = false;
    Field<80> prompt_text;
    Field<146> unsent;  // a finished line that could not be sent
    // While the host asks for a secret, the input line shows a mask for
    // each character; a line finished so is a secret, of which no copy is
    // kept (the undo copy, the stale copy of the other line).
    bool masked = false;
    bool line_secret = false;
    // What stood in the input line when a secret was asked for: it is
    // never part of the secret; once the secret is done it is the undo copy,
    // so that undo brings it back.
    Field<146> set_aside;
    // The prompt of the input line when it is not "入力＞" (a login
    // script asking for a secret); the field starts after it.
    Field<40> prompt_instead;
};
extern EditorState editor;

void init_editor();
// Edits a line that starts empty at (row, col) until Enter, a cancel in a
// prompt box, or the end of the program (then the result is empty).
Text edit_line(int row, int col);
struct PromptResult {
    Text text;
    bool accepted;
};
// The one-row field of the prompt boxes at the screen cursor: the initial
// text arrives as typed keys, undo brings back undo_text, and the main
// line's state is put back afterwards. Not accepted when cancelled.
PromptResult prompt_line(int maximum, TextView initial, TextView undo_text);
Text current_line();
// The input line is shown masked: its text is a secret.
bool input_masked();
// The line edit_line gave last was typed as a secret.
bool last_line_secret();
// The next input line (not a prompt box) starts with this text, the cursor
// after it: a line that could not be sent is not lost.
void keep_unsent(TextView text);

// What the key wait asks of the editor between keys: whether the line was
// finished (a function or a mouse action set end_key), the visible cursor
// put back at the text cursor, and the mask of the input line made to
// follow whether the host asks for a secret.
bool line_finished();
void cursor_to_field();
void follow_secret_question();

// Editing functions 1 to 13 and 46.
void editor_function(int f);
// The prompt at row 22: "入力" (reversed while the alternate line is used) and "＞".
void draw_prompt();
// Another prompt for the input line (empty: "入力＞" again): the field then
// starts after it, and is drawn again at once when it is being edited.
void set_input_prompt(TextView prompt);
// The column the input line's field starts at, after the prompt.
int input_column();
// The input line's text stays on row 22: row 23 beside its start is free.
bool input_on_one_row();
// Draws the field from its start and puts the cursor after line_left.
void redraw_input();

void editor_reset();
