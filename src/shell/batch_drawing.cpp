// The timing diagram of a batch run: the chosen block's LaTeX document and SVG drawing, with
// the default TeX settings and the probe table of the run, written as the wave screen's "[t]"
// writes the document with a count of 400.
#include "shell/batch_drawing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/text/text.h"
#include "export/tex_writer.h"
#include "files/output_file.h"

namespace velna {

// A file written under a temporary name (see OutputFile).
struct BatchDrawings::Pending : OutputFile {
  using OutputFile::OutputFile;
};

std::string drawing_block_problem(const PortOptions& options, uint64_t block, uint64_t blocks) {
  if (blocks == 0)
    return std::string(options.tex.empty() ? "--svg" : "--tex") + ": the run has no block (" + options.sim +
           " has no vectors)";
  return "--block=" + std::to_string(block) + ": the run has " + std::to_string(blocks) +
         (blocks == 1 ? " block (0)" : " blocks (0 to " + std::to_string(blocks - 1) + ")");
}

BatchDrawings::BatchDrawings(Core& core, const Design& design, const PortOptions& options)
    : core_(core), design_(design), opt_(options) {
  set_tex_defaults(tex_);
}

BatchDrawings::~BatchDrawings() = default;

std::string BatchDrawings::prepare(uint64_t blocks) {
  if (opt_.tex.empty() && opt_.svg.empty()) {
    if (!opt_.block.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "zuvurud: warning: --block=%s is used only with --tex or --svg\n", opt_.block.c_str());
    }
    return {};
  }
  block_ = opt_.block.empty() ? 0 : std::stoull(opt_.block);  // digits only, checked with the options
  if (block_ >= blocks) return drawing_block_problem(opt_, block_, blocks);
  const std::string problem = opt_.svg.empty() ? tex_settings_problem(tex_) : svg_settings_problem(tex_);
  if (!problem.empty()) return problem;
  const std::pair<const char*, const std::string*> others[] = {
      {"--svg", &opt_.svg}, {"--out", &opt_.out}, {"--vectors", &opt_.vectors}, {"--vcd", &opt_.vcd}};
  for (const auto& [option, mine] : {std::pair{"--tex", &opt_.tex}, std::pair{"--svg", &opt_.svg}})
    for (const auto& [other, name] : others)
      if (!mine->empty() && mine != name && *mine == *name)
        return std::string(option) + " and " + other + " name the same file " + *mine;
  for (auto [name, file] : {std::pair{&opt_.tex, &tex_file_}, std::pair{&opt_.svg, &svg_file_}}) {
    if (name->empty()) continue;
    *file = std::make_unique<Pending>(*name);
    if (!(*file)->error().empty()) return (*file)->error();
    std::FILE* f = std::fopen((*file)->path().c_str(), "wb");
    if (f == nullptr) return "cannot create " + *name + ": " + std::strerror(errno);
    std::fclose(f);
  }
  return {};
}

std::string BatchDrawings::after_block(uint64_t block) {
  if ((!tex_file_ && !svg_file_) || block != block_) return {};
  // The title names the stimulus and the document, as after the wave screen's file name prompt.
  if (opt_.sim.empty() && !design_.design_files.empty()) core_.stimulus_file_name = design_.design_files.front();
  core_.vector_file_name = opt_.tex.empty() ? opt_.svg : opt_.tex;
  if (tex_file_) {
    TextOut out;
    if (!out.create(tex_file_->path())) return "cannot create " + opt_.tex + ": " + std::strerror(out.error());
    Console* console = core_.console;
    NullConsole no_bell;
    core_.console = &no_bell;
    write_tex_document(out, kBlockVectors, core_, design_, tex_);
    core_.console = console;
    if (!out.close()) return "cannot write " + opt_.tex + ": " + std::strerror(out.error());
  }
  if (svg_file_) {
    const std::string svg = svg_document(kBlockVectors, core_, design_, tex_);
    std::FILE* f = std::fopen(svg_file_->path().c_str(), "wb");
    if (f == nullptr) return "cannot create " + opt_.svg + ": " + std::strerror(errno);
    const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    const int write_error = written ? 0 : errno;
    if (std::fclose(f) != 0 || !written) return "cannot write " + opt_.svg + ": " + std::strerror(written ? errno : write_error);
  }
  written_ = true;
  return {};
}

std::string BatchDrawings::commit() {
  if (!written_) return {};
  for (Pending* p : {tex_file_.get(), svg_file_.get()}) {
    if (p == nullptr) continue;
    if (!p->commit()) return "cannot replace " + p->final_name() + ": " + std::strerror(errno);
  }
  return {};
}

std::vector<std::string> BatchDrawings::report() const {
  std::vector<std::string> lines;
  const std::string of = " of block " + std::to_string(block_) + " (vectors " + std::to_string(block_ * kBlockVectors) +
                         ".." + std::to_string(block_ * kBlockVectors + kBlockVectors - 1) + ")";
  if (written_ && tex_file_) lines.push_back("LaTeX document" + of + ": " + opt_.tex);
  if (written_ && svg_file_) lines.push_back("SVG drawing" + of + ": " + opt_.svg);
  return lines;
}

}  // namespace velna
