#include "program.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <system_error>
#include <variant>

#include "cli_error.h"
#include "command_line.h"
#include "handlers.h"
#include "hid.h"
#include "logging.h"
#include "out_of_memory.h"
#include "selection.h"
#include "standard_streams.h"

namespace mirel::cli {
namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// What a command's handler is handed before it runs.
enum class Needs {
  Nothing,     // runs before hidapi is set up (udev)
  DeviceList,  // hidapi's list of the machine's devices (list)
  Mouse,       // the chosen mouse, opened (every command that talks to one)
};

constexpr Needs needs_of(const Command& command) {
  if (std::holds_alternative<UdevArgs>(command)) return Needs::Nothing;
  if (std::holds_alternative<ListArgs>(command)) return Needs::DeviceList;
  return Needs::Mouse;
}

// What a handler is handed, as its command needs: hidapi's device list, the
// chosen mouse (opened), or neither.
struct Handed {
  const hid::HidContext* device_list = nullptr;
  hid::Device* mouse = nullptr;
};

CliResult<void> dispatch(const Cli& cli, const Handed& handed) {
  return std::visit(
      Overloaded{
          [&](const ListArgs&) { return run_list(*handed.device_list); },
          [&](const InfoArgs&) { return run_info(*handed.mouse); },
          [&](const DpiArgs& args) { return run_dpi(*handed.mouse, args); },
          [&](const PollArgs& args) { return run_poll(*handed.mouse, args); },
          [&](const BrightnessArgs& args) { return run_brightness(*handed.mouse, args); },
          [&](const EffectArgs& args) { return run_effect(*handed.mouse, args); },
          [&](const StagesArgs& args) { return run_stages(*handed.mouse, args); },
          [&](const BatteryArgs&) { return run_battery(*handed.mouse); },
          [&](const ThresholdArgs& args) { return run_threshold(*handed.mouse, args); },
          [&](const IdleArgs& args) { return run_idle(*handed.mouse, args); },
          [&](const UdevArgs& args) { return run_udev(args, cli.verbose); },
      },
      cli.command);
}

// Everything after parsing and logging set-up: what the command needs is made
// ready in order (hidapi's context, the --device choice, the opened mouse),
// the first failure ending the run. The context lives exactly as long as this
// call, and the mouse is closed before it.
CliResult<void> perform(const Cli& cli) {
  const Needs needs = needs_of(cli.command);
  if (needs == Needs::Nothing) return dispatch(cli, {});

  // hidapi converts serial numbers with the C library's multibyte functions,
  // which only know the user's encoding once the locale is taken from the
  // environment. Only `list` prints them; reading the locale is the dearest
  // step of a short run's start, so the other commands leave it alone.
  if (std::holds_alternative<ListArgs>(cli.command)) std::setlocale(LC_CTYPE, "");

  auto api = hid::HidContext::create();
  if (!api) return CliError{"failed to initialize hidapi", {api.error().text}};
  auto selection = build_selection(*api, cli.device);
  if (!selection) return std::move(selection).error();
  if (needs == Needs::DeviceList) return dispatch(cli, {&*api, nullptr});

  auto mouse = open_selected_device(*selection);
  if (!mouse) return std::move(mouse).error();
  return dispatch(cli, {&*api, &*mouse});
}

void report(const CliError& error) { std::fputs(render_error_report(error).c_str(), stderr); }

// The run up to its exit status, standard output still open. Parser output
// and errors are written here; handlers print their own results.
int execute(int argc, char** argv) {
  auto parsed =
      parse_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    if (auto written = write_standard_output(exit->out); !written) {
      report(written.error());
      return 1;
    }
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  const Cli& cli = std::get<Cli>(parsed);
  install_logging(cli.verbose);

  const CliResult<void> result = perform(cli);
  if (!result) {
    report(result.error());
    return 1;
  }
  return 0;
}

// The report for an exception that reached the entry point. fmt::print
// throws when standard output refuses a write, which also sets its error
// flag; anything else is a fault of the tool.
CliError unexpected_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    if (std::ferror(stdout) != 0) return output_error(error.code().value());
    return CliError{fmt::format("internal error: {}", error.what()), {}};
  } catch (const std::exception& error) {
    return CliError{fmt::format("internal error: {}", error.what()), {}};
  } catch (...) {
    return CliError{"internal error: unknown exception", {}};
  }
}

}  // namespace

int run(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not lend
  // its number to the mouse.
  reserve_standard_descriptors();
  end_when_out_of_memory();

  int status = 1;
  try {
    status = execute(argc, argv);
  } catch (const std::bad_alloc&) {
    // Failed allocations end the run in the new-handler; this is for code
    // that throws bad_alloc itself.
    std::fputs("Error: out of memory\n", stderr);
    status = 1;
  } catch (...) {
    try {
      report(unexpected_failure(std::current_exception()));
    } catch (...) {
      std::fputs("Error: internal error\n", stderr);
    }
    status = 1;
  }

  // Output that the C library still holds is written here; a failure to
  // write it is the run's error unless an earlier one was already reported.
  try {
    auto closed = close_standard_output();
    if (!closed && status == 0) {
      report(closed.error());
      status = 1;
    }
  } catch (...) {
    std::fputs("Error: internal error\n", stderr);
    status = 1;
  }
  return status;
}

}  // namespace mirel::cli
