// Host descriptors: held for the length of a call, and what kind of file they are.

#include "platform/dos/host_descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

held_descriptor::~held_descriptor() {
  if (descriptor >= 0) close(descriptor);
}

bool is_character_device(int descriptor) {
  struct stat info;
  return fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode);
}

bool is_host_null_device(int descriptor) {
  struct stat info, null_info;
  return fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode) &&
         stat("/dev/null", &null_info) == 0 && info.st_rdev == null_info.st_rdev;
}
