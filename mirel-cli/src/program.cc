#include "program.h"

#include <clocale>
#include <cstdio>
#include <span>
#include <variant>

#include "cli_error.h"
#include "grammar.h"
#include "handlers.h"
#include "hid.h"
#include "logging.h"
#include "selection.h"

namespace mirel::cli {
namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

CliResult<void> dispatch(const hid::HidContext& api, const DeviceSelection& selection,
                         const Cli& cli) {
  return std::visit(
      Overloaded{
          [&](const ListArgs&) { return run_list(api); },
          [&](const InfoArgs&) { return run_info(selection); },
          [&](const DpiArgs& args) { return run_dpi(selection, args); },
          [&](const PollArgs& args) { return run_poll(selection, args); },
          [&](const BrightnessArgs& args) { return run_brightness(selection, args); },
          [&](const EffectArgs& args) { return run_effect(selection, args); },
          [&](const StagesArgs& args) { return run_stages(selection, args); },
          [&](const BatteryArgs&) { return run_battery(selection); },
          [&](const ThresholdArgs& args) { return run_threshold(selection, args); },
          [&](const IdleArgs& args) { return run_idle(selection, args); },
          [&](const UdevArgs& args) { return run_udev(args, cli.verbose); },
      },
      cli.command);
}

// Everything after parsing and logging set-up; the context lives exactly as
// long as this call.
CliResult<void> perform(const Cli& cli) {
  if (const auto* udev = std::get_if<UdevArgs>(&cli.command)) return run_udev(*udev, cli.verbose);

  auto api = hid::HidContext::create();
  if (!api) return CliError{"failed to initialize hidapi", {api.error().text}};
  auto selection = build_selection(*api, cli.device);
  if (!selection) return std::move(selection).error();
  return dispatch(*api, *selection, cli);
}

}  // namespace

int run(int argc, char** argv) {
  // hidapi converts serial numbers with the C library's multibyte functions,
  // which only know the user's encoding once the locale is taken from the
  // environment.
  std::setlocale(LC_CTYPE, "");

  auto parsed = parse_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  const Cli& cli = std::get<Cli>(parsed);
  install_logging(cli.verbose);

  const CliResult<void> result = perform(cli);
  std::fflush(stdout);
  if (!result) {
    std::fputs(render_error_report(result.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace mirel::cli
