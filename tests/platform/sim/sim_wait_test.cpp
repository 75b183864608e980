// The sim backend's wait never turns into a loop that lets no time pass:
// half a character on the line is no reason to return.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/terminal/keyboard.h"
#include "support/sim_fixture.h"

namespace {

using SimWait = SimTest;

TEST_F(SimWait, ALoneLeadByteOnTheLineDoesNotEndTheWait) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared line" : "own line");
        reset_everything();
        sim::set_shared_line(shared);
        sim::deliver("\x82");
        const long long before = sim::now_ms();
        kbd::wait_input(200, true);
        if (shared) EXPECT_EQ(sim::now_ms(), before) << "the BIOS hands out single bytes";
        else EXPECT_EQ(sim::now_ms() - before, 200) << "the own line has no whole character";
    }
}

TEST_F(SimWait, TheProgramRunsToItsEndWithALoneLeadByteLast) {
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", sj("F10 45 終了\r\n"));
    sim::deliver("[a:b:Taro]hello\r\n\x82");
    int idles = 0;
    sim::on_idle([&] {
        if (++idles == 1) sim::request_stop();
        return idles == 1;
    });
    sim::set_idle_limit_ms(60000);
    EXPECT_EQ(run_program(), 0);
    EXPECT_GE(idles, 1);
}

}  // namespace
