#!/usr/bin/env python3
"""Every link of the project's Markdown files reaches a file that exists and,
where it names one, a heading of that file (by the anchors GitHub makes).

    links_test.py SOURCE_DIR
"""
import os
import re
import sys

FILES = ["README.md", "HACKING.md", "ARCHITECTURE.md", "BENCHMARKS.md", "docs/manual.md"]


def prose(text):
    """The text without code blocks and code spans, where links are no links."""
    text = re.sub(r"(?m)^(?:    .*\n?)+", "", text)
    return re.sub(r"(`+).+?\1", "", text)


def anchors(text):
    seen, result = {}, set()
    for heading in re.findall(r"(?m)^#+ (.*)$", text):
        slug = re.sub(r"[^\w\- ]", "", heading.replace("`", "").lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        result.add(slug if n == 0 else f"{slug}-{n}")
    return result


def main():
    root = sys.argv[1]
    problems = []
    for name in FILES:
        path = os.path.join(root, name)
        text = open(path, encoding="utf-8").read()
        for target in re.findall(r"!?\[[^\]]*\]\(([^)\s]+)\)", prose(text)):
            if re.match(r"[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                problems.append(f"{name}: {target}: no file {os.path.relpath(linked, root)}")
                continue
            if anchor and anchor not in anchors(open(linked, encoding="utf-8").read()):
                problems.append(f"{name}: {target}: no heading #{anchor}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
