// Reads a JEDEC transmission (STX, design specification, fields each ended by '*', ETX,
// transmission checksum) into a GAL16V8 or GAL22V10 fuse map, checking the structure, the fuse
// fields against QF, the fuse checksum and the transmission checksum.
#include <optional>

#include "device/jedec.h"

namespace velna::device {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr uint32_t kSmall22v10 = 5828;  // the 22V10 map without its signature row

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything else, so callers test the sign before they shift the digit into a value.
// Lower case is accepted as well.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string shown(char c) {
  static const char hex[] = "0123456789ABCDEF";
  // Where plain char is signed, a byte of 80h or more would be negative and index hex out of
  // range. A carriage return comes out as "byte 0Dh".
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  return std::string("byte ") + hex[u >> 4] + hex[u & 15] + "h";
}

// A field's text after its identifier, read as a decimal number and nothing else but white
// space around it; nullopt when it is not one (or has more than nine digits).
std::optional<uint32_t> whole_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  uint32_t value = 0;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    // Nine digits reach 999999999, which fits 32 bits; a tenth could overflow. Leading zeros count
    // too, so 0000000001 is refused.
    if (++digits > 9) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(text[i++] - '0');
  }
  while (i < text.size() && is_space(text[i])) ++i;
  // Stopping short of the end means something other than white space followed the digits, as in
  // "20x" or "20 4".
  if (digits == 0 || i != text.size()) return std::nullopt;
  return value;
}

// A field's first printable characters, for messages: "L0040" of "L0040 0101...".
std::string field_name(std::string_view field) {
  size_t n = 0;
  while (n < field.size() && n < 12 && field[n] > 0x20 && field[n] < 0x7F) ++n;
  return std::string(field.substr(0, n));
}

// Reads one transmission: read() cuts the body at each '*' and hands the pieces to field(), whose
// handlers store fuses in out_ and the remaining values in the optionals. finish() then makes the
// checks that need all fields, and the transmission checksum comes last. Nothing resets the
// members, so each transmission needs a new Reader, and a failure leaves out_ partly filled.
class Reader {
 public:
  Reader(JedecFile& out, std::string& error, const Part* expect) : out_(out), error_(error), expect_(expect) {}

  bool read(std::string_view bytes) {
    const size_t stx = bytes.find(kStx);
    if (stx == std::string_view::npos) return fail("no STX (byte 02h) begins the transmission");
    // The first ETX after STX ends the body, even if it stands inside the design specification or
    // a note.
    const size_t etx = bytes.find(kEtx, stx + 1);
    if (etx == std::string_view::npos) return fail("truncated: no ETX (byte 03h) ends the transmission");
    const std::string_view body = bytes.substr(stx + 1, etx - stx - 1);

    const size_t spec_end = body.find('*');
    if (spec_end == std::string_view::npos) return fail("truncated: the design specification has no '*' before ETX");
    take_design(body.substr(0, spec_end));

    // With the body "x*QF2194*" and a line end, spec_end is 1, the field runs from 2 to its '*' at
    // 8, and at becomes 9; the white space is then skipped and the loop ends.
    for (size_t at = spec_end + 1;;) {
      while (at < body.size() && is_space(body[at])) ++at;
      if (at == body.size()) break;
      const size_t end = body.find('*', at);
      if (end == std::string_view::npos)
        return fail("truncated: field " + field_name(body.substr(at)) + " has no '*' before ETX");
      if (!field(body.substr(at, end - at))) return false;
      at = end + 1;
    }
    // Runs after the last field because F, C and QP may stand before or after the fuse lists they
    // concern. A file wrong in both checksums reports the fuse checksum.
    if (!finish()) return false;
    return transmission_checksum(bytes, stx, etx);
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  void take_design(std::string_view text) {
    // The bounds are trimmed first, so the look-ahead for LF stays below to. A CR without LF after
    // it is kept.
    size_t from = 0, to = text.size();
    while (from < to && is_space(text[from])) ++from;
    while (to > from && is_space(text[to - 1])) --to;
    std::string& design = out_.design;
    design.clear();
    for (size_t i = from; i < to; ++i)
      if (!(text[i] == '\r' && i + 1 < to && text[i + 1] == '\n')) design += text[i];
  }

  // One field, its identifier first, without its '*'.
  bool field(std::string_view f) {
    if (f.empty()) return true;  // "**": an empty field says nothing
    switch (f[0]) {
      case 'Q':
        return value_field(f);
      case 'F':
        return default_field(f);
      case 'L':
        return fuse_list(f, false);
      case 'K':
        return fuse_list(f, true);
      case 'C':
        return checksum_field(f);
      case 'G':
        return security_field(f);
      case 'E':
        return fail("field " + field_name(f) + ": a GAL has no extra fuses outside its array");
      default:
        // Notes, test vectors (V), pin sequence, test conditions, device type and the reserved
        // letters carry nothing the fuse map holds.
        if (f[0] >= 'A' && f[0] <= 'Z') return true;
        return fail(shown(f[0]) + " where a field identifier letter belongs (after a '*')");
    }
  }

  bool value_field(std::string_view f) {
    if (f.size() < 2 || (f[1] != 'F' && f[1] != 'P')) return true;  // QV and others: test limits
    const auto n = whole_number(f.substr(2));
    if (!n) return fail("field " + field_name(f) + ": Q" + f[1] + " takes a decimal number");
    if (f[1] == 'P') {
      // Repeating the same number is accepted. The value is held for finish(), since QP may come
      // before QF has named the part, as it does in write_jedec's output.
      if (qp_ && *qp_ != *n)
        return fail("two QP fields disagree: " + std::to_string(*qp_) + " and " + std::to_string(*n));
      qp_ = *n;
      return true;
    }
    // An equal repeat returns before the map and named_ are set up again, which would discard the
    // fuses read so far.
    if (qf_) {
      if (*qf_ == *n) return true;
      return fail("two QF fields disagree: " + std::to_string(*qf_) + " and " + std::to_string(*n));
    }
    Part part;
    if (*n == part_info(Part::gal16v8).fuse_count)
      part = Part::gal16v8;
    else if (*n == part_info(Part::gal22v10).fuse_count || *n == kSmall22v10)
      part = Part::gal22v10;
    else
      return fail("QF" + std::to_string(*n) + " names no part: a GAL16V8 has 2194 fuses, a GAL22V10 5892 (or 5828)");
    if (expect_ && *expect_ != part)
      return fail("QF" + std::to_string(*n) + " is a " + part_info(part).name + " fuse map, not a " +
                  part_info(*expect_).name);
    qf_ = *n;
    out_.map = FuseMap(part);
    // Sized by QF, not by the map: with QF5828 the map's 64 signature fuses, 5828 to 5891, have no
    // entry here and keep what FuseMap(part) gave them.
    named_.assign(*n, 0);
    return true;
  }

  bool need_qf(std::string_view f) {
    // The map and named_ get their part and size from QF, so a fuse list before it would have
    // nowhere to go.
    if (qf_) return true;
    return fail("field " + field_name(f) + " before QF: the fuse count comes first");
  }

  bool default_field(std::string_view f) {
    if (!need_qf(f)) return false;
    const auto n = whole_number(f.substr(1));
    if (!n || *n > 1) return fail("field " + field_name(f) + ": the default fuse state is F0 or F1");
    if (default_ && *default_ != *n) return fail("two F fields disagree: F0 and F1");
    // Held until finish() rather than written to the map now, so an F field after some L fields
    // cannot overwrite the fuses they list.
    default_ = static_cast<uint8_t>(*n);
    return true;
  }

  // Ln followed by fuse states 0/1, or Kn followed by hex digits of four fuses each (the first
  // fuse in the most significant bit); white space may separate them.
  bool fuse_list(std::string_view f, bool hex) {
    if (!need_qf(f)) return false;
    size_t i = 1;
    uint32_t first = 0;
    size_t digits = 0;
    while (i < f.size() && is_digit(f[i])) {
      if (++digits > 9) return fail("field " + field_name(f) + ": fuse number too long");
      first = first * 10 + static_cast<uint32_t>(f[i++] - '0');
    }
    if (digits == 0) return fail("field " + field_name(f) + ": " + f[0] + " is followed by the first fuse's number");
    // Without this rule "L00400101" would be taken for a fuse number with no states. A number at
    // the very end of the field passes and sets nothing.
    if (i < f.size() && !is_space(f[i]))
      return fail("bad fuse character " + shown(f[i]) + " in " + field_name(f) + ": white space ends the fuse number");
    const uint32_t count = *qf_;
    if (first >= count) return fail(field_name(f) + " starts past the " + std::to_string(count) + " fuses of QF");
    uint32_t fuse = first;
    // Does no bounds check itself; the test against count below must come before it. A fuse listed
    // twice keeps its later state.
    auto put = [&](uint8_t state) {
      out_.map.fuses[fuse] = state;
      named_[fuse] = 1;
      ++fuse;
    };
    for (; i < f.size(); ++i) {
      const char c = f[i];
      if (is_space(c)) continue;
      const int v = hex ? hex_value(c) : (c == '0' || c == '1' ? c - '0' : -1);
      if (v < 0)
        return fail("bad fuse character " + shown(c) + " in " + field_name(f) + " (fuse " + std::to_string(fuse) + ")");
      const int bits = hex ? 4 : 1;
      // Tests the whole digit before storing any of its bits. With 2194 fuses, a hex digit at fuse
      // 2192 is refused since it would reach 2196, while one at 2190 just fits.
      if (fuse + static_cast<uint32_t>(bits) > count)
        return fail(field_name(f) + " runs past the " + std::to_string(count) + " fuses of QF");
      // Highest bit first: "K0040 A" is 1010, so fuses 40 to 43 become 1, 0, 1, 0, the same as
      // "L0040 1010".
      for (int b = bits - 1; b >= 0; --b) put(static_cast<uint8_t>((v >> b) & 1));
    }
    return true;
  }

  bool checksum_field(std::string_view f) {
    uint32_t v = 0;
    // The length must be exact, so unlike in the decimal fields, white space inside is refused.
    if (f.size() != 5) return fail("field " + field_name(f) + ": the fuse checksum is C and four hex digits");
    for (size_t i = 1; i < 5; ++i) {
      const int h = hex_value(f[i]);
      if (h < 0) return fail("field " + field_name(f) + ": the fuse checksum is C and four hex digits");
      // For C01A2 the value goes 0, 1, 1Ah, 1A2h.
      v = v << 4 | static_cast<uint32_t>(h);
    }
    if (checksum_ && *checksum_ != v) return fail("two C fields disagree");
    // Compared with the fuses in finish(), as fuse lists or the default may still follow.
    checksum_ = static_cast<uint16_t>(v);
    return true;
  }

  bool security_field(std::string_view f) {
    const auto n = whole_number(f.substr(1));
    if (!n || *n > 1) return fail("field " + field_name(f) + ": the security fuse is G0 or G1");
    // A later G field replaces an earlier one, with no check that they agree. The state stays out
    // of the map for now, because a QF still to come would replace the whole map.
    security_ = *n == 1;
    return true;
  }

  // After ETX: every fuse has a state, QP fits the part, C equals the fuses' sum.
  bool finish() {
    if (!qf_) return fail("no QF field: the fuse count names the part");
    const uint32_t count = *qf_;
    for (uint32_t n = 0; n < count; ++n) {
      // A listed fuse keeps its state, even when that is 0 and the default is 1.
      if (named_[n]) continue;
      if (!default_)
        return fail("fuse " + std::to_string(n) + " is in no L field and no F field gives the default state");
      out_.map.fuses[n] = *default_;
    }
    const Part part = out_.map.part;
    if (qp_) {
      const uint32_t pins = part_info(part).pin_count;
      if (*qp_ != pins && !(part == Part::gal22v10 && *qp_ == 28))
        return fail("QP" + std::to_string(*qp_) + " disagrees with the " + part_info(part).name + "'s " +
                    std::to_string(pins) + " pins");
    }
    // The sum covers the fuses of QF, after the defaults are filled in. For QF5828 it therefore
    // leaves out the map's signature row.
    const std::vector<uint8_t> listed(out_.map.fuses.begin(), out_.map.fuses.begin() + count);
    const uint16_t sum = fuse_checksum(listed);
    if (checksum_ && *checksum_ != sum)
      return fail("fuse checksum C" + checksum_text(*checksum_) + " differs from the fuses' sum " + checksum_text(sum));
    out_.map.security = security_;
    out_.qf = count;
    out_.has_fuse_checksum = checksum_.has_value();
    // Without a C field the computed sum stands in, and has_fuse_checksum tells the two cases
    // apart.
    out_.fuse_checksum = checksum_ ? *checksum_ : sum;
    return true;
  }

  bool transmission_checksum(std::string_view bytes, size_t stx, size_t etx) {
    // The digits must follow ETX directly. If ETX is the last byte, etx + 1 equals the size, which
    // substr allows, and the empty result is reported as 0 of 4 digits.
    const std::string_view digits = bytes.substr(etx + 1, 4);
    if (digits.size() < 4)
      return fail("truncated: the transmission checksum after ETX has " + std::to_string(digits.size()) +
                  " of its 4 hex digits");
    uint32_t given = 0;
    for (char c : digits) {
      const int h = hex_value(c);
      if (h < 0) return fail("bad transmission checksum after ETX: " + shown(c) + " is no hex digit");
      given = given << 4 | static_cast<uint32_t>(h);
    }
    // The + 1 takes in ETX itself. The three bytes STX, '*' and ETX give 2 + 42 + 3 = 47, or 002F.
    const uint16_t sum = transmission_sum(bytes.substr(stx, etx - stx + 1));
    // A given 0000 passes whatever the sum is, and is stored as 0.
    if (given != 0 && given != sum)
      return fail("transmission checksum " + checksum_text(static_cast<uint16_t>(given)) + " differs from the sum " +
                  checksum_text(sum) + " of the bytes from STX to ETX");
    out_.transmission_checksum = static_cast<uint16_t>(given);
    return true;
  }

  JedecFile& out_;
  std::string& error_;
  const Part* expect_;
  // An empty optional means the field has not been seen, which differs from a field holding 0: F0
  // supplies a default, a missing F does not.
  std::optional<uint32_t> qf_, qp_;
  std::optional<uint8_t> default_;
  std::optional<uint16_t> checksum_;
  bool security_ = false;
  std::vector<uint8_t> named_;  // per fuse of QF: an L or K field gave its state
};

}  // namespace

bool read_jedec(std::string_view bytes, JedecFile& out, std::string& error, const Part* expect) {
  // Reading into a local keeps the caller's out unchanged on failure, since Reader fills its
  // target as it goes. On success the result is moved out and any old message in error is cleared.
  JedecFile file;
  Reader reader(file, error, expect);
  if (!reader.read(bytes)) return false;
  out = std::move(file);
  error.clear();
  return true;
}

}  // namespace velna::device
