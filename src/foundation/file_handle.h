// A file handle just opened, closed on every way out of its scope unless it
// is handed on to the module that keeps it: a disk error thrown while the
// new file is being read (resume_after_disk_error) cannot leak it.
#pragma once
#include "foundation/program_end.h"
#include "platform/dos.h"

class FileHandle {
public:
    explicit FileHandle(int handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ == dos::NO_HANDLE) return;
        // A disk error met while closing is not thrown on out of a scope
        // that may already be unwinding.
        try {
            dos::close(handle_);
        } catch (const DiskErrorResume&) {
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return handle_; }
    bool is_open() const { return handle_ != dos::NO_HANDLE; }
    // The handle for its keeper, no longer closed here.
    int release() {
        const int h = handle_;
        handle_ = dos::NO_HANDLE;
        return h;
    }

private:
    int handle_;
};
