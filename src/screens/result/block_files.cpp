// Block files: a complete test-vector section of all declared signals and 400 vectors, written
// by F11 under a numbered name and read back by F12 through the stimulus reader.
#include "screens/result/block_files.h"

#include <sys/stat.h>

#include <cstdio>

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

bool special_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void show_write_error(ScreenContext& ctx) {
  ctx.screen.clear_device();
  ctx.console.clear();
  ctx.console.set_color(15);
  ctx.console.write("write open error !!\n");
  pause_key(ctx.keyboard);
  ctx.screen.clear_device();
  ctx.console.clear();
}

bool save_block_and_advance(ScreenContext& ctx, const std::string& listing_name, int& block_number) {
  const std::string name = block_file_name(listing_name, block_number);
  ++block_number;
  ctx.core.vector_file_name = name;
  bool failed = true;
  TextOut file;
  if (!special_file(name) && file.create(name)) {
    ctx.console.text_at(65, 30, 15, "save       ");
    write_block_header(ctx.core, ctx.design, file);
    write_block_lines(ctx.core, ctx.design, file);
    file.write("\nend\n");
    failed = !file.close();
    ctx.console.text_at(65, 30, 0, "***********");
    if (failed)
      std::remove(name.c_str());  // a block file cut short would read back as a wrong block
    else
      ctx.console.write("\a");
  }
  if (failed) show_write_error(ctx);
  ctx.console.text_at(1, 30, 15, SJ("入力信号をｾｯﾄして F8 でｼﾐｭﾚ-ｼｮﾝして下さい "));
  pause_key(ctx.keyboard);
  ctx.console.text_at(1, 30, 15, std::string(41, ' '));
  return failed;
}

void load_previous_block(ScreenContext& ctx, const std::string& listing_name, int& block_number) {
  block_number = block_number - 1 < 0 ? 0 : block_number - 1;
  ctx.core.stimulus_file_name = block_file_name(listing_name, block_number);
  ctx.console.text_at(65, 30, 15, "load       ");
  if (!special_file(ctx.core.stimulus_file_name)) read_stimulus_file(ctx.core, ctx.design);
  ctx.console.text_at(65, 30, 0, "***********");
}

}  // namespace velna
