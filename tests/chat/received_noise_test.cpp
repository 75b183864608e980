// Whatever bytes the line brings, received text is taken apart without a
// fault, in every layout and with the scroll-back view open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "screen/backscroll.h"
#include "support/sim_fixture.h"
#include "tools/delimiters.h"

namespace {

// A repeatable stream of bytes, heavy in the ones that matter to the
// parser: line ends, escapes, lead bytes, the pattern's characters.
std::string noise(uint32_t seed, size_t n) {
    static const char special[] = "\n\r\x1b[]:|()<>,\t\x81\x82\x83\x9f\xe0\xfc\xa5\x00";
    std::string out;
    out.reserve(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        uint8_t r = (uint8_t)(x >> 24);
        out += (r & 1) ? special[(r >> 1) % (sizeof special - 1)] : (char)(x >> 16);
    }
    return out;
}

class ReceivedNoiseTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        environment_record.auto_window = 1;
        environment_record.show_commands = 1;
        environment_record.backlog_lines = 25;
        store_init();
        open_line();
    }
    void TearDown() override { store_free(); }
    void receive(const std::string& bytes) {
        sim::deliver(bytes);
        for (int i = 0; i < 1000000 && sim::received_left() > 0; ++i) poll_line();
    }
};

TEST_F(ReceivedNoiseTest, AnyBytesInEveryLayoutAndPattern) {
    const char* patterns[] = {"[::]", "(,)", "～<>", "無>", "", "x"};
    const int layouts[] = {1, 2, 3, 5, 7};
    uint32_t seed = 1;
    for (const char* p : patterns) {
        environment_record.active_delimiter.set(sj(p));
        for (int n : layouts) {
            SCOPED_TRACE(std::string(p) + " in " + std::to_string(n) + " windows");
            if (n == 1) layout_single();
            else layout_split(n);
            receive(noise(seed++, 20000));
            EXPECT_LE(rx_line.size(), 256);
            EXPECT_EQ(rx_handle.size() == 0 || rx_handle.size() == 20, true);
        }
    }
    // with the scroll-back view over the upper rows
    layout_single();
    view_open();
    receive(noise(seed, 20000));
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
}

}  // namespace
