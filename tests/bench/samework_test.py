#!/usr/bin/env python3
"""The same-work floor replays every call of a trace: none is lost to the
lines strace adds of its own, and a line it cannot read stops it."""
import os
import sys
import tempfile
import unittest
from importlib.machinery import SourceFileLoader

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
samework = SourceFileLoader("samework", os.path.join(ROOT, "bench", "samework")).load_module()

START = [
    '100  execve("/case/ventar", ["ventar"], 0x7ffd /* 1 var */) = 0',
    '100  mprotect(0x4c0000, 12288, 0x1)  = 0',
]
# A bulletin's bytes hold rules of dashes and pluses, as a graph's do.
WORK = [
    '100  openat(-100, "/case/.numbers.asc.ventar-new", 0x800c1, 0644) = 4',
    '100  write(4, "  -----    ---\\r\\n|----+----+++ (", 28) = 28',
    '100  --- SIGPIPE {si_signo=SIGPIPE, si_code=SI_USER} ---',
    '100  fdatasync(4)                      = 0',
    '100  write(1, "Generating ASCII Text...\\n"..., 25) = 25',
    '100  close(4)                          = 0',
    '100  exit_group(0)                     = ?',
    '100  +++ exited with 0 +++',
]


class Trace(unittest.TestCase):
    def trace(self, lines):
        f = tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False)
        f.write("\n".join(lines) + "\n")
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_every_call_is_kept(self):
        calls = samework.calls(self.trace(START + WORK))
        self.assertEqual([(name, result) for name, _, result in calls],
                         [("openat", "4"), ("write", "28"), ("fdatasync", "0"),
                          ("write", "25"), ("close", "0")])

    def test_the_floor_writes_what_the_pass_wrote(self):
        trace = self.trace(START + WORK)
        out = trace + ".c"
        self.addCleanup(os.unlink, out)
        samework.make(trace, "/case", "/floor", out)
        program = open(out).read()
        self.assertIn('"/floor/.numbers.asc.ventar-new"', program)
        self.assertIn("syscall(SYS_write, (long)4, buffer, (long)28);", program)
        self.assertIn("syscall(SYS_write, (long)1, buffer, (long)25);", program)

    def test_a_line_not_understood_stops_it(self):
        with self.assertRaises(SystemExit) as stop:
            samework.calls(self.trace(START + ['100  write(4, "cut off']))
        self.assertIn("not understood", str(stop.exception))


if __name__ == "__main__":
    unittest.main()
