#!/usr/bin/env python3
"""Reads the program's reports back with real parsers and checks them
record for record against the ventar.dat they were made from.

    report_check.py VENTAR_DAT [--csv FILE] [--json FILE] [--html FILE]

Prints what does not match and exits 1; exits 0 when all matches.
"""
import argparse
import csv
import json
import struct
import sys

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def strip_codes(text):
    """A backquote goes together with the character after it."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "`":
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


# What the PC shows for the control codes 0x00..0x1F and 0x7F.
GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
          "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192"
          "\u2190\u221f\u2194\u25b2\u25bc")


def shown(text):
    return "".join(GLYPHS[ord(c)] if ord(c) < 0x20 else "\u2302" if c == "\x7f" else c
                   for c in text)


def expected_rows(path):
    data = open(path, "rb").read()
    assert len(data) % 62 == 0, "the fixture is not whole records"
    records = []
    for at in range(0, len(data), 62):
        length = min(data[at], 59)
        name = data[at + 1:at + 1 + length].decode("cp437")
        (uses,) = struct.unpack("<h", data[at + 60:at + 62])
        records.append((name, uses))
    # Most uses first; sorted() is stable, so equal counts keep file order.
    return sorted(records, key=lambda r: -r[1])


def check_shares(rows, percents):
    total = sum(max(uses, 0) for _, uses in rows)
    for (name, uses), percent in zip(rows, percents):
        exact = 100.0 * max(uses, 0) / total if total else 0.0
        check(abs(percent - exact) < 0.1 + 1e-9, "share of %r: %s, exactly %s" % (name, percent, exact))
    tenths = round(sum(percents) * 10)
    check(tenths == (1000 if total else 0), "shares add up to %s" % (tenths / 10))
    return total


def check_json(path, rows):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)  # strict: a raw control character in a string fails
    check(set(report) == {"total", "modules"}, "keys %s" % sorted(report))
    modules = report["modules"]
    check(len(modules) == len(rows), "%d modules for %d records" % (len(modules), len(rows)))
    for i, (module, (name, uses)) in enumerate(zip(modules, rows)):
        check(set(module) == {"rank", "name", "plain_name", "uses", "percent"},
              "keys of module %d" % (i + 1))
        check(module["rank"] == i + 1, "rank %r at %d" % (module["rank"], i + 1))
        check(module["name"] == name, "name %r, expected %r" % (module["name"], name))
        check(module["plain_name"] == strip_codes(name), "plain name %r" % module["plain_name"])
        check(module["uses"] == uses, "uses of %r: %r, expected %d" % (name, module["uses"], uses))
    total = check_shares(rows, [m["percent"] for m in modules])
    check(report["total"] == total, "total %r, expected %d" % (report["total"], total))


def check_csv(path, rows):
    with open(path, encoding="utf-8", newline="") as f:
        table = list(csv.reader(f, strict=True))
    check(table[:1] == [["rank", "name", "plain_name", "uses", "percent"]], "header %r" % table[:1])
    body = table[1:]
    check(len(body) == len(rows), "%d rows for %d records" % (len(body), len(rows)))
    for i, (row, (name, uses)) in enumerate(zip(body, rows)):
        check(row == [str(i + 1), name, strip_codes(name), str(uses), row[-1]],
              "row %r, expected %r" % (row, [i + 1, name, strip_codes(name), uses]))
    check_shares(rows, [float(row[-1]) for row in body])


def check_html(path, rows):
    import html5lib

    xhtml, svg = "{http://www.w3.org/1999/xhtml}", "{http://www.w3.org/2000/svg}"
    with open(path, "rb") as f:
        # strict: the first parse error raises.
        document = html5lib.HTMLParser(strict=True).parse(f, transport_encoding="utf-8")
    check(document.find(".//%stitle" % xhtml).text, "a title")
    for outside in ("script", "link", "img", "iframe", "object"):
        check(document.find(".//%s%s" % (xhtml, outside)) is None, "a %s element" % outside)
    bars = [r for r in document.iter(svg + "rect") if r.get("class") == "bar"]
    check(len(bars) == len(rows), "%d bars for %d records" % (len(bars), len(rows)))
    body = document.find(".//%stbody" % xhtml)
    cells = [tr.findall(xhtml + "td") for tr in body.findall(xhtml + "tr")]
    check(len(cells) == len(rows), "%d table rows for %d records" % (len(cells), len(rows)))
    for i, (tds, (name, uses)) in enumerate(zip(cells, rows)):
        text = "".join(tds[1].itertext())
        check(text == shown(strip_codes(name)), "table name %r, expected %r" % (text, name))
        check(tds[2].text == str(uses), "uses %r of %r" % (tds[2].text, name))
        # Markup from a name would have made elements other than its spans.
        check(all(e.tag == xhtml + "span" for e in tds[1]), "markup in the name %r" % name)
    for i, ((name, uses), bar) in enumerate(zip(rows, bars)):
        label = "".join(bar.find(svg + "title").itertext())
        check(label.startswith(shown(strip_codes(name)) + ": %d (" % uses), "bar title %r" % label)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("--csv")
    parser.add_argument("--json")
    parser.add_argument("--html")
    args = parser.parse_args()
    rows = expected_rows(args.data)
    if args.json:
        check_json(args.json, rows)
    if args.csv:
        check_csv(args.csv, rows)
    if args.html:
        check_html(args.html, rows)
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
