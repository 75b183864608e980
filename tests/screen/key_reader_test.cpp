// The key reader: the typeahead queue before the keyboard, and dropping
// keys typed ahead.
#include <string>

#include "platform/terminal/keyboard.h"
#include "screen/key_reader.h"
#include "support/sim_fixture.h"

namespace {

class KeyReaderTest : public SimTest {};

// The key is pushed before the text is queued and still comes out last, so the order does not
// depend on which arrived first.
TEST_F(KeyReaderTest, QueueComesFirstOneCharacterPerKey) {
    sim::push_key('k');
    queue_typeahead(sj("aあ"));
    EXPECT_TRUE(key_available());
    EXPECT_EQ(read_key(), 'a');
    // あ is the bytes 0x82 0xA0 in Shift-JIS; one read takes both and gives them as a single code,
    // lead byte high.
    EXPECT_EQ(read_key(), 0x82A0);
    EXPECT_EQ(last_key, 0x82A0);
    EXPECT_EQ(read_key(), 'k');
    EXPECT_FALSE(key_available());
    // With the queue and the keyboard both empty the read returns 0 instead of waiting.
    EXPECT_EQ(read_key(), 0);
}

TEST_F(KeyReaderTest, StoringReplacesWhatWasQueued) {
    queue_typeahead("abc");
    read_key();
    queue_typeahead("xy");
    // The unread "bc" is gone: storing replaces the rest of the queue and does not append to it.
    EXPECT_EQ(read_key(), 'x');
    // a text longer than the queue is not stored
    queue_typeahead(std::string(81, 'z'));
    // The refused 81 bytes leave the earlier text as it was, so the 'y' of "xy" is still to come.
    EXPECT_EQ(read_key(), 'y');
    EXPECT_EQ(read_key(), 0);
    queue_typeahead(std::string(80, 'z'));
    EXPECT_EQ(typeahead_queue.size(), 80);
}

TEST_F(KeyReaderTest, DroppingTakesTheQueueAndTheWaitingKeys) {
    queue_typeahead("queued");
    sim::type("typed");
    // This key arrives only at 500 ms, after the drop, and so has to survive it.
    sim::push_key_at(500, 'L');
    drop_pending_keys();
    EXPECT_FALSE(key_available());
    sim::advance_ms(500);
    EXPECT_EQ(read_key(), 'L');
}

TEST_F(KeyReaderTest, CtrlIsRememberedWithTheKey) {
    sim::push_key(kbd::KEY_RIGHT, kbd::CTRL);
    sim::push_key(kbd::KEY_RIGHT);
    read_key();
    EXPECT_TRUE(ctrl_with_last_key());
    read_key();
    EXPECT_FALSE(ctrl_with_last_key());
    // No key is read here: Ctrl held down now counts too, although the last key came without it.
    sim::set_held(kbd::CTRL);
    EXPECT_TRUE(ctrl_with_last_key());
}

TEST_F(KeyReaderTest, TheModifiersOfTheNextKeyDoNotCountForThisOne) {
    sim::push_key(kbd::KEY_LEFT);
    sim::push_key(kbd::KEY_CLS, kbd::CTRL | kbd::SHIFT);
    // The second key already waits with Ctrl and Shift, but this read must report the modifiers of
    // the first.
    read_key();
    EXPECT_FALSE(ctrl_with_last_key());
    EXPECT_FALSE(shift_with_last_key());
    ASSERT_TRUE(key_available());
    EXPECT_EQ(kbd::shift_state(), kbd::CTRL | kbd::SHIFT) << "once the next key is looked for, it counts";
    read_key();
    EXPECT_TRUE(ctrl_with_last_key());
    EXPECT_TRUE(shift_with_last_key());
}

// Characters typed without a Shift-JIS form give no key; one notice tells
// of all those typed since the last look, and none comes again for them.
TEST_F(KeyReaderTest, CharactersWithoutAShiftJisFormAreToldOfOnce) {
    sim::type_unheld();
    sim::type_unheld();
    sim::push_key('a');
    // The look passes over both characters to reach the 'a', and the notice is shown on the way.
    EXPECT_TRUE(key_available());
    EXPECT_EQ(read_key(), 'a');
    EXPECT_FALSE(key_available());
    ASSERT_EQ(sim::screens_at_pauses().size(), 1u) << "one notice for both";
    EXPECT_TRUE(sim::paused_showing("Shift-JIS に無い文字は入力できません"));
    EXPECT_EQ(trimmed_row(22), "") << "and it is gone again";
    sim::type_unheld();
    EXPECT_FALSE(key_available());
    EXPECT_EQ(sim::screens_at_pauses().size(), 2u) << "a later one is told of again";
}

}  // namespace
