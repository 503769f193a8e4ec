#!/usr/bin/env python3
"""Fails when the engine's layering is broken.

Reads the layer table of docs/architecture.md (rank, layer, folders) and
checks three things:
  - every file under src/ lies in a folder of the table;
  - every #include "x/y.h" of a file under src/ names a header of a folder
    whose rank is not higher than the including file's;
  - every nxpdf_layer(...) call of src/CMakeLists.txt lists the folders of its
    row and links (BELOW) only a layer of a lower rank.
Prints each violation and exits 1; prints a one-line summary and exits 0.
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))


def read_table():
    text = open(os.path.join(root, "docs/architecture.md"), encoding="utf-8").read()
    section = text.split("## Layers", 1)[1]
    layers = {}
    folders = {}
    for line in section.splitlines():
        m = re.match(r"^\|\s*(\d+)\s*\|\s*([a-z_]+)\s*\|\s*([^|]+?)\s*\|", line)
        if not m:
            continue
        rank, name = int(m.group(1)), m.group(2)
        layers[name] = rank
        for folder in m.group(3).replace(",", " ").split():
            folders[folder.strip("`").rstrip("/")] = (rank, name)
    if not layers:
        sys.exit("check-layers: no layer table found in docs/architecture.md")
    return layers, folders


def main():
    layers, folders = read_table()
    errors = []
    src = os.path.join(root, "src")
    checked = 0
    top_edges = {}  # top-level folder of src/ -> top-level folders it includes
    for dirpath, _, files in os.walk(src):
        rel_dir = os.path.relpath(dirpath, root)
        for f in files:
            if not f.endswith((".h", ".cpp", ".inc", ".c")):
                continue
            path = os.path.join(rel_dir, f)
            owner = rel_dir
            # Generated tables sit in a sub-folder of the layer that compiles them.
            while owner not in folders and os.path.basename(owner) == "generated":
                owner = os.path.dirname(owner)
            if owner not in folders:
                errors.append(f"{path}: folder {rel_dir} has no row in docs/architecture.md")
                continue
            rank, name = folders[owner]
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                for number, line in enumerate(fh, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target == "nxpdf.h":
                        target_dir, target_rank = "include", layers.get("core", 0)
                    elif os.path.exists(os.path.join(src, target)):
                        target_dir = os.path.dirname(os.path.join("src", target))
                        while target_dir not in folders and os.path.basename(target_dir) == "generated":
                            target_dir = os.path.dirname(target_dir)
                        if target_dir not in folders:
                            errors.append(f"{path}:{number}: includes {target} from {target_dir}, which has no row")
                            continue
                        target_rank = folders[target_dir][0]
                    else:
                        continue  # a header next to the file or a generated one
                    checked += 1
                    top_from = path.split("/")[1] if path.count("/") > 1 else "src"
                    top_to = target_dir.split("/")[1] if target_dir.count("/") >= 1 and target_dir != "include" else "core"
                    if top_from != top_to:
                        top_edges.setdefault(top_from, set()).add(top_to)
                    if target_rank > rank:
                        errors.append(f"{path}:{number}: {name} (rank {rank}) includes {target} "
                                      f"from {target_dir} (rank {target_rank}): an upward include")
    # Program code outside src/ links the public library only; the PDF tools
    # (app/tools and its painter) alone link engine layers, the static ones
    # up to pdf_interpreter.
    tools_limit = layers.get("pdf_interpreter", 0)
    engine_tops = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    app = os.path.join(root, "app")
    for dirpath, _, files in os.walk(app) if os.path.isdir(app) else ():
        rel_dir = os.path.relpath(dirpath, root)
        in_tools = rel_dir == "app/tools" or rel_dir.startswith("app/tools/")
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(rel_dir, f)
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                for number, line in enumerate(fh, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m or m.group(1).split("/")[0] not in engine_tops:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(src, target)):
                        continue
                    target_dir = os.path.dirname(os.path.join("src", target))
                    target_rank = folders.get(target_dir, (99, ""))[0]
                    checked += 1
                    if not in_tools:
                        errors.append(f"{path}:{number}: includes engine header {target}; only app/tools may")
                    elif target_rank > tools_limit:
                        errors.append(f"{path}:{number}: includes {target} (rank {target_rank}), above "
                                      f"pdf_interpreter, the highest layer the PDF tools may use")
    cmake = open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8").read()
    calls = re.findall(r"nxpdf_layer\(\s*([a-z_]+)([^)]*)\)", cmake)
    for name, args in calls:
        if name not in layers:
            errors.append(f"src/CMakeLists.txt: layer {name} has no row in docs/architecture.md")
            continue
        m = re.search(r"FOLDERS\s+(.*?)(?:\s+BELOW|\s+LIBS|$)", args, re.S)
        listed = {"src/" + f for f in (m.group(1).split() if m else [])}
        expected = {f for f, (_, n) in folders.items() if n == name}
        if listed != expected:
            errors.append(f"src/CMakeLists.txt: layer {name} builds {sorted(listed)}, the table says {sorted(expected)}")
        below = re.search(r"BELOW\s+([a-z_]+)", args)
        if below:
            other = below.group(1)
            if other not in layers:
                errors.append(f"src/CMakeLists.txt: layer {name} links unknown layer {other}")
            elif layers[other] >= layers[name]:
                errors.append(f"src/CMakeLists.txt: layer {name} (rank {layers[name]}) links {other} "
                              f"(rank {layers[other]}): an upward link")
    # The top-level folders must not include each other in a circle either.
    def reaches(start, goal, seen):
        for nxt in top_edges.get(start, ()):
            if nxt == goal:
                return True
            if nxt not in seen:
                seen.add(nxt)
                if reaches(nxt, goal, seen):
                    return True
        return False
    for top in sorted(top_edges):
        for other in sorted(top_edges[top]):
            if reaches(other, top, set()):
                errors.append(f"src/{top} and src/{other} include each other in a circle")
    for line in errors:
        print(line)
    if errors:
        print(f"check-layers: {len(errors)} violation(s)")
        return 1
    print(f"check-layers: {checked} includes and {len(calls)} layers agree with docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
