#!/usr/bin/env python3
"""Instructions per model step of a cell kernel, counted from its generated code.

step-instructions.py OBJDUMP OBJECT: disassembles every function of the kernel's object whose name
holds "runCell<" (one per variant: ramped or fixed weights, gates computed or one half; <Ramped,
HalfGates>) and the kernel's entry (cellkernel::run..., into which the compiler may inline a
variant), and prints
each one's outermost loops (a backward branch and the instructions from its target to it) with
their numbers of instructions, largest first. Each
per-sample loop is one model step; the instructions of the step are the loop's body, all of it
(a branch skipped at run time still counts), so the figure is the code's size per step, not a
count of executed instructions.
"""
import re
import subprocess
import sys


def disassemble(objdump, obj):
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", obj], check=True,
                          capture_output=True, text=True).stdout
    functions, current = {}, None
    for line in text.splitlines():
        header = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if header:
            name = header.group(2)
            current = name if "runCell<" in name or name.startswith("cellkernel::run") else None
            if current:
                functions[current] = []
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if current and m:
            functions[current].append((int(m.group(1), 16), m.group(2), m.group(3)))
    if not functions:
        sys.exit(f"step-instructions.py: no runCell< in {obj}")
    return functions


def loops(instructions):
    address = [a for a, _, _ in instructions]
    found = []
    for i, (at, op, args) in enumerate(instructions):
        if not (op.startswith("b") or op.startswith("j") or op in ("cbz", "cbnz", "tbz", "tbnz")):
            continue
        target = re.search(r"\b([0-9a-f]+) <", args)
        if not target:
            continue
        target = int(target.group(1), 16)
        if target < at and target >= address[0]:
            first = address.index(target) if target in address else next(
                k for k, a in enumerate(address) if a >= target)
            found.append((first, i))
    outer = [l for l in found if not any(o != l and o[0] <= l[0] and l[1] <= o[1] for o in found)]
    return sorted((end - start + 1 for start, end in outer), reverse=True)


def main():
    objdump, obj = sys.argv[1:3]
    for name, instructions in sorted(disassemble(objdump, obj).items()):
        variant = re.search(r"runCell<([^>]*)>", name)
        label = f"runCell<{variant.group(1)}>" if variant else name.split("(")[0] + " (variants inlined into it)"
        sizes = ", ".join(str(s) for s in loops(instructions))
        if sizes:
            print(f"{obj.split('/')[-1].split('.')[0]} {label}: {sizes}")


if __name__ == "__main__":
    main()
