// A CHAT.ENV of any bytes: the program starts, runs and ends without a
// fault, and writes a record back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/startup.h"
#include "support/sim_fixture.h"

namespace {

std::string random_image(uint32_t seed) {
    std::string out(512, '\0');
    uint32_t x = seed;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    return out;
}

TEST(DamagedEnvironment, AnyRecordStartsAndEnds) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        reset_everything();
        sim::write_file("C:\\HARUMO\\CHAT3.KEY", "F10 45\r\n");
        sim::write_file("C:\\HARUMO\\CHAT.ENV", random_image(seed));
        sim::deliver("[a:b:Taro]hello\r\n(x,y)z\r\n");
        sim::on_idle([] {
            sim::request_stop();
            return true;
        });
        int code = run_program();
        EXPECT_TRUE(code == 0 || code == 1) << code;
        EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.ENV").size(), 512u);
    }
}

}  // namespace
