// The environment record: every setting that outlives a run, kept in CHAT.ENV
// as a 512-byte image (16-bit little-endian words; text fields as length,
// start offset and data).
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int ENVIRONMENT_SIZE = 512;

struct EnvironmentRecord {
    int16_t port = 0;
    int16_t line_speed = 0;
    int16_t use_mouse = 0;
    int16_t show_commands = 0;
    int16_t receive_bell = 0;
    int16_t honorific = 0;
    int16_t log_mode = 0;
    int16_t auto_window = 0;
    int16_t monochrome = 0;
    int16_t letter_select = 0;
    int16_t fep_control = 0;
    Field<80> log_path;
    Field<80> selection_file;
    Field<80> handle_delimiters;
    Field<20> active_delimiter;
    int16_t delimiter_index = 0;
    int16_t time_options = 0;
    int16_t echo_mode = 0;
    int16_t backlog_lines = 0;
    int16_t highlight_to_me = 0;
    uint8_t reserved_block_a[121] = {};
    uint16_t reserved_word_a = 0;
    uint16_t reserved_word_b = 0;
    uint16_t reserved_word_c = 0;
    uint16_t reserved_word_d = 0;
    int16_t send_selected_member = 0;
    uint8_t reserved_block_b[73] = {};
};

extern EnvironmentRecord environment_record;

struct EnvironmentState {
    Field<80> env_dir;          // ends in "\" or ":"
    bool init_requested = false;
    bool env_loaded = false;
};
extern EnvironmentState environment_state;

// The 512-byte file image of a record, and back. Reading honours each text
// field's start offset; a damaged length or offset is cut to the field.
void encode_environment(const EnvironmentRecord& r, uint8_t out[ENVIRONMENT_SIZE]);
void decode_environment(const uint8_t in[ENVIRONMENT_SIZE], EnvironmentRecord& r);

void settings_reset();
