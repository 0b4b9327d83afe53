#!/usr/bin/env python3
"""Lists file-local names defined in more than one source of one target.

A unity build compiles several .cpp files of one library (or of one test
binary) as a single translation unit. Names that are private to a file --
static functions and variables, everything in an anonymous namespace,
namespace-scope constants, types and aliases a .cpp defines for itself --
then meet the same names of the other files: a second definition stops the
build, and a second overload can silently change which helper a call picks.
Macros a .cpp defines and leaves defined leak into the files after it.

The sources of each target are read from the build tree's
compile_commands.json (a unity build's batch files are followed to the
sources they include), so a target is exactly what CMake compiles for it.

Usage: check_local_names.py [BUILD_DIR] [--notes]
  BUILD_DIR  a configured build tree (default: build/dev under the source
             root; when it has no compile_commands.json a throw-away tree is
             configured in a temporary folder).
  --notes    also list file-scope `using namespace` directives and macros
             left defined at the end of a .cpp (hazards, not failures).

Exit status 1 with the list when a name is defined in two sources of one
target; 0 otherwise. The parse is lexical: it follows braces, namespaces and
declarations without preprocessing includes, which is what makes it fast.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Targets whose sources may share file-local names (none: tools, tests and
# benchmarks are checked like the libraries).
EXCUSED_TARGETS = set()

CLASS_KEYS = {"class", "struct", "union", "enum"}
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "constinit", "const",
              "volatile", "thread_local", "extern", "mutable", "typename",
              "unsigned", "signed", "long", "short", "virtual", "explicit"}
KEYWORDS = SPECIFIERS | CLASS_KEYS | {
    "void", "int", "char", "bool", "float", "double", "auto", "return", "if",
    "else", "for", "while", "do", "switch", "case", "default", "break",
    "continue", "namespace", "using", "typedef", "template", "operator",
    "new", "delete", "this", "true", "false", "nullptr", "sizeof", "decltype",
    "noexcept", "override", "final", "public", "private", "protected",
    "friend", "static_assert", "alignas", "alignof", "requires", "concept",
    "co_return", "co_await", "co_yield", "try", "catch", "throw", "goto"}
ATTRIBUTE_CALLS = {"__attribute__", "alignas", "decltype", "noexcept",
                   "__declspec", "requires", "throw"}

# --------------------------------------------------------------------------
# Lexing


_LEX = re.compile(r"""
    (?P<lc>//[^\n]*)
  | (?P<bc>/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^(\s"\\]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?<![\w'])(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
""", re.VERBOSE | re.DOTALL)


def strip_comments_and_strings(text):
    """Comments become blanks and literals become "" or '' (newlines kept)."""
    def repl(m):
        s = m.group(0)
        nl = "\n" * s.count("\n")
        if m.group("lc") is not None:
            return ""
        if m.group("bc") is not None:
            return " " + nl
        if m.group("chr") is not None:
            return "''"
        return '""' + nl
    return _LEX.sub(repl, text)


_DIRECTIVE = re.compile(r"^[ \t]*#[ \t]*(\w+)(.*)$")


def preprocess(text):
    """Blanks directive lines and all but the first branch of each #if.

    Returns the text and the macros the file defines and undefines, with
    the line of each definition."""
    lines = text.split("\n")
    # Join continuation lines of directives, keeping the line count.
    out = []
    defines = {}
    undefs = {}
    # Stack of [taking_this_branch, some_branch_taken, parent_active]
    stack = []
    active = True
    i = 0
    while i < len(lines):
        line = lines[i]
        m = _DIRECTIVE.match(line)
        if not m:
            out.append(line if active else "")
            i += 1
            continue
        full = line
        count = 1
        while full.endswith("\\") and i + count < len(lines):
            full = full[:-1] + " " + lines[i + count]
            count += 1
        m = _DIRECTIVE.match(full)
        word, rest = m.group(1), m.group(2).strip()
        if word in ("if", "ifdef", "ifndef"):
            take = not (word == "if" and re.match(r"^0\b", rest))
            stack.append([take, take, active])
            active = active and take
        elif word in ("elif", "elifdef", "elifndef", "else"):
            if stack:
                top = stack[-1]
                # Only the first live branch is read: alternatives of one
                # definition would otherwise unbalance the braces.
                take = not top[1] and not (word == "elif" and re.match(r"^0\b", rest))
                top[0] = take
                top[1] = top[1] or take
                active = top[2] and take
        elif word == "endif":
            if stack:
                active = stack.pop()[2]
        elif active and word == "define":
            name = re.match(r"\w+", rest)
            if name:
                defines.setdefault(name.group(0), i + 1)
        elif active and word == "undef":
            name = re.match(r"\w+", rest)
            if name:
                undefs[name.group(0)] = i + 1
        out.extend([""] * count)
        i += count
    return "\n".join(out), defines, undefs


_TOKEN = re.compile(r"""[A-Za-z_]\w*|\d[\w.']*|::|->|""|''|\S""")


def tokenize(text):
    toks = []
    lines = []
    line = 1
    pos = 0
    for m in _TOKEN.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        toks.append(m.group(0))
        lines.append(line)
    return toks, lines


# --------------------------------------------------------------------------
# Parsing


class Group:
    """A brace-enclosed block collapsed to one token of a statement."""
    __slots__ = ("start", "end")

    def __init__(self, start, end):
        self.start = start
        self.end = end

    def __eq__(self, other):
        return other == "{}"

    def __hash__(self):
        return hash("{}")

    def __repr__(self):
        return "{}"


def is_ident(t):
    return isinstance(t, str) and (t[:1].isalpha() or t[:1] == "_")


def is_macro_name(t):
    return is_ident(t) and len(t) > 1 and re.fullmatch(r"[A-Z][A-Z0-9_]*", t) is not None


class FileParser:
    def __init__(self, toks, lines):
        self.t = toks
        self.lines = lines
        self.n = len(toks)
        self.found = []          # (name, kind, line, detail)
        self.using_dirs = []     # (namespace, line)
        # The named namespaces around the current declaration; anonymous
        # ones add nothing, their names are found from the enclosing one.
        self.path = []
        self.match = self._match_braces()

    def _match_braces(self):
        match = {}
        stack = []
        for i, tok in enumerate(self.t):
            if tok in ("{", "(", "["):
                stack.append(i)
            elif tok in ("}", ")", "]"):
                if stack:
                    match[stack.pop()] = i
        return match

    def close_of(self, i):
        return self.match.get(i, self.n - 1)

    def parse(self):
        self._scope(0, anon=False)
        return self

    def _scope(self, i, anon):
        """Reads declarations at namespace scope from token i to the closing
        brace of the scope; returns the index after it."""
        t = self.t
        n = self.n
        while i < n:
            tok = t[i]
            if tok == "}":
                return i + 1
            if tok == ";":
                i += 1
                continue
            # A macro invocation such as TEST_F(Fixture, Name) { ... } or
            # INSTANTIATE_TEST_SUITE_P(...);
            if is_macro_name(tok) and i + 1 < n and t[i + 1] == "(":
                j = self.close_of(i + 1) + 1
                if j < n and t[j] == "{":
                    j = self.close_of(j) + 1
                elif j < n and t[j] == ";":
                    j += 1
                i = j
                continue
            if tok == "namespace" or (tok == "inline" and i + 1 < n and t[i + 1] == "namespace"):
                j = i + (2 if tok == "inline" else 1)
                name = []
                while j < n and t[j] not in ("{", ";", "="):
                    name.append(t[j])
                    j += 1
                if j < n and t[j] == "=":
                    k = j
                    while k < n and t[k] != ";":
                        k += 1
                    self._add((name[0] if name else "", "namespace alias",
                              self.lines[i], " ".join(t[j + 1:k])))
                    i = k + 1
                    continue
                if j < n and t[j] == "{":
                    parts = [x for x in name if is_ident(x) and x != "inline"]
                    saved = self.path
                    self.path = self.path + parts
                    i = self._scope(j + 1, anon or not parts)
                    self.path = saved
                    continue
                i = j + 1
                continue
            if tok == "extern" and i + 2 < n and t[i + 1] == '""' and t[i + 2] == "{":
                i = self._scope(i + 3, anon)
                continue
            i = self._statement(i, anon)
        return i

    def _statement(self, i, anon):
        t = self.t
        n = self.n
        start = i
        stmt = []
        depth = 0
        while i < n:
            tok = t[i]
            if tok == "(" or tok == "[":
                depth += 1
            elif tok == ")" or tok == "]":
                depth -= 1
            elif tok == ";" and depth <= 0:
                i += 1
                break
            elif tok == "}" and depth <= 0:
                break  # end of the enclosing scope; leave it to _scope
            if tok == "{":
                j = self.close_of(i)
                stmt.append(Group(i, j))
                i = j + 1
                if depth > 0:
                    continue
                if self._ends_after_body(stmt, i):
                    break
                continue
            stmt.append(tok)
            i += 1
        self._declare(stmt, self.lines[start], anon)
        return i

    def _ends_after_body(self, stmt, i):
        """After a brace group at depth 0: does the statement end here?"""
        head = self._head(stmt)
        if head["classkey"] is not None or head["assign"]:
            return False
        if head["call"] is not None:
            nxt = self.t[i] if i < self.n else ";"
            return nxt not in (",", "{", "->", ";")
        return False

    @staticmethod
    def _head(stmt):
        """Finds the first top-level '(' (a function declarator), a class key
        and an '=' of a statement's tokens."""
        info = {"classkey": None, "assign": False, "call": None}
        angle = 0
        paren = 0
        k = 0
        m = len(stmt)
        while k < m:
            tok = stmt[k]
            if isinstance(tok, Group):
                k += 1
                continue
            if tok == "[" and k + 1 < m and stmt[k + 1] == "[":
                # [[attribute]]
                d = 0
                while k < m:
                    if stmt[k] == "[":
                        d += 1
                    elif stmt[k] == "]":
                        d -= 1
                        if d == 0:
                            break
                    k += 1
                k += 1
                continue
            if tok in ATTRIBUTE_CALLS and k + 1 < m and stmt[k + 1] == "(":
                d = 0
                k += 1
                while k < m:
                    if stmt[k] == "(":
                        d += 1
                    elif stmt[k] == ")":
                        d -= 1
                        if d == 0:
                            break
                    k += 1
                k += 1
                continue
            if paren == 0 and angle == 0 and tok == "operator" and info["call"] is None:
                # operator==, operator(), operator<<: the declarator's '('
                # is the first one after the operator's own tokens.
                j = k + 1
                if j + 1 < m and stmt[j] == "(" and stmt[j + 1] == ")":
                    j += 2
                while j < m and stmt[j] != "(":
                    j += 1
                if j < m:
                    info["call"] = j
                return info
            if paren == 0:
                if tok == "<" and k > 0 and (is_ident(stmt[k - 1]) or stmt[k - 1] == "template"):
                    angle += 1
                elif tok == ">" and angle > 0:
                    angle -= 1
                elif angle == 0:
                    if tok in CLASS_KEYS and info["classkey"] is None and info["call"] is None \
                            and not info["assign"]:
                        info["classkey"] = k
                    elif tok == "=" and info["call"] is None:
                        info["assign"] = True
                        return info
                    elif tok == "(" and info["call"] is None and info["classkey"] is None:
                        info["call"] = k
            if tok == "(":
                paren += 1
            elif tok == ")":
                paren -= 1
            k += 1
        return info

    def _declare(self, stmt, line, anon):
        if not stmt:
            return
        k = 0
        template = False
        # Leading attributes and template heads.
        while k < len(stmt):
            tok = stmt[k]
            if tok == "template" and k + 1 < len(stmt) and stmt[k + 1] == "<":
                d = 0
                k += 1
                while k < len(stmt):
                    if stmt[k] == "<":
                        d += 1
                    elif stmt[k] == ">":
                        d -= 1
                        if d == 0:
                            break
                    k += 1
                k += 1
                template = True
                continue
            if tok == "[" and k + 1 < len(stmt) and stmt[k + 1] == "[":
                while k < len(stmt) and not (stmt[k] == "]" and k + 1 < len(stmt) and stmt[k + 1] == "]"):
                    k += 1
                k += 2
                continue
            break
        body = stmt[k:]
        if not body:
            return
        first = body[0]
        if first == "using":
            if len(body) > 1 and body[1] == "namespace":
                self.using_dirs.append(("".join(x for x in body[2:] if isinstance(x, str)), line))
            elif "=" in body and is_ident(body[1]):
                eq = body.index("=")
                self._add((body[1], "alias", line, " ".join(map(str, body[eq + 1:]))))
            return
        if first == "typedef":
            name = None
            for a in range(len(body) - 3):
                if body[a] == "(" and body[a + 1] in ("*", "&") and is_ident(body[a + 2]):
                    name = body[a + 2]
                    break
            if name is None:
                idents = [x for x in body if is_ident(x) and x not in KEYWORDS]
                name = idents[-1] if idents else None
            if name:
                self._add((name, "alias", line, " ".join(map(str, body[1:]))))
            return
        if first in ("static_assert", "friend", "asm", "__asm__") or is_macro_name(first) and len(body) == 1:
            return
        if first == "extern" and not anon:
            return
        head = self._head(body)
        specs = set()
        for x in body:
            if not isinstance(x, str) or x in ("(", "=", "{", "<"):
                break
            specs.add(x)
        if head["classkey"] is not None:
            self._declare_type(body, head["classkey"], line, anon, specs, template)
            return
        if head["call"] is not None:
            self._declare_function(body, head["call"], line, anon, specs, template)
            return
        self._declare_variables(body, line, anon, specs, 0)

    def _declare_type(self, body, ck, line, anon, specs, template):
        key = body[ck]
        k = ck + 1
        scoped = False
        if key == "enum" and k < len(body) and body[k] in ("class", "struct"):
            scoped = True
            k += 1
        while k < len(body) and body[k] == "[":
            while k < len(body) and body[k] != "]":
                k += 1
            k += 2
        name = body[k] if k < len(body) and is_ident(body[k]) else None
        group_at = next((a for a in range(k, len(body)) if isinstance(body[a], Group)), None)
        if name is not None and k + 1 < len(body) and body[k + 1] == "<":
            return  # a specialization of a template declared elsewhere
        if name is not None and k + 1 < len(body) and body[k + 1] == "::":
            return  # a nested type defined out of its class
        if group_at is None:
            # A forward declaration, or a variable of an elaborated type.
            rest = [x for x in body[k + 1:] if is_ident(x)]
            if rest:
                self._declare_variables(body, line, anon, specs, k + 1)
            elif anon and name:
                self._add((name, key, line, "declared"))
            return
        if name:
            self._add((name, key, line, "defined"))
        if key == "enum" and not scoped:
            g = body[group_at]
            expect = True
            d = 0
            for a in range(g.start + 1, g.end):
                tok = self.t[a]
                if tok in ("(", "{", "["):
                    d += 1
                elif tok in (")", "}", "]"):
                    d -= 1
                elif d == 0 and tok == ",":
                    expect = True
                elif d == 0 and expect and is_ident(tok):
                    self._add((tok, "enumerator", self.lines[a], name or ""))
                    expect = False
        after = body[group_at + 1:]
        if any(is_ident(x) for x in after):
            local = anon or "static" in specs or "const" in specs or "constexpr" in specs
            if local:
                self._declare_variables(after, line, True, specs, 0)

    def _declare_function(self, body, call, line, anon, specs, template):
        # A pointer to function: static void (*gHandler)(int) = ...;
        if call + 3 < len(body) and body[call + 1] in ("*", "&") and is_ident(body[call + 2]) \
                and body[call + 3] == ")":
            if anon or specs & {"static", "const", "constexpr"}:
                self._add((body[call + 2], "variable", line, ""))
            return
        if call == 0:
            return
        name = body[call - 1]
        op = None
        if "operator" in body[:call + 1]:
            o = body.index("operator")
            if o < call:
                if body[o + 1] == "(" and o + 2 < len(body) and body[o + 2] == ")":
                    call = o + 3
                sig = []
                d = 0
                params = body[call:]
                for a, x in enumerate(params):
                    # Parameter names are left out: the types tell overloads apart.
                    if is_ident(x) and x not in KEYWORDS and a + 1 < len(params) \
                            and params[a + 1] in (",", ")", "=") and a > 0 and params[a - 1] != "(":
                        continue
                    if x == "(":
                        d += 1
                    elif x == ")":
                        d -= 1
                        if d == 0:
                            break
                    sig.append(str(x))
                op = "operator" + "".join(map(str, body[o + 1:call]))
                name = op + " ".join(sig) + ")"
                if o > 0 and body[o - 1] == "::":
                    return
        elif not is_ident(name) or name in KEYWORDS:
            return
        if call >= 2 and body[call - 2] in ("::", "~") and op is None:
            return  # a member or namespace member defined out of line
        has_body = any(isinstance(x, Group) for x in body[call:])
        local = anon or "static" in specs
        if has_body and (specs & {"inline", "constexpr", "consteval"} or template):
            local = True
        if name == "main" and not anon:
            local = False
        if local:
            self._add((name, "function", line, "defined" if has_body else "declared"))

    def _declare_variables(self, body, line, anon, specs, k):
        if "extern" in specs:
            return
        if not (anon or specs & {"static", "const", "constexpr", "constinit"}):
            return
        angle = 0
        paren = 0
        last = None
        prev = None
        for x in body[k:]:
            if isinstance(x, Group):
                if paren == 0 and angle == 0 and last:
                    self._add_var(last, line)
                    last = None
                continue
            if x == "(" or x == "[":
                paren += 1
                if paren == 1 and angle == 0 and last:
                    self._add_var(last, line)
                    last = None
                continue
            if x == ")" or x == "]":
                paren -= 1
                continue
            if paren:
                continue
            if x == "<":
                angle += 1
            elif x == ">" and angle:
                angle -= 1
            elif angle:
                continue
            elif x == "=":
                # The initializer runs to the end: a second declarator after
                # an initialised one is rare and not looked for.
                if last:
                    self._add_var(last, line)
                last = None
                paren = 1000
            elif x == ",":
                if last:
                    self._add_var(last, line)
                last = None
            elif is_ident(x) and x not in KEYWORDS:
                # A static member defined out of its class is not file-local.
                last = None if prev == "::" else x
            elif x == "::":
                last = None
            prev = x
        if last and paren < 1000:
            self._add_var(last, line)

    def _add_var(self, name, line):
        self._add((name, "variable", line, ""))

    def _add(self, entry):
        name, kind, line, detail = entry
        if name:
            name = "::".join(self.path + [name])
        self.found.append((name, kind, line, detail))


def scan_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = strip_comments_and_strings(text)
    text, defines, undefs = preprocess(text)
    toks, lines = tokenize(text)
    p = FileParser(toks, lines).parse()
    leaked = {name: ln for name, ln in defines.items()
              if name not in undefs or undefs[name] < ln}
    return {
        "names": p.found,
        "using": p.using_dirs,
        "macros": leaked,
        "idents": set(x for x in toks if is_ident(x)),
    }


# --------------------------------------------------------------------------
# Targets


def configure(build):
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                   check=True, stdout=subprocess.DEVNULL)


_UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def target_sources(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    targets = defaultdict(list)
    for e in entries:
        out = e.get("output")
        if out is None:
            args = e.get("arguments") or shlex.split(e["command"])
            out = args[args.index("-o") + 1] if "-o" in args else ""
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m:
            continue
        target = m.group(1)
        src = e["file"]
        if not os.path.isabs(src):
            src = os.path.join(e["directory"], src)
        if not src.endswith((".cpp", ".cc", ".cxx")):
            continue
        if "/Unity/unity_" in src or "cmake_pch" in src:
            if "cmake_pch" in src:
                continue
            with open(src) as f:
                for inc in _UNITY_INCLUDE.findall(f.read()):
                    targets[target].append(os.path.normpath(inc))
            continue
        targets[target].append(os.path.normpath(src))
    # Generated sources (Qt's moc output) are left out: their names come
    # from the headers they are generated from.
    build_dir = os.path.realpath(build) + os.sep
    return {t: [s for s in srcs if not os.path.realpath(s).startswith(build_dir)
                and os.path.exists(s)]
            for t, srcs in targets.items()}


def rel(path):
    return os.path.relpath(path, ROOT)


def main(argv):
    notes = "--notes" in argv
    args = [a for a in argv if not a.startswith("--")]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    tmp = None
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        tmp = tempfile.TemporaryDirectory(prefix="lumora-names-")
        build = tmp.name
        configure(build)
    targets = target_sources(build)
    cache = {}
    problems = []
    hazards = []
    for target in sorted(targets):
        if target in EXCUSED_TARGETS:
            continue
        files = sorted(set(targets[target]))
        by_name = defaultdict(list)
        macros = defaultdict(list)
        for path in files:
            if path not in cache:
                cache[path] = scan_file(path)
            info = cache[path]
            seen = {}
            for name, kind, line, detail in info["names"]:
                if not name:
                    continue
                seen.setdefault(name, (kind, line, detail))
            for name, (kind, line, detail) in seen.items():
                by_name[name].append((path, kind, line, detail))
            for name, line in info["macros"].items():
                macros[name].append((path, line))
        for name in sorted(by_name):
            defs = by_name[name]
            if len(defs) < 2:
                continue
            kinds = {d[1] for d in defs}
            # The same alias for the same type may be declared twice.
            if kinds <= {"alias", "namespace alias"} and len({d[3] for d in defs}) == 1:
                continue
            problems.append((target, name, defs))
        for name in sorted(macros):
            defs = macros[name]
            if len(defs) > 1:
                problems.append((target, "#define " + name,
                                 [(p, "macro", ln, "") for p, ln in defs]))
            elif notes:
                users = [p for p in files if p != defs[0][0] and name in cache[p]["idents"]]
                hazards.append("%s: %s:%d leaves macro %s defined%s" % (
                    target, rel(defs[0][0]), defs[0][1], name,
                    (" (the name is used in %s)" % ", ".join(rel(u) for u in users)) if users else ""))
        if notes:
            for path in files:
                for ns, line in cache[path]["using"]:
                    hazards.append("%s: %s:%d using namespace %s" % (target, rel(path), line, ns))
    if notes and hazards:
        print("Notes (not failures):")
        for h in hazards:
            print("  " + h)
    if problems:
        print("File-local names defined in more than one source of one target "
              "(a unity build of the target would see them together):")
        for target, name, defs in problems:
            print("%s: %s" % (target, name))
            for path, kind, line, detail in defs:
                print("    %s:%d %s" % (rel(path), line, kind))
        print("%d names." % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
