// The wave screen's numbered block files: F11 saves the current block as a test-vector section
// of every declared signal and goes on to the next block number, F12 goes back one number and
// reloads that block's inputs.
#pragma once
#include <string>

#include "compiler/text/text.h"
#include "screens/setup/screen_state.h"

namespace velna {

// The listing's name up to and including the first "." of its last path component, then the
// block number in decimal: cpu.ls and 3 give cpu.3. Never cut, whatever its length.
std::string block_file_name(const std::string& listing_name, int block_number);

// F11: writes the block under the current number's name, advances the number, asks the user to
// set the next inputs. True when the picture was cleared by an error message.
bool save_block_and_advance(ScreenContext& ctx, const std::string& listing_name, int& block_number);
// F12: the number goes back by one (not below 0) and that file's inputs are read into the
// history; nothing is simulated.
void load_previous_block(ScreenContext& ctx, const std::string& listing_name, int& block_number);

// A failed write on a cleared screen: "write open error !!" (the file could not be created, or
// is refused) or "write error !!" (it could not be written whole), the name and why, a key, and
// the screen cleared again.
void show_write_error(ScreenContext& ctx, const FileWrite& failure, const std::string& name);

}  // namespace velna
