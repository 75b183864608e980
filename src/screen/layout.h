// Screen layout: attributes and their monochrome mapping, status notices, the
// message box, the title screen and the framed box.
#pragma once
#include <cstdint>
#include <utility>

#include "foundation/text.h"
#include "platform/terminal/screen.h"

// Attributes in the machine's numbering; reversed forms carry ATTR_REVERSE.
constexpr uint8_t ATTR_REVERSE = 0x08;
constexpr uint8_t ATTR_BLACK = 0;
constexpr uint8_t ATTR_BLUE = 1;
constexpr uint8_t ATTR_RED = 2;
constexpr uint8_t ATTR_MAGENTA = 3;
constexpr uint8_t ATTR_GREEN = 4;
constexpr uint8_t ATTR_CYAN = 5;
constexpr uint8_t ATTR_YELLOW = 6;
constexpr uint8_t ATTR_WHITE = 7;
constexpr uint8_t ATTR_REV_WHITE = ATTR_WHITE | ATTR_REVERSE;
constexpr uint8_t ATTR_REV_GREEN = ATTR_GREEN | ATTR_REVERSE;
constexpr uint8_t ATTR_REV_CYAN = ATTR_CYAN | ATTR_REVERSE;
constexpr uint8_t ATTR_REV_YELLOW = ATTR_YELLOW | ATTR_REVERSE;

// The machine's single-byte line graphics.
constexpr uint16_t GRAPH_HORIZONTAL = 0x95;
constexpr uint16_t GRAPH_VERTICAL = 0x96;
constexpr uint16_t GRAPH_TOP_LEFT = 0x98;
constexpr uint16_t GRAPH_TOP_RIGHT = 0x99;
constexpr uint16_t GRAPH_BOTTOM_LEFT = 0x9A;
constexpr uint16_t GRAPH_BOTTOM_RIGHT = 0x9B;
constexpr uint16_t GRAPH_EMPTY_LABEL = 0x80;

struct LayoutState {
    bool monochrome = false;
    int status_depth = 0;
    // the framed box
    int box_top = 0, box_left = 0, box_height = 0, box_width = 0;
    Field<80> box_title_text;
    uint8_t box_inside_attr = ATTR_WHITE;
    uint8_t box_title_attr = ATTR_WHITE;
    // what the notices covered, put back when they go
    scr::SavedRow status_saved_row;         // row 22
    scr::SavedRow message_saved_rows[3];    // rows 21 to 23
    bool progress_shown = false;            // a progress notice stands over row 22
    scr::SavedRow progress_saved_row;
    std::pair<int, int> progress_cursor{1, 1};
};
extern LayoutState layout;

void set_monochrome();
// Sets the current attribute through the monochrome mapping.
void set_attribute(uint8_t a);
void default_attribute();
uint8_t title_attribute();

// Notices hold at most this many bytes (keeps them inside the input row).
constexpr int NOTICE_MAX = 72;

void status_message(TextView text);
void status_remove();
void status_flash(TextView text);
// The notice of a step in progress: shown at once, also over another notice
// (the one of the operation it is part of), and replaced by each new text;
// progress_remove puts back what it covered.
void progress_notice(TextView text);
void progress_remove();
void message_box(TextView text);
// The message box's first half: rows 21 to 23 kept, the bell, the box drawn.
void draw_message_box(TextView text);
// Shows (or takes away) the lasting mark that there is no line: "回線断" in
// the notice attribute at row 23, columns 1 to 6. Cursor and attribute stay.
void no_line_mark(bool shown);
// In the same place, while a line is being connected: "接続中".
void connecting_mark();
void draw_title_screen();
// The title screen's second line (38 bytes).
TextView title_credit_line();

void box_define(int top, int left, int height, int width);
void box_title(TextView text);
void box_title_attribute(uint8_t a);
void box_draw();
void box_clear_inside();

struct Position {
    int row, col;
};
Position input_position();   // (22, 1); the input line starts at (22, 7)

void layout_reset();
