#include <fmt/format.h>

#include "commands.h"
#include "transport.h"
#include "identity.h"
#include "json_output.h"
#include "lighting.h"
#include "performance.h"
#include "power.h"
#include "standard_streams.h"
#include "version.h"

namespace mirel::cli {
namespace {

// Prints each line as soon as its value is read, so what was printed stays
// when a later read fails. Identity, DPI and polling rate failures end the
// report; a failed brightness shows as 0; failed stages, battery or idle
// reads leave their line out.
CliResult<void> print_text(hid::Device& device) {
  const hid::DeviceSpec& model = device.spec();

  fmt::print("mirel:    {}\nDevice:   {}\n", version_stamp(), model.name);

  auto firmware = hid::get_firmware(device);
  if (!firmware) return CliError::from(firmware.error());
  fmt::print("Firmware: v{}.{}\n", firmware->major, firmware->minor);

  auto serial = hid::get_serial(device);
  if (!serial) return CliError::from(serial.error());
  fmt::print("Serial:   {}\n", device_text(*serial, stdout));

  if (model.dpi) {
    auto dpi = hid::get_dpi(device);
    if (!dpi) return CliError::from(dpi.error());
    fmt::print("DPI:      {}x{}\n", dpi->x, dpi->y);
  }
  if (model.polling) {
    auto hz = hid::get_polling_rate(device);
    if (!hz) return CliError::from(hz.error());
    fmt::print("Poll:     {} Hz\n", *hz);
  }
  if (model.lighting) {
    for (const hid::Zone& zone : model.lighting->zones) {
      auto value = hid::get_brightness(device, zone);
      fmt::print("Brightness ({}): {}\n", zone.name, value ? *value : 0);
    }
  }
  if (model.dpi) {
    if (auto stages = hid::get_dpi_stages(device)) {
      fmt::print("Stages:   active=stage {} [", stages->active);
      const char* separator = "";
      for (const hid::Dpi& stage : stages->stages) {
        fmt::print("{}{}x{}", separator, stage.x, stage.y);
        separator = ", ";
      }
      fmt::print("]\n");
    }
  }
  if (model.battery) {
    if (auto battery = hid::get_battery_status(device)) {
      fmt::print("Battery:  {}% {}, low at {}%\n", battery->level_percent,
                 battery->charging ? "(charging)" : "(discharging)", battery->threshold_percent);
    }
  }
  if (model.idle) {
    if (auto seconds = hid::get_idle_timeout(device)) fmt::print("Idle:     {} s\n", *seconds);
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

  if (model.dpi) {
    auto dpi = hid::get_dpi(device);
    if (!dpi) return CliError::from(dpi.error());
    report["dpi"] = dpi_json(*dpi);
  }
  if (model.polling) {
    auto hz = hid::get_polling_rate(device);
    if (!hz) return CliError::from(hz.error());
    report["poll"] = *hz;
  }
  if (model.lighting) {
    Json brightness = Json::object();
    for (const hid::Zone& zone : model.lighting->zones) {
      if (auto value = hid::get_brightness(device, zone)) brightness[zone_key(zone)] = *value;
    }
    if (!brightness.empty()) report["brightness"] = std::move(brightness);
  }
  if (model.dpi) {
    if (auto stages = hid::get_dpi_stages(device)) report["stages"] = stages_json(stages->active, stages->stages);
  }
  if (model.battery) {
    if (auto battery = hid::get_battery_status(device)) report["battery"] = battery_json(*battery);
  }
  if (model.idle) {
    if (auto seconds = hid::get_idle_timeout(device)) report["idle"] = *seconds;
  }
  print_json(report);
  return {};
}

}  // namespace

CliResult<void> run_command(const InfoArgs&, hid::Device& device, Format format) {
  return format == Format::Json ? print_json_report(device) : print_text(device);
}

}  // namespace mirel::cli
