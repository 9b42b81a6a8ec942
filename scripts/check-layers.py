#!/usr/bin/env python3
"""Checks that every include points down the layers and that the core has no include cycle
but the allowed ones.

Layers, lowest first: Framework < Base < core (Source/ and Source/FileFormats/) < Platform <
programs (demo, tools, tests, benchmarks, examples). Includes are resolved as the build
resolves them: quoted ones beside the includer first, then both forms in the include folders
(Source/, the installed prefix vornek/ that names Source/, demo/, tools/, tests/), with the
path normalised, so "../GLScene.h", <Platform/Platform.h> and "vornek/GLScene.h" are all
seen for what they are. A quoted include that names no file of the tree and is not a system
header fails too. Outside Source/Platform/ no library file may include or declare SDL or
GTK, and no header of any layer may name them.

Usage: check-layers.py [--graph [MODULE...]] [root]   (root defaults to the repository this script is in)
With --graph it checks nothing and prints the include graph of the core instead: the number of
modules and edges, every edge (only those between the named modules when some are named), and
every cycle.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".ipp", ".cpp", ".cc", ".cxx")
TREES = ("Source", "demo", "tools", "tests", "bench", "examples")
LAYER_NAMES = {1: "Framework", 2: "Base", 3: "core", 4: "Platform", 5: "programs"}

# Groups of core modules that may include each other, as ({module, ...}, reason). Keep it
# short; a group that no longer forms a cycle is reported so that it can go. None is left.
ALLOWED_CYCLES = [
]

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# SDL or GTK named outside the platform layer: an include, or a declaration of one of their
# types or functions (an extern "C" prototype, a forward declaration).
FOREIGN_INCLUDE_RE = re.compile(r'^(SDL|gtk/|gdk/|glib|X11/)')
FOREIGN_NAME_RE = re.compile(r'\b(SDL_\w+|Gtk\w+|Gdk\w+|gtk_\w+|gdk_\w+|g_signal_\w+)\b')


def layer_of(path):
    if path.startswith("Source/Framework/"):
        return 1
    if path.startswith("Source/Base/"):
        return 2
    if path.startswith("Source/Platform/"):
        return 4
    if path.startswith("Source/"):
        return 3
    if path.split("/", 1)[0] in TREES:
        return 5
    return 0


def module_of(path):
    """The module a core file belongs to: its name without the suffix."""
    return os.path.splitext(os.path.basename(path))[0]


def strip_comments(text):
    """The text with comments and string literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == '"' and not re.match(r'\s*#\s*include', text[text.rfind("\n", 0, i) + 1:i]):
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('""')
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Checker:
    def __init__(self, root):
        self.root = root
        self.failures = []
        self.files = []
        for tree in TREES:
            for folder, _, names in os.walk(os.path.join(root, tree)):
                for name in names:
                    if name.endswith(SOURCE_SUFFIXES):
                        self.files.append(os.path.relpath(os.path.join(folder, name), root))
        self.files.sort()
        self.known = set(self.files)
        self.tool_folders = sorted({os.path.dirname(p) for p in self.files if p.startswith("tools/")})

    def fail(self, text):
        self.failures.append(text)

    def resolve(self, includer, name, quoted):
        """The tree file an include names, as a path from the root; None for a file outside
        the tree (a system header)."""
        candidates = []
        if quoted:
            candidates.append(os.path.join(os.path.dirname(includer), name))
        candidates.append(os.path.join("Source", name))
        if name.startswith("vornek/"):
            candidates.append(os.path.join("Source", name[len("vornek/"):]))
        candidates += [os.path.join(d, name) for d in ("demo", "tools", "tests")]
        # Programs also include the tools' own folders (the benchmarks reuse their code).
        if layer_of(includer) == 5 and not includer.startswith("Source/"):
            candidates += [os.path.join(d, name) for d in self.tool_folders]
        for candidate in candidates:
            path = os.path.normpath(candidate)
            if path in self.known:
                return path
        return None

    def run(self):
        edges = {}
        for path in self.files:
            own = layer_of(path)
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            code = strip_comments(text)
            platform = path.startswith("Source/Platform/")
            foreign_allowed = platform or not path.startswith("Source/")
            for number, line in enumerate(code.split("\n"), 1):
                m = INCLUDE_RE.match(line)
                if m:
                    quoted, name = m.group(1) == '"', m.group(2)
                    target = self.resolve(path, name, quoted)
                    if target is None:
                        if path.startswith("Source/") and not platform and FOREIGN_INCLUDE_RE.match(name):
                            self.fail(f"{path}:{number} includes {name}, an SDL or GTK header, outside Source/Platform/")
                        elif quoted and not os.path.exists(os.path.join("/usr/include", name)):
                            self.fail(f"{path}:{number} includes \"{name}\", which names no file the build would find")
                        continue
                    theirs = layer_of(target)
                    if theirs > own:
                        self.fail(f"{path}:{number} includes {name} ({target}), a {LAYER_NAMES[theirs]} header, "
                                  f"from the {LAYER_NAMES[own]} layer")
                    if own == 3 and theirs == 3 and module_of(target) != module_of(path):
                        edges.setdefault(module_of(path), set()).add(module_of(target))
                    continue
                # Sources of the core may not name SDL or GTK at all, headers of no layer but
                # the platform's.
                if not foreign_allowed or path.endswith((".h", ".hpp", ".inl", ".ipp")) and not platform:
                    hit = FOREIGN_NAME_RE.search(line)
                    if hit:
                        self.fail(f"{path}:{number} names {hit.group(1)} (SDL or GTK) outside Source/Platform/")
        self.edges = edges
        self.check_cycles(edges)
        return self.failures

    def check_cycles(self, edges):
        for group in strongly_connected(edges):
            if len(group) < 2:
                continue
            if not any(group <= allowed for allowed, _ in ALLOWED_CYCLES):
                self.fail("include cycle between core modules: " + " <-> ".join(sorted(group)))
        groups = [g for g in strongly_connected(edges) if len(g) > 1]
        for allowed, reason in ALLOWED_CYCLES:
            if not any(g & allowed for g in groups):
                print(f"layering: the allowed cycle {' <-> '.join(sorted(allowed))} is gone; "
                      f"take it off the list ({reason})", file=sys.stderr)


def strongly_connected(edges):
    """Tarjan's strongly connected components of the module graph, as sets."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]
    nodes = set(edges) | {t for ts in edges.values() for t in ts}

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            result.append(group)

    sys.setrecursionlimit(max(10000, 4 * len(nodes)))
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def print_graph(edges, modules):
    """The core's include graph as text: counts, edges (between the given modules only, when
    some are given) and cycles."""
    nodes = set(edges) | {t for ts in edges.values() for t in ts}
    print(f"core modules: {len(nodes)}, include edges: {sum(len(ts) for ts in edges.values())}")
    shown = set(modules) if modules else nodes
    for source in sorted(shown & set(edges)):
        for target in sorted(edges[source] & shown):
            print(f"  {source} -> {target}")
    cycles = [sorted(g) for g in strongly_connected(edges) if len(g) > 1]
    print(f"cycles: {len(cycles)}")
    for group in sorted(cycles):
        print("  " + " <-> ".join(group))


def main():
    args = sys.argv[1:]
    graph = bool(args) and args[0] == "--graph"
    if graph:
        args = args[1:]
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # With --graph, an argument that is a folder is the root and the others name modules.
    roots = [a for a in args if os.path.isdir(a)]
    modules = [a for a in args if not os.path.isdir(a)]
    if modules and not graph:
        print(f"usage: {os.path.basename(sys.argv[0])} [--graph [MODULE...]] [root]", file=sys.stderr)
        return 2
    root = roots[0] if roots else default_root
    checker = Checker(os.path.abspath(root))
    failures = checker.run()
    if graph:
        print_graph(checker.edges, modules)
        return 0
    for text in failures:
        print("layering: " + text, file=sys.stderr)
    if failures:
        print(f"layering: {len(failures)} violation(s)", file=sys.stderr)
        return 1
    print(f"layering: {len(checker.files)} files checked, every include points down, "
          f"no core cycle beyond the {len(ALLOWED_CYCLES)} allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
