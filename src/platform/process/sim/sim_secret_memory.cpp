// The sim backend's secret memory and secret commands: plain blocks with a
// record of their locking and clearing, and commands answered from a table.
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/process/secret_memory.h"
#include "platform/process/sim/sim_secrets.h"

namespace sim {
namespace {

struct SecretSim {
    std::map<std::string, SecretCommandAnswer> answers;
    std::vector<std::string> run;
    int last_timeout = 0;
    std::map<void*, bool> blocks;  // held, and whether locked
    bool all_cleared = true;
    bool lock_refused = false;
};
SecretSim& ss() {
    static SecretSim s;
    return s;
}

}  // namespace

void set_secret_command(const std::string& command, SecretCommandAnswer answer) {
    ss().answers[command] = std::move(answer);
}
const std::vector<std::string>& secret_commands_run() { return ss().run; }
int last_secret_command_timeout() { return ss().last_timeout; }
int secret_blocks_held() { return (int)ss().blocks.size(); }
int secret_blocks_locked() {
    int n = 0;
    for (auto& b : ss().blocks) n += b.second ? 1 : 0;
    return n;
}
bool secret_blocks_cleared() { return ss().all_cleared; }
void set_secret_lock_refused(bool refused) { ss().lock_refused = refused; }

void reset_secrets() {
    for (auto& b : ss().blocks) std::free(b.first);
    ss() = SecretSim{};
}

}  // namespace sim

namespace plat {

void clear_secret(void* p, size_t bytes) {
    if (p && bytes) std::memset(p, 0, bytes);
}

void* secret_block(size_t bytes, bool* locked) {
    if (locked) *locked = false;
    if (bytes == 0) return nullptr;
    void* p = std::calloc(1, bytes);
    if (!p) return nullptr;
    const bool ok = !sim::ss().lock_refused;
    sim::ss().blocks[p] = ok;
    if (locked) *locked = ok;
    return p;
}

void secret_block_free(void* block, size_t bytes) {
    if (!block) return;
    auto it = sim::ss().blocks.find(block);
    if (it == sim::ss().blocks.end()) return;
    // A block must be cleared by its owner's reset before it goes; the sim
    // records whether it was, then clears it as the real one does.
    const unsigned char* b = (const unsigned char*)block;
    for (size_t i = 0; i < bytes; ++i)
        if (b[i] != 0) sim::ss().all_cleared = false;
    std::memset(block, 0, bytes);
    sim::ss().blocks.erase(it);
    std::free(block);
}

SecretCommandResult run_secret_command(std::string_view command, int timeout_ms, char* out, size_t capacity,
                                       size_t* length) {
    *length = 0;
    if (capacity) std::memset(out, 0, capacity);
    sim::ss().run.emplace_back(command);
    sim::ss().last_timeout = timeout_ms;
    auto it = sim::ss().answers.find(std::string(command));
    if (it == sim::ss().answers.end()) return SecretCommandResult::not_run;
    const sim::SecretCommandAnswer& a = it->second;
    if (a.result != SecretCommandResult::ok) return a.result;
    std::string_view line = a.output;
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return SecretCommandResult::no_output;
    if (line.size() > capacity) return SecretCommandResult::too_long;
    std::memcpy(out, line.data(), line.size());
    *length = line.size();
    return SecretCommandResult::ok;
}

}  // namespace plat
