// The settings, member and exit dialogs.
#pragma once

void settings_dialog();     // 36
void member_menu();         // 25
void exit_confirmation();   // 45
