// The line of the port in use named at the end of the start-up.
#pragma once

// Row 21 beside the store's size: "回線 /dev/ttyS0" (with the line's
// character code when it is not Shift-JIS), so that a line taken without a
// setting of its own is seen before anything goes wrong with it.
void show_line_in_use();
