// The generated-code path, for designs of any width where machine code can be built: the
// vectors run as the design's own straight-line code (vector_code.cpp), the facts of the wide
// path carried between calls. A batch run (no progress text, no keys, no check hook) calls it
// once for each run of vectors between faults; the screens call it a vector at a time, the
// progress text and the key test between. A fault is applied after its vector's call, to the
// level and to the latched register contents, as the fault phase comes after the combinational
// one. With the check hook the levels go into the history after each vector, the hook runs on
// them, and the combinational facts the next registered phase reads take the history bytes;
// where combinational bytes have bits besides the level, those facts take them vector by vector.
#include <algorithm>
#include <bit>
#include <cstring>

#include "sim/sim_paths.h"
#include "sim/transpose.h"
#include "sim/vector_code.h"

namespace velna {

struct CodeProgram {
  CodeLayout layout;
  VectorCode code;
  // Per-block scratch, kept to avoid re-allocating.
  std::vector<uint8_t> facts, inputs, levels, other, masks;
  std::vector<uint8_t*> rows;
};

void PathDeleter::operator()(CodeProgram* p) const { delete p; }

bool compile_code_path(Simulator::Program& p) {
  p.code.reset(new CodeProgram);
  CodeProgram& c = *p.code;
  c.layout = CodeLayout(p.in, p.so, p.uo);
  const CodeLayout& lay = c.layout;
  const uint32_t in = p.in, L = p.L, nw = p.words;
  // A literal's fact: byte 0 of a signal's pair fails a true literal, byte 1 a complemented one.
  auto outputs = [&](uint32_t first, uint32_t end, uint32_t regs, uint32_t combs) {
    std::vector<CodeOutput> out(end - first);
    for (uint32_t o = first; o < end; ++o) {
      out[o - first].inverted = p.inverted[o] != 0;
      for (uint32_t t = p.out_start[o]; t < p.out_start[o + 1]; ++t) {
        std::vector<uint32_t> lits;
        for (uint32_t half = 0; half < 2; ++half) {
          const uint64_t* bits = (half ? p.zero.data() : p.one.data()) + size_t{t} * nw;
          for (uint32_t w = 0; w < nw; ++w)
            for (uint64_t b = bits[w]; b; b &= b - 1) {
              const uint32_t s = 64 * w + static_cast<uint32_t>(std::countr_zero(b));
              const uint32_t pair = s < in ? 2 * s : s < L ? regs + 2 * (s - in) : combs + 2 * (s - L);
              lits.push_back(pair + half);
            }
        }
        out[o - first].terms.push_back(std::move(lits));
      }
    }
    return out;
  };
  const std::vector<CodeOutput> reg = outputs(0, p.so, lay.latch, lay.comb_seen);
  const std::vector<CodeOutput> comb = outputs(p.so, p.so + p.uo, lay.reg_level, lay.comb);
  if (!c.code.build(lay, reg, comb)) {
    p.code.reset();
    return false;
  }
  return true;
}

void run_code_path(Simulator::Program& p, BlockRun& b) {
  CodeProgram& c = *p.code;
  const CodeLayout& lay = c.layout;
  const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E;
  const uint32_t outs = so + uo;
  auto row = [&b](uint32_t s) { return b.hist + size_t{kHistoryRow} * s; };

  // The facts at the block start: the register contents and the last block's combinational
  // levels for the registered phase, the work bytes for the combinational phase.
  c.facts.assign(lay.bytes, 0);
  uint8_t* const f = c.facts.data();
  auto put_pair = [f](uint32_t at, uint8_t v) {
    f[at] = !(v & 1);
    f[at + 1] = v != 0;
  };
  for (uint32_t j = 0; j < so; ++j) put_pair(lay.latch + 2 * j, b.latch[j]);
  for (uint32_t a = 0; a < uo; ++a) {
    put_pair(lay.comb_seen + 2 * a, b.carry[a]);
    put_pair(lay.comb + 2 * a, b.work[b.SGSO + a]);
  }

  // The input bytes and, without the check hook, which combinational bytes have bits besides
  // the level, vector-major.
  c.rows.resize(E);
  for (uint32_t s = 0; s < E; ++s) c.rows[s] = row(s);
  c.inputs.resize(lay.in_stride * ((kBlockVectors + 15) / 16 * 16));
  c.masks.assign(std::max(in, uo), 0xFF);
  gather_vectors(c.rows.data(), c.masks.data(), in, kBlockVectors, c.inputs.data(), lay.in_stride);
  const bool deferred = !b.check;
  const size_t uo_stride = lay.out_stride;  // at least uo rounded up to 16, plus 16
  const bool other = deferred && uo && any_beyond_level(b.hist, L, E);
  if (other) {
    c.other.resize(uo_stride * ((kBlockVectors + 15) / 16 * 16));
    std::fill_n(c.masks.begin(), uo, uint8_t{0xFE});
    gather_vectors(c.rows.data() + L, c.masks.data(), uo, kBlockVectors, c.other.data(), uo_stride);
  }
  c.levels.resize(lay.out_stride * kBlockVectors);
  auto levels = [&](int i) { return c.levels.data() + size_t(i) * lay.out_stride; };
  auto call = [&](int i, int count) {
    const CodeArgs args{f, c.inputs.data() + size_t(i) * lay.in_stride, levels(i), count};
    c.code.fn()(&args);
  };
  const Fault* fault = b.fault;
  auto apply_faults = [&](int i) {
    for (; fault != b.fault_end && fault->first == i; ++fault) {
      levels(i)[fault->second] ^= 1;
      f[lay.latch + 2 * fault->second] ^= 1;  // the latched pair was (d, !d)
      f[lay.latch + 2 * fault->second + 1] ^= 1;
    }
  };

  int i = 0;
  // Combinational bytes with bits besides the level (markers, faults, stray bits) are not zero
  // for the next registered phase: a vector at a time, their facts patched after each.
  const bool quiet = deferred && !other && b.con.discards() && !(b.kb && b.kb->keys_can_come());
  if (quiet) {
    while (i < kBlockVectors) {
      // Up to and including the next fault's vector.
      const int last = fault != b.fault_end ? std::min<int>(fault->first, kBlockVectors - 1) : kBlockVectors - 1;
      call(i, last - i + 1);
      apply_faults(last);
      i = last + 1;
    }
  } else {
    ProgressLine progress;
    for (; i < kBlockVectors; ++i) {
      progress.write(b.con);
      if (b.kb && b.kb->key_waiting() && b.kb->get_key() == ' ') break;
      call(i, 1);
      apply_faults(i);
      if (other) {
        const uint8_t* ob = c.other.data() + size_t(i) * uo_stride;
        for (uint32_t a = 0; a < uo; ++a)
          if (ob[a]) f[lay.comb_seen + 2 * a + 1] = 1;
      }
      if (!deferred) {
        // Store phase and the check hook on the history itself; the next registered phase sees
        // the combinational bytes whole, the marks included.
        const uint8_t* lv = levels(i);
        for (uint32_t k = 0; k < outs; ++k) {
          uint8_t& h = row(in + k)[i];
          h = static_cast<uint8_t>((h & ~1) | lv[k]);
        }
        check_vector(b.plan, b.marks, b.hist, i, [](uint32_t) {});
        for (uint32_t a = 0; a < uo; ++a) f[lay.comb_seen + 2 * a + 1] = row(L + a)[i] != 0;
      }
      progress.next();
    }
  }
  b.done = i;
  if (i > 0) {
    const uint8_t* lv = levels(i - 1);
    b.reg_value.assign(lv, lv + so);
    b.comb_level.assign(lv + so, lv + outs);
  }
  if (deferred) merge_levels(c.levels.data(), lay.out_stride, c.rows.data() + in, outs, i);
}

}  // namespace velna
