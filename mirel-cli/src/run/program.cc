#include "run/program.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "catalogue.h"
#include "commands/selection.h"
#include "commands/setting_rows.h"
#include "grammar/command_line.h"
#include "grammar/commands.h"
#include "hid.h"
#include "output/cli_error.h"
#include "output/logging.h"
#include "output/standard_streams.h"
#include "run/out_of_memory.h"

namespace mirel::cli {
namespace {

// What a handler is handed besides its arguments, as its command needs.
struct Handed {
  const hid::HidContext* devices = nullptr;
  hid::Device* mouse = nullptr;
  const DeviceSelection* selection = nullptr;
};

using Call = CliResult<void> (*)(const Cli& cli, const Handed& handed);

// Runs the handler of the command that `cli` holds, with what it needs.
template <typename Args>
CliResult<void> call(const Cli& cli, const Handed& handed) {
  const Args& args = std::get<Args>(cli.command);
  if constexpr (requires { args.needs(); }) {
    if (args.needs() == Needs::DeviceText) return run_command(args, cli.device, cli.format);
  }
  if constexpr (Args::kNeeds == Needs::Nothing) {
    return run_command(args, cli.verbose);
  } else if constexpr (Args::kNeeds == Needs::DeviceList) {
    static_assert(Args::kDocument == Document::Json);
    return run_command(args, std::as_const(*handed.devices), cli.format);
  } else if constexpr (Args::kNeeds == Needs::Selection) {
    return run_command(args, *handed.selection);
  } else if constexpr (requires { run_command(args, *handed.mouse).value().row; }) {
    // A setting read or set: its result printed here, as text or document.
    static_assert(Args::kDocument == Document::Json);
    auto result = run_command(args, *handed.mouse);
    if (!result) return std::move(result).error();
    print_setting(*result, cli.format);
    return {};
  } else if constexpr (Args::kDocument == Document::Json) {
    static_assert(Args::kNeeds == Needs::Mouse);
    return run_command(args, *handed.mouse, cli.format);
  } else {
    static_assert(Args::kNeeds == Needs::Mouse);
    return run_command(args, *handed.mouse);
  }
}

// What the command needs for this command line: most commands always need
// the same; a watch needs less than a single read.
template <typename Args>
Needs needs_of(const Args& args) {
  if constexpr (requires { args.needs(); }) {
    return args.needs();
  } else {
    return Args::kNeeds;
  }
}

// Makes ready what the command needs, in order (the locale, hidapi's
// context, the --device choice, the opened mouse), the first failure ending
// the run, and runs it. The context lives exactly as long as this call, and
// the mouse is closed before it.
CliResult<void> perform(const Cli& cli, Needs needs, Locale locale, Call run) {
  if (needs == Needs::Nothing || needs == Needs::DeviceText) return run(cli, {});
  if (locale == Locale::FromEnvironment) std::setlocale(LC_CTYPE, "");

  auto api = hid::HidContext::create(hid::kVendorId);
  if (!api) return context_error(api.error());
  auto selection = build_selection(*api, cli.device);
  if (!selection) return std::move(selection).error();
  if (needs == Needs::DeviceList) return run(cli, {&*api, nullptr, nullptr});
  if (needs == Needs::Selection) return run(cli, {&*api, nullptr, &*selection});

  auto mouse = open_selected_device(*selection);
  if (!mouse) return std::move(mouse).error();
  return run(cli, {&*api, &*mouse, nullptr});
}

// The run up to its exit status, standard output still open. Parser output
// and errors are written here; handlers print their own results.
int execute(int argc, char** argv) {
  auto parsed =
      parse_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    if (auto written = write_standard_output(exit->out); !written) {
      report_error(written.error());
      return 1;
    }
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  const Cli& cli = std::get<Cli>(parsed);
  install_logging(cli.verbose);

  const CliResult<void> result = std::visit(
      [&]<typename Args>(const Args& args) { return perform(cli, needs_of(args), Args::kLocale, &call<Args>); },
      cli.command);
  if (!result) {
    report_error(result.error());
    return result.error().status;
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
      report_error(unexpected_failure(std::current_exception()));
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
      report_error(closed.error());
      status = 1;
    }
  } catch (...) {
    std::fputs("Error: internal error\n", stderr);
    status = 1;
  }
  return status;
}

}  // namespace mirel::cli
