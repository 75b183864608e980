// The pop-up menu: a framed list of up to 20 items per page (80 at most),
// laid over the screen near the label that opened it and taken away again
// with the rows it covered put back.
#include "screen/menu.h"

#include <algorithm>

#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/mouse.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/session.h"
#include "screen/function_numbers.h"
#include "screen/hooks.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/pointer.h"
#include "screen/screen_save.h"

// Runs one modal menu at a time on the shared state in menu. A caller starts with menu_begin, adds
// items with menu_add, then calls menu_run, which fits the frame to the screen, saves the rows
// beneath, loops until a result is set and puts the rows back. Keys reach the page and cursor
// helpers through handle_key; the mouse reaches them through mouse_poll and the menu_mouse
// functions, which act while menu_active is set. Moves redraw at once, whereas choosing and
// cancelling just set menu_result, which ends the loop. menu_choice and menu_choice_text read the
// outcome afterwards.
MenuState menu;

namespace {

MenuState& m = menu;

// Must stay equal to MENU_PAGE_ROWS: menu_add letters items by their index modulo this count,
// while digit_or_letter takes the letter as a row number.
constexpr int LETTER_COUNT = 20;   // A to T, one per row of a page

bool letters_on() { return environment_record.letter_select != 0; }

// Rounds up: 40 items give 39 / 20 + 1 = 2 pages, 41 give 3. An empty list still counts as one
// page.
int page_count() { return m.menu_count == 0 ? 1 : (m.menu_count - 1) / MENU_PAGE_ROWS + 1; }
// Like menu_page, this is the number of items before the page, not a page number: 45 items give
// 40.
int last_page() { return (page_count() - 1) * MENU_PAGE_ROWS; }

// Keeps the frame on the screen: never below row 23, never beyond column 80.
void fit_frame() {
    // The frame takes menu_visible + 2 rows, so with 20 items the top is at most 2 and the bottom
    // line falls on row 23.
    m.menu_top = std::max(1, std::min(m.menu_top, 22 - m.menu_visible));
    // Widened before the left edge is worked out, because menu_run may have lengthened the title
    // since the last menu_add.
    m.menu_width = std::max<int>(m.menu_width, m.menu_title.size());
    m.menu_left = std::max(1, std::min(m.menu_left, 79 - m.menu_width));
}

// Shifted: SHIFT was held with the key being handled, and that key is none
// of CLS, DUP and EL.
bool key_shifted() {
    if (!m.key_shift) return false;
    return m.menu_key != kbd::KEY_CLS && m.menu_key != kbd::KEY_DUP && m.menu_key != kbd::KEY_EL;
}

void draw_item(int row, uint8_t attribute) {
    // Row 0 means that no item is current, so callers may pass menu_cursor unchecked.
    if (row < 1 || row > m.menu_visible) return;
    const int index = m.menu_page + row;
    // Rows past the end of a short last page are drawn blank, which wipes the items of the page
    // shown before.
    TextView text = index <= m.menu_count ? m.menu_items[index].view() : TextView();
    scr::set_cursor(m.menu_top + row, m.menu_left + 1);
    set_attribute(attribute);
    scr::print(text);
    scr::print_blanks(m.menu_width - (int)text.size());
    default_attribute();
}

void highlight_current() { draw_item(m.menu_cursor, ATTR_REV_YELLOW); }

void draw_menu() {
    const int rows = m.menu_visible + 2;
    default_attribute();
    if (m.menu_left - 1 >= 1) {
        for (int r = 0; r < rows; ++r) {
            scr::set_cursor(m.menu_top + r, m.menu_left - 1);
            scr::put_char(' ');
        }
    }
    scr::clear_rect(m.menu_top, m.menu_left, rows, m.menu_width + 2);
    // The box is given the item area, one row and one column inside the rectangle just cleared.
    box_define(m.menu_top + 1, m.menu_left + 1, m.menu_visible, m.menu_width);
    box_title(menu_shown_title());
    box_title_attribute(title_attribute());
    box_draw();
    for (int row = 1; row <= m.menu_visible; ++row) draw_item(row, ATTR_WHITE);
    if (m.menu_cursor != 0) highlight_current();
}

// Makes another row of the page current; from_mouse: the pointer is already
// on that row and stays where the user put it.
void move_to(int row, bool from_mouse = false) {
    if (row == m.menu_cursor || row < 0 || row > m.menu_visible) return;
    draw_item(m.menu_cursor, ATTR_WHITE);
    m.menu_cursor = row;
    highlight_current();
    // The pointer follows the keyboard. The next mouse_poll sees it as moved and hovers over this
    // same row, which changes nothing.
    if (!from_mouse && pointer.mouse_on && row != 0) mouse::move_pointer(m.menu_top + row, m.menu_left + 1);
}

void go_to_page(int page) {
    // The cursor keeps its row across pages; the full redraw also renews the page marker in the
    // title.
    if (page == m.menu_page) return;
    m.menu_page = page;
    draw_menu();
}

void previous_page() {
    // Tested before the item count, so a shifted key goes to the first item even in a one-page
    // menu.
    if (key_shifted()) {
        go_to_page(0);
        move_to(1);
        return;
    }
    if (m.menu_count <= MENU_PAGE_ROWS) return;
    go_to_page(m.menu_page == 0 ? last_page() : m.menu_page - MENU_PAGE_ROWS);
}

void next_page() {
    if (m.menu_count <= MENU_PAGE_ROWS) return;
    int page = m.menu_page + MENU_PAGE_ROWS;
    // Wraps to the front: with 45 items, 40 + 20 = 60 lies past the end and gives page 0.
    go_to_page(page >= m.menu_count ? 0 : page);
}

void move_up() {
    if (key_shifted()) {
        move_to(1);
    } else if (m.menu_cursor <= 1) {
        move_to(m.menu_visible);
        previous_page();
    } else {
        move_to(m.menu_cursor - 1);
    }
}

void move_down() {
    if (key_shifted()) {
        move_to(m.menu_visible);
    } else if (m.menu_cursor >= m.menu_visible) {
        move_to(1);
        next_page();
    } else {
        move_to(m.menu_cursor + 1);
    }
}

void choose() {
    if (m.menu_cursor == 0) {
        scr::bell();
        return;
    }
    // On a blank row of a short last page nothing happens and the menu goes on.
    if (m.menu_page + m.menu_cursor <= m.menu_count) m.menu_result = MENU_CHOSEN;
}

void cancel() { m.menu_result = MENU_CANCELLED; }

// Digits move between pages; with the letters on, A to T choose a row of the
// page and "[" "]" turn the pages.
void digit_or_letter(uint16_t k) {
    if (k == '0') {
        go_to_page(0);
        move_to(1);
        return;
    }
    if (k >= '1' && k <= '9') {
        // Pages are counted from 1 and capped at the last: with 45 items, "2" gives offset 20, and
        // "7" gives 120, cut to 40.
        if (m.menu_count > MENU_PAGE_ROWS) go_to_page(std::min((k - '1') * MENU_PAGE_ROWS, last_page()));
        return;
    }
    if (!letters_on()) return;
    // CTRL with a letter arrives as a control code: 1 + 64 is "A" again.
    if (m.key_ctrl && k < 32) k += 64;
    if (k >= 'a' && k <= 'z') k -= 32;
    if (k == '[') {
        previous_page();
    } else if (k == ']') {
        next_page();
    } else if (k >= 'A' && k < 'A' + LETTER_COUNT) {
        int row = k - 'A' + 1;
        if (row > m.menu_visible) return;
        move_to(row);
        // A letter chooses at once, without ENTER, unless its row is blank on this page.
        if (m.menu_page + row <= m.menu_count) m.menu_result = MENU_CHOSEN;
    }
}

void handle_key(uint16_t k) {
    switch (k) {
    case kbd::KEY_UP: move_up(); break;
    case kbd::KEY_DOWN: move_down(); break;
    case kbd::KEY_LEFT: previous_page(); break;
    case kbd::KEY_RIGHT: next_page(); break;
    case kbd::KEY_CR: choose(); break;
    case kbd::KEY_ESC: cancel(); break;
    default: {
        // A key bound to a function is consumed by the dispatch, which tells
        // which menu function (if any) it stands for; the rest are digits
        // and letters.
        const int f = screen_hooks.dispatch_key();
        if (f != 0) menu_function(f);
        else if (last_key != 0) digit_or_letter(last_key);
        break;
    }
    }
}

int seconds_since(int then) {
    int d = dos::time_of_day() - then;
    // The clock restarts at midnight: from 86390 to 5 the difference is -86385, and adding 86400
    // gives 15 seconds.
    return d < 0 ? d + 86400 : d;
}

void interaction_loop() {
    const int saved_key_mode = key_mode;
    // Key mode 2 makes mouse_poll send movements and buttons to the menu; the caller's mode comes
    // back at the end.
    key_mode = 2;
    // Besides dropping waiting keys this marks the mouse position as discarded, so the first poll
    // does not move the cursor off the initial item.
    discard_keys();
    m.menu_result = MENU_RUNNING;
    m.menu_active = true;
    m.menu_key_time = dos::time_of_day();
    while (m.menu_result == MENU_RUNNING) {
        bool acted = false;
        highlight_current();
        mouse_poll();
        // A button may have ended the menu; leaving here keeps a waiting key from acting on it.
        if (m.menu_result != MENU_RUNNING) break;
        if (plat::stop_requested()) {
            cancel();
            break;
        }
        if (key_available()) {
            m.key_shift = shift_key_held();
            m.key_ctrl = ctrl_key_held();
            m.menu_key = read_key();
            m.menu_key_time = dos::time_of_day();
            if (m.menu_key != 0) handle_key(m.menu_key);
            m.menu_key = 0;
            acted = true;
        }
        if (m.menu_result != MENU_RUNNING) break;
        // Holding CTRL keeps restarting the timeout. Mouse actions do not, since menu_key_time
        // follows the keyboard alone.
        if (ctrl_key_held()) {
            m.menu_key_time = dos::time_of_day();
        } else if (seconds_since(m.menu_key_time) > MENU_TIMEOUT_SECONDS) {
            message_box("キャンセルします"_sj);
            cancel();
            break;
        }
        screen_hooks.line_tend();
        screen_hooks.clock_tick();
        // Skipped after a key, so that keys typed ahead are handled without a wait between them.
        if (!acted) kbd::wait_input(-1, false);
    }
    m.menu_active = false;
    draw_item(m.menu_cursor, ATTR_WHITE);
    key_mode = saved_key_mode;
    discard_keys();
}

}  // namespace

void menu_begin(TextView title, int row, int col) {
    m.menu_title.set(leading_bytes(title, MENU_TEXT_MAX));
    m.menu_top = row;
    m.menu_left = col;
    m.menu_width = m.menu_title.size();
    m.menu_visible = m.menu_count = m.menu_page = 0;
    m.menu_cursor = 0;
    m.menu_result = MENU_RUNNING;
    for (auto& item : m.menu_items) item.clear();
}

void menu_add(TextView text) {
    // Items past the 80th are dropped silently.
    if (m.menu_count >= MENU_MAX_ITEMS) return;
    ++m.menu_count;
    Text item;
    if (letters_on()) {
        // Letters start again on each page: item 21 gives 20 % 20 = 0, an "A". The two prefix
        // bytes count towards MENU_TEXT_MAX.
        item += (char)('A' + (m.menu_count - 1) % LETTER_COUNT);
        item += ' ';
    }
    item += leading_bytes(text, MENU_TEXT_MAX - item.size());
    m.menu_items[m.menu_count].set(item);
    m.menu_visible = std::min(m.menu_count, MENU_PAGE_ROWS);
    // The frame moves up as the list grows: one opened at row 24 starts at 21 with one item and at
    // 17 with five.
    m.menu_top = std::min(m.menu_top, 22 - m.menu_visible);
    m.menu_width = std::max<int>(m.menu_width, item.size());
    m.menu_left = std::min(m.menu_left, 79 - m.menu_width);
}

Text menu_shown_title() {
    Text title = m.menu_title.str();
    if (m.menu_count <= MENU_PAGE_ROWS || title.size() < 3) return title;
    // Replaces the last three bytes of the marker menu_run appended: 45 items on the page at
    // offset 20 show "2/3". One digit is enough, as 80 items make 4 pages.
    title.resize(title.size() - 3);
    title += (char)('0' + m.menu_page / MENU_PAGE_ROWS + 1);
    title += '/';
    title += (char)('0' + page_count());
    return title;
}

bool menu_run(int initial) {
    if (m.menu_count > MENU_PAGE_ROWS) {
        TextView marker = "　1/1"_sj;
        if (!m.menu_title.append(marker)) {
            // When the marker cannot be appended, the title is cut to leave exactly its room.
            m.menu_title.set(leading_bytes(m.menu_title.view(), MENU_TEXT_MAX - marker.size()));
            m.menu_title.append(marker);
        }
    }
    fit_frame();
    // An item number beyond the list (a remembered choice of a longer list)
    // makes the last item current.
    int n = std::clamp(initial, 0, m.menu_count);
    // Item 45 gives 44 / 20 * 20 = 40 and row 5. For n = 0 the division truncates to 0, so the
    // first page opens with no item current.
    m.menu_page = (n - 1) / MENU_PAGE_ROWS * MENU_PAGE_ROWS;
    m.menu_cursor = n - m.menu_page;

    const bool cursor_was_shown = scr::cursor_visible();
    const bool fep_was_on = ime::is_on();
    scr::cursor_hide();
    if (environment_record.fep_control == 1) ime::switch_off();
    mouse_save_position();

    // Needs the final position from fit_frame; the two extra rows are the frame's top and bottom
    // lines.
    save_rows(m.menu_top, m.menu_visible + 2);
    draw_menu();
    interaction_loop();
    restore_rows();

    mouse_restore_position();
    if (environment_record.fep_control == 1 && fep_was_on) ime::switch_on();
    if (cursor_was_shown) scr::cursor_show();
    // Keeps the key that ended the menu from being taken up again by the caller.
    last_key = 0;
    return m.menu_result == MENU_CHOSEN;
}

// The 1-based item number, or 0 when no row is current. It keeps its value after a cancel, so
// check menu_run's result first.
int menu_choice() { return m.menu_page + m.menu_cursor; }

Text menu_choice_text() {
    int index = menu_choice();
    if (index < 1 || index > m.menu_count) return Text();
    Text text = m.menu_items[index].str();
    // Strips the letter and blank put on by menu_add; the letter setting must not change between
    // the two.
    if (letters_on() && text.size() >= 2) text.erase(0, 2);
    return text;
}

int choice_menu(TextView items, TextView title, int row, int col, int initial) {
    Text rest(items);
    Text words[MENU_MAX_ITEMS];
    int count = 0;
    for (;;) {
        Text word = take_word(rest);
        if (word.empty()) break;
        // Further words are still read, but not stored, until the text runs out.
        if (count == MENU_MAX_ITEMS) continue;
        Text shown;
        // Steps by whole characters, because the second byte of a double-byte character can equal
        // "_" (0x5F), as in "ダ" (0x83 0x5F).
        for (size_t i = 0; i < word.size(); i += char_len_at(word, i)) {
            if (word[i] == '_') shown += ' ';
            else shown.append(word, i, char_len_at(word, i));
        }
        words[count++] = shown;
    }
    // Returns before menu_begin, so the state of the previous menu stays as it was.
    if (count == 0) return 0;
    menu_begin(title, row, col);
    for (int i = 0; i < count; ++i) menu_add(words[i]);
    return menu_run(initial) ? menu_choice() : 0;
}

MenuPosition menu_position(int function_number) {
    int key = function_key_of(function_number);
    if (key == 0) return {24, 70};
    // Row 24 lies too low for a frame; menu_add and fit_frame pull it up to fit.
    MenuPosition p{24, 70};
    label_position(key, p.row, p.col);
    return p;
}

void menu_function(int f) {
    if (!m.menu_active) return;
    switch (f) {
    case F_CURSOR_RIGHT: next_page(); break;
    case F_CURSOR_LEFT: previous_page(); break;
    case F_ROW_UP: move_up(); break;
    case F_ROW_DOWN: move_down(); break;
    case F_ENTER: choose(); break;
    case F_UNDO: cancel(); break;
    default: break;
    }
}

void menu_hover_row(int row) {
    if (!m.menu_active || m.menu_visible == 0) return;
    // A pointer above or below the list picks the first or last row, and its column is ignored.
    // The check for no visible rows matters because clamp needs an upper bound of at least 1.
    move_to(std::clamp(row - m.menu_top, 1, m.menu_visible), true);
}

void menu_mouse_choose() {
    if (m.menu_active) choose();
}

void menu_mouse_cancel() {
    if (m.menu_active) cancel();
}

void menu_mouse_next_page() {
    if (m.menu_active) next_page();
}

// Assigns into the same object, so the reference m stays valid.
void menu_reset() { menu = MenuState{}; }
