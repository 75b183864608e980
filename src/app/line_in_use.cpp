/*
 * Prints the name of the current port's line on a fixed screen row, adding its character code only
 * when that is not "sjis".
 */
#include "app/line_in_use.h"

#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "foundation/text.h"
#include "platform/line/serial.h"
#include "platform/terminal/screen.h"
#include "platform/text/cp932.h"
#include "screen/layout.h"

namespace {

constexpr int ROW = 21;
constexpr int COL = 21;   // after "backscroll = 799" and a gap

}  // namespace

void show_line_in_use() {
    const int port = environment_record.port;
    Text text = Text("回線 "_sj) + cp932::from_utf8_naming(serial::module_line_name(port));
    const std::string code = serial::module_code_name(port);
    if (code != "sjis") text += " (" + code.substr(0, 12) + ")";
    default_attribute();
    scr::set_cursor(ROW, COL);
    // Column COL itself is usable, hence the + 1: with 80 columns, 60 remain.
    scr::print(fit_line(text, scr::COLS - COL + 1).piece);
}
