// A stand-in for the SAP tool in the scale runs: whatever its arguments, it copies the file
// dump.txt of the current directory to standard output, so that the converter can be fed dumps
// larger than any archive the real tool accepts.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool write_all(const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(STDOUT_FILENO, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

} // namespace

int main() {
  const int dump = open("dump.txt", O_RDONLY);
  if (dump < 0) return 1;
  static char block[64 * 1024];
  for (;;) {
    const ssize_t got = read(dump, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    if (got == 0) return 0;
    if (!write_all(block, static_cast<size_t>(got))) return 1;
  }
}
