#pragma once
// The dialogue started as a child of the collection form: the same program with no
// argument, in a working folder, its standard handles and outcome channel given.

#include <sys/types.h>

#include <string>
#include <vector>

struct child_start {
  int folder = -1;      // the working folder's descriptor: the child's current directory
  int input = -1;       // read end of the pipe holding what is typed at the dialogue
  int errors = -1;      // standard error of the child and of the programs it starts
  int outcome = -1;     // the outcome channel, the child's descriptor 3
  char **environment{}; // the environment, with the entry naming the outcome channel
};

struct child_end {
  int exit_code = -1; // -1 when it did not exit
  int signal = 0;     // the signal that ended it
};

/// The environment of every child: this one's less a COMSPEC and a DOS-form PATH, with the
/// entry naming descriptor 3 as the outcome channel. The strings live as long as the record.
struct child_environment {
  std::vector<std::string> entries;
  std::vector<char *> pointers;
};
void make_child_environment(child_environment &made);

/// Start the running program itself (never through a shell) as the leader of a process group
/// of its own; signals at their defaults, none blocked. The pid, or -errno.
pid_t start_dialogue_child(const child_start &start);
/// Wait for that child to end, leaving it unreaped, so that its pid names no other process
/// until `reap_child`.
child_end wait_for_child(pid_t child);
/// Let an ended child go.
void reap_child(pid_t child);
/// Send a signal to the child's whole group: the dialogue, its interpreter and its tool.
void signal_child_group(pid_t child, int signal);
/// A pipe holding `typed` and then its end, for a child's standard input: its read end, or -1.
int make_typed_input(const std::string &typed);
