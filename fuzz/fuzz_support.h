// What every fuzz target on the sim backend shares: a clean program state
// per input, a reader over the input's bytes, and the checks that end the
// run (abort, so that libFuzzer keeps the input) when a rule is broken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Prints what broke and aborts.
[[noreturn]] void fuzz_fail(std::string_view what, std::string_view detail = {});
#define FUZZ_REQUIRE(cond, detail) \
    do {                           \
        if (!(cond)) fuzz_fail(#cond, detail); \
    } while (0)

// Every module and the sim backend back to the start, the program and the
// environment directory at C:\HARUMO\.
void fuzz_begin();

// Bytes of the input taken from the front; 0 once it is used up.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string rest() {
        std::string s((const char*)data, size);
        data += size;
        size = 0;
        return s;
    }
};

// The whole screen model: no control code in any cell, every double-byte
// character whole (a left half followed by its right half).
void require_clean_screen(std::string_view context);

// A text for messages: its bytes in hex.
std::string hex(std::string_view bytes);
