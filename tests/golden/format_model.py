#!/usr/bin/env python3
"""Writes the expected files of the golden compile cases.

The expected bytes are built here from the documented file formats (record layouts of the
documentation file, the fuse pattern file, the equation listing and the pin file, and the
console lines of the compile driver), independently of the program: each case states its
signals, its outputs in their final (sorted) order and its product terms by hand, and this
script lays them out. Run it from this folder to rewrite every case's expected/ folder.
"""
import os

JP = 'cp932'


def crlf(text):
    return text.replace('\n', '\r\n')


def capacity_lines(sgin=100, sguo=100, sgso=100, kb=40):
    return (f"SGIN        {sgin:4d} 個\nSGUO        {sguo:4d} 個\nSGSO        {sgso:4d} 個\n"
            f"SGOUT       {sguo + sgso:4d} 個\nSGALL       {sgin + sguo + sgso:4d} 個\n"
            f"BITMAPRANGE {kb * 8192} bit\n")


class Design:
    """Final tables: inputs, registered and combinational outputs (sorted order), and for each
    output (kind, [terms]) where a term is a list of (column, inverted)."""

    def __init__(self, inputs, souts, uouts, outputs):
        self.inputs, self.souts, self.uouts, self.outputs = inputs, souts, uouts, outputs
        self.names = inputs + souts + uouts
        self.w = len(self.names)

    def out_name(self, o):
        return (self.souts + self.uouts)[o]

    def cells(self, term):
        c = [0] * self.w
        for col, inv in term:
            c[col] |= 2 if inv else 1
        return ''.join('x10d'[v] for v in c)

    def fuse_bits_used(self):
        total = sum(len(t) for _, t in self.outputs)
        return total * 2 * self.w - 1 if total else 0

    def fz(self):
        s = "fuse_pattern\n\n"
        for label, names in (("input (", self.inputs), ("latch (", self.souts), ("out   (", self.uouts)):
            if names:
                s += label + ",".join(names) + ")\n\n"
        for kind, terms in self.outputs:
            s += "*@#$"[kind]
            for k, t in enumerate(terms):
                s += ("+" if k else "") + "[" + self.cells(t) + "] ;\n"
        return s + "end\n\n"

    def fuse_section(self):
        n_in, n_so, n_uo = len(self.inputs), len(self.souts), len(self.uouts)
        s = "\n\n"
        s += f"入力数       = {n_in:3d}\n同期出力数   = {n_so:3d}\n"
        s += f"非同期出力数 = {n_uo:3d}\n要素数       = {n_in + n_so + n_uo:3d}\n"
        s += f"\n$[A] {2 * self.w:<3d} \n\n"
        for o, (kind, terms) in enumerate(self.outputs):
            s += f"<{self.out_name(o)}>\n"
            for r in range(35):
                row = ''.join(n[r] if len(n) > r and n[r] > '/' else '.' for n in self.names)
                s += "           " + row + "\n"
                if set(row) <= {'.'}:
                    break
            for i, t in enumerate(terms):
                mark = "*@#$"[kind] if i == 0 else "+"
                s += f" {mark} {o:<3d} {i:<3d} " + self.cells(t) + "\n"
            s += f"\n$[B] {len(terms):<3d} [C] {len(terms) * 2 * self.w:<3d} \n\n"
        return s

    def listing(self):
        s = ("module    simulation\n\ntitle     'simulation'\n\ndevsim   device   'SIMULATION' ;\n\n"
             "\" Constants:\n\nH    =   1  ;\nL    =   0  ;\nx    =  .X. ;\nc    =  .C. ;\n\n")
        s += "\" input  pin names\n"
        for n in self.inputs:
            s += f"{n.replace('!', ''):<35s} pin ? ;\n"
        s += "\" output pin names\n"
        for n in self.souts + self.uouts:
            s += f"{n.replace('!', ''):<35s} pin ? ;\n"
        s += "\nequations\n\n\n"
        for o, (kind, terms) in enumerate(self.outputs):
            name = self.out_name(o)
            reg = kind in (1, 2)
            head = {1: f"{name}  := ", 2: f"!{name} := ", 0: f"{name}  = ", 3: f"!{name} = "}[kind]
            s += head
            for k, t in enumerate(terms):
                if k:
                    s += "\n" + " " * (len(name) + (3 if reg else 2)) + "# "
                first = True
                bits = {}
                for col, inv in t:
                    bits.setdefault(col, set()).add(inv)
                for col in range(self.w):
                    for inv in (False, True):
                        if inv in bits.get(col, ()):
                            s += ("" if first else "& ") + ("!" if inv else "") + self.names[col] + " "
                            first = False
            s += ";\n\n"
        return s + "\nend\n\n"

    def pin(self):
        s = ""
        for names, label in ((self.inputs, "入力数"), (self.souts, "ラッチ出力数"), (self.uouts, "出力数")):
            for i, n in enumerate(names):
                if i % 4 == 0:
                    s += "\n"
                s += f"[{i:<3d}]{n:<35s}"
            s += f"\n{label} {len(names)}\n"
        return s


def compile_console(files, args, design, nest=None, analysis_extra="", source_count=None,
                    resfile=None):
    """One complete compile's console lines after the capacity block."""
    s = ""
    for i, a in enumerate(args):
        if not a.startswith('-'):
            s += f"file name {i} {a}\n"
    s += "● 論理式 読み込み中 ●\n"
    if resfile:
        s += f"◎ resfile {resfile} ◎\n" + "".join(f"[{i:<2d}]{f}\n" for i, f in enumerate(files))
    s += f"◎ read {len(args) if source_count is None else source_count} file ◎\n"
    for k in range(4):
        for l, f in enumerate(files):
            s += f"pass {k} [{l:<2d}]{f:<35s}\n"
            if k == 1 and isinstance(analysis_extra, dict):
                s += analysis_extra.get(f, "")
    s += "● 論理式 解析中     ●\n"
    for k in range(4):
        for l, f in enumerate(files):
            s += f"pass {k} [{l:<2d}]{f:<35s}\n"
    levels = nest if nest is not None else [0] * len(design.uouts)
    s += "output nesting level." + "".join(f"{v}>" for v in levels)
    top = max(levels, default=0)
    s += f"\nnest level.{top}\n"
    s += "\n"
    if top:
        order = " ".join(str(v) for v in range(top, -1, -1))
        s += f"output sorting no.1 - level. {order}\noutput sorting no.2 - level. {order}\n"
    s += "● ﾋｭ-ｽﾞﾊﾟﾀ-ﾝ変換中  ●\n"
    return s


def summary(base, design):
    return (f"ﾋｭ-ｽﾞﾊﾟﾀ-ﾝﾌｧｲﾙ {base}.fz [{design.fuse_bits_used()}]\n論理式ﾌｧｲﾙ     {base}.ls\n"
            f"ﾋﾟﾝﾌｧｲﾙ        {base}.pin\n資料ﾌｧｲﾙ       {base}.txt\n")


def write_case(name, inputs, args, console, files, bad=False):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    os.makedirs(os.path.join(root, "in"), exist_ok=True)
    os.makedirs(os.path.join(root, "expected"), exist_ok=True)
    for fname, text in inputs.items():
        with open(os.path.join(root, "in", fname), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    with open(os.path.join(root, "args"), "w") as f:
        f.write("\n".join(args) + "\n")
    with open(os.path.join(root, "expected", "console"), "w", encoding="utf-8", newline="\n") as f:
        f.write(console)
    for fname, text in files.items():
        with open(os.path.join(root, "expected", fname), "wb") as f:
            f.write(crlf(text).encode(JP))


def full(base, design, doc_records, console_before, **kw):
    files = {f"{base}.fz": design.fz(), f"{base}.ls": design.listing(), f"{base}.pin": design.pin(),
             f"{base}.txt": doc_records + design.fuse_section()}
    return files, console_before + summary(base, design)


# ---- cases ------------------------------------------------------------------------------------

def case_worked_q():
    src = "a pin 1 ;\nb pin 2 ;\nc pin 3 ;\nq pin 14 ;\nequations\nq := a & b # !c ;\nend\n"
    d = Design(["a", "b", "c"], ["q"], [], [(1, [[(0, False), (1, False)], [(2, True)]])])
    doc = "\n@q\n    0   0  0 a&b\n    8   1  1 #!c ;\n"
    files, con = full("q", d, doc, capacity_lines() + compile_console(["q.abl"], ["q.abl"], d))
    write_case("worked_q", {"q.abl": src}, ["q.abl"], con, files)


def case_fuse_pattern():
    src = ("\" inputs first, then the register and the output\na pin\nb pin\nq pin\ny pin\n"
           "equations\nq := a & b ;\ny = !a # q ;\nend\n")
    d = Design(["a", "b"], ["q"], ["y"],
               [(1, [[(0, False), (1, False)]]), (0, [[(0, True)], [(2, False)]])])
    doc = "\n@q\n    0   0  0 a&b ;\n\n*y\n    8   1  0 !a\n   16   2  1 #q ;\n"
    files, con = full("fp", d, doc, capacity_lines() + compile_console(["fp.abl"], ["fp.abl"], d))
    write_case("fuse_pattern", {"fp.abl": src}, ["fp.abl"], con, files)


def case_macro_bang():
    lib = ("{ one bang on the definition }\ninv(!a, y) [ y = a ; ]\n"
           "{ an inverted register }\nndff(d, q) [ !q := d ; ]\nend\n")
    src = ("s pin\nt pin\nu pin\nr pin\nequations\ninv(s, t) ;\ninv(!s, u) ;\n"
           "ndff(!s, r) ;\nend\n")
    # Signals: s | r | t u. Outputs: r (registered, inverted), t = !s, u = s.
    d = Design(["s"], ["r"], ["t", "u"],
               [(2, [[(0, True)]]), (0, [[(0, True)]]), (0, [[(0, False)]])])
    pass1 = ("\n☆macro name no.0 - inv\n▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   ) s t\n▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ) !a y\n*y\n"
             "\n☆macro name no.1 - inv\n▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   ) !s u\n▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ) !a y\n*y\n"
             "\n☆macro name no.2 - ndff\n▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   ) !s r\n▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ) d q\n@q\n")
    doc = ("\nmac #!r\n    0   0  0 !s ;\n"
           "\nmac *t\n    8   1  0 !s ;\n"
           "\nmac *u\n   16   2  0 s ;\n")
    con = capacity_lines() + compile_console(["m.abl"], ["m.abl"], d, analysis_extra={"m.abl": pass1})
    files, con = full("m", d, doc, con)
    write_case("macro_bang", {"m.abl": src, "std.lib": lib}, ["m.abl"], con, files)


def case_chain_sort():
    src = "a pin\nb pin\ny1 pin\ny2 pin\ny3 pin\nequations\ny1 = y2 & b ;\ny2 = y3 ;\ny3 = a # b ;\nend\n"
    # After the sort: y3 (level 2), y2 (level 1), y1 (level 0); columns a b y3 y2 y1.
    d = Design(["a", "b"], [], ["y3", "y2", "y1"],
               [(0, [[(0, False)], [(1, False)]]), (0, [[(2, False)]]),
                (0, [[(1, False), (3, False)]])])
    doc = ("\n*y1\n    0   0  0 y2&b ;\n"
           "\n*y2\n   10   1  0 y3 ;\n"
           "\n*y3\n   20   2  0 a\n   30   3  1 #b ;\n")
    con = capacity_lines() + compile_console(["c.abl"], ["c.abl"], d, nest=[0, 1, 2])
    files, con = full("c", d, doc, con)
    write_case("chain_sort", {"c.abl": src}, ["c.abl"], con, files)


def case_restart_sgin():
    ins = [f"i{k}" for k in range(100)]
    src = "".join(f"{n} pin\n" for n in ins) + "q pin\nequations\nq := i0 & i99 ;\nend\n"
    d = Design(ins, ["q"], [], [(1, [[(0, False), (99, False)]])])
    doc = "\n@q\n    0   0  0 i0&i99 ;\n"
    first = compile_console(["w.abl"], ["w.abl"], d).split("output nesting level.")[0]
    con = (capacity_lines() + first + capacity_lines(sgin=200)
           + compile_console(["w.abl"], ["w.abl"], d))
    files, con = full("w", d, doc, con)
    write_case("restart_sgin", {"w.abl": src}, ["w.abl"], con, files)


def case_fuse_overflow():
    ins = [f"x{k}" for k in range(90)]
    outs = [f"o{j}" for j in range(10)]
    src = "".join(f"{n} pin\n" for n in ins + outs) + "equations\n"
    terms = []
    for j in range(10):
        lits = [(j * 170 + t) % 90 for t in range(170)]
        src += f"{outs[j]} = " + " # ".join(ins[s] for s in lits) + " ;\n"
        terms.append((0, [[(s, False)] for s in lits]))
    src += "end\n"
    d = Design(ins, [], outs, terms)
    first = compile_console(["f.abl"], ["f.abl"], d).split("output nesting level.")[0]
    con = (capacity_lines() + first + "\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n@@ 40 @@\n"
           + capacity_lines(kb=80) + compile_console(["f.abl"], ["f.abl"], d)
           + summary("f", d))
    write_case("fuse_overflow", {"f.abl": src}, ["f.abl"], con, {"f.pin": d.pin()})


def case_no_pin_bad():
    src = "a pin\nequations\ny = a ;\nend\n"
    s = capacity_lines() + "file name 0 n.abl\n● 論理式 読み込み中 ●\n◎ read 1 file ◎\n"
    for k in range(4):
        s += f"pass {k} [0 ]{'n.abl':<35s}\n"
    s += "\n\n<error> y はピン定義がありません\n\n\nPUSH any key\n"
    write_case("no_pin_bad", {"n.abl": src}, ["n.abl"], s, {})


def case_duplicate_latch_bad():
    src = "a pin\nq pin\nequations\nq := a ;\nq = !a ;\nend\n"
    s = capacity_lines() + "file name 0 dup.abl\n● 論理式 読み込み中 ●\n◎ read 1 file ◎\n"
    for k in range(4):
        s += f"pass {k} [0 ]{'dup.abl':<35s}\n"
    s += "\n<error> q ラッチ信号名と出力信号名が重複しています\n\nPUSH any key\n"
    write_case("duplicate_latch_bad", {"dup.abl": src}, ["dup.abl"], s, {})


def case_nest_example():
    src = "a pin\ny1 pin\ny2 pin\ny3 pin\nequations\ny1 = a ;\ny2 = y1 ;\ny3 = y2 ;\nend\n"
    d = Design(["a"], [], ["y1", "y2", "y3"],
               [(0, [[(0, False)]]), (0, [[(1, False)]]), (0, [[(2, False)]])])
    doc = "\n*y1\n    0   0  0 a ;\n\n*y2\n    8   1  0 y1 ;\n\n*y3\n   16   2  0 y2 ;\n"
    con = capacity_lines() + compile_console(["n.abl"], ["n.abl"], d, nest=[2, 1, 0])
    files, con = full("n", d, doc, con)
    write_case("nest_example", {"n.abl": src}, ["n.abl"], con, files)


def case_sort_example():
    src = "a pin\ny1 pin\ny2 pin\nequations\ny1 = y2 ;\ny2 = a ;\nend\n"
    # After the sort y2 is combinational output 0 (column 1) and y1 output 1.
    d = Design(["a"], [], ["y2", "y1"], [(0, [[(0, False)]]), (0, [[(1, False)]])])
    doc = "\n*y1\n    0   0  0 y2 ;\n\n*y2\n    6   1  0 a ;\n"
    con = capacity_lines() + compile_console(["s.abl"], ["s.abl"], d, nest=[0, 1])
    files, con = full("s", d, doc, con)
    write_case("sort_example", {"s.abl": src}, ["s.abl"], con, files)


def case_inverted_listing():
    src = "a pin\nb pin\ny pin\nw pin\nequations\n!y = a ;\nw = a & !a # b ;\nend\n"
    d = Design(["a", "b"], [], ["y", "w"],
               [(3, [[(0, False)]]), (0, [[(0, False), (0, True)], [(1, False)]])])
    doc = "\n$!y\n    0   0  0 a ;\n\n*w\n    8   1  0 a&!a\n   16   2  1 #b ;\n"
    con = capacity_lines() + compile_console(["v.abl"], ["v.abl"], d)
    files, con = full("v", d, doc, con)
    write_case("inverted_listing", {"v.abl": src}, ["v.abl"], con, files)


def case_response_two_files():
    lib = "and2(i1, i2, o) [ o = i1 & i2 ; ]\nend\n"
    a = "a pin\nb pin\nq pin\nequations\nq := a & b ;\nend\n"
    b = "y pin\nequations\n\" a call in the second file\nand2(a, q, y) ;\nend\n"
    d = Design(["a", "b"], ["q"], ["y"], [(1, [[(0, False), (1, False)]]),
                                          (0, [[(0, False), (2, False)]])])
    doc = "\n@q\n    0   0  0 a&b ;\n\nmac *y\n    8   1  0 a&q ;\n"
    pass1 = {"b.abl": "\n☆macro name no.0 - and2\n▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   ) a q y\n"
                      "▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ) i1 i2 o\n*o\n"}
    con = capacity_lines() + compile_console(["a.abl", "b.abl"], ["@proj.res"], d,
                                             analysis_extra=pass1, source_count=2,
                                             resfile="proj.res")
    files, con = full("proj", d, doc, con)
    write_case("response_two_files", {"proj.res": "a.abl\nb.abl\n", "a.abl": a, "b.abl": b,
                                      "std.lib": lib}, ["@proj.res"], con, files)


if __name__ == "__main__":
    case_response_two_files()
    case_nest_example()
    case_sort_example()
    case_inverted_listing()
    case_worked_q()
    case_fuse_pattern()
    case_macro_bang()
    case_chain_sort()
    case_restart_sgin()
    case_fuse_overflow()
    case_no_pin_bad()
    case_duplicate_latch_bad()
