// The pop-up menu every dialog uses.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int MENU_MAX_ITEMS = 80;
constexpr int MENU_PAGE_ROWS = 20;
constexpr int MENU_TEXT_MAX = 78;   // title and item texts, in bytes
constexpr int MENU_TIMEOUT_SECONDS = 20;

enum MenuResult { MENU_RUNNING = 0, MENU_CHOSEN = 1, MENU_CANCELLED = 2 };

struct MenuState {
    Field<MENU_TEXT_MAX> menu_title;
    Field<MENU_TEXT_MAX> menu_items[MENU_MAX_ITEMS + 1];   // 1..80
    int menu_count = 0;
    int menu_top = 0, menu_left = 0;
    int menu_width = 0;
    int menu_visible = 0;
    int menu_page = 0;
    int menu_cursor = 0;
    MenuResult menu_result = MENU_RUNNING;
    int menu_key_time = 0;
    bool menu_active = false;     // inside menu_run's loop
    // The key being handled: its code and the modifiers held when it came.
    uint16_t menu_key = 0;
    bool key_shift = false;
    bool key_ctrl = false;
};
extern MenuState menu;

void menu_begin(TextView title, int row, int col);
void menu_add(TextView text);
bool menu_run(int initial);
int menu_choice();
Text menu_choice_text();
// Words of items become the items ("_" shows as a blank); the 1-based index
// chosen, 0 when cancelled or when there is no word.
int choice_menu(TextView items, TextView title, int row, int col, int initial);
struct MenuPosition {
    int row, col;
};
MenuPosition menu_position(int function_number);

// The menu's meaning of a function number for a key bound to it (what the
// key dispatch reports under key mode 2): 1 next page, 2 previous page,
// 3 up, 4 down, 5 choose, 12 cancel; other numbers do nothing.
void menu_function(int f);

// The title as the top frame line shows it, with the page marker when the
// items fill more than one page.
Text menu_shown_title();

// Mouse actions inside a running menu (nothing when no menu runs).
void menu_hover_row(int row);
void menu_mouse_choose();
void menu_mouse_cancel();
void menu_mouse_next_page();

void menu_reset();
