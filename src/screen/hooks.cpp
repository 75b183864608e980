/*
 * Defines the one shared hook table, filled by its default initializers.
 */
#include "screen/hooks.h"

ScreenHooks screen_hooks;
