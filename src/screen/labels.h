// The function-key label line on row 24, and the programming of the keys.
#pragma once
#include <cstdint>

#include "foundation/text.h"

struct LabelState {
    uint8_t label_flags[22] = {};   // 1..21: bit 0 on, bit 1 hovered
    bool keys_programmed = false;
};
extern LabelState labels;
inline auto& label_flags = labels.label_flags;

constexpr uint8_t LABEL_ON = 1;
constexpr uint8_t LABEL_HOVERED = 2;
constexpr int SHIFT_LABEL = 21;

void init_labels();
int label_column(int n);
void label_position(int n, int& row, int& col);
void draw_label(int n);
void draw_label_line();
void redraw_label_if_shown(int n);
void label_on(int n);
void label_off(int n);
// label_on / label_off for the label of the first function key bound to f.
void function_label_on(int f);
void function_label_off(int f);
void program_keys();
void restore_keys();

void labels_reset();
