#include <fmt/format.h>

#include "commands.h"
#include "transport.h"
#include "identity.h"
#include "json_output.h"
#include "setting_rows.h"
#include "standard_streams.h"
#include "version.h"

namespace mirel::cli {
namespace {

// Prints each line as soon as its value is read, so what was printed stays
// when a later read fails. Identity failures end the report; a failed read
// of a setting is as its row says (Unread).
CliResult<void> print_text(hid::Device& device) {
  const hid::DeviceSpec& model = device.spec();

  fmt::print("mirel:    {}\nDevice:   {}\n", version_stamp(), model.name);

  auto firmware = hid::get_firmware(device);
  if (!firmware) return CliError::from(firmware.error());
  fmt::print("Firmware: v{}.{}\n", firmware->major, firmware->minor);

  auto serial = hid::get_serial(device);
  if (!serial) return CliError::from(serial.error());
  fmt::print("Serial:   {}\n", device_text(*serial, stdout));

  for (const SettingRow* row_in_place : info_rows()) {
    const SettingRow& row = *row_in_place;
    if (!model_has(model, row.capability)) continue;
    for (const hid::Zone* zone : row_zones(row, model)) {
      auto value = row.read(device, zone);
      if (value) {
        fmt::print("{}\n", row.info_line(*value, zone));
      } else if (row.unread == Unread::EndsReport) {
        return CliError::from(value.error());
      } else if (row.unread == Unread::ShownAsZero) {
        fmt::print("{}\n", row.info_line(std::uint8_t{0}, zone));
      }
    }
  }
  return {};
}

// The same reads in the same order, with the same failures ending the
// report; the document is printed whole at the end, so a failure prints
// none. A failed read that the text shows as 0 or leaves out is left out.
CliResult<void> print_json_report(hid::Device& device) {
  const hid::DeviceSpec& model = device.spec();
  Json report{{"mirel", version_stamp()}, {"name", model.name.view()}, {"id", id_text(model)}};

  auto firmware = hid::get_firmware(device);
  if (!firmware) return CliError::from(firmware.error());
  report["firmware"] = Json{{"major", firmware->major}, {"minor", firmware->minor}};

  auto serial = hid::get_serial(device);
  if (!serial) return CliError::from(serial.error());
  report["serial"] = *serial;

  for (const SettingRow* row_in_place : info_rows()) {
    const SettingRow& row = *row_in_place;
    if (!model_has(model, row.capability)) continue;
    for (const hid::Zone* zone : row_zones(row, model)) {
      auto value = row.read(device, zone);
      if (value) {
        report.merge_patch(setting_document(row, zone, *value));
      } else if (row.unread == Unread::EndsReport) {
        return CliError::from(value.error());
      }
    }
  }
  print_json(report);
  return {};
}

}  // namespace

CliResult<void> run_command(const InfoArgs&, hid::Device& device, Format format) {
  return format == Format::Json ? print_json_report(device) : print_text(device);
}

}  // namespace mirel::cli
