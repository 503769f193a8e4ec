#!/usr/bin/env python3
"""Fails when the engine's layering is broken.

Reads the layer table of docs/architecture.md (rank, layer, folders) and
checks three things:
  - every file under src/ lies in a folder of the table;
  - every #include "x/y.h" of a file under src/ names a header of a folder
    whose rank is not higher than the including file's;
  - every nxpdf_layer(...) call of src/CMakeLists.txt lists the folders of its
    row and links (BELOW) only a layer of a lower rank;
  - every include of an engine header from tests/, tools/, bench/, app/ and
    setup/ keeps to the row of the programs-and-tests table that holds the
    file: up to the layer it names, "public" for include/nxpdf.h alone, or
    "mirror" for a test folder, which may include up to the rank of the
    src/ folder it mirrors, tests/support and test folders of no higher rank.
Prints each violation and exits 1; prints a one-line summary and exits 0.

    scripts/check-layers.py [root]
    scripts/check-layers.py --planted [root]

--planted checks the checker: in a copy of the tree it plants, one at a
time, an include that breaks each kind of rule (and a few that keep them)
and fails unless every broken rule is reported and no kept one is.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

args = [a for a in sys.argv[1:] if a != "--planted"]
planted_mode = "--planted" in sys.argv[1:]
root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
SOURCE_ENDINGS = (".h", ".cpp", ".inc", ".c")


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


def read_program_table(layers):
    """Folder or file outside src/ -> the highest rank it may include ("public": 0, "mirror": None)."""
    text = open(os.path.join(root, "docs/architecture.md"), encoding="utf-8").read()
    if "## Programs and tests" not in text:
        sys.exit("check-layers: no programs-and-tests table found in docs/architecture.md")
    section = text.split("## Programs and tests", 1)[1].split("\n## ", 1)[0]
    rules = {}
    for line in section.splitlines():
        m = re.match(r"^\|\s*`?([a-z_./-]+?)`?\s*\|\s*`?([a-z_]+)`?\s*\|", line)
        if not m or m.group(1) == "folder":
            continue
        path, limit = m.group(1).rstrip("/"), m.group(2)
        if limit == "public":
            rules[path] = (0, limit)
        elif limit == "mirror":
            rules[path] = (None, limit)
        elif limit in layers:
            rules[path] = (layers[limit], limit)
        else:
            sys.exit(f"check-layers: programs-and-tests row {path} names unknown layer {limit}")
    return rules


def rule_for(path, rules):
    """The row of the longest folder or file of the table that holds path."""
    best = None
    for key in rules:
        if path == key or path.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def folder_rank(folder, folders):
    while folder not in folders and os.path.basename(folder) == "generated":
        folder = os.path.dirname(folder)
    return folders.get(folder, (None, None))[0]


def check_programs(layers, folders, errors):
    """Includes of engine headers from the folders outside src/."""
    rules = read_program_table(layers)
    checked = 0
    for top in ("tests", "tools", "bench", "app", "setup"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            rel_dir = os.path.relpath(dirpath, root)
            for f in sorted(files):
                if not f.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(rel_dir, f)
                key = rule_for(path, rules)
                if key is None:
                    errors.append(f"{path}: no row of the programs-and-tests table holds it")
                    continue
                limit, limit_name = rules[key]
                if limit is None:  # a test folder: its mirror's rank
                    limit = folder_rank("src" + rel_dir[len("tests"):], folders)
                    if limit is None:
                        errors.append(f"{path}: test folder {rel_dir} mirrors no folder of src/")
                        continue
                    limit_name = f"the rank of src{rel_dir[len('tests'):]}"
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                    for number, line in enumerate(fh, 1):
                        m = re.match(r'\s*#\s*include\s+["<]([^">]+)[">]', line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target == "nxpdf.h" or os.path.exists(os.path.join(dirpath, target)):
                            continue  # the public header, or one next to the file
                        if top == "tests" and os.path.exists(os.path.join(root, "tests", target)):
                            if target.startswith("support/"):
                                continue
                            # Another test folder's fixture: no higher than the file may reach.
                            target_rank = folder_rank("src/" + os.path.dirname(target), folders)
                            where = "tests/" + os.path.dirname(target)
                        elif os.path.exists(os.path.join(root, "src", target)):
                            target_rank = folder_rank(os.path.dirname("src/" + target), folders)
                            where = os.path.dirname("src/" + target)
                        else:
                            continue  # a system or generated header
                        checked += 1
                        if target_rank is None or target_rank > limit:
                            allowed = "only include/nxpdf.h" if limit == 0 else f"up to {limit_name} (rank {limit})"
                            errors.append(f"{path}:{number}: includes {target} from {where} (rank {target_rank}); "
                                          f"{key} may include {allowed}")
    return checked


def check_layout_namespace(path, text, errors):
    """Outside src/layout, namespace nxpdf::layout may only declare names.

    A higher layer that defines a record there (a nested type of a layout
    record, say) makes the layout depend on it without an include, which the
    include check cannot see.
    """
    if path.startswith("src/layout/"):
        return
    code = re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    for m in re.finditer(r"\bnamespace\s+nxpdf\s*::\s*layout\s*\{", code):
        depth, end = 1, m.end()
        while end < len(code) and depth:
            depth += {"{": 1, "}": -1}.get(code[end], 0)
            end += 1
        body = re.sub(r"\b(?:struct|class)\s+\w+\s*;", "", code[m.end():end - 1])
        if body.strip():
            number = code.count("\n", 0, m.start()) + 1
            errors.append(f"{path}:{number}: opens namespace nxpdf::layout to define more than forward declarations")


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
                check_layout_namespace(path, fh.read(), errors)
                fh.seek(0)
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
    program_includes = check_programs(layers, folders, errors)
    for line in errors:
        print(line)
    if errors:
        print(f"check-layers: {len(errors)} violation(s)")
        return 1
    print(f"check-layers: {checked} includes, {len(calls)} layers and {program_includes} includes of "
          f"tests and programs agree with docs/architecture.md")
    return 0


# Planted includes: (file to add, text, whether the check must fail).
PLANTS = [
    ("src/docx/model/planted.h", '#include "docx/write/write_docx.h"\n', True),
    ("src/docx/measure/planted.cpp", '#include "docx/planning/metrics/glyph_metrics.h"\n', True),
    ("src/docx/write/planted.cpp", '#include "docx/compile/word_plan_passes.h"\n', False),
    # Each rank of the planner includes only those below it.
    ("src/docx/planning/metrics/planted.cpp", '#include "docx/planning/font_passes/embedded_font_audit.h"\n', True),
    ("src/docx/planning/font_passes/planted.cpp", '#include "docx/planning/placement/word_plan.h"\n', True),
    ("src/docx/planning/placement/planted.h", '#include "docx/planning/natural/flow_placements.h"\n', True),
    ("src/docx/planning/natural/planted.cpp", '#include "docx/planning/flow/structure_roles.h"\n', True),
    ("src/docx/planning/flow/planted.cpp", '#include "docx/planning/feedback/word_feedback.h"\n', True),
    ("src/docx/planning/feedback/planted.cpp", '#include "docx/compile/word_plan_passes.h"\n', True),
    ("src/docx/planning/natural/planted.cpp", '#include "docx/planning/placement/word_plan.h"\n', False),
    ("src/docx/planning/feedback/planted.cpp", '#include "docx/planning/metrics/layout_feedback.h"\n', False),
    ("tests/base/planted_test.cpp", '#include "pdf/document.h"\n', True),
    ("tests/docx/model/planted_test.cpp", '#include "docx/positioned/margin_predicates.h"\n', True),
    ("tests/docx/positioned/planted_test.cpp", '#include "docx/planning/natural/cell_fixture.h"\n', True),
    ("tests/docx/write/planted_test.cpp", '#include "docx/planning/natural/cell_fixture.h"\n', False),
    ("tests/docx/planning/placement/planted_test.cpp", '#include "docx/planning/natural/flow_placements.h"\n', True),
    ("tests/docx/planning/metrics/planted_test.cpp", '#include "docx/planning/font_passes/cjk_font_fixtures.h"\n', True),
    ("tests/docx/planning/natural/planted_test.cpp", '#include "docx/planning/placement/native_flow_fixture.h"\n', False),
    ("tests/layout/planted_test.cpp", '#include "support/page_fixture.h"\n', False),
    ("tests/api/planted.c", '#include "base/result.h"\n', True),
    ("tools/nxpdf-convert.cpp", '#include "core/converter.h"\n', True),
    ("tools/planted.cpp", '#include "core/converter.h"\n', False),
    ("bench/planted_bench.cpp", '#include "core/converter.h"\n', False),
    ("app/planted.cpp", '#include "base/result.h"\n', True),
    ("app/planted.cpp", '#include <pdf/document.h>\n', True),
    ("app/planted.cpp", '#include "nxpdf.h"\n', False),
    ("app/tools/planted.cpp", '#include "layout/analysis/run_bands.h"\n', True),
    ("app/tools/planted.cpp", '#include "pdf/interpreter/interpret_page.h"\n', False),
    ("setup/planted.cpp", '#include "pdf/document.h"\n', True),
    ("tests/app/planted_test.cpp", '#include "core/converter.h"\n', True),
    ("src/docx/fonts/planted.h", 'namespace nxpdf::layout {\nstruct TextRun::Planted { int x; };\n}\n', True),
    ("src/docx/fonts/planted.h", 'namespace nxpdf::layout {\n// struct Planted {};\nstruct Page;\nclass Run;\n}\n', False),
    ("src/layout/analysis/planted.h", 'namespace nxpdf::layout {\nstruct Planted { int x; };\n}\n', False),
]


def planted():
    """Runs the check on a copy of the tree with each plant in turn."""
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        for top in ("src", "tests", "tools", "bench", "app", "setup", "include"):
            source = os.path.join(root, top)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(temp, top),
                                ignore=lambda d, names: [n for n in names if not os.path.isdir(os.path.join(d, n))
                                                         and not n.endswith(SOURCE_ENDINGS + (".txt",))])
        os.makedirs(os.path.join(temp, "docs"))
        shutil.copy(os.path.join(root, "docs/architecture.md"), os.path.join(temp, "docs"))

        def run():
            return subprocess.run([sys.executable, os.path.abspath(__file__), temp], capture_output=True, text=True)

        clean = run()
        if clean.returncode != 0:
            failures.append("the copy fails before anything is planted:\n" + clean.stdout)
        for path, text, must_fail in PLANTS:
            target = os.path.join(temp, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            before = open(target, encoding="utf-8").read() if os.path.exists(target) else None
            with open(target, "w", encoding="utf-8") as fh:
                fh.write((before or "") + text)
            result = run()
            reported = any(line.startswith(path + ":") for line in result.stdout.splitlines())
            if must_fail and (result.returncode == 0 or not reported):
                failures.append(f"{path} with {text.strip()} was not reported")
            if not must_fail and result.returncode != 0:
                failures.append(f"{path} with {text.strip()} was reported:\n{result.stdout}")
            if before is None:
                os.remove(target)
            else:
                with open(target, "w", encoding="utf-8") as fh:
                    fh.write(before)
    for line in failures:
        print(line)
    if failures:
        print(f"check-layers --planted: {len(failures)} of {len(PLANTS)} plants misjudged")
        return 1
    print(f"check-layers --planted: all {len(PLANTS)} plants judged right")
    return 0


if __name__ == "__main__":
    sys.exit(planted() if planted_mode else main())
