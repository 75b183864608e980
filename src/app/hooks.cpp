/*
 * Points the hook tables of the program end, chat and screen layers at functions from higher up.
 * It only assigns and calls none of them, so it has to run before anything relies on a hook.
 */
#include "app/hooks.h"

#include "app/key_definitions.h"
#include "app/line_session.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "chat/hooks.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "foundation/program_end.h"
#include "screen/hooks.h"
#include "tools/file_view.h"

void install_hooks() {
    program_end_hooks.before_abort = shut_down_before_abort;
    chat_hooks.drop_view_file = drop_view_file;
    // Closed and dropped stay apart: a close is noted as asked for, while a drop brings a reason.
    chat_hooks.line_closed = session_line_closed;
    chat_hooks.line_dropped = session_line_dropped;
    chat_hooks.line_received = session_line_received;
    screen_hooks.dispatch_key = dispatch_key;
    screen_hooks.key_wait = key_wait;
    screen_hooks.poll_line = poll_line;
    screen_hooks.secret_asked = session_asks_secret;
    // session_tend sends no script lines and leaves row 23 alone, unlike the key wait's own turn.
    screen_hooks.line_tend = session_tend;
    screen_hooks.clock_tick = clock_tick;
    screen_hooks.close_upper_view = close_upper_view;
    screen_hooks.upper_view_steps = upper_view_steps;
    screen_hooks.view_to_edge = view_to_edge;
    screen_hooks.layout_toggle = layout_toggle;
}
