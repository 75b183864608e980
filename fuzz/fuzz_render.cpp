// A random series of changes to the cell model, each frame the renderer
// makes fed to a model of the terminal. After every frame the terminal shows
// the cell model: every character at its columns, the colour and reversal of
// every cell, the cursor where the model has it. With the width of
// ambiguous characters unknown, the frame must come out right on a terminal
// that draws them narrow and on one that draws them wide.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/text/cp932.h"
#include "platform/terminal/posix/render.h"
#include "platform/terminal/screen.h"
#include "terminal/cell_changes.h"
#include "terminal/terminal_model.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== rule broken: %s\n", what.c_str());
    std::abort();
}

void compare(const term::Screen& t, int shown_rows, const std::string& frames) {
    const std::string difference = term::model_difference(t, shown_rows);
    if (!difference.empty()) fail(difference + "\nframes: " + frames);
}

px::Width width_of(int n) { return n == 0 ? px::Width::narrow : n == 1 ? px::Width::wide : px::Width::unknown; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t how = in.byte();
    px::RenderTarget target;
    target.ambiguous = width_of(how % 3);
    target.box = width_of((how / 3) % 3);
    target.rows = (how & 0x80) ? 24 : 25;
    target.cols = 80;

    // The terminals the frames must come out right on.
    std::vector<term::Screen> terminals;
    for (int amb = 0; amb < 2; ++amb)
        for (int box = 0; box < 2; ++box) {
            if (target.ambiguous != px::Width::unknown && (target.ambiguous == px::Width::wide) != (amb == 1)) continue;
            if (target.box != px::Width::unknown && (target.box == px::Width::wide) != (box == 1)) continue;
            terminals.emplace_back(target.rows, 80, amb == 1, box == 1);
        }

    scr::reset();
    px::render_reset(target);
    std::string frames;
    auto frame = [&] {
        std::string out;
        px::render_frame(out);
        frames += out;
        frames += "\n----\n";
        for (term::Screen& t : terminals) {
            t.feed(out);
            compare(t, target.rows < scr::ROWS ? target.rows : scr::ROWS, frames);
        }
    };
    frame();

    term::CellChanges changes;
    changes.next = [&in] { return in.byte(); };
    for (int ops = 0; in.size > 0 && ops < 300; ++ops)
        if (!changes.apply()) frame();
    frame();
    return 0;
}
