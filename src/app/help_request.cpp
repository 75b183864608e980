/*
 * Looks for two long options in the command tail and answers them with plain text.
 * answer_help_request scans once, then prints either the full summary or one version line; when
 * neither word is there it prints nothing, and the caller carries on. The summary joins fixed text
 * with the lines of usage_lines() and ends with the program directory as looked up at that moment.
 */
#include "app/help_request.h"

#include "app/command_line.h"
#include "foundation/sjis_literal.h"
#include "foundation/text.h"
#include "platform/dos.h"
#include "platform/terminal/plain_output.h"
#include "platform/files/program_home.h"

namespace {

enum class Request { none, help, version };

// The first match wins: "--version --help" gives the version. An empty word marks the end of the
// tail, and any other word is passed over without complaint.
Request requested() {
    Text rest = dos::command_tail();
    for (Text word = take_word(rest); !word.empty(); word = take_word(rest)) {
        if (word == "--help") return Request::help;
        if (word == "--version") return Request::version;
    }
    return Request::none;
}

void print_help(std::string_view version) {
    plat::print_plain(Text("ハルモ "_sj) + Text(version) +
                      Text("：ホストのリアルタイム会議(チャット)の全画面フロントエンド\n"
                           "\n"
                           "使い方: harumo [オプション...] [?]\n"
                           "        harumo --help | --version\n"
                           "\n"
                           "オプション (最後の文字が ? なら、この一覧を表示して終わります):\n"_sj));
    // The option lines come from usage_lines(), so a change there shows here too; each needs its
    // newline added.
    for (TextView line : usage_lines()) plat::print_plain(Text(line) + "\n");
    // This text ends in two spaces and no newline, so that the directory name printed next stands
    // on the same line.
    plat::print_plain(
        "/H 区切り　　 発言者の区切りのパターンを加える (最後に置く)\n"
        "--help        この説明を表示して終わります\n"
        "--version     版を表示して終わります\n"
        "\n"
        "環境変数:\n"
        "  HARUMO_PORT<n>    ポート n (0～4) の回線:\n"
        "                      装置のパス (/dev/ttyUSB0、/dev/pts/7): 自分で開きます\n"
        "                      fd:N: 受け継いだ記述子 N の回線をそのまま使います\n"
        "                      telnet:ホスト:ポート: telnet で接続します\n"
        "                      tcp:ホスト:ポート: TCP で接続します (バイトはそのまま)\n"
        "                      exec:コマンド: コマンドを pty で動かし回線にします\n"
        "                      未設定なら /dev/ttyS<n>\n"
        "  HARUMO_CODE<n>    ポート n の回線の文字コード: sjis、utf-8、euc-jp\n"
        "                      未設定なら exec: はロケールの文字コード (UTF-8 なら\n"
        "                      utf-8、EUC-JP なら euc-jp、ほかは sjis)、ほかは sjis\n"
        "  HARUMO_EOL<n>     ポート n の回線で送る行末: cr、crlf、lf\n"
        "                      未設定なら telnet: と tcp: は crlf、ほかは cr\n"
        "  HARUMO_LOCAL_ECHO<n>\n"
        "                    1 なら送った行を自分の行として表示、0 なら表示しない\n"
        "                      未設定なら相手がエコーしない telnet 回線で 1、ほかは 0\n"
        "  HARUMO_DRIVE_<L>  ドライブ L のディレクトリ (C は未設定なら /)\n"
        "  HARUMO_HOME       インストールしたときのプログラムのディレクトリ\n"
        "  XDG_DATA_HOME     HARUMO_HOME が無ければ $XDG_DATA_HOME/harumo\n"
        "                    (これも無ければ ~/.local/share/harumo)\n"
        "  HARUMO_KITTY=0    kitty キーボードプロトコルを使わない\n"
        "  HARUMO_MOUSE=0    マウスを使わない (=1 なら最初からマウスを使う設定にする;\n"
        "                    既定は使わない。F9 の「マ ウ ス」で切り換え)\n"
        "  NO_COLOR          空でなければモノクロで表示 (/C があればカラー)\n"
        "  HARUMO_COLOURS=terminal\n"
        "                    白と背景を端末の既定の色で描く (既定は黒地に白)\n"
        "  HARUMO_SYNC=1     画面の更新を同期更新で囲む\n"
        "  HARUMO_LOCK_DIR   シリアル装置のロックファイルの場所 (既定 /var/lock)\n"
        "\n"
        "このユーザーのプログラムのディレクトリ (CHAT3.KEY、CHAT3.HLP、CHAT.ENV など):\n"
        "  "_sj);
    plat::ProgramHome home = plat::program_home();
    plat::print_file_name(home.dir);
    // Whether the directory exists is only mentioned for a per-user one. Each branch ends the line
    // that the name left open.
    if (!home.per_user)
        plat::print_plain(" (実行ファイルのディレクトリ)\n"_sj);
    else if (!home.exists)
        plat::print_plain(" (まだ有りません。最初の起動で作ります)\n"_sj);
    else
        plat::print_plain("\n");
}

}  // namespace

// The result is an exit code inside an optional: 0 still counts as an answer, so a caller must
// test whether a value is present, not whether it is nonzero.
std::optional<int> answer_help_request(std::string_view version) {
    Request r = requested();
    if (r == Request::none) return std::nullopt;
    if (r == Request::help) print_help(version);
    else plat::print_plain(Text("harumo ") + Text(version) + "\n");
    return 0;
}
