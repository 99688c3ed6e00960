// Lowers each design file as the compiler first reads it, and writes --lower's two files
// through the output files' rules.
#include "shell/hdl_front.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "compiler/text/text.h"
#include "files/output_file.h"

namespace velna {
namespace {

// Flushing the console and stdout first keeps text already printed ahead of the error line. The
// tables are freed here because run_program's FatalStop handler only takes over the exit code.
[[noreturn]] void stop(Core& core, const std::string& line) {
  if (auto* console = dynamic_cast<StdoutConsole*>(core.console)) console->flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  free_all_tables(core);
  throw FatalStop{1};
}

// Two names of one file, whether or not it exists yet.
bool same_name(const std::string& a, const std::string& b) {
  if (same_file(a, b)) return true;
  std::error_code ea, eb;
  // Resolves links and normalises the path even where its last part does not exist yet. A path
  // that cannot be resolved counts as a different name.
  const std::filesystem::path pa = std::filesystem::weakly_canonical(link_target(a), ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(link_target(b), eb);
  return !ea && !eb && pa == pb;
}

std::string write_text(Core& core, const std::string& name, const std::string& text) {
  OutputFile out(name, {&core.inputs, std::nullopt, false});
  if (!out.error().empty()) return out.error();
  TextOut t;
  if (!t.create(out.path())) return "cannot create " + name + ": " + std::strerror(errno);
  t.write(text);
  if (!t.close()) return "cannot write " + name + ": " + std::strerror(t.error());
  // Reached only once close has succeeded, so a text cut short by a failed write does not take the
  // final name.
  if (!out.commit()) return "cannot replace " + name + ": " + std::strerror(errno);
  return "";
}

void write_lowered(Core& core, const Design& design, const PortOptions& opt, const hdl::Lowered& r) {
  // The reader gets here once per design file, so a second design would overwrite the first under
  // the single --lower name.
  if (design.design_files.size() != 1)
    stop(core, "zuvurud: --lower writes one lowered design: give one design file, not " +
                   std::to_string(design.design_files.size()));
  const std::string stimulus = lowered_stimulus_name(opt.lower);
  std::vector<std::pair<std::string, std::string>> written{{"--lower=" + opt.lower, opt.lower}};
  if (!r.stimulus.empty()) {
    // Happens when the --lower name already ends in .tv: a.tv derives a.tv again.
    if (same_name(stimulus, opt.lower)) stop(core, "zuvurud: --lower=" + opt.lower + ": its stimulus " + stimulus + " would have the same name");
    written.push_back({"the stimulus " + stimulus + " of --lower", stimulus});
  }
  std::vector<std::string> inputs = design.design_files;
  for (const std::string* n : {&design.response_file_name, &opt.sim, &opt.probe, &opt.mark, &opt.keys})
    if (!n->empty()) inputs.push_back(*n);
  const std::string* made[] = {&design.fz_file_name, &design.ls_file_name, &design.pin_file_name, &design.txt_file_name,
                               &opt.out, &opt.vectors, &opt.vcd, &opt.tex, &opt.svg};
  // Both names are checked before the first write, so a clash of the stimulus name does not leave
  // a new design file behind.
  for (const auto& [what, name] : written) {
    for (const std::string& in : inputs)
      if (same_file(name, in)) stop(core, "zuvurud: " + what + " would replace the input file " + in);
    // Another output may not exist yet, so it is compared by resolved name too.
    for (const std::string* m : made)
      if (!m->empty() && same_name(name, *m)) stop(core, "zuvurud: " + what + " is also written as " + *m + " by this run");
  }
  for (const auto& [what, name] : written) {
    // The name alone picks the text, which works because equal names were stopped above.
    const std::string error = write_text(core, name, name == opt.lower ? r.design : r.stimulus);
    if (!error.empty()) stop(core, "zuvurud: " + error);
  }
}

}  // namespace

std::string lowered_stimulus_name(const std::string& lowered) {
  const size_t slash = lowered.rfind('/');
  const size_t dot = lowered.rfind('.');
  // The dot must lie in the last path component: out/a.abl gives out/a.tv, but in out.d/a the dot
  // (3) comes before the slash (5), giving out.d/a.tv.
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? lowered.substr(0, dot) : lowered) + ".tv";
}

namespace {

class HdlReader : public DesignReader {
 public:
  HdlReader(const PortOptions& options, const hdl::Options& hdl_options) : opt_(options), hdl_(hdl_options) {}
  void read(Core& core, Design& d, const std::string& name, TextFile& file) override {
    hdl::Lowered r = hdl::lower_design(name, file.bytes(), hdl_);
    // Printed before the error check, so a failed lowering still shows its warnings.
    if (!r.warnings.empty()) {
      if (auto* console = dynamic_cast<StdoutConsole*>(core.console)) console->flush();
      std::fflush(stdout);
      for (const std::string& w : r.warnings) std::fprintf(stderr, "%s\n", w.c_str());
    }
    if (!r.error.empty()) stop(core, r.error);
    if (!opt_.lower.empty()) write_lowered(core, d, opt_, r);
    d.derived_stimulus[name] = r.stimulus;
    file.open_bytes(r.design);
  }

 private:
  // Held by value: run_program's hdl::Options goes out of scope before the compile calls read.
  PortOptions opt_;
  hdl::Options hdl_;
};

}  // namespace

// Only installs the reader, so call it before the compile; a lowering error then surfaces as
// FatalStop from inside the compile.
void read_designs_as_hdl(Design& design, const PortOptions& options, const hdl::Options& hdl_options) {
  design.read_as = std::make_shared<HdlReader>(options, hdl_options);
}

}  // namespace velna
