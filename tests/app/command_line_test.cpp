#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/environment.h"
#include "app/startup.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

class CommandLineTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        run_flags.program_dir.set("C:\\HARUMO\\");
    }
    void parse(const std::string& tail_utf8) {
        sim::set_command_tail(tail_utf8);
        parse_command_line();
    }
    // The message of a command line that ends the program.
    std::string refusal(const std::string& tail_utf8) {
        sim::set_command_tail(tail_utf8);
        try {
            parse_command_line();
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exit_code, 1) << tail_utf8;
            std::string c = u8(sim::console());
            EXPECT_TRUE(c.size() >= 3 && c.substr(c.size() - 3) == "\r\n\a") << tail_utf8;
            return c.size() >= 3 ? c.substr(0, c.size() - 3) : c;
        }
        ADD_FAILURE() << "accepted: " << tail_utf8;
        return {};
    }
};

// Settings the record holds before the overrides, so that an option not
// given shows as an unchanged field.
EnvironmentRecord stored_record() {
    EnvironmentRecord r;
    r.monochrome = 1;
    r.fep_control = 1;
    r.letter_select = 1;
    r.time_options = 3;
    r.backlog_lines = 200;
    return r;
}

TEST_F(CommandLineTest, OptionsReachTheRecord) {
    struct Row {
        const char* tail;
        int monochrome, fep, letter, time, backlog;
    };
    const Row rows[] = {
        {"", 1, 1, 1, 3, 200},
        {" /T3", 1, 1, 1, 3, 200},
        {" /T 2", 1, 1, 1, 2, 200},
        {" /t1", 1, 1, 1, 1, 200},
        {" /T0 /T2", 1, 1, 1, 2, 200},        // the later one counts
        {" /B 10", 1, 1, 1, 3, 25},
        {" /B0", 1, 1, 1, 3, 25},
        {" /B 799", 1, 1, 1, 3, 799},
        {" /B３００", 1, 1, 1, 3, 300},        // full-width digits
        {" /A0", 1, 1, 0, 3, 200},             // an explicit 0 is applied
        {" /K0 /A1", 1, 0, 1, 3, 200},
        {" /C", 0, 1, 1, 3, 200},
        {" /C /M", 1, 1, 1, 3, 200},
        {" /M /C", 0, 1, 1, 3, 200},
        {"\t/M,/K0", 1, 0, 1, 3, 200},          // any delimiter separates
    };
    for (const Row& r : rows) {
        reset_everything();
        run_flags.program_dir.set("C:\\HARUMO\\");
        parse(r.tail);
        environment_record = stored_record();
        apply_overrides();
        const EnvironmentRecord& e = environment_record;
        EXPECT_EQ(e.monochrome, r.monochrome) << r.tail;
        EXPECT_EQ(e.fep_control, r.fep) << r.tail;
        EXPECT_EQ(e.letter_select, r.letter) << r.tail;
        EXPECT_EQ(e.time_options, r.time) << r.tail;
        EXPECT_EQ(e.backlog_lines, r.backlog) << r.tail;
        EXPECT_FALSE(environment_state.init_requested) << r.tail;
    }
}

// The monochrome mapping: /M and /C decide, the later of them counting;
// without them the stored setting, or NO_COLOR when it is set and not
// empty. NO_COLOR changes nothing that is stored.
TEST_F(CommandLineTest, MonochromeDisplay) {
    struct Row {
        const char* tail;
        int stored;            // monochrome in the record
        const char* no_color;  // nullptr: unset
        bool monochrome;
        int saved;             // monochrome in the record after the overrides
    };
    const Row rows[] = {
        {"", 0, nullptr, false, 0},
        {"", 1, nullptr, true, 1},
        {"", 0, "1", true, 0},
        {"", 0, "", false, 0},
        {" /C", 0, "1", false, 0},
        {" /C", 1, "yes", false, 0},
        {" /M", 0, nullptr, true, 1},
        {" /C /M", 0, "1", true, 1},
        {" /M /C", 1, "1", false, 0},
    };
    for (const Row& r : rows) {
        reset_everything();
        run_flags.program_dir.set("C:\\HARUMO\\");
        if (r.no_color) sim::set_env("NO_COLOR", r.no_color);
        parse(r.tail);
        environment_record.monochrome = (int16_t)r.stored;
        SCOPED_TRACE(std::string(r.tail) + " stored " + std::to_string(r.stored) + " NO_COLOR " +
                     (r.no_color ? "\"" + std::string(r.no_color) + "\"" : "unset"));
        EXPECT_EQ(monochrome_display(), r.monochrome);
        apply_overrides();
        EXPECT_EQ(environment_record.monochrome, r.saved);
    }
}

TEST_F(CommandLineTest, InitialisationAndOfflineTest) {
    parse(" /i2 /Fanything");
    EXPECT_TRUE(environment_state.init_requested);
    EXPECT_EQ(command_line.port_value, 2);
    EXPECT_TRUE(offline_test);

    reset_everything();
    run_flags.program_dir.set("C:\\HARUMO\\");
    parse(" /I 0");
    EXPECT_TRUE(environment_state.init_requested);
    EXPECT_EQ(command_line.port_value, 0);
    EXPECT_FALSE(offline_test);
}

TEST_F(CommandLineTest, FaultyOptionsEndTheProgram) {
    struct Row {
        const char* tail;
        const char* message;
    };
    const Row rows[] = {
        {" /I 5", "/I5：パラメータが異常です。\r\n/I は 0～4 の数です。"},
        {" /I5", "/I5：パラメータが異常です。\r\n/I は 0～4 の数です。"},
        {" /T", "/T：パラメータが異常です。\r\n/T は 0～3 の数です。"},
        {" /T 3 /T", "/T：パラメータが異常です。\r\n/T は 0～3 の数です。"},
        {" /Tx", "/TX：パラメータが異常です。\r\n/T は 0～3 の数です。"},
        {" /T 1x", "/T1x：パラメータが異常です。\r\n/T は 0～3 の数です。"},
        {" /B 800", "/B800：パラメータが異常です。\r\n/B は 0～799 の数です。"},
        {" /B900", "/B900：パラメータが異常です。\r\n/B は 0～799 の数です。"},
        {" /A2", "/A2：パラメータが異常です。\r\n/A は 0～1 の数です。"},
        {" /K 2", "/K2：パラメータが異常です。\r\n/K は 0～1 の数です。"},
        {" /Cx", "/CX：パラメータが異常です。\r\nオプションの一覧は harumo --help で出ます。"},
        {" /M1", "/M1：パラメータが異常です。\r\nオプションの一覧は harumo --help で出ます。"},
        {" /X", "/X：パラメータが異常です。\r\nオプションの一覧は harumo --help で出ます。"},
        {" I2", "I2：パラメータが異常です。\r\nオプションの一覧は harumo --help で出ます。"},
        {" --foo", "--FOO：パラメータが異常です。\r\nオプションの一覧は harumo --help で出ます。"},
        // negative numbers: no port, clock option or size can use one
        {" /I-1", "/I-1：パラメータが異常です。\r\n/I は 0～4 の数です。"},
        {" /B-5", "/B-5：パラメータが異常です。\r\n/B は 0～799 の数です。"},
        {" /T －1", "/T－1：パラメータが異常です。\r\n/T は 0～3 の数です。"},
        {" /E", "環境パスが有りません：パラメータが異常です。"},
        {" /H(", "(：パラメータが異常です。"},
        {" /T2 /H [::] ( ", "[::] (：パラメータが異常です。"},
        // a character with no Shift-JIS form is named, never read as "?"
        {" /B\U0001F600", "/B<U+1F600>：パラメータが異常です。"},
        {" /H[:\u00E9]", "/H[:<U+00E9>]：パラメータが異常です。"},
        {" /I1 \U0001F600", "<U+1F600>：パラメータが異常です。"},
    };
    for (const Row& r : rows) {
        reset_everything();
        run_flags.program_dir.set("C:\\HARUMO\\");
        EXPECT_EQ(refusal(r.tail), r.message) << r.tail;
    }
}

TEST_F(CommandLineTest, DelimiterOptionTakesTheRestOfTheLine) {
    struct Row {
        const char* tail;
        const char* text;
        int time;  // time_options after the overrides, from a stored 3
    };
    const Row rows[] = {
        {" /H(,) /I1", "(,) /I1", 3},
        {" /H", "", 3},
        {" /T1 /h <>", "<>", 1},
        {" /T2 /H \"[::] \" ", "[::] ", 2},
        {" /H\" (,)\"", "(,)", 3},
    };
    for (const Row& r : rows) {
        reset_everything();
        run_flags.program_dir.set("C:\\HARUMO\\");
        parse(r.tail);
        EXPECT_EQ(u8(command_line.delimiter_text), r.text) << r.tail;
        EXPECT_FALSE(environment_state.init_requested) << r.tail;
        environment_record = stored_record();
        apply_overrides();
        EXPECT_EQ(environment_record.time_options, r.time) << r.tail;
    }
}

// HARUMO_COLOURS with a value the screen does not know is said in a box at
// the start; its one value, or none, says nothing.
TEST_F(CommandLineTest, UnknownColoursSettingIsSaid) {
    const struct {
        const char* value;
        const char* box;   // nullptr: no box
    } cases[] = {
        {"dark", "HARUMO_COLOURS=dark は使えません (terminal のみ)"},
        {"terminal", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        reset_everything();
        sim::set_env("HARUMO_COLOURS", c.value);
        environment_record = stored_record();
        apply_overrides();
        if (c.box) {
            EXPECT_TRUE(sim::paused_showing(c.box)) << c.value;
        } else {
            EXPECT_TRUE(sim::screens_at_pauses().empty()) << c.value;
        }
    }
}

TEST_F(CommandLineTest, EnvironmentDirectory) {
    fs::create_directories(sim::host_root() + "/CHAT");
    fs::create_directories(sim::host_root() + "/floppy");
    drives::map('A', sim::host_root() + "/floppy");
    struct Row {
        const char* tail;
        const char* env_dir;
    };
    const Row rows[] = {
        {"", "C:\\HARUMO\\"},
        {" /Ec:\\chat", "C:\\CHAT\\"},
        {" /E c:\\chat", "c:\\chat\\"},
        {" /E c:\\chat\\", "c:\\chat\\"},
        {" /E a:", "a:"},
        {" /E ..\\CHAT /T1", "..\\CHAT\\"},
    };
    for (const Row& r : rows) {
        parse(r.tail);
        EXPECT_EQ(environment_state.env_dir, r.env_dir) << r.tail;
    }
}

// A host path names its directory in drive form, by the drive that holds
// it (the longest mapping wins), attached to the option or not; its case is
// kept. One that no drive holds asks for the drive form.
TEST_F(CommandLineTest, EnvironmentDirectoryAsAHostPath) {
    // Each run has a drive directory of its own: the host paths are made
    // from it, "{root}" standing for it.
    auto prepare = [](const std::string& tail) {
        reset_everything();
        run_flags.program_dir.set("C:\\HARUMO\\");
        const std::string root = sim::host_root();
        fs::create_directories(root + "/chat-logs-of-2026");
        fs::create_directories(root + "/floppy/SUB");
        drives::map('A', root + "/floppy");
        std::string t = tail;
        for (size_t at; (at = t.find("{root}")) != std::string::npos;) t.replace(at, 6, root);
        return t;
    };
    struct Row {
        const char* tail;
        const char* env_dir;
    };
    const Row rows[] = {
        {" /E {root}/floppy/SUB", "A:\\SUB\\"},
        {" /E{root}/floppy/SUB/", "A:\\SUB\\"},
        {" /E {root}/floppy", "A:\\"},
        {" /E {root} /T1", "C:\\"},
    };
    for (const Row& r : rows) {
        parse(prepare(r.tail));
        EXPECT_EQ(environment_state.env_dir, r.env_dir) << r.tail;
    }
    // "/h" in a host path (the drive directory's own path holds one) is no
    // /H option; an /H after the path is one, and so is an /H where /E's
    // path would be.
    parse(prepare(" /E {root}/floppy /H(,)"));
    EXPECT_EQ(environment_state.env_dir, "A:\\");
    EXPECT_EQ(u8(command_line.delimiter_text), "(,)");
    EXPECT_EQ(refusal(prepare(" /E /H(,)")), "環境パスが有りません：パラメータが異常です。");

    // A directory whose host name is no DOS name goes by its alias.
    parse(prepare(" /E {root}/chat-logs-of-2026"));
    EXPECT_EQ(environment_state.env_dir, drives::to_dos(sim::host_root() + "/chat-logs-of-2026") + "\\");

    EXPECT_EQ(refusal(prepare(" /E /nowhere-of-any-drive")),
              "/nowhere-of-any-drive：環境ファイルのパスはドライブの形 (C:\\CHAT など) で指定してください。");
    const std::string missing = prepare(" /E {root}/missing");
    EXPECT_EQ(refusal(missing), "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(" + sim::host_root() + "/MISSING)がありません");
}

// A write-protected drive or a directory that is not there ends the start,
// with the refusal's own words and then which directory and why.
TEST_F(CommandLineTest, EnvironmentDirectoryMustBeThereAndWritable) {
    std::string floppy = sim::host_root() + "/floppy";
    fs::create_directories(floppy);
    drives::map('A', floppy);
    drives::set_write_protected('A', true);
    EXPECT_EQ(refusal(" /E a:\\"), "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(" + floppy + ")のドライブは書き込み禁止です");

    reset_everything();
    drives::map('A', sim::host_root() + "/no-disk");
    EXPECT_EQ(refusal(" /E A:"), "環境ファイルのパスが書き込み禁止です。\r\n環境ディレクトリ(" + sim::host_root() + "/no-disk)がありません");
    EXPECT_EQ(dos::current_drive(), 'C');
}

TEST_F(CommandLineTest, OverlongTailCountsAsNoOptions) {
    std::string options = " /B300 /X";
    std::string over = " " + options + std::string(80 - options.size() + 1, ' ');
    ASSERT_EQ(over.size(), 82u);  // 81 bytes after the first character
    parse(over);
    EXPECT_EQ(command_line.backlog_value, 0);
    EXPECT_TRUE(command_line.tail.empty());

    reset_everything();
    run_flags.program_dir.set("C:\\HARUMO\\");
    std::string full = " /B300" + std::string(80 - 5, ' ');
    ASSERT_EQ(full.size(), 81u);  // exactly 80 bytes are still taken
    parse(full);
    EXPECT_EQ(command_line.backlog_value, 301);
}

TEST_F(CommandLineTest, UsageText) {
    sim::set_command_tail(" ?");
    try {
        show_usage();
        FAIL() << "no usage text";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_code, 0);
    }
    std::string c = u8(sim::console());
    ASSERT_EQ(c.substr(0, 2), "\r\n");
    std::vector<std::string> lines;
    for (size_t at = 2; at < c.size();) {
        size_t end = c.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(c.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "/I n　　　　　初期化 n はポート番号 0～4");
    EXPECT_EQ(lines[1], "/E ﾊﾟｽ名　　　環境ファイル(CHAT.ENV)パス指定");
    EXPECT_EQ(lines[2], "/C　　　　　　カラー表示切り換え");
    EXPECT_EQ(lines[6], "/A1 　　　　　A～T でウインド項目選択可");
    EXPECT_EQ(lines[12], "/B0 　　　　　バックログ行数(最大799)");
    EXPECT_EQ(sj(lines[0]).substr(4, 10), std::string("\x81\x40", 2) + std::string("\x81\x40\x81\x40\x81\x40\x81\x40", 8))
        << "the gaps are full-width blanks";
}

TEST_F(CommandLineTest, UsageOnlyWhenTheLineEndsInAQuestionMark) {
    struct Row {
        const char* tail;
        bool usage;
    };
    const Row rows[] = {
        {" ?", true},
        {"  \t ?", true},
        {" /I2 /B900 ?", true},
        {" /Hx?", true},
        {" ? /I2", false},
        {" ?/", false},
        {"", false},
        {"?", false},  // the first character is never part of the options
        {" /I2 \U0001F600", false},  // would end in "?" once converted
        {" \u00E9", false},
    };
    for (const Row& r : rows) {
        reset_everything();
        sim::set_command_tail(r.tail);
        bool ended = false;
        try {
            show_usage();
        } catch (const ProgramEnd& end) {
            ended = end.exit_code == 0;
        }
        EXPECT_EQ(ended, r.usage) << r.tail;
        EXPECT_EQ(sim::console().empty(), !r.usage) << r.tail;
    }
    reset_everything();
    sim::set_command_tail(" " + std::string(80, ' ') + "?");
    EXPECT_NO_THROW(show_usage()) << "an overlong tail asks for nothing";
}

TEST_F(CommandLineTest, UsageRequestTouchesNothing) {
    sim::set_command_tail(" /I2 /E C:\\ ?");
    EXPECT_EQ(run_program(), 0);
    EXPECT_NE(u8(sim::console()).find("バックログ行数"), std::string::npos);
    EXPECT_FALSE(sim::console_written_while_held());
    bool found = true;
    sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(sim::line_is_open());
    EXPECT_EQ(sim::bells(), 0);
}

}  // namespace
