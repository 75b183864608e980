// The local echo over telnet against the host simulator, whose echo the
// program refuses: a remark the host sends back under the user's handle
// shows and is logged once, and a host command the host answers shows
// before its answer, once.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class LocalEcho : public ProgramTest {
protected:
    void send_typed(const std::string& text) {
        pane().type(text);
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == text; }, "the typed text"));
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_host_received(text));
    }
};

TEST_F(LocalEcho, OverTelnetEachLineShowsAndIsLoggedOnce) {
    Launch how;
    how.host.listen = "127.0.0.1:0";
    how.host.telnet = true;
    how.host.echo = true;  // offered, and refused: the host does not echo
    how.host.handle = "Me";
    how.port_setting = "telnet:{line}";
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());

    send_typed("hello there");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Me]hello there"));
    // The return takes the echo's place, or the echo has shown and the
    // return is not shown again: either way, once. What follows shows
    // that nothing more of it was still to come.
    host().command("say Taro next");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]next"));
    EXPECT_EQ(screen().rows_containing("hello there"), 1) << screen().dump();

    // The host's answer to a command comes after the command.
    send_typed("/PROF 7");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("/PROF 7") > 0; }, "the command"));
    host().command("say Taro after");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]after"));
    const ScreenGrid g = screen();
    EXPECT_EQ(g.rows_containing("/PROF 7"), 1) << g.dump();
    EXPECT_LT(g.find_row("/PROF 7"), g.find_row("[ch1:12:Taro]after")) << g.dump();

    ASSERT_TRUE(exit_through_menu());
    ASSERT_TRUE(wait_ended());
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_EQ(count_of(log, "hello there"), 1u) << log;
    EXPECT_EQ(count_of(log, "/PROF 7"), 1u) << log;
}

}  // namespace
}  // namespace e2e
