"""Prints what xlrd reads from an .xls file as JSON: {sheet name: rows},
each row a list of cell values (numbers as numbers, text as text, empty
cells as "")."""
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
out = {}
for sheet in book.sheets():
    out[sheet.name] = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
print(json.dumps(out, ensure_ascii=False))
