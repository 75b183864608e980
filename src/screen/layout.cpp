// Screen layout: attributes and the monochrome mapping, the status message on
// the input row, the message box, the title screen and the framed box.
#include "screen/layout.h"

#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/screen.h"
#include "screen/pointer.h"

LayoutState layout;

namespace {

constexpr int STATUS_ROW = 22;
constexpr int BOX_FIRST_ROW = 21;
// The mark of a missing line: below the prompt, left of the input line's
// second row, where nothing else stays.
constexpr int NO_LINE_ROW = 23;
constexpr int NO_LINE_WIDTH = 6;

// Green, cyan and yellow have no place on a monochrome display: they become
// white, their reversed forms reversed white.
uint8_t mapped(uint8_t a) {
    if (!layout.monochrome) return a;
    switch (a) {
    case ATTR_GREEN:
    case ATTR_CYAN:
    case ATTR_YELLOW:
        return ATTR_WHITE;
    case ATTR_REV_GREEN:
    case ATTR_REV_CYAN:
    case ATTR_REV_YELLOW:
        return ATTR_REV_WHITE;
    default:
        return a;
    }
}

// A notice never reaches past the input row's ends. One too long for it is
// shortened before the word that no longer fits (when the cut keeps at
// least half of it), never inside a character, and ends in "…".
Text notice_text(TextView text) {
    if ((int)text.size() <= NOTICE_MAX) return Text(text);
    const TextView dots = "…"_sj;
    Fitted fitted = fit_line(text, NOTICE_MAX - (int)dots.size());
    Text& piece = fitted.piece;
    size_t word_start = piece.size();
    for (size_t i = 0; i < piece.size(); i += char_len_at(piece, i))
        if (is_delimiter(char_at(piece, i))) word_start = i;
    const bool cut_inside_word = !fitted.rest.empty() && !is_delimiter(char_at(fitted.rest, 0));
    if (cut_inside_word && word_start >= piece.size() / 2 && word_start < piece.size()) piece.resize(word_start);
    return trim_right(piece) + Text(dots);
}

// Column left of a notice of w columns, centred over the input line.
int notice_column(int w) { return (78 - w) / 2; }

void horizontal_lines(int n) {
    for (int i = 0; i < n; ++i) scr::put_char(GRAPH_HORIZONTAL);
}

}  // namespace

void set_monochrome() { layout.monochrome = true; }

void set_attribute(uint8_t a) { scr::set_attr(mapped(a)); }

void default_attribute() { scr::set_attr(ATTR_WHITE); }

uint8_t title_attribute() { return layout.monochrome ? ATTR_WHITE : ATTR_REV_CYAN; }

namespace {

// The notice's box on the status row.
void draw_notice(TextView text) {
    Text t = notice_text(text);
    int c = notice_column((int)t.size() + 4);
    scr::set_cursor(STATUS_ROW, c);
    default_attribute();
    scr::put_char(' ');
    scr::cursor_hide();
    set_attribute(ATTR_REV_GREEN);
    scr::print("　"_sj);
    scr::print(t);
    scr::print("　"_sj);
    default_attribute();
}

}  // namespace

void status_message(TextView text) {
    ++layout.status_depth;
    if (layout.status_depth > 1) return;  // only the outermost one shows
    pointer_hide();
    scr::save_row(STATUS_ROW, layout.status_saved_row);
    draw_notice(text);
}

void progress_notice(TextView text) {
    pointer_hide();
    if (layout.progress_shown) {
        scr::restore_row(STATUS_ROW, layout.progress_saved_row);
    } else {
        scr::save_row(STATUS_ROW, layout.progress_saved_row);
        layout.progress_cursor = {scr::cursor_row(), scr::cursor_col()};
    }
    layout.progress_shown = true;
    draw_notice(text);
    scr::flush();
}

void progress_remove() {
    if (!layout.progress_shown) return;
    layout.progress_shown = false;
    scr::restore_row(STATUS_ROW, layout.progress_saved_row);
    scr::set_cursor(layout.progress_cursor.first, layout.progress_cursor.second);
    if (layout.status_depth == 0) scr::cursor_show();
    scr::flush();
}

void status_remove() {
    scr::cursor_show();
    if (layout.status_depth == 0) return;
    if (layout.status_depth == 1) scr::restore_row(STATUS_ROW, layout.status_saved_row);
    --layout.status_depth;
}

void status_flash(TextView text) {
    status_message(text);
    scr::flush();
    dos::sleep_ms(500);
    status_remove();
}

void draw_message_box(TextView text) {
    pointer_hide();
    scr::cursor_hide();
    for (int i = 0; i < 3; ++i) scr::save_row(BOX_FIRST_ROW + i, layout.message_saved_rows[i]);
    scr::bell();
    Text t = notice_text(text);
    int w = (int)t.size() + 4;
    int c = notice_column(w);
    default_attribute();
    for (int i = 0; i < 3; ++i) {
        scr::set_cursor(BOX_FIRST_ROW + i, c);
        scr::put_char(' ');
    }
    set_attribute(ATTR_REV_WHITE);
    scr::set_cursor(BOX_FIRST_ROW, c + 1);
    scr::print_blanks(w);
    scr::set_cursor(BOX_FIRST_ROW + 1, c + 1);
    scr::print("　"_sj);
    scr::print(t);
    scr::print("　"_sj);
    scr::set_cursor(BOX_FIRST_ROW + 2, c + 1);
    scr::print_blanks(w);
    default_attribute();
}

void message_box(TextView text) {
    draw_message_box(text);
    scr::flush();
    // Keys pressed meanwhile stay queued for whoever reads next.
    dos::sleep_ms(1000);
    for (int i = 0; i < 3; ++i) scr::restore_row(BOX_FIRST_ROW + i, layout.message_saved_rows[i]);
}

void no_line_mark(bool shown) {
    pointer_hide();
    const int row = scr::cursor_row(), col = scr::cursor_col();
    const uint8_t attr = scr::attr();
    scr::set_cursor(NO_LINE_ROW, 1);
    if (shown) {
        set_attribute(ATTR_REV_GREEN);
        scr::print("回線断"_sj);
    } else {
        default_attribute();
        scr::print_blanks(NO_LINE_WIDTH);
    }
    scr::set_attr(attr);
    scr::set_cursor(row, col);
}

void connecting_mark() {
    pointer_hide();
    const int row = scr::cursor_row(), col = scr::cursor_col();
    const uint8_t attr = scr::attr();
    scr::set_cursor(NO_LINE_ROW, 1);
    set_attribute(ATTR_REV_CYAN);
    scr::print("接続中"_sj);
    scr::set_attr(attr);
    scr::set_cursor(row, col);
}

void draw_title_screen() {
    scr::cursor_hide();
    default_attribute();
    scr::clear_screen_home();
    box_define(5, 19, 4, 42);
    box_draw();
    scr::set_cursor(6, 20);
    set_attribute(ATTR_REV_CYAN);
    scr::print("　おしゃべりしましょ　ハルモ９１(丙)改  "_sj);
    scr::set_cursor(7, 21);
    set_attribute(ATTR_GREEN);
    scr::print(title_credit_line());
    default_attribute();
}

TextView title_credit_line() { return "  Copyright (C) 2026 ハルモ開発チーム "_sj; }

void box_define(int top, int left, int height, int width) {
    layout.box_top = top;
    layout.box_left = left;
    layout.box_height = height;
    layout.box_width = width;
    layout.box_title_text.clear();
    layout.box_inside_attr = ATTR_WHITE;
    layout.box_title_attr = ATTR_WHITE;
}

void box_title(TextView text) {
    // A title wider than the box is cut to it when the box is drawn.
    if (!layout.box_title_text.set(text)) layout.box_title_text.set(fit_line(text, 80).piece);
}

void box_title_attribute(uint8_t a) { layout.box_title_attr = a; }

void box_draw() {
    const int row = scr::cursor_row(), col = scr::cursor_col();
    const int top = layout.box_top, left = layout.box_left;
    const int height = layout.box_height, width = layout.box_width;
    Text title = layout.box_title_text.str();
    if ((int)title.size() > width) title = fit_line(title, width < 0 ? 0 : width).piece;
    const int tlen = (int)title.size();
    const int before = (width - tlen) / 2;

    default_attribute();
    scr::set_cursor(top - 1, left - 1);
    scr::put_char(GRAPH_TOP_LEFT);
    horizontal_lines(before);
    set_attribute(layout.box_title_attr);
    scr::print(title);
    default_attribute();
    horizontal_lines(width - tlen - before);
    scr::put_char(GRAPH_TOP_RIGHT);
    for (int r = top; r < top + height; ++r) {
        scr::set_cursor(r, left - 1);
        scr::put_char(GRAPH_VERTICAL);
        scr::set_cursor(r, left + width);
        scr::put_char(GRAPH_VERTICAL);
    }
    scr::set_cursor(top + height, left - 1);
    scr::put_char(GRAPH_BOTTOM_LEFT);
    horizontal_lines(width);
    scr::put_char(GRAPH_BOTTOM_RIGHT);
    scr::set_cursor(row, col);
}

void box_clear_inside() {
    set_attribute(layout.box_inside_attr);
    scr::clear_rect(layout.box_top, layout.box_left, layout.box_height, layout.box_width);
    default_attribute();
}

Position input_position() { return {22, 1}; }

void layout_reset() { layout = LayoutState{}; }
