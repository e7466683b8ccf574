// The device nodes of the virtual mouse's devices, which the library opens
// to lock a mouse. The machine's own nodes are never touched.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "device_lock.h"
#include "simulated_mouse.h"
#include "virtual_mouse.h"

namespace virtual_mouse {

std::string node_file(const std::string& path) {
  // One file name per path: the slashes of a path and the escape itself are
  // written as %2f and %25.
  std::string name;
  for (char c : path) {
    if (c == '/') {
      name += "%2f";
    } else if (c == '%') {
      name += "%25";
    } else {
      name += c;
    }
  }
  return world().node_directory + "/" + name;
}

}  // namespace virtual_mouse

int mirel::hid::open_device_node(const char* path) {
  const virtual_mouse::World& w = virtual_mouse::world();
  if (w.without_node.count(path) != 0) {
    errno = ENOENT;
    return -1;
  }
  if (w.node_directory.empty()) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return -1;
    const int descriptor = dup(fileno(file));
    std::fclose(file);
    return descriptor;
  }
  std::error_code ignored;
  std::filesystem::create_directories(w.node_directory, ignored);
  return open(virtual_mouse::node_file(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
}
