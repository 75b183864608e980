// The screen save: one buffer of up to 25 rows that pop-ups put back.
#pragma once

#include "platform/terminal/screen.h"

struct ScreenSaveState {
    scr::SavedRow* save_buffer = nullptr;
    bool save_held = false;
    int save_first = 0;
    int save_count = 0;
};
extern ScreenSaveState screen_save;

void screen_save_init();
void screen_save_free();
void save_rows(int first, int count);
void restore_rows();

void screen_save_reset();
