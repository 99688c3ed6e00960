// Arbitrary bytes as a JEDEC transmission, read with no part expected and with each part
// expected. A transmission that reads must give the same map either way (or be refused only
// for the other part), hold exactly its part's fuses, each 0 or 1, and agree with its own C
// field; a refusal is one line. The same bytes with the dummy transmission checksum 0000 go
// through the same checks, so that mutated files reach the fields. What reads then runs on the
// device model, and so does a fuse map drawn from the bytes' bits: pins driven from the input's
// bytes, settled and clocked, every pin read back as 0 or 1, a settled state settled again
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/device_model.h"
#include "device/jedec.h"

using namespace velna::device;

namespace {

void check_refusal(const std::string& error) {
  if (error.empty() || error.find('\n') != std::string::npos || error.find('\r') != std::string::npos) std::abort();
}

void run_model(const FuseMap& map, std::string_view drive_bytes) {
  DeviceModel model(map);
  const int pins = model.pin_count();
  for (size_t i = 0; i < drive_bytes.size() && i < 64; ++i) {
    const auto b = static_cast<unsigned char>(drive_bytes[i]);
    model.drive(b % (pins + 2), static_cast<int>(b / 32) % 3 - 1);  // pins 0..pins+1, levels -1..1
    const bool settled = b & 1 ? model.clock_pulse() : model.settle();
    int levels[32];
    for (int n = 0; n <= pins + 1; ++n) {
      levels[n] = model.pin(n) | (model.drives(n) ? 2 : 0);
      if (model.pin(n) != 0 && model.pin(n) != 1) std::abort();
      if (model.drives(n) && (n < 1 || n > pins)) std::abort();
    }
    if (settled) {
      if (!model.settle()) std::abort();
      for (int n = 0; n <= pins + 1; ++n)
        if (levels[n] != (model.pin(n) | (model.drives(n) ? 2 : 0))) std::abort();
    }
  }
}

// Every check on one reading of the bytes; true when it read.
bool read_and_check(std::string_view bytes, JedecFile& any) {
  std::string error;
  const bool ok = read_jedec(bytes, any, error);
  if (!ok) {
    check_refusal(error);
  } else {
    if (!error.empty()) std::abort();
    const PartInfo& info = part_info(any.map.part);
    if (any.map.fuses.size() != info.fuse_count) std::abort();
    for (uint8_t f : any.map.fuses)
      if (f > 1) std::abort();
    if (any.qf > info.fuse_count) std::abort();
    const std::vector<uint8_t> listed(any.map.fuses.begin(), any.map.fuses.begin() + any.qf);
    if (any.has_fuse_checksum && fuse_checksum(listed) != any.fuse_checksum) std::abort();
  }
  for (Part part : {Part::gal16v8, Part::gal22v10}) {
    JedecFile file;
    std::string why;
    const bool read = read_jedec(bytes, file, why, &part);
    if (!read) check_refusal(why);
    if (read != (ok && any.map.part == part)) std::abort();
    if (read && (file.map.fuses != any.map.fuses || file.design != any.design)) std::abort();
  }
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view drive_bytes = bytes.substr(size / 2);
  JedecFile file;
  if (read_and_check(bytes, file)) run_model(file.map, drive_bytes);
  if (const size_t etx = bytes.find('\x03'); etx != std::string_view::npos) {
    std::string dummy(bytes.substr(0, etx + 1));
    dummy += "0000";
    JedecFile again;
    if (read_and_check(dummy, again)) run_model(again.map, drive_bytes);
  }
  if (size > 0) {
    FuseMap drawn(data[0] & 1 ? Part::gal22v10 : Part::gal16v8);
    for (size_t n = 0; n < drawn.fuses.size(); ++n) drawn.fuses[n] = data[(n / 8) % size] >> (n % 8) & 1;
    run_model(drawn, drive_bytes);
  }
  return 0;
}
