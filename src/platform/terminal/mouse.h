// Mouse service and the graphics layer its pointer is drawn on.
#pragma once

namespace mouse {

// The wheel's notches come as events of their own, one a notch.
enum class Event { none, left_click, left_hold, right_click, right_hold, both, wheel_up, wheel_down };

bool driver_present();
void start_service();
void stop_service();
void start_graphics();
void stop_graphics();
void show_pointer();
void hide_pointer();
// Pointer position as a text row and column, 1-based.
void read_position(int& row, int& col);
void move_pointer(int row, int col);
void limit_rows(int first, int last);
void set_speed(int x, int y);
// The next button event, or none; taking it clears it.
Event read_event();
void clear_buttons();

}  // namespace mouse
