#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "error.h"
#include "report.h"
#include "transport.h"

namespace mirel::hid {

// Whether a request's first argument byte says where the mouse keeps the
// setting. `Var` puts 0x01 (its variable storage) in args[0], and the
// request's own values follow from args[1]; with `None` they start at
// args[0].
enum class Storage : std::uint8_t { None, Var };

// The fixed part of every request of one kind: command class, command id,
// the number of meaningful argument bytes, and the storage byte.
struct Request {
  std::uint8_t class_;
  std::uint8_t cmd;
  std::uint8_t size;
  Storage storage;
};

// The command classes.
inline constexpr std::uint8_t kClassDevice = 0x00;
inline constexpr std::uint8_t kClassDpi = 0x04;
inline constexpr std::uint8_t kClassPower = 0x07;
inline constexpr std::uint8_t kClassLighting = 0x0f;

// Every request the library sends. Reads have the command id of their write
// with the high bit set.
inline constexpr Request kGetFirmware{kClassDevice, 0x81, 0x02, Storage::None};
inline constexpr Request kGetSerial{kClassDevice, 0x82, 0x16, Storage::None};
inline constexpr Request kGetPollingRate{kClassDevice, 0x85, 0x01, Storage::None};
inline constexpr Request kSetPollingRate{kClassDevice, 0x05, 0x01, Storage::None};

inline constexpr Request kGetDpi{kClassDpi, 0x85, 0x07, Storage::Var};
inline constexpr Request kSetDpi{kClassDpi, 0x05, 0x07, Storage::Var};
inline constexpr Request kGetDpiStages{kClassDpi, 0x86, 0x26, Storage::Var};
inline constexpr Request kSetDpiStages{kClassDpi, 0x06, 0x26, Storage::Var};

inline constexpr Request kGetBatteryLevel{kClassPower, 0x80, 0x02, Storage::None};
inline constexpr Request kGetLowBatteryThreshold{kClassPower, 0x81, 0x01, Storage::None};
inline constexpr Request kSetLowBatteryThreshold{kClassPower, 0x01, 0x01, Storage::None};
inline constexpr Request kGetIdleTimeout{kClassPower, 0x83, 0x02, Storage::None};
inline constexpr Request kSetIdleTimeout{kClassPower, 0x03, 0x02, Storage::None};
inline constexpr Request kGetCharging{kClassPower, 0x84, 0x02, Storage::None};

inline constexpr Request kGetBrightness{kClassLighting, 0x84, 0x03, Storage::Var};
inline constexpr Request kSetBrightness{kClassLighting, 0x04, 0x03, Storage::Var};
// The size given is that of an effect without colours; each colour adds 3.
inline constexpr Request kSetEffect{kClassLighting, 0x02, 0x06, Storage::Var};
// A lighting matrix switched to colours of its own (effect byte 0x08), and
// those colours; both with 0x00 where other lighting requests carry the
// storage byte.
inline constexpr Request kSetMatrixCustom{kClassLighting, 0x02, 0x06, Storage::None};
inline constexpr Request kSetMatrixColors{kClassLighting, 0x03, 0x0e, Storage::None};

// A request of this kind carrying `txn`: Report::request with the kind's
// class, command and size, the storage byte when the kind has one, then
// `values` in order. Every other argument byte is zero.
Report make_request(const Request& kind, std::uint8_t txn,
                    std::initializer_list<std::uint8_t> values = {});

// Sends a request whose response carries nothing but the mouse's verdict:
// success, or the error of the exchange unchanged.
Result<void> send_set(Device& device, const Report& request);

// What send_get returns for what its decoder returns: Result<T> for a T, a
// Result unchanged.
template <typename T>
struct AsResult {
  using type = Result<T>;
};
template <typename T>
struct AsResult<Result<T>> {
  using type = Result<T>;
};

// Sends a request and turns its response into the command's result with
// `decode`, which takes the response and returns a value or a Result. The
// error of the exchange is passed on unchanged, and `decode` is not called.
template <typename Decode>
auto send_get(Device& device, const Report& request, Decode decode) ->
    typename AsResult<std::invoke_result_t<Decode&, const Report&>>::type {
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return decode(*response);
}

}  // namespace mirel::hid
