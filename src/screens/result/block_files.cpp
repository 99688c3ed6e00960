// Block files: a complete test-vector section of all declared signals and 400 vectors, written
// by F11 under a numbered name and read back by F12 through the stimulus reader.
#include "screens/result/block_files.h"

#include "compiler/text/text.h"
#include "platform/encoding.h"
#include "screens/result/screen_keys.h"
#include "screens/result/vector_files.h"
#include "sim/stimulus.h"

namespace velna {

std::string block_file_name(const std::string& listing_name, int block_number) {
  // The first "." after the last "/", so that a folder such as ../designs/ does not end the base.
  const size_t slash = listing_name.rfind('/');
  const size_t dot = listing_name.find('.', slash == std::string::npos ? 0 : slash + 1);
  std::string name = dot == std::string::npos ? listing_name : listing_name.substr(0, dot + 1);
  return name + std::to_string(block_number);
}

void show_write_error(ScreenContext& ctx, const FileWrite& failure, const std::string& name) {
  ctx.screen.clear_device();
  ctx.console.clear();
  ctx.console.set_color(15);
  // A file that was created and could not be written whole is no open error.
  ctx.console.write(failure.stage == FileWrite::kNotWritten ? "write error !!\n" : "write open error !!\n");
  ctx.console.write(sjis_cut(name + ": " + failure.reason, kTextColumns - 1));
  pause_key(ctx.keyboard);
  ctx.screen.clear_device();
  ctx.console.clear();
}

bool save_block_and_advance(ScreenContext& ctx, const std::string& listing_name, int& block_number) {
  const std::string name = block_file_name(listing_name, block_number);
  ++block_number;
  ctx.core.vector_file_name = name;
  bool opened = false;
  // A block file is never written over an input of the run but a block file that F12 loaded
  // (the number is saved again after its inputs were changed), and only as a regular file.
  const FileWrite w = write_text_file(name, {&ctx.core.inputs, InputKind::kBlock, true}, [&](TextOut& file) {
    opened = true;
    ctx.console.text_at(65, 30, 15, "save       ");
    write_block_header(ctx.core, ctx.design, file);
    write_block_lines(ctx.core, ctx.design, file);
    file.write("\nend\n");
  });
  if (opened) ctx.console.text_at(65, 30, 0, "***********");
  if (w.ok())
    ctx.console.write("\a");
  else
    show_write_error(ctx, w, name);  // the old file of that name, if any, stays as it was
  ctx.console.text_at(1, 30, 15, SJ("入力信号をｾｯﾄして F8 でｼﾐｭﾚ-ｼｮﾝして下さい "));
  pause_key(ctx.keyboard);
  ctx.console.text_at(1, 30, 15, std::string(41, ' '));
  return !w.ok();
}

void load_previous_block(ScreenContext& ctx, const std::string& listing_name, int& block_number) {
  block_number = block_number - 1 < 0 ? 0 : block_number - 1;
  ctx.core.stimulus_file_name = block_file_name(listing_name, block_number);
  ctx.core.stimulus_path = ctx.core.stimulus_file_name;  // a name of the command line's spelling
  ctx.console.text_at(65, 30, 15, "load       ");
  read_stimulus_file(ctx.core, ctx.design);  // a missing file or one that is no regular file: its message
  if (ctx.core.file_sim_failed == 0) ctx.core.inputs.add(ctx.core.stimulus_path, InputKind::kBlock);
  ctx.console.text_at(65, 30, 0, "***********");
}

}  // namespace velna
