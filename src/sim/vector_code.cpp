// Straight-line code for the vectors of a block. A term is the OR of its literals' fact bytes,
// one load folded into an OR each, into eax; an output keeps in edx the AND of its terms' values
// (1: no term holds) and then stores its fact pair and its level byte, so an output costs a load
// per literal, one operation per term and a few stores. The outputs go in their order, so that
// in the combinational phase a later output reads an earlier one's new facts. The facts are
// reached from base registers 256 bytes apart, each at the middle of its range, so that most
// literals take a one-byte displacement; beyond the last base they take four bytes. The input
// facts go 16 bytes a step (SSE2). A fact pair an output writes is stored as one word, and the
// copies at the end of a vector read it back as one: a wider load over several narrower stores
// would wait for them to reach the cache, on the path from one vector to the next. The call
// follows the System V convention and saves the registers it must.
#include "sim/vector_code.h"

#if VELNA_SIM_CODE && !defined(VELNA_SIM_PORTABLE)
#define VELNA_VECTOR_CODE 1
#include <asmjit/x86.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#endif

namespace velna {

namespace {

uint32_t round16(uint32_t n) { return (n + 15) & ~uint32_t{15}; }

}  // namespace

CodeLayout::CodeLayout(uint32_t inputs, uint32_t registered, uint32_t combinational)
    : in(inputs), so(registered), uo(combinational) {
  reg_level = 2 * round16(in);
  comb = reg_level + 2 * round16(so);
  comb_seen = comb + 2 * round16(uo);
  latch = comb_seen + 2 * round16(uo);
  latch_next = latch + 2 * round16(so);
  bytes = latch_next + 2 * round16(so);
  in_stride = round16(in) + 16;
  out_stride = round16(so + uo) + 16;
}

#if VELNA_VECTOR_CODE

namespace {

using namespace asmjit;

// One runtime for the program: its allocator hands out the executable pages. Never destroyed, so
// that code released while the program ends still has somewhere to go.
JitRuntime& runtime() {
  static JitRuntime* rt = new JitRuntime;
  return *rt;
}
std::mutex& runtime_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

bool VectorCode::available() { return true; }

void VectorCode::reset() {
  if (fn_ != nullptr) {
    std::lock_guard<std::mutex> lock(runtime_mutex());
    runtime().release(fn_);
  }
  fn_ = nullptr;
  size_ = 0;
}

bool VectorCode::build(const CodeLayout& lay, std::span<const CodeOutput> registered,
                       std::span<const CodeOutput> combinational) {
  reset();
  CodeHolder code;
  if (code.init(runtime().environment()) != kErrorOk) return false;
  // Any error of the assembler makes the build fail (and the interpreter run).
  struct Errors : ErrorHandler {
    bool failed = false;
    void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
  } errors;
  code.setErrorHandler(&errors);
  x86::Assembler a(&code);
  using namespace x86;
  const Gp count = r15, inputs = r14, levels = r13;
  const Gp all_bases[] = {rdi, rsi, r8, r9, r10, r11, rbx, rbp, r12};
  const size_t bases = std::min<size_t>(std::size(all_bases), (lay.bytes + 255) / 256);
  const Xmm zero = xmm15, ones = xmm14;
  auto fact = [&](uint32_t offset, uint32_t size = 1) {
    const size_t k = offset / 256;
    const Gp base = k < bases ? all_bases[k] : rdi;
    const int32_t disp = k < bases ? static_cast<int32_t>(offset % 256) - 128 : static_cast<int32_t>(offset) - 128;
    return Mem(base, disp, size);
  };

  const Gp saved[] = {rbx, rbp, r12, r13, r14, r15};
  for (const Gp& r : saved) a.push(r);
  a.mov(inputs, ptr(rdi, offsetof(CodeArgs, inputs)));
  a.mov(levels, ptr(rdi, offsetof(CodeArgs, levels)));
  a.mov(count, ptr(rdi, offsetof(CodeArgs, count)));
  a.mov(rdi, ptr(rdi, offsetof(CodeArgs, facts)));
  for (size_t k = 1; k < bases; ++k) a.lea(all_bases[k], ptr(rdi, static_cast<int32_t>(256 * k + 128)));
  a.sub(rdi, -128);
  a.pxor(zero, zero);
  a.pcmpeqb(xmm13, xmm13);
  a.pxor(ones, ones);
  a.psubb(ones, xmm13);  // 0 - (-1)
  Label loop = a.newLabel(), done = a.newLabel();
  a.test(count, count);
  a.jz(done);
  a.align(AlignMode::kCode, 16);
  a.bind(loop);

  // The input facts: "reads low" is (x & 1) ^ 1, "not zero" is x != 0, interleaved.
  for (uint32_t k = 0; k < lay.in; k += 16) {
    a.movdqu(xmm0, ptr(inputs, static_cast<int32_t>(k)));
    a.movdqa(xmm1, xmm0);
    a.pand(xmm1, ones);
    a.pxor(xmm1, ones);
    a.pcmpeqb(xmm0, zero);
    a.pandn(xmm0, ones);
    a.movdqa(xmm2, xmm1);
    a.punpcklbw(xmm2, xmm0);
    a.punpckhbw(xmm1, xmm0);
    a.movdqu(fact(2 * k, 16), xmm2);
    a.movdqu(fact(2 * k + 16, 16), xmm1);
  }

  // An output's terms into edx: 1 when none holds. Returns false for a constant output, its
  // edx value in `fixed`.
  auto terms = [&](const CodeOutput& o, unsigned& fixed) {
    bool always = false;
    for (const auto& t : o.terms) always |= t.empty();
    if (o.terms.empty() || always) {
      fixed = always ? 0 : 1;
      return false;
    }
    bool first = true;
    for (const auto& t : o.terms) {
      const Gp acc = first ? edx : eax;
      a.movzx(acc, fact(t[0]));
      for (size_t k = 1; k < t.size(); ++k) a.or_(acc.r8(), fact(t[k]));
      if (!first) a.and_(edx, eax);
      first = false;
    }
    return true;
  };
  auto level_at = [&](uint32_t k) { return byte_ptr(levels, static_cast<int32_t>(k)); };

  // A fact pair as one word (so that a later word load of it takes the stored value straight
  // away): with d = edx, (d, !d) is d * 0101h ^ 0100h, and (!d, d) is d * 0101h ^ 0001h.
  auto pair_of_d = [&](bool swapped) {
    a.imul(ecx, edx, Imm(0x101));
    a.xor_(ecx, Imm(swapped ? 0x001 : 0x100));
  };
  // The registered phase. The OR value is !d: the next register contents are the pair (d, !d);
  // the level is !d ^ inverted, its pair (!level, level).
  for (uint32_t j = 0; j < lay.so; ++j) {
    const CodeOutput& o = registered[j];
    const uint32_t rn = lay.latch_next + 2 * j, rv = lay.reg_level + 2 * j;
    unsigned d = 0;
    if (!terms(o, d)) {
      a.mov(fact(rn, 2), Imm(d | ((d ^ 1) << 8)));
      const unsigned level = (d ^ 1) ^ (o.inverted ? 1u : 0u);
      a.mov(fact(rv, 2), Imm((level ^ 1) | (level << 8)));
      a.mov(level_at(j), Imm(level));
      continue;
    }
    pair_of_d(false);
    a.mov(fact(rn, 2), cx);
    if (o.inverted) a.xor_(ecx, Imm(0x101));
    a.mov(fact(rv, 2), cx);
    if (!o.inverted) a.xor_(edx, 1);  // the level
    a.mov(level_at(j), dl);
  }
  // The combinational phase, in place.
  for (uint32_t k = 0; k < lay.uo; ++k) {
    const CodeOutput& o = combinational[k];
    const uint32_t c = lay.comb + 2 * k, at = lay.so + k;
    unsigned d = 0;
    if (!terms(o, d)) {
      const unsigned level = (d ^ 1) ^ (o.inverted ? 1u : 0u);
      a.mov(fact(c, 2), Imm((level ^ 1) | (level << 8)));
      a.mov(level_at(at), Imm(level));
      continue;
    }
    pair_of_d(o.inverted);
    a.mov(fact(c, 2), cx);
    if (!o.inverted) a.xor_(edx, 1);  // the level
    a.mov(level_at(at), dl);
  }
  // The register contents latched; the combinational facts as the next registered phase reads
  // them. A word at a time: each was stored as a word.
  for (uint32_t j = 0; j < lay.so; ++j) {
    a.movzx(eax, fact(lay.latch_next + 2 * j, 2));
    a.mov(fact(lay.latch + 2 * j, 2), ax);
  }
  for (uint32_t k = 0; k < lay.uo; ++k) {
    a.movzx(eax, fact(lay.comb + 2 * k, 2));
    a.mov(fact(lay.comb_seen + 2 * k, 2), ax);
  }
  a.add(inputs, Imm(static_cast<int64_t>(lay.in_stride)));
  a.add(levels, Imm(static_cast<int64_t>(lay.out_stride)));
  a.dec(count);
  a.jnz(loop);
  a.bind(done);
  for (size_t k = std::size(saved); k-- > 0;) a.pop(saved[k]);
  a.ret();
  if (a.finalize() != kErrorOk || errors.failed) return false;
  std::lock_guard<std::mutex> lock(runtime_mutex());
  Fn fn = nullptr;
  if (runtime().add(&fn, &code) != kErrorOk) return false;
  fn_ = fn;
  size_ = code.codeSize();
  return true;
}

#else

bool VectorCode::available() { return false; }
void VectorCode::reset() {}
bool VectorCode::build(const CodeLayout&, std::span<const CodeOutput>, std::span<const CodeOutput>) { return false; }

#endif

VectorCode::~VectorCode() { reset(); }

}  // namespace velna
