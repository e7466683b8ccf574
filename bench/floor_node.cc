// The floor opens a mouse's device node through the same seam as the
// library, so that against the virtual mouse it locks the virtual node and
// never one of the machine's own.

#include "device_lock.h"

extern "C" int floor_open_node(const char* path) { return mirel::hid::open_device_node(path); }
