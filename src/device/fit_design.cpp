// Reads a compiled design for the fitter: the signal lists, output kinds and product terms from
// the store tables, the pin numbers from the declarations the compile's pin pass met, and the
// module name from the first design file's text.
#include <unordered_map>

#include "device/fit.h"

namespace velna::device {
namespace {

bool name_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The pin number in the text after the word "pin", up to the ";", the line end or a comment:
// the last of the numbers that lead it (a list such as "3, 4" gives its last name's number).
int pin_number_after(std::string_view rest) {
  size_t end = rest.find_first_of(";\n\"");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  int pin = -1;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == ',' || rest[i] == '\r')) ++i;
    size_t from = i;
    while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t' && rest[i] != ',' && rest[i] != '\r') ++i;
    std::string_view word = rest.substr(from, i - from);
    if (word.empty()) break;
    if (!digits(word) || word.size() > 9) break;
    pin = std::stoi(std::string(word));
  }
  return pin;
}

// The word after the first "module" outside comments.
std::string module_name(std::string_view text) {
  std::string word;
  bool take_next = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    const int c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (c == '"') {
      size_t lf = text.find('\n', i);
      if (lf == std::string_view::npos) break;
      i = lf;
    }
    if (name_char(c)) {
      word.push_back(static_cast<char>(c));
      continue;
    }
    if (word.empty()) continue;
    if (take_next) return word;
    if (word == "module") take_next = true;
    if (word == "equations" || word == "end") break;
    word.clear();
  }
  return "";
}

}  // namespace

std::vector<std::pair<std::string, int>> declared_pins(const Design& design) {
  std::vector<std::pair<std::string, int>> pins;
  for (const PinDeclaration& d : design.pin_declarations) pins.emplace_back(d.name, pin_number_after(d.after));
  return pins;
}

FitDesign read_fit_design(Core& core, const Design& design) {
  FitDesign fd;
  if (!design.design_files.empty()) {
    fd.source = design.design_files.front();
    // The compile keeps every design file whole (of an ABEL-HDL one the text it compiled).
    if (auto it = design.file_cache.find(fd.source); it != design.file_cache.end())
      fd.module = module_name(it->second.bytes());
  }
  std::unordered_map<std::string, int> pin_of;
  for (auto& [name, pin] : declared_pins(design)) pin_of.emplace(name, pin);

  const uint32_t inputs = design.input_count, souts = design.sout_count;
  const uint32_t signals = design.signal_count();
  fd.signals.resize(signals);
  for (uint32_t s = 0; s < signals; ++s) {
    DesignSignal& sig = fd.signals[s];
    if (s < inputs) {
      sig.name = read_name(core, kInputNames, s);
    } else if (s < inputs + souts) {
      sig.name = read_name(core, kSoutNames, s - inputs);
      sig.kind = SignalKind::registered;
    } else {
      sig.name = read_name(core, kUoutNames, s - inputs - souts);
      sig.kind = SignalKind::combinational;
    }
    if (auto it = pin_of.find(sig.name); it != pin_of.end()) sig.declared_pin = it->second;
  }

  // Term k of output o starts at its first bit plus k x 2 x term_width taken in 16 bits, as
  // the simulator forms it.
  std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
  auto bit = [&](uint64_t n) { return n / 8 < map.size() && ((map[n / 8] >> (n % 8)) & 1); };
  const uint32_t w = design.term_width;
  const uint32_t columns = std::min(w, signals);
  for (uint32_t o = 0; o < design.output_count && inputs + o < signals; ++o) {
    DesignSignal& sig = fd.signals[inputs + o];
    const uint16_t kind = read_word(core, kOutputKind, o);
    sig.inverted = sig.kind == SignalKind::registered ? kind != 1 : kind != 0;
    const uint16_t count = read_word(core, kTermCount, o);
    const uint32_t first = read_u32(core, kFirstFuseBit, o);
    sig.terms.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
      const uint64_t t = uint64_t{first} + ((uint64_t{k} * 2 * w) & 0xFFFF);
      for (uint32_t c = 0; c < columns; ++c) {
        if (bit(t + c)) sig.terms[k].push_back({c, false});
        if (bit(t + w + c)) sig.terms[k].push_back({c, true});
      }
    }
  }
  return fd;
}

}  // namespace velna::device
