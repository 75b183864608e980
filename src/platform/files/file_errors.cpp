// The I/O error text of the DOS file service and the reports of failures:
// every file and directory operation leaves its outcome here.
#include <cerrno>

#include <array>
#include <string>

#include "platform/dos.h"
#include "platform/files/file_service.h"
#include "platform/text/cp932.h"

namespace dos {
namespace files {
namespace {

// The texts are turned into code page 932 once, at the first use. Msg is the index, so the list
// must keep the order of the enum, and a new message needs its text at the same place.
const std::string& text(Msg m) {
    static const std::array<std::string, m_count> texts = [] {
        const char* utf8[m_count] = {
            "ファイルが有りません",
            "パスが有りません",
            "アクセスが拒否されました",
            "ディスクが一杯です",
            "ファイル操作に失敗しました",
            "ドライブが有りません",
            "ドライブの準備ができていません",
            "ディスクが書き込み禁止です",
            "ディスクの読み書きに失敗しました",
            "ファイルを開き過ぎています",
            "ファイルが開かれていません",
        };
        std::array<std::string, m_count> t;
        for (int i = 0; i < m_count; ++i) t[(size_t)i] = cp932::from_utf8(utf8[i]);
        return t;
    }();
    return texts[(size_t)m];
}

// One text for the whole service: each report overwrites the last, so a caller reads io_error()
// before its next operation.
struct Errors {
    std::string io_error;
    CriticalHandler handler = nullptr;
};

Errors& errs() {
    static Errors e;
    return e;
}

}  // namespace

// The false lets callers report and leave in one statement; those that return something else put
// it after a comma.
bool fail(Msg m) {
    errs().io_error = text(m);
    return false;
}

bool succeed() {
    errs().io_error.clear();
    return true;
}

bool critical(int code, char drive, Msg m) {
    // The text is set before the handler runs, because the handler may throw and may want to read
    // it.
    errs().io_error = text(m);
    // The handler gets the drive as a number, 0 for A and 2 for C.
    if (errs().handler) errs().handler(code, drive - 'A');
    return false;
}

bool writable(const std::string& dir) { return drives::host_writable(dir); }

// err must be the errno of the failed call, saved if anything ran since. dir is needed only to
// tell protection from refusal; without it a refused write is simply denied.
bool fail_errno(int err, char drive, bool writing, const std::string& dir) {
    switch (err) {
    case ENOENT:
        return fail(m_not_found);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return fail(m_no_path);
    case EACCES:
    case EPERM:
        // On a drive mapped to "/" root_closed() is false, so a refused write there is a denial
        // and does not reach the disk-error handler.
        if (writing && !dir.empty() && !writable(dir) && drives::root_closed(drive))
            return critical(0, drive, m_protected);
        return fail(m_denied);
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
        return fail(m_denied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return fail(m_full);
    case EROFS:
        return critical(0, drive, m_protected);
    case EIO:
        return critical(writing ? 10 : 11, drive, m_fault);
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
    case ENOMEDIUM:
        return critical(2, drive, m_not_ready);
    default:
        return fail(m_failed);
    }
}

// Turns the fault of resolve_path() into a report. A target that does not exist is no fault;
// callers test r.exists themselves.
bool usable(const drives::Resolved& r, bool writing, Msg bad) {
    switch (r.fault) {
    case drives::Fault::none:
        break;
    case drives::Fault::no_drive:
        return fail(m_no_drive);
    case drives::Fault::not_ready:
        return critical(2, r.drive, m_not_ready);
    case drives::Fault::no_path:
        return fail(m_no_path);
    case drives::Fault::bad_name:
        return fail(bad);
    }
    // Tests only the mark and a read-only mount. Closed directories are left to the callers, which
    // know the one they write to.
    if (writing && drives::read_only(r.drive)) return critical(0, r.drive, m_protected);
    return true;
}

}  // namespace files

// ---- I/O error text and critical errors ----

const std::string& io_error() { return files::errs().io_error; }
void set_io_error(std::string_view t) { files::errs().io_error = std::string(t); }
void clear_io_error() { files::errs().io_error.clear(); }
// A null handler turns the calls off; critical() then only sets the text.
void set_critical_handler(CriticalHandler h) { files::errs().handler = h; }

}  // namespace dos
