// The device nodes of the virtual mouse's devices, which the library opens
// to lock a mouse. The machine's own nodes are never touched: each open gets
// an anonymous file of its own to lock.

#include <unistd.h>

#include <cstdio>

#include "device_lock.h"

namespace mirel::hid {

int open_device_node(const char*) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  const int descriptor = dup(fileno(file));
  std::fclose(file);
  return descriptor;
}

}  // namespace mirel::hid
