/*
 * Checks how disk errors of the simulated DOS become a recorded code, a Japanese message and
 * either a status or a thrown DiskErrorResume. The tests map drive A to a host directory and then
 * call the handler, the drive and path checks, or plain DOS file calls. The global disk_error
 * carries the state between handler and callers: its probe and quiet flags decide whether an error
 * is just recorded, ignored or thrown. Whether the handler is installed matters too, so the tests
 * set up the drive and the handler before the call under test. Afterwards they look for side
 * effects: leftover files, a changed current drive or directory, a flag still set.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "foundation/paths.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// The helpers are public because the captureless lambdas of the probe test call them through a
// DiskErrorsTest pointer, which protected access would not allow from a derived test class.
class DiskErrorsTest : public SimTest {
public:
    // Drive A as an empty floppy drive, a floppy, or a write-protected one.
    void no_disk_in_a() { drives::map('A', sim::host_root() + "/no-disk"); }
    // Returns the host directory, so that a test can fill it, look into it or rename it behind the
    // drive's back. The protection is set on both paths, so a second call with false lifts an
    // earlier true.
    std::string floppy_in_a(bool write_protected = false) {
        std::string dir = sim::host_root() + "/floppy";
        fs::create_directories(dir);
        drives::map('A', dir);
        drives::set_write_protected('A', write_protected);
        return dir;
    }
    std::string io_error() { return u8(dos::io_error()); }
    bool screen_blank() {
        for (int r = 1; r <= 25; ++r)
            if (trimmed_row(r) != "") return false;
        return true;
    }
};

TEST_F(DiskErrorsTest, HandlerBuildsTheMessageForEachCode) {
    struct Case {
        int code;
        int drive;
        const char* text;
    };
    // Drives count from 0 for A, so 3 gives D. Codes 1 and 5 fall to the general message, which
    // names no drive even when a valid one is passed.
    const Case cases[] = {
        {0, 0, "ドライブ(A:)に書き込めない"},
        {2, 1, "ドライブ(B:)がアクセスできない"},
        {6, 2, "ドライブ(C:)でシークエラー"},
        {8, 0, "ドライブ(A:)のセクタ無し"},
        {10, 0, "ドライブ(A:)に書き込めない"},
        {11, 3, "ドライブ(D:)が読み出せない"},
        {12, 0, "ドライブ(A:)のディスクが不良"},
        {1, 0, "ＯＳ内でエラー発生"},
        {5, 0, "ＯＳ内でエラー発生"},
        {0, 28, "ドライブに書き込めない"},   // no such drive number: no drive part
        {2, -1, "ドライブがアクセスできない"},  // not a disk device
    };
    for (const Case& c : cases) {
        disk_errors_reset();
        disk_error.probe = true;  // recorded only
        disk_error_handler(c.code, c.drive);
        // The code is stored one higher, since code 0 is a real error and a stored 0 means that
        // none happened: code 2 is kept as 3.
        EXPECT_EQ(disk_error.error_code, c.code + 1) << c.code;
        EXPECT_EQ(u8(disk_error.disk_error_text), c.text) << c.code << " drive " << c.drive;
    }
}

TEST_F(DiskErrorsTest, ProbeGivesStatusAndTextWithoutShowingAnything) {
    auto ready = [](DiskErrorsTest* t) { t->floppy_in_a(false); };
    auto locked = [](DiskErrorsTest* t) { t->floppy_in_a(true); };
    auto empty = [](DiskErrorsTest* t) { t->no_disk_in_a(); };
    struct Row {
        const char* name;
        void (*setup)(DiskErrorsTest*);
        uint16_t letter;
        int status;
        const char* text;
    };
    // Status 1 is a disk that can be read but not written, 3 a drive that is out of reach or does
    // not exist. The last two rows leave drive A empty on purpose: status 0 shows that drive C was
    // examined instead.
    const Row rows[] = {
        {"empty floppy drive", empty, 'A', 3, "ドライブ(A:)がアクセスできない"},
        {"write-protected floppy", locked, 'A', 1, "ドライブ(A:)に書き込めない"},
        {"writable floppy", ready, 'A', 0, ""},
        {"lower-case letter", locked, 'a', 1, "ドライブ(A:)に書き込めない"},
        {"beyond the last drive", ready, 'Q', 3, "ドライブ(Q:)が存在しません"},
        {"letter 0 is the current drive", empty, 0, 0, ""},
        {"no drive letter is the current drive", empty, '1', 0, ""},
    };
    // Seven rows, run with and without the handler, make 14 runs with the same expectations: a
    // probe may not depend on who has installed what.
    for (bool installed : {true, false})  // while the program runs, or a command
    for (const Row& r : rows) {
        reset_everything();
        r.setup(this);
        if (installed) install_disk_error_handler();
        // A stale text is planted so that the rows expecting "" prove that a successful probe
        // clears it.
        dos::set_io_error("old");
        int status = -1;
        EXPECT_NO_THROW(status = drive_status(r.letter)) << r.name;
        EXPECT_EQ(status, r.status) << r.name;
        EXPECT_EQ(io_error(), r.text) << r.name;
        EXPECT_EQ(dos::current_drive(), 'C') << r.name;
        // The probe must take back what it recorded; a code left here would look like an error
        // still waiting to be handled.
        EXPECT_EQ(disk_error.error_code, 0) << r.name;
        EXPECT_TRUE(disk_error.disk_error_text.empty()) << r.name;
        EXPECT_FALSE(disk_error.probe) << r.name;
        EXPECT_TRUE(screen_blank()) << r.name << "\n" << SCREEN_DUMP();
        EXPECT_EQ(sim::console(), "") << r.name;
    }
}

TEST_F(DiskErrorsTest, ProbeFileNeverRemains) {
    std::string dir = floppy_in_a();
    fs::create_directories(dir + "/SUB");
    // Moves drive A's current directory to the empty SUB, where a probe file created without a
    // path would land and make the is_empty check fail.
    ASSERT_TRUE(dos::change_dir("A:\\SUB"));
    EXPECT_EQ(drive_status('A'), 0);
    EXPECT_TRUE(fs::is_empty(dir + "/SUB"));
    EXPECT_TRUE(fs::exists(dir + "/SUB"));
    EXPECT_EQ(drive_status(0), 0);  // drive C, in C:\HARUMO
    EXPECT_FALSE(fs::exists(sim::host_root() + "/HARUMO/$D$D$D$D"));
}

TEST_F(DiskErrorsTest, ReadinessOfPaths) {
    struct Row {
        const char* path;
        bool locked;
        bool empty_drive;
        bool readable;
        bool writable;
        const char* text;  // after the failing check (reading when it fails, else writing)
    };
    // FILE.TXT is never created, yet counts as readable: the check is about the drive and the
    // directory, not the file. For a missing directory the message quotes the part up to the last
    // backslash, without the drive. Lower case and words after the name do no harm.
    const Row rows[] = {
        {"A:\\FILE.TXT", true, false, true, false, "ドライブ(A:)に書き込めない"},
        {"A:\\FILE.TXT", false, true, false, false, "ドライブ(A:)がアクセスできない"},
        {"A:\\FILE.TXT", false, false, true, true, ""},
        {"A:\\NOPE\\FILE.TXT", false, false, false, false, "(\\NOPE\\)が存在しません"},
        {"A:FILE.TXT", false, false, true, true, ""},
        {"a:\\sub\\file.txt  more words", false, false, true, true, ""},
        {"Q:\\FILE.TXT", false, false, false, false, "ドライブ(Q:)が存在しません"},
        {"NOPE\\FILE.TXT", false, false, false, false, "(NOPE\\)が存在しません"},
        {"CHAT.ENV", false, false, true, true, ""},
    };
    for (const Row& r : rows) {
        reset_everything();
        if (r.empty_drive) {
            no_disk_in_a();
        } else {
            // SUB is made on the host side, so a write-protected drive A does not hinder it.
            fs::create_directories(floppy_in_a(r.locked) + "/SUB");
        }
        install_disk_error_handler();
        bool readable = path_ready_for_reading(sj(r.path));
        EXPECT_EQ(readable, r.readable) << r.path;
        // Kept now because the writing check below sets the text anew.
        std::string after_reading = io_error();
        bool writable = path_ready_for_writing(sj(r.path));
        EXPECT_EQ(writable, r.writable) << r.path;
        // In the first row reading succeeds, so the text compared is the one left by the writing
        // check; in the second it is the saved one.
        EXPECT_EQ(r.readable ? io_error() : after_reading, r.text) << r.path;
    }
}

TEST_F(DiskErrorsTest, DirectoryCheckLeavesDrivesAndDirectoriesAsTheyWere) {
    std::string dir = floppy_in_a();
    fs::create_directories(dir + "/SUB/DEEP");
    ASSERT_TRUE(dos::change_dir("A:\\SUB"));
    struct Row {
        const char* path;
        uint16_t drive;
        bool exists;
    };
    const Row rows[] = {
        {"\\SUB\\DEEP", 'A', true},
        {"\\SUB\\DEEP\\", 'a', true},
        {"deep", 'A', true},         // below drive A's current directory
        {"", 'A', true},             // drive A's current directory itself
        {"\\", 'A', true},
        {"\\SUB\\..\\SUB\\DEEP", 'A', true},
        {".\\DEEP", 'A', true},
        {"\\NOPE", 'A', false},
        {"DEEP", 'C', false},        // C:\HARUMO\DEEP
        {"\\HARUMO", 0, true},       // the current drive
        {"\\SUB", 'Q', false},       // no such drive
    };
    // Nothing is reset between rows, so a drive or directory left changed by one row would also
    // upset the relative paths of the next.
    for (const Row& r : rows) {
        EXPECT_EQ(directory_exists(r.path, r.drive), r.exists) << r.path << " on " << (char)r.drive;
        // The message repeats the path as it was passed, with no drive letter.
        EXPECT_EQ(io_error(), r.exists ? "" : "(" + std::string(r.path) + ")が存在しません") << r.path;
        EXPECT_EQ(dos::current_drive(), 'C') << r.path;
        EXPECT_EQ(dos::current_dir('C'), "\\HARUMO") << r.path;
        EXPECT_EQ(dos::current_dir('A'), "\\SUB") << r.path;
    }
    // and when drive A is the current drive
    ASSERT_TRUE(dos::set_drive('A'));
    // The same check the other way round: C is now the drive visited, and A the one to return to.
    EXPECT_TRUE(directory_exists("\\HARUMO", 'C'));
    EXPECT_EQ(dos::current_drive(), 'A');
    EXPECT_EQ(dos::current_dir('A'), "\\SUB");
    EXPECT_EQ(dos::current_dir('C'), "\\HARUMO");
}

TEST_F(DiskErrorsTest, ErrorOutsideAProbeAbandonsTheOperation) {
    no_disk_in_a();
    install_disk_error_handler();
    EXPECT_THROW(dos::open("A:\\LOG.TXT", dos::Mode::read), DiskErrorResume);
    EXPECT_EQ(disk_error.error_code, 3);
    EXPECT_EQ(u8(disk_error.disk_error_text), "ドライブ(A:)がアクセスできない");
    EXPECT_EQ(io_error(), "ドライブ(A:)がアクセスできない");

    // a file being written when its floppy is taken out
    disk_errors_reset();
    std::string dir = floppy_in_a();
    install_disk_error_handler();
    int h = dos::create("A:\\LOG.TXT");
    ASSERT_NE(h, dos::NO_HANDLE);
    // Renaming the host directory takes the floppy out while the handle is open; the next write
    // has to notice it.
    fs::rename(dir, dir + "-out");
    EXPECT_THROW(dos::write(h, "x", 1), DiskErrorResume);
    EXPECT_EQ(u8(disk_error.disk_error_text), "ドライブ(A:)がアクセスできない");
    dos::close(h);
}

TEST_F(DiskErrorsTest, QuietStretchOrRemovedHandlerOnlyFails) {
    no_disk_in_a();
    install_disk_error_handler();
    disk_error.quiet = true;
    EXPECT_NO_THROW(EXPECT_EQ(dos::open("A:\\LOG.TXT", dos::Mode::read), dos::NO_HANDLE));
    EXPECT_EQ(disk_error.error_code, 0);

    // Quiet is lifted first, so that the second half shows the effect of the removed handler
    // alone.
    disk_error.quiet = false;
    remove_disk_error_handler();  // as while a command runs
    EXPECT_NO_THROW(EXPECT_EQ(dos::open("A:\\LOG.TXT", dos::Mode::read), dos::NO_HANDLE));
    EXPECT_EQ(disk_error.error_code, 0);
}

TEST_F(DiskErrorsTest, DirectoryCheckAbandonedByADiskErrorStillPutsTheDrivesBack) {
    no_disk_in_a();
    install_disk_error_handler();
    EXPECT_THROW(directory_exists("\\CHAT", 'A'), DiskErrorResume);
    EXPECT_EQ(disk_error.error_code, 3) << "the error stays for the message";
    EXPECT_EQ(u8(disk_error.disk_error_text), "ドライブ(A:)がアクセスできない");
    // Left set, quiet would swallow later disk errors, as the test above shows.
    EXPECT_FALSE(disk_error.quiet);
    EXPECT_EQ(dos::current_drive(), 'C');
    EXPECT_EQ(dos::current_dir('C'), "\\HARUMO");
}

}  // namespace
