#!/usr/bin/env python3
"""Draws the include graph of the tree, folder to folder, and checks its walls.

  include-graph.py [ROOT]           prints every arrow and what is wrong
  include-graph.py --check [ROOT]   prints only what is wrong; exit status 1
                                    when anything is (the configure runs this)

The rooms are the folders whose CMakeLists.txt begins with an ombrix_room
line (cmake/Rooms.cmake): its INTERFACE and INTERNAL headers are what other
rooms may include of it, its PUBLIC headers those of include/vx_loc_fw/ that
it implements (an include of vx_loc_fw/log.h is an arrow into framework/log).
A test folder's ombrix_tests_of line names the rooms whose private headers
its files may include; folders in no room (tests, bench, java/native) may
include each other's headers. Every quoted include (and every
<vx_loc_fw/...> one) is resolved as the compiler finds it: beside the
including file, then as a shared header, then as a header of some room,
which makes it a reach into that room's private headers.

An arrow is printed as "FROM -> TO (N)", N the number of include lines, and
marked "PRIVATE, tested" when a test folder reaches the private headers of a
room it tests, "PRIVATE, FORBIDDEN" when a file reaches any other way. Wrong is: an
include of another room's private header that no ombrix_tests_of allows, an
include of test code from a room, a cycle between rooms, and rule data that
contradicts itself (an INTERNAL header not named *_internal.h, a listed header
that does not exist, one spelling shared by two rooms).
"""
import collections
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".in"}
SKIPPED_DIRS = {".git", "build", "Testing", "corpus", "regressions", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<(vx_loc_fw/[^>]+)>)')
CALL = re.compile(r"\b(ombrix_room|ombrix_tests_of)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"INTERFACE", "INTERNAL", "PUBLIC"}


class Room:
    def __init__(self, name, folder):
        self.name = name
        self.folder = folder  # relative to the root, "/" separated
        self.shared = {}  # spelling -> header path of the room's shared headers
        self.public = set()  # file names in include/vx_loc_fw/


def cmake_lists(root):
    for path in sorted(root.rglob("CMakeLists.txt")):
        rel = path.relative_to(root)
        if not SKIPPED_DIRS.intersection(rel.parts):
            yield path, rel.parent.as_posix()


def read_rules(root, problems):
    """The rooms and what each test folder may reach, from the CMakeLists."""
    rooms, tests_of = [], {}
    for path, folder in cmake_lists(root):
        text = re.sub(r"#[^\n]*", "", path.read_text(errors="replace"))
        for call, body in CALL.findall(text):
            words = body.split()
            if call == "ombrix_tests_of":
                tests_of[folder] = set(words)
                continue
            if not words:
                problems.append(f"{folder}/CMakeLists.txt: ombrix_room without a name")
                continue
            room = Room(words[0], folder)
            prefix = folder.split("/")[-1] + "/" if folder.startswith("framework/") and folder.count("/") == 1 else ""
            section = None
            for word in words[1:]:
                if word in KEYWORDS:
                    section = word
                    continue
                if section is None:
                    problems.append(f"{folder}/CMakeLists.txt: ombrix_room({room.name}): unknown argument {word}")
                elif section == "PUBLIC":
                    room.public.add(word)
                    if not (root / "include/vx_loc_fw" / word).is_file() and not (root / folder / (word + ".in")).is_file():
                        problems.append(f"{folder}/CMakeLists.txt: room {room.name}: include/vx_loc_fw/{word} does not exist")
                else:
                    if section == "INTERNAL" and not word.endswith("_internal.h"):
                        problems.append(f"{folder}/CMakeLists.txt: room {room.name}: INTERNAL header {word} "
                                        "must be named *_internal.h")
                    if not (root / folder / word).is_file():
                        problems.append(f"{folder}/CMakeLists.txt: room {room.name}: {folder}/{word} does not exist")
                    room.shared[prefix + word.split("/")[-1]] = f"{folder}/{word}"
            rooms.append(room)
    names = collections.Counter(r.name for r in rooms)
    for name, count in names.items():
        if count > 1:
            problems.append(f"two rooms are named {name}")
    spellings = collections.defaultdict(list)
    for room in rooms:
        for spelling in room.shared:
            spellings[spelling].append(room.name)
        for header in room.public:
            spellings["vx_loc_fw/" + header].append(room.name)
    for spelling, owners in sorted(spellings.items()):
        if len(owners) > 1:
            problems.append(f'"{spelling}" is shared by the rooms {", ".join(owners)}')
    known = {r.name for r in rooms}
    for folder, tested in sorted(tests_of.items()):
        for name in sorted(tested - known):
            problems.append(f"{folder}/CMakeLists.txt: ombrix_tests_of names {name}, which is no room")
    return rooms, tests_of


def source_files(root):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.suffix in SOURCE_SUFFIXES and path.is_file() and not SKIPPED_DIRS.intersection(rel.parts[:-1]):
            yield rel.as_posix()


class Tree:
    def __init__(self, root, rooms, tests_of):
        self.root = root
        self.rooms = sorted(rooms, key=lambda r: -len(r.folder))  # innermost first
        self.by_name = {r.name: r for r in rooms}
        self.tests_of = tests_of
        self.shared = {}  # spelling -> (room, path)
        for room in rooms:
            for spelling, path in room.shared.items():
                self.shared[spelling] = (room, path)
            for header in room.public:
                self.shared["vx_loc_fw/" + header] = (room, "include/vx_loc_fw/" + header)
        self.files = set(source_files(root))
        self.by_name_in_room = collections.defaultdict(list)  # spelling as a reach -> paths
        self.outside = collections.defaultdict(list)  # file name -> paths in no room
        for path in self.files:
            room = self.room_of(path)
            if room is None:
                self.outside[path.split("/")[-1]].append(path)
                continue
            inside = path[len(room.folder) + 1:]
            self.by_name_in_room[inside].append(path)
            if "/" in inside:
                self.by_name_in_room[inside.split("/")[-1]].append(path)
            if room.folder.startswith("framework/") and room.folder.count("/") == 1:
                self.by_name_in_room[room.folder.split("/")[-1] + "/" + inside].append(path)

    def room_of(self, path):
        if path.startswith("include/vx_loc_fw/"):
            name = path[len("include/vx_loc_fw/"):]
            return next((r for r in self.rooms if name in r.public), None)
        return next((r for r in self.rooms if path.startswith(r.folder + "/")), None)

    def node_of(self, path):
        room = self.room_of(path)
        if room is not None:
            return room.folder
        parts = path.split("/")
        if parts[0] == "tests" and len(parts) > 2:
            return "/".join(parts[:2])
        return "/".join(parts[:-1]) or "."

    def test_folder_of(self, path):
        """The folder whose ombrix_tests_of applies to path, if any."""
        best = None
        for folder in self.tests_of:
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def resolve(self, path, spelling):
        """(target path, kind): kind is "near", "shared", "reach" (a room's
        header by its name), "outside" (a header of no room) or None."""
        here = pathlib.PurePosixPath(path).parent
        candidate = normalise((here / spelling).as_posix())
        if candidate in self.files:
            return candidate, "near"
        if spelling in self.shared:
            return self.shared[spelling][1], "shared"
        if spelling.startswith("vx_loc_fw/"):
            return "include/" + spelling, "shared"
        found = self.by_name_in_room.get(spelling)
        if found:
            return sorted(found)[0], "reach"
        found = self.outside.get(spelling)
        if found:
            return sorted(found)[0], "outside"
        return None, None


def normalise(path):
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if parts:
                parts.pop()
            else:
                return "../" + path
            continue
        parts.append(part)
    return "/".join(parts)


def analyse(root):
    problems = []
    rooms, tests_of = read_rules(root, problems)
    tree = Tree(root, rooms, tests_of)
    arrows = collections.Counter()
    private_arrows = {}  # arrow -> "tested" or "FORBIDDEN"
    room_edges = collections.defaultdict(set)
    for path in sorted(tree.files):
        source_room = tree.room_of(path)
        source = tree.node_of(path)
        text = (root / path).read_text(errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            spelling = match.group(1) or match.group(2)
            target, kind = tree.resolve(path, spelling)
            if target is None:
                continue
            target_room = tree.room_of(target)
            destination = tree.node_of(target)
            if destination == source:
                continue
            arrows[(source, destination)] += 1
            where = f"{path}:{number}"
            if source_room is not None and target_room is not None:
                room_edges[source_room.folder].add(target_room.folder)
            if source_room is not None and target_room is None:
                problems.append(f'{where}: includes "{spelling}", code of {destination}, which no room may use')
                continue
            if target_room is None or kind == "shared":
                continue
            # A reach into target_room's own headers, beside the file or by name.
            test_folder = tree.test_folder_of(path) if source_room is None else None
            if test_folder is not None and target_room.name in tree.tests_of[test_folder]:
                private_arrows.setdefault((source, destination), "tested")
                continue
            private_arrows[(source, destination)] = "FORBIDDEN"
            problems.append(f'{where}: includes "{spelling}", a private header of {target_room.folder} '
                            f"(shared are: {', '.join(sorted(target_room.shared)) or 'none'})")
    for cycle in cycles(room_edges):
        problems.append("cycle between rooms: " + " -> ".join(cycle + [cycle[0]]))
    return arrows, private_arrows, problems


def cycles(edges):
    """One cycle per strongly connected group of rooms (Tarjan's algorithm)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(set(group))

    for node in sorted(set(edges) | {n for targets in edges.values() for n in targets}):
        if node not in index:
            visit(node)
    found = []
    for group in groups:
        start = min(group)
        # Walk inside the group back to the start: a shortest way round.
        previous = {start: None}
        queue = collections.deque([start])
        end = None
        while queue and end is None:
            node = queue.popleft()
            for nxt in sorted(edges.get(node, ())):
                if nxt == start:
                    end = node
                    break
                if nxt in group and nxt not in previous:
                    previous[nxt] = node
                    queue.append(nxt)
        path = []
        node = end
        while node is not None:
            path.append(node)
            node = previous[node]
        found.append(list(reversed(path)))
    return found


def main(argv):
    args = argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.stderr.write(__doc__)
        return 2
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[1]).resolve()
    arrows, private_arrows, problems = analyse(root)
    if not check:
        for (source, destination), count in sorted(arrows.items()):
            reach = private_arrows.get((source, destination))
            mark = f"  PRIVATE, {reach}" if reach else ""
            print(f"{source} -> {destination} ({count}){mark}")
    for problem in problems:
        print(("include-graph: " if check else "wrong: ") + problem)
    if not check:
        print("walls: " + ("broken, %d problem(s)" % len(problems) if problems else "whole, no cycle"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
