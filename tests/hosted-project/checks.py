"""Checks of the hosted project folder, run by tests/suites/11-hosted-project.sh from the repository root:
`checks.py migration_names <folder>`, `checks.py bucket <row>`, `checks.py settings <json>`."""
import json, os, re, sys, tomllib

def migration_names(argument):
    names = sorted(os.listdir(argument))
    odd = [n for n in names if not re.fullmatch(r"[0-9]+_[a-z0-9_]+\.sql", n)]
    versions = [n.split("_", 1)[0] for n in names]
    dupes = sorted({v for v in versions if versions.count(v) > 1})
    if odd or dupes or not names:
        sys.exit(f"migrations: names the tool would skip {odd}, versions used twice {dupes}")
    print(f"migrations: {len(names)} in the tool's pattern")

def bucket(argument):
    bucket = tomllib.load(open("supabase/config.toml", "rb"))["storage"]["buckets"]["uploads"]
    units = {"KiB": 1024, "MiB": 1024 ** 2, "GiB": 1024 ** 3, "KB": 1000, "MB": 1000 ** 2, "GB": 1000 ** 3, "B": 1}
    size = bucket["file_size_limit"]
    unit = next(u for u in units if size.endswith(u))
    expected = f"{'t' if bucket['public'] else 'f'}|{int(size[: -len(unit)]) * units[unit]}"
    if argument != expected:
        sys.exit(f"uploads bucket from the migrations is {argument!r}, config.toml says {expected!r}")
    print(f"uploads bucket: {expected}, as config.toml says")

def settings(argument):
    config = tomllib.load(open("supabase/config.toml", "rb"))

    def seconds(value):  # "1m30s" and "90s" are the same interval
        parts = re.fullmatch(r"(?:[0-9]+(?:h|ms|m|s))+", value) and re.findall(r"([0-9]+)(h|ms|m|s)", value)
        return sum(int(n) * {"h": 3600, "m": 60, "s": 1, "ms": 0.001}[u] for n, u in parts) if parts else value

    wrong = []
    for key, value in json.loads(argument).items():
        given = config
        for part in key.split("."):
            given = given.get(part, {}) if isinstance(given, dict) else {}
        if isinstance(value, str) and isinstance(given, str):
            given, value = seconds(given), seconds(value)
        if given != value:
            wrong.append(f"{key}: config.toml {given!r}, backend {value!r}")
    if wrong:
        sys.exit("settings read differently:\n  " + "\n  ".join(wrong))
    print(f"config.toml: the {len(json.loads(argument))} settings the local backend reads, with the same values")


if __name__ == '__main__':
    globals()[sys.argv[1]](sys.argv[2])
