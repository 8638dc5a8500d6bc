#!/usr/bin/env python3
"""Reads the program's reports back with real parsers and checks them
record for record against the ventar.dat and ventar.his they were made
from.

    report_check.py VENTAR_DAT [--history VENTAR_HIS --now "YYYY-MM-DD HH:MM:SS"]
                    [--sort uses|recent] [--csv FILE] [--json FILE] [--html FILE]

The history's lines must be no nearer to the edges of the 7 and 30 days
before NOW than the report's own moment is from NOW.

Prints what does not match and exits 1; exits 0 when all matches.
"""
import argparse
import csv
import datetime
import json
import re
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


LINE = re.compile(rb"(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\t([^\x00-\x1f]+)\r\Z")
DAY = 24 * 60 * 60


def summarise(path, now):
    """Per name (bytes): [last use, uses in 7 days, in 30 days]; since; damaged."""
    lines = open(path, "rb").read().split(b"\n")
    damaged = 1 if lines.pop() else 0  # what follows the last LF: a line cut short
    names, since = {}, None
    for line in lines:
        match, when = LINE.match(line), None
        if match:
            try:
                when = datetime.datetime(*(int(g) for g in match.groups()[:6]))
            except ValueError:
                pass
        if when is None:
            damaged += 1
            continue
        since = since or when
        entry = names.setdefault(match.group(7), [None, 0, 0])
        entry[0] = when
        age = (now - when).total_seconds()  # civil seconds, as the program counts
        entry[1] += 0 <= age < 7 * DAY
        entry[2] += 0 <= age < 30 * DAY
    return names, since, damaged


def text_of(when):
    return when.strftime("%Y-%m-%d %H:%M:%S") if when else None


def expected_rows(path, history, sort):
    """(name, uses, last_used, uses_7d, uses_30d) in report order."""
    data = open(path, "rb").read()
    assert len(data) % 62 == 0, "the fixture is not whole records"
    records = []
    for at in range(0, len(data), 62):
        length = min(data[at], 59)
        raw = data[at + 1:at + 1 + length]
        (uses,) = struct.unpack("<h", data[at + 60:at + 62])
        last, week, month = history.get(raw, [None, 0, 0])
        # No more uses in a window than the count holds.
        week, month = min(week, max(uses, 0)), min(month, max(uses, 0))
        records.append((raw.decode("cp437"), uses, text_of(last), week, month))
    # Most uses first; sorted() is stable, so equal counts keep file order.
    rows = sorted(records, key=lambda r: -r[1])
    # By recent uses: the most of 30 days first, equal ones as by uses.
    return sorted(rows, key=lambda r: -r[4]) if sort == "recent" else rows


def check_shares(rows, percents):
    total = sum(max(row[1], 0) for row in rows)
    for (name, uses, *_), percent in zip(rows, percents):
        exact = 100.0 * max(uses, 0) / total if total else 0.0
        check(abs(percent - exact) < 0.1 + 1e-9, "share of %r: %s, exactly %s" % (name, percent, exact))
    tenths = round(sum(percents) * 10)
    check(tenths == (1000 if total else 0), "shares add up to %s" % (tenths / 10))
    return total


def check_json(path, rows, since, damaged):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)  # strict: a raw control character in a string fails
    check(list(report) == ["total", "history_since", "history_damaged_lines", "made", "title",
                           "range", "modules"],
          "keys %s" % list(report))
    check(report["history_since"] == text_of(since), "history_since %r" % report["history_since"])
    check(report["history_damaged_lines"] == damaged,
          "history_damaged_lines %r, expected %d" % (report["history_damaged_lines"], damaged))
    modules = report["modules"]
    check(len(modules) == len(rows), "%d modules for %d records" % (len(modules), len(rows)))
    for i, (module, (name, uses, last, week, month)) in enumerate(zip(modules, rows)):
        check(list(module) == ["rank", "name", "plain_name", "uses", "percent", "last_used",
                               "uses_7d", "uses_30d", "full", "uses_in_range"],
              "keys of module %d" % (i + 1))
        check(module["full"] == (uses == 32767), "full of %r" % name)
        check(module["rank"] == i + 1, "rank %r at %d" % (module["rank"], i + 1))
        check(module["name"] == name, "name %r, expected %r" % (module["name"], name))
        check(module["plain_name"] == strip_codes(name), "plain name %r" % module["plain_name"])
        check(module["uses"] == uses, "uses of %r: %r, expected %d" % (name, module["uses"], uses))
        got = (module["last_used"], module["uses_7d"], module["uses_30d"])
        expected = (last, week, month)
        check(got == expected, "history of %r: %r, expected %r" % (name, got, expected))
    total = check_shares(rows, [m["percent"] for m in modules])
    check(report["total"] == total, "total %r, expected %d" % (report["total"], total))


def check_csv(path, rows):
    with open(path, encoding="utf-8", newline="") as f:
        table = list(csv.reader(f, strict=True))
    check(table[:1] == [["rank", "name", "plain_name", "uses", "percent", "last_used", "uses_7d",
                         "uses_30d", "full", "made", "uses_in_range", "range_complete"]],
          "header %r" % table[:1])
    body = table[1:]
    check(len(body) == len(rows), "%d rows for %d records" % (len(body), len(rows)))
    for i, (row, (name, uses, last, week, month)) in enumerate(zip(body, rows)):
        expected = [str(i + 1), name, strip_codes(name), str(uses), row[4], last or "", str(week),
                    str(month), "true" if uses == 32767 else "false", row[9], "", ""]
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", row[9]) is not None,
              "made %r" % row[9])
        check(row == expected, "row %r, expected %r" % (row, expected))
    check_shares(rows, [float(row[4]) for row in body])


def check_html(path, rows, since, damaged):
    import html5lib

    xhtml, svg = "{http://www.w3.org/1999/xhtml}", "{http://www.w3.org/2000/svg}"
    with open(path, "rb") as f:
        # strict: the first parse error raises.
        document = html5lib.HTMLParser(strict=True).parse(f, transport_encoding="utf-8")
    check(document.find(".//%stitle" % xhtml).text, "a title")
    note = "History since %s" % text_of(since) if since else "No history yet"
    if damaged:
        note += " (%d damaged line%s skipped)" % (damaged, "" if damaged == 1 else "s")
    notes = [p.text for p in document.iter(xhtml + "p")]
    check(note + "." in notes, "no %r among %r" % (note, notes))
    for outside in ("script", "link", "img", "iframe", "object"):
        check(document.find(".//%s%s" % (xhtml, outside)) is None, "a %s element" % outside)
    bars = [r for r in document.iter(svg + "rect") if r.get("class") == "bar"]
    check(len(bars) == len(rows), "%d bars for %d records" % (len(bars), len(rows)))
    body = document.find(".//%stbody" % xhtml)
    cells = [tr.findall(xhtml + "td") for tr in body.findall(xhtml + "tr")]
    check(len(cells) == len(rows), "%d table rows for %d records" % (len(cells), len(rows)))
    for i, (tds, (name, uses, last, week, month)) in enumerate(zip(cells, rows)):
        text = "".join(tds[1].itertext())
        check(text == shown(strip_codes(name)), "table name %r, expected %r" % (text, name))
        check(tds[2].text == str(uses), "uses %r of %r" % (tds[2].text, name))
        got = [tds[k].text for k in (4, 5, 6)]
        check(got == [last, str(week), str(month)], "history %r of %r" % (got, name))
        # Markup from a name would have made elements other than its spans.
        check(all(e.tag == xhtml + "span" for e in tds[1]), "markup in the name %r" % name)
    for (name, uses, *_), bar in zip(rows, bars):
        label = "".join(bar.find(svg + "title").itertext())
        check(label.startswith(shown(strip_codes(name)) + ": %d (" % uses), "bar title %r" % label)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("--history")
    parser.add_argument("--now")
    parser.add_argument("--sort", default="uses", choices=("uses", "recent"))
    parser.add_argument("--csv")
    parser.add_argument("--json")
    parser.add_argument("--html")
    args = parser.parse_args()
    history, since, damaged = {}, None, 0
    if args.history:
        now = datetime.datetime.strptime(args.now, "%Y-%m-%d %H:%M:%S")
        history, since, damaged = summarise(args.history, now)
    rows = expected_rows(args.data, history, args.sort)
    if args.json:
        check_json(args.json, rows, since, damaged)
    if args.csv:
        check_csv(args.csv, rows)
    if args.html:
        check_html(args.html, rows, since, damaged)
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
