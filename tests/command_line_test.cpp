// Taking a command line apart as the interpreter does: program word, tail, redirections; the
// words of a tail, as host programs get them and the tools read theirs, and the message forms
// that both tools share.

#include <gtest/gtest.h>

#include "platform/dos/dos_system.h"
#include "tools/command_com/command_line.h"
#include "tools/common/message_form.h"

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
