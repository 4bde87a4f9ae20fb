"""Checks the print settings of the sample workbook written by the component
(print_settings_book) with Apache POI (SheetSettingsPoi.java) and
LibreOffice: the first page number is in force, and the header cut at the
record's limit holds whole characters only."""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402

path = sys.argv[1]
failures = []
header = "z" * 252


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


run = outside.java([os.path.join(HERE, "SheetSettingsPoi.java")], "SheetSettingsPoi", [path],
                  check=False)
if run.returncode != 0:
    failures.append("POI could not read the file:\n" + run.output())
else:
    poi = dict(line.split("=", 1) for line in run.stdout.splitlines())
    for key, want in [("usePage", "true"), ("pageStart", "7"), ("printGridlines", "true"),
                      ("landscape", "false"), ("headerCenter", header),
                      ("footerRight", "第&P页")]:
        check("POI " + key, poi.get(key), want)

with tempfile.TemporaryDirectory() as work:
    try:
        fods = outside.convert_one(path, "fods", work)
        with open(fods, encoding="utf-8") as f:
            text = f.read()
        check("LibreOffice first page number",
              re.findall(r'style:first-page-number="([^"]*)"', text)[:1], ["7"])
        # A header with a centre part only is one paragraph, without regions.
        found = re.search(r"<style:header>(.*?)</style:header>", text, re.S)
        seen = re.sub(r"<[^>]*>|\s", "", found.group(1)) if found else None
        check("LibreOffice header", seen, header)
    except outside.OutsideError as e:
        failures.append(str(e))

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
