// The lower layers reach the program's upper modules only through hooks;
// app sets every one of them at start-up.
#pragma once

void install_hooks();
