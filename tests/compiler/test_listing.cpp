// The equation listing and the pin file.
#include <gtest/gtest.h>

#include "compiler/listing.h"

#include "table_fixture.h"

namespace velna::testing {
namespace {

// Line ends are plain \n here because the tests convert the whole expected text once with crlf().
const char* kHead =
    "module    simulation\n\ntitle     'simulation'\n\ndevsim   device   'SIMULATION' ;\n\n"
    "\" Constants:\n\nH    =   1  ;\nL    =   0  ;\nx    =  .X. ;\nc    =  .C. ;\n\n";

// Pads to 35 columns; the subtraction is unsigned, so a name longer than 35 characters would wrap
// it.
std::string pin(const std::string& name) { return name + std::string(35 - name.size(), ' ') + " pin ? ;\n"; }

// The files are named before create() needs the path, and the output is closed before the bytes
// are read back.
std::string listing(TableFixture& f, const std::string& stem) {
  f.name_files(stem);
  TextOut out;
  EXPECT_TRUE(out.create(f.design.ls_file_name));
  write_listing(f.core, f.design, out);
  out.close();
  return file_bytes(f.design.ls_file_name);
}

TEST(Listing, RegisteredOutputWithContinuation) {
  // q := a & b # !c ;   columns a b c q
  TableFixture f;
  // Each string is one term with a character per column: 11xx is a & b, xx0x is !c. Kind 1 selects
  // ":=".
  f.build({"a", "b", "c"}, {"q"}, {}, {{1, {"11xx", "xx0x"}}});
  EXPECT_EQ(listing(f, "ls_q"),
            crlf(std::string(kHead) + "\" input  pin names\n" + pin("a") + pin("b") + pin("c") +
                 "\" output pin names\n" + pin("q") + "\nequations\n\n" + "\n" +
                 "q  := a & b \n    # !c ;\n\n" + "\nend\n\n"));
}

TEST(Listing, HeadsAndLiterals) {
  // !y = a ; z = a & !a # q ; !r := !a ; and "!" dropped from a pin name. Columns a q r y z.
  TableFixture f;
  // Kinds 1, 2, 3 and 0 give ":=", inverted ":=", inverted "=" and plain "=". The empty list
  // checks an output without terms, and "d" puts both a and !a in one term.
  f.build({"a"}, {"q", "r"}, {"y", "z"},
          {{1, {}}, {2, {"0xxxx"}}, {3, {"1xxxx"}}, {0, {"dxxxx", "x1xxx"}}});
  write_name(f.core, kUoutNames, 0, "!y");
  const std::string text = listing(f, "ls_heads");
  EXPECT_NE(text.find(crlf(pin("y"))), std::string::npos);
  // A continuation "#" lines up under the "=", so it takes three blanks here but four after ":=".
  EXPECT_NE(text.find(crlf("\nequations\n\n\nq  := ;\n\n!r := !a ;\n\n!y = a ;\n\nz  = a & !a \n   # q ;\n\n\nend\n\n")),
            std::string::npos);
}

TEST(PinFile, EntriesFourToALine) {
  TableFixture f;
  f.build({"a", "b", "c", "d", "e"}, {"q"}, {}, {{1, {"1xxxxx"}}});
  f.name_files("pin5");
  TextOut out;
  ASSERT_TRUE(out.create(f.design.pin_file_name));
  write_pin_file(f.core, f.design, out);
  out.close();
  // The two blanks before "]" are fixed, so this helper suits single-digit indexes only.
  auto entry = [](int i, const std::string& n) {
    return "[" + std::to_string(i) + "  ]" + n + std::string(35 - n.size(), ' ');
  };
  // The fifth input starts a new line, numbering restarts at 0 for the registered group, and an
  // empty group prints just its count.
  EXPECT_EQ(file_bytes(f.design.pin_file_name),
            crlf("\n" + entry(0, "a") + entry(1, "b") + entry(2, "c") + entry(3, "d") + "\n" + entry(4, "e") +
                 SJ("\n入力数 5\n") + "\n" + entry(0, "q") + SJ("\nラッチ出力数 1\n") + SJ("\n出力数 0\n")));
}

}  // namespace
}  // namespace velna::testing
