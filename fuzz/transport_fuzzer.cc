// The transport behind the hidapi seam, fed arbitrary replies, byte counts
// and hidapi failures (with texts that need not be valid Unicode). Every
// exchange sends exactly one request, reads only after a successful send and
// at most once, never a second request after a reply that fails the checks;
// a reply that passes answers the request; the device is closed at the end.

#include <fuzzer/FuzzedDataProvider.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "check.h"
#include "hid.h"
#include "log.h"
#include "performance.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace {

using mirel::hid::Error;

constexpr std::uint16_t kVid = 0x1532;
constexpr std::uint16_t kPid = 0x008a;
constexpr char kPath[] = "/dev/hidraw0";

// Up to 24 wide characters made from arbitrary 32-bit values, so surrogates and numbers beyond the
// last Unicode code point can occur.
std::wstring failure_text(FuzzedDataProvider& in) {
  std::wstring text;
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < length; ++i) text += static_cast<wchar_t>(in.ConsumeIntegral<std::uint32_t>());
  return text;
}

// Draws one planned exchange, with a send failure and a read failure each planned about once in
// sixteen. Once the input runs out, ConsumeIntegralInRange returns its lower bound, so an
// exhausted input plans both failures with empty texts and a read count of -1.
virtual_mouse::Scripted exchange(FuzzedDataProvider& in) {
  virtual_mouse::Scripted e;
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) e.send_failure = failure_text(in);
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) e.read_failure = failure_text(in);
  // Draws 2 and 3 both reach the default, so about half of the exchanges report 91 bytes and get
  // past the length check to the contents of the reply.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: e.read_count = in.ConsumeIntegralInRange<int>(-1, 200); break;
    case 1: e.read_count = 90; break;
    default: e.read_count = 91; break;
  }
  // ConsumeData copies no more than what is left of the input, so a short input fills only the
  // front of the reply.
  in.ConsumeData(e.reply.data(), e.reply.size());
  return e;
}

// The call log keeps growing within one input, so this count means something only as a difference
// between two moments.
int reads() {
  int count = 0;
  for (const virtual_mouse::Call& call : virtual_mouse::calls()) {
    if (call.kind == virtual_mouse::Call::Kind::Read) ++count;
  }
  return count;
}

// The kinds accepted for a failure that hidapi reports. The failure text is arbitrary, so the
// target does not predict which of the three comes back.
bool is_hid_kind(Error::Kind kind) {
  return kind == Error::Kind::Hid || kind == Error::Kind::PermissionDenied ||
         kind == Error::Kind::Disconnected;
}

// Log every exchange at trace level into nothing, so that formatting the
// records runs on every reply too.
void trace_into_nothing() {
  // The initializer of a function-local static runs once, so the logger is installed for the first
  // input and serves all later ones in the process.
  static const bool installed = [] {
    auto logger = std::make_shared<spdlog::logger>(std::string(mirel::hid::kTransportTarget),
                                                   std::make_shared<spdlog::sinks::null_sink_st>());
    // A new spdlog logger starts at info and would drop trace records before they are formatted.
    logger->set_level(spdlog::level::trace);
    mirel::hid::set_transport_logger(logger);
    return true;
  }();
  (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trace_into_nothing();
  FuzzedDataProvider in(data, size);
  // The virtual mouse is shared state that outlives a call, so entries and calls of the previous
  // input have to go first.
  virtual_mouse::reset();
  virtual_mouse::add_entry({kPath, kVid, kPid, 0, virtual_mouse::SerialKind::Text, "PM0000"});
  const bool refused = in.ConsumeIntegralInRange<int>(0, 31) == 0;
  if (refused) virtual_mouse::refuse_open(kPath, failure_text(in));

  {
    // The context, the opened interface and the device live in this inner block, so that they are
    // destroyed before the open count is checked at the end.
    auto api = mirel::hid::HidContext::create(mirel::hid::kVendorId);
    FUZZ_CHECK(api.has_value());
    auto opened = mirel::hid::open_interface(api->devices(), kVid, kPid, 0);
    if (!opened) {
      FUZZ_CHECK(refused);
      FUZZ_CHECK(is_hid_kind(opened.error().kind()));
      FUZZ_CHECK(virtual_mouse::sent().empty());
      return 0;
    }
    FUZZ_CHECK(!refused);
    FUZZ_CHECK(opened->response_delay == mirel::hid::kResponseDelay);
    // The pause is for a real mouse; without it the target runs a hundred
    // times faster and checks the same.
    opened->response_delay = std::chrono::nanoseconds(0);
    // The result of find_spec is dereferenced directly, so kVid and kPid have to name a model in
    // the catalogue.
    auto device = std::make_optional<mirel::hid::Device>(
        *mirel::hid::find_spec(kVid, kPid), std::move(opened).value());

    // Each round plans one exchange and runs one operation, and the same device carries over, so a
    // failed exchange is followed by further ones on it.
    for (int round = 0; round < 4 && in.remaining_bytes() > 0; ++round) {
      const int operation = in.ConsumeIntegralInRange<int>(0, 3);
      // The request is drawn in every round although only transact uses it, so the choice of
      // operation does not shift the input bytes that shape the exchange.
      mirel::hid::Report request = mirel::hid::Report::request(
          in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
          in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>());
      request.seq = in.ConsumeIntegral<std::uint16_t>();
      in.ConsumeData(request.args.data(), request.args.size());
      const virtual_mouse::Scripted planned = exchange(in);
      virtual_mouse::script(planned);

      // Both counts are taken before the operation, so that the checks after it see this round
      // alone.
      const std::size_t sends = virtual_mouse::sent().size();
      const int reads_before = reads();
      std::optional<Error> failure;
      switch (operation) {
        case 0: {
          auto response = device->transact(request);
          if (response) {
            FUZZ_CHECK(response->class_ == request.class_ && response->cmd == request.cmd &&
                       response->seq == request.seq);
            // A reply with a status above 0x02 has to come back as a failure, not as a response.
            FUZZ_CHECK(response->status <= 0x02);
          } else {
            failure = response.error();
          }
          break;
        }
        case 1: {
          auto dpi = mirel::hid::get_dpi(*device);
          if (!dpi) failure = dpi.error();
          break;
        }
        case 2: {
          auto rate = mirel::hid::get_polling_rate(*device);
          if (!rate) failure = rate.error();
          break;
        }
        default: {
          auto stages = mirel::hid::get_dpi_stages(*device);
          if (stages) {
            FUZZ_CHECK(stages->stages.size() <= 11);
          } else {
            failure = stages.error();
          }
          break;
        }
      }

      FUZZ_CHECK(virtual_mouse::sent().size() == sends + 1);
      // A failed send allows no read at all, while a read that fails or comes up short still
      // counts as the one read.
      FUZZ_CHECK(reads() == reads_before + (planned.send_failure ? 0 : 1));
      if (planned.send_failure || planned.read_failure || planned.read_count < 0) {
        FUZZ_CHECK(failure && is_hid_kind(failure->kind()));
      } else if (planned.read_count != 90 && planned.read_count != 91) {
        FUZZ_CHECK(failure && failure->kind() == Error::Kind::ShortRead);
        FUZZ_CHECK(failure->message() ==
                   Error::short_read(static_cast<std::size_t>(planned.read_count), 90).message());
      }
      // Building the message exercises the conversion of arbitrary failure texts, even where no
      // check compares the result.
      if (failure) (void)failure->message();
    }
  }
  FUZZ_CHECK(virtual_mouse::open_count() == 0);
  return 0;
}
