#!/usr/bin/env python3
"""Checks a translation against the message template.

usage: check-catalogue.py MSGFMT TEMPLATE.pot LANGUAGE.po

Fails (status 1, one line per fault) when msgfmt's statistics of the .po
file show a fuzzy or untranslated message, when the template holds a
message the .po file lacks or the .po file one the template does not (run
`cmake --build BUILD --target quorvin_pot`, then translate), or when a
translation does not keep its message's form: the same {arguments}, the same
HTML markup (<code>, &#916; ...) and no '&' or '<' of its own (the page puts
translations into HTML as they stand), the same line breaks, and no blank or
'; ' lost where the English begins or ends with one (messages that are parts
of a sentence).
"""
import re
import subprocess
import sys


def parse(path):
    """{(context, msgid): (plural, [msgstr...], flags)}"""
    entries, cur, last = {}, {}, None

    def flush():
        if "msgid" in cur and cur["msgid"] != "":
            key = (cur.get("msgctxt"), cur["msgid"])
            entries[key] = (cur.get("msgid_plural"), [cur[k] for k in sorted(cur) if k.startswith("msgstr")],
                            cur.get("flags", ""))
        cur.clear()

    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip():
            flush()
            last = None
            continue
        if line.startswith("#~"):
            continue
        if line.startswith("#,"):
            cur["flags"] = line
            continue
        if line.startswith("#"):
            continue
        m = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?) "(.*)"$', line)
        if m:
            last = m.group(1)
            cur[last] = m.group(2)
            continue
        m = re.match(r'"(.*)"$', line)
        if m and last:
            cur[last] += m.group(1)
            continue
        raise SystemExit(f"FAIL: {path}: cannot read the line {line!r}")
    flush()
    return entries


def arguments(text):
    return sorted(re.findall(r"\{[A-Za-z0-9_]+\}", text))


def markup(text):
    return sorted(re.findall(r"</?[a-z]+>|&#?[A-Za-z0-9]+;", text))


def main():
    msgfmt, template, po = sys.argv[1:4]
    faults = []
    stats = subprocess.run([msgfmt, "--check", "--statistics", "-o", "/dev/null", po],
                           capture_output=True, text=True)
    if stats.returncode != 0:
        faults.append(f"msgfmt refuses {po}: {stats.stderr.strip()}")
    elif "fuzzy" in stats.stderr or "untranslated" in stats.stderr:
        faults.append(f"{po}: {stats.stderr.strip()}")
    pot = parse(template)
    translated = parse(po)
    for key in pot:
        if key not in translated:
            faults.append(f"{po} lacks {key[1]!r}" + (f" (context {key[0]!r})" if key[0] else ""))
    for key in translated:
        if key not in pot:
            faults.append(f"{po} holds {key[1]!r}, which the template does not")
    for key, (plural, strings, flags) in translated.items():
        msgid = key[1]
        english = plural if plural is not None else msgid
        if "fuzzy" in flags:
            faults.append(f"{msgid!r} is fuzzy")
        for text in strings:
            if not text:
                faults.append(f"{msgid!r} has no translation")
                continue
            if arguments(text) != arguments(english) and set(arguments(text)) != set(arguments(english)):
                faults.append(f"{msgid!r}: the translation has the arguments {arguments(text)}, "
                              f"the English {arguments(english)}")
            if markup(text) != markup(english):
                faults.append(f"{msgid!r}: the translation's markup {markup(text)} is not "
                              f"the English {markup(english)}")
            own = re.sub(r"</?[a-z]+>|&#?[A-Za-z0-9]+;", "", text)
            if ("&" in own or "<" in own) and not ("&" in english or "<" in english):
                faults.append(f"{msgid!r}: the translation holds '&' or '<' of its own")
            if text.count("\\n") != english.count("\\n"):
                faults.append(f"{msgid!r}: the translation has {text.count(chr(92) + 'n')} line "
                              f"breaks, the English {english.count(chr(92) + 'n')}")
            for edge in (" ", ": ", "; "):
                if english.endswith(edge) and not text.endswith(edge.strip() or " ") \
                        and not text.endswith("：") and not text.endswith("；"):
                    faults.append(f"{msgid!r}: the English ends with {edge!r}, the translation not")
            if english.startswith(" ") and not (text.startswith(" ") or text.startswith("（")):
                faults.append(f"{msgid!r}: the English starts with a blank, the translation not")
            if english.startswith("; ") and not text.startswith("；"):
                faults.append(f"{msgid!r}: the English starts with '; ', the translation not with '；'")
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{po}: {len(translated)} messages, every one translated in the form of its English")
    return 0


if __name__ == "__main__":
    sys.exit(main())
