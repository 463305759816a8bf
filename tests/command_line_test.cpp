// Taking a command line apart as the interpreter does: program word, tail, redirections; the
// words of a tail, as host programs get them and the tools read theirs, and the message forms
// that both tools share.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/dos_system.h"
#include "tools/command_com/command_line.h"
#include "tools/command_com/interpreter_messages.h"
#include "tools/common/message_form.h"
#include "tools/sapfs/sapfs_messages.h"

TEST(command_line, table) {
  struct row {
    const char *text;
    const char *program;
    const char *tail;
    const char *input;
    const char *output;
    bool append;
    bool target_missing;
  };
  const row rows[] = {
      // The dump command as the program builds it.
      {"sapfs --dump GAME.sap>GAME.tmp", "sapfs", " --dump GAME.sap", "", "GAME.tmp", false, false},
      {"sapfs --dump GAME.sap > GAME.tmp", "sapfs", " --dump GAME.sap ", "", "GAME.tmp", false,
       false},
      {"sapfs --dump GAME.sap>>GAME.tmp", "sapfs", " --dump GAME.sap", "", "GAME.tmp", true, false},
      {"sapfs --dump GAME.sap >>  GAME.tmp", "sapfs", " --dump GAME.sap ", "", "GAME.tmp", true,
       false},
      // Redirections anywhere, even before the program word.
      {">OUT sapfs --dump A.sap", "sapfs", " --dump A.sap", "", "OUT", false, false},
      {"sapfs >OUT --dump A.sap", "sapfs", "  --dump A.sap", "", "OUT", false, false},
      {"<IN sort>OUT", "sort", "", "IN", "OUT", false, false},
      {"sort<IN>>OUT", "sort", "", "IN", "OUT", true, false},
      {"sort < IN > OUT", "sort", "  ", "IN", "OUT", false, false},
      // The last of each kind wins; ">" after ">>" is no longer an append.
      {"a >X >Y", "a", "  ", "", "Y", false, false},
      {"a >>X >Y", "a", "  ", "", "Y", false, false},
      {"a >X >>Y", "a", "  ", "", "Y", true, false},
      {"a <X <Y", "a", "  ", "Y", "", false, false},
      // Blanks, tabs and switches around the program word.
      {"   \tsapfs\t--dump  A.sap", "sapfs", "\t--dump  A.sap", "", "", false, false},
      {"dir/w", "dir", "/w", "", "", false, false},
      {"C:\\TOOLS\\SAPFS.EXE x", "C:\\TOOLS\\SAPFS.EXE", " x", "", "", false, false},
      // No program, no target.
      {"", "", "", "", "", false, false},
      {"   ", "", "", "", "", false, false},
      {">OUT", "", "", "", "OUT", false, false},
      {"sapfs >", "sapfs", " ", "", "", false, true},
      {"sapfs > <IN", "sapfs", " ", "IN", "", false, true},
      {"sapfs <", "sapfs", " ", "", "", false, true},
  };
  for (const row &r : rows) {
    const command_line got = parse_command_line(r.text);
    EXPECT_EQ(r.program, got.program) << r.text;
    EXPECT_EQ(r.tail, got.tail) << r.text;
    EXPECT_EQ(r.input, got.input) << r.text;
    EXPECT_EQ(r.output, got.output) << r.text;
    EXPECT_EQ(r.append, got.append) << r.text;
    EXPECT_EQ(r.target_missing, got.target_missing) << r.text;
  }
}

TEST(command_line, split_command_tail) {
  using words = std::vector<std::string>;
  EXPECT_EQ(words({"--dump", "GAME.sap"}), split_command_tail(" --dump GAME.sap"));
  EXPECT_EQ(words({"/C", "a", "b>c"}), split_command_tail("/C\ta  \t b>c  "));
  EXPECT_EQ(words(), split_command_tail(" \t "));
}

// The tools' messages: fields go in order, a name that holds a marker is not filled again.
TEST(message_form, fills_each_marker_with_the_next_field) {
  EXPECT_EQ("Error: file A.SAP not found.", filled_message("Error: file {} not found.", {"A.SAP"}));
  EXPECT_EQ("track 1 sector 2", filled_message("track {} sector {}", {"1", "2"}));
  EXPECT_EQ("a {} b.", filled_message("a {}{}.", {"{} b"}));
  EXPECT_EQ("no fields: ", filled_message("no fields: {}", {}));
  EXPECT_EQ("Syntax error", filled_message("Syntax error", {"unused"}));
}

// A line read back against a form: its fields as filled, nothing for a line of another form.
TEST(message_form, takes_the_fields_out_of_a_line_of_the_form) {
  using fields = std::vector<std::string_view>;
  struct row {
    std::string_view form;
    std::string_view line;
    std::optional<fields> taken;
  };
  const row rows[] = {
      {"Error: file {} not found.", "Error: file A.SAP not found.", fields{"A.SAP"}},
      {"track {} sector {}: bad.", "track 1 sector 12: bad.", fields{"1", "12"}},
      {"{} sides{} found", "9 sides and 3 bytes found", fields{"9", " and 3 bytes"}},
      {"a {}.", "a .", fields{""}},
      // The last field runs to the form's end, even over the text that follows it.
      {"say {}.", "say a. b.", fields{"a. b"}},
      {"Syntax error", "Syntax error", fields{}},
      {"Syntax error", "Syntax error!", std::nullopt},
      {"Error: file {} not found.", "Error: file A.SAP found.", std::nullopt},
      {"track {} sector {}: bad.", "track 1: bad.", std::nullopt},
      {"x {} y", "x", std::nullopt},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(r.taken, matched_fields(r.form, r.line));
  }
  // Filled and read back, any field comes out as it went in.
  const std::string line = filled_message("Error: the file {} is {}.", {"A {} B.sap", "cut"});
  EXPECT_EQ((fields{"A {} B.sap", "cut"}), matched_fields("Error: the file {} is {}.", line));
}

// A line of the tool's table is known as its message, whatever the table's forms say.
TEST(message_form, tells_which_message_of_a_table_a_line_is) {
  const std::string crc = filled_message(sapfs_message_form(sapfs_message::bad_crc), {"3", "7"});
  const auto matched = matched_sapfs_message(crc);
  ASSERT_TRUE(matched);
  EXPECT_EQ(sapfs_message::bad_crc, matched->message);
  EXPECT_EQ((std::vector<std::string_view>{"3", "7"}), matched->fields);
  const auto bad =
      matched_interpreter_message(interpreter_message_form(interpreter_message::bad_command));
  ASSERT_TRUE(bad);
  EXPECT_EQ(interpreter_message::bad_command, bad->message);
  EXPECT_FALSE(matched_interpreter_message(
      std::string(interpreter_message_form(interpreter_message::bad_command)) + "s"));
  EXPECT_FALSE(matched_interpreter_message(crc));
}
