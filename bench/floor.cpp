// The least that a conversion of NAME.sap must cost on the host: the same run as the converter's
// with standard input and output redirected, making only the host calls that its rules demand
// and nothing else. It reads the name a byte at a time, writes the same dialogue one byte per
// write, has the real command interpreter run the real SAP tool into NAME.tmp, reads that dump
// 512 bytes per read, writes the image 512 bytes per write, reads the key, deletes the dump.
//
//   floor BIN_DIR      (BIN_DIR holds COMMAND.COM; the current directory holds the archive)
//   floor BIN_DIR SCREEN_FILE
//
// With SCREEN_FILE (the bytes that the converter sent to a terminal for the same run) the floor
// runs on a terminal: raw mode, the cursor report asked, the same screen bytes sent in 4 KiB
// writes as the run goes (the part before the name, the echo, then the progress spread over the
// sector loop), the terminal handed back around the dump command, the key read, the modes put
// back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

extern char **environ;

namespace {

constexpr size_t screen_write_bytes = 4096;

// The screen bytes of the terminal mode, and how far they have been sent.
struct screen_output {
  bool on = false;
  std::string bytes;
  size_t sent = 0;
  size_t progress_start = 0; // where the sector loop's part begins
  size_t sectors_done = 0;

  void send_up_to(size_t end) {
    while (sent < end) {
      const size_t count = std::min(screen_write_bytes, end - sent);
      if (write(STDOUT_FILENO, bytes.data() + sent, count) < 0 && errno != EINTR) return;
      sent += count;
    }
  }
  // After each sector, whole 4 KiB writes of the loop's part as far as its share goes.
  void after_sector() {
    ++sectors_done;
    const size_t share = progress_start + (bytes.size() - progress_start) * sectors_done / 1280;
    while (share >= sent + screen_write_bytes)
      send_up_to(sent + screen_write_bytes);
  }
};

screen_output screen;

void put_text(std::string_view text) {
  if (screen.on) return;
  for (char c : text)
    while (write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

char take_input_byte() {
  char c = 0x1A;
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  return c;
}

bool run_dump_command(const std::string &interpreter, const std::string &command) {
  char slash_c[] = "/C";
  std::string tail = command;
  char *argv[] = {const_cast<char *>(interpreter.c_str()), slash_c, tail.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, interpreter.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The image through a 512-byte buffer, as the converter's channel does.
struct image_output {
  int descriptor = -1;
  unsigned char buffer[512];
  size_t fill = 0;

  void put(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (fill == sizeof buffer) flush();
      buffer[fill++] = bytes[i];
    }
  }
  void flush() {
    if (fill > 0 && write(descriptor, buffer, fill) < 0) return;
    fill = 0;
  }
};

// The dump, line by line: a block is "track id:", "sector id:", two lines, "data:", 16 lines.
struct block_state {
  int line_in_block = 0;
  long track = 0;
  long sector = 0;
  unsigned char data[256];
};

void take_line(std::string_view line, block_state &block, image_output &image) {
  const int at = block.line_in_block++;
  if (at == 0) block.track = std::strtol(std::string(line.substr(9)).c_str(), nullptr, 10);
  if (at == 1) block.sector = std::strtol(std::string(line.substr(10)).c_str(), nullptr, 10);
  if (at >= 5) {
    for (size_t pair = 0; pair < 16; ++pair) {
      const size_t column = pair * 3;
      const int high = column < line.size() ? hex_value(line[column]) : 0;
      const int low = column + 1 < line.size() ? hex_value(line[column + 1]) : 0;
      block.data[(at - 5) * 16 + static_cast<int>(pair)] =
          static_cast<unsigned char>(high * 16 + low);
    }
  }
  if (block.line_in_block == 21) {
    image.put(block.data, sizeof block.data);
    if (screen.on) screen.after_sector();
    put_text("track " + std::to_string(block.track) + "  sector " + std::to_string(block.sector) +
             " \r\n");
    block.line_in_block = 0;
  }
}

void convert_dump(int dump, image_output &image) {
  char input[512];
  std::string line;
  block_state block;
  bool after_cr = false;
  for (;;) {
    const ssize_t got = read(dump, input, sizeof input);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = input[i];
      if (after_cr && c == '\n') {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (after_cr) {
        take_line(line, block, image);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
  }
  image.flush();
}

} // namespace

// The answers to the cursor requests, up to the status answer "ESC [ 0 n" behind them.
void read_cursor_report() {
  for (char c = 0; c != 'n' && c != 0x1A;)
    c = take_input_byte();
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) return 2;
  termios normal{};
  termios raw{};
  if (argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    screen.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t prompt = screen.bytes.find("extension :");
    const size_t echo = screen.bytes.find("GAME", prompt);
    screen.progress_start = screen.bytes.find("track ", echo);
    if (prompt == std::string::npos || echo == std::string::npos ||
        screen.progress_start == std::string::npos)
      return 2;
    screen.on = true;
    tcgetattr(STDIN_FILENO, &normal);
    raw = normal;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    screen.send_up_to(echo);
    read_cursor_report();
  }
  put_text("\r\nKOVELTRA - Cr\x82"
           "ation d'une image de disquette .fd\r\n"
           "           a partir d'une archive au format SAP\r\n"
           "           v1.1 - Quelmarin - 29 mai 2004\r\n\r\n"
           "Le programme sapfs.exe doit etre dans le r\x82pertoire courant\r\n"
           "\r\nNom de l'archive SAP sans l'extension : ");
  std::string name;
  for (char c = take_input_byte(); c != '\r' && c != '\n' && c != 0x1A; c = take_input_byte())
    name.push_back(c);
  put_text(name + "\r\n");
  if (screen.on) {
    screen.send_up_to(screen.progress_start);
    tcsetattr(STDIN_FILENO, TCSANOW, &normal);
  }

  if (!run_dump_command(std::string(argv[1]) + "/COMMAND.COM",
                        "sapfs --dump " + name + ".sap>" + name + ".tmp"))
    return 1;
  if (screen.on) tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string lower = name;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const int dump = open((lower + ".tmp").c_str(), O_RDONLY);
  image_output image;
  image.descriptor = open((lower + ".fd").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (dump < 0 || image.descriptor < 0) return 1;
  convert_dump(dump, image);
  close(dump);
  close(image.descriptor);

  put_text("Fin de traitement OK\r\nAppuyez sur une touche...\r\n");
  if (screen.on) screen.send_up_to(screen.bytes.size());
  take_input_byte();
  if (screen.on) tcsetattr(STDIN_FILENO, TCSANOW, &normal);
  unlink((lower + ".tmp").c_str());
  return 0;
}
