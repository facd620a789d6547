#!/usr/bin/env python3
"""Checks quillon-cli unit against real compiled units that come with their
sources: every class member and every routine parameter that a unit's
interface section declares must be listed with its name, kind, visibility
and type (type names compared without unit qualification and case).

    check-unit-sources.py QUILLON_CLI [FOLDER]

FOLDER (else the folder QUILLON_DCU_SAMPLES names) holds sample units (any depth), each X.dcu beside its X.pas when the
source is known. Prints one line per difference and a summary; exit 1 when
there is a difference, 0 when none, 77 when FOLDER is not given or empty.
"""

import json
import os
import re
import subprocess
import sys

VISIBILITY = {"private", "protected", "public", "published", "automated"}
ROUTINE = {"procedure", "function", "constructor", "destructor"}
DIRECTIVES = {"stdcall", "cdecl", "safecall", "register", "pascal", "overload", "inline", "external"}


def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == "'":
            j = text.find("'", i + 1)
            j = n - 1 if j < 0 else j
            out.append(text[i : j + 1])
            i = j + 1
        elif c == "{":
            j = text.find("}", i)
            i = n if j < 0 else j + 1
            out.append(" ")
        elif text.startswith("(*", i):
            j = text.find("*)", i)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def interface_section(text):
    text = strip_comments(text)
    m = re.search(r"\binterface\b", text, re.I)
    e = re.search(r"\bimplementation\b", text, re.I)
    if not m or not e:
        return ""
    return text[m.end() : e.start()]


def tokens(text):
    return re.findall(r"'(?:[^']|'')*'|#\d+|[A-Za-z_][\w.]*|\d+\.\d+|\$?[\dA-Fa-f]+|\.\.|:=|<>|<=|>=|\S", text)


def norm_type(t):
    t = " ".join(t.split()).lower()
    t = re.sub(r"\b[\w]+\.(?=[a-z_])", "", t)  # unit qualification
    return t


def same_type(src, got, unicode):
    a, b = norm_type(src), norm_type(got)
    string = "unicodestring" if unicode else "ansistring"
    a = re.sub(r"\bstring\b(?!\[)", string, a)
    b = re.sub(r"\bstring\b(?!\[)", string, b)
    return a == b


def parse_params(toks):
    """[(name, modifier, type)] from the tokens between the brackets."""
    params, group = [], []
    depth = 0
    for t in toks + [";"]:
        if t in "([":
            depth += 1
        elif t in ")]":
            depth -= 1
        if t == ";" and depth == 0:
            if group:
                mod = None
                if group[0].lower() in ("const", "var", "out", "constref"):
                    mod = group[0].lower()
                    group = group[1:]
                if group and group[0] == "[":  # [Ref]
                    group = group[3:]
                if ":" in group:
                    k = group.index(":")
                    names, typ = group[:k], group[k + 1 :]
                    if "=" in typ:
                        typ = typ[: typ.index("=")]
                else:
                    names, typ = group, []
                for name in names:
                    if name != ",":
                        params.append((name, mod, " ".join(typ)))
            group = []
        else:
            group.append(t)
    return params


def routine_head(toks, i):
    """(name, params, result, end index) of a routine heading at toks[i]."""
    kind = toks[i].lower()
    name = toks[i + 1]
    j = i + 2
    params = []
    if j < len(toks) and toks[j] == "(":
        depth, k = 0, j
        while k < len(toks):
            if toks[k] == "(":
                depth += 1
            elif toks[k] == ")":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        params = parse_params(toks[j + 1 : k])
        j = k + 1
    result = None
    if j < len(toks) and toks[j] == ":":
        k = j + 1
        while k < len(toks) and toks[k] != ";" and toks[k].lower() not in DIRECTIVES:
            k += 1
        result = " ".join(toks[j + 1 : k])
        j = k
    while j < len(toks) and toks[j] != ";":
        j += 1
    return kind, name, params, result, j


def parse_interface(text):
    """Classes {name: [member]} and routines [(name, params, result)]."""
    toks = tokens(interface_section(text))
    classes, routines = {}, []
    i = 0
    while i < len(toks):
        t = toks[i].lower()
        if (
            i + 2 < len(toks)
            and toks[i + 1] == "="
            and toks[i + 2].lower() in ("class", "record", "interface", "object", "dispinterface")
            and not (i + 3 < len(toks) and toks[i + 3] in (";",))
            and not (i + 3 < len(toks) and toks[i + 3].lower() == "of")
        ):
            name = toks[i]
            i, members = parse_body(toks, i + 3, toks[i + 2].lower())
            classes[name.lower()] = members
            continue
        if t in ("procedure", "function") and i + 1 < len(toks) and re.match(r"[A-Za-z_]", toks[i + 1]):
            prev = toks[i - 1] if i else ";"
            if prev in (";", "=") and not (i >= 2 and toks[i - 1] == "="):
                _, name, params, result, j = routine_head(toks, i)
                routines.append((name, params, result))
                i = j
                continue
        i += 1
    return classes, routines


def parse_body(toks, i, what):
    members = []
    visibility = None  # before any keyword
    if i < len(toks) and toks[i] == "(":
        while toks[i] != ")":
            i += 1
        i += 1
        if i < len(toks) and toks[i] == ";":  # class(TParent); has no body
            return i + 1, members
    if i < len(toks) and toks[i] == "[":  # an interface's GUID
        while toks[i] != "]":
            i += 1
        i += 1
    class_member = False
    attributes = []  # the names of the attributes on the next member
    while i < len(toks):
        t = toks[i].lower()
        if t == "end":
            return i + 1, members
        if t == "[":  # attributes
            attributes.append(toks[i + 1])
            while i < len(toks) and toks[i] != "]":
                i += 1
            i += 1
            continue
        if t == "strict":
            visibility = "strict " + toks[i + 1].lower()
            i += 2
            continue
        if t in VISIBILITY:
            visibility = t
            i += 1
            continue
        if t == "class" and i + 1 < len(toks) and toks[i + 1].lower() in ROUTINE | {"var", "property"}:
            class_member = True
            i += 1
            continue
        if t in ROUTINE:
            kind, name, params, result, j = routine_head(toks, i)
            k = "method" if kind in ("procedure", "function") else kind
            if class_member and k == "method":
                k = "class method"
            members.append(dict(name=name, kind=k, visibility=visibility, params=params, result=result,
                                attributes=attributes))
            attributes = []
            class_member = False
            i = j + 1
            # Directives after the heading.
            while i < len(toks) and toks[i].lower() in (
                "virtual", "override", "dynamic", "abstract", "overload", "reintroduce", "static", "inline",
                "message", "stdcall", "cdecl", "safecall", "register", "pascal", "final", "deprecated",
            ):
                while toks[i] != ";":
                    i += 1
                i += 1
            continue
        if t == "property":
            name = toks[i + 1]
            j = i + 2
            typ = None
            if toks[j] == "[":
                while toks[j] != "]":
                    j += 1
                j += 1
            if toks[j] == ":":
                k = j + 1
                typ = toks[k]
                while k + 1 < len(toks) and toks[k + 1] == ".":
                    k += 2
                    typ += "." + toks[k]
            while toks[j] != ";":
                j += 1
            j += 1
            default = j < len(toks) and toks[j].lower() == "default" and toks[j + 1] == ";"
            if default:
                j += 2
            members.append(dict(name=name, kind="property", visibility=visibility, type=typ, default=default,
                                attributes=attributes))
            attributes = []
            class_member = False
            i = j
            continue
        if t == "var":
            i += 1
            continue
        # Fields: A, B: Type;
        j = i
        names = []
        while j < len(toks) and toks[j] != ":":
            if toks[j] != ",":
                names.append(toks[j])
            j += 1
        k = j + 1
        depth = 0
        while k < len(toks) and not (toks[k] == ";" and depth == 0):
            if toks[k] in ("(", "["):
                depth += 1
            elif toks[k] in (")", "]"):
                depth -= 1
            k += 1
        typ = " ".join(toks[j + 1 : k])
        for n in names:
            members.append(dict(name=n, kind="class var" if class_member else "field", visibility=visibility, type=typ,
                                attributes=attributes))
        attributes = []
        i = k + 1
    return i, members


def member_type(m):
    text = re.sub(r"^(\[[^\]]*\] )+", "", m["text"])  # without its attributes
    if m["kind"] in ("field", "class var"):
        return text.split(":", 1)[1].rstrip(";").strip()
    if m["kind"] == "property":
        mt = re.match(r"property \w+(?:\[[^\]]*\])?: ([\w.<>, ]+?)(?: index| read| write| stored| default|;)", text)
        return mt.group(1) if mt else None
    return None


def absent_names(dcu, classes, routines):
    """Names the source declares that the compiled unit's bytes do not hold:
    the source is then of another version than the unit."""
    with open(dcu, "rb") as f:
        data = f.read().lower()
    names = [m["name"] for members in classes.values() for m in members] + [r[0] for r in routines]
    return [n for n in names if n.lower().encode("latin-1") not in data]


def check(cli, dcu, pas):
    problems = []
    with open(pas, encoding="latin-1") as f:
        classes, routines = parse_interface(f.read())
    absent = absent_names(dcu, classes, routines)
    if absent:
        return ("other version", f"{dcu}: the source is of another version (it declares "
                f"{', '.join(absent[:4])}{', ...' if len(absent) > 4 else ''}, which the unit does not hold)")
    run = subprocess.run([cli, "unit", "--json", dcu], capture_output=True)
    if run.returncode not in (0, 2):
        return [f"{dcu}: quillon-cli exit {run.returncode}: {run.stderr.decode(errors='replace').strip()}"]
    unit = json.loads(run.stdout)
    unicode = unit["compiler"] not in (
        "Delphi 2", "Delphi 3", "Delphi 4", "Delphi 5", "Delphi 6", "Delphi 7", "Delphi 2005", "Delphi 2006/2007")
    decls = {}
    for d in unit["declarations"]:
        decls.setdefault(d["name"].lower(), []).append(d)
    checked = 0
    for cname, members in classes.items():
        found = decls.get(cname)
        if not found:
            problems.append(f"{dcu}: type {cname} not listed")
            continue
        got = {}
        for m in found[0].get("members", []):
            got.setdefault(m["name"].lower(), []).append(m)
        for m in members:
            checked += 1
            cands = got.get(m["name"].lower())
            where = f"{dcu}: {cname}.{m['name']}"
            if not cands:
                problems.append(f"{where}: not listed")
                continue
            g = cands.pop(0)
            if g["kind"] != m["kind"]:
                problems.append(f"{where}: kind {g['kind']}, source {m['kind']}")
            vis = m["visibility"]
            if vis is None:
                ok = g["visibility"] in ("published", "public")
            else:
                ok = g["visibility"] == vis
            if not ok:
                problems.append(f"{where}: visibility {g['visibility']}, source {vis}")
            if m.get("type"):
                t = member_type(g)
                if t is None or not same_type(m["type"], t, unicode):
                    problems.append(f"{where}: type {t}, source {m['type']}")
            if m["kind"] == "property" and m["default"] != g["text"].endswith("; default;"):
                problems.append(f"{where}: default array property {not m['default']}, source {m['default']}")
            # Attributes by name, with or without the Attribute suffix.
            written = re.findall(r"\[([\w.]+)", re.match(r"^(\[[^\]]*\] )*", g["text"]).group(0))
            if [w.split(".")[-1].lower().removesuffix("attribute") for w in written] != [
                    a.lower().removesuffix("attribute") for a in m["attributes"]]:
                problems.append(f"{where}: attributes {written}, source {m['attributes']}")
            if "params" in m:
                problems += compare_params(where, m["params"], g.get("parameters", []), unicode)
                if m["result"] and not (g.get("result") and same_type(m["result"], g["result"], unicode)):
                    problems.append(f"{where}: result {g.get('result')}, source {m['result']}")
    for name, params, result in routines:
        checked += 1
        found = decls.get(name.lower())
        where = f"{dcu}: {name}"
        if not found:
            problems.append(f"{where}: routine not listed")
            continue
        g = found.pop(0)
        problems += compare_params(where, params, g.get("parameters", []), unicode)
        if result and not (g.get("result") and same_type(result, g["result"], unicode)):
            problems.append(f"{where}: result {g.get('result')}, source {result}")
    return problems, checked


def compare_params(where, src, got, unicode):
    problems = []
    if len(src) != len(got):
        return [f"{where}: {len(got)} parameters, source {len(src)}"]
    for (name, mod, typ), g in zip(src, got):
        if name.lower() != g["name"].lower():
            problems.append(f"{where}: parameter {g['name']}, source {name}")
        if (mod or None) != g["modifier"]:
            problems.append(f"{where}({name}): modifier {g['modifier']}, source {mod}")
        if typ and not same_type(typ, g["type"], unicode):
            problems.append(f"{where}({name}): type {g['type']}, source {typ}")
    return problems


def main():
    folder = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("QUILLON_DCU_SAMPLES", "")
    if len(sys.argv) < 2 or not folder or not os.path.isdir(folder):
        print("no folder of sample units given (QUILLON_DCU_SAMPLES)")
        return 77
    cli = sys.argv[1]
    problems, units, items, skipped = [], 0, 0, []
    for root, _, files in sorted(os.walk(folder)):
        for f in sorted(files):
            if not f.lower().endswith(".dcu"):
                continue
            pas = os.path.join(root, f[:-4] + ".pas")
            if not os.path.exists(pas):
                continue
            result = check(cli, os.path.join(root, f), pas)
            if isinstance(result, list):
                problems += result
                continue
            if result[0] == "other version":
                skipped.append(result[1])
                continue
            found, checked = result
            problems += found
            units += 1
            items += checked
    for p in skipped:
        print(p)
    for p in problems:
        print(p)
    print(f"{units} units with sources, {items} members and routines checked, {len(problems)} differences; "
          f"{len(skipped)} units left out: their sources are of another version")
    if units == 0:
        return 77
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
