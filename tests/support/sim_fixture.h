// A clean program state on the sim backend for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim.h"

// Resets the sim backend and every module's state.
void reset_everything();

// Shift-JIS of a UTF-8 literal, for comparing with the program's texts.
std::string sj(std::string_view utf8);
// UTF-8 of a Shift-JIS text, for messages.
std::string u8(std::string_view sjis);

// A screen row in UTF-8 with the blanks on its right removed.
std::string trimmed_row(int row);
// "line07" for numbered("line", 7).
std::string numbered(std::string_view stem, int n);

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { reset_everything(); }
};

// Adds the screen to a failing assertion's message.
#define SCREEN_DUMP() ("screen:\n" + sim::dump())
