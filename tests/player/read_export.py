#!/usr/bin/python3
"""Reads an exported report with an independent reader and prints its
sheets as JSON: [{"title": ..., "rows": [[cell, ...], ...]}, ...].
Usage: read_export.py xlsx|html|xml FILE"""
import json
import sys


def read_xlsx(name):
    import openpyxl
    book = openpyxl.load_workbook(name, read_only=True)
    return [{"title": ws.title,
             "rows": [["" if c is None else c for c in row] for row in ws.iter_rows(values_only=True)]}
            for ws in book.worksheets]


def read_html(name):
    from lxml import html
    doc = html.parse(name)
    sheets = []
    for h2 in doc.iter("h2"):
        table = h2.getnext()
        rows = [[cell.text_content() for cell in tr if cell.tag in ("th", "td")] for tr in table.iter("tr")]
        sheets.append({"title": h2.text_content(), "rows": rows})
    return sheets


def read_xml(name):
    from lxml import etree
    ns = {"ss": "urn:schemas-microsoft-com:office:spreadsheet"}
    doc = etree.parse(name)
    sheets = []
    for ws in doc.getroot().findall("ss:Worksheet", ns):
        rows = []
        for row in ws.findall("ss:Table/ss:Row", ns):
            cells = []
            for data in row.findall("ss:Cell/ss:Data", ns):
                text = data.text or ""
                kind = data.get("{urn:schemas-microsoft-com:office:spreadsheet}Type")
                cells.append(float(text) if kind == "Number" else text)
            rows.append(cells)
        sheets.append({"title": ws.get("{urn:schemas-microsoft-com:office:spreadsheet}Name"), "rows": rows})
    return sheets


kind, name = sys.argv[1], sys.argv[2]
sheets = {"xlsx": read_xlsx, "html": read_html, "xml": read_xml}[kind](name)
print(json.dumps(sheets, ensure_ascii=False))
