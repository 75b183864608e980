// Search for the input line's text in the file view or the scroll-back.
#pragma once

void search_view();   // 20
