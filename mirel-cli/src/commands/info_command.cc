#include <fmt/format.h>

#include "commands/setting_rows.h"
#include "grammar/commands.h"
#include "grammar/version.h"
#include "identity.h"
#include "output/json_output.h"
#include "output/standard_streams.h"
#include "transport.h"

namespace mirel::cli {
namespace {

// Reads each setting that `info` shows and the model has, in the report's
// order, and hands `show` its row, zone and value, or no value when the read
// failed and the row does not end the report; a read that ends it returns
// its error.
template <typename Show>
CliResult<void> read_settings(hid::Device& device, const Show& show) {
  const hid::DeviceSpec& model = device.spec();
  for (const SettingRow* row : info_rows()) {
    if (!model_has(model, row->capability)) continue;
    for (const hid::Zone* zone : row_zones(*row, model)) {
      auto value = row->read(device, zone);
      if (!value && row->unread == Unread::EndsReport) return CliError::from(value.error());
      show(*row, zone, value ? &*value : nullptr);
    }
  }
  return {};
}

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

  return read_settings(device, [](const SettingRow& row, const hid::Zone* zone, const SettingValue* value) {
    if (value != nullptr) {
      fmt::print("{}\n", row.info_line(*value, zone));
    } else if (row.unread == Unread::ShownAsZero) {
      fmt::print("{}\n", row.info_line(std::uint8_t{0}, zone));
    }
  });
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

  auto read = read_settings(device, [&](const SettingRow& row, const hid::Zone* zone, const SettingValue* value) {
    if (value != nullptr) report.merge_patch(setting_document(row, zone, *value));
  });
  if (!read) return read;
  print_json(report);
  return {};
}

}  // namespace

CliResult<void> run_command(const InfoArgs&, hid::Device& device, Format format) {
  return format == Format::Json ? print_json_report(device) : print_text(device);
}

}  // namespace mirel::cli
