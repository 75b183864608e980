/*
 * Checks how the settings record travels between the global environment_record and the 512 bytes
 * of CHAT.ENV on a simulated drive. A run goes through load_environment, then apply_defaults,
 * which fills the record when init_requested is set, then save_environment, which also clears
 * env_loaded. The tests drive these steps by hand and look at the record, the bytes on disk, the
 * console and the bell count. Later ones make the directory, the file or the file size limit
 * refuse the save and expect the old contents to remain.
 */
#include "app/environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app/command_line.h"
#include "app/startup.h"
#include "support/file_size_limit.h"
#include "support/sim_fixture.h"

namespace {

class EnvironmentTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        run_flags.program_dir.set("C:\\HARUMO\\");
        environment_state.env_dir.set("C:\\HARUMO\\");
    }
    // Low byte first: the bytes 60 09 give 0x0960, which is 2400. The casts to uint8_t keep a byte
    // above 0x7F from being sign-extended where char is signed.
    static uint16_t word_at(const std::string& image, int off) {
        return (uint16_t)((uint8_t)image[off] | (uint8_t)image[off + 1] << 8);
    }
};

TEST_F(EnvironmentTest, MissingFileGivesTheDefaultsAndTheNotice) {
    load_environment();
    EXPECT_TRUE(environment_state.env_loaded);
    EXPECT_TRUE(environment_state.init_requested);
    apply_defaults();
    const EnvironmentRecord& r = environment_record;
    EXPECT_EQ(r.port, 0);
    EXPECT_EQ(r.honorific, 1);
    EXPECT_EQ(r.echo_mode, 1);
    EXPECT_EQ(r.show_commands, 1);
    EXPECT_EQ(r.highlight_to_me, 1);
    EXPECT_EQ(r.auto_window, 1);
    EXPECT_EQ(r.log_mode, 2);
    EXPECT_EQ(r.receive_bell, 2);
    EXPECT_EQ(r.time_options, 3);
    EXPECT_EQ(r.backlog_lines, 200);
    EXPECT_EQ(r.delimiter_index, 2);
    EXPECT_EQ(r.handle_delimiters.view(), sj("(,) [::] ～<>"));
    EXPECT_EQ(r.selection_file.view(), "C:\\HARUMO\\CHAT.SEL");
    EXPECT_EQ(r.log_path.view(), "C:\\HARUMO\\");
    EXPECT_EQ(r.line_speed, 0);
    EXPECT_EQ(r.use_mouse, 0);
}

TEST_F(EnvironmentTest, DefaultsTakeThePortOfTheInitOption) {
    environment_state.init_requested = true;
    command_line.port_value = 2;
    // Were this file read, each word would be 0x0707, that is 1799, so a line_speed of 0 proves
    // that init_requested kept it out.
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string(512, '\x07'));
    load_environment();
    apply_defaults();
    EXPECT_EQ(environment_record.port, 2);
    EXPECT_EQ(environment_record.line_speed, 0) << "the file was ignored";
}

// A text field is a length word, a start word and then its bytes, so log_path takes 22, 24 and 26
// onwards. With 80 bytes of text the next fields start 84 further on, at 106, 190 and 274; the
// last holds 20 and ends at 298, where delimiter_index begins. The word at 437 has an odd offset,
// so the record has no alignment padding to rely on.
TEST_F(EnvironmentTest, FileImageHasTheFieldsAtTheirOffsets) {
    load_environment();
    apply_defaults();
    environment_record.port = 3;
    environment_record.line_speed = 9600;
    environment_record.send_selected_member = 1;
    save_environment();
    EXPECT_FALSE(environment_state.env_loaded);
    std::string image = sim::read_file("C:\\HARUMO\\CHAT.ENV");
    ASSERT_EQ(image.size(), 512u);
    EXPECT_EQ(word_at(image, 0), 3);
    EXPECT_EQ(word_at(image, 2), 9600);
    EXPECT_EQ(word_at(image, 6), 1);       // show_commands
    EXPECT_EQ(word_at(image, 8), 2);       // receive_bell
    EXPECT_EQ(word_at(image, 12), 2);      // log_mode
    EXPECT_EQ(word_at(image, 22), 10);     // log_path length: "C:\HARUMO\"
    EXPECT_EQ(word_at(image, 24), 0);      // its start offset
    EXPECT_EQ(image.substr(26, 10), "C:\\HARUMO\\");
    EXPECT_EQ(word_at(image, 190), sj("(,) [::] ～<>").size());
    EXPECT_EQ(word_at(image, 298), 2);     // delimiter_index
    EXPECT_EQ(word_at(image, 300), 3);     // time_options
    EXPECT_EQ(word_at(image, 302), 1);     // echo_mode
    EXPECT_EQ(word_at(image, 304), 200);   // backlog_lines
    EXPECT_EQ(word_at(image, 306), 1);     // highlight_to_me
    EXPECT_EQ(word_at(image, 437), 1);     // send_selected_member
}

TEST_F(EnvironmentTest, RecordSurvivesARunFieldForFieldReservedBytesIncluded) {
    uint8_t image[ENVIRONMENT_SIZE];
    // Neighbouring bytes differ (3, 10, 17 and so on), so a byte that is dropped, moved or cleared
    // between load and save shows up in the comparison.
    for (int i = 0; i < ENVIRONMENT_SIZE; ++i) image[i] = (uint8_t)(i * 7 + 3);
    // keep the text fields sane so that the image is what the program writes
    auto text = [&](int off, int cap, const char* s) {
        size_t n = std::strlen(s);
        // The length is stored in one byte with a zero above it, and the copy below is not checked
        // against cap, so s must fit the field. The longest text used here has 16 bytes.
        image[off] = (uint8_t)n;
        image[off + 1] = 0;
        image[off + 2] = image[off + 3] = 0;
        // The rest of the field is zeroed because the final comparison also covers the bytes
        // behind the text.
        std::memset(image + off + 4, 0, (size_t)cap);
        std::memcpy(image + off + 4, s, n);
    };
    text(22, 80, "C:\\LOG\\");
    text(106, 80, "C:\\HARUMO\\MY.SEL");
    text(190, 80, "[::]");
    text(274, 20, "[::]");
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string((char*)image, ENVIRONMENT_SIZE));
    load_environment();
    EXPECT_FALSE(environment_state.init_requested);
    save_environment();
    std::string back = sim::read_file("C:\\HARUMO\\CHAT.ENV");
    EXPECT_EQ(back, std::string((char*)image, ENVIRONMENT_SIZE));
}

TEST_F(EnvironmentTest, ShortFileFillsOnlyTheStartWithoutDefaults) {
    // The explicit length is needed because the second byte is NUL and would end a plain C string.
    // The four bytes fill port and line_speed; echo_mode at offset 302 lies beyond them and stays
    // 0 instead of taking its default of 1.
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string("\x04\x00\x60\x09", 4));
    load_environment();
    apply_defaults();
    EXPECT_FALSE(environment_state.init_requested);
    EXPECT_EQ(environment_record.port, 4);
    EXPECT_EQ(environment_record.line_speed, 2400);
    EXPECT_EQ(environment_record.echo_mode, 0);
    EXPECT_EQ(sim::bells(), 0) << "no notice for a short file";
}

TEST_F(EnvironmentTest, SavingOverwritesInPlaceAndKeepsBytesBeyond512) {
    // The record covers the first 512 bytes, so 88 of the 600 must come back untouched.
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string(600, 'z'));
    load_environment();
    environment_record.port = 1;
    save_environment();
    std::string back = sim::read_file("C:\\HARUMO\\CHAT.ENV");
    ASSERT_EQ(back.size(), 600u);
    EXPECT_EQ(back.substr(512), std::string(88, 'z'));
    EXPECT_EQ(word_at(back, 0), 1);
}

TEST_F(EnvironmentTest, FailedSaveShowsTheNoticeAndTheRunFails) {
    load_environment();
    apply_defaults();
    // The directory changes only after the load, so that the save alone meets the bad path.
    environment_state.env_dir.set("Q:\\NOWHERE\\");
    // The notice about the missing file may already have rung the bell, hence a comparison with
    // this count and not with zero.
    int bells = sim::bells();
    EXPECT_FALSE(environment_save_failed());
    save_environment();
    EXPECT_GT(sim::bells(), bells) << "message box rings the bell";
    EXPECT_FALSE(environment_state.env_loaded);
    EXPECT_TRUE(environment_save_failed());
}

// The settings directory the command line names: what is wrong with it is
// said with the path the host gives it.
TEST_F(EnvironmentTest, SettingsDirectoryRefusalsNameThePathAndWhy) {
    const std::string root = sim::host_root();
    sim::write_file("C:\\HARUMO\\NOTE.TXT", "x");
    struct Row {
        const char* env_dir;
        std::string message;  // UTF-8
    };
    // The paths are shown in host form without their trailing separator. A path without a drive is
    // shown as it was given, while a drive path is resolved below the simulated host root.
    const Row rows[] = {
        {"rel/dir\\", "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(rel/dir)は絶対パスではありません (/ から書いてください)"},
        {"C:\\NOWHERE\\", "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(" + root + "/NOWHERE)がありません"},
        {"C:\\HARUMO\\NOTE.TXT\\", "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(" + sim::host_path("C:\\HARUMO") + "/NOTE.TXT)はディレクトリではありません"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.env_dir);
        // The whole console is compared below, so the message of the row before has to go first.
        sim::console().clear();
        environment_state.env_dir.set(r.env_dir);
        try {
            check_environment_dir();
            ADD_FAILURE() << "accepted";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exit_code, 1);
            EXPECT_EQ(u8(sim::console()), r.message + "\r\n\a");
        }
    }
}

// A directory that cannot be written is said at the start, with its path;
// the run goes on, and its end, which cannot save, is no success.
TEST_F(EnvironmentTest, UnwritableDirectoryIsSaidAtTheStartAndFailsTheEnd) {
    const std::string dir = sim::host_path("C:\\HARUMO");
    const std::string image(512, '\x01');
    sim::write_file("C:\\HARUMO\\CHAT.ENV", image);
    // Mode 0555 still allows reading and searching, so the load works and only writing into the
    // directory is refused.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    check_environment_dir();
    load_environment();
    warn_environment_dir();
    EXPECT_TRUE(sim::paused_showing("環境ディレクトリ(" + dir + ")に書き込めません"));
    save_environment();
    EXPECT_TRUE(environment_save_failed());
    ::chmod(dir.c_str(), 0755);
    // Only the directory's permission bits were changed, not the file's, and the old record must
    // still be there after the refused save.
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.ENV"), image);
    EXPECT_EQ(host_names_in(dir), std::vector<std::string>{"CHAT.ENV"}) << "nothing left behind";
}

TEST_F(EnvironmentTest, FailedSaveLeavesTheOldFileWholeOrNone) {
    // A limit of 550 would hold the 512 bytes of the record but not the 600 of the complete file.
    // The save must fail there too and leave all 600 old bytes.
    struct Case {
        const char* what;
        bool had_file;
        rlim_t limit;  // bytes a file may hold
    } cases[] = {
        {"no file, limit below the record", false, 100},
        {"old file with bytes beyond the record, limit below it", true, 300},
        {"old file, limit between the record and its end", true, 550},
    };
    for (const auto& c : cases) {
        reset_everything();
        // The framework calls SetUp once per test, so after a reset the loop has to set the
        // directories again itself.
        SetUp();
        const std::string dir = sim::host_path("C:\\HARUMO");
        const std::string old(600, 'z');
        if (c.had_file) sim::write_file("C:\\HARUMO\\CHAT.ENV", old);
        const auto names_before = host_names_in(dir);
        load_environment();
        apply_defaults();
        environment_record.port = 3;
        int bells = sim::bells();
        {
            // The limit is confined to this block so that it affects the save and not the checks
            // or the next case's file.
            FileSizeLimit limit(c.limit);
            save_environment();
        }
        EXPECT_GT(sim::bells(), bells) << c.what << ": the notice";
        EXPECT_TRUE(sim::paused_showing("環境が保存できません")) << c.what;
        bool found = false;
        std::string back = sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
        EXPECT_EQ(found, c.had_file) << c.what;
        if (c.had_file) {
            EXPECT_EQ(back, old) << c.what;
        }
        std::vector<std::string> names_after = host_names_in(dir);
        // Whether CHAT.ENV itself exists was settled through found; this list is there to catch
        // other names, such as a temporary file.
        if (!c.had_file) names_after.erase(std::remove(names_after.begin(), names_after.end(), "CHAT.ENV"), names_after.end());
        EXPECT_EQ(names_after, names_before) << c.what << ": nothing left behind";
    }
}

TEST_F(EnvironmentTest, ReadOnlyFileCountsAsMissingAndIsNotOverwritten) {
    // The read-only attribute is the file's permission bits, for root too.
    const std::string image(512, '\x01');
    sim::write_file("C:\\HARUMO\\CHAT.ENV", image);
    ASSERT_EQ(::chmod(sim::host_path("C:\\HARUMO\\CHAT.ENV").c_str(), 0444), 0);
    load_environment();
    EXPECT_TRUE(environment_state.init_requested);
    apply_defaults();
    EXPECT_TRUE(sim::paused_showing("環境を初期化しました"));
    // A port of 0 is the default; the file's own bytes would have given 0x0101, which is 257.
    EXPECT_EQ(environment_record.port, 0);
    save_environment();
    EXPECT_TRUE(sim::paused_showing("環境が保存できません"));
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.ENV"), image);
}

}  // namespace
