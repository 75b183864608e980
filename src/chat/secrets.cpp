// The secrets of this run, in one locked block.
#include "chat/secrets.h"

#include <new>

#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/process/secret_memory.h"

// Keeps named secrets in one memory block and builds the lines that contain them. store_secret
// fills a slot from a typed value and fetch_secret from a command's output; build_secret_line then
// puts the values into a pattern, and secret_line gives the result until clear_secret_line wipes
// it. The block is taken when first needed, and a slot is in use exactly when its name_len is not
// 0. secrets_reset wipes the block and gives it back, after which the views handed out before no
// longer hold.
SecretStore secret_store;

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

SecretBlock* block() {
    if (!secret_store.block) {
        void* p = plat::secret_block(sizeof(SecretBlock), &secret_store.locked);
        if (!p) return nullptr;
        // The initializer zeroes each name_len, which makes all slots free, and line_len, which
        // makes the line empty.
        secret_store.block = new (p) SecretBlock{};
    }
    return secret_store.block;
}

// Does not take the block, so asking for a secret before one is stored costs no memory. Without
// the name_len test an empty name would match a free slot.
SecretSlot* find_slot(TextView name) {
    if (!secret_store.block) return nullptr;
    for (SecretSlot& s : secret_store.block->slots)
        if (s.name_len != 0 && TextView(s.name, s.name_len) == name) return &s;
    return nullptr;
}

SecretSlot* free_slot(TextView name) {
    // A name already kept gets its own slot back, so a new value replaces the old one instead of
    // taking a second slot.
    if (SecretSlot* s = find_slot(name)) return s;
    SecretBlock* b = block();
    if (!b) return nullptr;
    for (SecretSlot& s : b->slots)
        if (s.name_len == 0) return &s;
    return nullptr;
}

// The name must have passed valid_secret_name, as its length is not checked against the array
// here. Setting name_len is what puts the slot in use.
void keep_name(SecretSlot& s, TextView name) {
    s.name_len = (uint8_t)name.size();
    for (size_t i = 0; i < name.size(); ++i) s.name[i] = name[i];
}

Text fetch_notice(TextView name, plat::SecretCommandResult r) {
    Text why;
    switch (r) {
    case plat::SecretCommandResult::failed: why = "コマンドが失敗しました"_sj; break;
    case plat::SecretCommandResult::no_output: why = "コマンドが何も出しません"_sj; break;
    case plat::SecretCommandResult::too_long: why = "コマンドの出した行が長すぎます"_sj; break;
    case plat::SecretCommandResult::timed_out: why = "コマンドが終わりません"_sj; break;
    case plat::SecretCommandResult::not_run: why = "コマンドを起動できません"_sj; break;
    // fetch_secret passes ok when there was no slot to run the command for, so here it means that
    // the value cannot be kept.
    case plat::SecretCommandResult::ok: why = "保存できません"_sj; break;
    }
    return Text("パスワード("_sj) + Text(name) + Text(")の"_sj) + why;
}

}  // namespace

bool valid_secret_name(TextView name) {
    if (name.empty() || name.size() > (size_t)SECRET_NAME_MAX) return false;
    for (char c : name)
        if (!name_char(c)) return false;
    return true;
}

Text secret_prompt_text(TextView name) { return Text("パスワード("_sj) + Text(name) + Text(")＞"_sj); }

Text secret_command_setting(TextView name) { return "HARUMO_SECRET_" + Text(name); }

bool secret_known(TextView name) { return find_slot(name) != nullptr; }

TextView secret_value(TextView name) {
    const SecretSlot* s = find_slot(name);
    return s ? TextView(s->value, s->len) : TextView();
}

bool store_secret(TextView name, TextView value) {
    if (!valid_secret_name(name) || value.empty() || value.size() > (size_t)SECRET_MAX) return false;
    SecretSlot* s = free_slot(name);
    if (!s) return false;
    // The whole array is wiped, not just overwritten: an 8-byte value over a 12-byte one would
    // leave 4 bytes of the old. The value must therefore not be a view of this slot.
    plat::clear_secret(s->value, sizeof s->value);
    for (size_t i = 0; i < value.size(); ++i) s->value[i] = value[i];
    s->len = (uint16_t)value.size();
    keep_name(*s, name);
    return true;
}

SecretFetchResult fetch_secret(TextView name) {
    SecretFetchResult out;
    if (!valid_secret_name(name)) return out;
    bool set = false;
    const Text command = dos::getenv(secret_command_setting(name), &set);
    if (!set || trimmed_both(command).empty()) return out;
    // From here on, a return before the end means failed; the ones above leave no_command, so that
    // the user is asked.
    out.kind = SecretFetch::failed;
    SecretSlot* s = free_slot(name);
    if (!s) {
        out.notice = fetch_notice(name, plat::SecretCommandResult::ok);
        return out;
    }
    // The command writes straight into the slot; the name is given to the
    // slot only once the value is good.
    size_t len = 0;
    const plat::SecretCommandResult r =
        plat::run_secret_command(command, SECRET_COMMAND_SECONDS * 1000, s->value, sizeof s->value, &len);
    if (r != plat::SecretCommandResult::ok) {
        plat::clear_secret(s->value, sizeof s->value);
        s->len = 0;
        // A name that was known before is forgotten too, since its value has just been wiped.
        s->name_len = 0;
        out.notice = fetch_notice(name, r);
        return out;
    }
    s->len = (uint16_t)len;
    keep_name(*s, name);
    out.kind = SecretFetch::taken;
    return out;
}

// With bbs stored as "abc", the pattern "{{x{bbs}" gives "{xabc". A "}" without an open brace is
// copied as it stands.
bool build_secret_line(TextView pattern) {
    clear_secret_line();
    SecretBlock* b = block();
    if (!b) return false;
    size_t n = 0;
    auto put = [&](TextView t) {
        // A piece that does not fit is refused whole, which fails the line rather than cutting a
        // secret short.
        if (n + t.size() > sizeof b->line) return false;
        for (char c : t) b->line[n++] = c;
        return true;
    };
    bool ok = true;
    for (size_t i = 0; ok && i < pattern.size();) {
        if (pattern[i] != '{') {
            // Whole characters are stepped over because a Shift-JIS trail byte can equal "{": ボ is
            // 83 7B.
            const size_t len = char_len_at(pattern, i);
            ok = put(pattern.substr(i, len));
            i += len;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            ok = put("{");
            i += 2;
            continue;
        }
        const size_t close = pattern.find('}', i + 1);
        if (close == TextView::npos) {
            ok = false;
            break;
        }
        const TextView name = pattern.substr(i + 1, close - i - 1);
        ok = secret_known(name) && put(secret_value(name));
        i = close + 1;
    }
    if (!ok) {
        // The part built so far may hold secrets. line_len is still 0 from the clearing at the
        // start.
        plat::clear_secret(b->line, sizeof b->line);
        return false;
    }
    b->line_len = (uint16_t)n;
    return true;
}

TextView secret_line() {
    return secret_store.block ? TextView(secret_store.block->line, secret_store.block->line_len) : TextView();
}

void clear_secret_line() {
    if (!secret_store.block) return;
    plat::clear_secret(secret_store.block->line, sizeof secret_store.block->line);
    secret_store.block->line_len = 0;
}

void secrets_reset() {
    if (secret_store.block) {
        // Wiped while the memory is still ours; the fresh SecretStore below then lets block() take
        // a new one.
        plat::clear_secret(secret_store.block, sizeof(SecretBlock));
        plat::secret_block_free(secret_store.block, sizeof(SecretBlock));
    }
    secret_store = SecretStore{};
}
