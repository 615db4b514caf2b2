#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

The layers, bottom to top:
  core      the Launcher record, row ids and shared helpers; includes none
            of the others
  settings  the catalogue, choices and the settings file; core only
  tasks     the build and update children; core only (settings and tasks
            are siblings and never include each other)
  ui        the drawing primitives, layout and the frame around the
            screens (header, sidebar, footer bar); core, settings and tasks
  screens   one file per screen (tabs, disc picker, log viewer): its
            answers to input, its paint and its texts; everything below
  app       the loop, actions and startup; everything

Only quoted includes that name a layer directory ("ui/draw.h") are checked;
system headers and same-directory names are left alone.

It fails when two layers hold files of the same name ("core/log_view.h"
beside "ui/log_view.cpp"): readers and tools pair a header with the source
of its name, and would pair files of different layers.

It also fails when files include each other in a loop: a header and its
source count as one module ("ui/draw"), and every module that can reach
itself through quoted includes is named with the rest of its loop.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": {"core"},
    "settings": {"core", "settings"},
    "tasks": {"core", "tasks"},
    "ui": {"core", "settings", "tasks", "ui"},
    "screens": {"core", "settings", "tasks", "ui", "screens"},
    "app": {"core", "settings", "tasks", "ui", "screens", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            found.append(f"{path}: not in any layer ({', '.join(ALLOWED)})")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) in ALLOWED and match.group(1) not in ALLOWED[layer]:
                found.append(f"{path}:{number}: {layer} includes {match.group(1)}: {line.strip()}")
    return found


def same_names(src):
    """Names (without suffix) that files of more than one layer bear."""
    layers = {}
    for path in sorted(src.rglob("*")):
        if path.suffix in (".h", ".cpp") and path.is_file():
            parts = path.relative_to(src).parts
            layers.setdefault(path.stem, set()).add(parts[0])
    return [f"same name in two layers: {name} ({', '.join(sorted(where))})"
            for name, where in sorted(layers.items()) if len(where) > 1]


def include_graph(src):
    """Module -> the modules it includes ("ui/draw" for ui/draw.h and .cpp)."""
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        module = str(path.relative_to(src).with_suffix(""))
        edges = graph.setdefault(module, set())
        for line in path.read_text().splitlines():
            match = QUOTED.match(line)
            if match:
                target = match.group(1).rsplit(".", 1)[0]
                if target != module:
                    edges.add(target)
    return graph


def include_cycles(graph):
    """The loops of modules, each sorted, found as strongly connected
    components of more than one module (Tarjan's algorithm, iterative)."""
    index, low, on_stack, stack, cycles = {}, {}, set(), [], []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            step = next(edges, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = len(index)
                    stack.append(step)
                    on_stack.add(step)
                    work.append((step, iter(sorted(graph.get(step, ())))))
                elif step in on_stack:
                    low[node] = min(low[node], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    cycles.append(sorted(component))
    return sorted(cycles)


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SRC_DIR", file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"{src}: not a directory", file=sys.stderr)
        return 2
    found = violations(src)
    found += same_names(src)
    found += ["include cycle: " + " <-> ".join(cycle) for cycle in include_cycles(include_graph(src))]
    for line in found:
        print(line)
    if found:
        return 1
    print(f"{src}: no upward includes, no include cycles and no name in two layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
