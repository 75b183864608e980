// One tmux server of its own (a socket named for this process and test),
// with one detached 80×25 session whose pane runs a command; keys go in with
// send-keys, the screen comes out with capture-pane. The server is killed
// when the object goes.
#pragma once

#include <string>

#include "e2e/process.h"
#include "e2e/screen_grid.h"

namespace e2e {

class TmuxPane {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TmuxPane();
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Starts the server and the session running command (through sh -c) in
    // directory dir. All output of the pane is appended to output_log.
    bool start(const std::string& command, const std::string& dir, const std::string& output_log,
               std::string* error);
    bool started() const { return started_; }
    // Before start: the server runs in locale name, found in directory
    // locpath, and the pane's characters are measured by it.
    void set_locale(const std::string& name, const std::string& locpath);

    // tmux key names ("F10", "S-F1", "C-Right", "Escape", "Enter", ...).
    void send_keys(const std::string& key);
    // Several keys in one tmux command: they reach the program as one burst.
    void send_keys(const Strings& keys);
    // Text typed as it is (UTF-8).
    void type(const std::string& utf8);
    // Bytes as the terminal would send them (mouse reports): send-keys -H.
    void send_bytes(const std::string& bytes);
    // Lets the command waiting in "tmux wait-for channel" go on.
    void signal_channel(const std::string& channel);

    // The window's size (the pane's terminal gets SIGWINCH).
    void resize(int cols, int rows);

    ScreenGrid capture();
    std::string capture_raw();
    // A pane format such as "#{alternate_on}" or "#{cursor_x}".
    std::string format(const std::string& fmt);
    bool alternate_screen();

    const std::string& socket() const { return socket_; }

private:
    CommandResult tmux(Strings args);

    std::string socket_;
    std::string socket_path_;
    std::string conf_;
    Strings env_;
    bool started_ = false;
    std::string locale_ = "C.UTF-8";
};

}  // namespace e2e
