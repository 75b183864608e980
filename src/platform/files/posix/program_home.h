// The pieces of the program's directory for this user, for the backend and
// its tests.
#pragma once
#include <functional>
#include <string>

#include "platform/files/program_home.h"

namespace px {

// The value of an environment variable; empty when unset.
using EnvLookup = std::function<std::string(const char* name)>;

// The running executable's path and directory (empty when unknown).
std::string executable_path();
std::string executable_dir();

// Where an installed program in exe_dir finds its samples: P/share/harumo
// for P/bin.
std::string sample_dir(const std::string& exe_dir);

// The executable's directory when its key file is beside it or when no
// samples are installed beside it; otherwise the user's own directory:
// HARUMO_HOME (relative to cwd when relative), else $XDG_DATA_HOME/harumo
// (only an absolute XDG_DATA_HOME counts), else $HOME/.local/share/harumo.
plat::ProgramHome choose_program_home(const std::string& exe_dir, const EnvLookup& env, const std::string& cwd);

// Makes dir, and the directories above it that are missing, with mode 0700,
// and copies in each sample (CHAT3.KEY, CHAT3.HLP, CHAT.SEL) that has no
// file of its name there yet; a file the user has is never touched. False,
// with the reason in *why, when dir cannot be made.
bool prepare_program_home(const std::string& dir, const std::string& samples, std::string* why);

}  // namespace px
