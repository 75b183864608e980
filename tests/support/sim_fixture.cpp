/*
 * Gives tests a common starting state and small text helpers. SimTest calls reset_everything
 * before each test body, and a test that loops over cases can call it again between them. The text
 * helpers convert between UTF-8 and the program's Shift-JIS, so that expectations can be written
 * as readable literals.
 */
#include "support/sim_fixture.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/environment.h"
#include "app/hooks.h"
#include "app/key_definitions.h"
#include "app/startup.h"
#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "chat/received.h"
#include "chat/reconnect.h"
#include "chat/secrets.h"
#include "chat/windows.h"
#include "foundation/paths.h"
#include "foundation/run_flags.h"
#include "foundation/text.h"
#include "foundation/work_file.h"
#include "platform/process/sim/sim_secrets.h"
#include "platform/text/cp932.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"
#include "screen/screen_save.h"
#include "tools/delimiters.h"
#include "tools/file_select.h"
#include "tools/file_view.h"
#include "tools/messages.h"

// State that outlives a test has to be cleared here, so a module that gains a reset function needs
// its call added above the backend reset.
void reset_everything() {
    // Module state first: it gives back what it holds of the backend
    // (memory blocks, open files) before the backend is reset.
    work_file_reset();
    text_reset();
    disk_errors_reset();
    environment_reset();
    startup_reset();
    run_flags_reset();
    command_line_reset();
    key_definitions_reset();
    layout_reset();
    windows_reset();
    key_reader_reset();
    editor_reset();
    backscroll_reset();
    screen_save_reset();
    labels_reset();
    line_reset();
    secrets_reset();
    reconnect_reset();
    received_reset();
    members_reset();
    highlight_reset();
    log_reset();
    pointer_reset();
    menu_reset();
    delimiters_reset();
    messages_reset();
    file_view_reset();
    file_select_reset();
    sim::reset();
    sim::reset_secrets();
    // Comes after the resets, so that a test body starts with the hooks installed.
    install_hooks();
}

std::string sj(std::string_view utf8) { return cp932::from_utf8(utf8); }
std::string u8(std::string_view sjis) { return cp932::to_utf8(sjis); }

// Strips ASCII spaces only: a full-width blank at the end stays and stops the trimming. A row of
// nothing but spaces gives an empty string.
std::string trimmed_row(int row) {
    std::string s = sim::row_utf8(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string numbered(std::string_view stem, int n) {
    char buf[8];
    // Two digits are a minimum, so 7 gives "07" and 123 gives "123". The buffer has room for seven
    // characters, and snprintf cuts off longer numbers.
    std::snprintf(buf, sizeof buf, "%02d", n);
    return std::string(stem) + buf;
}
