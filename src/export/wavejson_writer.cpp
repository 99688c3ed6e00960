// The timing diagram as WaveJSON, the format documentation tools draw timing diagrams from:
// the probed signals of the block as wave strings, one character a vector.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "export/tex_writer.h"
#include "export/timing_pictures.h"
#include "platform/encoding.h"

namespace velna {

namespace {

// Text as a JSON string: UTF-8, quotes, backslashes and control characters escaped.
std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// One signal's vectors: 0 1 x, p for a clock, '.' where a vector repeats the one before.
std::string wave_of(const uint8_t* values, int count, bool input) {
  std::string wave;
  int prev = -1;
  for (int v = 0; v < count; ++v) {
    const int code = input ? values[v] & kValueCode : values[v] & 1;
    wave += code == prev ? '.' : "01px"[code];
    prev = code;
  }
  return wave;
}

}  // namespace

std::string wavejson_document(int16_t count, Core& core, const Design& design, const TexSettings& tex,
                              const DrawingPlace& place, std::string_view design_name) {
  const int vectors = std::clamp<int>(count, 0, kBlockVectors);
  std::string json = "{\"signal\": [";
  const std::vector<DrawnSignal> signals = drawn_signals(core, design);
  std::vector<uint8_t> row(kHistoryRow);
  for (size_t j = 0; j < signals.size(); ++j) {
    core.xms.store_read(core.handle(kHistory), kHistoryRow, kHistoryRow * signals[j].signal);
    std::memcpy(row.data(), core.xms.xfer_buffer.data(), kHistoryRow);
    json += j == 0 ? "\n" : ",\n";
    json += "  {\"name\": " + json_string(sjis_to_utf8(signals[j].name)) +
            ", \"wave\": \"" + wave_of(row.data(), vectors, signals[j].slope == 0) + "\"}";
  }
  json += "\n],\n";
  const uint64_t first = place.first_number + (tex.tex_number_from_one ? 1 : 0);
  json += "\"head\": {\"text\": " + json_string("VELN simulation of " + sjis_to_utf8(design_name)) +
          ", \"tick\": " + std::to_string(first) + "},\n";
  json += "\"foot\": {\"text\": " +
          json_string("block " + block_text(place.block, vectors) + ", in " + sjis_to_utf8(core.stimulus_file_name)) + "},\n";
  // WaveDrom's period is 20 units wide at hscale 1, as a vector is with the default width.
  const long hscale = std::max(1L, std::lround(tex.tex_vector_width / 20.0));
  json += "\"config\": {\"hscale\": " + std::to_string(hscale) + "}}\n";
  return json;
}

}  // namespace velna
