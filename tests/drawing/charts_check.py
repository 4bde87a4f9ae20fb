#!/usr/bin/env python3
"""New and edited charts, written by the engine, as outside readers see them.

    charts_check.py CHARTBOOK TWO_CHARTS_BOOK WORKDIR

CHARTBOOK (charts/chart_book.cpp) writes a new book with an embedded chart,
two chart sheets between two worksheets and two more after them with the
names they were given, and an edited copy of TWO_CHARTS_BOOK; LibreOffice
keeps the new book's sheets in their order and their names. LibreOffice's flat
ODF of each shows every chart with its type, series ranges, legend, 3-D view
and value-axis bounds; Apache POI's HSSFChart (charts/ChartsPoi.java) reads
the same types and series. The edited book's plot-area gradient gives its
chart a drawing of its own without shapes, which both must take; LibreOffice
shows no gradient fill of a plot area, so its look is not compared.
"""
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def lo_tables(fods):
    root = ET.parse(fods).getroot()
    body = root.find("office:body/office:spreadsheet", NS)
    return [t.get(q("table:name")) for t in body.findall("table:table", NS)]


def lo_charts(fods):
    """(sheet, class, [series ranges], legend?, 3-D?, (min, max)) per chart."""
    root = ET.parse(fods).getroot()
    found = []
    body = root.find("office:body/office:spreadsheet", NS)
    for table in body.findall("table:table", NS):
        # Each chart is a document of its own, with its own automatic styles.
        for doc in table.iter(q("office:document")):
            chart = doc.find("office:body/office:chart/chart:chart", NS)
            if chart is None:
                continue
            styles = {}
            for st in doc.iter(q("style:style")):
                props = st.find("style:chart-properties", NS)
                if props is not None:
                    styles[st.get(q("style:name"))] = props
            plot = chart.find("chart:plot-area", NS)
            series = [s.get(q("chart:values-cell-range-address"))
                      for s in plot.findall("chart:series", NS)]
            three_d = plot.get(q("chart:three-dimensional"))
            if three_d is None:
                props = styles.get(plot.get(q("chart:style-name")))
                three_d = props.get(q("chart:three-dimensional")) if props is not None else None
            bounds = None
            for axis in plot.findall("chart:axis", NS):
                if axis.get(q("chart:dimension")) == "y":
                    props = styles.get(axis.get(q("chart:style-name")))
                    if props is not None and props.get(q("chart:minimum")) is not None:
                        bounds = (props.get(q("chart:minimum")), props.get(q("chart:maximum")))
            found.append((table.get(q("table:name")), chart.get(q("chart:class")), series,
                          chart.find("chart:legend", NS) is not None, three_d == "true", bounds))
    return found


def main():
    maker, two_charts, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    new_book = os.path.join(work, "new_charts.xls")
    edited = os.path.join(work, "edited_charts.xls")
    outside.run([maker, "new", new_book], "the chart book maker", 60)
    outside.run([maker, "edit", two_charts, edited], "the chart book maker", 60)
    problems = []

    made = outside.convert([new_book, edited], "fods", os.path.join(work, "lo"), work)
    want = {
        new_book: [("Sheet1", "chart:bar", ["Sheet1.A1:Sheet1.A4"], True, False, None),
                   ("Plan", "chart:bar", ["Sheet1.B1:Sheet1.B4"], True, False, None),
                   ("Trend", "chart:bar", ["Sheet1.A1:Sheet1.A3"], True, False, None),
                   ("Chart", "chart:bar", ["Sheet1.A1:Sheet1.A10"], True, False, None),
                   ("Chart2", "chart:bar", ["Sheet1.A1:Sheet1.A10"], True, False, None)],
        edited: [("Sheet2", "chart:line", ["Sheet1.B1:Sheet1.B6", "Sheet1.B1:Sheet1.B6"], False,
                  False, ("2", "40")),
                 ("Sheet3", "chart:bar", ["Sheet1.E1:Sheet1.E6", "Sheet1.D1:Sheet1.D6"], True,
                  True, None)],
    }
    for book, charts in want.items():
        seen = lo_charts(made[book][0])
        if seen != charts:
            problems.append("LibreOffice shows %s as %r, not %r" % (os.path.basename(book), seen,
                                                                     charts))

    tables = lo_tables(made[new_book][0])
    if tables != ["Sheet1", "Plan", "Trend", "Notes", "Chart", "Chart2"]:
        problems.append("LibreOffice's sheets of the new book are %r" % tables)

    poi = outside.java([os.path.join(HERE, "charts", "ChartsPoi.java")], "ChartsPoi",
                       [new_book, edited]).stdout.splitlines()
    want_poi = [
        "== " + new_book,
        "Sheet1\t0\tBar", "  0,0-3,0\t0,0-0,0\tOutput",
        "Plan\t0\tBar", "  0,1-3,1\t0,0-0,0\t",
        "Trend\t0\tBar", "  0,0-2,0\t0,0-0,0\t",
        "Chart\t0\tBar", "  0,0-9,0\t0,0-0,0\t",
        "Chart2\t0\tBar", "  0,0-9,0\t0,0-0,0\t",
        "== " + edited,
        "Sheet2\t0\tLine", "  0,1-5,1\t0,0-0,0\t1st Column", "  0,1-5,1\t0,0-0,0\t2nd Column",
        "Sheet3\t0\tBar", "  0,4-5,4\t0,0-0,0\tSquares", "  0,3-5,3\t0,0-0,0\tBase Numbers",
    ]
    if poi != want_poi:
        problems.append("POI reads %r" % poi)

    return readers.report(problems)


if __name__ == "__main__":
    sys.exit(main())
