/*
 * Holds the single hook table that the chat code shares.
 */
#include "chat/hooks.h"

ChatHooks chat_hooks;
