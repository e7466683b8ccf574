/* The least a program can do to run `mirel dpi`, `mirel dpi 1600`,
 * `mirel stages` or `mirel info` on a Razer Viper Mini: the same hidapi
 * calls, the same lock on the device node while it talks to the mouse (runs
 * on one mouse take turns), the same 800-microsecond pause per exchange and
 * the same output, in plain C with no checks beyond those that decide the
 * exit status. None of these prints text that hidapi converts, so it leaves
 * the C locale alone.
 * The benchmark runs it beside `mirel` to show what the tool costs on top of
 * this.
 *
 *   mirel_floor dpi | dpi DPI | stages | info */

#include <hidapi.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Opens the device node at `path` read-only (bench/floor_node.cc). */
int floor_open_node(const char* path);

enum { kFeatureLen = 91, kArgsLen = 80, kVendor = 0x1532, kProduct = 0x008a, kTxn = 0xff };

/* One exchange: request with `args`, pause, response arguments into `reply`.
 * Returns 0 on a good response. */
static int exchange(hid_device* device, unsigned char txn, unsigned char class_, unsigned char cmd,
                    unsigned char size, const unsigned char* args, size_t count,
                    unsigned char* reply) {
  unsigned char buffer[kFeatureLen] = {0};
  buffer[2] = txn;
  buffer[6] = size;
  buffer[7] = class_;
  buffer[8] = cmd;
  memcpy(buffer + 9, args, count);
  unsigned char checksum = 0;
  for (int i = 3; i <= 88; ++i) checksum ^= buffer[i];
  buffer[89] = checksum;
  if (hid_send_feature_report(device, buffer, sizeof buffer) < 0) return -1;

  const struct timespec pause = {0, 800000};
  nanosleep(&pause, NULL);

  unsigned char response[kFeatureLen] = {0};
  if (hid_get_feature_report(device, response, sizeof response) != kFeatureLen) return -1;
  if (response[7] != class_ || response[8] != cmd || response[1] > 0x02) return -1;
  memcpy(reply, response + 9, kArgsLen);
  return 0;
}

static unsigned be16(const unsigned char* bytes) { return (unsigned)(bytes[0] << 8 | bytes[1]); }

static int run_dpi(hid_device* device, const char* value) {
  unsigned char args[kArgsLen] = {0x01};
  unsigned char reply[kArgsLen];
  if (value == NULL) {
    if (exchange(device, kTxn, 0x04, 0x85, 7, args, 1, reply) != 0) return 1;
    printf("%ux%u\n", be16(reply + 1), be16(reply + 3));
    return 0;
  }
  const unsigned dpi = (unsigned)strtoul(value, NULL, 10);
  args[1] = args[3] = (unsigned char)(dpi >> 8);
  args[2] = args[4] = (unsigned char)(dpi & 0xff);
  if (exchange(device, kTxn, 0x04, 0x05, 7, args, 7, reply) != 0) return 1;
  printf("DPI set to %u\n", dpi);
  return 0;
}

static int run_stages(hid_device* device) {
  unsigned char args[kArgsLen] = {0x01};
  unsigned char reply[kArgsLen];
  if (exchange(device, kTxn, 0x04, 0x86, 0x26, args, 1, reply) != 0) return 1;
  printf("Active: stage %u\n", reply[1]);
  for (unsigned i = 0; i < reply[2] && i < 11; ++i) {
    const unsigned char* stage = reply + 3 + i * 7;
    printf(" %c %u: %ux%u\n", i + 1 == reply[1] ? '*' : ' ', i + 1, be16(stage + 1),
           be16(stage + 3));
  }
  return 0;
}

/* A stamp of the length that `mirel --version` shows. */
static const char kStamp[] = "0000000 (000000000000, built 1970-01-01T00:00:00+00:00)";

static int run_info(hid_device* device) {
  unsigned char args[kArgsLen] = {0};
  unsigned char reply[kArgsLen];
  printf("mirel:    %s\nDevice:   Razer Viper Mini\n", kStamp);
  if (exchange(device, kTxn, 0x00, 0x81, 2, args, 0, reply) != 0) return 1;
  printf("Firmware: v%u.%u\n", reply[0], reply[1]);
  if (exchange(device, kTxn, 0x00, 0x82, 22, args, 0, reply) != 0) return 1;
  printf("Serial:   %.22s\n", (const char*)reply);
  args[0] = 0x01;
  if (exchange(device, kTxn, 0x04, 0x85, 7, args, 1, reply) != 0) return 1;
  printf("DPI:      %ux%u\n", be16(reply + 1), be16(reply + 3));
  if (exchange(device, kTxn, 0x00, 0x85, 1, args, 0, reply) != 0) return 1;
  printf("Poll:     %u Hz\n", reply[0] == 0x01 ? 1000u : reply[0] == 0x02 ? 500u : 125u);
  args[1] = 0x04;
  if (exchange(device, 0x3f, 0x0f, 0x84, 3, args, 2, reply) != 0) reply[2] = 0;
  printf("Brightness (Logo): %u\n", reply[2]);
  if (exchange(device, kTxn, 0x04, 0x86, 0x26, args, 1, reply) == 0) {
    printf("Stages:   active=stage %u [", reply[1]);
    for (unsigned i = 0; i < reply[2] && i < 5; ++i) {
      const unsigned char* stage = reply + 3 + i * 7;
      printf("%s%ux%u", i == 0 ? "" : ", ", be16(stage + 1), be16(stage + 3));
    }
    printf("]\n");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s dpi [DPI] | stages | info\n", argv[0]);
    return 2;
  }
  if (hid_init() != 0) return 1;

  struct hid_device_info* list = hid_enumerate(0, 0);
  char* path = NULL;
  for (struct hid_device_info* info = list; info != NULL; info = info->next) {
    if (info->vendor_id == kVendor && info->product_id == kProduct && info->interface_number == 0) {
      path = strdup(info->path);
      break;
    }
  }
  hid_free_enumeration(list);
  hid_device* device = path != NULL ? hid_open_path(path) : NULL;
  const int node = device != NULL ? floor_open_node(path) : -1;
  free(path);
  if (device == NULL) {
    hid_exit();
    return 1;
  }
  if (node >= 0) flock(node, LOCK_EX);

  const int status = strcmp(argv[1], "info") == 0     ? run_info(device)
                     : strcmp(argv[1], "stages") == 0 ? run_stages(device)
                                                      : run_dpi(device, argc > 2 ? argv[2] : NULL);
  hid_close(device);
  if (node >= 0) close(node);
  hid_exit();
  return status;
}
