// The portable build links this machine's libstdc++ and libgcc into mirel
// but takes the C library of an older release, so that mirel runs on every
// Linux from that C library on. Both runtimes were compiled against this
// machine's newer C library and call a few of its later additions; these are
// their stand-ins, which the static link binds to in place of the C
// library's. Each does what the caller needs, with calls the older library
// has.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

// glibc 2.32. libstdc++ skips atomic instructions while this says that the
// process has one thread; zero makes it always use them, which is correct
// whatever the process does.
char __libc_single_threaded = 0;

// glibc 2.36: what std::random_device reads by default.
uint32_t arc4random(void) {
  uint32_t value;
  size_t have = 0;
  while (have < sizeof value) {
    ssize_t got = getrandom((char*)&value + have, sizeof value - have, 0);
    if (got > 0) {
      have += (size_t)got;
    } else if (got < 0 && errno == ENOSYS) {
      // Kernels before 3.17.
      int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd < 0) abort();
      got = read(fd, &value, sizeof value);
      close(fd);
      if (got != (ssize_t)sizeof value) abort();
      have = sizeof value;
    } else if (got < 0 && errno != EINTR) {
      abort();
    }
  }
  return value;
}

// glibc 2.35: the exception unwinder of libgcc asks it for the loaded
// object that holds a code address and that object's unwind table (the
// PT_GNU_EH_FRAME segment). The layout is the C library's on x86-64.
struct dl_find_object {
  unsigned long long dlfo_flags;
  void* dlfo_map_start;
  void* dlfo_map_end;
  struct link_map* dlfo_link_map;
  void* dlfo_eh_frame;
  unsigned long long dlfo_reserved[7];
};

struct object_lookup {
  uintptr_t address;
  struct dl_find_object* result;
  int found;
};

static int find_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct object_lookup* lookup = data;
  uintptr_t start = UINTPTR_MAX, end = 0;
  void* eh_frame = NULL;
  int holds_address = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* header = &info->dlpi_phdr[i];
    uintptr_t segment = info->dlpi_addr + header->p_vaddr;
    if (header->p_type == PT_LOAD) {
      if (segment < start) start = segment;
      if (segment + header->p_memsz > end) end = segment + header->p_memsz;
      if (lookup->address >= segment && lookup->address < segment + header->p_memsz) holds_address = 1;
    } else if (header->p_type == PT_GNU_EH_FRAME) {
      eh_frame = (void*)segment;
    }
  }
  if (!holds_address) return 0;
  lookup->result->dlfo_flags = 0;
  lookup->result->dlfo_map_start = (void*)start;
  lookup->result->dlfo_map_end = (void*)end;
  lookup->result->dlfo_link_map = NULL;
  lookup->result->dlfo_eh_frame = eh_frame;
  lookup->found = 1;
  return 1;
}

int _dl_find_object(void* address, struct dl_find_object* result) {
  struct object_lookup lookup = {(uintptr_t)address, result, 0};
  dl_iterate_phdr(find_object, &lookup);
  return lookup.found ? 0 : -1;
}
