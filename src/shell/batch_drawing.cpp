// The timing diagram of a batch run: the chosen block's LaTeX document, SVG drawing and
// WaveJSON, with the TeX settings of the options and the probe table of the run, written as the
// wave screen's "[t]" writes the document with a count of 400.
#include "shell/batch_drawing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/text/text.h"
#include "export/tex_writer.h"
#include "export/timing_pictures.h"
#include "files/output_file.h"

namespace velna {

// A file written under a temporary name (see OutputFile).
struct BatchDrawings::Pending : OutputFile {
  using OutputFile::OutputFile;
};

// Called by prepare when the block number is not below the number of blocks. The empty run is
// handled first, because the range in the second message needs at least one block.
std::string drawing_block_problem(const PortOptions& options, uint64_t block, uint64_t blocks) {
  if (blocks == 0)
    return std::string(!options.tex.empty() ? "--tex" : !options.svg.empty() ? "--svg" : "--wavejson") +
           ": the run has no block (" + options.sim +
           " has no vectors)";
  // blocks is at least 1 here, so blocks - 1 cannot wrap around. Block 5 of 3 gives "--block=5:
  // the run has 3 blocks (0 to 2)".
  return "--block=" + std::to_string(block) + ": the run has " + std::to_string(blocks) +
         (blocks == 1 ? " block (0)" : " blocks (0 to " + std::to_string(blocks - 1) + ")");
}

// Core, design and options are kept as references, so they must outlive this object.
BatchDrawings::BatchDrawings(Core& core, const Design& design, const PortOptions& options)
    : core_(core), design_(design), opt_(options) {
  set_tex_defaults(tex_);
}

// Defined here and not in the header, because the unique_ptr members need the complete type
// Pending to delete it.
BatchDrawings::~BatchDrawings() = default;

// All checks of options and settings come before the first file is created, so a bad value leaves
// no temporary file behind. When no drawing is asked for, the file pointers stay null and the
// later steps do nothing.
std::string BatchDrawings::prepare(uint64_t blocks) {
  if (!opt_.drawing()) {
    const std::pair<const char*, const std::string*> alone[] = {{"--block", &opt_.block},
                                                                {"--tex-set", &opt_.tex_set},
                                                                {"--tex-settings", &opt_.tex_settings},
                                                                {"--tex-first", &opt_.tex_first}};
    for (const auto& [option, value] : alone)
      if (!value->empty()) {
        // Puts what was already printed ahead of the warning when both streams go to the same
        // place.
        std::fflush(stdout);
        std::fprintf(stderr, "zuvurud: warning: %s=%s is used only with --tex, --svg or --wavejson\n", option,
                     value->c_str());
      }
    return {};
  }
  block_ = opt_.block.empty() ? 0 : std::stoull(opt_.block);  // digits only, checked with the options
  absolute_ = opt_.tex_first == "absolute";
  // Blocks count from 0, so block 3 of 3 is already out of range, and a run without blocks refuses
  // even the default block 0.
  if (block_ >= blocks) return drawing_block_problem(opt_, block_, blocks);
  if (!opt_.tex_settings.empty()) {
    const std::string problem = load_tex_settings(tex_, opt_.tex_settings);
    if (!problem.empty()) return "--tex-settings: " + problem;
  }
  // Applied after the settings file, so an assignment here overrides the same setting there.
  if (!opt_.tex_set.empty()) {
    const std::string problem =
        apply_tex_assignments(tex_, opt_.tex_set, static_cast<uint32_t>(drawn_signals(core_, design_).size()));
    if (!problem.empty()) return "--tex-set: " + problem;
  }
  // Checks the combined result, since the values come from up to three sources.
  const std::string problem = tex_settings_problem(tex_);
  if (!problem.empty()) return problem;
  const std::pair<const char*, const std::string*> mine[] = {
      {"--tex", &opt_.tex}, {"--svg", &opt_.svg}, {"--wavejson", &opt_.wavejson}};
  const std::pair<const char*, const std::string*> others[] = {{"--tex", &opt_.tex},     {"--svg", &opt_.svg},
                                                               {"--wavejson", &opt_.wavejson}, {"--out", &opt_.out},
                                                               {"--vectors", &opt_.vectors},   {"--vcd", &opt_.vcd}};
  // name != other_name compares pointers and skips an option's comparison with itself; the names
  // themselves are compared as text.
  for (const auto& [option, name] : mine)
    for (const auto& [other, other_name] : others)
      if (!name->empty() && name != other_name && *name == *other_name)
        return std::string(option) + " and " + other + " name the same file " + *name;
  // Creating the files now reports an unwritable place before the simulation has run. An option
  // without a name leaves its pointer null, which tells the later steps to skip that format.
  for (auto [name, file] : {std::pair{&opt_.tex, &tex_file_}, std::pair{&opt_.svg, &svg_file_},
                            std::pair{&opt_.wavejson, &wavejson_file_}}) {
    if (name->empty()) continue;
    *file = std::make_unique<Pending>(*name);
    if (!(*file)->error().empty()) return (*file)->error();
    std::FILE* f = std::fopen((*file)->path().c_str(), "wb");
    if (f == nullptr) return "cannot create " + *name + ": " + std::strerror(errno);
    std::fclose(f);
  }
  return {};
}

namespace {

// Bytes into a file that exists already (created by prepare).
std::string write_whole(const std::string& path, const std::string& bytes, const std::string& name) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot create " + name;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed after a short write too. Its
  // result counts because buffered bytes may fail only when they are flushed.
  if (std::fclose(f) != 0 || !written) return "cannot write " + name;
  return {};
}

}  // namespace

std::string BatchDrawings::after_block(uint64_t block, int count) {
  if ((!tex_file_ && !svg_file_ && !wavejson_file_) || block != block_) return {};
  count_ = count;
  const int16_t n = static_cast<int16_t>(count);
  // The title names the stimulus and the document, as after the wave screen's file name prompt.
  const std::string design_name = design_.design_files.empty() ? std::string() : design_.design_files.front();
  if (opt_.sim.empty()) core_.stimulus_file_name = design_name;
  // With several formats the first one given in the order LaTeX, SVG, WaveJSON supplies the name.
  core_.vector_file_name = !opt_.tex.empty() ? opt_.tex : !opt_.svg.empty() ? opt_.svg : opt_.wavejson;
  // Number of the first vector drawn: with blocks of 400, block 2 starts at 800 when absolute,
  // otherwise at 0.
  const DrawingPlace place{block_, absolute_ ? block_ * kBlockVectors : 0};
  // Every document is checked before any is written.
  if (tex_file_) {
    const std::string problem = tex_document_problem(tex_, n, core_, design_, place);
    if (!problem.empty()) return problem;
  }
  std::string svg;
  if (svg_file_) {
    // The SVG is built in memory before the LaTeX file is written; an empty result means failure,
    // and the reason is asked for separately.
    svg = svg_document(n, core_, design_, tex_, place);
    if (svg.empty()) return svg_document_problem(tex_, n, core_, design_, place);
  }
  if (tex_file_) {
    TextOut out;
    if (!out.create(tex_file_->path())) return "cannot create " + opt_.tex + ": " + std::strerror(out.error());
    Console* console = core_.console;
    NullConsole no_bell;
    // no_bell is local to this block, so the real console must be put back before leaving it, or
    // core_ would keep a dangling pointer.
    core_.console = &no_bell;
    write_tex_document(out, n, core_, design_, tex_, place);
    core_.console = console;
    if (!out.close()) return "cannot write " + opt_.tex + ": " + std::strerror(out.error());
  }
  if (svg_file_) {
    if (std::string error = write_whole(svg_file_->path(), svg, opt_.svg); !error.empty()) return error;
  }
  if (wavejson_file_) {
    const std::string json = wavejson_document(n, core_, design_, tex_, place, design_name);
    if (std::string error = write_whole(wavejson_file_->path(), json, opt_.wavejson); !error.empty()) return error;
  }
  // Reached only when every requested file was written; after an earlier return commit renames
  // nothing.
  written_ = true;
  return {};
}

// Renames in the order LaTeX, SVG, WaveJSON and stops at the first failure; files renamed before
// it keep their final names.
std::string BatchDrawings::commit() {
  if (!written_) return {};
  for (Pending* p : {tex_file_.get(), svg_file_.get(), wavejson_file_.get()}) {
    if (p == nullptr) continue;
    if (!p->commit()) return "cannot replace " + p->final_name() + ": " + std::strerror(errno);
  }
  return {};
}

// Depends on written_, not on the renaming, so the lines hold only after commit has returned
// nothing.
std::vector<std::string> BatchDrawings::report() const {
  std::vector<std::string> lines;
  const std::string of = " of block " + block_text(block_, count_);
  if (written_ && tex_file_) lines.push_back("LaTeX document" + of + ": " + opt_.tex);
  if (written_ && svg_file_) lines.push_back("SVG drawing" + of + ": " + opt_.svg);
  if (written_ && wavejson_file_) lines.push_back("WaveJSON" + of + ": " + opt_.wavejson);
  return lines;
}

}  // namespace velna
