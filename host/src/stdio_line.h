// The line as the host's own standard input and output, for a front end
// that runs the host as its command ("exec:harumo-host --stdio ...").
#pragma once

#include "line_end.h"

namespace hostsim {

class StdioLine : public LineEnd {
public:
    // Standard input and output become non-blocking, a terminal there raw;
    // the front end is there from the start.
    void open() override;
    // Nothing more is read or written.
    void close() override;
    bool is_open() const override { return open_; }
    int fd() const override { return 0; }
    std::string announcement() const override { return ""; }
    // False once standard input has ended.
    bool read_available(std::string& into) override;
    std::size_t unread_by_peer() override;

private:
    int out_fd() const override { return 1; }
    bool write_failed(int err) const override;

    bool open_ = false;
};

}  // namespace hostsim
