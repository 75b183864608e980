// stand-in until the file prompts land
#include "tools/file_select.h"
FileSelectState file_select;
AskResult ask_file_name(TextView, TextView, TextView) { return {Text(), false}; }
AskResult ask_path(TextView, TextView) { return {Text(), false}; }
AskResult file_browser(int, int) { return {Text(), false}; }
void file_select_reset() { file_select = FileSelectState{}; }
