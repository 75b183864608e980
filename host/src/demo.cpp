/*
 * Plays a conference of five fixed people who chat, come and go and answer the user, and builds
 * random lines for the flood. Remark templates are filled in as UTF-8 and turned into CP932 before
 * they are sent or queued. start has to come first, since it marks who is present and sets the
 * time of the first event. After that the caller drives everything by the clock: tick sends the
 * replies that are due and then at most one spontaneous event, and deadline tells when the next of
 * these falls.
 */
#include "demo.h"

#include <algorithm>
#include <ctime>

#include "conference.h"
#include "encoding.h"

namespace hostsim {
namespace {

const char* const kRemarks[] = {
    "こんばんは～",
    "今日は寒いですね",
    "週末どこか行きました？",
    "新しいモデム買いました。速いです",
    "anyone here tried the new editor?",
    "lol",
    "それ、面白いですね",
    "ちょっと飲み物取ってきます",
    "ただいま",
    "Hello everyone!",
    "I'm back.",
    "昨日のテレビ見ました？",
    "そうそう、{who}さんの言うとおり",
    "{who}さん、お久しぶりです",
    "今夜は何時までいますか？",
    "BGMはジャズがいいな",
    "nice!",
    "お腹すいた…",
    "ラーメン食べたい",
    "See you later.",
    "明日は早起きしないと",
    "{who}, what do you think?",
    "このあいだのオフ会、楽しかったね",
    "ログ取ってる人いる？",
};

const char* const kToYou[] = {
    "{you}さん、こんにちは",
    "{you}さん、元気ですか？",
    "hi {you}!",
    "{you}さんはどう思います？",
    "{you}さん、初めまして！",
    "{you}さんも週末ひま？",
};

const char* const kReplies[] = {
    "{you}さん、なるほど！",
    "へえ、そうなんですか",
    "{you}さん、それいいですね",
    "ほんとに？",
    "I see, {you}.",
    "わかります～",
    "{you}さん、詳しく聞かせて",
    "同感です",
};

// The answer to the user's first remark, always by name.
const char* const kWelcomeBack[] = {
    "{you}さん、どうも！",
    "{you}さん、こんばんは。ゆっくりしていってね",
    "hi {you}, welcome!",
};

const char* const kNotices[] = {
    "*** お知らせ: 22時からオフ会の相談をします ***",
    "*** 本日のアクセス数 1234 ***",
    "*** 回線の混雑にご注意ください ***",
};

const char* const kFloodWords[] = {
    "hello", "test", "line", "OK", "12345", "foo", "bar", "quick", "brown", "fox",
    "テスト", "こんにちは", "日本語", "漢字", "会議室", "全角", "ｶﾀｶﾅ", "ですね", "はい",
};

template <std::size_t N>
const char* pick(const char* const (&items)[N], std::mt19937& rng) {
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// expanded again. from must not be empty, or the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

const std::string kEsc = "\x1b";

}  // namespace

std::string flood_line(const Conference& conf, std::mt19937& rng) {
    const auto& members = conf.members();
    std::string handle = members.empty()
                             ? std::string("Taro")
                             : members[std::uniform_int_distribution<std::size_t>(0, members.size() - 1)(rng)].handle;
    std::size_t width = std::uniform_int_distribution<std::size_t>(20, 79)(rng);
    std::string line = conf.line(handle, "");
    // The prefix alone fills the drawn width, so the line goes out longer than that, with one
    // letter as its text.
    if (columns(line) >= width) return line + "x";
    // Words while they fit, then ASCII up to the exact width.
    for (int tries = 0; tries < 8 && columns(line) < width;) {
        std::string w = to_cp932(pick(kFloodWords, rng));
        std::string piece = (columns(line) > 0 && (rng() & 1)) ? " " + w : w;
        // Only a piece that does not fit uses up a try, so the loop ends at the exact width or
        // after eight misses. With 3 columns left "fox" fits, but " fox" does not.
        if (columns(line) + columns(piece) <= width) line += piece;
        else ++tries;
    }
    // Each of these takes one column, so the width is met even when a single column is left, too
    // narrow for a double-byte character.
    static const char kPad[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (columns(line) < width) line.push_back(kPad[rng() % (sizeof kPad - 1)]);
    return line;
}

Demo::Demo(Conference& conf, unsigned seed) : conf_(conf), rng_(seed) {
    const std::pair<const char*, const char*> cast[] = {
        {"花子", "HRM00101"}, {"太郎", "HRM00102"}, {"ゆき", "HRM00103"}, {"Mike", "HRM00104"}, {"kenji", "HRM00105"},
    };
    // The handles are kept in CP932 so that user_remark can search for them in the received text
    // as it is. people_ does not grow after this, which keeps pointers to its elements valid.
    for (const auto& [handle, id] : cast) people_.push_back(Person{to_cp932(handle), id, false});
}

void Demo::start(Clock::time_point now) {
    // The first four are present at the start; the fifth can come in only through join_or_leave.
    for (std::size_t i = 0; i < people_.size(); ++i) people_[i].present = i < 4;
    sync_members();
    next_ = now + pace();
}

// Rebuilds the conference's list from the present flags, so a member put there by other means is
// lost at the next join or leave.
void Demo::sync_members() {
    conf_.members().clear();
    for (const Person& p : people_)
        if (p.present) conf_.add_member(p.id, p.handle);
}

Millis Demo::pace() { return Millis(std::uniform_int_distribution<int>(2000, 6000)(rng_)); }

// Returns null when no one but except is present, so callers have to test the result.
Demo::Person* Demo::pick_present(const Person* except) {
    std::vector<Person*> here;
    for (Person& p : people_)
        if (p.present && &p != except) here.push_back(&p);
    if (here.empty()) return nullptr;
    return here[std::uniform_int_distribution<std::size_t>(0, here.size() - 1)(rng_)];
}

// The replacing is done in UTF-8 because the second byte of a CP932 character can have the value
// of '{'. Each {who} in one template names the same person, someone other than the speaker, or
// everyone when the speaker is alone.
std::string Demo::fill(std::string_view utf8_template, const Person* speaker) {
    std::string s(utf8_template);
    replace_all(s, "{you}", to_utf8(conf_.user_handle()));
    if (s.find("{who}") != std::string::npos) {
        const Person* other = pick_present(speaker);
        replace_all(s, "{who}", other ? to_utf8(other->handle) : std::string("みんな"));
    }
    return to_cp932(s);
}

void Demo::connected(Clock::time_point now, LineSink& out) {
    out.send_line(to_cp932("*** 会議室 ch1 へようこそ ***"));
    int here = 0;
    for (const Person& p : people_) here += p.present;
    // The user is not in people_, hence the one added: four present are announced as five.
    out.send_line(to_cp932("*** 現在 " + std::to_string(here + 1) + " 人が参加しています ***"));
    if (Person* p = pick_present())
        due_.emplace_back(now + Millis(1500),
                          conf_.line(p->handle, fill("{you}さん、いらっしゃい！何か話してみて", p)));
    // The first spontaneous event comes 5 to 9 seconds after the connection, well behind the
    // greeting queued for 1.5 seconds.
    next_ = now + Millis(3000) + pace();
}

void Demo::user_remark(std::string_view text, Clock::time_point now) {
    Person* answerer = nullptr;
    for (Person& p : people_)
        if (p.present && text.find(p.handle) != std::string_view::npos) answerer = &p;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    bool asked = text.find('?') != std::string_view::npos || text.find(to_cp932("？")) != std::string_view::npos;
    const bool first = !user_spoke_;
    user_spoke_ = true;
    // chance draws from 0 up to but not including 1, so 1.0 lets the first remark through for
    // certain, while 0.45 leaves more than half of the plain remarks unanswered.
    double p = first ? 1.0 : answerer ? 0.9 : asked ? 0.8 : 0.45;
    if (chance(rng_) >= p) return;
    if (!answerer) answerer = pick_present();
    if (!answerer) return;
    Millis delay(std::uniform_int_distribution<int>(600, 2000)(rng_));
    const char* reply = first ? pick(kWelcomeBack, rng_) : pick(kReplies, rng_);
    due_.emplace_back(now + delay, conf_.line(answerer->handle, fill(reply, answerer)));
    // Leave the answer some room before the next remark.
    next_ = std::max(next_, now + delay + Millis(1500));
}

// One draw picks the event by running thresholds: 12% a join or leave, 50% a general remark, 16% a
// remark to the user, 10% a coloured one, 8% a notice and 4% a cleared screen. A draw of 0.70 thus
// speaks to the user. With no one present it is a join whatever the draw.
void Demo::chatter(LineSink& out) {
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    double r = roll(rng_);
    Person* p = pick_present();
    if (r < 0.12 || !p) {
        join_or_leave(out);
        return;
    }
    if (r < 0.62) {
        out.send_line(conf_.line(p->handle, fill(pick(kRemarks, rng_), p)));
    } else if (r < 0.78) {
        out.send_line(conf_.line(p->handle, fill(pick(kToYou, rng_), p)));
    } else if (r < 0.88) {
        // A remark with a colour in the middle of the line.
        std::string text = fill(pick(kRemarks, rng_), p);
        out.send_line(conf_.line(p->handle, to_cp932("ねえ、") + kEsc + "[1;32m" + text + kEsc + "[0m"));
    } else if (r < 0.96) {
        out.send_line(kEsc + "[0m" + to_cp932(pick(kNotices, rng_)));
    } else {
        out.send_line(kEsc + "[2J");
        out.send_line(to_cp932("*** 画面を整理しました ***"));
    }
}

void Demo::join_or_leave(LineSink& out) {
    int here = 0;
    for (const Person& p : people_) here += p.present;
    // Three or fewer present means a join, all five a leave, and four a toss-up, so from the
    // opening four the number stays between three and five.
    bool join = here <= 3 ? true : here >= static_cast<int>(people_.size()) ? false : (rng_() & 1);
    std::vector<Person*> candidates;
    for (Person& p : people_)
        if (p.present != join) candidates.push_back(&p);
    if (candidates.empty()) return;
    Person& who = *candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng_)];
    who.present = join;
    sync_members();
    if (rng_() % 3 == 0) {
        // The host's own notice as a command line.
        out.send_line(conf_.line("SYSOP", to_cp932(join ? "|入室|[" : "|退室|[") + who.handle + "]"));
    } else {
        out.send_line(to_cp932("*** ") + who.handle + to_cp932(join ? " が入室しました ***" : " が退室しました ***"));
    }
}

void Demo::tick(Clock::time_point now, LineSink& out, bool listening) {
    // A "～" pattern shows the time of day before the handle.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char hhmm[16];
    std::strftime(hhmm, sizeof hhmm, "%H:%M ", &tm);
    // Set before the test for a listener and before chatter, so that lines shaped from here on
    // carry the current minute. Replies in due_ are finished lines and stay as they were queued.
    conf_.fields().prefix = hhmm;

    // With no one listening, waiting replies are dropped instead of arriving late, and next_ moves
    // on so that deadline does not stay in the past.
    if (!listening) {
        due_.clear();
        if (now >= next_) next_ = now + pace();
        return;
    }
    // Replies are queued in any order of time; the stable sort keeps those due at the same moment
    // in the order they were queued.
    std::stable_sort(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    while (!due_.empty() && due_.front().first <= now) {
        out.send_line(std::move(due_.front().second));
        due_.erase(due_.begin());
    }
    if (now >= next_) {
        chatter(out);
        // Counted from now and not from the old next_, so a late tick does not set off a burst of
        // missed events.
        next_ = now + pace();
    }
}

// Looks through all of due_, because it is in order only after tick has sorted it.
Clock::time_point Demo::deadline() const {
    Clock::time_point d = next_;
    for (const auto& [when, line] : due_) d = std::min(d, when);
    return d;
}

}  // namespace hostsim
